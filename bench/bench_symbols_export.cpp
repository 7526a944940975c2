// write_neutral_symbol_data at 1,000 and 10,000 symbols over the scripted
// launcher: the step's own cost per symbol must stay flat. Beside it, as the
// baseline, the same number of bare converter runs (starter, environment,
// piped start, script, close) without the step around them; the difference
// is what the step adds per symbol (list reading, exclusion look-up, paths,
// script building, the rejected symbols list).

#include "platform/process_fake.h"
#include "runtime/run_program.h"
#include "runtime/services.h"
#include "runtime/tool_environment.h"
#include "symbols/symbols_export.h"

#include <benchmark/benchmark.h>

#include <boost/filesystem.hpp>

#include <log4cxx/logger.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>

namespace fs = boost::filesystem;

namespace {

/// A host that serves the directories and a silent translation logger.
struct TBenchHost {
    // Answers of `request` that are plain strings, keyed by the exact service name. The
    // TWorkingDirectory constructor fills this map and the logger, so neither is usable before one
    // exists.
    std::map<std::string, std::string> text;
    log4cxx::LoggerPtr logger;
};
// Global because the free functions below carry no state of their own; the answers of the current
// working directory reach them through it.
TBenchHost g_host;

// Every setting reads as empty, and a written one is dropped, so nothing carries over between
// iterations.
std::string getValue(const std::string&) { return std::string(); }
void setValue(const std::string&, const std::string&) {}
// The service name decides what `result` points to: a LoggerPtr, an int or a std::string. The
// casts are unchecked, so a new service must be given the type its caller passes. An unknown name
// returns false and leaves `result` untouched.
bool request(const std::string& service, void*, void* result) {
    if (service == "get component translation logger" || service == "create component logger") {
        *static_cast<log4cxx::LoggerPtr*>(result) = g_host.logger;
        return true;
    }
    if (service == "close component logger")
        return true;
    // Answered before the map look-up because its result is an int, not a string.
    if (service == "get platform") {
        *static_cast<int*>(result) = 1;
        return true;
    }
    const auto it = g_host.text.find(service);
    if (it == g_host.text.end())
        return false;
    *static_cast<std::string*>(result) = it->second;
    return true;
}

/// A working directory with `count` symbols in one partition list, each
/// used by one part whose use has a name postfix and two pin maps.
struct TWorkingDirectory {
    fs::path root;
    // The directories come first, since an ofstream does not create missing parents. Each stream
    // is a temporary, so its file is flushed and closed by the end of its statement.
    explicit TWorkingDirectory(int count) {
        root = fs::temp_directory_path() / fs::unique_path("orb-bench-export-%%%%-%%%%");
        fs::create_directories(root / "config");
        fs::create_directories(root / "log");
        fs::create_directories(root / "neutral" / "symbol_lists");
        std::ofstream(root.string() + "/config/symbol_data.xml")
            << "<zon><symbol_data><common start=\"0\" stop=\"0\" depth=\"1\"/><default/>"
               "<partition_data><partition name=\"p\" rename=\"p\" file=\"\" id=\"default\"/>"
               "</partition_data></symbol_data></zon>\n";
        // No generated symbol is called "none", so the exclusion look-up has a list to search but
        // drops nothing, and all `count` symbols remain to be converted.
        std::ofstream(root.string() + "/config/excluded_symbols.caf")
            << ".QO_SYMBOL_PATH /libs/qo/group0/none\n";
        std::ostringstream list;
        // For example, i = 205 gives the path /libs/qo/group5/symbol_205, used by PART-205.
        for (int i = 0; i < count; ++i) {
            const std::string n = std::to_string(i);
            list << ".QO_SYMBOL_PATH /libs/qo/group" << i % 100 << "/symbol_" << n << "\n"
                 << "..CATALOG catalog\n...TVX_PART PART-" << n << "\n....TVX_COMP C\n"
                 << ".....TVX_SYMBOL symbol_" << n << "\n......NAME_POSTFIX _1\n"
                 << "......LOGIC_PIN_MAP\n.......QO_PIN A\n.......VY_PIN A[0:3]\n"
                 << "......LOGIC_PIN_MAP\n.......QO_PIN D\n.......VY_PIN D[0:7]\n";
        }
        std::ofstream(root.string() + "/neutral/symbol_lists/p.sym_list.caf") << list.str();
        // The assignment replaces the answers of any earlier directory, and the component below is
        // global too, so only one TWorkingDirectory may be alive at a time.
        g_host.text = {{"get wdir", root.string()},
                       {"get library location", "/libs"},
                       {"get config", "config"},
                       {"get log", "log"},
                       {"get neutral", "neutral"},
                       {"get zon install bin", "/opt/zon/bin"},
                       {"get korm installation path", "/opt/korm"},
                       {"get korm TVX_HOME dir name", "tvx"}};
        g_host.logger = log4cxx::Logger::getLogger("bench.export");
        g_host.logger->setLevel(log4cxx::Level::getOff());
        // Without this, events could still pass to the appenders of parent loggers.
        g_host.logger->setAdditivity(false);
        NComponent::g_pComponent = std::make_shared<NComponent::CComponent>();
        NComponent::g_pComponent->services =
            NComponent::TPlatformServices{getValue, setValue, request, "."};
    }
    ~TWorkingDirectory() {
        NComponent::g_pComponent.reset();
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        boost::system::error_code error;
        fs::remove_all(root, error);
    }
};

/// Every tenth converter ends with 3, so the rejected list grows as well.
void queueScripts(NPlatform::CFakeProcessLauncher& launcher, int count) {
    launcher.scripts.clear();
    // Clearing the runs makes their number after the loop that of the last iteration alone.
    launcher.runs.clear();
    for (int i = 0; i < count; ++i) {
        NPlatform::TFakeScript script;
        // i = 0, 10, 20 and so on fail: 100 of 1,000 symbols.
        script.exitCode = i % 10 == 0 ? 3 : 0;
        launcher.scripts.push_back(script);
    }
}

// The rate is count times iterations divided by time, and kInvert turns it into seconds per
// symbol: 1,000 symbols in 2 s per iteration give 0.002.
void perSymbol(benchmark::State& state, int count) {
    state.counters["per_symbol"] = benchmark::Counter(
        static_cast<double>(count),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_ExportStep(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    TWorkingDirectory wdir(count);
    NPlatform::CFakeProcessLauncher launcher;
    launcher.environmentTexts = {"HOME=/home/u", "PATH=/usr/bin"};
    for (auto _ : state) {
        state.PauseTiming();
        queueScripts(launcher, count);
        // Each iteration starts without the list left by the one before. In the first there is
        // none, which fs::remove reports by returning false, not by throwing.
        fs::remove(wdir.root / "log" / "rejected_symbols.caf");
        state.ResumeTiming();
        benchmark::DoNotOptimize(NComponent::writeNeutralSymbolData("/libs/location_map", true));
    }
    if (static_cast<int>(launcher.runs.size()) != count)
        state.SkipWithError("not every symbol was run");
    perSymbol(state, count);
}

void BM_BareConverterRuns(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    // Needed here too: it sets the logger and the component services that the loop uses.
    TWorkingDirectory wdir(count);
    NPlatform::CFakeProcessLauncher launcher;
    launcher.environmentTexts = {"HOME=/home/u", "PATH=/usr/bin"};
    const std::string script(620, 'x');  // about the size of one symbol's script
    zon_common::log4zon::Log4Cxx both(g_host.logger, g_host.logger);
    for (auto _ : state) {
        state.PauseTiming();
        queueScripts(launcher, count);
        state.ResumeTiming();
        for (int i = 0; i < count; ++i) {
            // A new starter for every run, so that reading and changing the environment is paid
            // per symbol.
            NMisc::CRunProgram starter(g_host.logger);
            starter.obtainCurrentEnvironment();
            NComponent::setKormTvxEnvironment(starter, NComponent::services(), both);
            starter.replaceVariable("TVX_LOCATION_MAP", "/libs/location_map");
            starter.replaceVariable("TVX_WD", wdir.root.string() + "/neutral");
            auto process = starter.createProcess("ksh -c \"/opt/zon/bin/divez2er.exe -nostart\"",
                                                 NComponent::DIVEZ2ER_INITIALIZATION_WAIT);
            unsigned long written = 0;
            starter.writeToProcess(process.get(), script.data(), script.size(), &written);
            // The input is closed before the wait, as a process reading its script to the end
            // would not finish while the pipe stays open.
            starter.closeProcessInput(process.get());
            starter.closeProcess(process.get(), NMisc::INFINITE_WAIT, 1);
        }
    }
    perSymbol(state, count);
}

}  // namespace

// Both cases take the same sizes, so their per_symbol values can be compared size by size. The
// unit affects the time columns only, not that counter.
BENCHMARK(BM_ExportStep)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareConverterRuns)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
