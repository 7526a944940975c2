// Reading and writing the library's list and keyword-tree files at the sizes
// a large library has: symbol lists of 10,000 and 100,000 entries (about ten
// lines an entry), neutral catalogs of 10,000 and 100,000 parts and 1,000 and
// 10,000 mapping files. Every reader is timed in the same iteration as a
// plain read of the same files into lines (the order alternating, so that
// neither always finds the other's caches warm); the reported time is the
// reader's, "ratio" is reader over plain read, and the per-entry counters
// must not grow with the size. The peak-memory case reports the resident
// memory a loaded list adds against the size of its file. The neutral symbol
// files of lists of 10,000 and 100,000 symbols are read beside a plain
// status call and read of each, and 1,000 and 10,000 converter
// configurations written beside plain writes of the same files.

#include "library/cfg_file_managers.h"
#include "library/jxf.h"
#include "library/mapping_file.h"
#include "library/neutral_symbol.h"
#include "library/symbol_list.h"
#include "platform/file_system.h"
#include "runtime/misc.h"
#include "symbols/symbols_partition_files.h"

#include "bench_paired.h"

#include <benchmark/benchmark.h>

#include <boost/filesystem.hpp>

#include <fcntl.h>
#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace fs = boost::filesystem;
using zon_common::symbol::CSymbolEntry;
using zon_common::symbol::CSymbolList;

namespace {

class CDropLogger : public zon_common::log4zon::ILogger {
public:
    void operator()(zon_common::log4zon::LogLevels, const std::string&) override {}
};

/// A scratch directory for the generated files, removed at exit.
const fs::path& scratch() {
    struct TScratch {
        fs::path dir = fs::temp_directory_path() / fs::unique_path("orb-bench-%%%%-%%%%");
        TScratch() { fs::create_directories(dir); }
        ~TScratch() {
            boost::system::error_code error;
            fs::remove_all(dir, error);
        }
    };
    static const TScratch instance;
    return instance.dir;
}

void writeText(const fs::path& file, const std::string& text) {
    std::ofstream out(file.string(), std::ios::binary);
    out << text;
}

/// One entry as the converter and the symbol steps leave it: a symbol used
/// by one part of one catalog, with two pin maps and a name postfix.
CSymbolEntry makeEntry(int i) {
    const std::string n = std::to_string(i);
    CSymbolEntry entry(nullptr, "/libs/qo/group" + std::to_string(i % 100), "symbol_" + n);
    const std::string catalog = "catalog_" + std::to_string(i % 20);
    const std::string part = "\"PART-" + n + " 0805\"";
    entry.addPinMapping(catalog, part, "COMP_" + n, "symbol_" + n, "D", "D[0:7]");
    entry.addPinMapping(catalog, part, "COMP_" + n, "symbol_" + n, "A", "A[0:3]");
    entry.getRoot()->getLastChild()->getLastChild()->getLastChild()->getLastChild()->addChild(
        "NAME_POSTFIX", "_1");
    return entry;
}

/// The symbol list file of `entries` entries, written once per size.
const fs::path& symbolListFile(int entries) {
    static std::map<int, fs::path> files;
    fs::path& file = files[entries];
    if (file.empty()) {
        CSymbolList list(nullptr);
        for (int i = 0; i < entries; ++i)
            list.addEntry(makeEntry(i));
        file = scratch() / ("list_" + std::to_string(entries) + ".sym_list.caf");
        NPlatform::writeFileReplacing(file, [&list](std::ostream& out) { return list.write(out); });
    }
    return file;
}

void plainRead(benchmark::State& state, const fs::path& file) {
    std::vector<std::string> lines;
    if (!NComponent::readLines(file, lines))
        state.SkipWithError("file not read");
    benchmark::DoNotOptimize(lines);
}

// ---- symbol lists --------------------------------------------------------------------

void BM_SymbolListParse(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    const fs::path& file = symbolListFile(count);
    orb_bench::timePaired(
        state, count, "entry",
        [&] {
            CSymbolList list(nullptr);
            std::ifstream in(file.string(), std::ios::binary);
            if (!list.load(in) || list.size() != static_cast<std::size_t>(count))
                state.SkipWithError("symbol list did not load");
            benchmark::DoNotOptimize(list);
        },
        [&] { plainRead(state, file); });
}
BENCHMARK(BM_SymbolListParse)
    ->Arg(10000)
    ->Arg(100000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

long statusKilobytes(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string prefix = std::string(field) + ":";
    while (std::getline(status, line))
        if (line.compare(0, prefix.size(), prefix) == 0)
            return std::stol(line.substr(prefix.size()));
    return -1;
}

/// The resident memory that loading the list adds at its peak, against the
/// file's size. Freed memory is handed back and the peak mark reset first,
/// so that each load is measured on its own.
void BM_SymbolListPeakMemory(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    const fs::path& file = symbolListFile(count);
    double growth = 0;
    for (auto _ : state) {
        state.PauseTiming();
        malloc_trim(0);
        {
            std::ofstream reset("/proc/self/clear_refs");
            reset << "5";
        }
        const long before = statusKilobytes("VmRSS");
        state.ResumeTiming();
        {
            CSymbolList list(nullptr);
            std::ifstream in(file.string(), std::ios::binary);
            if (!list.load(in))
                state.SkipWithError("symbol list did not load");
            state.PauseTiming();
            const long peak = statusKilobytes("VmHWM");
            growth = std::max(growth, static_cast<double>(peak - before) * 1024.0);
            state.ResumeTiming();
        }
    }
    const double size = static_cast<double>(fs::file_size(file));
    state.counters["file_MB"] = size / 1e6;
    state.counters["peak_growth_MB"] = growth / 1e6;
    state.counters["growth_per_file_byte"] = growth / size;
}
BENCHMARK(BM_SymbolListPeakMemory)
    ->Arg(10000)
    ->Arg(100000)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

void BM_SymbolListWrite(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    CSymbolList list(nullptr);
    {
        std::ifstream in(symbolListFile(count).string(), std::ios::binary);
        list.load(in);
    }
    const fs::path out = scratch() / "written.sym_list.caf";
    for (auto _ : state) {
        if (!NPlatform::writeFileReplacing(out, [&list](std::ostream& o) { return list.write(o); }))
            state.SkipWithError("symbol list not written");
    }
    orb_bench::setPerItem(state, count, "per_entry");
}
BENCHMARK(BM_SymbolListWrite)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_SymbolListAddEntry(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    std::vector<CSymbolEntry> entries;
    entries.reserve(static_cast<std::size_t>(count));
    // One entry in ten names a symbol already added: it is merged, not appended.
    for (int i = 0; i < count; ++i)
        entries.push_back(makeEntry(i % 10 == 9 ? i - 5 : i));
    for (auto _ : state) {
        CSymbolList* list = new CSymbolList(nullptr);
        for (const CSymbolEntry& entry : entries)
            list->addEntry(entry);
        state.PauseTiming();
        delete list;
        state.ResumeTiming();
    }
    orb_bench::setPerItem(state, count, "per_entry");
}
BENCHMARK(BM_SymbolListAddEntry)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_SymbolEntryManyPartsOfOneSymbol(benchmark::State& state) {
    // A symbol used by every part of a large catalog: each part's pin map
    // is merged into the one entry of the symbol.
    const int parts = static_cast<int>(state.range(0));
    std::vector<CSymbolEntry> entries;
    entries.reserve(static_cast<std::size_t>(parts));
    for (int i = 0; i < parts; ++i) {
        CSymbolEntry entry(nullptr, "/libs/qo/passive/res");
        entry.addPinMapping("resistors", "\"R-" + std::to_string(i) + "\"", "R", "res", "A",
                            "A[0:1]");
        entries.push_back(std::move(entry));
    }
    for (auto _ : state) {
        CSymbolList* list = new CSymbolList(nullptr);
        for (const CSymbolEntry& entry : entries)
            list->addEntry(entry);
        state.PauseTiming();
        delete list;
        state.ResumeTiming();
    }
    orb_bench::setPerItem(state, parts, "per_part");
}
BENCHMARK(BM_SymbolEntryManyPartsOfOneSymbol)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond);

// ---- neutral catalog ---------------------------------------------------------------------

/// A neutral catalog as the catalog converter writes it: per part its
/// container, mapping file, geometries and components with their symbols.
const fs::path& neutralCatalogFile(int parts) {
    static std::map<int, fs::path> files;
    fs::path& file = files[parts];
    if (file.empty()) {
        std::string text;
        for (int i = 0; i < parts; ++i) {
            const std::string n = std::to_string(i);
            text += ".TVX_PART \"PART-" + n + " 0805\"\n";
            text += "..TVX_PART_CONTAINER \"$LIB/qo/group" + std::to_string(i % 100) + "\"\n";
            text += "..TVX_MAP_FILE $LIB/maps/part_" + n + ".map\n";
            text += "..TVX_GEOM 'SOIC-14'\n";
            text += "..TVX_GEOM 'DIP-14'\n";
            text += "..TVX_PART_DESCRIPTION quad nand gate, part " + n + "\n";
            text += "..TVX_COMP COMP_" + n + "\n";
            text += "...TVX_SYMBOL symbol_" + n + "\n";
            text += "...TVX_SYMBOL symbol_" + n + "_alt\n";
            text += "...TVX_PIN_COUNT 14\n";
        }
        file = scratch() / ("catalog_" + std::to_string(parts) + "_neut.jxf");
        writeText(file, text);
    }
    return file;
}

void BM_NeutralCatalogJxfParse(benchmark::State& state) {
    const int parts = static_cast<int>(state.range(0));
    const fs::path& file = neutralCatalogFile(parts);
    orb_bench::timePaired(
        state, parts, "part",
        [&] {
            zon_common::JXFHandler::JXFManager tree(nullptr);
            if (!tree.getRoot()->readFile(file) ||
                tree.getRoot()->getChildCount() != static_cast<std::size_t>(parts))
                state.SkipWithError("neutral catalog did not parse");
            benchmark::DoNotOptimize(tree);
        },
        [&] { plainRead(state, file); });
}
BENCHMARK(BM_NeutralCatalogJxfParse)
    ->Arg(10000)
    ->Arg(100000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// ---- neutral symbol files ------------------------------------------------------------

/// The neutral symbols of a list of `count` symbols as the scale flow leaves
/// them: ten symbols a directory, and files for the symbols of one directory
/// in ten only (the others excluded from the export). Each entry is the
/// symbol's (directory, name) and its file's path.
struct TNeutralSymbols {
    fs::path root;
    std::vector<std::pair<std::string, std::string>> symbols;
    std::vector<std::string> files;
};

const TNeutralSymbols& neutralSymbols(int count) {
    static std::map<int, TNeutralSymbols> sets;
    TNeutralSymbols& set = sets[count];
    if (set.symbols.empty()) {
        set.root = scratch() / ("neutral_" + std::to_string(count)) / "symbols_3";
        for (int i = 0; i < count; ++i) {
            const int part = i / 10;
            const std::string directory = "/libs/qo/family" + std::to_string(part % 10) +
                                          "/series" + std::to_string(part / 10 % 100) + "/kind" +
                                          std::to_string(part / 1000);
            const std::string name = "sym" + std::to_string(i);
            set.symbols.emplace_back(directory, name);
            set.files.push_back(
                NComponent::getNeutralSymbolFile(set.root, 3, directory, name).string());
            if (part % 10 == 0 && i % 10 == 0)
                fs::create_directories(fs::path(set.files.back()).parent_path());
            if (part % 10 == 0)
                writeText(set.files.back(),
                          "SYMBOL " + name +
                              "\nREFDES_VALUE U\nUNIT_NAME th\nPIN_SPACING 100\n"
                              "BODY_PROPERTY VALUE\nPIN_PROPERTY PIN_NO\nPIN_NAME A\nPIN_NAME B\n");
        }
    }
    return set;
}

/// The plain work of the same files: one status call by the whole path, and
/// an open and a read of each regular file.
int plainNeutralReads(const TNeutralSymbols& set) {
    int found = 0;
    char buffer[4096];
    for (const std::string& file : set.files) {
        struct stat status;
        if (::stat(file.c_str(), &status) != 0 || !S_ISREG(status.st_mode))
            continue;
        const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            continue;
        while (::read(fd, buffer, sizeof buffer) > 0) {
        }
        ::close(fd);
        ++found;
    }
    return found;
}

/// A report step's pass over the neutral symbol files of a list (the pin
/// spacing map, the default data mapping): each file's path made, looked up
/// once from the symbols directory held for the pass, read and parsed.
void BM_NeutralSymbolFilesRead(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    const TNeutralSymbols& set = neutralSymbols(count);
    orb_bench::timePaired(
        state, count, "symbol",
        [&] {
            int found = 0;
            NComponent::CNeutralSymbolFiles files(set.root, 3);
            for (const auto& symbol : set.symbols) {
                const fs::path file = files.file(symbol.first, symbol.second);
                std::string content;
                if (NPlatform::readRegularFile(file, content, files.anchor) !=
                    NPlatform::EReadOutcome::READ)
                    continue;
                zon_common::COrb2rukSymbolNeutralHandler handler;
                handler.parseContent(content);
                found += !handler.getPinSpacing().empty();
            }
            if (found != count / 10)
                state.SkipWithError("neutral files not read");
        },
        [&] {
            if (plainNeutralReads(set) != count / 10)
                state.SkipWithError("neutral files not read");
        });
}
BENCHMARK(BM_NeutralSymbolFilesRead)
    ->Arg(10000)
    ->Arg(100000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

/// The same pass as the steps made it before: the path made whole per
/// symbol, a status call to ask whether the file is there, and the reader's
/// own status call, open and status of the descriptor, all by the whole path.
void BM_NeutralSymbolFilesReadTwoLookUps(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    const TNeutralSymbols& set = neutralSymbols(count);
    orb_bench::timePaired(
        state, count, "symbol",
        [&] {
            int found = 0;
            for (const auto& symbol : set.symbols) {
                const fs::path file =
                    NComponent::getNeutralSymbolFile(set.root, 3, symbol.first, symbol.second);
                if (!NPlatform::isRegularFile(file))
                    continue;
                zon_common::COrb2rukSymbolNeutralHandler handler;
                if (handler.parse(file))
                    found += !handler.getPinSpacing().empty();
            }
            if (found != count / 10)
                state.SkipWithError("neutral files not read");
        },
        [&] {
            if (plainNeutralReads(set) != count / 10)
                state.SkipWithError("neutral files not read");
        });
}
BENCHMARK(BM_NeutralSymbolFilesReadTwoLookUps)
    ->Arg(10000)
    ->Arg(100000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// ---- converter configuration files -------------------------------------------------------

/// The converter configuration of a symbol as the conversion writes it: the
/// four sections of the template with a partition's names and one scale.
NComponent::TremixConfigManager symbolConverterConfig() {
    NComponent::TremixConfigManager config;
    const char* const sections[][3] = {
        {"[PACKAGE ATTRIBUTES]", "REF", "REFDES"},
        {"[PIN ATTRIBUTES]", "PIN_NO", "#"},
        {"[PIN TYPES]", "IN", "BI"},
        {"[DESIGN SCALING]", "Scale", "0.5"},
    };
    for (const auto& section : sections) {
        config.sections.emplace_back(section[0]);
        config.sections.back().entries.emplace_back(section[1], section[2]);
        config.sections.back().entries.emplace_back("VALUE", "VALUE");
    }
    return config;
}

/// `count` symbols' files, ten a directory, below one directory.
const std::vector<fs::path>& converterConfigFiles(int count) {
    static std::map<int, std::vector<fs::path>> sets;
    std::vector<fs::path>& files = sets[count];
    if (files.empty()) {
        const fs::path root = scratch() / ("configs_" + std::to_string(count)) / "symbols_3";
        for (int i = 0; i < count; ++i) {
            const fs::path directory = root / ("family0_series" + std::to_string(i / 10));
            fs::create_directories(directory);
            files.push_back(directory / ("sym" + std::to_string(i) + "_qo2vy_symbols_only.cfg"));
        }
    }
    return files;
}

/// The plain writes of the same files: each created by its whole path,
/// written and closed.
void plainConfigWrites(benchmark::State& state, const std::vector<fs::path>& files,
                       const std::string& text) {
    for (const fs::path& file : files) {
        const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 || ::write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size()))
            state.SkipWithError("file not written");
        if (fd >= 0)
            ::close(fd);
    }
}

/// A partition's symbols' converter configurations, each written through a
/// temporary file and a rename, from the symbols directory held for the
/// partition (`held`) or by the whole paths; beside plain writes of the same
/// text to the same files. As in a first conversion, no file is there yet:
/// they are removed, untimed, before each of the two. The two alternate in
/// their order from iteration to iteration.
void converterConfigWrites(benchmark::State& state, bool held) {
    const int count = static_cast<int>(state.range(0));
    const std::vector<fs::path>& files = converterConfigFiles(count);
    const NComponent::TremixConfigManager config = symbolConverterConfig();
    CDropLogger logger;
    std::string text;
    for (const auto& section : config.sections) {
        text += section.name + "\n";
        for (const auto& entry : section.entries)
            text += entry.first + "=" + entry.second + "\n";
        text += "\n";
    }
    using Clock = std::chrono::steady_clock;
    double writeSeconds = 0;
    double plainSeconds = 0;
    bool writeFirst = false;
    for (auto _ : state) {
        writeFirst = !writeFirst;
        for (int turn = 0; turn < 2; ++turn) {
            for (const fs::path& file : files)
                ::unlink(file.c_str());
            const bool isWrite = (turn == 0) == writeFirst;
            const Clock::time_point start = Clock::now();
            if (isWrite) {
                NPlatform::CDirectoryAnchor anchor;
                if (held)
                    anchor.reset(files.front().parent_path().parent_path());
                for (const fs::path& file : files)
                    if (!config.write(file, logger, held ? &anchor : nullptr))
                        state.SkipWithError("configuration not written");
            } else {
                plainConfigWrites(state, files, text);
            }
            const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
            (isWrite ? writeSeconds : plainSeconds) += seconds;
            if (isWrite)
                state.SetIterationTime(seconds);
        }
    }
    const double items = static_cast<double>(state.iterations()) * count;
    state.SetItemsProcessed(static_cast<int64_t>(items));
    state.counters["ns_per_file"] = writeSeconds * 1e9 / items;
    state.counters["plain_ns_per_file"] = plainSeconds * 1e9 / items;
    state.counters["ratio"] = plainSeconds > 0 ? writeSeconds / plainSeconds : 0;
}

void BM_ConverterConfigWrite(benchmark::State& state) { converterConfigWrites(state, true); }
BENCHMARK(BM_ConverterConfigWrite)
    ->Arg(1000)
    ->Arg(10000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

void BM_ConverterConfigWriteWholePaths(benchmark::State& state) {
    converterConfigWrites(state, false);
}
BENCHMARK(BM_ConverterConfigWriteWholePaths)
    ->Arg(1000)
    ->Arg(10000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// ---- mapping files -------------------------------------------------------------------------

/// `count` mapping files of two portions of eight pins each.
const std::vector<fs::path>& mappingFiles(int count) {
    static std::map<int, std::vector<fs::path>> sets;
    std::vector<fs::path>& files = sets[count];
    if (files.empty()) {
        const fs::path dir = scratch() / ("maps_" + std::to_string(count));
        fs::create_directories(dir);
        for (int i = 0; i < count; ++i) {
            std::string text = "# mapping file of part " + std::to_string(i) + "\n";
            for (const char* portion : {"A", "B"}) {
                text +=
                    std::string("SYMBOL U") + portion + " gate 'COMP_" + std::to_string(i) + "'\n";
                for (int pin = 0; pin < 8; ++pin)
                    text += "PIN P" + std::to_string(pin) + " " + std::to_string(pin + 1) +
                            (pin % 4 == 0 ? "," + std::to_string(pin + 20) : "") + " S" +
                            std::to_string(pin % 2) + "\n";
                text += "SUBSYMBOL\n";
            }
            files.push_back(dir / ("part_" + std::to_string(i) + ".map"));
            writeText(files.back(), text);
        }
    }
    return files;
}

void BM_MappingFilesRead(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    const std::vector<fs::path>& files = mappingFiles(count);
    CDropLogger logger;
    orb_bench::timePaired(
        state, count, "file",
        [&] {
            for (const fs::path& file : files) {
                NComponent::MappingFile::MappingFile result;
                if (!NComponent::MappingFile::readMappingFile(result, file, logger) ||
                    result.symbols.size() != 2)
                    state.SkipWithError("mapping file not read");
                benchmark::DoNotOptimize(result);
            }
        },
        [&] {
            for (const fs::path& file : files)
                plainRead(state, file);
        });
}
BENCHMARK(BM_MappingFilesRead)
    ->Arg(1000)
    ->Arg(10000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
