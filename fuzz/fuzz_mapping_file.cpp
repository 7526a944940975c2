// The mapping file reader.
#include "fuzz_support.h"

#include "library/mapping_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto file = orb_fuzz::writeInput("part.map", data, size);
    orb_fuzz::CNullLogger logger;
    NComponent::MappingFile::MappingFile mapping;
    // The reader must report success for any bytes, so a false result ends the run.
    ORB_FUZZ_CHECK(NComponent::MappingFile::readMappingFile(mapping, file, logger));
    // hasSeveralNumbers must agree with the stored list: false for no number or one, true from two
    // on.
    for (const auto& symbol : mapping.symbols)
        for (const auto& pin : symbol.pins)
            ORB_FUZZ_CHECK(pin.hasSeveralNumbers() == (pin.numbers.size() > 1));
    return 0;
}
