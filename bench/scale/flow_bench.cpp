// The scale benchmark: the whole sample flow through orb2ruk-host over a
// generated library at two sizes 10x apart (1,000 and 10,000 parts; 10,000
// and 100,000 symbols in the component tree, of which the parts' 1,000 and
// 10,000 are exported and converted), with the stand-in converters in their
// minimal mode. Per step it prints the time, the cost per item at both
// sizes, their ratio and the host's peak resident memory during the step.
// Beside it, the cost of one converter run through the component's process
// starter against a bare posix_spawn of the same do-nothing program.
//
//   orb2ruk_scale_bench [--scale_parts=N] [--benchmark_repetitions=R] [benchmark options]
//
// Generated libraries and working directories go below $TMPDIR (or /tmp)
// and are removed afterwards.

#include "library_generator.h"

#include "capture_appender.h"
#include "runtime/run_program.h"
#include "symbols/symbols_export.h"

#include <benchmark/benchmark.h>

#include <log4cxx/logger.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <map>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using orb_scale::TGeneratedLibrary;
using orb_scale::TLibrarySize;

int g_smallParts = 1000;

struct TStepRecord {
    std::string name;
    std::string items;  // what the cost is counted per
    double seconds = 0;
    long peakKiB = 0;   // the host's peak resident memory during the step
    double ownCpu = 0;  // CPU seconds of the host itself (the component's own work)
};

struct TFlowRun {
    TGeneratedLibrary library;
    std::vector<TStepRecord> steps;
    double seconds = 0;
};

// Every run of each size, for the table after the benchmarks.
std::map<int, std::vector<TFlowRun>> g_runs;

fs::path scratchRoot() {
    const char* tmp = std::getenv("TMPDIR");
    return fs::path(tmp && *tmp ? tmp : "/tmp");
}

fs::path makeScratch(const std::string& stem) {
    for (int attempt = 0;; ++attempt) {
        const fs::path dir = scratchRoot() / (stem + "-" + std::to_string(::getpid()) + "-" +
                                              std::to_string(attempt));
        if (fs::create_directory(dir))
            return dir;
    }
}

/// Removes the scratch directory when it goes.
struct TScratch {
    fs::path dir;
    explicit TScratch(const std::string& stem) : dir(makeScratch(stem)) {}
    ~TScratch() {
        std::error_code error;
        fs::remove_all(dir, error);
    }
};

long readPeakKiB(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.compare(0, 6, "VmHWM:") == 0)
            return std::atol(line.c_str() + 6);
    return 0;
}

/// CPU seconds the process's threads ran so far (the scheduler's count, in
/// nanoseconds; the children's runs are not in it).
double readOwnCpu(pid_t pid) {
    double seconds = 0;
    std::error_code error;
    for (fs::directory_iterator it("/proc/" + std::to_string(pid) + "/task", error), end;
         !error && it != end; it.increment(error)) {
        std::ifstream schedstat(it->path() / "schedstat");
        unsigned long long ns = 0;
        if (schedstat >> ns)
            seconds += ns / 1e9;
    }
    return seconds;
}

/// Lets the peak resident memory start again from the current one.
void resetPeak(pid_t pid) {
    std::ofstream("/proc/" + std::to_string(pid) + "/clear_refs") << "5";
}

std::vector<char*> environmentWith(std::vector<std::string>& storage,
                                   const std::map<std::string, std::string>& replaced) {
    for (char** entry = environ; *entry; ++entry) {
        const std::string text = *entry;
        const std::string name = text.substr(0, text.find('='));
        if (!replaced.count(name))
            storage.push_back(text);
    }
    for (const auto& variable : replaced)
        storage.push_back(variable.first + "=" + variable.second);
    std::vector<char*> pointers;
    for (std::string& text : storage)
        pointers.push_back(&text[0]);
    pointers.push_back(nullptr);
    return pointers;
}

