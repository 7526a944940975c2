// The minimal mode of the stand-ins, chosen by the scenario key "minimal":
// the converters that run once per symbol write the smallest outputs the
// later steps read, without reading the symbols, so that a run costs little
// more than the start of a program. Benchmarks use it to measure the
// component's own cost around the converters; the tests use the full
// behaviours.
//   divez2er.exe   one fixed neutral symbol file per "vy_symbol_neutral_path"
//                  and one "<name>.sym" per "vy_symbol_name" of the
//                  "vy_symbol_output_path" directory; an empty script does
//                  nothing (the do-nothing run)
//   vylib2qyc.exe  its -LogFile= only, no partition listing
// Every other converter keeps its behaviour: it runs once per catalog or per
// partition list.

#include "standin.h"

#include <iostream>
#include <sstream>

namespace orb_standin {

namespace {

namespace fs = std::filesystem;

const char* const NEUTRAL_SYMBOL_BODY =
    "REFDES_VALUE U?\nUNIT_NAME inch\nPIN_SPACING 0.1\n"
    "BODY_PROPERTY REF\nBODY_PROPERTY VALUE\nPIN_PROPERTY PIN_NO\n"
    "PIN_NAME A\nPIN_NAME B\nPIN_NAME Y\n";

std::string unquoted(const std::string& text) {
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"')
        return text.substr(1, text.size() - 2);
    return text;
}

int minimalDivez2er(const TInvocation& invocation) {
    std::istringstream in(invocation.input);
    std::string line, outputDir;
    int code = 0;
    while (std::getline(in, line)) {
        const std::string::size_type blank = line.find(' ');
        if (blank == std::string::npos)
            continue;
        const std::string keyword = line.substr(0, blank);
        const std::string argument = unquoted(line.substr(blank + 1));
        if (keyword == "vy_symbol_neutral_path") {
            if (!writeTextFile(argument, "# neutral symbol (divez2er stand-in, minimal)\nSYMBOL " +
                                             fs::path(argument).stem().string() + "\n" +
                                             NEUTRAL_SYMBOL_BODY))
                code = 3;
        } else if (keyword == "vy_symbol_output_path") {
            outputDir = argument;
        } else if (keyword == "vy_symbol_name") {
            if (outputDir.empty() || !writeTextFile(fs::path(outputDir) / (argument + ".sym"),
                                                    "VY_SYMBOL " + argument + "\n"))
                code = 3;
        }
    }
    return code;
}

int minimalVylib2qyc(const TInvocation& invocation) {
    std::string partition, logFile;
    invocation.option("-Partition=", partition);
    if (invocation.option("-LogFile=", logFile) && !logFile.empty())
        writeTextFile(logFile, "partition " + partition + " updated\n");
    return 0;
}

}  // namespace

bool runMinimal(const TInvocation& invocation, int& code) {
    if (invocation.tool == "divez2er.exe")
        code = minimalDivez2er(invocation);
    else if (invocation.tool == "vylib2qyc.exe")
        code = minimalVylib2qyc(invocation);
    else
        return false;
    return true;
}

}  // namespace orb_standin
