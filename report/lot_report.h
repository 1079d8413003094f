#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vorlo::report {

// What a lot report shows, already counted: the page, the JUnit and the CSV
// writers only lay it out. Times are UTC milliseconds since 1970.
struct LotReport {
    enum class Result { Pass, Fail, Error, Aborted };

    struct Recipe {
        std::string name;
        std::string sha256;
    };

    // A stretch of the lot on the yield curve: an hour, or a run of units.
    struct Bucket {
        std::int64_t fromMs = 0;
        std::int64_t toMs = 0;
        std::int64_t units = 0;
        std::int64_t passed = 0;
        std::int64_t failed = 0;
    };

    struct Failure {
        std::string step; // empty: before any step
        std::string code;
        std::int64_t count = 0;
        std::string example; // the message of the first such unit
    };

    struct Measurement {
        std::string name;
        std::string unit;
        std::optional<double> low, high, marginalLow, marginalHigh; // those of the first value
        std::int64_t n = 0;
        double mean = 0, sd = 0, min = 0, max = 0;
        std::optional<double> cp, cpk;
        std::int64_t marginal = 0;
        std::int64_t failed = 0;
        bool fromDatabase = false; // the figures the database summed, not those read here
        double binFrom = 0, binWidth = 0;
        std::vector<std::int64_t> bins;
    };

    struct Slot {
        std::string station;
        std::string slot;
        std::int64_t units = 0;
        std::int64_t passed = 0;
        std::int64_t failed = 0;
        std::int64_t errors = 0;
        std::int64_t aborted = 0;
        std::optional<double> yield;          // as the boards count it
        std::optional<std::int64_t> cycles; // the fixture's units since its service, when counted
        bool flagged = false;               // the station's rule for suspect fixtures
    };

    struct Unit {
        std::string uid;
        std::int64_t timeMs = 0;
        std::string lot;
        std::string station;
        std::string slot;
        std::string label;
        Result result = Result::Pass;
        std::string step;
        std::string code;
        std::string message;
        std::string measurement; // the first that failed, else empty
        bool retest = false;
    };

    std::vector<std::string> lots, stations, operators;
    std::vector<Recipe> recipes;
    std::int64_t firstMs = 0, lastMs = 0;
    std::int64_t units = 0, passed = 0, failed = 0, errors = 0, aborted = 0, retests = 0;
    // Of the units with a verdict: passed at their first test, passed in the
    // end (a label ties a retest to its unit); none without one.
    std::optional<double> firstPassYield, finalYield;
    bool hourly = true; // the buckets are hours, else runs of kUnitsPerBucket units
    std::vector<Bucket> buckets;
    std::vector<Failure> failures; // most frequent first
    std::vector<Measurement> measurements;
    std::vector<Slot> slotRows; // per station and slot (not "slots": a Qt keyword)
    std::vector<Unit> unitList; // in time order
};

constexpr std::int64_t kUnitsPerBucket = 50;

const char* ResultName(LotReport::Result result);

// Tenths of a percent shown to the reader, rounded half up.
std::optional<double> YieldPercent(std::int64_t passed, std::int64_t judged);

} // namespace vorlo::report
