#pragma once

#include "sim/sim_driver.h"
#include "usbemu/emulated_chip.h"
#include "usbemu/usbdevfs_server.h"

#include <memory>
#include <string>
#include <vector>

struct _UMockdevTestbed;

// The sysfs devices and device files of a scenario's adapters in a umockdev
// test bed, each answered by an emulated chip over the simulator's adapter.
// Plugging in late, pulling and plugging back in follow the scenario's
// times, each with the uevent the kernel would send.
namespace vorlo::usbemu {

class UsbTestbed {
public:
    UsbTestbed(sim::SimDriver& sim, Clock& clock);
    ~UsbTestbed();
    UsbTestbed(const UsbTestbed&) = delete;
    UsbTestbed& operator=(const UsbTestbed&) = delete;

    // Where umockdev keeps the test bed (UMOCKDEV_DIR of the program under test).
    std::string RootDir() const;
    // Device files the user may not open (no access rights).
    std::vector<std::string> DeniedNodes() const;
    UsbdevfsServer& Server() { return server_; }

    // Runs the scenario's pulls and plug-ins on the default GLib main
    // context, timed on the clock (may be called from any thread, once).
    void ScheduleHotplug();

private:
    struct Slot {
        std::size_t index = 0;
        std::string syspath;
        std::string devnode;
        int devnum = 0;
        std::unique_ptr<EmulatedChip> chip;
    };
    void Plug(Slot& slot, int devnum);
    void Pull(Slot& slot);
    static int OnPlug(void* slot);
    static int OnPull(void* slot);
    static int OnReplug(void* slot);

    sim::SimDriver& sim_;
    Clock& clock_;
    _UMockdevTestbed* testbed_ = nullptr;
    UsbdevfsServer server_;
    std::vector<std::unique_ptr<Slot>> slots_;
    struct Timer {
        UsbTestbed* bed;
        Slot* slot;
    };
    std::vector<std::unique_ptr<Timer>> timers_;
};

} // namespace vorlo::usbemu
