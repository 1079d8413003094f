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

// A Yes/No question as the box shows it. Everything the user sees of it is
// here, so a test can check the look and not only the text.
struct Question {
    enum class Icon { Warning, Information, Critical };
    enum class Button { Yes, No };
    QString caption;
    QString text;
    Icon icon = Icon::Warning;
    Button defaultButton = Button::No;
};

// Every message box and file dialog of the windows goes through this seam, so
// the tests (and any front end without a person in front of it) can answer.
class UiSeam {
public:
    virtual ~UiSeam() = default;

    // The question with its buttons Yes and No; true only for Yes.
    virtual bool Ask(QWidget* parent, const Question& question) = 0;
    // The questions before a device changes: warning icon, No as the default.
    virtual bool AskYesNo(QWidget* parent, const QString& caption, const QString& text)
    {
        return Ask(parent, Question{caption, text, Question::Icon::Warning, Question::Button::No});
    }
    virtual void ShowError(QWidget* parent, const QString& caption, const QString& text) = 0;
    // The chosen file's full path, or empty when the user cancelled.
    virtual QString ChooseFile(QWidget* parent, const FileDialogRequest& request) = 0;
    // MessageBeep with its type (0x30 exclamation, 0x10 hand).
    virtual void Beep(unsigned type);
    // A folder the user picks, starting at start; empty when cancelled.
    virtual QString ChooseFolder(QWidget* parent, const QString& caption, const QString& start);
    // Opens a file in the system's program for it (a page in the browser);
    // false when none took it.
    virtual bool OpenDocument(const QString& path);
};

// The warning beep of a failed read: the system's exclamation sound.
constexpr unsigned kWarningBeep = 0x30;

// The real dialogs.
class QtUiSeam final : public UiSeam {
public:
    bool Ask(QWidget* parent, const Question& question) override;
    void ShowError(QWidget* parent, const QString& caption, const QString& text) override;
    QString ChooseFile(QWidget* parent, const FileDialogRequest& request) override;
};

} // namespace vorlo
