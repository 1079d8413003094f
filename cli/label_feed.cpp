#include "cli/label_feed.h"

#include "common/text.h"

#include <istream>

namespace vorlo::cli {

LabelFeed::LabelFeed(std::istream& in) : shared_(std::make_shared<Shared>())
{
    reader_ = std::thread([shared = shared_, &in] {
        for (std::string line; std::getline(in, line);) {
            // A scanner's CR LF ends in a CR.
            const std::string label(Trimmed(line));
            if (label.empty()) continue;
            std::lock_guard<std::mutex> guard(shared->lock);
            shared->lines.push_back(label);
        }
        std::lock_guard<std::mutex> guard(shared->lock);
        shared->ended = true;
    });
}

LabelFeed::~LabelFeed()
{
    bool ended = false;
    {
        std::lock_guard<std::mutex> guard(shared_->lock);
        ended = shared_->ended;
    }
    // A terminal nobody types into any more keeps its reader waiting.
    if (ended) reader_.join();
    else reader_.detach();
}

std::deque<std::string> LabelFeed::Take()
{
    std::lock_guard<std::mutex> guard(shared_->lock);
    std::deque<std::string> taken;
    taken.swap(shared_->lines);
    return taken;
}

} // namespace vorlo::cli
