// The neutral catalog file the catalog converter writes, with location
// variables to expand in its paths.
#include "fuzz_support.h"

#include "parts/neutral_catalog.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto log = orb_fuzz::silentLogger();
    const auto file = orb_fuzz::writeInput("c_neut.jxf", data, size);
    NComponent::NeutralCatalogs catalogs(
        NComponent::TLocationVariableMap{{"$LIB", "/root/lib"}, {"$L", "/x"}});
    if (!catalogs.readTvxNeutralCatalog(file, "c", log, log))
        return 0;
    for (const auto& part : catalogs.parts) {
        ORB_FUZZ_CHECK(!part.first.empty());
        catalogs.expand(part.second.container.value);
        catalogs.expand(part.second.mapFile.value);
    }
    return 0;
}
