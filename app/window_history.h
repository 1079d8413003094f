#pragma once

#include "capture/operation_tap.h"

#include <QObject>

#include <chrono>
#include <memory>
#include <optional>
#include <string>

class QWidget;

namespace vorlo::history {
class Recorder;
}

namespace vorlo {

class TForm1;

// Records the window's device operations: each button that talks to the
// device leaves one record when its handler has returned, a polling run one
// when it stops. It only listens (after the handlers, through the same
// signals) and reads what the tap saw on the link; writing happens on the
// recorder's own thread, so the window never waits for a store.
class WindowHistory final : public QObject {
public:
    WindowHistory(TForm1& form, QWidget& eepromEditor, capture::OperationTap& tap, bool simulated);
    ~WindowHistory() override;

private:
    void Watch(QWidget& window, const char* button, const char* operation);
    void Finish(const std::string& operation);
    void Record(const std::string& operation);

    TForm1& form_;
    capture::OperationTap& tap_;
    bool simulated_;
    std::string firmwareFile_; // of the update under way
    // The device last identified, and on which adapter: an update talks to
    // the bootloader only, which does not say which device it is.
    std::optional<std::uint32_t> identifiedPort_;
    std::optional<std::uint16_t> identifiedHardware_;
    std::optional<std::uint8_t> identifiedFirmware_;
    bool failureSaid_ = false;
    std::chrono::steady_clock::time_point started_ = std::chrono::steady_clock::now(); // of the operation under way
    std::unique_ptr<history::Recorder> recorder_;
};

} // namespace vorlo
