#pragma once

#include "usbemu/emulated_chip.h"

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

struct _UMockdevIoctlBase;
struct _UMockdevIoctlClient;
struct _UMockdevIoctlData;

// The kernel's usbfs as libusb sees it, for the emulated chips: answers the
// ioctls on each open device file. Every URB is answered the moment it is
// submitted and waits for the next REAPURBNDELAY on the same file (the
// emulated device file always polls ready, so a URB held back would only
// make libusb spin). Each file has its own queue: the tool opens an adapter
// twice, once to read its EEPROM and once for the link.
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

private:
    struct Urb {
        DataPtr urb;    // the client's struct, written back at the reap
        DataPtr buffer; // its data buffer (null when empty)
        std::size_t dataOffset = 0;           // 8 for control transfers: the setup packet
        Completion done;
    };
    struct File {
        EmulatedChip* chip = nullptr;
        int plugging = 0;
        std::deque<Urb> reapable;
        bool claimed = false;
    };

    static int OnIoctl(_UMockdevIoctlBase*, _UMockdevIoctlClient* client, void* self);
    static void OnConnected(_UMockdevIoctlBase*, _UMockdevIoctlClient* client, void* self);
    static void OnClosed(void* client, void* pspec, void* self);

    void Answer(_UMockdevIoctlClient* client);
    File* FileOf(_UMockdevIoctlClient* client);
    void Forget(_UMockdevIoctlClient* client);
    int Submit(_UMockdevIoctlClient* client, File& file);
    int Reap(_UMockdevIoctlClient* client, File& file);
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
};

} // namespace vorlo::usbemu
