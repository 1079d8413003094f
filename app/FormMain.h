#pragma once

#include "app/widgets.h"
#include "common/clock.h"
#include "common/log_sink.h"
#include "link/ftdi_driver.h"
#include "link/link_env.h"
#include "link/wire_trace.h"
#include "protocol/read_all.h"
#include "protocol/status_record.h"
#include "service/calendar.h"
#include "service/output_test.h"
#include "settings/settings_block.h"

#include <QWidget>

#include <array>
#include <cstdint>
#include <memory>
#include <string>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QScrollArea;
class QSlider;
class QTimer;

namespace vorlo {

class TForm2;
class UiSeam;

// What the main window is given by whoever starts it: the program or a test.
struct FormEnv {
    FtdiDriver& driver;
    Clock& clock;
    UiSeam& ui;
    std::string language = "de";
    std::string argv0; // where the catalogues are looked for
    WireTrace* trace = nullptr; // --trace: every byte of the session
};

// The main window. It owns the program-wide state for the whole run; the core
// below it keeps none.
class TForm1 : public QWidget {
    Q_OBJECT
public:
    explicit TForm1(const FormEnv& env, QWidget* parent = nullptr);
    ~TForm1() override;

    void SetEepromEditor(TForm2* form) { Form2 = form; }
    // The one given, else one made now: the editor is rarely opened, so it
    // is not built before the main window appears.
    TForm2& EepromEditor();

    // ---- program-wide state (public: the handlers of every feature use it) ----
    std::uint32_t SelectedPortId = 1;
    std::int32_t SelectedPortIndex = 0;
    FtHandle LinkHandle = 0;
    // SettingsBlock at 0..15, the ReceiveArea from kReceiveArea on.
    std::array<std::uint8_t, 512> DeviceBuffer{};
    static constexpr int kReceiveArea = 255;
    bool WarningsEnabled = true;
    bool AdminMode = false;
    bool DataOutput = false;
    // The read-all flags: the next read-all writes no success lines
    // (QuietRead) or only checks the sum (VerifyRead); both apply once.
    bool QuietRead = false;
    bool VerifyRead = false;
    bool LastReadOk = false;
    std::int32_t ReadCounter = 1;

    SettingsBlock Block() const;
    void SetBlock(const SettingsBlock& block);

    // ---- link ----
    LinkEnv& Link() { return *link_; }
    void EnsureLinkOpen();
    enum class ComColour { Normal, Red, Lime };
    void SetComColour(ComColour colour);
    ComColour CurrentComColour() const { return comColour_; }

    // ---- log ----
    LogSink& Log() { return *log_; }

    // ---- handlers ----
    void bbSearchComClick();
    void cbComChange();
    void Memo1KeyDown();
    void Memo1DblClick();

    void SetFormA();
    void set_var();
    void rgTasterClick();
    void cbDeltaTastClick();
    void udDeltaDigitsClick();
    void udDynamischClick();
    void edDynamischDblClick();
    void udOnClick();
    void udOffClick();
    void udBlinkClick();
    void bbSaveClick();
    void bbLoadClick();

    void bbConnectClick();
    void bbDisconnectClick();
    void ShowVersionLabels(std::uint8_t firmwareVersion, std::uint16_t hardwareId,
                           std::uint8_t requiredManagerVersion);
    void bbReadClick();
    void bbSendClick();
    void bbUpdateClick();

    // ---- service functions (service_handlers.cpp, polling.cpp) ----
    void bbKalClick();
    void bInfoClick();
    void bbReadVersionClick();
    void sbAbfrageClick();
    void Timer1Timer();
    void bbTestClick();
    // The output test's state, for the whole run.
    OutputTest OutputTestRun;
    // Where the calibration takes its date from (tests fix one).
    DateSource Today = LocalDate;
    enum class VersionColour { Normal, Yellow };
    VersionColour CurrentVersionColour() const { return versionColour_; }
    UiSeam& Ui() { return ui_; }

signals:
    void Closed();
    // Polling as it runs, for views that only watch (the level chart):
    // they cost no device traffic of their own.
    void PollingStarted();
    void PollingStopped();
    void PolledRecord(const vorlo::StatusRecord& record);
    // The HEX file an update is about to flash, for the device history.
    void FirmwareFileChosen(const QString& path);

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildWindow();   // form_layout.cpp
    void BuildLedGroup(); // led_matrix.cpp
    void ConnectHandlers();
    void ConnectServiceHandlers(); // service_handlers.cpp
    void SetPollingLock(bool locked); // polling.cpp
    void SetVersionColour(VersionColour colour);
    void LoadPreferences();
    void SavePreferences();
    void FormCreate();
    void FormShow();
    void FormShowRest();
    // The page whole where the screen's work area holds it, else scrolled
    // inside what the area leaves (screen_fit.cpp).
    void FitToScreen();
    void FormClose();
    void ShowServiceControls(bool visible);
    void ApplyLevelLimit();
    // Lets the window repaint and take input once in the middle of an
    // exchange; a close asked for meanwhile waits (see closeEvent). False,
    // with that close scheduled, when the window is to go.
    bool LetWindowThrough();
    ReadAllResult ReadAll();                     // read_all_display.cpp
    void ShowStatusRecord(const StatusRecord& r); // read_all_display.cpp
    void ShowLevelBar(const StatusRecord& r);
    void ReadAllFailed();
    QString LevelText(int position) const;

