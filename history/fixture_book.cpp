/*
 * Keeps fixture cycles in memory, filled once from the history store, and writes each new cycle
 * through to it. The first Cycles or AddCycle call opens the store; if that fails it is not tried
 * again, and both give no count. If a later write fails, the store is dropped and counting goes on
 * in memory.
 */
#include "history/fixture_book.h"

#include "common/translate.h"
#include "history/store_factory.h"

namespace vorlo::history {

FixtureBook::FixtureBook(StoreLocation location, std::string station, Warn warn)
    : location_(std::move(location)), station_(std::move(station)), warn_(std::move(warn))
{
}

FixtureBook::~FixtureBook() = default;

void FixtureBook::Trouble(const std::string& what)
{
    store_.reset();
    if (warned_ || !warn_) return;
    warned_ = true;
    // Runs with lock_ held, so the callback must not call Cycles or AddCycle on this book.
    warn_(Format(Tr("Verlauf: Zyklen der Aufnahmen nicht gespeichert: %s").c_str(), what.c_str()));
}

bool FixtureBook::Ready()
{
    if (!tried_) {
        tried_ = true;
        try {
            store_ = OpenStore(location_);
            for (const auto& f : store_->Fixtures(station_)) counts_[f.portId] = f.cycles;
            read_ = true;
        } catch (const StoreError& e) {
            Trouble(e.what());
        }
    }
    return read_;
}

std::optional<std::int64_t> FixtureBook::Cycles(std::uint32_t portId)
{
    std::lock_guard<std::mutex> guard(lock_);
    if (!Ready()) return std::nullopt;
    // A port the store had no row for is entered here with 0.
    return counts_[portId];
}

std::optional<std::int64_t> FixtureBook::AddCycle(std::uint32_t portId)
{
    std::lock_guard<std::mutex> guard(lock_);
    if (!Ready()) return std::nullopt;
    if (store_) {
        try {
            store_->AddFixtureCycle(station_, portId);
        } catch (const StoreError& e) {
            Trouble(e.what());
        }
    }
    return ++counts_[portId];
}

} // namespace vorlo::history
