#pragma once

#include "usbemu/emulated_chip.h"

#include <deque>
#include <functional>
#include <vector>
#include <map>
#include <memory>
#include <mutex>
#include <string>

struct _UMockdevIoctlBase;
struct _UMockdevIoctlClient;
struct _UMockdevIoctlData;
struct _GMainContext;
struct _GSource;

// The kernel's usbfs as libusb sees it, for the emulated chips: answers the
// ioctls on each open device file. Control and bulk OUT URBs complete the
// moment they are submitted; a bulk IN URB completes when the chip would
// answer it (its latency timer). The emulated device file always polls
// ready, so libusb asks to reap at once: a REAPURBNDELAY that finds only an
// unanswered IN URB is held until the chip answers it, at most kHoldMs, and
// then says EAGAIN, so that libusb, blocked meanwhile as on a real device,
// gets to its own time-outs. Each file has its own queues: the tool opens
// an adapter twice, once to read its EEPROM and once for the link.
namespace vorlo::usbemu {

// A reference to client memory held by the emulator.
struct DataUnref {
    void operator()(_UMockdevIoctlData* d) const;
};
using DataPtr = std::unique_ptr<_UMockdevIoctlData, DataUnref>;

class UsbdevfsServer {
public:
    UsbdevfsServer();
    ~UsbdevfsServer();
    UsbdevfsServer(const UsbdevfsServer&) = delete;
    UsbdevfsServer& operator=(const UsbdevfsServer&) = delete;

    _UMockdevIoctlBase* Handler() { return base_; }
    // The device file of a chip's present plugging; files of an earlier
    // plugging answer ENODEV.
    void Serve(const std::string& devnode, EmulatedChip& chip);
    // Called once, when the program under test first opens a device file.
    void OnFirstOpen(std::function<void()> hook) { firstOpen_ = std::move(hook); }
    // Logs every request that is not understood to standard error.
    void SetVerbose(bool on) { verbose_ = on; }
    // ioctls and URBs answered so far.
    unsigned long Ioctls() const { return ioctls_; }
    unsigned long Urbs() const { return urbs_; }
    // The bulk IN figures of each chip served.
    std::vector<EmulatedChip::InStats> ChipStats();

private:
    struct Urb {
        DataPtr urb;    // the client's struct, written back at the reap
        DataPtr buffer; // its data buffer (null when empty)
        std::size_t dataOffset = 0;           // 8 for control transfers: the setup packet
        Completion done;
        std::size_t inLength = 0;             // bulk IN: the length asked for
        unsigned long clientAddress = 0;      // the URB as the client knows it, for a discard
    };
    struct File {
        EmulatedChip* chip = nullptr;
        int plugging = 0;
        std::deque<Urb> reapable;
        std::deque<Urb> unanswered; // bulk IN URBs the chip has not answered yet
        bool claimed = false;
    };
    struct Held {
        _UMockdevIoctlClient* client = nullptr;
        double giveUpMs = 0.0;
    };
    static constexpr int kHeld = -1;

    static int OnIoctl(_UMockdevIoctlBase*, _UMockdevIoctlClient* client, void* self);
    static void OnConnected(_UMockdevIoctlBase*, _UMockdevIoctlClient* client, void* self);
    static void OnClosed(void* client, void* pspec, void* self);

    void Answer(_UMockdevIoctlClient* client);
    File* FileOf(_UMockdevIoctlClient* client);
    void Forget(_UMockdevIoctlClient* client);
    int Submit(_UMockdevIoctlClient* client, File& file);
    int Reap(_UMockdevIoctlClient* client, File& file);
    int HandBack(_UMockdevIoctlClient* client, File& file);
    static void AnswerDue(File& file);
    // Answers the held reaps that are due, on the context that handles the
    // ioctls (the client's completion must start there), and sets the timer
    // for the next.
    void ServeHeld();
    void ArmTimer(double delayMs);
    static int OnTimer(void* self);
    int Discard(_UMockdevIoctlClient* client, File& file);
    int Claim(_UMockdevIoctlClient* client, File& file);
    int Release(_UMockdevIoctlClient* client, File& file);
    int ControlIoctl(_UMockdevIoctlClient* client, File& file);

    _UMockdevIoctlBase* base_ = nullptr;
    std::mutex mutex_;
    std::map<std::string, EmulatedChip*> nodes_;
    std::map<_UMockdevIoctlClient*, File> files_;
    std::function<void()> firstOpen_;
    bool verbose_ = false;
    unsigned long ioctls_ = 0;
    unsigned long urbs_ = 0;
    std::vector<Held> held_;          // each holds a reference to its client
    _GMainContext* ioctlContext_ = nullptr;
    _GSource* timer_ = nullptr;
    double timerAtMs_ = 0.0;
};

} // namespace vorlo::usbemu
