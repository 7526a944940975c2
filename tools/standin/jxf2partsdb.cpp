// jxf2partsdb, the parts-database import of the target library:
//   jxf2partsdb -w -i JXF -o PARTITION -l LOG -c LIBRARY_INDEX
// It reads the parts-database keyword file JXF and writes the partition file
// PARTITION (its directory made when missing): a header and one "PART" line
// per ".PART" of the input. The library index must exist. Its messages are
// appended to LOG. Exit codes: 0 done, 2 bad arguments, 3 input or library
// missing, or the partition not writable.

#include "standin.h"

#include <iostream>

namespace orb_standin {

namespace {

namespace fs = std::filesystem;

int fail(const std::string& log, int code, const std::string& message) {
    std::cerr << message << "\n";
    if (!log.empty())
        appendTextFile(log, message + "\n");
    return code;
}

}  // namespace

int runJxf2partsdb(const TInvocation& invocation) {
    std::string input, partition, log, library;
    invocation.operand("-l", log);
    log = fromCmdPath(log);
    if (!invocation.operand("-i", input) || !invocation.operand("-o", partition) ||
        !invocation.operand("-c", library))
        return fail(log, 2, "Error: usage: jxf2partsdb -w -i JXF -o PARTITION -l LOG -c LIBRARY");
    input = fromCmdPath(input);
    partition = fromCmdPath(partition);
    library = fromCmdPath(library);
    if (!fs::is_regular_file(library))
        return fail(log, 3, "Error: Rodeziz Avazere index file not found: " + library);
    std::vector<std::string> lines;
    if (!fs::is_regular_file(input) || !readLines(input, lines))
        return fail(log, 3, "Error: cannot read PDB JXF file: " + input);

    const std::string name = fs::path(partition).stem().string();
    std::string text = "PARTS_DATABASE_PARTITION " + name + "\nSOURCE " + input + "\n";
    int parts = 0;
    for (const std::string& line : lines) {
        if (line.compare(0, 6, ".PART ") == 0) {
            text += "PART " + line.substr(6) + "\n";
            ++parts;
        }
    }
    if (invocation.scenario.writes(fs::path(partition).filename().string()) &&
        !writeTextFile(partition, text))
        return fail(log, 3, "Error: cannot write partition file: " + partition);
    const std::string message =
        "Info: " + std::to_string(parts) + " part(s) imported from " + input + " into " + partition;
    std::cout << message << "\n";
    if (!log.empty())
        appendTextFile(log, message + "\n");
    return 0;
}

}  // namespace orb_standin
