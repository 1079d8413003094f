#include "cli/station_board.h"

#include "cli/terminal_resize.h"
#include "cli/terminal.h"
#include "common/text.h"
#include "common/translate.h"
#include "common/unit_figures.h"
#include "history/record_text.h"

#include <algorithm>
#include <cmath>
#include <ostream>

namespace vorlo::cli {

namespace {

using station::SlotState;
using vorlo::SlotFigures;
using station::SlotView;
using station::StationEvent;
using station::UnitResult;
using K = StationEvent::Kind;

constexpr const char* kGrey = "\x1b[90m";
constexpr const char* kBlue = "\x1b[34m";
constexpr const char* kGreen = "\x1b[32m";
constexpr const char* kRed = "\x1b[31m";
constexpr const char* kOrange = "\x1b[33m";
constexpr const char* kReset = "\x1b[0m";

// The narrowest board drawn as such; below it every line is only cut.
constexpr int kLeastColumns = 20;

const char* Colour(const SlotView& s)
{
    switch (s.state) {
    case SlotState::NoAdapter: return s.adapterLost ? kOrange : kGrey;
    case SlotState::Empty: return kGrey;
    case SlotState::Running: return kBlue;
    case SlotState::Pass: return kGreen;
    case SlotState::Fail: return kRed;
    case SlotState::Error:
    case SlotState::Aborted: return kOrange;
    }
    return "";
}

std::string Seconds(double ms) { return Format("%.1f s", ms / 1000.0); }

int Width(const std::string& s) { return static_cast<int>(history::DisplayWidth(s)); }

// The text cut to the columns it may take on a terminal, whole characters
// only (a wide one takes two).
std::string Fit(const std::string& text, int columns)
{
    if (Width(text) <= columns) return text;
    int used = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t n = 1;
        while (i + n < text.size() && (static_cast<unsigned char>(text[i + n]) & 0xC0) == 0x80) ++n;
        const int w = Width(text.substr(i, n));
        if (used + w > columns) break;
        used += w;
        i += n;
    }
    return text.substr(0, i);
}

std::string Pad(const std::string& text, int columns)
{
    std::string s = Fit(text, columns);
    return s + std::string(static_cast<std::size_t>(std::max(0, columns - Width(s))), ' ');
}

// Pieces on as few lines as the width allows, separated where they share one.
std::vector<std::string> Flow(const std::vector<std::string>& pieces, const std::string& gap, int columns)
{
    std::vector<std::string> lines;
    for (const auto& piece : pieces) {
        const std::string p = Fit(piece, columns);
        if (!lines.empty() && Width(lines.back()) + Width(gap) + Width(p) <= columns) lines.back() += gap + p;
        else lines.push_back(p);
    }
    return lines;
}

// A text said above the board, broken between words to the width.
std::vector<std::string> Wrapped(const std::string& text, int columns)
{
    std::vector<std::string> words;
    std::size_t at = 0;
    while (at <= text.size()) {
        const std::size_t space = text.find(' ', at);
        std::string word = text.substr(at, space == std::string::npos ? std::string::npos : space - at);
        // A word longer than a line goes on over as many as it needs.
        while (Width(word) > columns) {
            const std::string head = Fit(word, columns);
            words.push_back(head);
            word = word.substr(head.size());
        }
        if (!word.empty()) words.push_back(word);
        if (space == std::string::npos) break;
        at = space + 1;
    }
    return Flow(words, " ", columns);
}

std::vector<std::string> CountPieces(const station::StationView& view)
{
    const station::CountTexts c = station::Counts(view.tally(), std::nullopt);
    return {c.passed, c.failed, c.errors, c.aborted, c.yield};
}

// The slot's units and yield in a column of their own: "n=12 91,7 %".
std::string FiguresColumn(const SlotView& s)
{
    const SlotFigures& f = s.figures;
    if (f.units == 0) return {};
    return Format("n=%lld %s", static_cast<long long>(f.units), YieldText(f.passed, f.failed + f.errors).c_str());
}

// One slot's line. The columns that matter most stay longest as the
// terminal narrows: name and state, then the step, its time, the slot's
// figures, the port ID; the message takes what is left, a suspect or worn
// fixture said first.
std::string SlotLine(const SlotView& s, double nowMs, int columns, int nameColumns, bool colour)
{
    std::string progress;
    if (s.Running() && s.stepCount > 0)
        progress = Format("%d/%d %3d%%", s.stepIndex, s.stepCount, static_cast<int>(std::lround(s.progress * 100)));
    const auto elapsed = s.ElapsedMs(nowMs);
    const std::string time = elapsed ? Seconds(*elapsed) : std::string();

    int slotW = nameColumns;
    int stateW = 12;
    bool port = true;
    bool step = true;
    bool clock = true;
    bool figures = true;
    const auto fixed = [&] {
        return slotW + 1 + stateW + (step ? 12 : 0) + (clock ? 8 : 0) + (figures ? 15 : 0) + (port ? 11 : 0);
    };
    // The figures only where the message keeps room to say something.
    if (columns - fixed() - 1 < 24) figures = false;
    if (fixed() > columns) port = false;
    if (fixed() > columns) clock = false;
    if (fixed() > columns) step = false;
    if (fixed() > columns) slotW = std::max(3, columns - 1 - stateW);
    if (fixed() > columns) stateW = std::max(1, columns - 1 - slotW);

    std::string line = Pad(ControlsEscaped(s.slot), slotW) + " ";
    int used = slotW + 1;
    if (port) {
        line += Pad(station::PortIdText(s.portId), 10) + " ";
        used += 11;
    }
    const std::string state = Pad(station::StateBanner(s.state), stateW);
    line += colour ? std::string(Colour(s)) + state + kReset : state;
    used += stateW;
    if (step) {
        line += " " + Pad(progress, 11);
        used += 12;
    }
    if (clock) {
        line += " " + Format("%7s", time.c_str());
        used += 8;
    }
    if (figures) {
        line += " " + Pad(FiguresColumn(s), 14);
        used += 15;
    }
    const std::string warning = station::FixtureWarning(s);
    const std::string said = s.Running() ? s.activity : s.reason;
    const std::string message =
        ControlsEscaped(warning.empty() ? said : "! " + warning + (said.empty() ? "" : "; " + said));
    // A message too short to say anything is left out.
    if (columns - used - 1 >= 8 && !message.empty()) line += " " + Fit(message, columns - used - 1);
    return line;
}

// A unit's label and retest mark, a fixture's cycles and limit: only the
// events that carry them.
void AddUnitAndFixture(nlohmann::ordered_json& j, const StationEvent& e)
{
    if (e.kind == K::UnitStarted || e.kind == K::UnitFinished) {
        if (!e.label.empty()) j["label"] = e.label;
        j["retest"] = e.retest;
    }
    if (e.cycles) j["cycles"] = *e.cycles;
    if (e.cycleLimit) j["cycleLimit"] = *e.cycleLimit;
}

} // namespace

