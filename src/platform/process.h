/// Child processes behind one interface: the platform's launcher (posix/) and
/// any stand-in a test puts in its place. Results are values, never exceptions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace NPlatform {

/// A wait without limit.
const std::uint32_t WAIT_INFINITE = 0xFFFFFFFF;

/// The exit code reported for a child that has not ended yet.
const std::uint32_t STILL_ACTIVE = 259;

/// The characters that the reader of a "cmd /c" or "ksh -c" line acts on
/// outside double quotes, besides blanks and the quote itself: ">" redirects,
/// the others are operators it refuses. Whatever builds such a line quotes
/// or refuses text holding one of them against this same set.
extern const char* const COMMAND_LINE_OPERATORS;  // "<>|&^;"

/// The "NAME=VALUE" texts of a child's environment, in order, with the
/// null-ended pointer array that process creation reads. Made once and
/// shared by every start with the same environment.
class CEnvironmentBlock {
public:
    explicit CEnvironmentBlock(std::vector<std::string> texts);
    CEnvironmentBlock(const CEnvironmentBlock&) = delete;
    CEnvironmentBlock& operator=(const CEnvironmentBlock&) = delete;

    const std::vector<std::string>& texts() const { return strings; }
    char* const* pointers() const { return array.data(); }
    /// The value of the first "PATH=" text, where a program is searched for;
    /// empty when there is none.
    std::string_view pathValue() const { return path; }

private:
    std::vector<std::string> strings;
    std::vector<char*> array;
    std::string_view path;
};

/// What a child is started with.
struct TStartRequest {
    /// The command line exactly as the caller built it; the launcher reads it
    /// (an interpreter prefix, quoted words, redirections) without a shell.
    /// The caller's text, which outlives the call it is handed to.
    std::string_view commandLine;
    /// True: the child gets the host process's environment unchanged.
    bool inheritEnvironment = true;
    /// The child's environment when inheritEnvironment is false; none
    /// stands for an empty one.
    std::shared_ptr<const CEnvironmentBlock> environment;
};

/// The outcome of a synchronous run.
struct TRunResult {
    bool started = false;       // the child was created
    bool exitCodeRead = false;  // its exit code is in exitCode
    std::uint32_t exitCode = 0;
    std::string errorText;  // why it was not started or its code not read
};

enum class EWait {
    Ready,     // the child ended (wait) or finished its initialization
    TimedOut,  // the time passed first
    Failed     // the wait itself failed; see the error text
};

/// One child started with a pipe on its standard input. Destroying it closes
/// what is still open and makes sure no child is left behind.
class IChildProcess {
public:
    virtual ~IChildProcess() = default;

    /// Waits up to `milliseconds` until the child is ready for its input.
    /// A failed wait may leave `errorText` empty when the system gave no code.
    virtual EWait waitInitialized(std::uint32_t milliseconds, std::string& errorText) = 0;

    /// One write to the child's input; `written` is what the system took.
    /// Writing to a child that has gone fails; it never ends the host.
    virtual bool write(const char* data, std::size_t size, std::size_t& written,
                       std::string& errorText) = 0;

    /// Closes the parent's end of the input pipe; the child reads end of input.
    virtual bool closeInput(std::string& errorText) = 0;

    /// Waits up to `milliseconds` (WAIT_INFINITE: no limit) for the child's end.
    virtual EWait wait(std::uint32_t milliseconds, std::string& errorText) = 0;

    /// Ends the child at once; its exit code becomes `exitCode`.
    virtual bool terminate(std::uint32_t exitCode, std::string& errorText) = 0;

    /// The exit code; STILL_ACTIVE while the child runs.
    virtual bool exitCode(std::uint32_t& code, std::string& errorText) = 0;
};

/// The outcome of a piped start.
struct TStartResult {
    enum EFailure { NONE, INPUT_PIPE, OUTPUT_PIPE, PROCESS };
    std::unique_ptr<IChildProcess> child;  // set when failure is NONE
    EFailure failure = NONE;
    std::string errorText;
};

/// Starts children and reads the host's environment.
class IProcessLauncher {
public:
    virtual ~IProcessLauncher() = default;

    /// The host process's environment as "NAME=VALUE" texts, in its order.
    virtual bool currentEnvironment(std::vector<std::string>& texts, std::string& errorText) = 0;

    /// Starts the command and, when `wait`, waits without limit for its end.
    /// Standard input reads nothing; output that is not redirected is dropped.
    virtual TRunResult run(const TStartRequest& request, bool wait) = 0;

    /// Starts the command with a pipe on its standard input.
    virtual TStartResult start(const TStartRequest& request) = 0;
};

/// The launcher in use: the platform's, unless a test installed another.
IProcessLauncher& processLauncher();

/// Installs `launcher` in place of the platform's; null puts the platform's
/// back. The caller keeps it alive while it is installed.
void setProcessLauncher(IProcessLauncher* launcher);

/// The platform's own launcher (defined by the platform's implementation).
IProcessLauncher& platformProcessLauncher();

/// The value of a "NAME=VALUE" environment text as a trace may show it: names
/// that look like they hold a secret (PASSWORD, TOKEN, SECRET, KEY,
/// CREDENTIAL, in any case) have their value replaced by "***".
std::string displayedValue(const std::string& name, const std::string& value);

}  // namespace NPlatform
