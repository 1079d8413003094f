/*
 * Turns each adapter of the simulator into a USB device that umockdev shows to the command. The
 * constructor makes a slot per adapter with its path, chip and address, and plugs in at once those
 * without a plug-in time. Plugging adds the sysfs record, then ties the device file to the chip
 * through the ioctl server. ScheduleHotplug later sets GLib timers, whose callbacks return to the
 * same plug and pull steps and announce them by uevent.
 */
#include "usbemu/usb_testbed.h"

#include "usbemu/usb_descriptors.h"

#include <cstdio>
#include <umockdev.h>

namespace vorlo::usbemu {

namespace {
// libusb lists the device it learnt of last first; the test bed is scanned
// in path order, so the first adapter of the scenario gets the highest port
// and is listed first, as in the simulator.
std::string SysPath(std::size_t index, std::size_t count)
{
    // With three adapters, index 0 gets port 1-3 and index 2 gets 1-1; index stays below count, so
    // no port is 0.
    return "/devices/pci0000:00/0000:00:14.0/usb1/1-" + std::to_string(count - index);
}
// Address 1 on a Linux bus is the root hub's.
constexpr int kFirstAddress = 2;

std::string DeviceNode(int devnum)
{
    char node[64];
    std::snprintf(node, sizeof node, "/dev/bus/usb/001/%03d", devnum);
    return node;
}
// A device plugged back in gets a new address, as on a real bus.
constexpr int kReplugAddressOffset = 64;
} // namespace

UsbTestbed::UsbTestbed(sim::SimDriver& sim, Clock& clock)
    : sim_(sim), clock_(clock), testbed_(umockdev_testbed_new())
{
    const std::size_t n = sim_.AdapterCount();
    for (std::size_t i = 0; i < n; ++i) {
        auto slot = std::make_unique<Slot>();
        slot->index = i;
        slot->syspath = SysPath(i, n);
        const UsbIdentity id = IdentityOf(sim_.Adapter(i).Setup().chipType);
        slot->chip = std::make_unique<EmulatedChip>(sim_.Adapter(i), clock_, Descriptors(id));
        slot->devnum = kFirstAddress + static_cast<int>(i);
        // Known before a late plug-in, for the access rights refused to it.
        slot->devnode = DeviceNode(slot->devnum);
        if (!sim_.Adapter(i).Setup().plugAtMs) Plug(*slot, slot->devnum);
        // Slots stay put on the heap while the vector grows, since timers and the server keep raw
        // pointers to them and their chips.
        slots_.push_back(std::move(slot));
    }
}

UsbTestbed::~UsbTestbed() { g_object_unref(testbed_); }

std::string UsbTestbed::RootDir() const
{
    gchar* dir = umockdev_testbed_get_root_dir(testbed_);
    std::string s = dir;
    g_free(dir);
    return s;
}

std::vector<std::string> UsbTestbed::DeniedNodes() const
{
    std::vector<std::string> nodes;
    for (const auto& s : slots_)
        if (s->chip->Adapter().Setup().noAccessRights) nodes.push_back(s->devnode);
    return nodes;
}

// Sends no uevent itself: the timer callbacks do so afterwards, once the device exists to be
// described.
void UsbTestbed::Plug(Slot& slot, int devnum)
{
    slot.devnum = devnum;
    slot.devnode = DeviceNode(devnum);
    const UsbIdentity id = IdentityOf(slot.chip->Adapter().Setup().chipType);
    GError* error = nullptr;
    if (!umockdev_testbed_add_from_string(testbed_, DeviceRecord(slot.syspath, devnum, id).c_str(), &error)) {
        std::fprintf(stderr, "vorlo-usb-emulator: cannot add %s: %s\n", slot.syspath.c_str(), error->message);
        g_error_free(error);
        return;
    }
    // The server must know the node before a client can connect, or that file would have no chip
    // and answer ENODEV.
    server_.Serve(slot.devnode, *slot.chip);
    if (!umockdev_testbed_attach_ioctl(testbed_, slot.devnode.c_str(), server_.Handler(), &error)) {
        std::fprintf(stderr, "vorlo-usb-emulator: cannot emulate %s: %s\n", slot.devnode.c_str(), error->message);
        g_error_free(error);
    }
}

void UsbTestbed::Pull(Slot& slot)
{
    const std::string sys = "/sys" + slot.syspath;
    // The uevent is built from the sysfs entry, so it goes out before the entry is removed.
    umockdev_testbed_uevent(testbed_, sys.c_str(), "remove");
    umockdev_testbed_remove_device(testbed_, sys.c_str());
}

int UsbTestbed::OnPull(void* t)
{
    auto* timer = static_cast<Timer*>(t);
    timer->bed->Pull(*timer->slot);
    return G_SOURCE_REMOVE;
}

int UsbTestbed::OnPlug(void* t)
{
    auto* timer = static_cast<Timer*>(t);
    Slot& slot = *timer->slot;
    timer->bed->Plug(slot, slot.devnum);
    umockdev_testbed_uevent(timer->bed->testbed_, ("/sys" + slot.syspath).c_str(), "add");
    return G_SOURCE_REMOVE;
}

int UsbTestbed::OnReplug(void* t)
{
    auto* timer = static_cast<Timer*>(t);
    Slot& slot = *timer->slot;
    // The first adapter comes back at address 66 instead of 2.
    timer->bed->Plug(slot, slot.devnum + kReplugAddressOffset);
    umockdev_testbed_uevent(timer->bed->testbed_, ("/sys" + slot.syspath).c_str(), "add");
    return G_SOURCE_REMOVE;
}

void UsbTestbed::ScheduleHotplug()
{
    const double now = clock_.NowMs();
    // At 120.5 ms an event set for 500 fires after 379 ms; one already past gets 0, as a negative
    // value would not fit guint.
    const auto after = [now](double t) { return static_cast<guint>(t > now ? t - now : 0); };
    for (auto& slot : slots_) {
        const auto& setup = slot->chip->Adapter().Setup();
        if (!setup.plugAtMs && !setup.unplugAtMs) continue;
        timers_.push_back(std::make_unique<Timer>(Timer{this, slot.get()}));
        if (setup.plugAtMs) g_timeout_add(after(*setup.plugAtMs), OnPlug, timers_.back().get());
        // A replug time counts only together with an unplug time.
        if (!setup.unplugAtMs) continue;
        g_timeout_add(after(*setup.unplugAtMs), OnPull, timers_.back().get());
        if (setup.replugAtMs) g_timeout_add(after(*setup.replugAtMs), OnReplug, timers_.back().get());
    }
}

} // namespace vorlo::usbemu
