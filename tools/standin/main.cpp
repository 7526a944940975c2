// orb2ruk stand-in converter. Started under a converter's name, it appends a
// record of what it received to $ORB_TOOL_TRACE:
//   tool<TAB>NAME, arg<TAB>TEXT (one per argument), cwd<TAB>DIR,
//   env<TAB>NAME=VALUE (one per variable, secrets as ***),
//   stdin<TAB>LINE (one per line of a piped input), end<TAB>NAME
// (tabs, CR and LF inside a value are written as \t, \r, \n), then does what
// the scenario in $ORB_TOOL_SCENARIO says and the converter's behaviour does.

#include "standin.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <thread>

// Turns one executable into whichever converter its own file name selects, and runs that
// converter's behaviour under the control of a scenario file. The run has a fixed order: the read
// limit is taken from the scenario, standard input is read, the full scenario is applied, the
// trace record is written, and only then does the behaviour run. The scenario is read twice
// because its selectors may match text in the input, while the limit must be known before any
// input is read. One TInvocation carries the arguments, input and scenario through these steps and
// on to the behaviour. The text file and argument helpers further down are shared with the
// behaviours.
extern char** environ;

namespace orb_standin {

// The extern declarations in standin.h give these two external linkage; a namespace-level const
// would otherwise be local to its source file.
const char* const TRACE_VARIABLE = "ORB_TOOL_TRACE";
const char* const SCENARIO_VARIABLE = "ORB_TOOL_SCENARIO";

namespace {

// Matched as substrings of the upper-cased variable name, so entries here must be upper case.
const char* const SECRET_NAME_PARTS[] = {"PASSWORD", "TOKEN", "SECRET", "KEY", "CREDENTIAL"};

std::string escaped(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '\t')
            out += "\\t";
        else if (c == '\n')
            out += "\\n";
        else if (c == '\r')
            out += "\\r";
        else
            out += c;
    }
    return out;
}

// Hides the value when the name holds one of the secret parts in any case: "api_token=abc" is
// shown as "api_token=***". The name keeps its original spelling, since only a copy is
// upper-cased.
std::string shownVariable(const std::string& text) {
    const std::string::size_type eq = text.find('=');
    std::string name = text.substr(0, eq);
    for (char& c : name)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    for (const char* part : SECRET_NAME_PARTS)
        if (name.find(part) != std::string::npos && eq != std::string::npos)
            return text.substr(0, eq) + "=***";
    return text;
}

/// The input's first `limit` bytes (all of it when negative).
std::string readInputIfGiven(long limit) {
    struct stat info;
    // Only a pipe or a regular file is read; waiting on a terminal would hang a run that was given
    // no input.
    if (::fstat(0, &info) != 0 || !(S_ISFIFO(info.st_mode) || S_ISREG(info.st_mode)))
        return std::string();
    if (limit < 0)
        return std::string(std::istreambuf_iterator<char>(std::cin),
                           std::istreambuf_iterator<char>());
    std::string input;
    char buffer[4096];
    while (static_cast<long>(input.size()) < limit) {
        // The request shrinks to what is left, so the limit is never passed: with 5000, at most
        // 4096 bytes are asked for first, then 904 if that read was full. A pipe may deliver less
        // per read, hence the loop.
        const std::size_t want =
            std::min(sizeof buffer, static_cast<std::size_t>(limit) - input.size());
        const ssize_t count = ::read(0, buffer, want);
        if (count <= 0)
            break;
        input.append(buffer, static_cast<std::size_t>(count));
    }
    return input;
}

/// The "read-part N" of the scenario for this tool: the selector names the
/// tool or "*", without a text, since the input is not read yet. -1: none.
long inputLimit(const char* file, const std::string& tool) {
    long limit = -1;
    if (!file || !*file)
        return limit;
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string selector, key;
        long value = 0;
        // A later line overrides an earlier one: "* read-part 100" followed by "lorvane.exe
        // read-part 20" gives 20 for lorvane.exe and 100 for the others. Lines that lack a number
        // after the key are passed over.
        if ((fields >> selector >> key >> value) && key == "read-part" &&
            (selector == "*" || selector == tool))
            limit = value;
    }
    return limit;
}

bool selects(const std::string& selector, const TInvocation& invocation) {
    // Only the first colon separates, so the text may hold more of them: "lorvane.exe:C:/lib"
    // selects lorvane.exe with the text "C:/lib".
    const std::string::size_type colon = selector.find(':');
    const std::string name = selector.substr(0, colon);
    if (name != "*" && name != invocation.tool)
        return false;
    if (colon == std::string::npos)
        return true;
    const std::string text = selector.substr(colon + 1);
    for (const std::string& argument : invocation.arguments)
        if (argument.find(text) != std::string::npos)
            return true;
    // A tool driven by a command script names its items there, not in its
    // arguments.
    return invocation.input.find(text) != std::string::npos;
}

// Needs the tool, arguments and input of the invocation filled in already, because selectors are
// matched against them. No scenario file named means an empty scenario and success; an unreadable
// file or an unknown key on a selected line gives false.
bool loadScenario(const char* file, TInvocation& invocation) {
    if (!file || !*file)
        return true;
    std::ifstream in(file);
    if (!in) {
        std::cerr << invocation.tool << " (stand-in): cannot read scenario " << file << "\n";
        return false;
    }
    TScenario& scenario = invocation.scenario;
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        std::istringstream fields(line);
        std::string selector, key;
        if (!(fields >> selector) || selector[0] == '#' || !(fields >> key))
            continue;
        if (!selects(selector, invocation))
            continue;
        std::string value;
        // The rest of the line is one value, inner blanks included, so "stdout" can print whole
        // sentences. A key without a value leaves it empty, which the numeric keys take as 0.
        std::getline(fields >> std::ws, value);
        if (key == "exit") {
            scenario.exitSet = true;
            scenario.exitCode = std::atoi(value.c_str());
        } else if (key == "stdout") {
            scenario.stdoutLines.push_back(value);
        } else if (key == "stderr") {
            scenario.stderrLines.push_back(value);
        } else if (key == "omit") {
            scenario.omitted.insert(value);
        } else if (key == "delay") {
            scenario.delayMs = std::atoi(value.c_str());
        } else if (key == "minimal") {
            scenario.minimal = true;
        } else if (key == "read-part") {
            // Taken before the input is read (inputLimit).
        } else {
            std::cerr << invocation.tool << " (stand-in): unknown scenario key " << key << "\n";
            return false;
        }
    }
    return true;
}

void appendTrace(const char* file, const TInvocation& invocation) {
    if (!file || !*file)
        return;
    // The record is put together in memory first, so the trace file is opened only when the record
    // is complete.
    std::ostringstream record;
    record << "tool\t" << invocation.tool << "\n";
    for (const std::string& argument : invocation.arguments)
        record << "arg\t" << escaped(argument) << "\n";
    char directory[4096];
    record << "cwd\t" << (::getcwd(directory, sizeof directory) ? directory : "?") << "\n";
    for (char** entry = environ; entry && *entry; ++entry)
        record << "env\t" << escaped(shownVariable(*entry)) << "\n";
    std::istringstream input(invocation.input);
    std::string line;
    while (std::getline(input, line))
        record << "stdin\t" << escaped(line) << "\n";
    record << "end\t" << invocation.tool << "\n";
    std::ofstream out(file, std::ios::app | std::ios::binary);
    out << record.str();
}

}  // namespace

// Leaves the value untouched when no argument matches, so callers can preset a default. An
// argument equal to the prefix counts as found, with an empty value.
bool TInvocation::option(const std::string& prefix, std::string& value) const {
    for (const std::string& argument : arguments) {
        if (argument.compare(0, prefix.size(), prefix) == 0) {
            value = argument.substr(prefix.size());
            return true;
        }
    }
    return false;
}

bool TInvocation::has(const std::string& flag) const {
    for (const std::string& argument : arguments)
        if (argument == flag)
            return true;
    return false;
}

