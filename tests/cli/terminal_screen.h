#pragma once

// A small terminal as a test reads it: what a program's output leaves on a
// screen of so many columns, with the sequences vorlo draws with (cursor to
// a previous line or home, erase line, erase below or all, colours), a line that reaches
// past the right edge going on on the next row and the screen scrolling at
// its bottom. What it does not know it keeps, so a test can name it.

#include <algorithm>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace vorlo::cli::testing {

class TerminalScreen {
public:
    TerminalScreen(int columns, int rows)
        : columns_(columns), rows_(rows),
          cells_(static_cast<std::size_t>(rows), Row(static_cast<std::size_t>(columns), " "))
    {
    }

    // Bytes as they come: a sequence or a character cut between two reads
    // is taken whole with the next.
    void Feed(std::string_view more)
    {
        held_ += more;
        const std::string all = std::move(held_);
        held_.clear();
        const std::string_view bytes = all;
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            const unsigned char c = static_cast<unsigned char>(bytes[i]);
            if (c == 0x1b && !Complete(bytes, i)) {
                held_ = std::string(bytes.substr(i));
                return;
            }
            if (c == 0x1b) {
                i = Escape(bytes, i);
            } else if (c == '\r') {
                col_ = 0;
                pending_ = false;
            } else if (c == '\n') {
                LineFeed();
                pending_ = false;
            } else if (c == '\a') {
                ++bells;
            } else if (c < 0x20 || c == 0x7F) {
                unknown.push_back(std::string(1, static_cast<char>(c)));
            } else {
                const std::size_t n = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
                if (i + n > bytes.size()) {
                    held_ = std::string(bytes.substr(i));
                    return;
                }
                Put(std::string(bytes.substr(i, n)));
                i += n - 1;
            }
        }
    }

    // Narrower or wider as a terminal without reflow does it: what was
    // beyond the new edge is gone.
    void Resize(int columns)
    {
        columns_ = columns;
        for (auto& row : cells_) row.resize(static_cast<std::size_t>(columns), " ");
        if (col_ >= columns_) col_ = columns_ - 1;
        pending_ = false;
    }

    // The rows as they show, trailing spaces left off.
    std::vector<std::string> Rows() const
    {
        std::vector<std::string> rows;
        for (const auto& row : cells_) {
            std::string text;
            for (const auto& cell : row) text += cell;
            text.erase(text.find_last_not_of(' ') + 1);
            rows.push_back(text);
        }
        return rows;
    }

    int wraps = 0; // characters that went past the right edge onto the next row
    int bells = 0;
    int clears = 0; // the whole screen erased
    std::vector<std::string> unknown; // sequences and control characters it does not know

private:
    using Row = std::vector<std::string>;

    void LineFeed()
    {
        if (row_ + 1 < rows_) {
            ++row_;
            return;
        }
        cells_.erase(cells_.begin());
        cells_.push_back(Row(static_cast<std::size_t>(columns_), " "));
    }

    void Put(const std::string& ch)
    {
        if (pending_) {
            ++wraps;
            col_ = 0;
            LineFeed();
            pending_ = false;
        }
        cells_[static_cast<std::size_t>(row_)][static_cast<std::size_t>(col_)] = ch;
        if (col_ + 1 < columns_) ++col_;
        else pending_ = true;
    }

    void Erase(int row, int from, int to)
    {
        for (int c = from; c < to; ++c) cells_[static_cast<std::size_t>(row)][static_cast<std::size_t>(c)] = " ";
    }

    static bool Complete(std::string_view bytes, std::size_t at)
    {
        if (at + 1 >= bytes.size()) return false;
        if (bytes[at + 1] != '[') return true;
        for (std::size_t i = at + 2; i < bytes.size(); ++i)
            if (bytes[i] >= '@' && bytes[i] <= '~') return true;
        return false;
    }

    std::size_t Escape(std::string_view bytes, std::size_t at)
    {
        if (at + 1 >= bytes.size() || bytes[at + 1] != '[') {
            unknown.push_back(std::string(bytes.substr(at, 2)));
            return at + 1;
        }
        std::size_t i = at + 2;
        std::string params;
        while (i < bytes.size() && !(bytes[i] >= '@' && bytes[i] <= '~')) params += bytes[i++];
        if (i >= bytes.size()) return i;
        const char final = bytes[i];
        const int n = params.empty() ? 0 : std::atoi(params.c_str());
        pending_ = false;
        switch (final) {
        case 'm': break;
        case 'F':
            row_ = std::max(0, row_ - std::max(1, n));
            col_ = 0;
            break;
        case 'K':
            if (n == 2) Erase(row_, 0, columns_);
            else if (n == 0) Erase(row_, col_, columns_);
            else unknown.push_back(std::string(bytes.substr(at, i - at + 1)));
            break;
        case 'H':
            if (!params.empty()) {
                unknown.push_back(std::string(bytes.substr(at, i - at + 1)));
                break;
            }
            row_ = 0;
            col_ = 0;
            break;
        case 'J':
            if (n == 2) {
                for (int r = 0; r < rows_; ++r) Erase(r, 0, columns_);
                ++clears;
                break;
            }
            if (n != 0) {
                unknown.push_back(std::string(bytes.substr(at, i - at + 1)));
                break;
            }
            Erase(row_, col_, columns_);
            for (int r = row_ + 1; r < rows_; ++r) Erase(r, 0, columns_);
            break;
        default: unknown.push_back(std::string(bytes.substr(at, i - at + 1)));
        }
        return i;
    }

    int columns_;
    int rows_;
    std::vector<Row> cells_;
    int row_ = 0;
    int col_ = 0;
    bool pending_ = false; // the last column is written: the next character goes on the next row
    std::string held_;     // the start of a sequence or character the next bytes complete
};

} // namespace vorlo::cli::testing
