/*
 * Prepares an environment for child processes, starts them through the platform's process launcher
 * and reports their end. The variables live either in the starter's own list or in a prepared one
 * shared with other starters, and listed() picks the one in force. A change first copies a shared
 * list and drops the cached block, which the next start builds again. A child is either run in one
 * call by runProgram, or started by createProcess, fed by writeToProcess and ended by
 * closeProcess.
 */
#include "runtime/run_program.h"

#include "runtime/misc.h"

#include <algorithm>
#include <cctype>
#include <vector>

namespace NMisc {

namespace {

/// Equal without regard to case, compared in place.
bool sameName(const std::string& a, const std::string& b) {
    // Equal lengths are checked first, so the loop can index both strings with one counter.
    if (a.size() != b.size())
        return false;
    // The casts matter because toupper is undefined for negative values other than EOF, which a
    // plain char above 127 may be.
    for (std::string::size_type i = 0; i < a.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(a[i])) !=
            std::toupper(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

}  // namespace

CRunProgram::CRunProgram(log4cxx::LoggerPtr logger_) : logger(std::move(logger_)) {}

// Starts a fresh recording; messages kept by an earlier call are discarded.
void CRunProgram::record() {
    recording = true;
    recorded.clear();
}

// Takes a snapshot that later changes to this starter do not alter. The empty command line is only
// a means to make makeRequest build or reuse the block. With an empty list the block stays null,
// and children started from the snapshot inherit the host's environment.
std::shared_ptr<const CRunProgram::TPrepared> CRunProgram::prepared() const {
    auto environment = std::make_shared<TPrepared>();
    environment->variables = listed();
    if (!listed().empty())
        environment->block = makeRequest(std::string()).environment;
    environment->messages = recorded;
    return environment;
}

// Copies the list, so this starter owns it at once. The shared pointer has to go, since listed()
// would otherwise keep reading the earlier environment.
void CRunProgram::adopt(const TPrepared& environment) {
    replay(environment.messages);
    shared.reset();
    variables = environment.variables;
    block = environment.block;
}

// The pointer must not be null, as it is read without a test. The own list is emptied because the
// shared one is read in its place.
void CRunProgram::adopt(std::shared_ptr<const TPrepared> environment) {
    replay(environment->messages);
    variables.clear();
    block = environment->block;
    // The move comes last because it empties the pointer that the lines above read from.
    shared = std::move(environment);
}

// Has to run before a change to `variables`; without it the change would go to a list that
// listed() does not read. Other starters sharing the prepared list keep it unchanged.
void CRunProgram::ownVariables() {
    if (!shared)
        return;
    // The copy precedes the reset, which may free the prepared environment if this was its last
    // owner.
    variables = shared->variables;
    shared.reset();
}

void CRunProgram::replay(const std::vector<TMessage>& messages) {
    // Whether the logger takes a level is asked once per run of messages of
    // that level: a starter made per child replays the same messages, and
    // an environment of a few thousand variables has as many.
    const log4cxx::Level* asked = nullptr;
    bool taken = false;
    for (const TMessage& message : messages) {
        // Levels are compared by pointer. The sequence debug, debug, warn, debug asks the logger
        // three times, not four.
        if (message.level.get() != asked) {
            asked = message.level.get();
            taken = logger && logger->isEnabledFor(message.level);
        }
        note(message.level, message.text, taken);
    }
}

void CRunProgram::note(const log4cxx::LevelPtr& level, const std::string& text) {
    note(level, text, logger && logger->isEnabledFor(level));
}

void CRunProgram::note(const log4cxx::LevelPtr& level, const std::string& text, bool taken) {
    // Kept even when this logger refuses the level, because the starter that replays it may have a
    // logger that takes it.
    if (recording)
        recorded.push_back(TMessage{level, text});
    if (taken)
        zon_common::log4zon::forcedLog(logger, level, text, LOG4CXX_LOCATION);
}

bool CRunProgram::obtainCurrentEnvironment() {
    note(log4cxx::Level::getDebug(), "Process starter: obtaining current environment: ");
    // Everything is cleared before the read, so a failure leaves an empty list, with which a later
    // start would inherit the host's environment.
    block.reset();
    shared.reset();
    variables.clear();
    std::vector<std::string> texts;
    std::string errorText;
    if (!NPlatform::processLauncher().currentEnvironment(texts, errorText)) {
        note(log4cxx::Level::getError(),
             "Process starter: environment cannot be loaded. " + errorText);
        return false;
    }
    for (const std::string& text : texts) {
        // Splits at the first '=' only: "OPTS=a=b" becomes the name OPTS with the value "a=b", and
        // "X=" gives X an empty value.
        const std::string::size_type separator = text.find('=');
        if (separator == std::string::npos) {
            note(log4cxx::Level::getWarn(),
                 "The key/val separator not found for the following variable definition: '" + text +
                     "'.");
            continue;
        }
        // An entry such as "=X:=dir" would have an empty name. It is skipped, and the rest are
        // still read.
        if (separator == 0) {
            note(log4cxx::Level::getWarn(),
                 "Variable name is invalid (key/val separator is the first character) for the "
                 "following variable definition: '" +
                     text + "'.");
            continue;
        }
        variables.emplace_back(text.substr(0, separator), text.substr(separator + 1));
    }
    return true;
}

// The new entry goes to the end, whatever place the old ones had. With Path=a, PATH=b, X=1,
// setting path to c leaves X=1, path=c.
void CRunProgram::replaceVariable(const std::string& name, const std::string& value) {
    note(log4cxx::Level::getDebug(), "Process starter: setting variable: " + name + "=" + value);
    // Every entry of the name goes: the host's environment may hold it in
    // several cases (tvx_home and TVX_HOME), and a stale one left behind
    // could be the one the child reads.
    ownVariables();
    // The cached block still holds the old texts; kept, it would be passed to the next child in
    // spite of the change.
    block.reset();
    variables.remove_if(
        [&name](const TEnvironment::value_type& entry) { return sameName(entry.first, name); });
    variables.emplace_back(name, value);
}

void CRunProgram::pushValueFront(const std::string& name, const std::string& value) {
    note(log4cxx::Level::getDebug(),
         "Process starter: pushing value to front: " + name + "=" + value + "$" + name);
    // Each entry of the name gets the value, whichever of its cases the
    // child reads.
    ownVariables();
    block.reset();
    bool found = false;
    for (TEnvironment::value_type& entry : variables)
        if (sameName(entry.first, name)) {
            // The texts are joined as they are: pushing "/new:" onto "/old" gives "/new:/old".
            entry.second = value + entry.second;
            found = true;
        }
    if (!found)
        variables.emplace_back(name, value);
}

// Returns the end iterator of the list when no entry matches. Even a mere lookup copies a shared
// list and drops the block. Edits through the iterator must be finished before the next start,
// since that start caches a block which a later edit through the iterator would not drop. Adopting
// or reading an environment anew invalidates the iterator.
CRunProgram::TEnvironment::iterator CRunProgram::findVariable(const std::string& name) {
    // The entry handed out may be changed through it.
    ownVariables();
    block.reset();
    return std::find_if(
        variables.begin(), variables.end(),
        [&name](const TEnvironment::value_type& entry) { return sameName(entry.first, name); });
}

std::unique_ptr<std::vector<char>> CRunProgram::createEnvironmentBlock() const {
    // Null rather than a block with only the final zero, because the empty list means inheriting.
    if (listed().empty())
        return nullptr;
    auto made = std::make_unique<std::vector<char>>();
    for (const auto& entry : listed()) {
        made->insert(made->end(), entry.first.begin(), entry.first.end());
        made->push_back('=');
        made->insert(made->end(), entry.second.begin(), entry.second.end());
        made->push_back('\0');
    }
    // Closes the whole block. A=1 and B=2 give "A=1\0B=2\0\0", nine bytes, in which the last zero
    // reads as an empty text.
    made->push_back('\0');
    return made;
}

// Const, yet it fills the mutable cache `block` on the first request with a non-empty list. An
// adopted block is already there and is used as it is.
NPlatform::TStartRequest CRunProgram::makeRequest(const std::string& commandLine) const {
    NPlatform::TStartRequest request;
    request.commandLine = commandLine;
    request.inheritEnvironment = listed().empty();
    if (!request.inheritEnvironment) {
        // Built once and kept until the list changes: a starter runs a tool
        // per symbol with the same few thousand variables.
        if (!block) {
            // The block's texts, as process creation reads them: up to the
            // empty one.
            const std::unique_ptr<std::vector<char>> bytes = createEnvironmentBlock();
            std::vector<std::string> texts;
            texts.reserve(listed().size());
            std::vector<char>::const_iterator text = bytes->cbegin();
            // Each pass takes the text up to its zero and steps over it. For "A=1\0B=2\0\0" it
            // collects two texts and stops at the ninth byte.
            while (text != bytes->cend() && *text != '\0') {
                const std::vector<char>::const_iterator end = std::find(text, bytes->cend(), '\0');
                texts.emplace_back(text, end);
                text = end + 1;
            }
            // Held as a shared pointer to const, so requests, prepared environments and other
            // starters can use one block without copying it.
            block = std::make_shared<const NPlatform::CEnvironmentBlock>(std::move(texts));
        }
        request.environment = block;
    }
    return request;
}

void CRunProgram::traceEnvironment() const {
    // Leaving early spares the copy and the sort below on each start when tracing is off.
    if (!logger || !logger->isTraceEnabled())
        return;
    LOG4CXX_TRACE(logger, "Environment passed for creating process:");
    // A copy is sorted because the block follows the order of the real list. The stable sort
    // leaves names that compare equal in list order, so the trace still shows which of them comes
    // first.
    std::vector<TEnvironment::value_type> sorted(listed().begin(), listed().end());
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const TEnvironment::value_type& a, const TEnvironment::value_type& b) {
                         return NComponent::lessNoCase(a.first, b.first);
                     });
    for (const auto& entry : sorted)
        LOG4CXX_TRACE(logger,
                      "    Variable: " << entry.first << "="
                                       << NPlatform::displayedValue(entry.first, entry.second));
}

bool CRunProgram::runProgram(const std::string& commandLine, bool wait,
                             std::uint32_t /*creationFlags*/) {
    LOG4CXX_DEBUG(logger, "Process starter: creating process: '" << commandLine << "'");
    // Reset before the first return, so a failed run does not leave the code of an earlier child.
    // 0 alone is thus no sign of success; the return value has to be checked too.
    exitCode = 0;
    if (commandLine.empty()) {
        LOG4CXX_ERROR(logger, "Process starter: process cannot be created - empty command");
        return false;
    }
    traceEnvironment();
    const NPlatform::TStartRequest request = makeRequest(commandLine);
    LOG4CXX_DEBUG(logger, "Create process: " << commandLine);
    const NPlatform::TRunResult run = NPlatform::processLauncher().run(request, wait);
    if (!run.started) {
        LOG4CXX_ERROR(logger, "Process starter: process cannot be created. " << run.errorText);
        return false;
    }
    LOG4CXX_DEBUG(logger, "Process starter: process created successfully; "
                              << "waiting until child process exits...");
    // The result tells whether the child was started and its code read, not whether the tool
    // succeeded: a child ending with code 3 gives true and exitCode 3.
    bool result = true;
    if (run.exitCodeRead) {
        exitCode = run.exitCode;
    } else {
        LOG4CXX_ERROR(logger, "Process starter: process exited, but return code cannot be obtained."
                                  << " Reason: " << run.errorText);
        result = false;
    }
    LOG4CXX_DEBUG(logger, "Process starter: cleanup.");
    LOG4CXX_DEBUG(logger, "Process starter: all done.");
    return result;
}

// Does not set exitCode itself on a normal start; closeProcess does that later. The time-out path
// calls closeProcess and so changes it as well.
std::unique_ptr<CRunProgram::TProcess> CRunProgram::createProcess(
    const std::string& commandLine, std::uint32_t initializationWait) {
    LOG4CXX_DEBUG(logger, "Piped process starter: creating process: '" << commandLine << "'");
    if (commandLine.empty()) {
        LOG4CXX_ERROR(logger, "Piped process starter: process cannot be created - empty command");
        return nullptr;
    }
    traceEnvironment();
    NPlatform::TStartResult started = NPlatform::processLauncher().start(makeRequest(commandLine));
    // Each failure kind has its own message and returns null; only NONE goes on to take over the
    // child.
    switch (started.failure) {
    case NPlatform::TStartResult::NONE:
        break;
    case NPlatform::TStartResult::INPUT_PIPE:
        LOG4CXX_ERROR(logger, "Piped process starter: cannot create reading pipe.");
        return nullptr;
    case NPlatform::TStartResult::OUTPUT_PIPE:
        LOG4CXX_ERROR(logger, "Piped process starter: cannot create writing pipe.");
        return nullptr;
    case NPlatform::TStartResult::PROCESS:
        LOG4CXX_ERROR(logger, "Piped process starter: process cannot be created. Reason: "
                                  << started.errorText);
        return nullptr;
    }
    auto process = std::make_unique<TProcess>();
    process->child = std::move(started.child);
    LOG4CXX_DEBUG(logger, "Piped process starter: process created successfully; "
                              << "waiting until it has finished its initialization, up to "
                              << initializationWait << " milliseconds...");
    std::string errorText;
    switch (process->child->waitInitialized(initializationWait, errorText)) {
    case NPlatform::EWait::Ready:
        break;
    case NPlatform::EWait::TimedOut:
        LOG4CXX_ERROR(logger, "Piped process starter:"
                                  << " process has not finished its initialization after: "
                                  << initializationWait << " milliseconds.");
        // Closing the input comes before the wait, so that a child reading its input can see the
        // end and finish by itself. With a wait of 5000 ms the caller may be held for about 10
        // seconds in all.
        closeProcessInput(process.get());
        // A child that never gets ready is given as long again to end once
        // its input is closed, and is then terminated: the host's thread
        // must not hang on it.
        closeProcess(process.get(), initializationWait, 1);
        return nullptr;
    // A failed wait is not treated as a failed start: it is logged when there is a reason, and the
    // caller still receives the process and has to close it.
    case NPlatform::EWait::Failed:
        if (!errorText.empty())
            LOG4CXX_ERROR(logger, "Piped process starter:"
                                      << " process initialization failed."
                                      << " Reason: " << errorText);
        break;
    }
    LOG4CXX_DEBUG(logger, "Piped process starter: restoring Std handles.");
    return process;
}

bool CRunProgram::writeToProcess(TProcess* process, const char* data, unsigned long size,
                                 unsigned long* written) {
    // Zeroed up front, so the early return for a missing or closed child reports 0 bytes.
    // `written` may be null.
    if (written)
        *written = 0;
    if (!process || !process->child)
        return false;
    std::size_t count = 0;
    std::string errorText;
    const bool ok = process->child->write(data, size, count, errorText);
    // The count is passed on even when the write failed. The error text is not logged, so the
    // caller has only the result and the count.
    if (written)
        *written = static_cast<unsigned long>(count);
    return ok;
}

// False for a null process or one already closed. The TProcess keeps its child, which closeProcess
// still has to end.
bool CRunProgram::closeProcessInput(TProcess* process) {
    if (!process || !process->child)
        return false;
    std::string errorText;
    return process->child->closeInput(errorText);
}

bool CRunProgram::closeProcess(TProcess* process, std::uint32_t timeout,
                               std::uint32_t terminationCode) {
    // A second close of the same process stops here and leaves exitCode as the first one set it.
    if (!process || !process->child)
        return false;
    LOG4CXX_DEBUG(logger, "Piped process close: waiting until child process exits...");
    exitCode = 0;
    bool result = true;
    NPlatform::IChildProcess& child = *process->child;
    std::string errorText;
    // A wait that failed is handled like one that timed out: the child is terminated in both
    // cases.
    if (child.wait(timeout, errorText) != NPlatform::EWait::Ready) {
        LOG4CXX_ERROR(logger, "Piped process close: time-out interval elapsed: "
                                  << timeout << " milliseconds.");
        LOG4CXX_DEBUG(logger, "Piped process close: attempting to terminate such a process...");
        errorText.clear();
        if (!child.terminate(terminationCode, errorText))
            LOG4CXX_ERROR(logger, "Piped process close: process cannot be terminated."
                                      << " Reason: " << errorText);
        result = false;
    }
    // The code is read after a termination too, but the result stays false then, so a caller can
    // tell a forced end from a normal one.
    std::uint32_t code = 0;
    errorText.clear();
    if (child.exitCode(code, errorText)) {
        exitCode = code;
    } else {
        LOG4CXX_ERROR(logger,
                      "Piped process close: process exited, but return code cannot be obtained."
                          << " Reason: " << errorText);
        result = false;
    }
    LOG4CXX_DEBUG(logger, "Piped process close: cleanup.");
    // Comes after the last use of `child`, which refers to the object freed here. The empty
    // pointer is what makes later calls on this process return false.
    process->child.reset();
    LOG4CXX_DEBUG(logger, "Piped process close: all done.");
    return result;
}

}  // namespace NMisc