    UiSeam& ui_;
    std::string language_;
    std::string argv0_;
    std::unique_ptr<LogSink> log_;
    std::unique_ptr<LinkEnv> link_;
    ComColour comColour_ = ComColour::Normal;
    bool shown_ = false;
    QWidget* page_ = nullptr;         // every control, at its design place
    QScrollArea* scroller_ = nullptr; // only while the screen is too small
    // A close that arrives while a handler pumps messages mid-exchange waits
    // for the handler to end, so the link is not reopened after the close.
    int exchangeDepth_ = 0;
    bool closePending_ = false;
    // The calibration lets messages through once, before its first frame;
    // its read-alls must not, or a queued click would start an exchange in
    // the middle of the sequence.
    bool readAllRepaints_ = true;
    TForm2* Form2 = nullptr;
    std::unique_ptr<TForm2> ownEditor_;
    VersionColour versionColour_ = VersionColour::Normal;

public:
    // ---- controls, named as in the window description ----
    QGroupBox* gbPegel = nullptr;
    LevelBar* tbLevel = nullptr;
    QLabel* lblValues = nullptr;
    BitButton* bbKal = nullptr;
    QGroupBox* gbP = nullptr;
    QLineEdit* edP1 = nullptr;
    QLineEdit* edP2 = nullptr;
    QLineEdit* edP3 = nullptr;

    QGroupBox* gbOn = nullptr;
    QLineEdit* edOn = nullptr;
    UpDown* udOn = nullptr;
    QGroupBox* gbOff = nullptr;
    QLineEdit* edOff = nullptr;
    UpDown* udOff = nullptr;
    QGroupBox* gbDeltaDigits = nullptr;
    QLineEdit* edDeltaDigits = nullptr;
    UpDown* udDeltaDigits = nullptr;
    RadioGroup* rgReaction = nullptr;
    RadioGroup* rgVibration = nullptr;

    QGroupBox* gbStatus = nullptr;
    QLabel* imgI1 = nullptr;
    QLabel* imgI2 = nullptr;
    QLabel* imgL1 = nullptr;
    QLabel* imgL2 = nullptr;
    QLabel* imgL3 = nullptr;
    QLabel* imgL1ws = nullptr;
    QLabel* imgL2ws = nullptr;
    QLabel* imgL3ws = nullptr;
    QLabel* imgT = nullptr;
    QLabel* imgQ = nullptr;

    QGroupBox* gbVersion = nullptr;
    QLabel* lblVersion = nullptr;
    QLabel* lblWVer = nullptr;
    QLabel* lblID = nullptr;
    BitButton* bbReadVersion = nullptr;
    QLabel* lblUpdate = nullptr;

    RadioGroup* rgTaster = nullptr;
    QLineEdit* edDynamisch = nullptr;
    UpDown* udDynamisch = nullptr;
    QLineEdit* edCountFF = nullptr;
    QCheckBox* cbDeltaTast = nullptr;
    RadioGroup* rgAusgang = nullptr;

    QGroupBox* gbLED = nullptr;
    // cbLED[c][k]: colour column c (red, green, blue), state row k (0..7).
    std::array<std::array<QCheckBox*, 8>, 3> cbLED{};
    // cbRow[r][k]: LED row r (1, 2), state row k (0..6).
    std::array<std::array<QCheckBox*, 7>, 2> cbRow{};
    std::array<QSlider*, 3> tbLED{};
    QLineEdit* edBlink = nullptr;
    UpDown* udBlink = nullptr;

    QPlainTextEdit* Memo1 = nullptr;
    QProgressBar* pbAktiv = nullptr;
    BitButton* bbTest = nullptr;

    QGroupBox* gbDongle = nullptr;
    BitButton* bbSearchCom = nullptr;
    QComboBox* cbCom = nullptr;
    BitButton* bbConnect = nullptr;
    BitButton* bbDisconnect = nullptr;

    QLineEdit* edComment = nullptr;
    QGroupBox* GroupBox1 = nullptr;
    BitButton* bbLoad = nullptr;
    BitButton* bbSave = nullptr;
    QGroupBox* GroupBox3 = nullptr;
    BitButton* bbRead = nullptr;
    BitButton* sbAbfrage = nullptr;
    BitButton* bbSend = nullptr;
    QPushButton* bInfo = nullptr;
    QGroupBox* gbUpdate = nullptr;
    BitButton* bbUpdate = nullptr;
    QTimer* Timer1 = nullptr;
};

} // namespace vorlo
