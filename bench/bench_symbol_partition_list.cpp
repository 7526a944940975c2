// The partitions of "symbol_data.xml" as create_symbol_partition_list and
// save_symbol_partition_list write them: n new partitions, then the same n
// again in place with new renames, at 1,000 and 10,000 partitions. Beside
// it, as the baseline, a read of every partition of a document of the same
// size. The cost per partition must not grow with n (a look-up by scanning
// the document per partition made it grow as n).

#include "library/config_symbol.h"

#include <benchmark/benchmark.h>

#include <log4cxx/logger.h>

#include <string>
#include <vector>

namespace {

using NComponent::NConfig::NSymbol::CSymbolData;
using NComponent::NConfig::NSymbol::TPartitionData;

std::vector<TPartitionData> partitions(int count, const std::string& renamePrefix) {
    std::vector<TPartitionData> list;
    for (int i = 0; i < count; ++i) {
        const std::string name =
            "family" + std::to_string(i % 10) + "_series" + std::to_string(i / 10);
        list.push_back({name, renamePrefix + name, "symbol_data_mapping.xml", "default"});
    }
    return list;
}

void perPartition(benchmark::State& state, int count) {
    state.counters["per_partition"] = benchmark::Counter(
        static_cast<double>(count),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

log4cxx::LoggerPtr silentLogger() {
    log4cxx::LoggerPtr logger = log4cxx::Logger::getLogger("bench.partitions");
    logger->setLevel(log4cxx::Level::getOff());
    logger->setAdditivity(false);
    return logger;
}

void BM_SymbolPartitionsWrite(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    const std::vector<TPartitionData> fresh = partitions(count, "");
    const std::vector<TPartitionData> renamed = partitions(count, "r_");
    for (auto _ : state) {
        CSymbolData document;
        document.setLogger(silentLogger());
        document.createEmpty();
        const std::size_t added = document.addPartitions(fresh, true);
        const std::size_t updated = document.addPartitions(renamed, true);
        if (added != fresh.size() || updated != renamed.size())
            state.SkipWithError("not every partition was written");
        benchmark::DoNotOptimize(added + updated);
    }
    perPartition(state, 2 * count);
}

void BM_SymbolPartitionsRead(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    CSymbolData document;
    document.setLogger(silentLogger());
    document.createEmpty();
    document.addPartitions(partitions(count, ""), true);
    for (auto _ : state) {
        std::size_t length = 0;
        for (CSymbolData::iterator it = document.begin(), last = document.end(); it != last; ++it)
            length += (*it).rename.size();
        benchmark::DoNotOptimize(length);
    }
    perPartition(state, count);
}

}  // namespace

BENCHMARK(BM_SymbolPartitionsWrite)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SymbolPartitionsRead)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
