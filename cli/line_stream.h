#pragma once

#include <functional>
#include <ostream>
#include <streambuf>
#include <string>

namespace vorlo::cli {

// An output stream that hands every complete line (without its line break)
// to a function: for prefixing the lines of one adapter among many, or for
// collecting them into a JSON document. A last line without a break is
// handed over when the stream goes.
class LineStream final : public std::ostream {
public:
    explicit LineStream(std::function<void(const std::string&)> sink);
    ~LineStream() override;

private:
    class Buffer final : public std::streambuf {
    public:
        explicit Buffer(std::function<void(const std::string&)> sink) : sink_(std::move(sink)) {}
        void FlushPartial();

    protected:
        int_type overflow(int_type ch) override;
        std::streamsize xsputn(const char* s, std::streamsize n) override;

    private:
        std::function<void(const std::string&)> sink_;
        std::string pending_;
    };
    Buffer buffer_;
};

} // namespace vorlo::cli
