#include "app/window_history.h"

#include "app/FormMain.h"
#include "app/preferences.h"
#include "common/error_code.h"
#include "common/translate.h"
#include "capture/operation_record.h"
#include "frontend/history_setting.h"
#include "history/recorder.h"
#include "history/store_factory.h"

#include <QAbstractButton>
#include <QFile>
#include <QPlainTextEdit>
#include <QPointer>
#include <QSettings>

#include <cstdlib>
#include <utility>

namespace vorlo {

namespace {

// Whether the operation did what it is for, from what came back on the link.
bool Succeeded(const std::string& op, const capture::OperationFacts& f)
{
    const int goodReads = f.readAlls - f.readAllsFailed;
    if (op == "identify" || op == "version") return f.hardwareId.has_value() || goodReads > 0;
    if (op == "read") return goodReads > 0;
    if (op == "send") return f.cellsWritten.size() >= 16 && f.readAllsFailed == 0 && goodReads > 0;
    if (op == "calibrate") return f.teachCommands == 3 && f.readAllsFailed == 0;
    if (op == "update") return f.blockFrames > 0 && f.blocksRefused == 0 && f.lastBlockAccepted;
    if (op == "poll") return f.readAllsFailed == 0;
    return true;
}

// The command line's code for the same failure, as far as the link shows it.
ErrorCode FailureCode(const std::string& op, const capture::OperationFacts& f)
{
    if (op == "update" && f.blocksRefused > 0) return ErrorCode::BootloaderRefused;
    if (!f.hardwareId && f.readAlls == f.readAllsFailed) return ErrorCode::NoAnswer;
    if (f.readAllsFailed > 0) return ErrorCode::WrongAnswer;
    return ErrorCode::Failed;
}

} // namespace

WindowHistory::WindowHistory(TForm1& form, QWidget& eepromEditor, capture::OperationTap& tap, bool simulated)
    : form_(form), tap_(tap), simulated_(simulated)
{
    const auto preferences = OpenPreferenceStore();
    const std::string preference =
        preferences->value(QString::fromLatin1(frontend::kHistoryPreferenceKey)).toString().toStdString();
    QPointer<TForm1> window(&form);
    auto warn = [window](const std::string& line) {
        QMetaObject::invokeMethod(
            window.data(), [window, line] { if (window) window->Log().Line(line); }, Qt::QueuedConnection);
    };
    frontend::OpenedRecorder opened = frontend::OpenRecorder(frontend::ChooseSetting("", preference), warn);
    if (!opened.settingError.empty()) {
        const char* env = std::getenv(frontend::kHistoryEnvVariable);
        const std::string source = env != nullptr && *env != '\0' ? frontend::kHistoryEnvVariable
                                                                   : frontend::kHistoryPreferenceKey;
        warn(Format(Tr("Verlauf: %s: %s; es wird nichts aufgezeichnet").c_str(), source.c_str(),
                    opened.settingError.c_str()));
        return;
    }
    recorder_ = std::move(opened.recorder);
    if (!recorder_) return;

    Watch(form, "bbConnect", "identify");
    Watch(form, "bbRead", "read");
    Watch(form, "bbSend", "send");
    Watch(form, "bbDisconnect", "disconnect");
    Watch(form, "bbUpdate", "update");
    Watch(form, "bbKal", "calibrate");
    Watch(form, "bInfo", "info");
    Watch(form, "bbReadVersion", "version");
    Watch(form, "bbTest", "test-output");
    Watch(eepromEditor, "bWrite", "eeprom write");
    Watch(eepromEditor, "bRead", "eeprom read");
    connect(&form, &TForm1::FirmwareFileChosen, this,
            [this](const QString& path) { firmwareFile_ = QFile::encodeName(path).toStdString(); });
    connect(&form, &TForm1::PollingStarted, this, [this] {
        tap_.Take();
        started_ = std::chrono::steady_clock::now();
    });
    connect(&form, &TForm1::PollingStopped, this, [this] { Finish("poll"); });
}

WindowHistory::~WindowHistory() = default;

void WindowHistory::Watch(QWidget& window, const char* button, const char* operation)
{
    auto* b = window.findChild<QAbstractButton*>(QString::fromLatin1(button));
    // A button that is not found is simply not recorded.
    if (b == nullptr) return;
    // What passed before the click (a search, a polling tick) is not this
    // operation's; the handler has run when clicked reaches us, as we are
    // connected after it.
    connect(b, &QAbstractButton::pressed, this, [this] {
        tap_.Take();
        started_ = std::chrono::steady_clock::now();
    });
    const std::string op = operation;
    connect(b, &QAbstractButton::clicked, this, [this, op] { Finish(op); });
}

void WindowHistory::Finish(const std::string& operation)
{
    try {
        // Nothing derived from std::exception may leave this slot and pass through Qt's signal
        // delivery.
        Record(operation);
    } catch (const std::exception& e) {
        // The operation ended as it ended; only its record is lost, said once.
        if (!failureSaid_)
            form_.Log().Line(Format(Tr("Verlauf: Eintrag nicht gespeichert: %s").c_str(), e.what()));
        failureSaid_ = true;
    }
}

void WindowHistory::Record(const std::string& operation)
{
    capture::OperationFacts facts = tap_.Take();
    if (facts.hardwareId) {
        identifiedPort_ = facts.portId;
        identifiedHardware_ = facts.hardwareId;
        identifiedFirmware_ = facts.firmwareVersion;
    } else if (operation == "update" && identifiedHardware_ && facts.portId && facts.portId == identifiedPort_) {
        facts.hardwareId = identifiedHardware_;
        facts.firmwareVersion = identifiedFirmware_;
    }
    // Which firmware went to the device, as the command line records it.
    std::string firmwareFile;
    if (operation == "update") firmwareFile = std::exchange(firmwareFile_, {});
    // A click that reached no device (no link) is no operation.
    if (facts.readAlls == 0 && !facts.hardwareId && facts.cellsWritten.empty() && facts.blockFrames == 0 &&
        !facts.portId)
        return;
    capture::OperationEnd end;
    end.program = "vorlo-manager";
    end.operation = operation;
    end.ok = Succeeded(operation, facts);
    if (!end.ok) end.errorCode = std::string(ErrorCodeName(FailureCode(operation, facts)));
    if (auto* memo = form_.findChild<QPlainTextEdit*>(QStringLiteral("Memo1"))) {
        const QStringList lines = memo->toPlainText().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        if (!lines.isEmpty()) end.message = lines.last().toStdString();
    }
    end.simulated = simulated_;
    if (!firmwareFile.empty()) end.extra = capture::FirmwareFileDetails(firmwareFile);
    end.extra["durationMs"] =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started_).count();
    recorder_->Record(capture::MakeRecord(end, facts));
}

} // namespace vorlo
