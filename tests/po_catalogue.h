#pragma once

// The entries of a gettext catalogue (.po), read the way the tests need
// them: text and translation with C escapes undone, and the source
// references before each entry.

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace vorlo::testing {

struct PoEntry {
    std::string msgid;
    std::string msgstr;
    std::vector<std::string> sources; // the "#:" references before it
};

// The text between a line's first and last double quote, unescaped.
inline std::string PoUnquote(const std::string& line)
{
    const auto first = line.find('"');
    const auto last = line.rfind('"');
    std::string out;
    for (auto i = first + 1; i < last; ++i) {
        if (line[i] == '\\' && i + 1 < last) {
            const char c = line[++i];
            out += c == 'n' ? '\n' : c == 't' ? '\t' : c;
        } else {
            out += line[i];
        }
    }
    return out;
}

// Every entry but the header; empty when the file cannot be read.
inline std::vector<PoEntry> ReadPoCatalogue(const std::string& path)
{
    std::ifstream in(path);
    std::vector<PoEntry> entries;
    std::string* field = nullptr;
    std::vector<std::string> sources;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("#: ", 0) == 0) {
            std::istringstream refs(line.substr(3));
            for (std::string ref; refs >> ref;) sources.push_back(ref);
            field = nullptr;
        } else if (line.rfind("msgid ", 0) == 0) {
            entries.push_back({});
            entries.back().sources = std::move(sources);
            sources.clear();
            field = &entries.back().msgid;
            *field = PoUnquote(line);
        } else if (line.rfind("msgstr ", 0) == 0 && !entries.empty()) {
            field = &entries.back().msgstr;
            *field = PoUnquote(line);
        } else if (!line.empty() && line[0] == '"' && field != nullptr) {
            *field += PoUnquote(line);
        } else {
            field = nullptr;
        }
    }
    // The header entry carries no text of the program.
    entries.erase(std::remove_if(entries.begin(), entries.end(), [](const PoEntry& e) { return e.msgid.empty(); }),
                  entries.end());
    return entries;
}

} // namespace vorlo::testing
