// Writes the synthetic source library of the scale benchmark:
//   orb2ruk_generate_library PARTS SYMBOLS OUTPUT_DIR
// (for example 1000 10000 /tmp/orb-scale-1k). OUTPUT_DIR must be new or empty.

#include "library_generator.h"

#include <cstdlib>
#include <exception>
#include <iostream>
#include <string>

// Returns 0 when the library is written, 2 for a wrong argument count and 1 for anything thrown
// while generating, so a calling script can tell a usage mistake from a failed run.
int main(int argc, char** argv) {
    if (argc != 4) {
        std::cerr << "usage: orb2ruk_generate_library PARTS SYMBOLS OUTPUT_DIR\n";
        return 2;
    }
    orb_scale::TLibrarySize size;
    // atoi gives 0 for text that starts with no number. generateLibrary refuses that, since it
    // wants at least one part and no fewer symbols than parts, so a word typed for a count ends in
    // the catch below.
    size.parts = std::atoi(argv[1]);
    size.symbols = std::atoi(argv[2]);
    try {
        const orb_scale::TGeneratedLibrary library = orb_scale::generateLibrary(argv[3], size);
        std::cout << "library " << library.root << ": " << library.parts << " parts in "
                  << library.catalogs << " catalogs, " << library.symbols << " symbols ("
                  << library.usedSymbols << " used by parts, the others in "
                  << library.excludedSymbols << "), " << library.geometries << " geometries, "
                  << library.bytesOnDisk << " bytes\n";
    } catch (const std::exception& error) {
        std::cerr << "orb2ruk_generate_library: " << error.what() << "\n";
        return 1;
    }
    return 0;
}