/// One run of the flow script over a fresh library of `parts` parts.
TFlowRun runFlow(int parts, const fs::path& scratch) {
    TLibrarySize size;
    size.parts = parts;
    size.symbols = parts * 10;
    TFlowRun run;
    run.library = orb_scale::generateLibrary((scratch / "generated").string(), size);
    const fs::path wdir = scratch / "wdir";
    const fs::path scenario = scratch / "scenario";
    std::ofstream(scenario) << "* minimal\n";

    const char* path = std::getenv("PATH");
    std::vector<std::string> envStorage;
    std::vector<char*> env = environmentWith(
        envStorage, {{"NEB_HOME", ORB_SCALE_NEB_HOME},
                     {"PATH", std::string(ORB_SCALE_TOOLS) + ":" + (path ? path : "/usr/bin:/bin")},
                     {"ORB_TOOL_SCENARIO", scenario.string()}});
    env.erase(std::remove_if(env.begin(), env.end(), [](char* entry) {
                  return entry && std::strncmp(entry, "ORB_TOOL_TRACE=", 15) == 0;
              }), env.end());

    std::vector<std::string> args = {ORB_SCALE_HOST, "--wdir", wdir.string(), "--library",
                                     run.library.root, "--zon-bin", ORB_SCALE_TOOLS, "--korm",
                                     ORB_SCALE_KORM, "--tvx-home-name", "tvx", ORB_SCALE_FLOW,
                                     run.library.root, wdir.string(), run.library.excludedSymbols};
    std::vector<char*> argv;
    for (std::string& arg : args)
        argv.push_back(&arg[0]);
    argv.push_back(nullptr);

    int toChild[2], fromChild[2];
    if (::pipe2(toChild, O_CLOEXEC) != 0 || ::pipe2(fromChild, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
    const fs::path stderrFile = scratch / "host.stderr";
    const int errFd = ::open(stderrFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, toChild[0], 0);
    posix_spawn_file_actions_adddup2(&actions, fromChild[1], 1);
    posix_spawn_file_actions_adddup2(&actions, errFd, 2);
    pid_t pid = 0;
    const int spawned = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), env.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(toChild[0]);
    ::close(fromChild[1]);
    ::close(errFd);
    if (spawned != 0)
        throw std::runtime_error(std::string("cannot start the host: ") + std::strerror(spawned));

    FILE* marks = ::fdopen(fromChild[0], "r");
    const auto answer = [&] { return ::write(toChild[1], "\n", 1) == 1; };
    const auto flowStart = std::chrono::steady_clock::now();
    auto stepStart = flowStart;
    double cpuStart = 0;
    char buffer[4096];
    while (std::fgets(buffer, sizeof buffer, marks)) {
        std::string line(buffer);
        if (!line.empty() && line.back() == '\n')
            line.pop_back();
        const std::string begin = "orb-scale: begin ", end = "orb-scale: end ";
        if (line.compare(0, begin.size(), begin) == 0) {
            resetPeak(pid);
            cpuStart = readOwnCpu(pid);
            stepStart = std::chrono::steady_clock::now();
        } else if (line.compare(0, end.size(), end) == 0) {
            const auto stepEnd = std::chrono::steady_clock::now();
            TStepRecord record;
            record.ownCpu = readOwnCpu(pid) - cpuStart;
            std::istringstream fields(line.substr(end.size()));
            fields >> record.items >> record.name;
            record.seconds = std::chrono::duration<double>(stepEnd - stepStart).count();
            record.peakKiB = readPeakKiB(pid);
            run.steps.push_back(record);
        } else {
            continue;
        }
        if (!answer())
            break;
    }
    std::fclose(marks);
    ::close(toChild[1]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - flowStart).count();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::ifstream err(stderrFile);
        std::string text, line;
        while (std::getline(err, line))
            if (line.find("ERROR") != std::string::npos || line.find("failed") != std::string::npos)
                text += line + "\n";
        throw std::runtime_error("the flow failed (status " + std::to_string(status) + "):\n" +
                                 text.substr(0, 4000));
    }
    return run;
}

double itemsOf(const TGeneratedLibrary& library, const std::string& items) {
    if (items == "parts")
        return library.parts;
    if (items == "geometries")
        return library.geometries;
    if (items == "symbols")
        return library.symbols;
    if (items == "converted")
        return library.usedSymbols;
    return 1;  // fixed
}

