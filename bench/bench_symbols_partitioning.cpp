// The symbol list steps at the sizes of a large library: the name postfixes
// of the catalog uses and the split of the symbol list by partition, at
// 10,000 and 100,000 symbols (and uses). Each case is timed beside a baseline
// doing the same file and list work without the step's own logic, and the
// per-item counters must not grow with the size.

#include "library/symbol_list.h"
#include "library/symbol_list_files.h"
#include "platform/file_system.h"
#include "support/fake_services.h"
#include "symbols/symbols_partitioning.h"
#include "symbols/symbols_postfix.h"

#include "bench_paired.h"

#include <benchmark/benchmark.h>

#include <boost/filesystem.hpp>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace fs = boost::filesystem;

using zon_common::symbol::CSymbolEntry;
using zon_common::symbol::CSymbolList;

namespace {

/// `symbols` symbols in 100 directories, each used by `uses` parts of one
/// catalog; one symbol in ten is called "<other>_1", so that the uses of
/// that other symbol have to pass over a taken name.
CSymbolList makeUsedSymbols(int symbols, int uses) {
    CSymbolList list(nullptr);
    for (int i = 0; i < symbols; ++i) {
        const std::string name =
            i % 10 == 9 ? "sym_" + std::to_string(i - 1) + "_1" : "sym_" + std::to_string(i);
        CSymbolEntry entry(nullptr, "/libs/qo/group" + std::to_string(i % 100), name);
        for (int u = 0; u < uses; ++u)
            entry.addPinMapping("catalog",
                                "\"PART-" + std::to_string(i) + "-" + std::to_string(u) + "\"",
                                "COMP", name, "A", "A[0:1]");
        list.addEntry(entry);
    }
    return list;
}

// ---- name postfixes ----------------------------------------------------------

using TListMaker = CSymbolList (*)(int count);

CSymbolList makeSymbolsWithThreeUses(int symbols) { return makeUsedSymbols(symbols, 3); }

// One symbol used by every part of a large catalog, beside the names
// "<symbol>_1", "<symbol>_3", ... of other symbols: a search from 1 for every
// use would pass over all earlier numbers again.
CSymbolList makeOneWidelyUsedSymbol(int uses) {
    CSymbolList list(nullptr);
    CSymbolEntry entry(nullptr, "/libs/qo/passive", "res");
    for (int u = 0; u < uses; ++u)
        entry.addPinMapping("resistors", "\"R-" + std::to_string(u) + "\"", "R", "res", "A",
                            "A[0:1]");
    list.addEntry(entry);
    for (int k = 1; k < uses / 10; k += 2)
        list.addEntry(CSymbolEntry(nullptr, "/libs/qo/passive", "res_" + std::to_string(k)));
    return list;
}

/// The numbering of a list, or (baseline) the copy of every entry into a
/// new list that the numbering makes anyway.
void runPostfixes(benchmark::State& state, TListMaker make, bool number, const char* perItem) {
    const int count = static_cast<int>(state.range(0));
    const CSymbolList read = make(count);
    for (auto _ : state) {
        CSymbolList result(nullptr);
        if (number) {
            NComponent::assignNamePostfixes(read, 1, result);
        } else {
            for (const CSymbolEntry& entry : read)
                result.addEntry(CSymbolEntry(entry));
        }
        benchmark::DoNotOptimize(result);
    }
    orb_bench::setPerItem(state, count, perItem);
}

// Many symbols with a few uses each.
void BM_PostfixAssignSymbols(benchmark::State& state) {
    runPostfixes(state, makeSymbolsWithThreeUses, true, "per_symbol");
}
void BM_PostfixBaselineCopySymbols(benchmark::State& state) {
    runPostfixes(state, makeSymbolsWithThreeUses, false, "per_symbol");
}
void BM_PostfixAssignManyUsesOfOneSymbol(benchmark::State& state) {
    runPostfixes(state, makeOneWidelyUsedSymbol, true, "per_use");
}
void BM_PostfixBaselineCopyManyUsesOfOneSymbol(benchmark::State& state) {
    runPostfixes(state, makeOneWidelyUsedSymbol, false, "per_use");
}
BENCHMARK(BM_PostfixAssignSymbols)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PostfixBaselineCopySymbols)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PostfixAssignManyUsesOfOneSymbol)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PostfixBaselineCopyManyUsesOfOneSymbol)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond);

