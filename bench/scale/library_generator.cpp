/*
 * Builds a library on disk from two counts, with names, places and pin numbers computed from an
 * index by plain arithmetic. The symbol pass comes first: it places each symbol in the component
 * tree and lists the ones that no part uses. The geometries follow, then the catalogs, whose parts
 * find their symbols by repeating the same arithmetic instead of looking them up. One writer
 * carries the files below the library root and adds their sizes to the returned totals.
 */
#include "library_generator.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace orb_scale {

namespace {

namespace fs = std::filesystem;

// The component tree: components/family<a>/series<b>/kind<c>/sym<l>. Every
// leaf name stands once in each family, and its series and kind follow from
// the name, so the symbols meet at one and at two directory levels and only
// the third tells them apart.
constexpr int FAMILIES = 10;
constexpr int KINDS = 10;
constexpr int GEOMETRIES_PER_CONTAINER = 10;
constexpr int PARTS_PER_GEOMETRY = 10;

// Holds a reference to the caller's byte counter, so the counter must outlive the writer. write
// does not create missing folders; directory must have been called for a folder before its first
// file.
class CWriter {
public:
    explicit CWriter(unsigned long long& total) : bytes(total) {}
    void write(const fs::path& file, const std::string& text) {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out << text;
        // Closing comes before the test because buffered bytes may reach the disk only here, and a
        // full disk would otherwise go unseen. The size is added after the test, so a failed file
        // counts nothing.
        out.close();
        if (!out)
            throw std::runtime_error("cannot write " + file.string());
        bytes += text.size();
    }
    void directory(const fs::path& dir) { fs::create_directories(dir); }

private:
    unsigned long long& bytes;
};

struct TSymbolPlace {
    int family = 0;
    int series = 0;
    int kind = 0;
    int leaf = 0;
};

// Splits the number by division and remainder, so family and leaf together give it back and no two
// symbols share a file. With 10000 symbols there are 10 series, and symbol 1234 gets family 4,
// leaf 123, series 123 % 10 = 3 and kind 12 % 10 = 2: components/family4/series3/kind2/sym123.
TSymbolPlace placeOf(int symbol, int seriesCount) {
    TSymbolPlace place;
    place.family = symbol % FAMILIES;
    place.leaf = symbol / FAMILIES;
    place.series = place.leaf % seriesCount;
    place.kind = (place.leaf / seriesCount) % KINDS;
    return place;
}

std::string relativeDirectory(const TSymbolPlace& place) {
    return "components/family" + std::to_string(place.family) + "/series" +
           std::to_string(place.series) + "/kind" + std::to_string(place.kind);
}

/// The symbol of a part: one of each `stride` symbols, turning through the
/// families so that every family has used symbols.
int usedSymbol(int part, int stride) { return part * stride + part % stride; }

std::string leafName(const TSymbolPlace& place) { return "sym" + std::to_string(place.leaf); }

std::string qoSymbol(const std::string& name, int unit) {
    std::ostringstream out;
    // Unit 0 gets pins 1 to 3 and unit 1 gets pins 4 to 6, so the two units share no pin number.
    // The two-gate mapping below pairs the same numbers, such as 1,4 for pin A.
    const int base = unit * 3;
    out << "QO_SYMBOL " << name << "\nVERSION 3\nBODY RECT 0 0 40 30\n"
        << "PIN " << base + 1 << " A LEFT 0 10\n"
        << "PIN " << base + 2 << " B LEFT 0 20\n"
        << "PIN " << base + 3 << " Y RIGHT 40 15\nEND\n";
    return out.str();
}

/// Every tenth part packs two gates into one symbol: vector pins.
std::string mappingFile(const std::string& symbol, bool vector) {
    if (!vector)
        return "SYMBOL " + symbol + " 1\nPIN A 1 0\nPIN B 2 0\nPIN Y 3 0\n";
    return "# Two gates in one package: each pin stands for two pin numbers.\n"
           "SYMBOL " +
           symbol + " 1\nPIN A 1,4 1\nPIN B 2,5 1\nPIN Y 3,6 0\nPOWER VCC 8\nPOWER GND 7\n";
}

}  // namespace