bool TInvocation::operand(const std::string& flag, std::string& value) const {
    // The last argument is not tested as a flag because nothing follows it; writing the bound as i
    // + 1 also keeps an empty list from wrapping below zero.
    for (std::size_t i = 0; i + 1 < arguments.size(); ++i) {
        if (arguments[i] == flag) {
            value = arguments[i + 1];
            return true;
        }
    }
    return false;
}

bool makeDirectory(const std::filesystem::path& directory) {
    std::error_code error;
    // A directory that exists already is no error, and the error_code form reports failures here
    // instead of throwing.
    std::filesystem::create_directories(directory, error);
    if (error) {
        std::cerr << "Error: cannot create directory " << directory.string() << ": "
                  << error.message() << "\n";
        return false;
    }
    return true;
}

namespace {
// A bare file name has no parent and goes to the current directory. Appending an empty text still
// creates the file, which is how an empty parts partition comes about.
bool putTextFile(const std::filesystem::path& file, const std::string& text,
                 std::ios::openmode mode) {
    if (file.has_parent_path() && !makeDirectory(file.parent_path()))
        return false;
    std::ofstream out(file, mode | std::ios::binary);
    out << text;
    // Closed before the check, since buffered text may only fail when it is flushed.
    out.close();
    if (!out) {
        std::cerr << "Error: cannot write " << file.string() << "\n";
        return false;
    }
    return true;
}
}  // namespace

bool writeTextFile(const std::filesystem::path& file, const std::string& text) {
    return putTextFile(file, text, std::ios::out | std::ios::trunc);
}

bool appendTextFile(const std::filesystem::path& file, const std::string& text) {
    return putTextFile(file, text, std::ios::out | std::ios::app);
}

// Adds to the vector without clearing it, and leaves it as it was when the file cannot be opened.
bool readLines(const std::filesystem::path& file, std::vector<std::string>& lines) {
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return false;
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
    }
    return true;
}

}  // namespace orb_standin

int main(int argc, char** argv) {
    using namespace orb_standin;
    TInvocation invocation;
    // The directory is dropped and the rest must equal a table name exactly, ".exe" and letter
    // case included.
    invocation.tool = std::filesystem::path(argc > 0 ? argv[0] : "").filename().string();
    for (int i = 1; i < argc; ++i)
        invocation.arguments.emplace_back(argv[i]);

    const TConverter* converter = nullptr;
    for (std::size_t i = 0; i < CONVERTER_COUNT; ++i)
        if (invocation.tool == CONVERTERS[i].name)
            converter = &CONVERTERS[i];
    if (!converter) {
        std::cerr << "orb2ruk stand-in: started as '" << invocation.tool
                  << "', which is no converter it stands in for\n";
        return 2;
    }

    invocation.input =
        readInputIfGiven(inputLimit(std::getenv(SCENARIO_VARIABLE), invocation.tool));
    const bool scenarioRead = loadScenario(std::getenv(SCENARIO_VARIABLE), invocation);
    // Traced before a bad scenario ends the run and before the delay, so a run stopped while it
    // sleeps has left its record.
    appendTrace(std::getenv(TRACE_VARIABLE), invocation);
    if (!scenarioRead)
        return 2;
    if (invocation.scenario.delayMs > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(invocation.scenario.delayMs));

    int code = 0;
    // Where runMinimal has no short form for the tool it answers false, and the full behaviour
    // runs after all.
    if (!invocation.scenario.minimal || !runMinimal(invocation, code))
        code = converter->behaviour(invocation);
    for (const std::string& line : invocation.scenario.stdoutLines)
        std::cout << line << "\n";
    for (const std::string& line : invocation.scenario.stderrLines)
        std::cerr << line << "\n";
    std::cout.flush();
    // The separate exitSet flag lets "exit 0" turn a behaviour's failure code, such as 3, into
    // success. The earlier returns of 2 are not affected by it.
    return invocation.scenario.exitSet ? invocation.scenario.exitCode : code;
}
