// The catalog symbol list update for one catalog of 3,000 and 30,000 parts,
// half of them using one shared symbol (one entry with thousands of part
// chains) and half a symbol of their own, each part's mapping file holding a
// comma-separated pin. The symbol list starts as the converter writes it.
// The baseline does the same file work without the merge: the neutral
// catalog read, one mapping file read per part, the symbol list read and
// written back. The per-part counters must not grow with the size.

#include "library/mapping_file.h"
#include "library/symbol_list_files.h"
#include "parts/catalogs.h"
#include "parts/neutral_catalog.h"
#include "support/fake_services.h"

#include "bench_paired.h"

#include <benchmark/benchmark.h>

#include <boost/filesystem.hpp>

#include <fstream>
#include <string>

namespace fs = boost::filesystem;

namespace {

// Both benchmarks build this same directory, so update and baseline work on identical files. The
// path helpers below derive from wdir and catalogs, which the constructor must therefore set
// before it calls them.
struct TCatalogWdir {
    explicit TCatalogWdir(int parts) {
        wdir = fs::temp_directory_path() / fs::unique_path("orb2ruk-bench-cat-%%%%-%%%%");
        catalogs = wdir / "neutral/catalogs";
        fs::create_directories(wdir / "config");
        fs::create_directories(catalogs);
        fs::create_directories(wdir / "lib/maps");
        // Each unnamed stream is closed at the end of its statement, so these small files are
        // complete on disk at once. This single mapping file serves every part.
        std::ofstream(mapFile().string()) << "SYMBOL s 1\nPIN A 1,2,3,4 0\nPIN B 5 0\n";
        std::ofstream(locationMap().string()) << "$LIB\n" << (wdir / "lib").string() << "\n";
        std::ofstream(catalogList().string()) << "cat\n";
        // This stream stays open until the constructor returns; its destructor flushes the rest
        // before a benchmark reads the file.
        std::ofstream neutral((catalogs / "cat_neut.jxf").string());
        std::ofstream symbols(symbolList().string());
        const std::string symbolDir = (wdir / "lib/syms").string();
        // The header of the shared symbol's entry is written once, before the loop, so that the
        // part chains added there all fall under it.
        symbols << ".QO_SYMBOL_PATH " << symbolDir << "/wide\n..CATALOG cat\n";
        for (int i = 0; i < parts; ++i) {
            const std::string part = "P" + std::to_string(i);
            // Even parts take the shared symbol, odd ones their own: P0 and P2 use wide, P1 uses
            // own1, P3 uses own3.
            const std::string symbol = i % 2 ? "own" + std::to_string(i) : "wide";
            neutral << ".TVX_PART " << part << "\n..TVX_PART_CONTAINER $LIB/syms\n"
                    << "..TVX_MAP_FILE $LIB/maps/p.map\n..TVX_COMP C\n...TVX_SYMBOL " << symbol
                    << "\n";
            // Odd parts are left out here, since an entry of their own would split the chains of
            // the shared one.
            if (symbol == "wide")
                symbols << "...TVX_PART " << part << "\n....TVX_COMP C\n.....TVX_SYMBOL wide\n";
        }
        // Visits the same odd numbers as the test above: with 4 parts, own1 and own3 follow the
        // wide entry, each with a single part.
        for (int i = 1; i < parts; i += 2)
            symbols << ".QO_SYMBOL_PATH " << symbolDir << "/own" << i
                    << "\n..CATALOG cat\n...TVX_PART P" << i
                    << "\n....TVX_COMP C\n.....TVX_SYMBOL own" << i << "\n";
        // Must come before the copy: text still in the stream's buffer would be missing from the
        // .orig file.
        symbols.close();
        fs::copy_file(symbolList(), symbolList().string() + ".orig");
        host.text["get wdir"] = wdir.string();
        host.text["get library location"] = wdir.string();
        host.text["get config"] = "config";
        host.text["get neutral"] = "neutral";
    }
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    ~TCatalogWdir() {
        boost::system::error_code error;
        fs::remove_all(wdir, error);
    }
    fs::path mapFile() const { return wdir / "lib/maps/p.map"; }
    fs::path locationMap() const { return wdir / "location_map"; }
    fs::path catalogList() const { return wdir / "config/catalog.list"; }
    fs::path symbolList() const { return catalogs / "cat.sym_list.caf"; }
    // Undoes what an iteration left: the list returns to its starting text and the host's log is
    // emptied, so neither grows from one iteration to the next. Call it with the timer paused.
    void restore() {
        fs::copy_file(symbolList().string() + ".orig", symbolList(),
                      fs::copy_options::overwrite_existing);
        host.log.clear();
    }

    fs::path wdir, catalogs;
    orb_test::CFakeHost host;
};

void BM_UpdateCatalogSymbolLists(benchmark::State& state) {
    const int parts = static_cast<int>(state.range(0));
    TCatalogWdir setup(parts);
    for (auto _ : state) {
        state.PauseTiming();
        setup.restore();
        state.ResumeTiming();
        if (!NComponent::updateCatalogSymbolLists("", setup.locationMap().string(), ""))
            state.SkipWithError("update failed");
    }
    orb_bench::setPerItem(state, parts, "per_part");
}
BENCHMARK(BM_UpdateCatalogSymbolLists)->Arg(3000)->Arg(30000)->Unit(benchmark::kMillisecond);

void BM_CatalogSymbolListsFilesOnly(benchmark::State& state) {
    const int parts = static_cast<int>(state.range(0));
    TCatalogWdir setup(parts);
    // Holds by hand the pair the location map file gives the update, so $LIB/maps/p.map stands for
    // lib/maps/p.map below wdir.
    NComponent::TLocationVariableMap variables{{"$LIB", (setup.wdir / "lib").string()}};
    for (auto _ : state) {
        state.PauseTiming();
        setup.restore();
        state.ResumeTiming();
        // Declared before the writer, which keeps a pointer to it: locals are destroyed in reverse
        // order, so the logger outlives the writer. Both are destroyed within the timed part.
        orb_test::CCapturingLogger logger;
        zon_common::symbol::CSymbolListFileWriter writer(&logger);
        if (!writer.open(setup.symbolList().string(), true))
            state.SkipWithError("symbol list failed");
        NComponent::NeutralCatalogs neutral(variables);
        if (!neutral.readTvxNeutralCatalog(setup.catalogs / "cat_neut.jxf", "cat", nullptr,
                                           nullptr))
            state.SkipWithError("neutral catalog failed");
        // One read per part although the path is the same: 3,000 parts mean 3,000 reads of p.map,
        // each into a fresh object.
        for (const auto& part : neutral.parts) {
            NComponent::MappingFile::MappingFile mapping;
            NComponent::MappingFile::readMappingFile(mapping, part.second.mapFile.path, logger);
            benchmark::DoNotOptimize(mapping.symbols.data());
        }
    }
    orb_bench::setPerItem(state, parts, "per_part");
}
BENCHMARK(BM_CatalogSymbolListsFilesOnly)->Arg(3000)->Arg(30000)->Unit(benchmark::kMillisecond);

}  // namespace
