/// A scripted stand-in for the process launcher: it starts nothing, records
/// what each child would have received, and answers as the test says.
#pragma once

#include "platform/process.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace NPlatform {

/// What one start received.
struct TFakeRun {
    std::string commandLine;
    bool inheritEnvironment = true;
    std::vector<std::string> environment;  // when not inherited
    std::string workingDirectory;          // the host's current directory at the start
    bool piped = false;
    std::string input;  // everything written to a piped child
    bool inputClosed = false;
    std::vector<std::uint32_t> waits;  // time-outs of the waits for its end
    bool terminated = false;
    std::uint32_t terminationCode = 0;
};

/// How one start answers. The defaults: started, ready at once, exit code 0.
struct TFakeScript {
    bool startFails = false;
    TStartResult::EFailure pipedFailure = TStartResult::PROCESS;  // which part of a piped start
    std::string startError = "System error: 2 (No such file or directory).";
    std::uint32_t exitCode = 0;
    bool exitCodeFails = false;
    EWait initialization = EWait::Ready;
    std::string initializationError;  // text of a failed initialization wait
    bool writeFails = false;
    std::size_t writeLimit = static_cast<std::size_t>(-1);  // bytes one write takes at most
    bool closeInputFails = false;
    EWait end = EWait::Ready;  // what every wait for the child's end answers
    bool terminateFails = false;
    /// Runs when the child "starts" (after recording), e.g. to leave the
    /// files a tool would have written.
    std::function<void(const TFakeRun&)> effect;
};

class CFakeProcessLauncher : public IProcessLauncher {
public:
    CFakeProcessLauncher();            // installs itself as the launcher in use
    ~CFakeProcessLauncher() override;  // puts the platform's launcher back
    CFakeProcessLauncher(const CFakeProcessLauncher&) = delete;
    CFakeProcessLauncher& operator=(const CFakeProcessLauncher&) = delete;

    /// One script per start, taken in order; the default script when empty.
    std::deque<TFakeScript> scripts;
    std::vector<TFakeRun> runs;

    /// What currentEnvironment answers.
    std::vector<std::string> environmentTexts;
    bool environmentFails = false;

    bool currentEnvironment(std::vector<std::string>& texts, std::string& errorText) override;
    TRunResult run(const TStartRequest& request, bool wait) override;
    TStartResult start(const TStartRequest& request) override;

private:
    TFakeScript nextScript();
    TFakeRun& record(const TStartRequest& request, bool piped);
};

}  // namespace NPlatform
