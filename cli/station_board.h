#pragma once

#include "station/recipe.h"
#include "station/slot_view.h"
#include "station/station_event.h"
#include "station/tally.h"

#include <nlohmann/json.hpp>

#include <deque>
#include <iosfwd>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace vorlo::cli {

class TerminalResizeWatch;

// What the station shows on the command line. On a terminal a header and
// one line per slot redrawn in place, every line within the terminal's
// width (asked again at each redraw and when the terminal is resized);
// without one a plain line per event; with --json one JSON object per event
// (JSON Lines). Names and messages are shown with their control characters
// escaped.
class StationBoard final : public station::StationListener {
public:
    enum class Form { Terminal, Lines, JsonLines };

    StationBoard(std::ostream& out, Form form, const station::Recipe& recipe, std::string lot, std::string operatorName,
                 bool sound);
    ~StationBoard() override;
    void OnEvent(const station::StationEvent& event) override;
    // A label read for the next unit that starts (before the station has
    // it): the terminal's board shows it until a unit starts with it.
    void LabelWaiting(const std::string& label);
    // What a resize of the terminal does (its watch calls it): the board
    // drawn anew on a cleared screen.
    void TerminalResized();
    const station::Tally& tally() const { return view_.tally(); }

    // The event as its JSON Lines object (documented keys only).
    static nlohmann::ordered_json EventJson(const station::StationEvent& event, const station::Tally& tally);

    // The board as drawn on a terminal this many columns wide: the header's
    // lines, the counts' lines and a line per slot, none wider than columns.
    // With colour, a slot's state is coloured (escape sequences, no columns).
    std::vector<std::string> BoardLines(int columns, double nowMs, bool colour) const;

private:
    void Redraw(double nowMs);
    // The cursor back to the first row of the board's last drawing.
    void BackToBoard(int columns);
    void SayAbove(const std::string& text);
    std::vector<std::string> HeaderPieces() const;
    std::string Header() const;
    std::string PlainLine(const station::StationEvent& event) const;

    std::ostream& out_;
    Form form_;
    const station::Recipe& recipe_;
    std::string lot_;
    std::string operator_;
    bool sound_;
    station::StationView view_;
    int drawnRows_ = 0; // each line of the board within the width: a row each
    int drawnColumns_ = 0;
    bool resized_ = false; // since the board was last drawn
    // The last notices said above the board, said again when a resize
    // cleared the screen.
    static constexpr std::size_t kSaidAgain = 5;
    std::deque<std::string> said_;
    std::deque<std::string> labelsWaiting_; // in the order units take them
    bool stopped_ = false;
    std::mutex drawing_; // events and a resize draw one at a time
    std::unique_ptr<TerminalResizeWatch> resizeWatch_;
};

// "9 bestanden, 2 Fehler, 0 Störungen, 1 abgebrochen; Ausbeute 81,8 %; 180 Einheiten/h"
std::string TallyText(const station::Tally& tally);

} // namespace vorlo::cli
