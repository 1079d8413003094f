#pragma once

#include <QString>
#include <QStringList>

class QWidget;

namespace vorlo {

// What a file dialog is asked for. The filter is written the way the window
// description gives it ("Text (*.x)|*.x|..."); Filters() turns it into the
// entries a dialog lists, each description translated.
struct FileDialogRequest {
    QString name;       // the dialog's name in the window: "dlgSave", "dlgOpen", ...
    QString filter;
    QString defaultSuffix;
    bool save = false;
    bool mustExist = false;

    QStringList Filters() const;
};

// Every message box and file dialog of the windows goes through this seam, so
// the tests (and any front end without a person in front of it) can answer.
class UiSeam {
public:
    virtual ~UiSeam() = default;

    // Yes/No with the warning icon and No as the default; true only for Yes.
    virtual bool AskYesNo(QWidget* parent, const QString& caption, const QString& text) = 0;
    virtual void ShowError(QWidget* parent, const QString& caption, const QString& text) = 0;
    // The chosen file's full path, or empty when the user cancelled.
    virtual QString ChooseFile(QWidget* parent, const FileDialogRequest& request) = 0;
    // MessageBeep with its type (0x30 exclamation, 0x10 hand).
    virtual void Beep(unsigned type);
};

// The real dialogs.
class QtUiSeam final : public UiSeam {
public:
    bool AskYesNo(QWidget* parent, const QString& caption, const QString& text) override;
    void ShowError(QWidget* parent, const QString& caption, const QString& text) override;
    QString ChooseFile(QWidget* parent, const FileDialogRequest& request) override;
};

} // namespace vorlo
