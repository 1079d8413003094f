/*
 * Builds a JUnit tree in memory, one suite for each lot, and writes it in one go at the end. Add
 * turns a unit into a testcase of its lot's suite and counts it twice, for the suite and for the
 * whole. The count attributes are created empty and filled only by Save, so Save belongs after the
 * last Add.
 */
#include "report/exports.h"

#include "history/record_text.h"

#include <pugixml.hpp>

#include <map>

namespace vorlo::report {

namespace {

// Time is summed in whole milliseconds and divided into seconds only when written, so rounding
// does not add up over a lot.
struct Counts {
    std::int64_t tests = 0, failures = 0, errors = 0, skipped = 0, ms = 0;
    // The attributes must exist already: pugixml ignores a set_value on a missing one. AddCounts
    // creates them.
    void Into(pugi::xml_node node) const
    {
        node.attribute("tests").set_value(static_cast<long long>(tests));
        node.attribute("failures").set_value(static_cast<long long>(failures));
        node.attribute("errors").set_value(static_cast<long long>(errors));
        node.attribute("skipped").set_value(static_cast<long long>(skipped));
        node.attribute("time").set_value(MachineNumber(static_cast<double>(ms) / 1000.0).c_str());
    }
};

// JUnit's timestamp: ISO 8601 without a zone.
std::string Timestamp(std::int64_t timeMs)
{
    std::string text = history::UtcText(timeMs); // "2026-03-01 14:05:09.250Z"
    // The text above becomes "2026-03-01T14:05:09"; one shorter than 19 characters goes through as
    // it is.
    if (text.size() >= 19) text = text.substr(0, 10) + "T" + text.substr(11, 8);
    return text;
}

// XML 1.0 has no place for most control characters, not even as references;
// a record's message may hold them.
std::string XmlSafe(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    // The unsigned char matters: as signed chars, UTF-8 bytes from 0x80 up would be negative and
    // turn into '?'.
    for (unsigned char c : text) out += (c < 0x20 && c != '\t' && c != '\n' && c != '\r') ? '?' : static_cast<char>(c);
    return out;
}

// Cleaning comes before c_str(), so a NUL inside the value is already '?' and does not cut it
// short.
void Attribute(pugi::xml_node node, const char* name, const std::string& value)
{
    node.append_attribute(name).set_value(XmlSafe(value).c_str());
}

void AddCounts(pugi::xml_node node)
{
    for (const char* name : {"tests", "failures", "errors", "skipped", "time"}) node.append_attribute(name);
}

} // namespace

// The nodes are only handles into xml, so they are valid just as long as this document lives.
struct JunitExport::Document {
    pugi::xml_document xml;
    pugi::xml_node root;
    Counts total;
    struct Suite {
        pugi::xml_node node;
        pugi::xml_node properties;
        Counts counts;
        std::int64_t firstMs = 0;
        std::string hosts; // every station of the lot, as they came
    };
    // Keyed by the lot as given, empty included. The order in the file is that of each lot's first
    // unit, not the map's.
    std::map<std::string, Suite> suites;
};

JunitExport::JunitExport() : doc_(std::make_unique<Document>())
{
    auto decl = doc_->xml.append_child(pugi::node_declaration);
    decl.append_attribute("version") = "1.0";
    decl.append_attribute("encoding") = "UTF-8";
    doc_->root = doc_->xml.append_child("testsuites");
    doc_->root.append_attribute("name") = "vorlo";
    AddCounts(doc_->root);
}

JunitExport::~JunitExport() = default;

void JunitExport::Add(const UnitView& u)
{
    const history::Record& r = *u.record;
    // A lot seen before keeps its suite untouched; isNew marks the unit that opens one.
    auto [it, isNew] = doc_->suites.try_emplace(u.lot);
    auto& suite = it->second;
    if (isNew) {
        suite.node = doc_->root.append_child("testsuite");
        Attribute(suite.node, "name", u.lot.empty() ? std::string("-") : u.lot);
        AddCounts(suite.node);
        Attribute(suite.node, "timestamp", Timestamp(r.timeMs));
        // Stays empty until a unit with a station name arrives.
        suite.node.append_attribute("hostname");
        auto properties = suite.properties = suite.node.append_child("properties");
        auto property = [&](const char* name, const std::string& value) {
            auto p = properties.append_child("property");
            Attribute(p, "name", name);
            Attribute(p, "value", value);
        };
        // These three are those of the first unit added to the suite; later units do not change
        // them.
        property("recipe", u.recipe);
        property("recipeSha256", u.recipeSha256);
        property("operator", r.user);
    }
    // A line's lot runs on several stations; the suite names them all.
    if (!r.station.empty() && (", " + suite.hosts + ", ").find(", " + r.station + ", ") == std::string::npos) {
        // The separators around both sides make the search match whole names: "ST1" is not found
        // in "ST10", so it is still added.
        suite.hosts += (suite.hosts.empty() ? "" : ", ") + r.station;
        suite.node.attribute("hostname").set_value(XmlSafe(suite.hosts).c_str());
    }
    // The suite's timestamp is its earliest unit, so it moves back as older units come in.
    if (isNew || r.timeMs < suite.firstMs) {
        suite.firstMs = r.timeMs;
        suite.node.attribute("timestamp").set_value(Timestamp(r.timeMs).c_str());
    }
    std::int64_t ms = 0;
    for (const auto& s : u.steps) ms += s.ms;

    // The store hands the newest first; each goes before those read so far.
    auto testcase = suite.node.insert_child_after("testcase", suite.properties);
    // Slot "2", unit number 17 and label "X9" give "2 #17 X9"; a missing number or label is left
    // out.
    std::string name = u.slot;
    if (u.unitNumber) name += " #" + std::to_string(*u.unitNumber);
    if (!u.label.empty()) name += " " + u.label;
    Attribute(testcase, "name", name);
    Attribute(testcase, "classname", (r.station.empty() ? std::string("station") : r.station) + "." + u.slot);
    testcase.append_attribute("time").set_value(MachineNumber(static_cast<double>(ms) / 1000.0).c_str());
    Attribute(testcase, "file", r.uid);

    // Step and code with "-" for a missing one: step "flash" without a code gives "flash/-".
    const std::string type = (u.step.empty() ? std::string("-") : u.step) + "/" + (r.errorCode.empty() ? "-" : r.errorCode);
    auto verdict = [&](const char* element) {
        auto node = testcase.append_child(element);
        Attribute(node, "message", r.message);
        if (std::string(element) != "skipped") Attribute(node, "type", type);
        return node;
    };
    // Both sums are reached through one list, so a suite and the total cannot drift apart.
    Counts* counts[] = {&suite.counts, &doc_->total};
    for (Counts* c : counts) {
        ++c->tests;
        c->ms += ms;
    }
    // A pass adds no element: JUnit reads a testcase without a failure, error or skipped child as
    // passed.
    switch (u.result) {
    case LotReport::Result::Pass: break;
    case LotReport::Result::Fail: {
        // The message comes first, then one line for each failed measurement, with "-" where it
        // has no value.
        std::string text = r.message;
        for (const auto& m : u.measurements)
            if (m.outcome == "fail")
                text += "\n" + m.name + " = " + (m.value ? MachineNumber(*m.value) : "-") + " " + m.unit;
        verdict("failure").text().set(XmlSafe(text).c_str());
        for (Counts* c : counts) ++c->failures;
        break;
    }
    case LotReport::Result::Error:
        verdict("error");
        for (Counts* c : counts) ++c->errors;
        break;
    case LotReport::Result::Aborted:
        verdict("skipped");
        for (Counts* c : counts) ++c->skipped;
        break;
    }
    // What the unit went through, for a reader of the test system.
    std::string out;
    for (const auto& s : u.steps) out += s.name + ": " + s.result + " (" + std::to_string(s.ms) + " ms)\n";
    for (const auto& m : u.measurements) {
        out += m.name + " = " + (m.value ? MachineNumber(*m.value) : "-");
        if (!m.unit.empty()) out += " " + m.unit;
        // A missing limit leaves its side of the brackets blank, as in "[, high]".
        out += " [" + (m.low ? MachineNumber(*m.low) : "") + ", " + (m.high ? MachineNumber(*m.high) : "") + "] " +
               m.outcome + "\n";
    }
    if (!out.empty()) testcase.append_child("system-out").text().set(XmlSafe(out).c_str());
}

bool JunitExport::Save(std::FILE* out, std::string& error)
{
    // The counts are set, not added, so filling them again gives the same numbers.
    for (auto& [lot, suite] : doc_->suites) suite.counts.Into(suite.node);
    doc_->total.Into(doc_->root);
    pugi::xml_writer_file writer(out);
    // The flag holds back only pugixml's default declaration; the one built in the constructor is
    // a node of the tree and is still written.
    doc_->xml.save(writer, "  ", pugi::format_default | pugi::format_no_declaration, pugi::encoding_utf8);
    // pugixml's save returns nothing, so a failed write shows only in the stream's error flag. The
    // stream is left open for the caller.
    if (std::ferror(out)) {
        error = "write";
        return false;
    }
    return true;
}

} // namespace vorlo::report
