/// The process starter: runs the external tools as children of the host with
/// an environment that the caller prepares, and reports how they ended.
#pragma once

#include "platform/log_message.h"
#include "platform/process.h"

#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace NMisc {

/// The creation flag every caller passes: the child gets no console window.
/// (Children never get one here; the value is kept for the callers' lines.)
const std::uint32_t CREATE_NO_WINDOW = 0x08000000;

/// A wait without limit for closeProcess.
const std::uint32_t INFINITE_WAIT = NPlatform::WAIT_INFINITE;

class CRunProgram {
public:
    /// (name, value) pairs in list order; names compare without regard to case.
    using TEnvironment = std::list<std::pair<std::string, std::string>>;

    /// One child started by createProcess. It belongs to the caller; after
    /// closeProcess nothing of the child is left but the memory, which goes
    /// with the pointer.
    struct TProcess {
        std::unique_ptr<NPlatform::IChildProcess> child;
    };

    /// A message of the starter as its logger was given it.
    struct TMessage {
        log4cxx::LevelPtr level;
        std::string text;
    };
    /// An environment made once for many children: the list, its block, and
    /// what the starter logged while it was made.
    struct TPrepared {
        TEnvironment variables;
        std::shared_ptr<const NPlatform::CEnvironmentBlock> block;
        std::vector<TMessage> messages;
    };

    /// Every message of the starter goes to `logger`.
    explicit CRunProgram(log4cxx::LoggerPtr logger);

    /// From now on the messages of the calls that make the environment are
    /// kept as well, for `prepared`.
    void record();
    /// The environment as it stands, its block made, with the messages kept
    /// since `record`.
    std::shared_ptr<const TPrepared> prepared() const;
    /// Takes over a prepared environment and logs again what its making
    /// logged: each child's run tells of its environment as it did when the
    /// environment was made for that run alone.
    void adopt(const TPrepared& environment);
    /// The same, sharing the prepared list and block instead of copying
    /// them: a starter made per child reads the list of a few thousand
    /// variables, and copies it only when it is changed.
    void adopt(std::shared_ptr<const TPrepared> environment);
    /// One message to the starter's logger, kept while recording.
    void note(const log4cxx::LevelPtr& level, const std::string& text);

    /// Replaces the list by the host process's environment, in its order;
    /// texts without a name are skipped with a warning. False (and an empty
    /// list) when the environment cannot be read.
    bool obtainCurrentEnvironment();

    /// Removes every entry of that name (any case) and appends (name, value).
    void replaceVariable(const std::string& name, const std::string& value);

    /// Puts `value` in front of the value of each entry of that name (any
    /// case), keeping the entries' names and places; appends (name, value)
    /// when there is none.
    /// Nothing goes between the two texts: callers end `value` with the list
    /// separator.
    void pushValueFront(const std::string& name, const std::string& value);

    /// The first entry whose name equals `name` without regard to case.
    TEnvironment::iterator findVariable(const std::string& name);

    /// "name=value\0" per entry in list order, then one more "\0"; none for
    /// an empty list (the child then inherits the host's environment).
    std::unique_ptr<std::vector<char>> createEnvironmentBlock() const;

    /// Starts the command line and, with `wait`, waits without limit for the
    /// child's end. True when the child was started and its exit code read
    /// (then in exitCode). `creationFlags` are accepted for the callers' sake.
    bool runProgram(const std::string& commandLine, bool wait, std::uint32_t creationFlags);

    /// Starts the command line with a pipe on its standard input and waits up
    /// to `initializationWait` ms for it to get ready. None when it cannot be
    /// started or does not get ready in time (it is then ended, not waited for
    /// without limit).
    std::unique_ptr<TProcess> createProcess(const std::string& commandLine,
                                            std::uint32_t initializationWait);

    /// One write to the child's input; `written` receives what it took.
    bool writeToProcess(TProcess* process, const char* data, unsigned long size,
                        unsigned long* written);

    /// Closes the child's input, so that it reads the end of its input.
    bool closeProcessInput(TProcess* process);

    /// Waits up to `timeout` ms (INFINITE_WAIT: no limit) for the child's end,
    /// terminates it with `terminationCode` when the time passes, reads its
    /// exit code into exitCode and closes what is left of it. False on a
    /// time-out or any failure.
    bool closeProcess(TProcess* process, std::uint32_t timeout, std::uint32_t terminationCode);

    const TEnvironment& environment() const { return listed(); }
    const log4cxx::LoggerPtr& getLogger() const { return logger; }

    /// The exit code of the last child; 0 at construction and when a run begins.
    std::uint32_t exitCode = 0;

private:
    NPlatform::TStartRequest makeRequest(const std::string& commandLine) const;
    /// Logs (and keeps, while recording) the messages of an adopted
    /// environment's making, in order.
    void replay(const std::vector<TMessage>& messages);
    /// `note` with the logger's answer for the level already asked.
    void note(const log4cxx::LevelPtr& level, const std::string& text, bool taken);
    void traceEnvironment() const;
    /// The list in force: the adopted one until a change makes it our own.
    const TEnvironment& listed() const { return shared ? shared->variables : variables; }
    /// Copies the adopted list, before a change; the block stays until the
    /// change itself drops it.
    void ownVariables();

    log4cxx::LoggerPtr logger;
    TEnvironment variables;
    // An adopted environment, read in place of `variables` while it is set.
    std::shared_ptr<const TPrepared> shared;
    bool recording = false;
    std::vector<TMessage> recorded;
    // The children's environment made from `variables`; dropped on every
    // change and whenever an entry is handed out for changing.
    mutable std::shared_ptr<const NPlatform::CEnvironmentBlock> block;
};

}  // namespace NMisc