TGeneratedLibrary generateLibrary(const std::string& output, const TLibrarySize& size) {
    // These limits also keep the stride computed below at 1 or more, which matters because it is
    // used as a divisor.
    if (size.parts < 1 || size.symbols < size.parts)
        throw std::runtime_error("a library needs a part and at least as many symbols as parts");
    const fs::path top = fs::absolute(output);
    if (fs::exists(top) && !fs::is_empty(top))
        throw std::runtime_error("output directory is not empty: " + top.string());
    // canonical needs an existing path, so the directory is made first.
    fs::create_directories(top);
    const fs::path root = fs::canonical(top) / "library";

    TGeneratedLibrary library;
    library.root = root.string();
    library.excludedSymbols = (fs::canonical(top) / "excluded_symbols.caf").string();
    library.parts = size.parts;
    library.symbols = size.symbols;
    CWriter out(library.bytesOnDisk);

    out.directory(root);
    out.write(root / "orb_library_definition.library_definition",
              "// Synthetic library of the scale benchmark.\n"
              "source \"bench\" {\n"
              "    components    $BENCH_LIB/components    -tvx_component\n"
              "    geometries    $BENCH_GEOM              -tvx_geom\n"
              "    catalogs      $BENCH_LIB/catalogs      -tvx_catalog\n"
              "}\n\n"
              "// One family of the components only.\n"
              "development \"bench_family0\" {\n"
              "    family0       $BENCH_LIB/components/family0    -tvx_component\n"
              "    catalogs      $BENCH_LIB/catalogs      -tvx_catalog\n"
              "}\n\n"
              "source \"bench_geometries\" {\n"
              "    geometries    $BENCH_GEOM              -tvx_geom\n"
              "}\n");
    out.write(root / "location_map",
              "# Location map of the synthetic library.\nTVX_LOCATION_MAP_1\n"
              "$BENCH_LIB\n" +
                  root.string() +
                  "\n"
                  "$BENCH_GEOM\n" +
                  (root / "geometries").string() + "\n");

    // Symbols: a part per `stride` symbols uses one of them, the others are
    // excluded from the export and the conversion.
    const int seriesCount = std::max(1, size.symbols / (FAMILIES * KINDS * SYMBOLS_PER_DIRECTORY));
    const int stride = size.symbols / size.parts;
    std::ostringstream excluded;
    std::vector<bool> made;
    for (int symbol = 0; symbol < size.symbols; ++symbol) {
        const TSymbolPlace place = placeOf(symbol, seriesCount);
        const fs::path directory = root / relativeDirectory(place);
        // Gives each directory a number of its own: with 10 series, family 4, series 3 and kind 2
        // make 400 + 30 + 2 = 432. The flag kept under it saves a directory call for each further
        // symbol in the same place.
        const std::size_t key = static_cast<std::size_t>(place.family) * seriesCount * KINDS +
                                static_cast<std::size_t>(place.series) * KINDS + place.kind;
        if (made.size() <= key)
            made.resize(key + 1, false);
        if (!made[key]) {
            out.directory(directory);
            made[key] = true;
        }
        const std::string name = leafName(place);
        out.write(directory / (name + ".smbl_1"), qoSymbol(name, 0));
        // The family is also symbol % 10, so the second unit goes to the symbols of family 3 and
        // to no others.
        if (symbol % 10 == 3)
            out.write(directory / (name + ".smbl_2"), qoSymbol(name, 1));
        // With stride 10, part 13 uses symbol 133, and 133 / 10 leads back to part 13 because part
        // % stride stays below the stride. The bound keeps out the symbols left over by the
        // rounded-down stride: with 25 symbols and 10 parts, symbol 20 equals usedSymbol(10, 2),
        // but there is no part 10.
        const bool used =
            symbol / stride < size.parts && symbol == usedSymbol(symbol / stride, stride);
        if (used)
            ++library.usedSymbols;
        else
            excluded << ".QO_SYMBOL_PATH " << (directory / name).string() << "\n";
    }
    library.symbolPartitions = FAMILIES * std::min(seriesCount, size.symbols / FAMILIES);

    // Geometries: containers of ten below "smd".
    library.geometries = std::max(1, size.parts / PARTS_PER_GEOMETRY);
    // The division rounds up and the added 1 stands for smd itself: 1000 parts give 100 geometries
    // and 1 + 10 = 11 containers.
    library.geometryContainers =
        1 + (library.geometries + GEOMETRIES_PER_CONTAINER - 1) / GEOMETRIES_PER_CONTAINER;
    for (int geometry = 0; geometry < library.geometries; ++geometry) {
        const fs::path directory = root / "geometries" / "smd" /
                                   ("pkg" + std::to_string(geometry / GEOMETRIES_PER_CONTAINER));
        if (geometry % GEOMETRIES_PER_CONTAINER == 0)
            out.directory(directory);
        out.write(directory / ("geom" + std::to_string(geometry) + ".geom"),
                  "GEOMETRY geom" + std::to_string(geometry) +
                      "\nUNITS MM\nPADS 8 PITCH 1.27 ROW 5.4\nOUTLINE -2.5 -3.0 2.5 3.0\nEND\n");
    }

    // Catalogs of a hundred parts, a mapping file per part.
    const fs::path catalogs = root / "catalogs";
    out.directory(catalogs / "mapping");
    // Rounds up, so 250 parts make 3 catalogs, the last holding parts 200 to 249.
    library.catalogs = (size.parts + PARTS_PER_CATALOG - 1) / PARTS_PER_CATALOG;
    for (int catalog = 0; catalog < library.catalogs; ++catalog) {
        const std::string name = "cat" + std::to_string(catalog);
        out.write(catalogs / (name + ".tvx_catalog.attr"),
                  "# Catalog attributes\nCATALOG         " + name +
                      "\nDESCRIPTION     \"Synthetic parts\"\nPART_TYPE       IC\n"
                      "KEY_PROPERTY    PART_NO\nPROPERTIES      PART_NO VALUE PACKAGE SUPPLIER\n");
        std::ostringstream parts;
        parts << "# Parts of the catalog.\n";
        for (int part = catalog * PARTS_PER_CATALOG;
             part < std::min(size.parts, (catalog + 1) * PARTS_PER_CATALOG); ++part) {
            // Must use the stride and seriesCount of the symbol loop, or CONTAINER and the symbol
            // name would point at a file that was not written there.
            const TSymbolPlace place = placeOf(usedSymbol(part, stride), seriesCount);
            const std::string symbol = leafName(place);
            const std::string number = "P" + std::to_string(part);
            const std::string mapping = "part" + std::to_string(part) + ".map";
            out.write(catalogs / "mapping" / mapping, mappingFile(symbol, part % 10 == 7));
            parts << "PART " << number << "\nCONTAINER $BENCH_LIB/" << relativeDirectory(place)
                  << "\nMAP_FILE $BENCH_LIB/catalogs/mapping/" << mapping << "\nGEOM geom"
                  << part % library.geometries << "\nCOMP comp" << part << " " << symbol
                  << "\nPROP VALUE " << part % 97 << "k\nPROP PACKAGE pkg" << part % 13
                  << "\nPROP SUPPLIER maker" << part % 7 << "\n\n";
        }
        out.write(catalogs / (name + ".tvx_catalog.parts"), parts.str());
    }

    // Bypasses the CWriter, so this file, which lies beside the library root, stays out of
    // bytesOnDisk.
    std::ofstream(library.excludedSymbols, std::ios::binary) << excluded.str();
    return library;
}

}  // namespace orb_scale
