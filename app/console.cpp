// The log memo's hidden console. Nothing on the screen points to it: service
// technicians type a keyword into the log and press one more key.

#include "app/console.h"

#include "app/FormMain.h"
#include "app/Unit2.h"
#include "app/preferences.h"
#include "app/window_texts.h"

#include <QCheckBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

namespace vorlo {

std::vector<ConsoleRule> MatchConsoleRules(const QString& memoText)
{
    const QString text = memoText.toLower();
    const auto has = [&](const char* word) { return text.contains(QLatin1String(word)); };
    std::vector<ConsoleRule> rules;
    if (has("warning") && has("no")) rules.push_back(ConsoleRule::WarningsOff);
    if (has("warning") && has("yes")) rules.push_back(ConsoleRule::WarningsOn);
    if (has("qorvu") && has("yes")) rules.push_back(ConsoleRule::ServiceOn);
    if (has("qorvu") && has("no")) rules.push_back(ConsoleRule::ServiceOff);
    if (has("lintz")) rules.push_back(ConsoleRule::ShowEepromEditor);
    if (has("fumo") || has("wexal")) rules.push_back(ConsoleRule::DataOutputOn);
    return rules;
}

void TForm1::Memo1KeyDown()
{
    // All rules test the text as it was when the key went down, even after an
    // earlier rule has cleared the log.
    const std::vector<ConsoleRule> rules = MatchConsoleRules(Memo1->toPlainText());
    for (ConsoleRule rule : rules) {
        switch (rule) {
        case ConsoleRule::WarningsOff:
            WritePreference("Warning", 0);
            WarningsEnabled = false;
            log_->Clear();
            log_->Line(Tr("Warnhinweise wurden deaktiviert !"));
            break;
        case ConsoleRule::WarningsOn:
            WritePreference("Warning", 1);
            WarningsEnabled = true;
            log_->Clear();
            log_->Line(Tr("Warnhinweise wurden aktiviert !"));
            break;
        case ConsoleRule::ServiceOn:
            WritePreference("Admin", 1);
            AdminMode = true;
            ShowServiceControls(true);
            log_->Clear();
            log_->Line(Tr("...wurde aktiviert !"));
            break;
        case ConsoleRule::ServiceOff:
            WritePreference("Admin", 0);
            AdminMode = false;
            ShowServiceControls(false);
            log_->Clear();
            log_->Line(Tr("...wurde deaktiviert !"));
            break;
        case ConsoleRule::ShowEepromEditor:
            EepromEditor().show();
            EepromEditor().raise();
            break;
        case ConsoleRule::DataOutputOn:
            DataOutput = true;
            log_->Clear();
            log_->Line(Tr("Datenausgabe wurde temporär aktiviert !"));
            break;
        }
    }
}

void TForm1::Memo1DblClick() { log_->Clear(); }

} // namespace vorlo
