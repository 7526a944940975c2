// vorpex, the catalog converter of the source system:
//   -i CATALOG -o NEUTRAL -s TVX -d TVX2PDB -m LOCATION_MAP -z PROPERTY_LIST
//   -y SYMBOL_LIST -v VALUE_PROPERTIES -e EXCLUDED -r REJECTED [-w]
//
// CATALOG is the catalog directory joined with the catalog's name. The
// stand-in reads the catalog's attribute file "CATALOG.tvx_catalog.attr"
// (its PROPERTIES line) and its parts from "CATALOG.tvx_catalog.parts":
//   PART <part number>            starts a part
//   CONTAINER <path>              directory of the part's QO symbols (soft prefixes
//                                 allowed; quotes around it are not part of it)
//   MAP_FILE <path>               the part's mapping file
//   GEOM <geometry>               one per geometry
//   COMP <component> <symbol>...  one per component, with its symbols
//   PROP <name> <value>           a catalog property of the part
//   REJECT <reason>               the converter refuses the part
// ("#" lines and empty lines are skipped) and writes:
//   NEUTRAL        keyword text, per part:
//                    .TVX_PART <part number>
//                    ..PART_NO <part number>
//                    ..TVX_PART_CONTAINER / ..TVX_MAP_FILE / ..TVX_GEOM <value as written>
//                    ..TVX_COMP <component>  with  ...TVX_SYMBOL <symbol>  per symbol
//                    ..<property name> <value>  per PROP
//   PROPERTY_LIST  one property name per line: PART_NO, the PROPERTIES of the
//                  attribute file, then further PROP names, each once;
//   SYMBOL_LIST    one entry per symbol path (the container with its soft
//                  prefix resolved through LOCATION_MAP, "/", the symbol), with
//                  ..CATALOG / ...TVX_PART / ....TVX_COMP / .....TVX_SYMBOL
//                  chains of the parts that use it, in first-use order;
//   REJECTED       "<catalog> <part number>" appended per rejected part not
//                  listed there yet.
// With -w the PART_NO property, when a part has one, becomes its part number.
// Exit codes: 0 done, 2 bad arguments, 3 catalog not found, 4 output not writable.

#include "standin.h"

#include <algorithm>
#include <iostream>
#include <map>
#include <sstream>
#include <utility>

namespace orb_standin {

namespace {

namespace fs = std::filesystem;

struct TPart {
    std::string number;
    std::string container;
    std::string mapFile;
    std::vector<std::string> geoms;
    std::vector<std::pair<std::string, std::vector<std::string>>> comps;
    std::vector<std::pair<std::string, std::string>> properties;
    std::string rejected;
};

std::vector<std::string> words(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> result;
    std::string word;
    while (in >> word)
        result.push_back(word);
    return result;
}

std::string restAfterWord(const std::string& line) {
    std::istringstream in(line);
    std::string keyword;
    in >> keyword;
    std::string rest;
    std::getline(in >> std::ws, rest);
    return rest;
}

/// Soft prefix to its last hard pathname, as the location map gives them.
std::map<std::string, std::string> readLocationMap(const std::string& file) {
    std::map<std::string, std::string> prefixes;
    std::vector<std::string> lines;
    readLines(file, lines);
    std::string prefix;
    for (std::string line : lines) {
        const auto first = line.find_first_not_of(" \t");
        if (first == std::string::npos)
            continue;
        line = line.substr(first, line.find_last_not_of(" \t") - first + 1);
        if (line[0] == '#' || line.compare(0, 17, "TVX_LOCATION_MAP_") == 0)
            continue;
        if (line[0] == '$')
            prefix = line;
        else if (!prefix.empty())
            prefixes[prefix] = line;
    }
    return prefixes;
}

/// One pass from the front: where several prefixes begin at a place, the
/// longest one is taken ("$LIB2" is never "$LIB" followed by "2"); what a
/// prefix is replaced by is not searched again.
std::string expand(const std::string& text, const std::map<std::string, std::string>& prefixes) {
    std::string result;
    std::string::size_type at = 0;
    while (at < text.size()) {
        const std::pair<const std::string, std::string>* longest = nullptr;
        for (const auto& prefix : prefixes)
            if (!prefix.first.empty() && text.compare(at, prefix.first.size(), prefix.first) == 0 &&
                (!longest || prefix.first.size() > longest->first.size()))
                longest = &prefix;
        if (longest) {
            result += longest->second;
            at += longest->first.size();
        } else {
            result += text[at++];
        }
    }
    return result;
}

/// The path as the converter takes it in: the quotes around it are not part
/// of it.
std::string withoutQuotes(const std::string& path) {
    const std::string::size_type first = path.find_first_not_of("'\"");
    if (first == std::string::npos)
        return std::string();
    return path.substr(first, path.find_last_not_of("'\"") - first + 1);
}

bool readParts(const fs::path& file, std::vector<TPart>& parts) {
    std::vector<std::string> lines;
    if (!readLines(file, lines))
        return false;
    for (const std::string& line : lines) {
        const std::vector<std::string> w = words(line);
        if (w.empty() || w[0][0] == '#')
            continue;
        const std::string& key = w[0];
        if (key == "PART") {
            parts.push_back(TPart());
            parts.back().number = restAfterWord(line);
            continue;
        }
        if (parts.empty()) {
            std::cout << "Warning: entry before the first part skipped: " << line << "\n";
            continue;
        }
        TPart& part = parts.back();
        if (key == "CONTAINER")
            part.container = restAfterWord(line);
        else if (key == "MAP_FILE")
            part.mapFile = restAfterWord(line);
        else if (key == "GEOM")
            part.geoms.push_back(restAfterWord(line));
        else if (key == "COMP" && w.size() >= 2)
            part.comps.emplace_back(w[1], std::vector<std::string>(w.begin() + 2, w.end()));
        else if (key == "PROP" && w.size() >= 2)
            part.properties.emplace_back(w[1], restAfterWord(restAfterWord(line)));
        else if (key == "REJECT")
            part.rejected = restAfterWord(line);
        else
            std::cout << "Warning: unknown entry in " << file.string() << ": " << line << "\n";
    }
    return true;
}

std::vector<std::string> attributeProperties(const fs::path& file) {
    std::vector<std::string> lines;
    readLines(file, lines);
    for (const std::string& line : lines) {
        const std::vector<std::string> w = words(line);
        if (!w.empty() && w[0] == "PROPERTIES")
            return std::vector<std::string>(w.begin() + 1, w.end());
    }
    return {};
}

std::string neutralCatalog(const std::vector<TPart>& parts) {
    std::ostringstream out;
    for (const TPart& part : parts) {
        out << ".TVX_PART " << part.number << "\n";
        out << "..PART_NO " << part.number << "\n";
        if (!part.container.empty())
            out << "..TVX_PART_CONTAINER " << part.container << "\n";
        if (!part.mapFile.empty())
            out << "..TVX_MAP_FILE " << part.mapFile << "\n";
        for (const std::string& geom : part.geoms)
            out << "..TVX_GEOM " << geom << "\n";
        for (const auto& comp : part.comps) {
            out << "..TVX_COMP " << comp.first << "\n";
            for (const std::string& symbol : comp.second)
                out << "...TVX_SYMBOL " << symbol << "\n";
        }
        for (const auto& property : part.properties)
            out << ".." << property.first << " " << property.second << "\n";
    }
    return out.str();
}

std::string propertyList(const std::vector<std::string>& attributes,
                         const std::vector<TPart>& parts) {
    std::vector<std::string> names{"PART_NO"};
    auto add = [&names](const std::string& name) {
        for (const std::string& known : names)
            if (known == name)
                return;
        names.push_back(name);
    };
    for (const std::string& name : attributes)
        add(name);
    for (const TPart& part : parts)
        for (const auto& property : part.properties)
            add(property.first);
    std::string text;
    for (const std::string& name : names)
        text += name + "\n";
    return text;
}

std::string symbolList(const std::string& catalog, const std::vector<TPart>& parts,
                       const std::map<std::string, std::string>& prefixes) {
    // Symbol path -> its uses (part, component, symbol), in first-use order.
    std::vector<std::string> order;
    std::map<std::string, std::vector<std::vector<std::string>>> uses;
    for (const TPart& part : parts) {
        if (part.container.empty())
            continue;
        const std::string directory = expand(withoutQuotes(part.container), prefixes);
        for (const auto& comp : part.comps)
            for (const std::string& symbol : comp.second) {
                const std::string path = directory + "/" + symbol;
                if (!uses.count(path))
                    order.push_back(path);
                uses[path].push_back({part.number, comp.first, symbol});
            }
    }
    std::ostringstream out;
    for (const std::string& path : order) {
        out << ".QO_SYMBOL_PATH " << path << "\n";
        out << "..CATALOG " << catalog << "\n";
        for (const auto& use : uses[path]) {
            out << "...TVX_PART " << use[0] << "\n";
            out << "....TVX_COMP " << use[1] << "\n";
            out << ".....TVX_SYMBOL " << use[2] << "\n";
        }
    }
    return out.str();
}

}  // namespace

int runVorpex(const TInvocation& invocation) {
    std::string catalog, neutral, locationMap, propertyFile, symbolFile, rejectedFile;
    if (!invocation.operand("-i", catalog) || !invocation.operand("-o", neutral) ||
        !invocation.operand("-m", locationMap) || !invocation.operand("-z", propertyFile) ||
        !invocation.operand("-y", symbolFile) || !invocation.operand("-r", rejectedFile)) {
        std::cout << "Error: missing operand (-i, -o, -m, -z, -y and -r are needed)\n";
        return 2;
    }
    const fs::path catalogPath(catalog);
    const std::string name = catalogPath.filename().string();
    std::cout << "vorpex: converting catalog " << catalog << "\n";
    const fs::path attributes = catalog + ".tvx_catalog.attr";
    const fs::path partsFile = catalog + ".tvx_catalog.parts";
    std::error_code error;
    if (!fs::is_regular_file(attributes, error)) {
        std::cout << "Error: catalog not found: " << catalog << "\n";
        return 3;
    }
    std::vector<TPart> parts;
    if (fs::is_regular_file(partsFile, error) && !readParts(partsFile, parts)) {
        std::cout << "Error: cannot read the parts of catalog " << catalog << "\n";
        return 3;
    }
    if (invocation.has("-w"))
        for (TPart& part : parts)
            for (const auto& property : part.properties)
                if (property.first == "PART_NO" && !property.second.empty())
                    part.number = property.second;

    std::vector<TPart> accepted;
    std::string rejected;
    for (const TPart& part : parts) {
        if (!part.rejected.empty()) {
            std::cout << "Warning: part " << part.number << " rejected: " << part.rejected << "\n";
            // Listed once, however often the catalog is converted again.
            const std::string line = name + " " + part.number;
            std::vector<std::string> listed;
            readLines(rejectedFile, listed);
            if (std::find(listed.begin(), listed.end(), line) == listed.end())
                rejected += line + "\n";
            continue;
        }
        if (part.comps.empty())
            std::cout << "Warning: part " << part.number << " has no component\n";
        accepted.push_back(part);
    }

    const TScenario& scenario = invocation.scenario;
    const std::map<std::string, std::string> prefixes = readLocationMap(locationMap);
    const std::vector<std::pair<std::string, std::string>> outputs = {
        {neutral, neutralCatalog(accepted)},
        {propertyFile, propertyList(attributeProperties(attributes), accepted)},
        {symbolFile, symbolList(name, accepted, prefixes)},
    };
    for (const auto& output : outputs) {
        if (!scenario.writes(fs::path(output.first).filename().string()))
            continue;
        if (!writeTextFile(output.first, output.second))
            return 4;
    }
    if (scenario.writes(fs::path(rejectedFile).filename().string()) &&
        !appendTextFile(rejectedFile, rejected))
        return 4;
    std::cout << "vorpex: " << accepted.size() << " part(s) written to " << neutral << "\n";
    return 0;
}

}  // namespace orb_standin