std::string TallyText(const station::Tally& t)
{
    std::string s = Format(Tr("%d bestanden, %d Fehler, %d Störungen, %d abgebrochen").c_str(), t.passed, t.failed,
                           t.errors, t.aborted);
    if (t.passed + t.failed > 0) s += "; " + Tr("Ausbeute") + " " + YieldText(t.passed, t.failed);
    if (const auto u = t.UnitsPerHour()) s += "; " + Format(Tr("%.0f Einheiten/h").c_str(), *u);
    return s;
}

StationBoard::StationBoard(std::ostream& out, Form form, const station::Recipe& recipe, std::string lot,
                           std::string operatorName, bool sound)
    : out_(out), form_(form), recipe_(recipe), lot_(std::move(lot)), operator_(std::move(operatorName)), sound_(sound)
{
    if (form_ == Form::Terminal)
        resizeWatch_ = std::make_unique<TerminalResizeWatch>([this] { TerminalResized(); });
}

void StationBoard::TerminalResized()
{
    std::lock_guard<std::mutex> hold(drawing_);
    resized_ = true;
    // Once the station stopped, what follows the board is the command's
    // own: the board is no longer drawn over.
    if (drawnRows_ > 0 && !stopped_) Redraw(view_.lastMs());
}

StationBoard::~StationBoard() = default;

nlohmann::ordered_json StationBoard::EventJson(const StationEvent& e, const station::Tally& tally)
{
    nlohmann::ordered_json j;
    j["event"] = station::EventName(e.kind);
    j["ms"] = static_cast<long long>(std::llround(e.ms));
    if (!e.slot.empty()) j["slot"] = e.slot;
    if (e.portId) j["portId"] = *e.portId;
    if (e.unit > 0) j["unit"] = e.unit;
    if (!e.step.empty()) j["step"] = e.step;
    if (e.result) j["result"] = station::ResultName(*e.result);
    if (e.code) j["error"] = {{"code", std::string(ErrorCodeName(*e.code))}, {"message", e.message}};
    else if (!e.message.empty()) j["message"] = e.message;
    if (e.kind == K::UnitFinished) {
        auto steps = nlohmann::ordered_json::array();
        for (const auto& s : e.steps)
            steps.push_back({{"name", s.name}, {"result", station::ResultName(s.result)},
                             {"ms", static_cast<long long>(std::llround(s.ms))}});
        j["steps"] = steps;
        j["hardwareId"] = e.hardwareId ? nlohmann::ordered_json(*e.hardwareId) : nullptr;
        j["firmwareBefore"] = e.firmwareBefore ? nlohmann::ordered_json(*e.firmwareBefore) : nullptr;
        j["firmwareAfter"] = e.firmwareAfter ? nlohmann::ordered_json(*e.firmwareAfter) : nullptr;
        j["recipeSha256"] = e.recipeSha256;
        if (!e.measurements.empty()) j["measurements"] = station::MeasurementsJson(e.measurements);
    }
    AddUnitAndFixture(j, e);
    if (e.kind == K::StationStarted) j["recipeSha256"] = e.recipeSha256;
    if (e.kind == K::StationStopped) {
        j["passed"] = tally.passed;
        j["failed"] = tally.failed;
        j["errors"] = tally.errors;
        j["aborted"] = tally.aborted;
        const auto y = tally.YieldTenths();
        j["yield"] = y ? nlohmann::ordered_json(static_cast<double>(*y) / 10.0) : nullptr;
    }
    return j;
}

std::vector<std::string> StationBoard::HeaderPieces() const
{
    std::vector<std::string> pieces = {Format(Tr("Rezept: %s (%s)").c_str(), ControlsEscaped(recipe_.name).c_str(),
                                              recipe_.sha256.substr(0, 12).c_str())};
    if (!operator_.empty()) pieces.push_back(Format(Tr("Bediener: %s").c_str(), ControlsEscaped(operator_).c_str()));
    if (!lot_.empty()) pieces.push_back(Format(Tr("Los: %s").c_str(), ControlsEscaped(lot_).c_str()));
    if (!labelsWaiting_.empty()) {
        // A long scan is cut so that the count of those behind it stays.
        std::string next = Format(Tr("Etikett für das nächste Gerät: %s").c_str(),
                                  FitColumns(ControlsEscaped(labelsWaiting_.front()), 32).c_str());
        if (labelsWaiting_.size() > 1) next += " (+" + std::to_string(labelsWaiting_.size() - 1) + ")";
        pieces.push_back(std::move(next));
    }
    return pieces;
}

std::string StationBoard::Header() const
{
    std::string h;
    for (const auto& piece : HeaderPieces()) h += (h.empty() ? "" : "  ") + piece;
    return h;
}

std::vector<std::string> StationBoard::BoardLines(int columns, double nowMs, bool colour) const
{
    columns = std::max(1, columns);
    std::vector<std::string> header = HeaderPieces();
    if (const auto rate = view_.UnitsPerHourAt(nowMs)) header.push_back(station::Counts(view_.tally(), rate).rate);
    std::vector<std::string> lines = Flow(header, "  ", columns);
    for (auto& l : Flow(CountPieces(view_), " | ", columns)) lines.push_back(std::move(l));
    // The names' column as wide as the longest, up to ten.
    int names = 4;
    for (const auto& s : view_.slotViews()) names = std::max(names, Width(ControlsEscaped(s.slot)));
    names = std::min(names, 10);
    for (const auto& s : view_.slotViews()) {
        std::string line = SlotLine(s, nowMs, std::max(columns, kLeastColumns), names, colour);
        // Narrower than the least board: cut, the colour given up.
        if (columns < kLeastColumns) line = Fit(SlotLine(s, nowMs, kLeastColumns, names, false), columns);
        lines.push_back(std::move(line));
    }
    return lines;
}

void StationBoard::BackToBoard(int columns)
{
    if (drawnRows_ > 0 && columns == drawnColumns_ && !resized_) out_ << "\x1b[" << drawnRows_ << "F";
    else if (drawnRows_ > 0) {
        // Once the terminal was resized, the rows the last drawing takes
        // cannot be known: a terminal may have cut its lines or broken them
        // onto more rows, and lines drawn for the old width may still have
        // been on their way. So the screen is cleared, and what was said
        // above the board is said again.
        out_ << "\x1b[H\x1b[2J";
        for (const auto& text : said_)
            for (const auto& line : Wrapped(ControlsEscaped(text), columns)) out_ << line << "\n";
    }
    drawnRows_ = 0;
    resized_ = false;
}

void StationBoard::Redraw(double nowMs)
{
    const int columns = std::max(1, TerminalColumns());
    BackToBoard(columns);
    drawnColumns_ = columns;
    for (const auto& line : BoardLines(columns, nowMs, true)) {
        out_ << "\x1b[2K" << line << "\n";
        ++drawnRows_;
    }
    // What a taller drawing left below goes.
    out_ << "\x1b[J";
    out_.flush();
}

void StationBoard::SayAbove(const std::string& text)
{
    const int columns = std::max(1, TerminalColumns());
    BackToBoard(columns);
    out_ << "\x1b[J";
    for (const auto& line : Wrapped(ControlsEscaped(text), columns)) out_ << line << "\n";
    said_.push_back(text);
    if (said_.size() > kSaidAgain) said_.pop_front();
}

std::string StationBoard::PlainLine(const StationEvent& e) const
{
    const std::string who = e.slot.empty() ? std::string() : "[" + ControlsEscaped(e.slot) + "] ";
    const std::string message = ControlsEscaped(e.message);
    switch (e.kind) {
    case K::StationStarted: return Header();
    case K::SlotAdded:
        return who + Format(Tr("Adapter %s bereit").c_str(), station::PortIdText(e.portId.value_or(0)).c_str());
    case K::SlotRemoved: return who + (message.empty() ? Tr("Adapter entfernt") : message);
    case K::UnitStarted:
        return who + Format(Tr("Einheit %d gestartet").c_str(), e.unit) +
               (e.label.empty() ? "" : " " + Format(Tr("(Etikett %s)").c_str(), ControlsEscaped(e.label).c_str())) +
               (e.retest ? " " + Tr("(Nachprüfung)") : "");
    case K::StepFinished:
        return who + Format(Tr("Einheit %d, Schritt %d/%d %s: %s").c_str(), e.unit, e.stepIndex, e.stepCount,
                            e.step.c_str(), e.result ? station::ResultName(*e.result) : "") +
               (message.empty() ? "" : " (" + message + ")");
    case K::UnitFinished: {
        const SlotState state = e.result ? station::StateOf(*e.result) : SlotState::Error;
        return who + Format(Tr("Einheit %d: %s").c_str(), e.unit, station::StateBanner(state).c_str()) +
               (e.step.empty() ? "" : " " + Format(Tr("im Schritt %s").c_str(), e.step.c_str())) +
               (message.empty() ? "" : ": " + message);
    }
    case K::UnitRemoved: return who + Tr("Einheit entnommen");
    case K::HubReset:
    case K::Notice:
    case K::SlotSuspect:
    case K::FixtureDue: return message;
    case K::StationStopped:
        return Format(Tr("Station beendet: %s").c_str(), ControlsEscaped(recipe_.name).c_str());
    default: return {};
    }
}

void StationBoard::LabelWaiting(const std::string& label)
{
    std::lock_guard<std::mutex> hold(drawing_);
    labelsWaiting_.push_back(label);
    if (form_ == Form::Terminal && !stopped_) Redraw(view_.lastMs());
}

void StationBoard::OnEvent(const StationEvent& e)
{
    std::lock_guard<std::mutex> hold(drawing_);
    view_.Apply(e);
    if (e.kind == K::UnitStarted && !e.label.empty()) {
        // Two slots may tell their starts in the other order than they took
        // their labels.
        const auto it = std::find(labelsWaiting_.begin(), labelsWaiting_.end(), e.label);
        if (it != labelsWaiting_.end()) labelsWaiting_.erase(it);
    }
    if (sound_ && e.kind == K::UnitFinished && e.result &&
        (*e.result == UnitResult::Pass || *e.result == UnitResult::Fail)) {
        // One bell for a pass, two for a fail: told apart without looking.
        out_ << (*e.result == UnitResult::Pass ? "\a" : "\a\a");
    }
    switch (form_) {
    case Form::JsonLines:
        if (e.kind == K::StepStarted || e.kind == K::StepProgress) return;
        // One object per line: JSON Lines.
        out_ << EventJson(e, view_.tally()).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << "\n";
        out_.flush();
        return;
    case Form::Lines:
        if (e.kind == K::StepStarted || e.kind == K::StepProgress) return;
        if (const std::string line = PlainLine(e); !line.empty()) out_ << line << "\n";
        out_.flush();
        return;
    case Form::Terminal:
        // Said once above the board, where it stays readable.
        if (e.kind == K::HubReset || e.kind == K::Notice || e.kind == K::SlotSuspect || e.kind == K::FixtureDue)
            SayAbove(e.message);
        Redraw(e.ms);
        stopped_ = e.kind == K::StationStopped;
        return;
    }
}

} // namespace vorlo::cli
