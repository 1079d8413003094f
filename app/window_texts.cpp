/*
 * Keeps message ids as dynamic properties on Qt controls and turns them into visible or spoken
 * text. The setters store an id; captions and hints are also shown untranslated at once, while a
 * grid name waits. TranslateWindow then walks the widget tree, reads the ids back and sends the
 * translations through the same show helpers. Translated text does not overwrite the ids, so the
 * walk can be repeated.
 */
#include "app/window_texts.h"

#include <QAbstractButton>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QVariant>
#include <QWidget>

namespace vorlo {

namespace {
constexpr const char* kCaptionId = "vorloCaptionId";
constexpr const char* kHintId = "vorloHintId";
constexpr const char* kGridNameIds = "vorloGridNameIds";

void ShowCaption(QWidget* control, const QString& text)
{
    // The first matching class decides; a control of another class that is no window either stays
    // unchanged.
    if (auto* b = qobject_cast<QAbstractButton*>(control))
        b->setText(text);
    else if (auto* l = qobject_cast<QLabel*>(control))
        l->setText(text);
    else if (auto* g = qobject_cast<QGroupBox*>(control))
        g->setTitle(text);
    else if (auto* e = qobject_cast<QLineEdit*>(control))
        e->setText(text);
    else if (control->isWindow())
        control->setWindowTitle(text);
}

void ShowHint(QWidget* control, const QString& text)
{
    control->setToolTip(text);
    // A button with only a picture has no other name a screen reader could say.
    if (auto* b = qobject_cast<QAbstractButton*>(control); b != nullptr && b->text().isEmpty())
        b->setAccessibleName(text);
}

QString RowCaption(const QString& caption)
{
    QString row = caption;
    // The arrow goes as a pair first: with '>' removed alone, "Ein ->" would keep its dash. Here
    // it becomes "Ein".
    row.remove(QStringLiteral("->")).remove(QLatin1Char('<')).remove(QLatin1Char('>')).remove(QLatin1Char('&'));
    return row.trimmed();
}

void ShowGridName(QWidget* control, const QByteArrayList& ids)
{
    if (ids.size() != 2) return;
    control->setAccessibleName(RowCaption(Q(Tr(ids[0].constData()))) + QStringLiteral(": ") +
                               Q(Tr(ids[1].constData())));
}

void TranslateOne(QWidget* control)
{
    // The caption comes before the hint because ShowHint checks the button's text to decide
    // whether the hint is also its accessible name.
    const QVariant caption = control->property(kCaptionId);
    if (caption.isValid()) ShowCaption(control, Q(Tr(caption.toByteArray().constData())));
    const QVariant hint = control->property(kHintId);
    if (hint.isValid()) ShowHint(control, Q(Tr(hint.toByteArray().constData())));
    const QVariant gridName = control->property(kGridNameIds);
    if (gridName.isValid()) ShowGridName(control, gridName.value<QByteArrayList>());
}
} // namespace

void SetCaption(QWidget* control, const char* msgid)
{
    control->setProperty(kCaptionId, QByteArray(msgid));
    ShowCaption(control, QString::fromUtf8(msgid));
}

void SetHint(QWidget* control, const char* msgid)
{
    control->setProperty(kHintId, QByteArray(msgid));
    ShowHint(control, QString::fromUtf8(msgid));
}

void SetGridName(QWidget* control, const char* rowMsgid, const char* columnMsgid)
{
    // Said only once TranslateWindow has run: nothing reads it before, and
    // the LED matrix alone has sixty of them to build.
    control->setProperty(kGridNameIds, QVariant::fromValue(QByteArrayList{QByteArray(rowMsgid), QByteArray(columnMsgid)}));
}

void TranslateWindow(QWidget* root)
{
    // findChildren descends through all levels but leaves out root itself.
    TranslateOne(root);
    for (QWidget* child : root->findChildren<QWidget*>()) TranslateOne(child);
}

} // namespace vorlo
