// The location map through both of its readers; the paths it names are
// tested for existence, so odd names (too long, holding NUL) come through.
#include "fuzz_support.h"

#include "library/korm_general.h"
#include "library/orb_library_cfg.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto file = orb_fuzz::writeInput("location.map", data, size);
    orb_fuzz::CNullLogger logger;
    NComponent::KormGeneral::TLocationMap entries;
    ORB_FUZZ_CHECK(NComponent::KormGeneral::readLocationMap(entries, file, true, logger));
    NComponent::TLocationVariableMap variables;
    ORB_FUZZ_CHECK(NComponent::readLocationMapVariables(variables, file));
    // Every prefix the variables reader keeps is one the map reader saw.
    for (const auto& variable : variables) {
        bool seen = false;
        for (const auto& entry : entries)
            seen = seen || entry.first == variable.first;
        ORB_FUZZ_CHECK(seen);
        NOrb2RukHelpers::resolveLocationMapPath(entries, variable.first + "/x");
    }
    return 0;
}
