// The library definition file: any bytes read with the dump, never a crash.
#include "fuzz_support.h"

#include "library/orb_library_cfg.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto file = orb_fuzz::writeInput("library.defs", data, size);
    orb_fuzz::CNullLogger logger;
    NOrb2RukHelpers::TORBLibraryDefinitionFileLibraries libraries;
    ORB_FUZZ_CHECK(NOrb2RukHelpers::readORBLibraryDefinition(libraries, file, true, logger));
    // Reading again appends the same libraries once more.
    const std::size_t once = libraries.size();
    ORB_FUZZ_CHECK(NOrb2RukHelpers::readORBLibraryDefinition(libraries, file, false, logger));
    ORB_FUZZ_CHECK(libraries.size() == 2 * once);
    return 0;
}
