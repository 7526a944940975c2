/// How a command line is run without a shell: the "cmd /c" and "ksh -c"
/// prefixes, quoted words, the few redirections the tools' lines use, and the
/// search for the program.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace NPlatform {
namespace NPosix {

/// A file that a redirection names.
struct TOutputFile {
    std::string path;
    bool append = false;  // ">>" rather than ">"
};

/// A command line as read: the program and its arguments, and where the
/// child's standard output and error go.
struct TCommand {
    enum EInterpreter { NONE, CMD, KSH };
    EInterpreter interpreter = NONE;
    std::vector<std::string> words;  // the program as written, then its arguments
    std::vector<TOutputFile> files;  // every file a redirection names, in order
    int standardOutput = -1;         // index into files; -1: nowhere (/dev/null)
    int standardError = -1;
    /// The path to execute when reading the line already found the program
    /// (cmd's rule for a program alone in two quotes looks it up), so that
    /// the start does not search for it again; empty: `words.front()` is
    /// still to be looked up.
    std::string program;
};

struct TReadResult {
    bool ok = false;
    TCommand command;
    std::string errorText;  // why the line cannot be run
};

/// Answers whether a text names a program that can be run (cmd's rule for a
/// command text that begins with a quote needs it).
using TProgramTest = std::function<bool(const std::string& program)>;

/// The same question, answered with the path to execute when there is one.
using TProgramFinder = std::function<bool(const std::string& program, std::string& path)>;

/// Reads a command line.
/// - "cmd /c <tail>": when the tail begins with a quote and holds exactly two,
///   and the text between them names a program, it stands; otherwise its first
///   and its last quote are removed. Backslashes become "/" in every word.
/// - "ksh -c \"<inner>\"": the inner text runs from the first quote to the
///   last one of the line.
/// - any other line: the words are the arguments as they stand, and nothing
///   is an operator (no interpreter would see one).
/// Inside the interpreter texts: double quotes group and are removed; nothing
/// is expanded; "> F", ">> F", "2>&1" and "2>>&1" are done by the starter; the
/// operators | & < ; ^ and any other redirection are refused.
/// A program found by `find` while reading is carried in `TCommand::program`
/// when it is the program the line runs.
TReadResult readCommandLine(std::string_view line, const TProgramFinder& find);
TReadResult readCommandLine(std::string_view line, const TProgramTest& isProgram);

struct TProgramLookup {
    bool found = false;
    std::string path;       // what to execute
    std::string errorText;  // why nothing was found
};

/// The program to execute: an absolute path as it stands, or a bare name
/// found in the absolute entries of `pathValue` (":"-separated; quotes in an
/// entry are dropped, and with `backslashEntries` its backslashes become "/"),
/// as given or with ".exe" appended. Never the current directory, never a
/// relative entry, never a relative path.
TProgramLookup findProgram(std::string_view program, std::string_view pathValue,
                           bool backslashEntries);

/// Whether findProgram finds the program, without making the text of why
/// not: a command line's reading asks it of texts that mostly name none.
/// With `path`, what findProgram would execute goes there when found.
bool isProgramFound(std::string_view program, std::string_view pathValue, bool backslashEntries,
                    std::string* path = nullptr);

}  // namespace NPosix
}  // namespace NPlatform
