/// The synthetic source library of the scale benchmark: a library
/// definition with several libraries, a location map, catalogs with their
/// parts and mapping files, a component tree of QO symbols whose names
/// collide at the lower path depths, and geometries.
#pragma once

#include <string>

namespace orb_scale {

/// What to generate. `symbols` counts the QO symbols of the component tree;
/// every tenth of them is used by one part, the others are listed in the
/// excluded symbols file, so that the steps over the symbol lists meet
/// `symbols` symbols and those with a converter run per symbol meet `parts`.
struct TLibrarySize {
    int parts = 1000;
    int symbols = 10000;
};

/// What a generated library holds, for the benchmark's per-item costs.
struct TGeneratedLibrary {
    std::string root;             // the library root (absolute)
    std::string excludedSymbols;  // "excluded_symbols.caf" beside the library
    int parts = 0;
    int symbols = 0;
    int usedSymbols = 0;
    int catalogs = 0;
    int geometries = 0;
    int geometryContainers = 0;
    int symbolPartitions = 0;
    unsigned long long bytesOnDisk = 0;  // of the library root, file contents only
};

/// The parts of one catalog and the symbols of one leaf directory.
constexpr int PARTS_PER_CATALOG = 100;
constexpr int SYMBOLS_PER_DIRECTORY = 10;

/// Writes the library into `output` ("library/" and "excluded_symbols.caf"
/// below it; `output` must not exist or be empty). Throws on a failed write.
TGeneratedLibrary generateLibrary(const std::string& output, const TLibrarySize& size);

}  // namespace orb_scale
