#include "cli/station_board.h"

#include "cli/settings_output.h"
#include "cli/terminal.h"
#include "common/translate.h"

#include <algorithm>
#include <cmath>
#include <ostream>

namespace vorlo::cli {

namespace {

using station::StationEvent;
using station::UnitResult;
using K = StationEvent::Kind;

constexpr const char* kGrey = "\x1b[90m";
constexpr const char* kBlue = "\x1b[34m";
constexpr const char* kGreen = "\x1b[32m";
constexpr const char* kRed = "\x1b[31m";
constexpr const char* kOrange = "\x1b[33m";
constexpr const char* kReset = "\x1b[0m";

std::string ResultWord(UnitResult r)
{
    switch (r) {
    case UnitResult::Pass: return Tr("BESTANDEN");
    case UnitResult::Fail: return Tr("FEHLER");
    case UnitResult::Error: return Tr("STÖRUNG");
    case UnitResult::Aborted: return Tr("ABGEBROCHEN");
    }
    return {};
}

const char* ResultColour(UnitResult r)
{
    switch (r) {
    case UnitResult::Pass: return kGreen;
    case UnitResult::Fail: return kRed;
    default: return kOrange;
    }
}

std::string Seconds(double ms) { return Format("%.1f s", ms / 1000.0); }

// Columns a text takes on a terminal: one per character, not per byte.
int Columns(const std::string& s)
{
    int c = 0;
    for (unsigned char ch : s) c += (ch & 0xC0) != 0x80;
    return c;
}

std::string PadTo(const std::string& text, int width)
{
    std::string s = FitColumns(text, width);
    for (int w = Columns(s); w < width; ++w) s += ' ';
    return s;
}

std::string PortText(std::uint32_t id) { return Format("0x%08X", static_cast<unsigned>(id)); }

} // namespace

std::string YieldText(const station::Tally& t)
{
    if (t.passed + t.failed == 0) return "–";
    // In tenths, rounded half up, written as the history's summary writes it.
    const long long judged = t.passed + t.failed;
    const long long tenths = (t.passed * 2000LL + judged) / (2 * judged);
    return Format(Tr("%lld,%lld %%").c_str(), tenths / 10, tenths % 10);
}

std::string CountsLine(const station::Tally& t)
{
    // The window's header says the same in the same words.
    std::string s = Format(Tr("Bestanden %d | Fehlgeschlagen %d | Störungen %d | Abgebrochen %d").c_str(), t.passed,
                           t.failed, t.errors, t.aborted);
    return s + " | " + Tr("Ausbeute") + " " + YieldText(t);
}

std::string TallyText(const station::Tally& t)
{
    std::string s = Format(Tr("%d bestanden, %d fehlgeschlagen, %d Fehler der Station, %d abgebrochen").c_str(), t.passed,
                           t.failed, t.errors, t.aborted);
    if (t.passed + t.failed > 0) s += "; " + Tr("Ausbeute") + " " + YieldText(t);
    if (const auto u = t.UnitsPerHour()) s += "; " + Format(Tr("%.0f Einheiten/h").c_str(), *u);
    return s;
}

StationBoard::StationBoard(std::ostream& out, Form form, const station::Recipe& recipe, std::string lot,
                           std::string operatorName, bool sound)
    : out_(out), form_(form), recipe_(recipe), lot_(std::move(lot)), operator_(std::move(operatorName)), sound_(sound)
{
}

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
    }
    if (e.kind == K::StationStarted) j["recipeSha256"] = e.recipeSha256;
    if (e.kind == K::StationStopped) {
        j["passed"] = tally.passed;
        j["failed"] = tally.failed;
        j["errors"] = tally.errors;
        j["aborted"] = tally.aborted;
        const auto y = tally.YieldPercent();
        j["yield"] = y ? nlohmann::ordered_json(std::round(*y * 10.0) / 10.0) : nullptr;
    }
    return j;
}

void StationBoard::Update(const StationEvent& e)
{
    if (e.slot.empty()) return;
    auto it = std::find_if(tiles_.begin(), tiles_.end(), [&](const Tile& t) { return t.slot == e.slot; });
    if (it == tiles_.end()) {
        Tile t;
        t.slot = e.slot;
        t.portId = e.portId.value_or(0);
        t.state = Tr("leer");
        t.colour = kGrey;
        tiles_.push_back(t);
        std::sort(tiles_.begin(), tiles_.end(), [](const Tile& a, const Tile& b) { return a.portId < b.portId; });
        it = std::find_if(tiles_.begin(), tiles_.end(), [&](const Tile& t) { return t.slot == e.slot; });
    }
    Tile& t = *it;
    switch (e.kind) {
    case K::SlotAdded:
        t.state = Tr("leer");
        t.colour = kGrey;
        t.message.clear();
        break;
    case K::SlotRemoved:
        t.state = Tr("kein Adapter");
        t.colour = e.result ? kOrange : kGrey;
        t.message = e.message;
        t.running = false;
        break;
    case K::UnitStarted:
        t.state = Tr("läuft");
        t.colour = kBlue;
        t.startedMs = e.ms;
        t.endedMs = -1.0;
        t.running = true;
        t.stepIndex = 0;
        t.stepCount = e.stepCount;
        t.progress = 0.0;
        t.message = Format(Tr("Einheit %d").c_str(), e.unit);
        break;
    case K::StepStarted:
    case K::StepProgress:
        t.step = e.step;
        t.stepIndex = e.stepIndex;
        t.stepCount = e.stepCount;
        t.progress = e.progress;
        if (!e.message.empty()) t.message = e.message;
        break;
    case K::StepFinished:
        if (!e.message.empty()) t.message = e.message;
        break;
    case K::UnitFinished:
        t.running = false;
        t.endedMs = e.ms;
        t.state = e.result ? ResultWord(*e.result) : Tr("STÖRUNG");
        t.colour = e.result ? ResultColour(*e.result) : kRed;
        t.message = e.step.empty() ? e.message : e.step + ": " + e.message;
        break;
    case K::UnitRemoved:
        t.state = Tr("leer");
        t.colour = kGrey;
        t.message.clear();
        t.step.clear();
        break;
    default: break;
    }
}

