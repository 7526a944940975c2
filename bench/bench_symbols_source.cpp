// The symbol list of a large component tree and the unique path depth search
// over it, at 10,000 and 100,000 symbols (100 symbols a directory, two
// directory levels, every name repeated in each group so that the search
// needs two levels). The tree walk is timed beside a plain recursive listing
// of the same tree, the search beside one hash pass over the symbol paths;
// the per-symbol counters must not grow with the size.

#include "library/symbol_list.h"
#include "symbols/symbols_depth.h"
#include "symbols/symbols_source.h"

#include "bench_component_tree.h"
#include "bench_paired.h"

#include <benchmark/benchmark.h>

#include <boost/filesystem.hpp>

#include <string>
#include <unordered_set>
#include <vector>

namespace fs = boost::filesystem;
using zon_common::symbol::CSymbolList;

namespace {

// ---- the symbol list of a tree ---------------------------------------------------

void BM_SymbolListFromTree(benchmark::State& state) {
    const int symbols = static_cast<int>(state.range(0));
    const fs::path& root = orb_bench::wideTree(symbols);
    orb_bench::ensureSilentHost();
    for (auto _ : state) {
        CSymbolList list(nullptr);
        if (!NOrb2RukHelpers::buildSymbolList(list, root) ||
            list.size() != static_cast<std::size_t>(symbols))
            state.SkipWithError("the tree was not listed");
        benchmark::DoNotOptimize(list);
    }
    orb_bench::setPerItem(state, symbols, "per_symbol");
}
BENCHMARK(BM_SymbolListFromTree)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// Baseline: every file of the tree listed with its path, nothing else.
void BM_SymbolListBaselineListTree(benchmark::State& state) {
    const int symbols = static_cast<int>(state.range(0));
    const fs::path& root = orb_bench::wideTree(symbols);
    for (auto _ : state) {
        std::vector<std::string> files;
        for (fs::recursive_directory_iterator it(root), end; it != end; ++it)
            if (fs::is_regular_file(it->status()))
                files.push_back(it->path().string());
        benchmark::DoNotOptimize(files);
    }
    orb_bench::setPerItem(state, symbols, "per_symbol");
}
BENCHMARK(BM_SymbolListBaselineListTree)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// ---- the unique path depth search ------------------------------------------------

CSymbolList treeList(int symbols) {
    orb_bench::ensureSilentHost();
    CSymbolList list(nullptr);
    NOrb2RukHelpers::buildSymbolList(list, orb_bench::wideTree(symbols));
    return list;
}

void BM_UniquePathDepth(benchmark::State& state) {
    const int symbols = static_cast<int>(state.range(0));
    const CSymbolList list = treeList(symbols);
    for (auto _ : state) {
        std::list<NOrb2RukHelpers::TDepthLevelDuplicates> levels;
        // Searched every time: nothing kept.
        if (NOrb2RukHelpers::findUniqueSymbolPathDepth(levels, list, nullptr) != 2)
            state.SkipWithError("the tree needs two levels");
        benchmark::DoNotOptimize(levels);
    }
    orb_bench::setPerItem(state, symbols, "per_symbol");
}
BENCHMARK(BM_UniquePathDepth)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// The same list searched again, as the symbol steps do: the fingerprint
// of the list and the records from what was kept.
void BM_UniquePathDepthKept(benchmark::State& state) {
    const int symbols = static_cast<int>(state.range(0));
    const CSymbolList list = treeList(symbols);
    NOrb2RukHelpers::CKeptPathDepthSearch kept;
    std::list<NOrb2RukHelpers::TDepthLevelDuplicates> first;
    NOrb2RukHelpers::findUniqueSymbolPathDepth(first, list, &kept);
    for (auto _ : state) {
        std::list<NOrb2RukHelpers::TDepthLevelDuplicates> levels;
        if (NOrb2RukHelpers::findUniqueSymbolPathDepth(levels, list, &kept) != 2 ||
            !kept.lastAnswered())
            state.SkipWithError("the kept search did not answer");
        benchmark::DoNotOptimize(levels);
    }
    orb_bench::setPerItem(state, symbols, "per_symbol");
}
BENCHMARK(BM_UniquePathDepthKept)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// Baseline: one hash pass over the symbol paths, as one level of the search
// makes over its keys.
void BM_UniquePathDepthBaselineHashPaths(benchmark::State& state) {
    const int symbols = static_cast<int>(state.range(0));
    const CSymbolList list = treeList(symbols);
    for (auto _ : state) {
        std::unordered_set<std::string> seen;
        seen.reserve(list.size());
        for (const zon_common::symbol::CSymbolEntry& entry : list)
            seen.insert(entry.getPath());
        benchmark::DoNotOptimize(seen);
    }
    orb_bench::setPerItem(state, symbols, "per_symbol");
}
BENCHMARK(BM_UniquePathDepthBaselineHashPaths)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond);

}  // namespace
