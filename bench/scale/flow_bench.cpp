// The scale benchmark: the whole sample flow through orb2ruk-host over a
// generated library at two sizes 10x apart (1,000 and 10,000 parts; 10,000
// and 100,000 symbols in the component tree, of which the parts' 1,000 and
// 10,000 are exported and converted), with the stand-in converters in their
// minimal mode. Both libraries are generated once, before anything is
// timed; each repetition then runs the small and the large flow one after
// the other, so that the machine's drift falls on both sizes alike. Per
// step it prints the time, the cost per item at both sizes, their ratio and
// the host's peak resident memory during the step; beside it a plain
// recursive listing of each component tree, the host's own CPU share of the
// large run and its memory above its own at start-up. Beside those, one
// converter run through the component's process starter against a bare
// posix_spawn of the same do-nothing program, in time and in own CPU.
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

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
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
#include <set>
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
    long rssKiB = 0;    // its resident memory at the step's end
    double ownCpu = 0;  // CPU seconds of the host itself (the component's own work)
};

struct TFlowRun {
    TGeneratedLibrary library;
    std::vector<TStepRecord> steps;
    double seconds = 0;
    long startRssKiB = 0;  // the host's resident memory before its first step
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

long readStatusKiB(pid_t pid, const char* field) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    const std::size_t length = std::strlen(field);
    while (std::getline(status, line))
        if (line.compare(0, length, field) == 0)
            return std::atol(line.c_str() + length);
    return 0;
}
long readPeakKiB(pid_t pid) { return readStatusKiB(pid, "VmHWM:"); }
long readRssKiB(pid_t pid) { return readStatusKiB(pid, "VmRSS:"); }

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
void resetPeak(pid_t pid) { std::ofstream("/proc/" + std::to_string(pid) + "/clear_refs") << "5"; }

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

/// One run of the flow script over a generated library, its working
/// directory in `scratch`.
TFlowRun runFlow(const TGeneratedLibrary& library, const fs::path& scratch) {
    TFlowRun run;
    run.library = library;
    const fs::path wdir = scratch / "wdir";
    const fs::path scenario = scratch / "scenario";
    std::ofstream(scenario) << "* minimal\n";

    const char* path = std::getenv("PATH");
    std::vector<std::string> envStorage;
    std::vector<char*> env = environmentWith(
        envStorage, {{"NEB_HOME", ORB_SCALE_NEB_HOME},
                     {"PATH", std::string(ORB_SCALE_TOOLS) + ":" + (path ? path : "/usr/bin:/bin")},
                     {"ORB_TOOL_SCENARIO", scenario.string()}});
    env.erase(std::remove_if(env.begin(), env.end(),
                             [](char* entry) {
                                 return entry && std::strncmp(entry, "ORB_TOOL_TRACE=", 15) == 0;
                             }),
              env.end());

    std::vector<std::string> args = {ORB_SCALE_HOST,
                                     "--wdir",
                                     wdir.string(),
                                     "--library",
                                     run.library.root,
                                     "--zon-bin",
                                     ORB_SCALE_TOOLS,
                                     "--korm",
                                     ORB_SCALE_KORM,
                                     "--tvx-home-name",
                                     "tvx",
                                     ORB_SCALE_FLOW,
                                     run.library.root,
                                     wdir.string(),
                                     run.library.excludedSymbols};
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
            if (run.steps.empty() && run.startRssKiB == 0)
                run.startRssKiB = readRssKiB(pid);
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
            record.rssKiB = readRssKiB(pid);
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
    run.seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - flowStart).count();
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

/// The generated libraries by parts, made once before anything is timed
/// and removed at exit.
struct TLibraries {
    TScratch scratch{"orb-scale-libs"};
    std::map<int, TGeneratedLibrary> bySize;
    const TGeneratedLibrary& get(int parts) {
        auto found = bySize.find(parts);
        if (found != bySize.end())
            return found->second;
        TLibrarySize size;
        size.parts = parts;
        size.symbols = parts * 10;
        return bySize[parts] = orb_scale::generateLibrary(
                   (scratch.dir / ("library-" + std::to_string(parts))).string(), size);
    }
};
TLibraries& libraries() {
    static TLibraries instance;
    return instance;
}

/// Entries below `dir` listed the plainest way: readdir, recursion on the
/// entry type it gives. Counts the entries.
std::size_t listTree(const std::string& dir) {
    DIR* stream = ::opendir(dir.c_str());
    if (!stream)
        return 0;
    std::size_t count = 0;
    while (const dirent* entry = ::readdir(stream)) {
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0)
            continue;
        ++count;
        if (entry->d_type == DT_DIR)
            count += listTree(dir + "/" + entry->d_name);
    }
    ::closedir(stream);
    return count;
}

