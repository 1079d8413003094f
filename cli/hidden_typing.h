#pragma once

#include <memory>

namespace vorlo::cli {

// While one lives, what is typed on the terminal that standard input reads
// is not shown (lines still end with Enter): a scanner that types a label
// per unit would otherwise write over the station's board. Nothing changes
// when standard input is no terminal; the terminal's own setting comes back
// when it ends.
class HiddenTyping {
public:
    HiddenTyping();
    ~HiddenTyping();
    HiddenTyping(const HiddenTyping&) = delete;
    HiddenTyping& operator=(const HiddenTyping&) = delete;

    bool active() const { return saved_ != nullptr; }

private:
    struct Saved;
    std::unique_ptr<Saved> saved_; // the terminal's own setting, while it is changed
};

} // namespace vorlo::cli
