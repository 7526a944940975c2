// Starting a do-nothing program through the process starter, with the host's
// environment and with 2,000 variables added to it, timed in the same
// iteration as a bare posix_spawn and waitpid of the same program with the
// same environment. "ratio" is starter over bare start.

#include "runtime/run_program.h"

#include "bench_paired.h"

#include <benchmark/benchmark.h>

#include <log4cxx/logger.h>

#include <spawn.h>
#include <sys/wait.h>

#include <functional>
#include <memory>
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

/// Whether the starter ran the do-nothing program to a clean end.
bool ran(NMisc::CRunProgram& starter) {
    return starter.runProgram(PROGRAM, true, NMisc::CREATE_NO_WINDOW) && starter.exitCode == 0;
}

/// One start by `start` beside one bare start of the same program with `envp`.
void timeStartPaired(benchmark::State& state, const std::function<bool()>& start,
                     std::vector<char*>& envp) {
    orb_bench::timePaired(
        state, 1, "start",
        [&] {
            if (!start())
                state.SkipWithError("program did not run");
        },
        [&] {
            if (!bareStart(envp.data()))
                state.SkipWithError("program did not run");
        });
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

    timeStartPaired(
        state, [&] { return ran(starter); }, envp);
}
BENCHMARK(BM_ProcessStart)->Arg(0)->Arg(2000)->UseManualTime()->Unit(benchmark::kMicrosecond);

// A converter run as a step makes it: a fresh starter per child that takes
// over the environment the step's first run prepared, beside the same bare
// start. The second argument is 1 when the starter shares the prepared list
// (as the steps do) and 0 when it copies it: the starter's share must not
// grow with the variables it adopts.
void BM_AdoptedProcessStart(benchmark::State& state) {
    const int extra = static_cast<int>(state.range(0));
    const bool shared = state.range(1) != 0;
    NMisc::CRunProgram first(silentLogger());
    first.record();
    if (!first.obtainCurrentEnvironment())
        state.SkipWithError("environment not read");
    for (int i = 0; i < extra; ++i)
        first.replaceVariable(extraName(i), extraValue(i));
    const std::shared_ptr<const NMisc::CRunProgram::TPrepared> prepared = first.prepared();
    std::vector<char*> envp;
    for (const std::string& text : prepared->block->texts())
        envp.push_back(const_cast<char*>(text.c_str()));
    envp.push_back(nullptr);

    timeStartPaired(
        state,
        [&] {
            NMisc::CRunProgram starter(silentLogger());
            if (shared)
                starter.adopt(prepared);
            else
                starter.adopt(*prepared);
            return ran(starter);
        },
        envp);
}
BENCHMARK(BM_AdoptedProcessStart)
    ->Args({200, 0})
    ->Args({200, 1})
    ->Args({2000, 0})
    ->Args({2000, 1})
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

}  // namespace
