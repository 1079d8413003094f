#pragma once

#include <QString>

#include <vector>

namespace vorlo {

// The hidden console of the log memo, in the order its rules are tried.
enum class ConsoleRule {
    WarningsOff,      // "warning" and "no"
    WarningsOn,       // "warning" and "yes"
    ServiceOn,        // "qorvu" and "yes"
    ServiceOff,       // "qorvu" and "no"
    ShowEepromEditor, // "lintz"
    DataOutputOn,     // "fumo" or "wexal"
};

// Every rule whose condition holds for the memo text, in firing order. The
// words count anywhere, also inside other words and log lines.
std::vector<ConsoleRule> MatchConsoleRules(const QString& memoText);

} // namespace vorlo
