// Starting a do-nothing program through the process starter, with the host's
// environment and with 2,000 variables added to it, timed in the same
// iteration as a bare posix_spawn and waitpid of the same program with the
// same environment. "ratio" is starter over bare start in wall time;
// "cpu_ns_per_start" and "plain_cpu_ns_per_start" are the host's own CPU per
// start (the child's is not the host's), and "cpu_ratio" their ratio: what
// the starter adds to the start itself.

#include "runtime/run_program.h"

#include <benchmark/benchmark.h>

#include <log4cxx/logger.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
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

double processCpuSeconds() {
    timespec now;
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

/// One start by `start` beside one bare start of the same program with
/// `envp`, in alternating order, each timed in wall time and in the host's
/// own CPU.
void timeStartPaired(benchmark::State& state, const std::function<bool()>& start,
                     std::vector<char*>& envp) {
    using Clock = std::chrono::steady_clock;
    double wall[2] = {0, 0};
    double cpu[2] = {0, 0};
    bool startFirst = false;
    for (auto _ : state) {
        startFirst = !startFirst;
        double iterationWall = 0;
        for (int turn = 0; turn < 2; ++turn) {
            const int side = (turn == 0) == startFirst ? 0 : 1;
            const Clock::time_point began = Clock::now();
            const double cpuBegan = processCpuSeconds();
            const bool ran = side == 0 ? start() : bareStart(envp.data());
            const double cpuTaken = processCpuSeconds() - cpuBegan;
            const double wallTaken = std::chrono::duration<double>(Clock::now() - began).count();
            if (!ran)
                state.SkipWithError("program did not run");
            wall[side] += wallTaken;
            cpu[side] += cpuTaken;
            if (side == 0)
                iterationWall = wallTaken;
        }
        state.SetIterationTime(iterationWall);
    }
    const double starts = static_cast<double>(state.iterations());
    state.SetItemsProcessed(state.iterations());
    state.counters["ns_per_start"] = wall[0] * 1e9 / starts;
    state.counters["plain_ns_per_start"] = wall[1] * 1e9 / starts;
    state.counters["ratio"] = wall[1] > 0 ? wall[0] / wall[1] : 0;
    state.counters["cpu_ns_per_start"] = cpu[0] * 1e9 / starts;
    state.counters["plain_cpu_ns_per_start"] = cpu[1] * 1e9 / starts;
    state.counters["cpu_ratio"] = cpu[1] > 0 ? cpu[0] / cpu[1] : 0;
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

/// The environment a step's first run prepares, with `extra` variables
/// added, and the same texts as a bare start's pointer array.
struct TStepEnvironment {
    std::shared_ptr<const NMisc::CRunProgram::TPrepared> prepared;
    std::vector<char*> envp;
};

TStepEnvironment stepEnvironment(benchmark::State& state, int extra) {
    NMisc::CRunProgram first(silentLogger());
    first.record();
    if (!first.obtainCurrentEnvironment())
        state.SkipWithError("environment not read");
    for (int i = 0; i < extra; ++i)
        first.replaceVariable(extraName(i), extraValue(i));
    TStepEnvironment environment{first.prepared(), {}};
    for (const std::string& text : environment.prepared->block->texts())
        environment.envp.push_back(const_cast<char*>(text.c_str()));
    environment.envp.push_back(nullptr);
    return environment;
}

// A converter run as a step makes it: a fresh starter per child that takes
// over the environment the step's first run prepared, beside the same bare
// start. The second argument is 1 when the starter shares the prepared list
// (as the steps do) and 0 when it copies it: the starter's share must not
// grow with the variables it adopts.
void BM_AdoptedProcessStart(benchmark::State& state) {
    const int extra = static_cast<int>(state.range(0));
    const bool shared = state.range(1) != 0;
    TStepEnvironment environment = stepEnvironment(state, extra);
    const std::shared_ptr<const NMisc::CRunProgram::TPrepared>& prepared = environment.prepared;
    std::vector<char*>& envp = environment.envp;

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

/// A converter log for the lines below, removed at the end.
struct TConverterLog {
    TConverterLog() {
        char name[] = "/tmp/orb-bench-converter-XXXXXX";
        const int fd = ::mkstemp(name);
        if (fd >= 0)
            ::close(fd);
        path = name;
    }
    ~TConverterLog() { ::unlink(path.c_str()); }
    std::string path;
};

// The converter runs of a step as the steps make them, with an adopted
// environment of 200 or 2,000 added variables: the second argument 0 is the
// vylib2qyc line ("cmd /c" in the wrapped form, its output appended to the
// converter log, waited for), 1 the divez2er line ("ksh -c", output appended,
// started with a pipe on its input, the input closed and the child waited
// for). Beside the same bare start.
void BM_ConverterLineStart(benchmark::State& state) {
    const int extra = static_cast<int>(state.range(0));
    const bool piped = state.range(1) != 0;
    TStepEnvironment environment = stepEnvironment(state, extra);
    const std::shared_ptr<const NMisc::CRunProgram::TPrepared>& prepared = environment.prepared;
    std::vector<char*>& envp = environment.envp;
    const TConverterLog log;
    const std::string line =
        piped ? "ksh -c \"" + std::string(PROGRAM) + " -nostart >> " + log.path + " 2>&1\""
              : "cmd /c \"\\bin\\true -CentralLib=/w/Library/Library.qyc -Partition=gates "
                "-LogFile=\\w\\log\\vylib2qyc.log >> " +
                    log.path + " 2>&1\"";

    timeStartPaired(
        state,
        [&] {
            NMisc::CRunProgram starter(silentLogger());
            starter.adopt(prepared);
            if (!piped)
                return starter.runProgram(line, true, NMisc::CREATE_NO_WINDOW) &&
                       starter.exitCode == 0;
            std::unique_ptr<NMisc::CRunProgram::TProcess> process =
                starter.createProcess(line, 10000);
            return process && starter.closeProcessInput(process.get()) &&
                   starter.closeProcess(process.get(), NMisc::INFINITE_WAIT, 1) &&
                   starter.exitCode == 0;
        },
        envp);
}
BENCHMARK(BM_ConverterLineStart)
    ->Args({200, 0})
    ->Args({2000, 0})
    ->Args({200, 1})
    ->Args({2000, 1})
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

}  // namespace
