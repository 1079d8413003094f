#include "usbemu/usbdevfs_server.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <limits>
#include <cstddef>
#include <cstdio>
#include <cstring>
// usbdevice_fs.h needs the ioctl macros defined first.
#include <sys/ioctl.h>
#include <linux/usbdevice_fs.h>
#include <umockdev.h>

namespace vorlo::usbemu {

namespace {
constexpr unsigned kEndpointOut = 0x02;
constexpr unsigned kEndpointIn = 0x81;
constexpr std::size_t kSetupLength = 8;
// libusb then sends a bulk transfer of any length as one URB and gets
// zero-length packets right; no disconnect-and-claim, no streams.
constexpr std::uint32_t kCapabilities =
    USBDEVFS_CAP_ZERO_PACKET | USBDEVFS_CAP_BULK_CONTINUATION | USBDEVFS_CAP_NO_PACKET_SIZE_LIM;
constexpr int kSpeedFull = 2; // enum usb_device_speed
// The longest a reap is held for an unanswered IN URB before EAGAIN.
constexpr double kHoldMs = 20.0;

// Client memory behind a pointer in data; null when it cannot be read.
DataPtr Resolve(UMockdevIoctlData* data, std::size_t offset, std::size_t length)
{
    GError* error = nullptr;
    DataPtr d(umockdev_ioctl_data_resolve(data, offset, length, &error));
    if (error != nullptr) {
        std::fprintf(stderr, "vorlo-usb-emulator: client memory not readable: %s\n", error->message);
        g_error_free(error);
        return nullptr;
    }
    return d;
}

UMockdevIoctlData* Arg(_UMockdevIoctlClient* client) { return umockdev_ioctl_client_get_arg(client); }

Setup SetupFrom(const std::uint8_t* p)
{
    Setup s;
    s.requestType = p[0];
    s.request = p[1];
    s.value = static_cast<std::uint16_t>(p[2] | (p[3] << 8));
    s.index = static_cast<std::uint16_t>(p[4] | (p[5] << 8));
    s.length = static_cast<std::uint16_t>(p[6] | (p[7] << 8));
    return s;
}

template <typename T>
void Put(UMockdevIoctlData* d, std::size_t offset, const T& value)
{
    std::uint8_t bytes[sizeof(T)];
    std::memcpy(bytes, &value, sizeof(T));
    umockdev_ioctl_data_update(d, offset, bytes, static_cast<gint>(sizeof(T)));
}
} // namespace

void DataUnref::operator()(_UMockdevIoctlData* d) const { g_object_unref(d); }

UsbdevfsServer::UsbdevfsServer() : base_(umockdev_ioctl_base_new())
{
    g_signal_connect(base_, "handle-ioctl", G_CALLBACK(OnIoctl), this);
    g_signal_connect(base_, "client-connected", G_CALLBACK(OnConnected), this);
}

UsbdevfsServer::~UsbdevfsServer()
{
    if (timer_ != nullptr) {
        g_source_destroy(timer_);
        g_source_unref(timer_);
    }
    for (const auto& h : held_) g_object_unref(h.client);
    if (ioctlContext_ != nullptr) g_main_context_unref(ioctlContext_);
    files_.clear();
    g_object_unref(base_);
}

std::vector<EmulatedChip::InStats> UsbdevfsServer::ChipStats()
{
    std::lock_guard lock(mutex_);
    std::vector<EmulatedChip::InStats> out;
    for (const auto& [node, chip] : nodes_) out.push_back(chip->Stats());
    return out;
}

int UsbdevfsServer::OnTimer(void* self)
{
    auto* s = static_cast<UsbdevfsServer*>(self);
    std::lock_guard lock(s->mutex_);
    g_source_unref(s->timer_);
    s->timer_ = nullptr;
    s->ServeHeld();
    return G_SOURCE_REMOVE;
}

// Called with the lock held, on the ioctl context.
void UsbdevfsServer::ArmTimer(double delayMs)
{
    const double at = g_get_monotonic_time() / 1000.0 + delayMs;
    if (timer_ != nullptr) {
        if (timerAtMs_ <= at) return;
        g_source_destroy(timer_);
        g_source_unref(timer_);
    }
    // Whole milliseconds, rounded up: the chip is never answered early.
    timer_ = g_timeout_source_new(static_cast<guint>(std::ceil(std::max(0.0, delayMs))));
    timerAtMs_ = at;
    g_source_set_callback(timer_, reinterpret_cast<GSourceFunc>(OnTimer), this, nullptr);
    g_source_attach(timer_, ioctlContext_);
}

// Called with the lock held, on the ioctl context.
void UsbdevfsServer::ServeHeld()
{
    double next = std::numeric_limits<double>::infinity();
    double now = 0.0;
    for (std::size_t i = 0; i < held_.size();) {
        const Held h = held_[i];
        File* f = FileOf(h.client);
        int error = ENODEV;
        bool answer = f == nullptr || f->chip == nullptr;
        if (!answer) {
            AnswerDue(*f);
            now = f->chip->NowMs();
            error = EAGAIN;
            if (!f->reapable.empty()) {
                error = HandBack(h.client, *f);
                answer = true;
            } else if (now >= h.giveUpMs) {
                answer = true;
            } else {
                next = std::min({next, h.giveUpMs, f->chip->InDueMs()});
            }
        }
        if (!answer) {
            ++i;
            continue;
        }
        umockdev_ioctl_client_complete(h.client, error != 0 ? -1 : 0, error);
        g_object_unref(h.client);
        held_.erase(held_.begin() + static_cast<std::ptrdiff_t>(i));
    }
    if (!held_.empty()) ArmTimer(std::clamp(next - now, 0.0, kHoldMs));
}

void UsbdevfsServer::Serve(const std::string& devnode, EmulatedChip& chip)
{
    std::lock_guard lock(mutex_);
    nodes_[devnode] = &chip;
}

void UsbdevfsServer::OnConnected(_UMockdevIoctlBase*, _UMockdevIoctlClient* client, void* self)
{
    auto* s = static_cast<UsbdevfsServer*>(self);
    if (s->firstOpen_) {
        auto hook = std::move(s->firstOpen_);
        s->firstOpen_ = nullptr;
        hook();
    }
    {
        std::lock_guard lock(s->mutex_);
        const auto node = s->nodes_.find(umockdev_ioctl_client_get_devnode(client));
        File f;
        if (node != s->nodes_.end()) {
            f.chip = node->second;
            f.plugging = f.chip->Plugging();
        }
        s->files_[client] = std::move(f);
    }
    g_signal_connect(client, "notify::connected", G_CALLBACK(OnClosed), self);
}

void UsbdevfsServer::OnClosed(void* client, void*, void* self)
{
    auto* c = static_cast<_UMockdevIoctlClient*>(client);
    if (umockdev_ioctl_client_get_connected(c)) return;
    static_cast<UsbdevfsServer*>(self)->Forget(c);
}

// A closed file gives up its claim and its unreaped URBs, as the kernel does.
void UsbdevfsServer::Forget(_UMockdevIoctlClient* client)
{
    std::lock_guard lock(mutex_);
    const auto it = files_.find(client);
    if (it == files_.end()) return;
    File& f = it->second;
    if (f.claimed && f.chip && !f.chip->Gone() && f.chip->Plugging() == f.plugging) f.chip->Release(client);
    files_.erase(it);
    for (auto h = held_.begin(); h != held_.end();) {
        if (h->client != client) {
            ++h;
            continue;
        }
        g_object_unref(h->client);
        h = held_.erase(h);
    }
}

UsbdevfsServer::File* UsbdevfsServer::FileOf(_UMockdevIoctlClient* client)
{
    const auto it = files_.find(client);
    return it == files_.end() ? nullptr : &it->second;
}

int UsbdevfsServer::OnIoctl(_UMockdevIoctlBase*, _UMockdevIoctlClient* client, void* self)
{
    static_cast<UsbdevfsServer*>(self)->Answer(client);
    return TRUE;
}

// Completes the request exactly once, whatever happens: a request left open
// hangs the client without a time-out.
void UsbdevfsServer::Answer(_UMockdevIoctlClient* client)
{
    std::lock_guard lock(mutex_);
    ++ioctls_;
    const unsigned long request = umockdev_ioctl_client_get_request(client);
    File* f = FileOf(client);
    if (f == nullptr || f->chip == nullptr) {
        umockdev_ioctl_client_complete(client, -1, ENODEV);
        return;
    }
    // Pulled out: every call on a file of it fails, even one opened before,
    // except that URBs completed before still reap, as the kernel hands them
    // out before it says ENODEV (libusb waits for them; the device file here
    // never reports the POLLERR that would make it give them up).
    const bool reap = request == USBDEVFS_REAPURB || request == USBDEVFS_REAPURBNDELAY;
    if (reap) AnswerDue(*f);
    if ((f->chip->Gone() || f->chip->Plugging() != f->plugging) && !(reap && !f->reapable.empty())) {
        umockdev_ioctl_client_complete(client, -1, ENODEV);
        return;
    }
    int result = 0;
    int error = 0;
    switch (request) {
    case USBDEVFS_GET_CAPABILITIES: {
        const DataPtr d = Resolve(Arg(client), 0, sizeof(std::uint32_t));
        if (d == nullptr) error = EFAULT;
        else Put(d.get(), 0, kCapabilities);
        break;
    }
    case USBDEVFS_GET_SPEED: result = kSpeedFull; break;
    case USBDEVFS_GETDRIVER: error = ENODATA; break; // no kernel driver bound
    case USBDEVFS_IOCTL: error = ENODATA; break;     // detach / attach: nothing bound
    case USBDEVFS_CLAIMINTERFACE:
    case USBDEVFS_DISCONNECT_CLAIM: error = Claim(client, *f); break;
    case USBDEVFS_RELEASEINTERFACE: error = Release(client, *f); break;
    case USBDEVFS_SETINTERFACE:
    case USBDEVFS_SETCONFIGURATION:
    case USBDEVFS_CLEAR_HALT:
    case USBDEVFS_RESET: break;
    case USBDEVFS_CONTROL: error = ControlIoctl(client, *f); break;
    case USBDEVFS_SUBMITURB: error = Submit(client, *f); break;
    case USBDEVFS_REAPURB:
    case USBDEVFS_REAPURBNDELAY: error = Reap(client, *f); break;
    case USBDEVFS_DISCARDURB: error = Discard(client, *f); break;
    default:
        if (verbose_) std::fprintf(stderr, "vorlo-usb-emulator: ioctl 0x%lx not emulated\n", request);
        error = ENOTTY;
    }
    if (error == kHeld) {
        // Nothing else keeps the client alive until it is answered.
        g_object_ref(client);
        if (ioctlContext_ == nullptr) {
            // The context dispatching this ioctl: umockdev runs it on a
            // thread of its own without making it that thread's default.
            GSource* dispatching = g_main_current_source();
            ioctlContext_ = dispatching != nullptr ? g_main_context_ref(g_source_get_context(dispatching))
                                                   : g_main_context_ref_thread_default();
        }
        held_.push_back({client, f->chip->NowMs() + kHoldMs});
        ServeHeld();
        return;
    }
    umockdev_ioctl_client_complete(client, error != 0 ? -1 : result, error);
}

int UsbdevfsServer::Claim(_UMockdevIoctlClient* client, File& f)
{
    const DataPtr d = Resolve(Arg(client), 0, sizeof(unsigned int));
    if (d == nullptr) return EFAULT;
    unsigned int iface = 0;
    std::memcpy(&iface, d->data, sizeof iface);
    if (iface != 0) return EINVAL;
    const int rc = f.chip->Claim(client);
    if (rc == 0) f.claimed = true;
    return rc;
}

int UsbdevfsServer::Release(_UMockdevIoctlClient* client, File& f)
{
    const DataPtr d = Resolve(Arg(client), 0, sizeof(unsigned int));
    if (d == nullptr) return EFAULT;
    unsigned int iface = 0;
    std::memcpy(&iface, d->data, sizeof iface);
    if (iface != 0 || !f.claimed) return EINVAL;
    f.chip->Release(client);
    f.claimed = false;
    return 0;
}

int UsbdevfsServer::ControlIoctl(_UMockdevIoctlClient* client, File& f)
{
    const DataPtr d = Resolve(Arg(client), 0, sizeof(usbdevfs_ctrltransfer));
    if (d == nullptr) return EFAULT;
    usbdevfs_ctrltransfer ct{};
    std::memcpy(&ct, d->data, sizeof ct);
    DataPtr buf;
    if (ct.wLength > 0) {
        buf = Resolve(d.get(), offsetof(usbdevfs_ctrltransfer, data), ct.wLength);
        if (buf == nullptr) return EFAULT;
    }
    const Setup s{ct.bRequestType, ct.bRequest, ct.wValue, ct.wIndex, ct.wLength};
    const Completion c = f.chip->Control(s, buf ? static_cast<const std::uint8_t*>(buf->data) : nullptr);
    if (c.error != 0) return c.error;
    if (!c.data.empty() && buf != nullptr)
        umockdev_ioctl_data_update(buf.get(), 0, const_cast<std::uint8_t*>(c.data.data()), static_cast<gint>(c.data.size()));
    return 0;
}

int UsbdevfsServer::Submit(_UMockdevIoctlClient* client, File& f)
{
    DataPtr urbData = Resolve(Arg(client), 0, sizeof(usbdevfs_urb));
    if (urbData == nullptr) return EFAULT;
    usbdevfs_urb urb{};
    std::memcpy(&urb, urbData->data, sizeof urb);
    if (urb.buffer_length < 0) return EINVAL;
    const auto length = static_cast<std::size_t>(urb.buffer_length);
    DataPtr buf;
    if (length > 0) {
        buf = Resolve(urbData.get(), offsetof(usbdevfs_urb, buffer), length);
        if (buf == nullptr) return EFAULT;
    }
    const auto* bytes = buf ? static_cast<const std::uint8_t*>(buf->data) : nullptr;

    Urb u;
    if (urb.type == USBDEVFS_URB_TYPE_CONTROL) {
        if (length < kSetupLength) return EINVAL;
        const Setup s = SetupFrom(bytes);
        if (kSetupLength + s.length > length) return EINVAL;
        u.dataOffset = kSetupLength;
        u.done = f.chip->Control(s, bytes + kSetupLength);
    } else if (urb.type == USBDEVFS_URB_TYPE_BULK && urb.endpoint == kEndpointOut) {
        u.done = f.chip->BulkOut(bytes, length);
    } else if (urb.type == USBDEVFS_URB_TYPE_BULK && urb.endpoint == kEndpointIn) {
        u.inLength = length;
    } else {
        return ENOENT; // no such endpoint on this chip
    }
    ++urbs_;
    u.clientAddress = urbData->client_addr;
    u.urb = std::move(urbData);
    u.buffer = std::move(buf);
    if (urb.type == USBDEVFS_URB_TYPE_BULK && urb.endpoint == kEndpointIn) f.unanswered.push_back(std::move(u));
    else f.reapable.push_back(std::move(u));
    return 0;
}

// IN URBs on one endpoint complete in the order they were submitted; a
// pulled adapter fails them all.
void UsbdevfsServer::AnswerDue(File& f)
{
    while (!f.unanswered.empty()) {
        Urb& u = f.unanswered.front();
        if (f.chip->Gone() || f.chip->Plugging() != f.plugging) u.done = Completion{ENODEV, {}, 0};
        else if (f.chip->InReady(u.inLength)) u.done = f.chip->BulkIn(u.inLength);
        else break;
        f.reapable.push_back(std::move(u));
        f.unanswered.pop_front();
    }
}

int UsbdevfsServer::Reap(_UMockdevIoctlClient* client, File& f)
{
    if (f.reapable.empty()) return f.unanswered.empty() ? EAGAIN : kHeld;
    return HandBack(client, f);
}

int UsbdevfsServer::HandBack(_UMockdevIoctlClient* client, File& f)
{
    const DataPtr target = Resolve(Arg(client), 0, sizeof(void*));
    if (target == nullptr) return EFAULT;
    Urb u = std::move(f.reapable.front());
    f.reapable.pop_front();
    if (u.buffer != nullptr && !u.done.data.empty())
        umockdev_ioctl_data_update(u.buffer.get(), u.dataOffset, u.done.data.data(),
                                   static_cast<gint>(u.done.data.size()));
    Put(u.urb.get(), offsetof(usbdevfs_urb, status), -u.done.error);
    Put(u.urb.get(), offsetof(usbdevfs_urb, actual_length), static_cast<int>(u.done.actualLength));
    // The reap hands back the client's own URB pointer; the URB (and its
    // buffer) are written back when the request completes.
    return umockdev_ioctl_data_set_ptr(target.get(), 0, u.urb.get()) ? 0 : EFAULT;
}

// Only an unanswered IN URB can still be cancelled: it then reaps with
// ENOENT, as the kernel's killed URBs do. Any other is complete already:
// EINVAL, and libusb reaps it as usual.
int UsbdevfsServer::Discard(_UMockdevIoctlClient* client, File& f)
{
    const UMockdevIoctlData* arg = Arg(client);
    if (arg == nullptr || arg->data == nullptr) return EINVAL;
    unsigned long address = 0;
    std::memcpy(&address, arg->data, std::min<std::size_t>(sizeof address, static_cast<std::size_t>(arg->data_len)));
    for (auto it = f.unanswered.begin(); it != f.unanswered.end(); ++it) {
        if (it->clientAddress != address) continue;
        it->done = Completion{ENOENT, {}, 0};
        f.reapable.push_back(std::move(*it));
        f.unanswered.erase(it);
        return 0;
    }
    return EINVAL;
}

} // namespace vorlo::usbemu
