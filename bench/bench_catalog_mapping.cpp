// The catalog property mapping update at 1,000 and 10,000 properties (ten
// property lists and a mapping document holding every property already),
// beside a baseline doing the same file and document work without the merge:
// reading the lists, parsing the document and writing it back. The per-item
// counters must not grow with the size.

#include "library/config_catalog.h"
#include "parts/catalogs_mapping.h"
#include "runtime/misc.h"
#include "support/fake_services.h"

#include "bench_paired.h"

#include <benchmark/benchmark.h>

#include <boost/filesystem.hpp>

#include <fstream>
#include <string>
#include <vector>

namespace fs = boost::filesystem;

namespace {

const int LISTS = 10;

/// A working directory with `count` properties spread over the lists and a
/// mapping that names every second one.
struct TMappingWdir {
    explicit TMappingWdir(int count) {
        wdir = fs::temp_directory_path() / fs::unique_path("orb2ruk-bench-map-%%%%-%%%%");
        fs::create_directories(wdir / "config");
        fs::create_directories(wdir / "neutral/catalogs");
        std::ofstream mapping((wdir / "config/catalog_data_mapping.xml").string());
        mapping << "<zon><catalog_data><data_map><property_map>\n";
        for (int i = 0; i < count; ++i) {
            const std::string name = "PROP_" + std::to_string(i);
            std::ofstream(
                (wdir / "neutral/catalogs" / ("cat" + std::to_string(i % LISTS) + ".prop.list"))
                    .string(),
                std::ios::app)
                << name << "\n";
            if (i % 2 == 0)
                mapping << "<property tvx=\"" << name << "\" pdb=\"Name " << i << "\"/>\n";
        }
        mapping << "</property_map></data_map></catalog_data></zon>\n";
        host.text["get wdir"] = wdir.string();
        host.text["get library location"] = wdir.string();
        host.text["get config"] = "config";
        host.text["get log"] = "log";
        host.text["get neutral"] = "neutral";
    }
    ~TMappingWdir() {
        boost::system::error_code error;
        fs::remove_all(wdir, error);
    }
    fs::path wdir;
    orb_test::CFakeHost host;
};

void BM_UpdateCatalogPropMapping(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    TMappingWdir setup(count);
    const std::string original = (setup.wdir / "config/catalog_data_mapping.xml").string();
    fs::copy_file(original, original + ".orig");
    for (auto _ : state) {
        state.PauseTiming();
        fs::copy_file(original + ".orig", original, fs::copy_options::overwrite_existing);
        setup.host.log.clear();
        state.ResumeTiming();
        if (!NComponent::updateCatalogPropMapping(""))
            state.SkipWithError("update failed");
    }
    orb_bench::setPerItem(state, count, "per_property");
}
BENCHMARK(BM_UpdateCatalogPropMapping)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_PropertyMappingPlainReadWrite(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    TMappingWdir setup(count);
    const fs::path file = setup.wdir / "config/catalog_data_mapping.xml";
    for (auto _ : state) {
        std::vector<std::string> lines;
        for (int l = 0; l < LISTS; ++l)
            NComponent::readLines(
                setup.wdir / "neutral/catalogs" / ("cat" + std::to_string(l) + ".prop.list"),
                lines);
        NComponent::NConfig::NCatalog::CCatalogDataMapping document;
        if (!document.parse(file) || !document.write(file))
            state.SkipWithError("document failed");
        benchmark::DoNotOptimize(lines.data());
    }
    orb_bench::setPerItem(state, count, "per_property");
}
BENCHMARK(BM_PropertyMappingPlainReadWrite)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace
