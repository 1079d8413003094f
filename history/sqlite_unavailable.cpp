#include "common/translate.h"
#include "history/sqlite_store.h"

// A build without SQLite (the Windows build before the amalgamation is
// there): every store file fails with the same clear reason.
namespace vorlo::history {

namespace {
// Being noreturn lets the non-void members below end without a return statement.
[[noreturn]] void Missing()
{
    throw StoreError(Tr("Verlauf: diese Ausgabe von vorlo wurde ohne SQLite gebaut und zeichnet nichts auf"));
}
} // namespace

SqliteStore::SqliteStore(const std::string& path, Mode) : path_(path) { Missing(); }
SqliteStore::~SqliteStore() = default;
std::size_t SqliteStore::Add(const std::vector<Record>&) { Missing(); }
std::vector<Record> SqliteStore::Query(const Filter&) { Missing(); }
void SqliteStore::Each(const Filter&, const std::function<void(const Record&)>&) { Missing(); }
std::optional<Record> SqliteStore::Find(std::int64_t) { Missing(); }
std::vector<MeasurementStats> SqliteStore::MeasurementSummary(const Filter&) { Missing(); }
void SqliteStore::AddToBacklog(const std::vector<Record>&) { Missing(); }
std::vector<Record> SqliteStore::Backlog(std::size_t) { Missing(); }
void SqliteStore::RemoveFromBacklog(const std::vector<Record>&) { Missing(); }
void SqliteStore::Quarantine(const Record&) { Missing(); }

std::string ChainFile(const std::string& path, int) { return path; }

std::unique_ptr<SqliteStore> OpenLocalStore(const std::string& path, std::vector<std::string>*, SqliteStore::Mode mode)
{
    return std::make_unique<SqliteStore>(path, mode);
}

std::unique_ptr<Store> OpenChainForReading(const std::string& path, std::vector<std::string>*)
{
    return std::make_unique<SqliteStore>(path, SqliteStore::Mode::Read);
}

} // namespace vorlo::history
