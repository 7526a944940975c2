/// The stand-in converters: one program installed under every converter's
/// name. It records what it received and behaves as the test's scenario says;
/// each converter's own outputs are written by its behaviour function.
#pragma once

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace orb_standin {

/// Environment variable naming the file that every run appends its record to.
extern const char* const TRACE_VARIABLE;  // "ORB_TOOL_TRACE"
/// Environment variable naming the scenario file.
extern const char* const SCENARIO_VARIABLE;  // "ORB_TOOL_SCENARIO"

/// What the scenario asks of this run. A scenario file holds lines
///   <selector> <key> [<value>]
/// where the selector is a tool name ("lorvane.exe"), "*" for every tool,
/// or either followed by ":<text>" to apply only when an argument or the
/// standard input contains that text. Keys: exit N, stdout LINE, stderr LINE, omit OUTPUT (the leaf
/// name of an output the tool then does not write), delay MS, minimal (the
/// tool's minimal mode, see minimal.cpp), read-part N (the tool reads only
/// the first N bytes of its standard input and goes on with them, as a
/// converter that stops at an error in its script; its selector names no
/// text, since it applies before the input is read). Empty lines
/// and lines starting with "#" are skipped; later lines win for exit/delay.
struct TScenario {
    bool exitSet = false;
    int exitCode = 0;
    std::vector<std::string> stdoutLines;
    std::vector<std::string> stderrLines;
    std::set<std::string> omitted;
    int delayMs = 0;
    bool minimal = false;

    bool writes(const std::string& output) const { return omitted.count(output) == 0; }
};

/// One run of a stand-in.
struct TInvocation {
    std::string tool;  // the name it was started under
    std::vector<std::string> arguments;
    TScenario scenario;
    std::string input;  // its standard input when that was a pipe or file

    /// The text after "<prefix>" of the first argument that starts with it.
    bool option(const std::string& prefix, std::string& value) const;
    /// True when an argument equals `flag`.
    bool has(const std::string& flag) const;
    /// The argument after the one that equals `flag` ("-i FILE").
    bool operand(const std::string& flag, std::string& value) const;
};

/// A converter's own behaviour: writes its outputs and answers its exit code
/// (the scenario's "exit" replaces it). Messages go to its stdout / stderr.
using TBehaviour = int (*)(const TInvocation& invocation);

struct TConverter {
    const char* name;
    TBehaviour behaviour;
};

/// Every converter the stand-in is installed as; converters.cpp holds the table.
extern const TConverter CONVERTERS[];
extern const std::size_t CONVERTER_COUNT;

// ---- helpers for the behaviours ---------------------------------------------

/// Writes a text file, making its directory; false (with a line on stderr)
/// when that fails.
bool writeTextFile(const std::filesystem::path& file, const std::string& text);
bool appendTextFile(const std::filesystem::path& file, const std::string& text);
bool makeDirectory(const std::filesystem::path& directory);
/// The lines of a text file (one trailing CR dropped); false when unreadable.
bool readLines(const std::filesystem::path& file, std::vector<std::string>& lines);

// The behaviours, one per converter (later converters add theirs here).
int runLorvane(const TInvocation& invocation);
int runVorpex(const TInvocation& invocation);
int runRecordOnly(const TInvocation& invocation);
int runTvx2pdb(const TInvocation& invocation);
int runJxf2partsdb(const TInvocation& invocation);

/// An operand of a `cmd` line with its backslashes as "/", as the process
/// layer reads such lines (a launcher that passed them through unchanged).
std::string fromCmdPath(std::string operand);
int runVylib2qyc(const TInvocation& invocation);
int runDivez2er(const TInvocation& invocation);

/// The minimal mode of the converters that have one: true (with their exit
/// code) when the tool has one and ran it.
bool runMinimal(const TInvocation& invocation, int& code);

}  // namespace orb_standin