void BM_Flow(benchmark::State& state) {
    const int parts = static_cast<int>(state.range(0)) * g_smallParts;
    for (auto _ : state) {
        state.PauseTiming();
        auto scratch = std::make_unique<TScratch>("orb-scale");
        state.ResumeTiming();
        try {
            TFlowRun run = runFlow(parts, scratch->dir);
            state.PauseTiming();
            scratch.reset();  // a few hundred thousand files: not the flow's time
            long peak = 0;
            for (const TStepRecord& step : run.steps)
                peak = std::max(peak, step.peakKiB);
            state.counters["parts"] = run.library.parts;
            state.counters["symbols"] = run.library.symbols;
            state.counters["peak_MiB"] = peak / 1024.0;
            state.counters["disk_MiB"] = run.library.bytesOnDisk / 1048576.0;
            state.counters["per_part_ms"] = run.seconds * 1e3 / run.library.parts;
            g_runs[parts].push_back(std::move(run));
            state.ResumeTiming();
        } catch (const std::exception& error) {
            state.SkipWithError(error.what());
            break;
        }
    }
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// ---- one converter run: the component's starter against a bare start ---------

const std::string DO_NOTHING_SCRIPT = "exit\n";

std::string doNothingTool() { return std::string(ORB_SCALE_TOOLS) + "/divez2er.exe"; }

// Seconds per run of either way, for the ratio after the benchmarks.
double g_bareRun = 0;
double g_starterRun = 0;

/// The least a caller can do: the program started with a pipe as its input
/// and its output appended to a log, the script written, the end waited for.
bool bareRun(const std::string& tool, const std::string& log) {
    std::string program = tool, option = "-nostart";
    char* argv[] = {&program[0], &option[0], nullptr};
    int input[2];
    if (::pipe2(input, O_CLOEXEC) != 0)
        return false;
    const int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out, 1);
    posix_spawn_file_actions_adddup2(&actions, out, 2);
    pid_t pid = 0;
    const int error = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(input[0]);
    ::close(out);
    if (error != 0) {
        ::close(input[1]);
        return false;
    }
    const bool written = ::write(input[1], DO_NOTHING_SCRIPT.data(), DO_NOTHING_SCRIPT.size()) ==
                         static_cast<ssize_t>(DO_NOTHING_SCRIPT.size());
    ::close(input[1]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return written && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

/// The same program as a symbol step runs it: the process starter with the
/// host's environment and two replaced variables, the step's command line,
/// the script written through the pipe, the end waited for.
bool starterRun(const log4cxx::LoggerPtr& logger, const std::string& commandLine,
                const std::string& workDir) {
    NMisc::CRunProgram starter(logger);
    starter.obtainCurrentEnvironment();
    starter.replaceVariable("TVX_LOCATION_MAP", "\"/libs/location_map\"");
    starter.replaceVariable("TVX_WD", "\"" + workDir + "\"");
    auto process = starter.createProcess(commandLine, NComponent::DIVEZ2ER_INITIALIZATION_WAIT);
    if (!process)
        return false;
    unsigned long written = 0;
    const bool handedOver = starter.writeToProcess(process.get(), DO_NOTHING_SCRIPT.data(),
                                                   static_cast<unsigned long>(DO_NOTHING_SCRIPT.size()),
                                                   &written);
    starter.closeProcessInput(process.get());
    return starter.closeProcess(process.get(), NMisc::INFINITE_WAIT, 1) && handedOver &&
           starter.exitCode == 0;
}

/// One iteration: a bare run and a run through the starter, in turns, so
/// that the load of the machine falls on both alike. Counters: the time of
/// one run either way and their ratio.
void BM_ConverterRun(benchmark::State& state) {
    TScratch scratch("orb-scale-runs");
    const std::string tool = doNothingTool();
    const std::string log = (scratch.dir / "converter.log").string();
    // As in the host: every message of the starter made and handed to an
    // appender (which drops it).
    log4cxx::LoggerPtr logger = log4cxx::Logger::getLogger("scale.starter");
    logger->setLevel(log4cxx::Level::getDebug());
    logger->setAdditivity(false);
    logger->removeAllAppenders();
    logger->addAppender(log4cxx::AppenderPtr(new orb2ruk_host::CCallbackAppender(
        [](const std::string&, const std::string&, const std::string&) {})));
    const std::string commandLine = NComponent::makeDivezCommandLine(tool, log);
    std::vector<double> bare, started;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        const bool bareDone = bareRun(tool, log);
        const auto t1 = std::chrono::steady_clock::now();
        const bool starterDone = starterRun(logger, commandLine, scratch.dir.string());
        const auto t2 = std::chrono::steady_clock::now();
        if (!bareDone || !starterDone) {
            state.SkipWithError("the do-nothing converter did not run");
            break;
        }
        bare.push_back(std::chrono::duration<double>(t1 - t0).count());
        started.push_back(std::chrono::duration<double>(t2 - t1).count());
    }
    if (bare.empty())
        return;
    // Medians: a run that the machine's load held up says nothing of either way.
    g_bareRun = median(bare);
    g_starterRun = median(started);
    state.counters["bare_us"] = g_bareRun * 1e6;
    state.counters["starter_us"] = g_starterRun * 1e6;
    state.counters["ratio"] = g_starterRun / g_bareRun;
}

// ---- the table -----------------------------------------------------------------

/// Spread of the runs of one size: (max - min) / median.
double spread(const std::vector<double>& values) {
    if (values.size() < 2)
        return 0;
    const auto range = std::minmax_element(values.begin(), values.end());
    const double middle = median(values);
    return middle > 0 ? (*range.second - *range.first) / middle : 0;
}

std::string formatCost(double seconds) {
    std::ostringstream out;
    out << std::fixed;
    if (seconds >= 1)
        out << std::setprecision(2) << seconds << " s";
    else if (seconds >= 1e-3)
        out << std::setprecision(2) << seconds * 1e3 << " ms";
    else
        out << std::setprecision(2) << seconds * 1e6 << " us";
    return out.str();
}

void printTable() {
    if (g_bareRun > 0 && g_starterRun > 0)
        std::cout << "\nconverter run, do-nothing program: " << formatCost(g_starterRun)
                  << " through the process starter, " << formatCost(g_bareRun)
                  << " bare posix_spawn, ratio " << std::fixed << std::setprecision(2)
                  << g_starterRun / g_bareRun << "\n";
    if (g_runs.empty())
        return;
    const std::vector<TFlowRun>& small = g_runs.begin()->second;
    const std::vector<TFlowRun>& large = g_runs.rbegin()->second;
    if (small.empty() || large.empty())
        return;
    std::cout << "\nWhole flow, " << small.front().library.parts << " against "
              << large.front().library.parts << " parts (" << small.front().library.symbols
              << " against " << large.front().library.symbols << " symbols); "
              << small.size() << " and " << large.size() << " run(s), medians, spread = "
              << "(max-min)/median of either size\n";
    std::cout << std::left << std::setw(42) << "step" << std::setw(11) << "per" << std::right
              << std::setw(11) << "small" << std::setw(11) << "large" << std::setw(12)
              << "item small" << std::setw(12) << "item large" << std::setw(8) << "ratio"
              << std::setw(8) << "spread" << std::setw(12) << "own small" << std::setw(12)
              << "own large" << std::setw(8) << "ratio" << std::setw(10) << "peak MiB" << "\n";
    const std::size_t steps = small.front().steps.size();
    double smallTotal = 0, largeTotal = 0;
    long largePeak = 0;
    for (std::size_t i = 0; i < steps; ++i) {
        const TStepRecord& first = small.front().steps[i];
        std::vector<double> smallCosts, largeCosts, smallTimes, largeTimes, smallOwn, largeOwn;
        long peak = 0;
        for (const TFlowRun& run : small) {
            if (i < run.steps.size()) {
                smallTimes.push_back(run.steps[i].seconds);
                smallCosts.push_back(run.steps[i].seconds / itemsOf(run.library, first.items));
                smallOwn.push_back(run.steps[i].ownCpu / itemsOf(run.library, first.items));
            }
        }
        for (const TFlowRun& run : large) {
            if (i < run.steps.size() && run.steps[i].name == first.name) {
                largeTimes.push_back(run.steps[i].seconds);
                largeCosts.push_back(run.steps[i].seconds / itemsOf(run.library, first.items));
                largeOwn.push_back(run.steps[i].ownCpu / itemsOf(run.library, first.items));
                peak = std::max(peak, run.steps[i].peakKiB);
            }
        }
        if (smallCosts.empty() || largeCosts.empty())
            continue;
        largePeak = std::max(largePeak, peak);
        smallTotal += median(smallTimes);
        largeTotal += median(largeTimes);
        const double ratio = median(largeCosts) / median(smallCosts);
        std::ostringstream ratioText, spreadText, ownRatioText;
        ratioText << std::fixed << std::setprecision(2) << ratio;
        if (median(smallOwn) > 0)
            ownRatioText << std::fixed << std::setprecision(2) << median(largeOwn) / median(smallOwn);
        spreadText << std::fixed << std::setprecision(2)
                   << std::max(spread(smallCosts), spread(largeCosts));
        std::cout << std::left << std::setw(42) << first.name << std::setw(11) << first.items
                  << std::right << std::setw(11) << formatCost(median(smallTimes)) << std::setw(11)
                  << formatCost(median(largeTimes)) << std::setw(12)
                  << (first.items == "fixed" ? "-" : formatCost(median(smallCosts)))
                  << std::setw(12)
                  << (first.items == "fixed" ? "-" : formatCost(median(largeCosts)))
                  << std::setw(8) << ratioText.str() << std::setw(8) << spreadText.str()
                  << std::setw(12) << formatCost(median(smallOwn)) << std::setw(12)
                  << formatCost(median(largeOwn)) << std::setw(8) << ownRatioText.str()
                  << std::setw(10) << std::fixed << std::setprecision(1) << peak / 1024.0 << "\n";
    }
    const TGeneratedLibrary& library = large.front().library;
    std::cout << std::left << std::setw(42) << "all steps" << std::setw(11) << "parts" << std::right
              << std::setw(11) << formatCost(smallTotal) << std::setw(11) << formatCost(largeTotal)
              << std::setw(12) << formatCost(smallTotal / small.front().library.parts)
              << std::setw(12) << formatCost(largeTotal / library.parts) << std::setw(8)
              << std::fixed << std::setprecision(2)
              << (largeTotal / library.parts) / (smallTotal / small.front().library.parts)
              << "\n";
    std::cout << "peak resident memory of the large run: " << std::setprecision(1)
              << largePeak / 1024.0 << " MiB; library on disk: "
              << library.bytesOnDisk / 1048576.0 << " MiB (ratio " << std::setprecision(2)
              << (largePeak * 1024.0) / static_cast<double>(library.bytesOnDisk) << ")\n";
}

}  // namespace

BENCHMARK(BM_ConverterRun)->Unit(benchmark::kMicrosecond)->Iterations(2000)->UseRealTime();
BENCHMARK(BM_Flow)->Arg(1)->Arg(10)->Iterations(1)->Unit(benchmark::kSecond);

int main(int argc, char** argv) {
    // The stand-ins must not trace or follow a scenario of the caller's.
    ::unsetenv("ORB_TOOL_TRACE");
    ::unsetenv("ORB_TOOL_SCENARIO");
    std::vector<char*> rest;
    for (int i = 0; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg.compare(0, 14, "--scale_parts=") == 0)
            g_smallParts = std::max(1, std::atoi(arg.c_str() + 14));
        else
            rest.push_back(argv[i]);
    }
    int count = static_cast<int>(rest.size());
    benchmark::Initialize(&count, rest.data());
    if (benchmark::ReportUnrecognizedArguments(count, rest.data()))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    printTable();
    return 0;
}
