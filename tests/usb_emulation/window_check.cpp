// The window's start-up search and a connect, offscreen, written out line by
// line: the adapter list, the log and the device labels. Run once with
// --sim=FILE and once through emulated USB on the same scenario, the two
// outputs must be the same (compare_row.sh).
//
//   window_check [--sim=FILE]
#include "app/FormMain.h"
#include "app/ui_seam.h"
#include "common/clock.h"
#include "frontend/driver_factory.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QSettings>
#include <QTemporaryDir>

#include <cstdio>
#include <string>

namespace {

// No person in front of it: every question is answered No and every error
// is written out, so it shows in the comparison.
class NoPerson final : public vorlo::UiSeam {
public:
    bool Ask(QWidget*, const vorlo::Question& q) override
    {
        std::printf("question: %s\n", q.text.toStdString().c_str());
        return false;
    }
    void ShowError(QWidget*, const QString& caption, const QString& text) override
    {
        std::printf("error: %s: %s\n", caption.toStdString().c_str(), text.toStdString().c_str());
    }
    QString ChooseFile(QWidget*, const vorlo::FileDialogRequest&) override { return {}; }
    void Beep(unsigned) override {}
};

void PrintLog(const vorlo::TForm1& form, const char* stage)
{
    std::printf("-- log after %s\n", stage);
    const QString text = form.Memo1->toPlainText();
    if (!text.isEmpty())
        for (const QString& line : text.split(QLatin1Char('\n'))) std::printf("%s\n", line.toStdString().c_str());
}

} // namespace

int main(int argc, char** argv)
{
    vorlo::DriverChoice choice;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a.rfind("--sim=", 0) == 0) {
            choice.simulated = true;
            choice.scenarioPath = a.substr(6);
        } else {
            std::fprintf(stderr, "usage: window_check [--sim=FILE]\n");
            return 2;
        }
    }
    // Neither the user's preferences nor a display.
    QTemporaryDir config;
    if (!config.isValid()) return 1;
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Vorlo-Manager"));
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, config.path());

    vorlo::RealClock clock;
    std::vector<std::string> hints;
    choice.diagnostics = [&hints](const std::string& line) { hints.push_back(line); };
    vorlo::DriverResult made = vorlo::MakeDriver(choice, clock);
    if (!made.driver) {
        std::fprintf(stderr, "window_check: %s\n", made.error.c_str());
        return 1;
    }
    NoPerson ui;
    int status = 0;
    {
        vorlo::TForm1 form(vorlo::FormEnv{*made.driver, clock, ui, "de", argv[0]});
        form.show();
        QApplication::processEvents();
        auto* cbCom = form.findChild<QComboBox*>(QStringLiteral("cbCom"));
        std::printf("-- adapters\n");
        for (int i = 0; cbCom != nullptr && i < cbCom->count(); ++i)
            std::printf("%s\n", cbCom->itemText(i).toStdString().c_str());
        PrintLog(form, "start-up");
        form.bbConnectClick();
        QApplication::processEvents();
        PrintLog(form, "connect");
        std::printf("-- device\n");
        for (const char* name : {"lblVersion", "lblWVer", "lblID"}) {
            auto* label = form.findChild<QLabel*>(QString::fromLatin1(name));
            std::printf("%s: %s\n", name, label ? label->text().toStdString().c_str() : "(none)");
        }
        std::printf("connected: %s, device read: %s\n", form.LinkHandle != 0 ? "yes" : "no",
                    form.LastReadOk ? "yes" : "no");
        std::printf("settings:");
        for (int i = 0; i < 16; ++i) std::printf(" %02X", static_cast<unsigned>(form.Block()[i]));
        std::printf("\n");
        status = form.LinkHandle != 0 && form.LastReadOk ? 0 : 1;
        form.close();
    }
    for (const auto& h : hints) std::printf("hint: %s\n", h.c_str());
    return status;
}
