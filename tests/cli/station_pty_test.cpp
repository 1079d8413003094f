// vorlo station on a terminal: the board redrawn in place at 80, 40 and 20
// columns and while the terminal is resized, and an operator's name with
// control characters shown escaped. The command runs as its own process on
// a pseudo-terminal; a small screen (terminal_screen.h) shows what it left.

#include "tests/cli/terminal_screen.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace vorlo::cli {
namespace {

using testing::TerminalScreen;

constexpr int kRows = 60;

struct TerminalRun {
    std::string output; // everything the command wrote, as the terminal got it
    int status = -1;
    TerminalScreen screen{1, 1};
    int wrapsOnTheBoard = -1; // rows a line of the board went on onto, before the summary
};

// Runs vorlo with standard input, output and error on a terminal this wide;
// once the board is first drawn, the terminal is made resizedTo wide (0:
// never) and typed is typed on it.
TerminalRun OnTerminal(const std::vector<std::string>& args, int columns, int resizedTo, std::string typed = "")
{
    TerminalRun run;
    run.screen = TerminalScreen(columns, kRows);
    winsize size{};
    size.ws_row = kRows;
    size.ws_col = static_cast<unsigned short>(columns);
    int master = -1;
    const pid_t pid = forkpty(&master, nullptr, nullptr, &size);
    if (pid < 0) {
        ADD_FAILURE() << "forkpty: " << std::strerror(errno);
        return run;
    }
    if (pid == 0) {
        std::vector<std::string> all = {VORLO_BINARY};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (auto& a : all) argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    bool resized = resizedTo == 0;
    std::string summarised; // the output up to the summary line
    for (;;) {
        if (std::chrono::steady_clock::now() > limit) {
            ADD_FAILURE() << "vorlo station did not end within 120 s";
            kill(pid, SIGKILL);
            break;
        }
        pollfd p{master, POLLIN, 0};
        if (poll(&p, 1, 100) <= 0) continue;
        char buffer[4096];
        const ssize_t n = read(master, buffer, sizeof buffer);
        if (n <= 0) break; // the command ended and closed its terminal
        const std::string got(buffer, static_cast<std::size_t>(n));
        run.output += got;
        run.screen.Feed(got);
        if (!resized && run.output.find("Platz 4") != std::string::npos) {
            size.ws_col = static_cast<unsigned short>(resizedTo);
            ioctl(master, TIOCSWINSZ, &size);
            run.screen.Resize(resizedTo);
            resized = true;
        }
        if (!typed.empty() && run.output.find("Platz 4") != std::string::npos) {
            if (write(master, typed.data(), typed.size()) != static_cast<ssize_t>(typed.size()))
                ADD_FAILURE() << "could not type on the terminal";
            typed.clear();
        }
        if (run.wrapsOnTheBoard < 0 && run.output.find("Zusammenfassung") != std::string::npos) {
            // What the summary's own line did is none of the board's.
            const std::size_t at = run.output.find("Zusammenfassung");
            const int before = run.screen.wraps;
            TerminalScreen rest(resized ? (resizedTo ? resizedTo : columns) : columns, kRows);
            rest.Feed(run.output.substr(at));
            run.wrapsOnTheBoard = before - rest.wraps;
        }
    }
    close(master);
    int status = 0;
    waitpid(pid, &status, 0);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

int Count(const std::vector<std::string>& rows, const std::string& part)
{
    int n = 0;
    for (const auto& r : rows)
        for (std::size_t at = r.find(part); at != std::string::npos; at = r.find(part, at + 1)) ++n;
    return n;
}

struct Width {
    int columns;
    int resizedTo;
};

void PrintTo(const Width& w, std::ostream* os) { *os << w.columns << " to " << w.resizedTo; }

class StationOnATerminal : public ::testing::TestWithParam<Width> {};

// The whole day: the board stays one board, each of its lines within the
// width, nothing of an earlier drawing left on the screen, whatever width
// the terminal has or is given.
TEST_P(StationOnATerminal, boardRedrawnInPlace_namesEscaped)
{
    const Width w = GetParam();
    const TerminalRun run = OnTerminal({"--sim=" VORLO_SCENARIO_DIR "/station-day.json", "--virtual-time", "station",
                                        VORLO_SCENARIO_DIR "/station-recipe.ini", "--units", "12", "--lot", "L1",
                                        "--operator", "Ann\x1b[31mRED\a\nX"},
                                       w.columns, w.resizedTo);
    EXPECT_EQ(run.status, 1) << run.output; // three units did not pass
    // Lines drawn for the old width may still be on their way when the
    // terminal is resized; the final screen tells whether the board caught up.
    // Redrawn in place; only a resize clears the screen.
    if (w.resizedTo == 0) {
        EXPECT_EQ(run.wrapsOnTheBoard, 0) << run.output;
        EXPECT_EQ(run.screen.clears, 0);
    } else {
        EXPECT_GE(run.screen.clears, 1);
    }
    EXPECT_TRUE(run.screen.unknown.empty()) << run.screen.unknown.front();
    EXPECT_EQ(run.screen.bells, 0);
    EXPECT_EQ(run.output.find("\x1b[31mRED"), std::string::npos);

    const std::vector<std::string> rows = run.screen.Rows();
    std::string shown;
    for (const auto& r : rows) shown += r + "\n";
    // The board: from its first line to the summary, every row one of its
    // own, each piece once.
    std::size_t first = 0;
    while (first < rows.size() && rows[first].rfind("Rezept: ", 0) != 0) ++first;
    std::size_t end = first;
    while (end < rows.size() && rows[end].rfind("Zusammenfassung: ", 0) != 0) ++end;
    ASSERT_LT(end, rows.size()) << shown;
    const char* const kStarts[] = {"Rezept: ", "Bediener: ", "Los: ", "Einheiten/h: ", "Bestanden: ", "Fehler: ",
                                   "Störungen: ", "Abgebrochen: ", "Ausbeute: ", "Platz "};
    for (std::size_t i = first; i < end; ++i) {
        bool known = false;
        for (const char* s : kStarts) known = known || rows[i].rfind(s, 0) == 0;
        EXPECT_TRUE(known) << "row " << i << " \"" << rows[i] << "\" in\n" << shown;
    }
    const std::vector<std::string> board(rows.begin() + static_cast<long>(first), rows.begin() + static_cast<long>(end));
    for (const char* piece : {"Rezept: ", "Bediener: ", "Bestanden: 9", "Fehler: 2", "Störungen: 0",
                              "Abgebrochen: 1", "Ausbeute: 81,8 %", "Platz 1 ", "Platz 2 ", "Platz 3 ", "Platz 4 "})
        EXPECT_EQ(Count(board, piece), 1) << piece << " in\n" << shown;
    EXPECT_EQ(Count(board, "FEHLER"), 1) << shown;
    EXPECT_EQ(Count(board, "BESTANDEN"), 3) << shown;
    // The operator's name as it was given, its control characters escaped.
    EXPECT_EQ(Count(board, "Bediener: Ann\\x1B["), 1) << shown;
}

// A label scanned on the board's own terminal: shown on the board as the
// next unit's, not echoed over it.
TEST(StationLabelsOnATerminal, aScannedLabelIsShownOnTheBoard_notEchoedOverIt)
{
    const TerminalRun run = OnTerminal({"--sim=" VORLO_SCENARIO_DIR "/station-day.json", "--virtual-time", "station",
                                        VORLO_SCENARIO_DIR "/station-recipe.ini", "--units", "12", "--lot", "L1",
                                        "--labels"},
                                       80, 0, "SCAN-42\r");
    EXPECT_EQ(run.status, 1) << run.output;
    // The label only where the board names it: the terminal echoed nothing.
    const std::vector<std::string> all = {run.output};
    EXPECT_GE(Count(all, "Etikett für das nächste Gerät: SCAN-42"), 1) << run.output;
    EXPECT_EQ(Count(all, "SCAN-42"), Count(all, "Etikett für das nächste Gerät: SCAN-42")) << run.output;
    EXPECT_EQ(run.wrapsOnTheBoard, 0) << run.output;
    const std::vector<std::string> rows = run.screen.Rows();
    std::string shown;
    for (const auto& r : rows) shown += r + "\n";
    EXPECT_EQ(Count(rows, "Rezept: "), 1) << shown;
    EXPECT_EQ(Count(rows, "Platz 4 "), 1) << shown;
}

INSTANTIATE_TEST_SUITE_P(Cli, StationOnATerminal,
                         ::testing::Values(Width{80, 0}, Width{40, 0}, Width{20, 0}, Width{40, 20}, Width{20, 60},
                                           Width{80, 40}),
                         [](const auto& info) {
                             return std::to_string(info.param.columns) + "_to_" + std::to_string(info.param.resizedTo);
                         });

} // namespace
} // namespace vorlo::cli
