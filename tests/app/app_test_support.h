#pragma once

#include "app/FormMain.h"
#include "app/Unit2.h"
#include "app/ui_seam.h"
#include "common/clock.h"

#include <QImage>
#include <QSettings>
#include <QString>
#include <QVariant>

#include <cstdio>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vorlo::test {

// Answers the window's message boxes and file dialogs from a script and
// records what was asked.
class ScriptedUi final : public UiSeam {
public:
    bool Ask(QWidget*, const Question& question) override;
    void ShowError(QWidget*, const QString& caption, const QString& text) override;
    QString ChooseFile(QWidget*, const FileDialogRequest& request) override;
    void Beep(unsigned type) override;
    QString ChooseFolder(QWidget*, const QString& caption, const QString& start) override;
    bool OpenDocument(const QString& path) override;

    std::deque<bool> yesNoAnswers;  // default No when empty
    std::deque<QString> folderAnswers; // empty string = cancel; default cancel
    std::vector<QString> folderCaptions;
    std::vector<QString> opened; // the documents handed to the system's programs
    std::deque<QString> fileAnswers; // empty string = cancel; default cancel
    std::vector<QString> questions; // their texts
    std::vector<Question> asked;    // caption, text, icon, default button
    std::vector<QString> errors;
    std::vector<FileDialogRequest> dialogs;
    std::vector<unsigned> beeps;
    // Run when a file dialog is asked for and when a beep sounds, to look at
    // the window at that moment.
    std::function<void()> onChooseFile;
    std::function<void()> onBeep;
};

// A main window (and the hidden EEPROM editor) on simulated adapters, with
// virtual time. The window is not shown until Show().
class SimWindow {
public:
    explicit SimWindow(const std::string& scenarioJson, const std::string& language = "de",
                       std::FILE* trace = nullptr);
    ~SimWindow();

    void Show();
    TForm1& form() { return *form_; }
    TForm2& form2() { return *form2_; }
    ScriptedUi& ui() { return ui_; }
    VirtualClock& clock() { return clock_; }
    FtdiDriver& driver() { return *driver_; }

    template <class W>
    W* Find(const char* name)
    {
        return form_->findChild<W*>(QString::fromLatin1(name));
    }
    QWidget* Widget(const char* name);

    // The log memo, one entry per line.
    std::vector<std::string> LogLines() const;

private:
    VirtualClock clock_;
    std::unique_ptr<WireTrace> trace_;
    std::unique_ptr<FtdiDriver> driver_;
    ScriptedUi ui_;
    std::unique_ptr<TForm1> form_;
    std::unique_ptr<TForm2> form2_;
};

// Scenarios.
std::string Adapters(const std::vector<std::pair<int, std::uint32_t>>& chipAndPortId);

// A picture a person looks at: saved as WHAT-LANGUAGE.png in the folder that
// VORLO_PICTURES_DIR names (scripts/screenshot and the Windows scaled runs
// set it), nothing without it.
void KeepPicture(const QImage& picture, const char* what, const std::string& language);

// The private preferences store of the test run.
void ClearPreferences();
void SetPreference(const QString& key, const QVariant& value);
std::optional<QVariant> StoredPreference(const QString& key);

} // namespace vorlo::test
