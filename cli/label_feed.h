#pragma once

#include <deque>
#include <iosfwd>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace vorlo::cli {

// Unit labels read from a stream (a scanner types one per line) on a thread
// of its own, taken by the station at its own pace. A reader still waiting
// for a line when the station ends is left to the end of the program.
class LabelFeed {
public:
    explicit LabelFeed(std::istream& in);
    ~LabelFeed();
    LabelFeed(const LabelFeed&) = delete;
    LabelFeed& operator=(const LabelFeed&) = delete;

    // The labels read since the last call, blank lines left out.
    std::deque<std::string> Take();

private:
    struct Shared {
        std::mutex lock;
        std::deque<std::string> lines;
        bool ended = false;
    };
    std::shared_ptr<Shared> shared_;
    std::thread reader_;
};

} // namespace vorlo::cli
