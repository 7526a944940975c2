// Starting a do-nothing program through the process starter, with the host's
// environment and with 2,000 variables added to it, timed in the same
// iteration as a bare posix_spawn and waitpid of the same program with the
// same environment. "ratio" is starter over bare start.

#include "runtime/run_program.h"

#include <benchmark/benchmark.h>

#include <log4cxx/logger.h>

#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <string>
#include <vector>

extern char** environ;

namespace {

const char* const PROGRAM = "/bin/true";

log4cxx::LoggerPtr silentLogger() {
    static const log4cxx::LoggerPtr logger = [] {
        log4cxx::LoggerPtr made = log4cxx::Logger::getLogger("bench.process_start");
        made->setLevel(log4cxx::Level::getOff());
        made->setAdditivity(false);
        return made;
    }();
    return logger;
}

std::string extraName(int i) { return "ORB_BENCH_EXTRA_" + std::to_string(i); }
std::string extraValue(int i) { return "/opt/bench/value/" + std::to_string(i) + ":/usr/lib"; }

bool bareStart(char* const* envp) {
    char* const argv[] = {const_cast<char*>(PROGRAM), nullptr};
    pid_t pid = -1;
    if (::posix_spawn(&pid, PROGRAM, nullptr, nullptr, argv, envp) != 0)
        return false;
    int status = 0;
    return ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void BM_ProcessStart(benchmark::State& state) {
    const int extra = static_cast<int>(state.range(0));
    NMisc::CRunProgram starter(silentLogger());
    if (!starter.obtainCurrentEnvironment())
        state.SkipWithError("environment not read");
    // The bare start gets the same texts, its pointer array made beforehand.
    std::vector<std::string> texts;
    for (char** entry = environ; *entry; ++entry)
        texts.emplace_back(*entry);
    for (int i = 0; i < extra; ++i) {
        starter.replaceVariable(extraName(i), extraValue(i));
        texts.push_back(extraName(i) + "=" + extraValue(i));
    }
    std::vector<char*> envp;
    for (std::string& text : texts)
        envp.push_back(&text[0]);
    envp.push_back(nullptr);

    using Clock = std::chrono::steady_clock;
    double starterSeconds = 0;
    double bareSeconds = 0;
    bool starterFirst = false;
    for (auto _ : state) {
        starterFirst = !starterFirst;
        double seconds[2] = {0, 0};
        for (int turn = 0; turn < 2; ++turn) {
            const bool isStarter = (turn == 0) == starterFirst;
            const Clock::time_point start = Clock::now();
            const bool ok = isStarter ? starter.runProgram(PROGRAM, true, NMisc::CREATE_NO_WINDOW) &&
                                            starter.exitCode == 0
                                      : bareStart(envp.data());
            seconds[isStarter ? 0 : 1] = std::chrono::duration<double>(Clock::now() - start).count();
            if (!ok)
                state.SkipWithError("program did not run");
        }
        starterSeconds += seconds[0];
        bareSeconds += seconds[1];
        state.SetIterationTime(seconds[0]);
    }
    const double runs = static_cast<double>(state.iterations());
    state.counters["us_per_start"] = starterSeconds * 1e6 / runs;
    state.counters["bare_us_per_start"] = bareSeconds * 1e6 / runs;
    state.counters["ratio"] = bareSeconds > 0 ? starterSeconds / bareSeconds : 0;
}
BENCHMARK(BM_ProcessStart)->Arg(0)->Arg(2000)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
