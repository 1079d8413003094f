#include "report/exports.h"

#include "history/record_text.h"

#include <map>
#include <utility>
#include <vector>

namespace vorlo::report {

namespace {

struct Counts {
    std::int64_t tests = 0, failures = 0, errors = 0, skipped = 0, ms = 0;
};

// JUnit's timestamp: ISO 8601 without a zone.
std::string Timestamp(std::int64_t timeMs)
{
    std::string text = history::UtcText(timeMs); // "2026-03-01 14:05:09.250Z"
    if (text.size() >= 19) text = text.substr(0, 10) + "T" + text.substr(11, 8);
    return text;
}

// XML 1.0 has no place for most control characters, not even as
// references; a record's message may hold them. In an attribute, a line end
// or a tab is written as a reference, since a reader would make a space of it.
std::string Escaped(const std::string& text, bool attribute)
{
    std::string out;
    out.reserve(text.size() + 16);
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        switch (ch) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += attribute ? "&quot;" : "\""; break;
        case '\n': out += attribute ? "&#10;" : "\n"; break;
        case '\r': out += "&#13;"; break;
        case '\t': out += attribute ? "&#9;" : "\t"; break;
        default: out += c < 0x20 || c == 0x7F ? '?' : ch;
        }
    }
    return out;
}

using Attributes = std::vector<std::pair<std::string, std::string>>;

std::string Tag(const std::string& name, const Attributes& attributes)
{
    std::string tag = "<" + name;
    for (const auto& [key, value] : attributes) tag += " " + key + "=\"" + Escaped(value, true) + "\"";
    return tag;
}

Attributes CountAttributes(const Counts& c)
{
    return {{"tests", std::to_string(c.tests)},
            {"failures", std::to_string(c.failures)},
            {"errors", std::to_string(c.errors)},
            {"skipped", std::to_string(c.skipped)},
            {"time", MachineNumber(static_cast<double>(c.ms) / 1000.0)}};
}

} // namespace

struct JunitExport::Document {
    Counts total;
    struct Suite {
        Counts counts;
        std::int64_t firstMs = 0;
        std::string hosts; // every station of the lot, as they came
        Attributes properties;
        std::vector<std::string> testcases; // written out, newest first as the store hands them
    };
    std::map<std::string, Suite> suites;
};

JunitExport::JunitExport() : doc_(std::make_unique<Document>()) {}

JunitExport::~JunitExport() = default;

void JunitExport::Add(const UnitView& u)
{
    const history::Record& r = *u.record;
    auto [it, isNew] = doc_->suites.try_emplace(u.lot);
    auto& suite = it->second;
    if (isNew) suite.properties = {{"recipe", u.recipe}, {"recipeSha256", u.recipeSha256}, {"operator", r.user}};
    // A line's lot runs on several stations; the suite names them all.
    if (!r.station.empty() && (", " + suite.hosts + ", ").find(", " + r.station + ", ") == std::string::npos)
        suite.hosts += (suite.hosts.empty() ? "" : ", ") + r.station;
    if (isNew || r.timeMs < suite.firstMs) suite.firstMs = r.timeMs;
    std::int64_t ms = 0;
    for (const auto& s : u.steps) ms += s.ms;

    std::string name = u.slot;
    if (u.unitNumber) name += " #" + std::to_string(*u.unitNumber);
    if (!u.label.empty()) name += " " + u.label;
    std::string xml = "    " + Tag("testcase", {{"name", name},
                                                {"classname", (r.station.empty() ? std::string("station") : r.station) +
                                                                  "." + u.slot},
                                                {"time", MachineNumber(static_cast<double>(ms) / 1000.0)},
                                                {"file", r.uid}}) +
                      ">\n";
    const std::string type = (u.step.empty() ? std::string("-") : u.step) + "/" + (r.errorCode.empty() ? "-" : r.errorCode);
    Counts* counts[] = {&suite.counts, &doc_->total};
    for (Counts* c : counts) {
        ++c->tests;
        c->ms += ms;
    }
    switch (u.result) {
    case LotReport::Result::Pass: break;
    case LotReport::Result::Fail: {
        std::string text = r.message;
        for (const auto& m : u.measurements)
            if (m.outcome == "fail")
                text += "\n" + m.name + " = " + (m.value ? MachineNumber(*m.value) : "-") + " " + m.unit;
        xml += "      " + Tag("failure", {{"message", r.message}, {"type", type}}) + ">" + Escaped(text, false) +
               "</failure>\n";
        for (Counts* c : counts) ++c->failures;
        break;
    }
    case LotReport::Result::Error:
        xml += "      " + Tag("error", {{"message", r.message}, {"type", type}}) + " />\n";
        for (Counts* c : counts) ++c->errors;
        break;
    case LotReport::Result::Aborted:
        xml += "      " + Tag("skipped", {{"message", r.message}}) + " />\n";
        for (Counts* c : counts) ++c->skipped;
        break;
    }
    // What the unit went through, for a reader of the test system.
    std::string out;
    for (const auto& s : u.steps) out += s.name + ": " + s.result + " (" + std::to_string(s.ms) + " ms)\n";
    for (const auto& m : u.measurements) {
        out += m.name + " = " + (m.value ? MachineNumber(*m.value) : "-");
        if (!m.unit.empty()) out += " " + m.unit;
        out += " [" + (m.low ? MachineNumber(*m.low) : "") + ", " + (m.high ? MachineNumber(*m.high) : "") + "] " +
               m.outcome + "\n";
    }
    if (!out.empty()) xml += "      <system-out>" + Escaped(out, false) + "</system-out>\n";
    xml += "    </testcase>\n";
    suite.testcases.push_back(std::move(xml));
}

bool JunitExport::Save(std::FILE* out, std::string& error)
{
    const auto put = [out](const std::string& text) { std::fwrite(text.data(), 1, text.size(), out); };
    put("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n");
    Attributes root = {{"name", "vorlo"}};
    for (auto& a : CountAttributes(doc_->total)) root.push_back(std::move(a));
    put(Tag("testsuites", root) + ">\n");
    for (const auto& [lot, suite] : doc_->suites) {
        Attributes head = {{"name", lot.empty() ? std::string("-") : lot}};
        for (auto& a : CountAttributes(suite.counts)) head.push_back(std::move(a));
        head.emplace_back("timestamp", Timestamp(suite.firstMs));
        head.emplace_back("hostname", suite.hosts);
        put("  " + Tag("testsuite", head) + ">\n");
        put("    <properties>\n");
        for (const auto& [name, value] : suite.properties)
            put("      " + Tag("property", {{"name", name}, {"value", value}}) + " />\n");
        put("    </properties>\n");
        // Oldest first, as the units were tested.
        for (auto t = suite.testcases.rbegin(); t != suite.testcases.rend(); ++t) put(*t);
        put("  </testsuite>\n");
    }
    put("</testsuites>\n");
    if (std::ferror(out)) {
        error = "write";
        return false;
    }
    return true;
}

} // namespace vorlo::report
