#include "history/unit_details.h"

#include <nlohmann/json.hpp>

namespace vorlo::history {

namespace {

// Keeps the two strings of the top level and ends the parse once it has
// both; everything else is passed over as it comes.
class Reader final : public nlohmann::json_sax<nlohmann::json> {
public:
    explicit Reader(UnitDetails& into) : into_(into) {}

    bool null() override { return Scalar(); }
    bool boolean(bool value) override
    {
        if (depth_ == 1 && key_ == "retest") into_.retest = value;
        return Scalar();
    }
    bool number_integer(number_integer_t) override { return Scalar(); }
    bool number_unsigned(number_unsigned_t) override { return Scalar(); }
    bool number_float(number_float_t, const string_t&) override { return Scalar(); }
    bool string(string_t& value) override
    {
        if (depth_ == 1 && !objectOnTop_) return false; // a top-level array: no details
        if (depth_ == 1) {
            if (key_ == "result") {
                into_.result = value;
                haveResult_ = true;
            } else if (key_ == "step") {
                into_.step = value;
            } else if (key_ == "slot") {
                into_.slot = value;
            } else if (key_ == "label") {
                into_.label = value;
            }
        }
        key_.clear();
        return true;
    }
    bool binary(binary_t&) override { return Scalar(); }
    bool start_object(std::size_t) override
    {
        if (depth_ == 0) objectOnTop_ = true;
        ++depth_;
        key_.clear();
        return true;
    }
    bool key(string_t& key) override
    {
        if (depth_ != 1) return true;
        key_ = key;
        // What follows is the unit's steps and measurements: nothing the
        // summary reads, once the result is there.
        if (haveResult_ && (key == "steps" || key == "measurements")) {
            done_ = true;
            return false;
        }
        return true;
    }
    bool end_object() override
    {
        --depth_;
        return true;
    }
    bool start_array(std::size_t) override
    {
        if (depth_ == 0) return false;
        ++depth_;
        key_.clear();
        return true;
    }
    bool end_array() override
    {
        --depth_;
        return true;
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override
    {
        failed_ = true;
        return false;
    }
    bool failed() const { return failed_ || (!done_ && !complete_); }
    void Complete(bool ok) { complete_ = ok; }

private:
    bool Scalar()
    {
        key_.clear();
        return depth_ > 0;
    }
    UnitDetails& into_;
    int depth_ = 0;
    bool objectOnTop_ = false;
    std::string key_;
    bool haveResult_ = false;
    bool done_ = false;
    bool complete_ = false;
    bool failed_ = false;
};

} // namespace

UnitDetails ReadUnitDetails(const std::string& details)
{
    UnitDetails d;
    Reader reader(d);
    reader.Complete(nlohmann::json::sax_parse(details, &reader));
    // Broken details are no unit's: what was read before the fault is not
    // trusted either, as a whole parse would not have been.
    if (reader.failed()) return {};
    return d;
}

} // namespace vorlo::history