// ---- the steps on files ------------------------------------------------------
//
// A working directory with "symbol_data.xml" of ten partitions (group0 to
// group9, renamed G0 to G9), a "catalog.list" of one catalog and that
// catalog's symbol list: the symbol list the step reads with "catalog symbols
// only". The steps run over the fake host of the unit tests.

const int PARTITIONS = 10;

struct TStepDir {
    fs::path wdir;
    fs::path libraryRoot;
    fs::path catalogList;  // the catalog's symbol list
};

/// The working directories made so far, removed at exit.
struct TStepDirs {
    std::map<std::pair<int, int>, TStepDir> dirs;
    ~TStepDirs() {
        for (const auto& dir : dirs) {
            boost::system::error_code error;
            fs::remove_all(dir.second.wdir, error);
        }
    }
};

const TStepDir& stepDir(int symbols, int uses) {
    static TStepDirs made;
    TStepDir& dir = made.dirs[{symbols, uses}];
    if (!dir.wdir.empty())
        return dir;
    dir.wdir = fs::temp_directory_path() / fs::unique_path("orb-bench-partition-%%%%-%%%%");
    dir.libraryRoot = dir.wdir / "library";
    fs::create_directories(dir.wdir / "config");
    fs::create_directories(dir.wdir / "neutral" / "catalogs");
    fs::create_directories(dir.libraryRoot);
    std::string xml =
        "<?xml version=\"1.0\"?>\n<zon>\n  <symbol_data>\n"
        "    <common start=\"3\" stop=\"3\" depth=\"1\" />\n"
        "    <default file=\"symbol_data_mapping.xml\" id=\"default\" />\n"
        "    <partition_data>\n";
    for (int p = 0; p < PARTITIONS; ++p)
        xml += "      <partition name=\"group" + std::to_string(p) + "\" rename=\"G" +
               std::to_string(p) + "\" file=\"symbol_data_mapping.xml\" id=\"default\" />\n";
    xml += "    </partition_data>\n  </symbol_data>\n</zon>\n";
    NPlatform::writeFileReplacing(dir.wdir / "config" / "symbol_data.xml", xml);
    NPlatform::writeFileReplacing(dir.wdir / "config" / "catalog.list", std::string("ics\n"));
    CSymbolList list(nullptr);
    for (int i = 0; i < symbols; ++i) {
        const std::string name =
            i % 10 == 9 ? "sym_" + std::to_string(i - 1) + "_1" : "sym_" + std::to_string(i);
        // Pieces: "", libs, qo, group<n>: the partition is piece 3.
        CSymbolEntry entry(nullptr, "/libs/qo/group" + std::to_string(i % PARTITIONS), name);
        for (int u = 0; u < uses; ++u)
            entry.addPinMapping("ics",
                                "\"PART-" + std::to_string(i) + "-" + std::to_string(u) + "\"",
                                "COMP", name, "A", "A[0:1]");
        list.addEntry(entry);
    }
    dir.catalogList = dir.wdir / "neutral" / "catalogs" / "ics.sym_list.caf";
    NPlatform::writeFileReplacing(dir.catalogList,
                                  [&list](std::ostream& out) { return list.write(out); });
    return dir;
}

/// The fake host over a working directory, with "catalog symbols only".
struct TStepHost {
    explicit TStepHost(const TStepDir& dir) {
        host.text["get wdir"] = dir.wdir.string();
        host.text["get library location"] = dir.libraryRoot.string();
        host.settings["catalog symbols only"] = "1";
    }
    orb_test::CFakeHost host;
};

void BM_PartitionSymbolList(benchmark::State& state) {
    const int symbols = static_cast<int>(state.range(0));
    const TStepDir& dir = stepDir(symbols, 1);
    TStepHost fake(dir);
    for (auto _ : state) {
        if (!NComponent::partitionSymbolList("L", "map", dir.libraryRoot.string()))
            state.SkipWithError("partition_symbol_list failed");
        fake.host.log.clear();
    }
    orb_bench::setPerItem(state, symbols, "per_symbol");
}
BENCHMARK(BM_PartitionSymbolList)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// Baseline: what the step reads and writes without its own work: the
// catalog's symbol list read and its entries written to ten list files.
void BM_PartitionBaselineReadWrite(benchmark::State& state) {
    const int symbols = static_cast<int>(state.range(0));
    const TStepDir& dir = stepDir(symbols, 1);
    const fs::path out = dir.wdir / "baseline";
    fs::create_directories(out);
    for (auto _ : state) {
        zon_common::symbol::CSymbolListFileReader reader(nullptr);
        reader.getImpl().readFile(dir.catalogList.string());
        CSymbolList list(nullptr);
        list.addEntries(reader.getList());
        std::vector<std::unique_ptr<zon_common::symbol::CSymbolListFileWriter>> writers;
        for (int p = 0; p < PARTITIONS; ++p) {
            writers.emplace_back(new zon_common::symbol::CSymbolListFileWriter(nullptr));
            writers.back()->open((out / ("G" + std::to_string(p) + ".sym_list.caf")).string(),
                                 false);
        }
        int i = 0;
        for (const CSymbolEntry& entry : list)
            writers[static_cast<std::size_t>(i++ % PARTITIONS)]->getList().addEntry(entry);
    }
    orb_bench::setPerItem(state, symbols, "per_symbol");
}
BENCHMARK(BM_PartitionBaselineReadWrite)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

/// The working directory of `symbols` symbols used by five parts each, with
/// the ten lists the partitioning writes.
const TStepDir& partitionedDir(benchmark::State& state, int symbols) {
    const TStepDir& dir = stepDir(symbols, 5);
    TStepHost fake(dir);
    if (!NComponent::partitionSymbolList("L", "map", dir.libraryRoot.string()))
        state.SkipWithError("partition_symbol_list failed");
    return dir;
}

// The postfix update over the ten lists.
void BM_UpdatePartitionedSymbolLists(benchmark::State& state) {
    const int symbols = static_cast<int>(state.range(0));
    const TStepDir& dir = partitionedDir(state, symbols);
    TStepHost fake(dir);
    for (auto _ : state) {
        if (!NComponent::updatePartitionedSymbolLists())
            state.SkipWithError("update_partitioned_symbol_lists failed");
        fake.host.log.clear();
    }
    orb_bench::setPerItem(state, symbols, "per_symbol");
    state.counters["uses"] = symbols * 5.0;
}
BENCHMARK(BM_UpdatePartitionedSymbolLists)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// Baseline: each list read and written back unchanged.
void BM_UpdateBaselineReadWrite(benchmark::State& state) {
    const int symbols = static_cast<int>(state.range(0));
    const TStepDir& dir = partitionedDir(state, symbols);
    for (auto _ : state) {
        for (int p = 0; p < PARTITIONS; ++p) {
            const std::string file = (dir.wdir / "neutral" / "symbol_lists" /
                                      ("G" + std::to_string(p) + ".sym_list.caf"))
                                         .string();
            zon_common::symbol::CSymbolListFileReader reader(nullptr);
            reader.getImpl().readFile(file);
            zon_common::symbol::CSymbolListFileWriter writer(nullptr);
            writer.open(file, false);
            writer.getList().addEntries(reader.getList());
        }
    }
    orb_bench::setPerItem(state, symbols, "per_symbol");
}
BENCHMARK(BM_UpdateBaselineReadWrite)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace
