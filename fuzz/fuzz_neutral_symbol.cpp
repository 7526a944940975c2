// The neutral symbol file reader.
#include "fuzz_support.h"

#include "library/neutral_symbol.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto file = orb_fuzz::writeInput("symbol.neutral", data, size);
    zon_common::COrb2rukSymbolNeutralHandler handler;
    // parse must return true whatever the bytes are; a malformed symbol file is no excuse for
    // false.
    ORB_FUZZ_CHECK(handler.parse(file));
    return 0;
}
