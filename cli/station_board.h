#pragma once

#include "station/recipe.h"
#include "station/station_event.h"
#include "station/tally.h"

#include <nlohmann/json.hpp>

#include <iosfwd>
#include <map>
#include <string>
#include <vector>

namespace vorlo::cli {

// What the station shows on the command line. On a terminal a header and
// one line per slot redrawn in place; without one a plain line per event;
// with --json one JSON object per event (JSON Lines).
class StationBoard final : public station::StationListener {
public:
    enum class Form { Terminal, Lines, JsonLines };

    StationBoard(std::ostream& out, Form form, const station::Recipe& recipe, std::string lot, std::string operatorName,
                 bool sound);
    void OnEvent(const station::StationEvent& event) override;
    const station::Tally& tally() const { return tally_; }

    // The event as its JSON Lines object (documented keys only).
    static nlohmann::ordered_json EventJson(const station::StationEvent& event, const station::Tally& tally);

private:
    struct Tile {
        std::string slot;
        std::uint32_t portId = 0;
        std::string state; // translated word
        const char* colour = "";
        std::string step;
        std::string message;
        double startedMs = 0.0;
        double endedMs = -1.0;
        bool running = false;
        double progress = 0.0;
        int stepIndex = 0;
        int stepCount = 0;
    };

    void Update(const station::StationEvent& event);
    void Redraw(double nowMs);
    std::string Header() const;
    std::string TileLine(const Tile& tile, double nowMs) const;
    std::string PlainLine(const station::StationEvent& event) const;

    std::ostream& out_;
    Form form_;
    const station::Recipe& recipe_;
    std::string lot_;
    std::string operator_;
    bool sound_;
    station::Tally tally_;
    std::vector<Tile> tiles_;
    int drawnLines_ = 0;
};

// "81,8 %" (passed of the units with a verdict), "–" before any.
std::string YieldText(const station::Tally& tally);
// The board's line of counts, within 80 columns.
std::string CountsLine(const station::Tally& tally);
// "9 bestanden, 2 fehlgeschlagen, 0 Fehler, 1 abgebrochen; Ausbeute 81.8 %; 180 Einheiten/h"
std::string TallyText(const station::Tally& tally);

} // namespace vorlo::cli