// Seconds of one plain listing of the component tree, per run, by parts.
std::map<int, std::vector<double>> g_listings;

void timeListing(const TGeneratedLibrary& library) {
    const std::string components = library.root + "/components";
    listTree(components);  // as warm as the flow's walks find it
    const auto start = std::chrono::steady_clock::now();
    const std::size_t entries = listTree(components);
    benchmark::DoNotOptimize(entries);
    g_listings[library.parts].push_back(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
}

/// One repetition: the small flow, then the large one, each over a working
/// directory of its own; the manual time is their sum. The libraries'
/// generation and the removal of the working directories are outside it.
void BM_Flows(benchmark::State& state) {
    const TGeneratedLibrary& small = libraries().get(g_smallParts);
    const TGeneratedLibrary& large = libraries().get(g_smallParts * 10);
    for (auto _ : state) {
        try {
            double seconds = 0;
            for (const TGeneratedLibrary* library : {&small, &large}) {
                auto scratch = std::make_unique<TScratch>("orb-scale");
                TFlowRun run = runFlow(*library, scratch->dir);
                scratch.reset();  // a few hundred thousand files: not the flow's time
                seconds += run.seconds;
                long peak = 0;
                for (const TStepRecord& step : run.steps)
                    peak = std::max(peak, step.peakKiB);
                const std::string size = library == &small ? "small_" : "large_";
                state.counters[size + "peak_MiB"] = peak / 1024.0;
                state.counters[size + "start_MiB"] = run.startRssKiB / 1024.0;
                state.counters[size + "per_part_ms"] = run.seconds * 1e3 / run.library.parts;
                g_runs[library->parts].push_back(std::move(run));
                timeListing(*library);
            }
            state.SetIterationTime(seconds);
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
// CPU seconds of this process per run of either way (the child's are not in it).
double g_bareCpu = 0;
double g_starterCpu = 0;

double processCpu() {
    timespec now{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return now.tv_sec + now.tv_nsec / 1e9;
}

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
    const bool handedOver =
        starter.writeToProcess(process.get(), DO_NOTHING_SCRIPT.data(),
                               static_cast<unsigned long>(DO_NOTHING_SCRIPT.size()), &written);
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
    std::vector<double> bare, started, bareCpu, starterCpu;
    for (auto _ : state) {
        const double c0 = processCpu();
        const auto t0 = std::chrono::steady_clock::now();
        const bool bareDone = bareRun(tool, log);
        const auto t1 = std::chrono::steady_clock::now();
        const double c1 = processCpu();
        const bool starterDone = starterRun(logger, commandLine, scratch.dir.string());
        const auto t2 = std::chrono::steady_clock::now();
        bareCpu.push_back(c1 - c0);
        starterCpu.push_back(processCpu() - c1);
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
    g_bareCpu = median(bareCpu);
    g_starterCpu = median(starterCpu);
    state.counters["bare_cpu_us"] = g_bareCpu * 1e6;
    state.counters["starter_cpu_us"] = g_starterCpu * 1e6;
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

/// "median (least to most)" of the values, as `format` gives each.
template <class Format>
std::string medianAndRange(const std::vector<double>& values, Format format) {
    if (values.empty())
        return "-";
    const auto range = std::minmax_element(values.begin(), values.end());
    return format(median(values)) + " (" + format(*range.first) + " to " + format(*range.second) +
           ")";
}

std::string fixed(double value, int digits) {
    std::ostringstream out;
    out << std::fixed << std::setprecision(digits) << value;
    return out.str();
}

/// Per run of one size: what the table's medians do not show.
struct TRunSummary {
    std::vector<double> listing;         // plain listing per symbol
    std::vector<double> symbolSteps;     // the steps over the symbol lists, time per symbol
    std::vector<double> symbolStepsOwn;  // and their own CPU per symbol
    std::vector<double> treeSteps;       // the steps that walk the component tree, per symbol
    std::vector<double> treeStepsOwn;
    std::vector<double> ownShare;    // own CPU of the whole flow against its time
    std::vector<double> aboveStart;  // peak above the start-up memory, MiB
    std::vector<double>
        afterSymbols;           // resident memory after the symbol steps, above start-up, MiB
    std::vector<double> atEnd;  // resident memory after the last step, above start-up, MiB
    std::vector<double> startMiB;
    std::vector<double> exportOwn, convertOwn;  // own CPU per converted symbol
};

/// The steps that build their symbol list from a walk of the component tree:
/// eight walks in all, since the duplicates report runs both depth searches
/// after its own.
bool walksComponentTree(const std::string& step) {
    static const std::set<std::string> steps = {"find_symbol_path_depth",
                                                "find_symbol_max_path_depth",
                                                "report_symbol_duplicates_from_path_depth",
                                                "save_default_symbol_config",
                                                "create_symbol_partition_list",
                                                "partition_symbol_list"};
    return steps.count(step) != 0;
}

TRunSummary summarize(const std::vector<TFlowRun>& runs) {
    TRunSummary summary;
    for (const TFlowRun& run : runs) {
        double own = 0, symbolSteps = 0, symbolStepsOwn = 0, treeSteps = 0, treeStepsOwn = 0;
        long peak = 0, afterSymbols = 0;
        for (const TStepRecord& step : run.steps) {
            own += step.ownCpu;
            peak = std::max(peak, step.peakKiB);
            if (step.items == "symbols") {
                symbolSteps += step.seconds;
                symbolStepsOwn += step.ownCpu;
                afterSymbols = step.rssKiB;
            }
            if (walksComponentTree(step.name)) {
                treeSteps += step.seconds;
                treeStepsOwn += step.ownCpu;
            }
            if (step.name == "write_neutral_symbol_data")
                summary.exportOwn.push_back(step.ownCpu / run.library.usedSymbols);
            if (step.name == "convert_symbols")
                summary.convertOwn.push_back(step.ownCpu / run.library.usedSymbols);
        }
        summary.symbolSteps.push_back(symbolSteps / run.library.symbols);
        summary.symbolStepsOwn.push_back(symbolStepsOwn / run.library.symbols);
        summary.treeSteps.push_back(treeSteps / run.library.symbols);
        summary.treeStepsOwn.push_back(treeStepsOwn / run.library.symbols);
        summary.ownShare.push_back(run.seconds > 0 ? own / run.seconds : 0);
        summary.aboveStart.push_back((peak - run.startRssKiB) / 1024.0);
        summary.afterSymbols.push_back((afterSymbols - run.startRssKiB) / 1024.0);
        summary.atEnd.push_back(
            ((run.steps.empty() ? 0 : run.steps.back().rssKiB) - run.startRssKiB) / 1024.0);
        summary.startMiB.push_back(run.startRssKiB / 1024.0);
    }
    const auto listed = g_listings.find(runs.front().library.parts);
    if (listed != g_listings.end())
        for (double seconds : listed->second)
            summary.listing.push_back(seconds / runs.front().library.symbols);
    return summary;
}

void printSummary(const std::vector<TFlowRun>& small, const std::vector<TFlowRun>& large) {
    const auto cost = [](double seconds) { return formatCost(seconds); };
    const auto percent = [](double share) { return fixed(share * 100, 1) + "%"; };
    const auto mib = [](double value) { return fixed(value, 1) + " MiB"; };
    const auto ratio = [](double value) { return fixed(value, 2); };
    std::cout << "\nmedian (least to most) of the runs of each size:\n";
    for (const std::vector<TFlowRun>* runs : {&small, &large}) {
        const TRunSummary summary = summarize(*runs);
        const TGeneratedLibrary& library = runs->front().library;
        const double disk = library.bytesOnDisk / 1048576.0;
        const auto againstTheListing = [&summary](const std::vector<double>& costs) {
            std::vector<double> ratios;
            for (double steps : costs)
                ratios.push_back(summary.listing.empty() ? 0 : steps / median(summary.listing));
            return ratios;
        };
        std::vector<double> againstLibrary;
        for (double above : summary.aboveStart)
            againstLibrary.push_back(above / disk);
        std::cout << library.parts << " parts, " << library.symbols << " symbols:\n"
                  << "  plain recursive listing of the component tree, per symbol: "
                  << medianAndRange(summary.listing, cost) << "\n"
                  << "  the steps that walk the component tree (six steps, eight walks), per "
                     "symbol: "
                  << medianAndRange(summary.treeSteps, cost) << ", against the listing "
                  << medianAndRange(againstTheListing(summary.treeSteps), ratio)
                  << "; their own CPU " << medianAndRange(summary.treeStepsOwn, cost)
                  << ", against the listing "
                  << medianAndRange(againstTheListing(summary.treeStepsOwn), ratio) << "\n"
                  << "  the steps over the symbol lists together, per symbol: "
                  << medianAndRange(summary.symbolSteps, cost) << ", against the listing "
                  << medianAndRange(againstTheListing(summary.symbolSteps), ratio)
                  << "; their own CPU " << medianAndRange(summary.symbolStepsOwn, cost)
                  << ", against the listing "
                  << medianAndRange(againstTheListing(summary.symbolStepsOwn), ratio) << "\n"
                  << "  own CPU of the host against the flow's time: "
                  << medianAndRange(summary.ownShare, percent) << "\n"
                  << "  own CPU per converted symbol: export "
                  << medianAndRange(summary.exportOwn, cost) << ", conversion "
                  << medianAndRange(summary.convertOwn, cost) << "\n"
                  << "  resident memory at start-up " << medianAndRange(summary.startMiB, mib)
                  << "; peak above it " << medianAndRange(summary.aboveStart, mib)
                  << ", against the library on disk (" << mib(disk) << ") "
                  << medianAndRange(againstLibrary, ratio) << "\n"
                  << "  resident memory above start-up after the symbol steps "
                  << medianAndRange(summary.afterSymbols, mib) << ", after the last step "
                  << medianAndRange(summary.atEnd, mib) << "\n";
    }
}

void printTable() {
    if (g_bareRun > 0 && g_starterRun > 0)
        std::cout << "\nconverter run, do-nothing program: " << formatCost(g_starterRun)
                  << " through the process starter, " << formatCost(g_bareRun)
                  << " bare posix_spawn, ratio " << std::fixed << std::setprecision(2)
                  << g_starterRun / g_bareRun << "; own CPU " << formatCost(g_starterCpu)
                  << " against " << formatCost(g_bareCpu) << "\n";
    if (g_runs.empty())
        return;
    const std::vector<TFlowRun>& small = g_runs.begin()->second;
    const std::vector<TFlowRun>& large = g_runs.rbegin()->second;
    if (small.empty() || large.empty())
        return;
    std::cout << "\nWhole flow, " << small.front().library.parts << " against "
              << large.front().library.parts << " parts (" << small.front().library.symbols
              << " against " << large.front().library.symbols << " symbols); " << small.size()
              << " and " << large.size() << " run(s), medians, spread = "
              << "(max-min)/median of either size\n";
    std::cout << std::left << std::setw(42) << "step" << std::setw(11) << "per" << std::right
              << std::setw(11) << "small" << std::setw(11) << "large" << std::setw(12)
              << "item small" << std::setw(12) << "item large" << std::setw(8) << "ratio"
              << std::setw(8) << "spread" << std::setw(12) << "own small" << std::setw(12)
              << "own large" << std::setw(8) << "ratio" << std::setw(10) << "peak MiB"
              << "\n";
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
            ownRatioText << std::fixed << std::setprecision(2)
                         << median(largeOwn) / median(smallOwn);
        spreadText << std::fixed << std::setprecision(2)
                   << std::max(spread(smallCosts), spread(largeCosts));
        std::cout << std::left << std::setw(42) << first.name << std::setw(11) << first.items
                  << std::right << std::setw(11) << formatCost(median(smallTimes)) << std::setw(11)
                  << formatCost(median(largeTimes)) << std::setw(12)
                  << (first.items == "fixed" ? "-" : formatCost(median(smallCosts)))
                  << std::setw(12)
                  << (first.items == "fixed" ? "-" : formatCost(median(largeCosts))) << std::setw(8)
                  << ratioText.str() << std::setw(8) << spreadText.str() << std::setw(12)
                  << formatCost(median(smallOwn)) << std::setw(12) << formatCost(median(largeOwn))
                  << std::setw(8) << ownRatioText.str() << std::setw(10) << std::fixed
                  << std::setprecision(1) << peak / 1024.0 << "\n";
    }
    const TGeneratedLibrary& library = large.front().library;
    std::cout << std::left << std::setw(42) << "all steps" << std::setw(11) << "parts" << std::right
              << std::setw(11) << formatCost(smallTotal) << std::setw(11) << formatCost(largeTotal)
              << std::setw(12) << formatCost(smallTotal / small.front().library.parts)
              << std::setw(12) << formatCost(largeTotal / library.parts) << std::setw(8)
              << std::fixed << std::setprecision(2)
              << (largeTotal / library.parts) / (smallTotal / small.front().library.parts) << "\n";
    std::cout << "peak resident memory of the large run: " << std::setprecision(1)
              << largePeak / 1024.0 << " MiB; library on disk: " << library.bytesOnDisk / 1048576.0
              << " MiB (ratio " << std::setprecision(2)
              << (largePeak * 1024.0) / static_cast<double>(library.bytesOnDisk) << ")\n";
    printSummary(small, large);
}

}  // namespace

BENCHMARK(BM_ConverterRun)->Unit(benchmark::kMicrosecond)->Iterations(2000)->UseRealTime();
BENCHMARK(BM_Flows)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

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
