#include "common/translate.h"
#include "report/exports.h"

namespace vorlo::report {

// This build has no XML library to write JUnit with (Debian ships pugixml's
// library, not its source, for the cross build).
struct JunitExport::Document {};

JunitExport::JunitExport() = default;
JunitExport::~JunitExport() = default;
bool JunitExport::Available() { return false; }
void JunitExport::Add(const UnitView&) {}
bool JunitExport::Save(std::FILE*, std::string& error)
{
    error = Tr("diese Ausgabe des Programms kann kein JUnit schreiben");
    return false;
}

} // namespace vorlo::report
