// The symbol name map as the export step fills it: every symbol's record set
// once, then set again with new values (the second use of each symbol), at
// 2,000 and 20,000 records. Timed beside a hash map of the same keys filled
// and updated alike; the per-record counters must not grow with the size
// (a look-up that scans the records grows tenfold at the larger size).

#include "library/cfg_file_managers.h"

#include "bench_paired.h"

#include <benchmark/benchmark.h>

#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

using NComponent::SymNameMapManager;

namespace {

/// `records` keys as the map holds them: a symbol's source path.
const std::vector<std::string>& keys(int records) {
    static std::vector<std::pair<int, std::vector<std::string>>> made;
    for (const auto& one : made)
        if (one.first == records)
            return one.second;
    made.emplace_back(records, std::vector<std::string>());
    std::vector<std::string>& result = made.back().second;
    for (int i = 0; i < records; ++i)
        result.push_back("/tmp/orb-scale/library/components/family" + std::to_string(i / 1000) +
                         "/series" + std::to_string(i / 100 % 10) + "/sym" + std::to_string(i));
    return result;
}

void BM_NameMapSetEntries(benchmark::State& state) {
    const int records = static_cast<int>(state.range(0));
    const std::vector<std::string>& all = keys(records);
    orb_bench::timePaired(
        state, 2 * records, "set",
        [&] {
            SymNameMapManager map;
            for (const std::string& key : all)
                map.setEntry(key, "partition", "first");
            for (const std::string& key : all)
                map.setEntry(key, "partition", "second");
            if (map.getEntries().size() != all.size() || map.getEntries().back().value2 != "second")
                state.SkipWithError("name map went wrong");
            benchmark::DoNotOptimize(map.getEntries().data());
        },
        [&] {
            std::vector<SymNameMapManager::TEntry> entries;
            std::unordered_map<std::string, std::size_t> index;
            for (int turn = 0; turn < 2; ++turn)
                for (const std::string& key : all) {
                    const auto found = index.find(key);
                    if (found != index.end()) {
                        entries[found->second].value2 = "second";
                        continue;
                    }
                    entries.push_back({key, "partition", "first"});
                    index.emplace(key, entries.size() - 1);
                }
            benchmark::DoNotOptimize(entries.data());
        });
}
BENCHMARK(BM_NameMapSetEntries)
    ->Arg(2000)
    ->Arg(20000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
