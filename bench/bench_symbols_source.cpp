// The symbol list of a large component tree and the unique path depth search
// over it, at 10,000 and 100,000 symbols (100 symbols a directory, two
// directory levels, every name repeated in each group so that the search
// needs two levels). The tree walk is timed beside a plain recursive listing
// of the same tree, the search beside one hash pass over the symbol paths;
// the per-symbol counters must not grow with the size.

#include "library/symbol_list.h"
#include "runtime/services.h"
#include "symbols/symbols_depth.h"
#include "symbols/symbols_source.h"

#include "bench_paired.h"

#include <benchmark/benchmark.h>

#include <boost/filesystem.hpp>
#include <log4cxx/logger.h>

#include <fstream>
#include <map>
#include <string>
#include <unordered_set>
#include <vector>

namespace fs = boost::filesystem;
using zon_common::symbol::CSymbolList;

namespace {

/// Scratch trees by size, removed at exit.
struct TTrees {
    fs::path dir = fs::temp_directory_path() / fs::unique_path("orb-bench-symbols-%%%%-%%%%");
    std::map<int, fs::path> roots;
    TTrees() { fs::create_directories(dir); }
    ~TTrees() {
        boost::system::error_code error;
        fs::remove_all(dir, error);
    }
};
TTrees& trees() {
    static TTrees instance;
    return instance;
}

/// group<g>/sub<s>/sym_<k>.smbl_1, 100 symbols a directory, ten directories a group.
const fs::path& tree(int symbols) {
    fs::path& root = trees().roots[symbols];
    if (!root.empty())
        return root;
    root = trees().dir / ("comps_" + std::to_string(symbols));
    for (int d = 0; d < symbols / 100; ++d) {
        const fs::path sub =
            root / ("group" + std::to_string(d / 10)) / ("sub" + std::to_string(d % 10));
        fs::create_directories(sub);
        for (int k = 0; k < 100; ++k)
            std::ofstream((sub / ("sym_" + std::to_string(k) + ".smbl_1")).string());
    }
    return root;
}

// The component steps reach the host for their loggers and the working
// directory: a host with silent loggers is enough here.
log4cxx::LoggerPtr silentLogger() {
    static const log4cxx::LoggerPtr logger = [] {
        log4cxx::LoggerPtr l = log4cxx::Logger::getLogger("bench.silent");
        l->setLevel(log4cxx::Level::getOff());
        l->setAdditivity(false);
        return l;
    }();
    return logger;
}

std::string noSetting(const std::string&) { return std::string(); }
void ignoreSetting(const std::string&, const std::string&) {}
bool serve(const std::string& service, void*, void* result) {
    if (service.find("logger") != std::string::npos) {
        *static_cast<log4cxx::LoggerPtr*>(result) =
            service == "close component logger" ? log4cxx::LoggerPtr() : silentLogger();
        return true;
    }
    if (service == "get wdir") {
        *static_cast<std::string*>(result) = trees().dir.string();
        return true;
    }
    return false;
}

void ensureHost() {
    if (NComponent::g_pComponent)
        return;
    NComponent::g_pComponent = std::make_shared<NComponent::CComponent>();
    NComponent::g_pComponent->services =
        NComponent::TPlatformServices{noSetting, ignoreSetting, serve, "."};
}

// ---- the symbol list of a tree ---------------------------------------------------

void BM_SymbolListFromTree(benchmark::State& state) {
    const int symbols = static_cast<int>(state.range(0));
    const fs::path& root = tree(symbols);
    ensureHost();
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
    const fs::path& root = tree(symbols);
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
    ensureHost();
    CSymbolList list(nullptr);
    NOrb2RukHelpers::buildSymbolList(list, tree(symbols));
    return list;
}

void BM_UniquePathDepth(benchmark::State& state) {
    const int symbols = static_cast<int>(state.range(0));
    const CSymbolList list = treeList(symbols);
    for (auto _ : state) {
        std::list<NOrb2RukHelpers::TDepthLevelDuplicates> levels;
        if (NOrb2RukHelpers::findUniqueSymbolPathDepth(levels, list) != 2)
            state.SkipWithError("the tree needs two levels");
        benchmark::DoNotOptimize(levels);
    }
    orb_bench::setPerItem(state, symbols, "per_symbol");
}
BENCHMARK(BM_UniquePathDepth)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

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
BENCHMARK(BM_UniquePathDepthBaselineHashPaths)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace
