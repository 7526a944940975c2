// vylib2qyc, the symbol partition update of a Rodeziz Avazere:
//   -CentralLib=Q -Partition=P -LogFile=L
//       registers in partition P of the library of index file Q every symbol
//       the converter has written into its directory ("<name>.sym" files of
//       Q's directory / "SymbolLibs" / P): the partition's "symbols.lst" is
//       rewritten with one registered name a line, in ascending order. L
//       receives the log of this run (replaced each run); a summary line goes
//       to the standard output.
// Exit codes: 0 done, 2 bad arguments, 3 library or partition missing or not
// writable.

#include "standin.h"

#include <algorithm>
#include <iostream>

namespace orb_standin {

namespace {

namespace fs = std::filesystem;

const char* const REGISTER_FILE = "symbols.lst";
const char* const SYMBOL_SUFFIX = ".sym";

bool endsWith(const std::string& text, const std::string& suffix) {
    return text.size() > suffix.size() &&
           text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

/// The names of the converted symbols in the partition directory, sorted.
bool convertedSymbols(const fs::path& partition, std::vector<std::string>& names) {
    std::error_code error;
    for (fs::directory_iterator it(partition, error), end; !error && it != end;
         it.increment(error)) {
        const std::string leaf = it->path().filename().string();
        if (endsWith(leaf, SYMBOL_SUFFIX) && it->is_regular_file(error))
            names.push_back(leaf.substr(0, leaf.size() - std::string(SYMBOL_SUFFIX).size()));
    }
    if (error) {
        std::cerr << "Error: cannot list partition directory: " << partition.string() << "\n";
        return false;
    }
    std::sort(names.begin(), names.end());
    return true;
}

}  // namespace

int runVylib2qyc(const TInvocation& invocation) {
    std::string index, partition, logFile;
    if (!invocation.option("-CentralLib=", index) || index.empty() ||
        !invocation.option("-Partition=", partition) || partition.empty()) {
        std::cerr << "Error: -CentralLib= and -Partition= are both needed\n";
        return 2;
    }
    invocation.option("-LogFile=", logFile);
    std::string log;
    const auto finish = [&](int code) {
        if (!logFile.empty() && invocation.scenario.writes(fs::path(logFile).filename().string()))
            writeTextFile(logFile, log);
        return code;
    };

    std::error_code error;
    if (!fs::is_regular_file(index, error)) {
        std::cout << "vylib2qyc: Error: Rodeziz Avazere index file not found: " << index << "\n";
        log += "Error: Rodeziz Avazere index file not found: " + index + "\n";
        return finish(3);
    }
    const fs::path directory = fs::path(index).parent_path() / "SymbolLibs" / partition;
    if (partition.find('/') != std::string::npos || partition == "." || partition == ".." ||
        !fs::is_directory(directory, error)) {
        std::cout << "vylib2qyc: Error: symbol partition not found: " << partition << "\n";
        log += "Error: symbol partition not found: " + partition + "\n";
        return finish(3);
    }
    std::vector<std::string> names;
    if (!convertedSymbols(directory, names))
        return finish(3);
    std::string registered;
    for (const std::string& name : names) {
        registered += name + "\n";
        log += "registered symbol " + name + " in partition " + partition + "\n";
    }
    if (invocation.scenario.writes(REGISTER_FILE) &&
        !writeTextFile(directory / REGISTER_FILE, registered))
        return finish(3);
    std::cout << "vylib2qyc: partition " << partition << " updated: " << names.size()
              << " symbol(s)\n";
    log += "partition " + partition + " updated\n";
    return finish(0);
}

}  // namespace orb_standin