std::string StationBoard::Header() const
{
    std::string h = Format(Tr("Rezept: %s (%s)").c_str(), recipe_.name.c_str(), recipe_.sha256.substr(0, 12).c_str());
    if (!operator_.empty()) h += "  " + Format(Tr("Bediener: %s").c_str(), operator_.c_str());
    if (!lot_.empty()) h += "  " + Format(Tr("Los: %s").c_str(), lot_.c_str());
    if (const auto u = tally_.UnitsPerHour()) h += "  " + Format(Tr("%.0f Einheiten/h").c_str(), *u);
    return h;
}

std::string StationBoard::TileLine(const Tile& t, double nowMs) const
{
    std::string progress;
    if (t.running && t.stepCount > 0)
        progress = Format("%d/%d %3d%%", t.stepIndex, t.stepCount, static_cast<int>(std::lround(t.progress * 100)));
    const double elapsed = t.running ? nowMs - t.startedMs : t.endedMs >= 0 ? t.endedMs - t.startedMs : -1.0;
    const std::string time = elapsed >= 0 ? Seconds(elapsed) : std::string();
    std::string line = PadTo(t.slot, 10) + " " + PadTo(PortText(t.portId), 10) + " ";
    const std::string padded = PadTo(t.state, 11);
    const bool colour = form_ == Form::Terminal;
    line += (colour ? std::string(t.colour) : "") + padded + (colour ? kReset : "");
    line += " " + PadTo(progress, 11) + " " + Format("%7s", time.c_str()) + " ";
    return line + FitColumns(t.message, 80 - 10 - 1 - 10 - 1 - 11 - 1 - 11 - 1 - 7 - 1);
}

void StationBoard::Redraw(double nowMs)
{
    if (drawnLines_ > 0) out_ << "\x1b[" << drawnLines_ << "F";
    int lines = 0;
    const auto put = [&](const std::string& s) {
        out_ << "\x1b[2K" << s << "\n";
        ++lines;
    };
    put(FitColumns(Header(), 80));
    put(FitColumns(CountsLine(tally_), 80));
    for (const auto& t : tiles_) put(TileLine(t, nowMs));
    drawnLines_ = lines;
    out_.flush();
}

std::string StationBoard::PlainLine(const StationEvent& e) const
{
    const std::string who = e.slot.empty() ? std::string() : "[" + e.slot + "] ";
    switch (e.kind) {
    case K::StationStarted: return Header();
    case K::SlotAdded: return who + Format(Tr("Adapter %s bereit").c_str(), PortText(e.portId.value_or(0)).c_str());
    case K::SlotRemoved: return who + (e.message.empty() ? Tr("Adapter entfernt") : e.message);
    case K::UnitStarted: return who + Format(Tr("Einheit %d gestartet").c_str(), e.unit);
    case K::StepFinished:
        return who + Format(Tr("Einheit %d, Schritt %d/%d %s: %s").c_str(), e.unit, e.stepIndex, e.stepCount,
                            e.step.c_str(), e.result ? station::ResultName(*e.result) : "") +
               (e.message.empty() ? "" : " (" + e.message + ")");
    case K::UnitFinished:
        return who + Format(Tr("Einheit %d: %s").c_str(), e.unit, e.result ? ResultWord(*e.result).c_str() : "") +
               (e.step.empty() ? "" : " " + Format(Tr("im Schritt %s").c_str(), e.step.c_str())) +
               (e.message.empty() ? "" : ": " + e.message);
    case K::UnitRemoved: return who + Tr("Einheit entnommen");
    case K::HubReset:
    case K::Notice: return e.message;
    case K::StationStopped: return Format(Tr("Station beendet: %s").c_str(), recipe_.name.c_str());
    default: return {};
    }
}

void StationBoard::OnEvent(const StationEvent& e)
{
    tally_.Add(e);
    if (sound_ && e.kind == K::UnitFinished && e.result &&
        (*e.result == UnitResult::Pass || *e.result == UnitResult::Fail)) {
        // One bell for a pass, two for a fail: told apart without looking.
        out_ << (*e.result == UnitResult::Pass ? "\a" : "\a\a");
    }
    switch (form_) {
    case Form::JsonLines:
        if (e.kind == K::StepStarted || e.kind == K::StepProgress) return;
        // One object per line: JSON Lines.
        out_ << EventJson(e, tally_).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << "\n";
        out_.flush();
        return;
    case Form::Lines:
        if (e.kind == K::StepStarted || e.kind == K::StepProgress) return;
        if (const std::string line = PlainLine(e); !line.empty()) out_ << line << "\n";
        out_.flush();
        return;
    case Form::Terminal:
        Update(e);
        if (e.kind == K::HubReset || e.kind == K::Notice) {
            // Said once above the board, where it stays readable.
            if (drawnLines_ > 0) out_ << "\x1b[" << drawnLines_ << "F\x1b[J";
            drawnLines_ = 0;
            out_ << e.message << "\n";
        }
        Redraw(e.ms);
        return;
    }
}

} // namespace vorlo::cli
