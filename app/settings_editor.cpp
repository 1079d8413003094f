// The settings editor: the block shown in the controls (SetFormA), rebuilt
// from them (set_var), the value handlers and the settings files.

#include "app/FormMain.h"
#include "app/ui_seam.h"
#include "app/window_texts.h"
#include "settings/settings_file.h"

#include <QCheckBox>
#include <QFile>
#include <QGroupBox>
#include <QLineEdit>
#include <QLocale>
#include <QSlider>

namespace vorlo {

namespace {

constexpr const char* kSettingsFilterText = TrNoop("Einstellungen (*.ini)");

// Builds text and pattern pairs joined by "|"; with entries = 2 the same pair appears twice:
// "text|*.ini|text|*.ini".
QString SettingsFilter(int entries)
{
    QStringList parts;
    for (int i = 0; i < entries; ++i)
        parts << QString::fromUtf8(kSettingsFilterText) << QStringLiteral("*.ini");
    return parts.join(QLatin1Char('|'));
}

} // namespace

// The call inside is qualified because this member hides the free function of the same name.
// Position 25 stands for 12.5 %.
QString TForm1::LevelText(int position) const
{
    // Half-percent steps with the user's decimal separator: "12,5%" under a
    // German locale, "12%" without a decimal part.
    return Q(vorlo::LevelText(position, QLocale().decimalPoint().toStdString()));
}

// Decodes the block once, then sets each control and calls its handler where a text or the
// visibility of other controls depends on it. The block itself is not written here: if it holds an
// on level too close to off, the control shows the limited value and the two differ until set_var
// runs.
void TForm1::SetFormA()
{
    const EditorValues v = DecodeSettings(Block());
    rgTaster->SetItemIndex(v.function);
    rgAusgang->SetItemIndex(v.outputNc);
    cbDeltaTast->setChecked(v.deltaEval);
    gbOn->setVisible(!v.deltaEval);
    gbOff->setVisible(!v.deltaEval);
    gbDeltaDigits->setVisible(v.deltaEval);
    udDeltaDigits->SetPosition(v.deltaDigits);
    udDeltaDigitsClick();
    rgTasterClick();
    // Off goes before on, because udOnClick limits on against whatever off holds at that moment.
    // With an old off of 20 and new values on 40 and off 60, setting on first would cut it to 18,
    // and the later off would not bring it back.
    udOff->SetPosition(v.off);
    udOffClick();
    udOn->SetPosition(v.on);
    udOnClick();
    udDynamisch->SetPosition(v.dynamisch);
    udDynamischClick();
    // Bit k belongs to box k: a ledLogic value of 0x05 checks boxes 0 and 2.
    for (size_t c = 0; c < 3; ++c)
        for (size_t k = 0; k < 8; ++k) cbLED[c][k]->setChecked((v.ledLogic[c] >> k) & 1);
    rgVibration->SetItemIndex(v.vibration);
    for (size_t c = 0; c < 3; ++c) tbLED[c]->setValue(v.bright[c]);
    udBlink->SetPosition(v.blink);
    udBlinkClick();
    // Seven boxes per row cover bits 0 to 6; bit 7 has no box, and set_var leaves it 0.
    for (size_t r = 0; r < 2; ++r)
        for (size_t k = 0; k < 7; ++k) cbRow[r][k]->setChecked((v.ledRows[r] >> k) & 1);
    rgReaction->SetItemIndex(v.reaction);
}

// The reverse of SetFormA: gathers the controls into fresh EditorValues and replaces the block
// with their encoding. Hidden controls are read too, so a setting that does not apply to the
// chosen function is still stored. Saving and sending call this before they use Block().
void TForm1::set_var()
{
    EditorValues v;
    v.function = rgTaster->ItemIndex();
    // Any index other than 0 is stored as 1, which keeps the field to 0 or 1.
    v.outputNc = rgAusgang->ItemIndex() != 0 ? 1 : 0;
    v.deltaEval = cbDeltaTast->isChecked();
    v.deltaDigits = udDeltaDigits->Position();
    v.on = udOn->Position();
    v.off = udOff->Position();
    v.dynamisch = udDynamisch->Position();
    for (size_t c = 0; c < 3; ++c) {
        std::uint8_t bits = 0;
        for (size_t k = 0; k < 8; ++k)
            if (cbLED[c][k]->isChecked()) bits = static_cast<std::uint8_t>(bits | (1u << k));
        v.ledLogic[c] = bits;
    }
    v.vibration = rgVibration->ItemIndex() != 0 ? 1 : 0;
    for (size_t c = 0; c < 3; ++c) v.bright[c] = tbLED[c]->value();
    v.blink = udBlink->Position();
    for (size_t r = 0; r < 2; ++r) {
        std::uint8_t bits = 0;
        for (size_t k = 0; k < 7; ++k)
            if (cbRow[r][k]->isChecked()) bits = static_cast<std::uint8_t>(bits | (1u << k));
        v.ledRows[r] = bits;
    }
    v.reaction = rgReaction->ItemIndex();
    SetBlock(EncodeSettings(v));
}

void TForm1::rgTasterClick()
{
    const int function = rgTaster->ItemIndex();
    edDynamisch->setVisible(function == 1);
    udDynamisch->setVisible(function == 1);
    rgAusgang->setVisible(function != 2);
}

void TForm1::cbDeltaTastClick()
{
    const bool delta = cbDeltaTast->isChecked();
    gbOn->setVisible(!delta);
    gbOff->setVisible(!delta);
    gbDeltaDigits->setVisible(delta);
}

void TForm1::udDeltaDigitsClick()
{
    edDeltaDigits->setText(Q(DeltaDigitsText(udDeltaDigits->Position())));
}

void TForm1::udDynamischClick() { edDynamisch->setText(Q(DynamischText(udDynamisch->Position()))); }

void TForm1::edDynamischDblClick()
{
    udDynamisch->SetPosition(15);
    udDynamischClick();
}

// Only on moves, never off. With off at 60, an on of 59 or 70 becomes 58, 58 is set to itself and
// 57 stays.
void TForm1::ApplyLevelLimit()
{
    // The switch-on level stays at least 1 % below the switch-off level.
    if (udOn->Position() > udOff->Position() - 3) udOn->SetPosition(udOff->Position() - 2);
}

void TForm1::udOnClick()
{
    ApplyLevelLimit();
    edOn->setText(LevelText(udOn->Position()));
}

// Lowering off can pull on down with it, so the on text is refreshed as well: with on at 50,
// moving off to 40 puts on at 38, shown as 19%.
void TForm1::udOffClick()
{
    ApplyLevelLimit();
    edOff->setText(LevelText(udOff->Position()));
    udOnClick();
}

void TForm1::udBlinkClick() { edBlink->setText(Q(BlinkText(udBlink->Position()))); }

void TForm1::bbSaveClick()
{
    // The controls reach the block even when the dialog is then cancelled,
    // so the next close stores what the user saw.
    set_var();
    FileDialogRequest request;
    request.name = QStringLiteral("dlgSave");
    request.filter = SettingsFilter(1);
    request.defaultSuffix = QStringLiteral("ini");
    request.save = true;
    const QString path = ui_.ChooseFile(this, request);
    if (path.isEmpty()) return;

    SettingsFileContent content;
    content.block = Block();
    content.legend = edComment->text().toStdString();
    const SettingsFileResult result = SaveSettingsFile(QFile::encodeName(path).toStdString(), content);
    if (!result.ok) ui_.ShowError(this, QStringLiteral("Vorlo-Manager"), Q(result.error));
}

void TForm1::bbLoadClick()
{
    FileDialogRequest request;
    request.name = QStringLiteral("dlgOpen");
    request.filter = SettingsFilter(2);
    request.defaultSuffix = QStringLiteral("ini");
    request.mustExist = true;
    const QString path = ui_.ChooseFile(this, request);
    if (path.isEmpty()) return;

    SettingsFileContent content;
    const SettingsFileResult result = LoadSettingsFile(QFile::encodeName(path).toStdString(), content);
    if (!result.ok) {
        // Nothing of a file that could not be read reaches the block.
        ui_.ShowError(this, QStringLiteral("Vorlo-Manager"), Q(result.error));
        return;
    }
    // Junk or a foreign INI file loads as zeros; the log says why.
    if (!result.warning.empty()) log_->Line(result.warning);
    // SetFormA reads the block, so the loaded one has to be in place before it runs.
    SetBlock(content.block);
    edComment->setText(Q(content.legend));
    SetFormA();
}

} // namespace vorlo
