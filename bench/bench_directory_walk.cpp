// The component tree walk of the symbol steps and the geometry containers'
// walk against a plain recursive listing of the same tree (opendir, readdir
// on the entry types, every file's path built; nothing sorted, no status
// call, no loop check), timed in turns per iteration:
//  - a wide tree of 10,000 and 100,000 symbols (100 a directory, ten
//    directories a group), per symbol;
//  - one chain of directories 100 and 1,000 deep with one symbol at the
//    bottom, per directory: the cost of a directory must not grow with its
//    depth.
// The symbol steps walk through the process's kept tree: their first walk
// reads every directory (and keeps it), the second and later walks of an
// unchanged tree whose directories have aged past the margin only check each
// directory's stamps. Both are timed, each against the plain listing.

#include "library/symbol_list.h"
#include "runtime/misc.h"
#include "runtime/services.h"
#include "symbols/symbols_source.h"

#include "bench_component_tree.h"
#include "bench_paired.h"

#include <benchmark/benchmark.h>

#include <boost/filesystem.hpp>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <list>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace fs = boost::filesystem;
using zon_common::symbol::CSymbolList;

namespace {

/// root/d/d/.../d (depth directories) with one symbol at the bottom.
const fs::path& chain(int depth) {
    fs::path& root = orb_bench::scratchTrees().roots["chain" + std::to_string(depth)];
    if (!root.empty())
        return root;
    root = orb_bench::scratchTrees().dir / ("chain_" + std::to_string(depth));
    fs::path bottom = root;
    for (int i = 0; i < depth; ++i)
        bottom /= "d";
    fs::create_directories(bottom);
    std::ofstream((bottom / "leaf.smbl_1").string());
    return root;
}

/// Waits, once a tree, until its directories are older than the kept
/// tree's margin, so that a kept walk of it serves every directory.
const fs::path& aged(const fs::path& root) {
    static std::set<std::string> waited;
    if (waited.insert(root.string()).second)
        std::this_thread::sleep_for(std::chrono::milliseconds(2200));
    return root;
}

/// The plain listing: every directory opened by its path and read once,
/// the path of every regular file kept.
void plainListing(const std::string& directory, std::vector<std::string>& files) {
    DIR* dir = ::opendir(directory.c_str());
    if (!dir)
        return;
    std::vector<std::string> subdirectories;
    while (const struct dirent* entry = ::readdir(dir)) {
        const char* name = entry->d_name;
        if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0')))
            continue;
        if (entry->d_type == DT_DIR)
            subdirectories.push_back(directory + "/" + name);
        else if (entry->d_type == DT_REG)
            files.push_back(directory + "/" + name);
    }
    ::closedir(dir);
    for (const std::string& subdirectory : subdirectories)
        plainListing(subdirectory, files);
}

void listPlainly(const fs::path& root, std::size_t expected, benchmark::State& state) {
    std::vector<std::string> files;
    plainListing(root.string(), files);
    if (files.size() != expected)
        state.SkipWithError("the plain listing missed files");
    benchmark::DoNotOptimize(files);
}

// The symbol list of a step: the walk, the keys in byte order and the list
// made of them, against the plain listing; the first step of a flow, which
// reads the whole tree into the process's kept tree.
void BM_ComponentTreeWalk(benchmark::State& state) {
    const int symbols = static_cast<int>(state.range(0));
    const fs::path& root = orb_bench::wideTree(symbols);
    orb_bench::ensureSilentHost();
    orb_bench::timePaired(
        state, symbols, "symbol",
        [&] {
            NPlatform::componentTreeCache().clear();
            CSymbolList list(nullptr);
            if (!NOrb2RukHelpers::buildSymbolList(list, root) ||
                list.size() != static_cast<std::size_t>(symbols))
                state.SkipWithError("the tree was not listed");
            benchmark::DoNotOptimize(list);
        },
        [&] { listPlainly(root, static_cast<std::size_t>(symbols), state); });
}
BENCHMARK(BM_ComponentTreeWalk)
    ->Arg(10000)
    ->Arg(100000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The same list in every later step of a flow over an unchanged tree.
void BM_ComponentTreeWalkKept(benchmark::State& state) {
    const int symbols = static_cast<int>(state.range(0));
    const fs::path& root = aged(orb_bench::wideTree(symbols));
    orb_bench::ensureSilentHost();
    NPlatform::componentTreeCache().clear();
    CSymbolList first(nullptr);
    if (!NOrb2RukHelpers::buildSymbolList(first, root))
        state.SkipWithError("the tree was not listed");
    orb_bench::timePaired(
        state, symbols, "symbol",
        [&] {
            CSymbolList list(nullptr);
            if (!NOrb2RukHelpers::buildSymbolList(list, root) ||
                list.size() != static_cast<std::size_t>(symbols) ||
                NPlatform::componentTreeCache().lastWalk().read != 0)
                state.SkipWithError("the tree was not listed from the kept tree");
            benchmark::DoNotOptimize(list);
        },
        [&] { listPlainly(root, static_cast<std::size_t>(symbols), state); });
}
BENCHMARK(BM_ComponentTreeWalkKept)
    ->Arg(10000)
    ->Arg(100000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The walk of the symbol steps alone: the symbol keys of the tree in byte
// order, without the list made of them; every directory read.
void BM_ComponentTreeKeys(benchmark::State& state) {
    const int symbols = static_cast<int>(state.range(0));
    const fs::path& root = orb_bench::wideTree(symbols);
    orb_bench::timePaired(
        state, symbols, "symbol",
        [&] {
            std::vector<std::string> keys;
            NPlatform::TListingError error;
            if (!NOrb2RukHelpers::collectSymbolKeys(keys, root, error, nullptr) ||
                keys.size() != static_cast<std::size_t>(symbols))
                state.SkipWithError("the tree was not walked");
            benchmark::DoNotOptimize(keys);
        },
        [&] { listPlainly(root, static_cast<std::size_t>(symbols), state); });
}
BENCHMARK(BM_ComponentTreeKeys)
    ->Arg(10000)
    ->Arg(100000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The same keys from the first walk of a kept tree: every directory read
// and kept.
void BM_ComponentTreeKeysFirstKept(benchmark::State& state) {
    const int symbols = static_cast<int>(state.range(0));
    const fs::path& root = aged(orb_bench::wideTree(symbols));
    NPlatform::CKeptDirectoryTree kept;
    orb_bench::timePaired(
        state, symbols, "symbol",
        [&] {
            kept.clear();
            std::vector<std::string> keys;
            NPlatform::TListingError error;
            if (!NOrb2RukHelpers::collectSymbolKeys(keys, root, error, &kept) ||
                keys.size() != static_cast<std::size_t>(symbols) || kept.lastWalk().served != 0)
                state.SkipWithError("the tree was not read");
            benchmark::DoNotOptimize(keys);
        },
        [&] { listPlainly(root, static_cast<std::size_t>(symbols), state); });
}
BENCHMARK(BM_ComponentTreeKeysFirstKept)
    ->Arg(10000)
    ->Arg(100000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The same keys from the second and later walks of an unchanged aged tree,
// and the bytes its kept tree holds per symbol.
void BM_ComponentTreeKeysKept(benchmark::State& state) {
    const int symbols = static_cast<int>(state.range(0));
    const fs::path& root = aged(orb_bench::wideTree(symbols));
    NPlatform::CKeptDirectoryTree kept;
    std::vector<std::string> first;
    NPlatform::TListingError error;
    if (!NOrb2RukHelpers::collectSymbolKeys(first, root, error, &kept))
        state.SkipWithError("the tree was not walked");
    orb_bench::timePaired(
        state, symbols, "symbol",
        [&] {
            std::vector<std::string> keys;
            if (!NOrb2RukHelpers::collectSymbolKeys(keys, root, error, &kept) ||
                keys.size() != static_cast<std::size_t>(symbols) || kept.lastWalk().read != 0)
                state.SkipWithError("the tree was not walked from the kept tree");
            benchmark::DoNotOptimize(keys);
        },
        [&] { listPlainly(root, static_cast<std::size_t>(symbols), state); });
    state.counters["kept_bytes_per_symbol"] =
        static_cast<double>(kept.keptBytes()) / static_cast<double>(symbols);
}
BENCHMARK(BM_ComponentTreeKeysKept)
    ->Arg(10000)
    ->Arg(100000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The entries of a step's list made of the walk's keys, without the walk:
// what building the list adds to it, against the plain listing.
void BM_ComponentTreeListFromKeys(benchmark::State& state) {
    const int symbols = static_cast<int>(state.range(0));
    const fs::path& root = orb_bench::wideTree(symbols);
    std::vector<std::string> keys;
    NPlatform::TListingError error;
    if (!NOrb2RukHelpers::collectSymbolKeys(keys, root, error, nullptr) ||
        keys.size() != static_cast<std::size_t>(symbols))
        state.SkipWithError("the tree was not walked");
    orb_bench::timePaired(
        state, symbols, "symbol",
        [&] {
            CSymbolList list(nullptr);
            list.assignListed(keys.begin(), keys.end());
            if (list.size() != keys.size())
                state.SkipWithError("entries went missing");
            benchmark::DoNotOptimize(list);
        },
        [&] { listPlainly(root, static_cast<std::size_t>(symbols), state); });
}
BENCHMARK(BM_ComponentTreeListFromKeys)
    ->Arg(10000)
    ->Arg(100000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The walk alone, as the geometry step makes it: every directory of the tree.
void BM_SubdirectoriesWalk(benchmark::State& state) {
    const int symbols = static_cast<int>(state.range(0));
    const fs::path& root = orb_bench::wideTree(symbols);
    orb_bench::timePaired(
        state, symbols, "symbol",
        [&] {
            std::list<std::string> directories;
            NPlatform::TListingError error;
            if (!NMisc::getSubdirectories(directories, root.string(), error))
                state.SkipWithError("the tree was not walked");
            benchmark::DoNotOptimize(directories);
        },
        [&] { listPlainly(root, static_cast<std::size_t>(symbols), state); });
}
BENCHMARK(BM_SubdirectoriesWalk)
    ->Arg(10000)
    ->Arg(100000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// One chain of directories: the symbol list and the container walk of a
// tree `depth` directories deep, per directory.
void BM_DeepChainSymbolList(benchmark::State& state) {
    const int depth = static_cast<int>(state.range(0));
    const fs::path& root = chain(depth);
    orb_bench::ensureSilentHost();
    orb_bench::timePaired(
        state, depth, "directory",
        [&] {
            NPlatform::componentTreeCache().clear();
            CSymbolList list(nullptr);
            if (!NOrb2RukHelpers::buildSymbolList(list, root) || list.size() != 1)
                state.SkipWithError("the chain was not listed");
            benchmark::DoNotOptimize(list);
        },
        [&] { listPlainly(root, 1, state); });
}
BENCHMARK(BM_DeepChainSymbolList)
    ->Arg(100)
    ->Arg(1000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The later walks of an unchanged aged chain: one status call and no read a
// directory, whatever its depth.
void BM_DeepChainSymbolListKept(benchmark::State& state) {
    const int depth = static_cast<int>(state.range(0));
    const fs::path& root = aged(chain(depth));
    orb_bench::ensureSilentHost();
    NPlatform::componentTreeCache().clear();
    CSymbolList first(nullptr);
    if (!NOrb2RukHelpers::buildSymbolList(first, root))
        state.SkipWithError("the chain was not listed");
    orb_bench::timePaired(
        state, depth, "directory",
        [&] {
            CSymbolList list(nullptr);
            if (!NOrb2RukHelpers::buildSymbolList(list, root) || list.size() != 1 ||
                NPlatform::componentTreeCache().lastWalk().read != 0)
                state.SkipWithError("the chain was not listed from the kept tree");
            benchmark::DoNotOptimize(list);
        },
        [&] { listPlainly(root, 1, state); });
}
BENCHMARK(BM_DeepChainSymbolListKept)
    ->Arg(100)
    ->Arg(1000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

void BM_DeepChainSubdirectories(benchmark::State& state) {
    const int depth = static_cast<int>(state.range(0));
    const fs::path& root = chain(depth);
    orb_bench::timePaired(
        state, depth, "directory",
        [&] {
            std::list<std::string> directories;
            NPlatform::TListingError error;
            if (!NMisc::getSubdirectories(directories, root.string(), error) ||
                directories.size() != static_cast<std::size_t>(depth))
                state.SkipWithError("the chain was not walked");
            benchmark::DoNotOptimize(directories);
        },
        [&] { listPlainly(root, 1, state); });
}
BENCHMARK(BM_DeepChainSubdirectories)
    ->Arg(100)
    ->Arg(1000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
