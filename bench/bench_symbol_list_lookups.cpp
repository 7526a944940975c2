// The look-ups of a symbol step in a large list: every symbol of a partition
// asked for in the excluded symbols, as directory and name, at 10,000 and
// 100,000 symbols with nine in ten of them excluded (as the generated library
// of the scale flow has it). Timed beside a hash set of the joined paths
// asked for the same paths already joined; the per-look-up counters must not
// grow with the size.

#include "library/symbol_list.h"
#include "symbols/symbols_names.h"

#include "bench_paired.h"

#include <benchmark/benchmark.h>

#include <sstream>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

using zon_common::symbol::CSymbolList;

namespace {

struct TLookups {
    CSymbolList excluded{nullptr};
    std::unordered_set<std::string> excludedPaths;
    std::vector<std::pair<std::string, std::string>> asked;  // directory, name
    std::vector<std::string> askedPaths;
};

/// `symbols` symbols in directories of 100 below a long root; every tenth
/// one is not excluded. The excluded list is read from keyword text, as the
/// step reads its file.
const TLookups& lookups(int symbols) {
    static std::vector<std::pair<int, TLookups>> made;
    for (const auto& one : made)
        if (one.first == symbols)
            return one.second;
    made.emplace_back(symbols, TLookups());
    TLookups& result = made.back().second;
    std::ostringstream text;
    for (int i = 0; i < symbols; ++i) {
        const std::string directory = "/tmp/orb-scale/library/components/family" +
                                      std::to_string(i / 1000) + "/series" +
                                      std::to_string(i / 100 % 10);
        const std::string name = "sym" + std::to_string(i);
        result.asked.emplace_back(directory, name);
        result.askedPaths.push_back(directory + "/" + name);
        if (i % 10 != 3) {
            text << ".QO_SYMBOL_PATH " << directory << "/" << name << "\n";
            result.excludedPaths.insert(directory + "/" + name);
        }
    }
    std::istringstream in(text.str());
    result.excluded.load(in);
    return result;
}

void BM_ExcludedSymbolLookups(benchmark::State& state) {
    const int symbols = static_cast<int>(state.range(0));
    const TLookups& data = lookups(symbols);
    const std::size_t expected = data.excludedPaths.size();
    orb_bench::timePaired(
        state, symbols, "lookup",
        [&] {
            std::size_t found = 0;
            for (const auto& symbol : data.asked)
                found += NComponent::isPathInList(data.excluded, symbol.first, symbol.second);
            if (found != expected)
                state.SkipWithError("look-ups went wrong");
            benchmark::DoNotOptimize(found);
        },
        [&] {
            std::size_t found = 0;
            for (const std::string& path : data.askedPaths)
                found += data.excludedPaths.count(path);
            benchmark::DoNotOptimize(found);
        });
}
BENCHMARK(BM_ExcludedSymbolLookups)
    ->Arg(10000)
    ->Arg(100000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
