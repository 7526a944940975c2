// The symbol list steps at the sizes of a large library: the name postfixes
// of the catalog uses and the split of the symbol list by partition, at
// 10,000 and 100,000 symbols (and uses). Each case is timed beside a baseline
// doing the same file and list work without the step's own logic, and the
// per-item counters must not grow with the size.

#include "library/symbol_list.h"
#include "symbols/symbols_postfix.h"

#include <benchmark/benchmark.h>

#include <string>

using zon_common::symbol::CSymbolEntry;
using zon_common::symbol::CSymbolList;

namespace {

void setPerItem(benchmark::State& state, int count, const char* name) {
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * count);
    state.counters[name] = benchmark::Counter(
        count, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

/// `symbols` symbols in 100 directories, each used by `uses` parts of one
/// catalog; one symbol in ten is called "<other>_1", so that the uses of
/// that other symbol have to pass over a taken name.
CSymbolList makeUsedSymbols(int symbols, int uses) {
    CSymbolList list(nullptr);
    for (int i = 0; i < symbols; ++i) {
        const std::string name = i % 10 == 9 ? "sym_" + std::to_string(i - 1) + "_1"
                                             : "sym_" + std::to_string(i);
        CSymbolEntry entry(nullptr, "/libs/qo/group" + std::to_string(i % 100), name);
        for (int u = 0; u < uses; ++u)
            entry.addPinMapping("catalog", "\"PART-" + std::to_string(i) + "-" + std::to_string(u) + "\"",
                                "COMP", name, "A", "A[0:1]");
        list.addEntry(entry);
    }
    return list;
}

// ---- name postfixes ----------------------------------------------------------

// Many symbols with a few uses each.
void BM_PostfixAssignSymbols(benchmark::State& state) {
    const int symbols = static_cast<int>(state.range(0));
    const CSymbolList read = makeUsedSymbols(symbols, 3);
    for (auto _ : state) {
        CSymbolList result(nullptr);
        NComponent::assignNamePostfixes(read, 1, result);
        benchmark::DoNotOptimize(result);
    }
    setPerItem(state, symbols, "per_symbol");
}
BENCHMARK(BM_PostfixAssignSymbols)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// Baseline: the copy of every entry into a new list that the step makes anyway.
void BM_PostfixBaselineCopySymbols(benchmark::State& state) {
    const int symbols = static_cast<int>(state.range(0));
    const CSymbolList read = makeUsedSymbols(symbols, 3);
    for (auto _ : state) {
        CSymbolList result(nullptr);
        for (const CSymbolEntry& entry : read)
            result.addEntry(CSymbolEntry(entry));
        benchmark::DoNotOptimize(result);
    }
    setPerItem(state, symbols, "per_symbol");
}
BENCHMARK(BM_PostfixBaselineCopySymbols)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// One symbol used by every part of a large catalog, beside the names
// "<symbol>_1", "<symbol>_3", ... of other symbols: a search from 1 for every
// use would pass over all earlier numbers again.
CSymbolList makeOneWidelyUsedSymbol(int uses) {
    CSymbolList list(nullptr);
    CSymbolEntry entry(nullptr, "/libs/qo/passive", "res");
    for (int u = 0; u < uses; ++u)
        entry.addPinMapping("resistors", "\"R-" + std::to_string(u) + "\"", "R", "res", "A", "A[0:1]");
    list.addEntry(entry);
    for (int k = 1; k < uses / 10; k += 2)
        list.addEntry(CSymbolEntry(nullptr, "/libs/qo/passive", "res_" + std::to_string(k)));
    return list;
}

void BM_PostfixAssignManyUsesOfOneSymbol(benchmark::State& state) {
    const int uses = static_cast<int>(state.range(0));
    const CSymbolList read = makeOneWidelyUsedSymbol(uses);
    for (auto _ : state) {
        CSymbolList result(nullptr);
        NComponent::assignNamePostfixes(read, 1, result);
        benchmark::DoNotOptimize(result);
    }
    setPerItem(state, uses, "per_use");
}
BENCHMARK(BM_PostfixAssignManyUsesOfOneSymbol)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_PostfixBaselineCopyManyUsesOfOneSymbol(benchmark::State& state) {
    const int uses = static_cast<int>(state.range(0));
    const CSymbolList read = makeOneWidelyUsedSymbol(uses);
    for (auto _ : state) {
        CSymbolList result(nullptr);
        for (const CSymbolEntry& entry : read)
            result.addEntry(CSymbolEntry(entry));
        benchmark::DoNotOptimize(result);
    }
    setPerItem(state, uses, "per_use");
}
BENCHMARK(BM_PostfixBaselineCopyManyUsesOfOneSymbol)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace
