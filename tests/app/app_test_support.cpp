#include "tests/app/app_test_support.h"

#include "app/preferences.h"
#include "sim/simulator.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QPlainTextEdit>

#include <gtest/gtest.h>

namespace vorlo::test {

// The question is recorded before an answer is looked for, so unanswered ones are listed too.
// Answers are used up in order: with true and false queued, the third question gets No.
bool ScriptedUi::Ask(QWidget*, const Question& question)
{
    questions.push_back(question.text);
    asked.push_back(question);
    if (yesNoAnswers.empty()) return false;
    const bool answer = yesNoAnswers.front();
    yesNoAnswers.pop_front();
    return answer;
}

void ScriptedUi::ShowError(QWidget*, const QString&, const QString& text) { errors.push_back(text); }

QString ScriptedUi::ChooseFolder(QWidget*, const QString& caption, const QString&)
{
    folderCaptions.push_back(caption);
    if (folderAnswers.empty()) return {};
    const QString answer = folderAnswers.front();
    folderAnswers.pop_front();
    return answer;
}

bool ScriptedUi::OpenDocument(const QString& path)
{
    opened.push_back(path);
    return true;
}

QString ScriptedUi::ChooseFile(QWidget*, const FileDialogRequest& request)
{
    dialogs.push_back(request);
    // Runs before the queue is read, so the callback can still supply the answer to this very
    // dialog.
    if (onChooseFile) onChooseFile();
    if (fileAnswers.empty()) return {};
    const QString answer = fileAnswers.front();
    fileAnswers.pop_front();
    return answer;
}

void ScriptedUi::Beep(unsigned type)
{
    beeps.push_back(type);
    if (onBeep) onBeep();
}

SimWindow::SimWindow(const std::string& scenarioJson, const std::string& language, std::FILE* trace)
{
    if (trace != nullptr) trace_ = std::make_unique<WireTrace>(clock_, trace);
    sim::LoadResult loaded = sim::LoadSimulatorFromText(scenarioJson, clock_);
    if (!loaded.driver) ADD_FAILURE() << "scenario rejected: " << loaded.error;
    driver_ = std::move(loaded.driver);
    form_ = std::make_unique<TForm1>(FormEnv{*driver_, clock_, ui_, language, {}, trace_.get()});
    form2_ = std::make_unique<TForm2>(*form_);
    form_->SetEepromEditor(form2_.get());
}

SimWindow::~SimWindow()
{
    // The editor was built on the form and goes first; the form goes before the driver, clock and
    // dialogs it was given.
    form2_.reset();
    form_.reset();
}

void SimWindow::Show()
{
    form_->show();
    // Lets the events that showing has queued take effect before the test looks at the window.
    QApplication::processEvents();
}

QWidget* SimWindow::Widget(const char* name)
{
    QWidget* w = Find<QWidget>(name);
    if (w == nullptr) ADD_FAILURE() << "no control named " << name;
    return w;
}

std::vector<std::string> SimWindow::LogLines() const
{
    const QString text = form_->Memo1->toPlainText();
    std::vector<std::string> lines;
    // Splitting an empty text would give one empty line; an empty log has to give none.
    if (text.isEmpty()) return lines;
    for (const QString& line : text.split(QLatin1Char('\n'))) lines.push_back(line.toStdString());
    return lines;
}

// {{5, 1001}} becomes {"adapters": [{"chipType": 5, "portId": 1001}]}, and an empty list gives an
// empty array, the scenario without adapters.
std::string Adapters(const std::vector<std::pair<int, std::uint32_t>>& chipAndPortId)
{
    std::string json = R"({"adapters": [)";
    for (size_t i = 0; i < chipAndPortId.size(); ++i) {
        if (i != 0) json += ",";
        json += R"({"chipType": )" + std::to_string(chipAndPortId[i].first) + R"(, "portId": )" +
                std::to_string(chipAndPortId[i].second) + "}";
    }
    return json + "]}";
}

void ClearPreferences()
{
    auto store = OpenPreferenceStore();
    store->clear();
    store->sync();
}

void SetPreference(const QString& key, const QVariant& value)
{
    auto store = OpenPreferenceStore();
    store->setValue(key, value);
    store->sync();
}

std::optional<QVariant> StoredPreference(const QString& key)
{
    auto store = OpenPreferenceStore();
    // Tells a preference that was never stored from one stored as 0.
    if (!store->contains(key)) return std::nullopt;
    return store->value(key);
}

void KeepPicture(const QImage& picture, const char* what, const std::string& language)
{
    // Stands before the folder is looked up, so an empty picture fails even in runs that save
    // nothing.
    ASSERT_FALSE(picture.isNull()) << what;
    const QByteArray dir = qgetenv("VORLO_PICTURES_DIR");
    if (dir.isEmpty()) return;
    const QString path = QDir(QString::fromLocal8Bit(dir)).filePath(
        QStringLiteral("%1-%2.png").arg(QLatin1String(what), QString::fromStdString(language)));
    EXPECT_TRUE(picture.save(path, "PNG")) << path.toStdString();
}

} // namespace vorlo::test
