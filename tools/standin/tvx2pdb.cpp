// tvx2pdb, the parts-database converter, as the component runs it:
//   tvx2pdb.exe OPTIONS... -m SYMBOL_LISTS PROPTRANS INPUT OUTPUT DEPTH 0 dummy dummy
//               NEUTRAL_SYMBOLS PIN_LIST dummy REJECTED_PARTS SYMBOL_PARTITIONS LAST
// It reads the neutral catalog INPUT and writes the parts-database keyword
// file OUTPUT: ".PART" for every level-1 "TVX_PART", with its "TVX_COMP" and
// "TVX_GEOM" children as "..COMP" and "..GEOM". Its log "tvx2pdb.txt" lands
// in its current directory and holds its messages, the scenario's stdout
// lines included. Exit codes: 0 done, 2 bad arguments, 3 input unreadable or
// output not writable.

#include "standin.h"

#include <iostream>
#include <sstream>

namespace orb_standin {

namespace {

namespace fs = std::filesystem;

const char* const LOG_FILE = "tvx2pdb.txt";
// Operands after "-m": symbol lists, property translation, input, output,
// depth, 0, dummy, dummy, neutral symbols, pin list, dummy, rejected parts,
// symbol partitions, last.
const std::size_t OPERANDS_AFTER_M = 14;

std::string trimmed(const std::string& text) {
    const std::string::size_type first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return std::string();
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

/// The keyword text as the parts database wants it.
std::string convertCatalog(const std::vector<std::string>& lines, const std::string& source,
                           int& parts) {
    std::ostringstream out;
    out << ".FILE_TYPE PDB_JXF\n.SOURCE_CATALOG " << source << "\n";
    bool inPart = false;
    for (const std::string& raw : lines) {
        const std::string line = trimmed(raw);
        std::string::size_type level = 0;
        while (level < line.size() && line[level] == '.')
            ++level;
        if (level == 0)
            continue;
        const std::string rest = line.substr(level);
        const std::string::size_type blank = rest.find_first_of(" \t");
        const std::string keyword = rest.substr(0, blank);
        const std::string value = blank == std::string::npos ? "" : trimmed(rest.substr(blank));
        if (level == 1) {
            inPart = keyword == "TVX_PART" && !value.empty();
            if (inPart) {
                out << ".PART " << value << "\n";
                ++parts;
            }
        } else if (level == 2 && inPart && (keyword == "TVX_COMP" || keyword == "TVX_GEOM")) {
            out << ".." << keyword.substr(4) << " " << value << "\n";
        }
    }
    return out.str();
}

}  // namespace

std::string fromCmdPath(std::string operand) {
    for (char& c : operand)
        if (c == '\\')
            c = '/';
    return operand;
}

int runTvx2pdb(const TInvocation& invocation) {
    const TScenario& scenario = invocation.scenario;
    std::vector<std::string> log;
    const auto finish = [&](int code) {
        for (const std::string& line : scenario.stdoutLines)
            log.push_back(line);
        std::string text;
        for (const std::string& line : log)
            text += line + "\n";
        if (scenario.writes(LOG_FILE))
            writeTextFile(LOG_FILE, text);
        return code;
    };

    const std::vector<std::string>& args = invocation.arguments;
    std::size_t m = 0;
    while (m < args.size() && args[m] != "-m")
        ++m;
    if (m + OPERANDS_AFTER_M >= args.size()) {
        std::cerr << "Error: usage: tvx2pdb OPTIONS -m SYMBOL_LISTS PROPTRANS INPUT OUTPUT ...\n";
        log.push_back("Error: wrong number of operands");
        return finish(2);
    }
    const std::string propertyTranslation = fromCmdPath(args[m + 2]);
    const fs::path input = fromCmdPath(args[m + 3]);
    const fs::path output = fromCmdPath(args[m + 4]);
    log.push_back("Info: tvx2pdb (stand-in) converting " + input.string());
    if (!fs::is_regular_file(propertyTranslation))
        log.push_back("Warning: property translation file not found: " + propertyTranslation);

    std::vector<std::string> lines;
    if (!fs::is_regular_file(input) || !readLines(input, lines)) {
        log.push_back("Error: cannot read neutral catalog file: " + input.string());
        return finish(3);
    }
    int parts = 0;
    const std::string text = convertCatalog(lines, input.filename().string(), parts);
    if (scenario.writes(output.filename().string())) {
        if (!writeTextFile(output, text)) {
            log.push_back("Error: cannot write PDB JXF file: " + output.string());
            return finish(3);
        }
        log.push_back("Info: " + std::to_string(parts) + " part(s) written to " + output.string());
    }
    return finish(0);
}

}  // namespace orb_standin
