#include "cli/bash_completion.h"

#include "cli/grammar_app.h"

#include <algorithm>
#include <sstream>

namespace vorlo::cli {

namespace {

std::string Joined(const std::vector<std::string>& words)
{
    std::string out;
    for (const auto& w : words) out += (out.empty() ? "" : " ") + w;
    return out;
}

// The long and short names of the options of one level, and those of them
// that take a value (and of those, the ones whose value is a file).
struct OptionNames {
    std::vector<std::string> all, valued, files;
};

OptionNames NamesOf(const CLI::App& at, const GrammarNotes& notes)
{
    OptionNames n;
    for (const CLI::Option* o : at.get_options()) {
        if (o->get_positional() && o->get_lnames().empty() && o->get_snames().empty()) continue;
        std::vector<std::string> names;
        for (const auto& l : o->get_lnames()) names.push_back("--" + l);
        for (const auto& s : o->get_snames()) names.push_back("-" + s);
        for (const auto& name : names) {
            n.all.push_back(name);
            if (o->get_expected_min() > 0) n.valued.push_back(name);
            if (notes.files.count(o) != 0) n.files.push_back(name);
        }
    }
    return n;
}

bool TakesFiles(const CLI::App& at, const GrammarNotes& notes)
{
    for (const CLI::Option* o : at.get_options())
        if (o->get_positional() && notes.files.count(o) != 0) return true;
    return false;
}

// One "case" arm: what follows "vorlo WORDS".
void CaseArm(std::ostringstream& script, const std::string& words, const CLI::App& at, const GrammarNotes& notes,
             const OptionNames& global)
{
    OptionNames names = NamesOf(at, notes);
    // --help is offered with the general options already.
    std::erase_if(names.all, [&global](const std::string& n) {
        return std::find(global.all.begin(), global.all.end(), n) != global.all.end();
    });
    std::vector<std::string> actions;
    for (const CLI::App* sub : at.get_subcommands({})) actions.push_back(sub->get_name());
    script << "        \"" << words << "\")\n"
           << "            opts=\"" << Joined(names.all) << "\"\n"
           << "            valued=\"" << Joined(names.valued) << "\"\n"
           << "            fileopts=\"" << Joined(names.files) << "\"\n"
           << "            next=\"" << Joined(actions) << "\"\n"
           << "            files=" << (TakesFiles(at, notes) ? 1 : 0) << " ;;\n";
}

} // namespace

std::string BashCompletion()
{
    ParsedCommandLine r;
    Grammar grammar(r);
    const OptionNames global = NamesOf(grammar.app, grammar.notes);
    std::ostringstream script;
    script << "# bash completion for vorlo, made from its command table at build time.\n"
              "_vorlo()\n"
              "{\n"
              "    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]}\n"
              "    local global_opts=\"" << Joined(global.all) << " --sim=\"\n"
              "    local global_valued=\"" << Joined(global.valued) << "\"\n"
              "    local words=\"\" i w skip=0 opts valued fileopts next files\n"
              "    # The command and action words typed so far, past option values.\n"
              "    for ((i = 1; i < COMP_CWORD; i++)); do\n"
              "        w=${COMP_WORDS[i]}\n"
              "        if ((skip)); then skip=0; continue; fi\n"
              "        [[ $w == -- ]] && break\n"
              "        if [[ $w == -* ]]; then\n"
              "            [[ \" $global_valued $valued \" == *\" $w \"* ]] && skip=1\n"
              "            continue\n"
              "        fi\n"
              "        local candidate=${words:+$words }$w\n"
              "        case $candidate in\n";
    // Which words are commands and actions: the same table, once more.
    script << "            ";
    bool first = true;
    for (const CLI::App* sub : grammar.app.get_subcommands({})) {
        script << (first ? "" : "|") << "\"" << sub->get_name() << "\"";
        first = false;
        for (const CLI::App* action : sub->get_subcommands({}))
            script << "|\"" << sub->get_name() << " " << action->get_name() << "\"";
    }
    script << ") words=$candidate; valued=$(_vorlo_valued \"$words\") ;;\n"
              "        esac\n"
              "    done\n"
              "    case $prev in\n"
              "        --lang) COMPREPLY=($(compgen -W \"de en\" -- \"$cur\")); return ;;\n"
              "        --port) COMPREPLY=($(compgen -W \"all\" -- \"$cur\")); return ;;\n"
              "        --trace|--sim-state) COMPREPLY=($(compgen -f -- \"$cur\")); return ;;\n"
              "    esac\n"
              "    _vorlo_level \"$words\"\n"
              "    if [[ \" $fileopts \" == *\" $prev \"* ]]; then COMPREPLY=($(compgen -f -- \"$cur\")); return; fi\n"
              "    if [[ \" $valued \" == *\" $prev \"* ]]; then COMPREPLY=(); return; fi\n"
              "    if [[ $cur == --sim=* ]]; then COMPREPLY=($(compgen -f -P --sim= -- \"${cur#--sim=}\")); return; fi\n"
              "    if [[ $cur == -* ]]; then\n"
              "        COMPREPLY=($(compgen -W \"$global_opts $opts\" -- \"$cur\"))\n"
              "    elif [[ -n $next ]]; then\n"
              "        COMPREPLY=($(compgen -W \"$next\" -- \"$cur\"))\n"
              "    elif ((files)); then\n"
              "        COMPREPLY=($(compgen -f -- \"$cur\"))\n"
              "    else\n"
              "        COMPREPLY=()\n"
              "    fi\n"
              "}\n"
              "\n"
              "_vorlo_valued()\n"
              "{\n"
              "    _vorlo_level \"$1\"\n"
              "    echo \"$valued\"\n"
              "}\n"
              "\n"
              "# What may follow the words typed so far: options, the next word, files.\n"
              "_vorlo_level()\n"
              "{\n"
              "    case $1 in\n";
    std::vector<std::string> commands;
    for (const CLI::App* sub : grammar.app.get_subcommands({})) commands.push_back(sub->get_name());
    script << "        \"\") opts=\"\" valued=\"\" fileopts=\"\" next=\"" << Joined(commands) << "\" files=0 ;;\n";
    for (const CLI::App* sub : grammar.app.get_subcommands({})) {
        CaseArm(script, sub->get_name(), *sub, grammar.notes, global);
        for (const CLI::App* action : sub->get_subcommands({}))
            CaseArm(script, sub->get_name() + " " + action->get_name(), *action, grammar.notes, global);
    }
    script << "    esac\n"
              "}\n"
              "complete -F _vorlo -o filenames vorlo\n";
    return script.str();
}

} // namespace vorlo::cli
