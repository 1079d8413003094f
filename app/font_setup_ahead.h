#pragma once

#include <thread>

namespace vorlo {

// Reads the system's font configuration on a second core while the
// application object, the catalogues and the driver are made. On Linux that
// reading (fontconfig parsing every file under /etc/fonts) is the largest
// single cost of the window's start, and nothing before the first caption
// needs it. Where Qt uses no fontconfig this does nothing.
class FontSetUpAhead {
public:
    FontSetUpAhead();
    ~FontSetUpAhead() { Wait(); }
    FontSetUpAhead(const FontSetUpAhead&) = delete;
    FontSetUpAhead& operator=(const FontSetUpAhead&) = delete;

    // Before the first text is measured: Qt then finds the configuration
    // loaded instead of loading a second one beside it.
    void Wait()
    {
        if (reader_.joinable()) reader_.join();
    }

private:
    std::thread reader_;
};

} // namespace vorlo
