/*
 * Answers the process-launching interface from prepared scripts, without starting a real process.
 * Each start takes the next script and appends a record of the request, even when the script makes
 * that start fail. A piped start also hands back a child object that answers from its own script
 * and notes input, waits and termination in the launcher's records. The child only refers to those
 * records, so the launcher must outlive it.
 */
#include "platform/process_fake.h"

#include <boost/filesystem/operations.hpp>

#include <algorithm>

namespace NPlatform {

namespace {

const char* const FAKE_ERROR = "System error: 5 (Input/output error).";

// The script fixes the answers, while the record holds the state that changes, namely closed input
// and termination. The record is looked up by index on each use, because a later start can grow
// the vector and move its elements.
class CFakeChild : public IChildProcess {
public:
    CFakeChild(std::vector<TFakeRun>& runs_, std::size_t index_, TFakeScript script_)
        : runs(runs_), index(index_), script(std::move(script_)) {}

    EWait waitInitialized(std::uint32_t, std::string& errorText) override {
        if (script.initialization == EWait::Failed)
            errorText = script.initializationError;
        return script.initialization;
    }

    bool write(const char* data, std::size_t size, std::size_t& written,
               std::string& errorText) override {
        written = 0;
        if (script.writeFails || run().inputClosed) {
            errorText = "System error: 32 (Broken pipe).";
            return false;
        }
        // One write may take less than it was offered: with size 10 and writeLimit 4, written is 4
        // and the caller has to offer the other 6 in a further write.
        written = std::min(size, script.writeLimit);
        run().input.append(data, written);
        return true;
    }

    bool closeInput(std::string& errorText) override {
        if (script.closeInputFails || run().inputClosed) {
            errorText = FAKE_ERROR;
            return false;
        }
        run().inputClosed = true;
        return true;
    }

    // The time-out is noted but never waited for. After a successful terminate the child counts as
    // ended, whatever end the script gives.
    EWait wait(std::uint32_t milliseconds, std::string& errorText) override {
        run().waits.push_back(milliseconds);
        if (run().terminated)
            return EWait::Ready;
        if (script.end == EWait::Failed)
            errorText = FAKE_ERROR;
        return script.end;
    }

    bool terminate(std::uint32_t code, std::string& errorText) override {
        if (script.terminateFails) {
            errorText = FAKE_ERROR;
            return false;
        }
        run().terminated = true;
        run().terminationCode = code;
        return true;
    }

    bool exitCode(std::uint32_t& code, std::string& errorText) override {
        if (script.exitCodeFails) {
            errorText = FAKE_ERROR;
            return false;
        }
        // A terminated child reports the code passed to terminate. Otherwise the scripted code
        // shows only when the script's end is Ready; with any other end the child still counts as
        // running.
        if (run().terminated)
            code = run().terminationCode;
        else
            code = script.end == EWait::Ready ? script.exitCode : STILL_ACTIVE;
        return true;
    }

private:
    TFakeRun& run() { return runs[index]; }

    std::vector<TFakeRun>& runs;
    std::size_t index;
    TFakeScript script;
};

}  // namespace

CFakeProcessLauncher::CFakeProcessLauncher() { setProcessLauncher(this); }

CFakeProcessLauncher::~CFakeProcessLauncher() { setProcessLauncher(nullptr); }

TFakeScript CFakeProcessLauncher::nextScript() {
    if (scripts.empty())
        return TFakeScript();
    TFakeScript script = scripts.front();
    scripts.pop_front();
    return script;
}

// The returned reference lasts only until the next start, whose push_back may move the records.
TFakeRun& CFakeProcessLauncher::record(const TStartRequest& request, bool piped) {
    TFakeRun run;
    run.commandLine = request.commandLine;
    run.inheritEnvironment = request.inheritEnvironment;
    if (request.environment)
        run.environment = request.environment->texts();
    // With an error code, current_path does not throw; on failure the recorded directory is empty.
    boost::system::error_code error;
    run.workingDirectory = boost::filesystem::current_path(error).string();
    run.piped = piped;
    runs.push_back(run);
    return runs.back();
}

bool CFakeProcessLauncher::currentEnvironment(std::vector<std::string>& texts,
                                              std::string& errorText) {
    if (environmentFails) {
        errorText = FAKE_ERROR;
        return false;
    }
    // Appends, so texts the caller already holds stay in front.
    texts.insert(texts.end(), environmentTexts.begin(), environmentTexts.end());
    return true;
}

TRunResult CFakeProcessLauncher::run(const TStartRequest& request, bool wait) {
    const TFakeScript script = nextScript();
    const TFakeRun& run = record(request, false);
    TRunResult result;
    if (script.startFails) {
        result.errorText = script.startError;
        return result;
    }
    if (script.effect)
        script.effect(run);
    result.started = true;
    if (script.exitCodeFails) {
        result.errorText = FAKE_ERROR;
        return result;
    }
    result.exitCodeRead = true;
    // Without waiting, the child is reported as still running, even though the script already
    // knows its exit code.
    result.exitCode = wait ? script.exitCode : STILL_ACTIVE;
    return result;
}

TStartResult CFakeProcessLauncher::start(const TStartRequest& request) {
    TFakeScript script = nextScript();
    const TFakeRun& run = record(request, true);
    TStartResult result;
    if (script.startFails) {
        result.failure = script.pipedFailure;
        result.errorText = script.startError;
        return result;
    }
    if (script.effect)
        script.effect(run);
    result.child = std::make_unique<CFakeChild>(runs, runs.size() - 1, std::move(script));
    return result;
}

}  // namespace NPlatform
