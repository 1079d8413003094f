#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vorlo {

// The one report channel of every core operation: whole lines, and a clear.
// The window shows them in its log memo, the CLI prints them, tests record them.
class LogSink {
public:
    virtual ~LogSink() = default;
    virtual void Line(std::string_view text) = 0;
    virtual void Clear() = 0;
};

// Keeps the lines in memory, as the log memo would show them after a clear.
class MemoryLog final : public LogSink {
public:
    void Line(std::string_view text) override { lines.emplace_back(text); }
    void Clear() override { lines.clear(); }
    std::vector<std::string> lines;
};

class NullLog final : public LogSink {
public:
    void Line(std::string_view) override {}
    void Clear() override {}
};

} // namespace vorlo
