#include "app/ui_seam.h"

#include "app/window_texts.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QUrl>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace vorlo {

#ifdef Q_OS_WIN
// The system sound the user has set for that kind of message.
void UiSeam::Beep(unsigned type) { MessageBeep(type); }
#else
// The desktop has one bell for every kind.
void UiSeam::Beep(unsigned) { QApplication::beep(); }
#endif

QString UiSeam::ChooseFolder(QWidget* parent, const QString& caption, const QString& start)
{
    return QFileDialog::getExistingDirectory(parent, caption, start);
}

bool UiSeam::OpenDocument(const QString& path) { return QDesktopServices::openUrl(QUrl::fromLocalFile(path)); }

QStringList FileDialogRequest::Filters() const
{
    QStringList entries;
    const QStringList parts = filter.split(QLatin1Char('|'));
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QString description = Q(Tr(parts[i].toUtf8().constData()));
        const QString pattern = parts[i + 1];
        // Qt's dialogs read the patterns from the parentheses of the entry.
        if (!description.contains(QLatin1Char('(') + pattern + QLatin1Char(')')))
            description += QStringLiteral(" (") + pattern + QLatin1Char(')');
        entries << description;
    }
    return entries;
}

bool QtUiSeam::Ask(QWidget* parent, const Question& question)
{
    const QMessageBox::Icon icon = question.icon == Question::Icon::Warning       ? QMessageBox::Warning
                                   : question.icon == Question::Icon::Information ? QMessageBox::Information
                                                                                  : QMessageBox::Critical;
    QMessageBox box(icon, question.caption, question.text, QMessageBox::NoButton, parent);
    // Our own catalogue names the buttons, so a German window does not ask in
    // English when no Qt translation is installed.
    QPushButton* yes = box.addButton(Q(Tr("&Ja")), QMessageBox::YesRole);
    QPushButton* no = box.addButton(Q(Tr("&Nein")), QMessageBox::NoRole);
    box.setDefaultButton(question.defaultButton == Question::Button::Yes ? yes : no);
    box.setEscapeButton(no);
    box.exec();
    return box.clickedButton() == yes;
}

void QtUiSeam::ShowError(QWidget* parent, const QString& caption, const QString& text)
{
    QMessageBox box(QMessageBox::Critical, caption, text, QMessageBox::NoButton, parent);
    box.setDefaultButton(box.addButton(Q(Tr("OK")), QMessageBox::AcceptRole));
    box.exec();
}

QString QtUiSeam::ChooseFile(QWidget* parent, const FileDialogRequest& request)
{
    QFileDialog dialog(parent);
    dialog.setObjectName(request.name);
    dialog.setNameFilters(request.Filters());
    dialog.setDefaultSuffix(request.defaultSuffix);
    if (request.save) {
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        // Choosing an existing file replaces its keys without a question.
        dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
    } else {
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode(request.mustExist ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    }
    if (dialog.exec() != QDialog::Accepted) return {};
    const QStringList files = dialog.selectedFiles();
    return files.isEmpty() ? QString() : files.first();
}

} // namespace vorlo
