// The component tree walk of the symbol steps and the geometry containers'
// walk against a plain recursive listing of the same tree (opendir, readdir
// on the entry types, every file's path built; nothing sorted, no status
// call, no loop check), timed in turns per iteration:
//  - a wide tree of 10,000 and 100,000 symbols (100 a directory, ten
//    directories a group), per symbol;
//  - one chain of directories 100 and 1,000 deep with one symbol at the
//    bottom, per directory: the cost of a directory must not grow with its
//    depth.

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

#include <fstream>
#include <list>
#include <string>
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
// made of them, against the plain listing.
void BM_ComponentTreeWalk(benchmark::State& state) {
    const int symbols = static_cast<int>(state.range(0));
    const fs::path& root = orb_bench::wideTree(symbols);
    orb_bench::ensureSilentHost();
    orb_bench::timePaired(
        state, symbols, "symbol",
        [&] {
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

// The walk of the symbol steps alone: the symbol keys of the tree in byte
// order, without the list made of them.
void BM_ComponentTreeKeys(benchmark::State& state) {
    const int symbols = static_cast<int>(state.range(0));
    const fs::path& root = orb_bench::wideTree(symbols);
    orb_bench::timePaired(
        state, symbols, "symbol",
        [&] {
            std::vector<std::string> keys;
            NPlatform::TListingError error;
            if (!NOrb2RukHelpers::collectSymbolKeys(keys, root, error) ||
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

// The entries of a step's list made of the walk's keys, without the walk:
// what building the list adds to it, against the plain listing.
void BM_ComponentTreeListFromKeys(benchmark::State& state) {
    const int symbols = static_cast<int>(state.range(0));
    const fs::path& root = orb_bench::wideTree(symbols);
    std::vector<std::string> keys;
    NPlatform::TListingError error;
    if (!NOrb2RukHelpers::collectSymbolKeys(keys, root, error) ||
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
