/// The per-item counters and the paired timing of the benchmarks: an operation and its baseline run
/// once each per iteration, in alternating order, so that machine noise
/// falls on both alike.
#pragma once

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

namespace orb_bench {

/// Items processed, and `name` as the cost of one item of the `count` that
/// each iteration handles.
inline void setPerItem(benchmark::State& state, int count, const char* name) {
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * count);
    state.counters[name] = benchmark::Counter(
        count, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

/// Times `read` and its baseline `plain` once each per iteration and reports
/// the operation's time, both per-item costs (ns per `unit`) and their ratio.
template <class Read, class Plain>
void timePaired(benchmark::State& state, int count, const char* unit, Read read, Plain plain) {
    using Clock = std::chrono::steady_clock;
    double readSeconds = 0;
    double plainSeconds = 0;
    bool readFirst = false;
    for (auto _ : state) {
        readFirst = !readFirst;
        double seconds[2] = {0, 0};
        for (int turn = 0; turn < 2; ++turn) {
            const bool isRead = (turn == 0) == readFirst;
            const Clock::time_point start = Clock::now();
            if (isRead)
                read();
            else
                plain();
            seconds[isRead ? 0 : 1] = std::chrono::duration<double>(Clock::now() - start).count();
        }
        readSeconds += seconds[0];
        plainSeconds += seconds[1];
        state.SetIterationTime(seconds[0]);
    }
    const double items = static_cast<double>(state.iterations()) * count;
    state.SetItemsProcessed(static_cast<int64_t>(items));
    state.counters[std::string("ns_per_") + unit] = readSeconds * 1e9 / items;
    state.counters[std::string("plain_ns_per_") + unit] = plainSeconds * 1e9 / items;
    state.counters["ratio"] = plainSeconds > 0 ? readSeconds / plainSeconds : 0;
}

}  // namespace orb_bench
