/*
 * Answers the driver's calls from the adapters of a scenario, with every decision hanging on the
 * clock's present. Listing and opening go by position among the adapters plugged in at that
 * moment; opening yields a handle tied to one adapter and one plugging. Calls on an open handle
 * first go through Usable, which yields the adapter or the status to return, and then pass to that
 * adapter. Reads and writes are also the points where a scripted signal can strike the process.
 */
#include "sim/sim_driver.h"

#include <csignal>

namespace vorlo::sim {

SimDriver::SimDriver(std::shared_ptr<const Scenario> scenario, Clock& clock)
    : scenario_(std::move(scenario)), clock_(clock), interrupt_(scenario_->interrupt)
{
    // Each adapter keeps a reference to its setup, so the scenario held in scenario_ must live as
    // long as the adapters do.
    for (const auto& setup : scenario_->adapters)
        adapters_.push_back(std::make_unique<SimAdapter>(setup, clock));
    written_.assign(adapters_.size(), false);
}

// Raises the scenario's signal at the first read or write that finds its time reached. Numbers
// other than 15, 1 and 13 become SIGINT.
void SimDriver::KeyboardInterrupt()
{
    if (!interrupt_ || clock_.NowMs() < interrupt_->atMs) return;
    int signal = interrupt_->signal == 15 ? SIGTERM : SIGINT;
#if defined(SIGHUP) && defined(SIGPIPE)
    if (interrupt_->signal == 1) signal = SIGHUP;
    if (interrupt_->signal == 13) signal = SIGPIPE;
#else
    // No such signals here: nothing reaches the process.
    if (interrupt_->signal == 1 || interrupt_->signal == 13) signal = 0;
#endif
    // Cleared before raising, so a handler that returns, or calls the driver again, doesn't meet
    // the same signal twice.
    interrupt_.reset();
    if (signal != 0) std::raise(signal);
}

// Scenario order with the absent ones left out, so an index shifts as adapters come and go: with
// the second of three pulled, index 1 is the third.
std::vector<SimAdapter*> SimDriver::Present() const
{
    std::vector<SimAdapter*> list;
    const double now = clock_.NowMs();
    for (const auto& a : adapters_)
        if (!a->UnpluggedAt(now)) list.push_back(a.get());
    return list;
}

// Null means status holds the reason. An adapter that is back in its socket still fails handles
// from before: one opened in plugging 0 gets IO_ERROR once PluggingAt gives 1.
SimAdapter* SimDriver::Usable(FtHandle handle, FtStatus& status)
{
    const auto it = handles_.find(handle);
    if (it == handles_.end()) {
        status = ft::INVALID_HANDLE;
        return nullptr;
    }
    const double now = clock_.NowMs();
    SimAdapter* a = it->second.adapter;
    if (a->UnpluggedAt(now) || a->PluggingAt(now) != it->second.plugging) {
        status = ft::IO_ERROR;
        return nullptr;
    }
    status = ft::OK;
    return a;
}

FtStatus SimDriver::CreateDeviceInfoList(std::uint32_t& count)
{
    count = static_cast<std::uint32_t>(Present().size());
    return ft::OK;
}

FtStatus SimDriver::GetDeviceInfoDetail(std::uint32_t index, std::uint32_t& type)
{
    const auto list = Present();
    if (index >= list.size()) return ft::DEVICE_NOT_FOUND;
    type = list[index]->Setup().chipType;
    return ft::OK;
}

FtStatus SimDriver::Open(std::uint32_t index, FtHandle& handle)
{
    handle = 0;
    const auto list = Present();
    if (index >= list.size()) return ft::DEVICE_NOT_FOUND;
    const FtStatus st = list[index]->Open();
    if (st != ft::OK) return st;
    handle = nextHandle_++;
    // The index counts present adapters only, while written_ is laid out over all of them, so the
    // fixed position is looked up. The search ends because the list is drawn from adapters_.
    std::size_t at = 0;
    while (adapters_[at].get() != list[index]) ++at;
    handles_[handle] = {list[index], at, list[index]->PluggingAt(clock_.NowMs())};
    return ft::OK;
}

FtStatus SimDriver::Close(FtHandle handle)
{
    const auto it = handles_.find(handle);
    if (it == handles_.end()) return ft::INVALID_HANDLE;
    const OpenHandle h = it->second;
    // The handle is gone whatever status follows; closing it again gives INVALID_HANDLE.
    handles_.erase(it);
    const double now = clock_.NowMs();
    // A handle of an earlier plugging no longer owns the adapter.
    if (h.adapter->PluggingAt(now) != h.plugging) return ft::IO_ERROR;
    // An adapter that is pulled and not yet back is still marked closed, though the caller gets
    // IO_ERROR.
    h.adapter->Close();
    if (afterClose_) afterClose_();
    return h.adapter->UnpluggedAt(now) ? ft::IO_ERROR : ft::OK;
}

FtStatus SimDriver::ReadEE(FtHandle handle, std::uint32_t wordOffset, std::uint16_t& value)
{
    FtStatus st;
    SimAdapter* a = Usable(handle, st);
    return a ? a->ReadEE(wordOffset, value) : st;
}

FtStatus SimDriver::SetBaudRate(FtHandle handle, std::uint32_t baud)
{
    FtStatus st;
    SimAdapter* a = Usable(handle, st);
    return a ? a->SetBaudRate(baud) : st;
}

FtStatus SimDriver::SetDataCharacteristics(FtHandle handle, std::uint8_t wordLength,
                                           std::uint8_t stopBits, std::uint8_t parity)
{
    FtStatus st;
    SimAdapter* a = Usable(handle, st);
    return a ? a->SetDataCharacteristics(wordLength, stopBits, parity) : st;
}

FtStatus SimDriver::SetFlowControl(FtHandle handle, std::uint16_t flow)
{
    FtStatus st;
    SimAdapter* a = Usable(handle, st);
    return a ? a->SetFlowControl(flow) : st;
}

FtStatus SimDriver::SetTimeouts(FtHandle handle, std::uint32_t readMs, std::uint32_t writeMs)
{
    FtStatus st;
    SimAdapter* a = Usable(handle, st);
    return a ? a->SetTimeouts(readMs, writeMs) : st;
}

FtStatus SimDriver::Write(FtHandle handle, const std::uint8_t* data, std::uint32_t count,
                          std::uint32_t& written)
{
    // Checked before the bytes go out, so a signal that ends the process leaves them unsent.
    KeyboardInterrupt();
    written = 0;
    FtStatus st;
    SimAdapter* a = Usable(handle, st);
    if (a == nullptr) return st;
    // Set once the handle proves usable, even if the adapter then accepts no bytes.
    written_[handles_.at(handle).index] = true;
    return a->Write(data, count, written);
}

FtStatus SimDriver::Read(FtHandle handle, std::uint8_t* buffer, std::uint32_t count,
                         std::uint32_t& got)
{
    got = 0;
    FtStatus st;
    SimAdapter* a = Usable(handle, st);
    const FtStatus read = a ? a->Read(buffer, count, got) : st;
    // Checked after the read because the read moves time on: one begun at 1000 ms with a 1500 ms
    // time-out and no bytes returns at 2500, and an interrupt due at 1200 is raised then.
    KeyboardInterrupt();
    return read;
}

FtStatus SimDriver::ReadWithLineStatus(FtHandle handle, std::uint8_t* buffer, std::uint32_t count, std::uint32_t& got,
                                       std::uint8_t& lineErrors)
{
    got = 0;
    // The adapter only ORs bits in, so the value has to start from zero.
    lineErrors = 0;
    FtStatus st;
    SimAdapter* a = Usable(handle, st);
    const FtStatus read = a ? a->Read(buffer, count, got, &lineErrors) : st;
    KeyboardInterrupt();
    return read;
}

FtStatus SimDriver::GetStatus(FtHandle handle, std::uint32_t& rxQueue, std::uint32_t& txQueue,
                              std::uint32_t& events)
{
    rxQueue = txQueue = events = 0;
    FtStatus st;
    SimAdapter* a = Usable(handle, st);
    return a ? a->GetStatus(rxQueue, txQueue) : st;
}

FtStatus SimDriver::Purge(FtHandle handle, std::uint32_t mask)
{
    FtStatus st;
    SimAdapter* a = Usable(handle, st);
    return a ? a->Purge(mask) : st;
}

FtStatus SimDriver::GetBitMode(FtHandle handle, std::uint8_t& levels)
{
    FtStatus st;
    SimAdapter* a = Usable(handle, st);
    return NoteBitMode(handle, a ? a->GetBitMode(levels) : st);
}

FtStatus SimDriver::SetBitMode(FtHandle handle, std::uint8_t mask, std::uint8_t mode)
{
    FtStatus st;
    SimAdapter* a = Usable(handle, st);
    return NoteBitMode(handle, a ? a->SetBitMode(mask, mode) : st);
}

// Keeps the outcome of the latest bit mode call for LastErrorText; a later success clears an
// earlier failure.
FtStatus SimDriver::NoteBitMode(FtHandle handle, FtStatus status)
{
    if (const auto it = handles_.find(handle); it != handles_.end()) it->second.bitModeFailed = status != ft::OK;
    return status;
}

std::string SimDriver::LastErrorText(FtHandle handle)
{
    const auto it = handles_.find(handle);
    // Failures of other calls give no text, as only bit mode calls set the flag.
    if (it == handles_.end() || !it->second.bitModeFailed) return {};
    return it->second.adapter->Setup().driverErrorText;
}

} // namespace vorlo::sim
