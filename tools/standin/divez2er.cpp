// divez2er, the symbol converter, started as
//   divez2er.exe -nostart
// and driven by a command script on its standard input: one command a line,
// a keyword and its argument separated by a blank, paths possibly in double
// quotes:
//   write_symbol off | tremix_cfg_file T
//   symbol begin / qo_symbol_path S / vy_symbol_neutral_path N /
//       pin_map Q V ... / symbol end
//   vy_symbol_output_path D
//   symbol begin / qo_symbol_path S / vy_symbol_name V / pin_map Q V ... /
//       symbol end
//   run / exit
// A block with a neutral path exports the QO symbol S (the files
// "<S>.smbl_<n>") to the neutral symbol file N, its pin map applied to the
// pin names. With an output directory D, a block with a VY name converts S
// into the VY symbol file "<V>.sym" of D, configured by the Tremix file T
// (its scale and attribute names); a symbol without pins is refused. Messages
// go to standard output, which the caller redirects.
// Exit codes: 0 done, 3 a symbol could not be read or written.

#include "standin.h"

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <map>
#include <sstream>

namespace orb_standin {

namespace {

namespace fs = std::filesystem;

/// One "symbol begin" ... "symbol end" block of the script.
struct TScriptSymbol {
    std::map<std::string, std::string> values;  // keyword -> argument
    std::vector<std::pair<std::string, std::string>> pinMap;
    bool has(const std::string& key) const { return values.count(key) != 0; }
    std::string value(const std::string& key) const {
        const auto it = values.find(key);
        return it == values.end() ? std::string() : it->second;
    }
};

/// What a command script asks for, up to its "exit".
struct TScript {
    std::map<std::string, std::string> settings;  // keyword -> argument, outside blocks
    std::vector<TScriptSymbol> symbols;
    bool run = false;
};

/// A path argument in double quotes stands for the text between them.
std::string unquoted(const std::string& text) {
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"')
        return text.substr(1, text.size() - 2);
    return text;
}

TScript parseScript(const std::string& input) {
    TScript script;
    std::istringstream in(input);
    std::string line;
    TScriptSymbol* open = nullptr;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        const std::string::size_type blank = line.find(' ');
        const std::string keyword = line.substr(0, blank);
        const std::string argument =
            blank == std::string::npos ? std::string() : line.substr(blank + 1);
        if (keyword.empty())
            continue;
        if (keyword == "exit")
            break;
        if (keyword == "run") {
            script.run = true;
        } else if (keyword == "symbol" && argument == "begin") {
            script.symbols.emplace_back();
            open = &script.symbols.back();
        } else if (keyword == "symbol" && argument == "end") {
            open = nullptr;
        } else if (open && keyword == "pin_map") {
            std::istringstream pins(argument);
            std::string qo, vy;
            pins >> qo >> vy;
            open->pinMap.emplace_back(qo, vy);
        } else if (open) {
            open->values[keyword] = unquoted(argument);
        } else {
            script.settings[keyword] = unquoted(argument);
        }
    }
    return script;
}

// ---- export to neutral symbol files -------------------------------------------

struct TPin {
    std::string number;
    std::string name;
    std::string side;
    int x = 0;
    int y = 0;
};

/// What the QO symbol files of one symbol say.
struct TQoSymbol {
    std::string name;
    std::string units = "inch";
    int unitCount = 0;
    std::vector<TPin> pins;
    int smallestBodySide = 0;
};

/// Reads every "<name>.smbl_<n>" of the symbol's directory, in name order.
bool readQoSymbol(const fs::path& symbolPath, TQoSymbol& symbol) {
    const fs::path directory = symbolPath.parent_path();
    const std::string prefix = symbolPath.filename().string() + ".smbl_";
    std::error_code error;
    std::vector<fs::path> files;
    for (fs::directory_iterator it(directory, error), end; !error && it != end;
         it.increment(error)) {
        const std::string leaf = it->path().filename().string();
        if (leaf.compare(0, prefix.size(), prefix) == 0 && leaf.size() > prefix.size() &&
            std::all_of(leaf.begin() + prefix.size(), leaf.end(),
                        [](char c) { return c >= '0' && c <= '9'; }))
            files.push_back(it->path());
    }
    std::sort(files.begin(), files.end());
    symbol.name = symbolPath.filename().string();
    for (const fs::path& file : files) {
        std::vector<std::string> lines;
        if (!readLines(file, lines))
            return false;
        ++symbol.unitCount;
        for (const std::string& line : lines) {
            std::istringstream fields(line);
            std::string key;
            fields >> key;
            if (key == "PIN") {
                TPin pin;
                fields >> pin.number >> pin.name >> pin.side >> pin.x >> pin.y;
                symbol.pins.push_back(pin);
            } else if (key == "BODY") {
                std::string shape;
                int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
                fields >> shape >> x0 >> y0 >> x1 >> y1;
                for (int side : {std::abs(x1 - x0), std::abs(y1 - y0)})
                    if (side > 0 &&
                        (symbol.smallestBodySide == 0 || side < symbol.smallestBodySide))
                        symbol.smallestBodySide = side;
            } else if (key == "UNITS") {
                fields >> symbol.units;
            }
        }
    }
    return !files.empty();
}

/// The smallest distance between two pins of one side, in hundredths of the
/// unit; without two such pins, the smallest side of the body.
std::string pinSpacing(const TQoSymbol& symbol) {
    int smallest = 0;
    for (std::size_t i = 0; i < symbol.pins.size(); ++i) {
        for (std::size_t j = i + 1; j < symbol.pins.size(); ++j) {
            const TPin& a = symbol.pins[i];
            const TPin& b = symbol.pins[j];
            if (a.side != b.side)
                continue;
            const bool vertical = a.side == "LEFT" || a.side == "RIGHT";
            const int distance = std::abs(vertical ? a.y - b.y : a.x - b.x);
            if (distance > 0 && (smallest == 0 || distance < smallest))
                smallest = distance;
        }
    }
    if (smallest == 0)
        smallest = symbol.smallestBodySide;
    std::ostringstream text;
    text << smallest / 100.0;
    return text.str();
}

std::string neutralText(const TQoSymbol& symbol,
                        const std::vector<std::pair<std::string, std::string>>& pinMap) {
    std::ostringstream out;
    out << "# neutral symbol (divez2er stand-in)\n";
    out << "SYMBOL " << symbol.name << "\n";
    out << "REFDES_VALUE U?\n";
    out << "UNIT_NAME " << symbol.units << "\n";
    out << "PIN_SPACING " << pinSpacing(symbol) << "\n";
    out << "BODY_PROPERTY REF\n";
    out << "BODY_PROPERTY VALUE\n";
    if (symbol.unitCount > 1)
        out << "BODY_PROPERTY SLOTS\n";
    out << "PIN_PROPERTY PIN_NO\n";
    const bool supplyPins =
        std::any_of(symbol.pins.begin(), symbol.pins.end(),
                    [](const TPin& pin) { return pin.side == "TOP" || pin.side == "BOTTOM"; });
    if (supplyPins)
        out << "PIN_PROPERTY PINTYPE\n";
    for (const auto& pair : pinMap)
        out << "# pin_map " << pair.first << " " << pair.second << "\n";
    for (const TPin& pin : symbol.pins) {
        std::string name = pin.name;
        for (const auto& pair : pinMap)
            if (pair.first == pin.name || pair.first == pin.number)
                name = pair.second;
        out << "PIN_NAME " << name << "\n";
    }
    return out.str();
}

/// Exports one block; false when the symbol cannot be read or its file written.
bool exportSymbol(const TInvocation& invocation, const TScriptSymbol& block) {
    const std::string source = block.value("qo_symbol_path");
    const fs::path neutral = block.value("vy_symbol_neutral_path");
    std::cout << "Info: reading QO symbol: " << source << "\n";
    TQoSymbol symbol;
    if (source.empty() || !readQoSymbol(source, symbol)) {
        std::cout << "Error: QO symbol cannot be read: " << source << "\n";
        return false;
    }
    if (symbol.pins.empty())
        std::cout << "Warning: QO symbol has no pins: " << source << "\n";
    if (!invocation.scenario.writes(neutral.filename().string())) {
        std::cout << "Info: neutral symbol file left out: " << neutral.string() << "\n";
        return true;
    }
    if (!writeTextFile(neutral, neutralText(symbol, block.pinMap))) {
        std::cout << "Error: neutral symbol file cannot be written: " << neutral.string() << "\n";
        return false;
    }
    std::cout << "Info: neutral symbol file written: " << neutral.string() << "\n";
    return true;
}

int exportNeutralSymbols(const TInvocation& invocation, const TScript& script) {
    int code = 0;
    for (const TScriptSymbol& block : script.symbols)
        if (block.has("vy_symbol_neutral_path") && !exportSymbol(invocation, block))
            code = 3;
    return code;
}

bool asksForExport(const TScript& script) {
    return std::any_of(
        script.symbols.begin(), script.symbols.end(),
        [](const TScriptSymbol& block) { return block.has("vy_symbol_neutral_path"); });
}

// ---- conversion into a symbol partition ------------------------------------------

/// The sections of a Tremix configuration file: name (with brackets) to its
/// key=value lines in file order.
using TTremixConfig = std::map<std::string, std::vector<std::pair<std::string, std::string>>>;

bool readTremixConfig(const fs::path& file, TTremixConfig& config) {
    std::vector<std::string> lines;
    if (!readLines(file, lines))
        return false;
    std::string section;
    for (const std::string& line : lines) {
        if (line.empty())
            continue;
        if (line.front() == '[') {
            section = line;
            config[section];
            continue;
        }
        const std::string::size_type eq = line.rfind('=');
        if (!section.empty() && eq != std::string::npos)
            config[section].emplace_back(line.substr(0, eq), line.substr(eq + 1));
    }
    return true;
}

std::string tremixValue(const TTremixConfig& config, const std::string& section,
                        const std::string& key, const std::string& fallback) {
    const auto found = config.find(section);
    if (found != config.end())
        for (const auto& entry : found->second)
            if (entry.first == key)
                return entry.second;
    return fallback;
}

/// The VY symbol the stand-in writes: what the symbol's pins and the
/// configuration made of it, without the paths of the run, so that two runs
/// over the same library give the same partition.
std::string vySymbolText(const TQoSymbol& symbol, const std::string& vyName,
                         const TTremixConfig& config,
                         const std::vector<std::pair<std::string, std::string>>& pinMap) {
    std::ostringstream out;
    out << "# VY symbol (divez2er stand-in)\n";
    out << "VY_SYMBOL " << vyName << "\n";
    out << "SOURCE " << symbol.name << "\n";
    out << "UNITS " << symbol.units << "\n";
    out << "SCALE " << tremixValue(config, "[DESIGN SCALING]", "Scale", "1") << "\n";
    const auto attributes = config.find("[PACKAGE ATTRIBUTES]");
    if (attributes != config.end())
        for (const auto& entry : attributes->second)
            out << "PROPERTY " << entry.first << " " << entry.second << "\n";
    const auto pinAttributes = config.find("[PIN ATTRIBUTES]");
    if (pinAttributes != config.end())
        for (const auto& entry : pinAttributes->second)
            out << "PIN_PROPERTY " << entry.first << " " << entry.second << "\n";
    for (const TPin& pin : symbol.pins) {
        std::string name = pin.name;
        for (const auto& pair : pinMap)
            if (pair.first == pin.name || pair.first == pin.number)
                name = pair.second;
        out << "PIN " << pin.number << " " << name << " " << pin.side << "\n";
    }
    return out.str();
}

/// Converts one block into "<vy_symbol_name>.sym" of the output directory;
/// false when the symbol cannot be read or converted or its file written.
/// A symbol without pins cannot be placed in a schematic and is refused.
bool convertSymbol(const TInvocation& invocation, const TScriptSymbol& block,
                   const fs::path& outputDir, const TTremixConfig& config) {
    const std::string source = block.value("qo_symbol_path");
    const std::string vyName = block.value("vy_symbol_name");
    std::cout << "Info: converting QO symbol: " << source << " to " << vyName << "\n";
    TQoSymbol symbol;
    if (source.empty() || !readQoSymbol(source, symbol)) {
        std::cout << "Error: QO symbol cannot be read: " << source << "\n";
        return false;
    }
    if (symbol.pins.empty()) {
        std::cout << "Error: QO symbol has no pins and cannot be converted: " << source << "\n";
        return false;
    }
    const std::string leaf = vyName + ".sym";
    if (vyName.empty() || vyName.find('/') != std::string::npos) {
        std::cout << "Error: VY symbol name cannot name a file: " << vyName << "\n";
        return false;
    }
    if (!invocation.scenario.writes(leaf)) {
        std::cout << "Info: VY symbol left out: " << vyName << "\n";
        return true;
    }
    if (!writeTextFile(outputDir / leaf, vySymbolText(symbol, vyName, config, block.pinMap))) {
        std::cout << "Error: VY symbol cannot be written: " << vyName << "\n";
        return false;
    }
    std::cout << "Info: VY symbol written: " << vyName << "\n";
    return true;
}

int convertSymbols(const TInvocation& invocation, const TScript& script) {
    const fs::path outputDir = script.settings.count("vy_symbol_output_path")
                                   ? script.settings.at("vy_symbol_output_path")
                                   : std::string();
    std::error_code error;
    if (outputDir.empty() || !fs::is_directory(outputDir, error)) {
        std::cout << "Error: VY symbol output directory does not exist: " << outputDir.string()
                  << "\n";
        return 3;
    }
    TTremixConfig config;
    const std::string configFile = script.settings.count("tremix_cfg_file")
                                       ? script.settings.at("tremix_cfg_file")
                                       : std::string();
    if (!configFile.empty() && !readTremixConfig(configFile, config))
        std::cout << "Warning: Tremix configuration file cannot be read: " << configFile << "\n";
    int code = 0;
    for (const TScriptSymbol& block : script.symbols)
        if (block.has("vy_symbol_name") && !convertSymbol(invocation, block, outputDir, config))
            code = 3;
    return code;
}

bool asksForConversion(const TScript& script) {
    return script.settings.count("vy_symbol_output_path") != 0;
}

}  // namespace

int runDivez2er(const TInvocation& invocation) {
    std::cout << "divez2er (stand-in) started\n";
    const TScript script = parseScript(invocation.input);
    if (!script.run) {
        std::cout << "Info: no run command, nothing done\n";
        return 0;
    }
    int code = 0;
    if (asksForExport(script))
        code = exportNeutralSymbols(invocation, script);
    if (asksForConversion(script) && code == 0)
        code = convertSymbols(invocation, script);
    std::cout << "divez2er (stand-in) finished\n";
    return code;
}

}  // namespace orb_standin
