// The XML layer: a document it parses it writes, the written document parses,
// and writing that again gives the same bytes.
#include "fuzz_support.h"

#include "platform/xml_platform.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto log = orb_fuzz::silentLogger();
    const auto file = orb_fuzz::writeInput("document.xml", data, size);
    NXmlPlatform::CXML_Parser parser;
    if (!parser.parse(file, log))
        return 0;
    const auto first = orb_fuzz::scratchFile("first.xml");
    ORB_FUZZ_CHECK(parser.write(first, log));
    NXmlPlatform::CXML_Parser again;
    ORB_FUZZ_CHECK(again.parse(first, log));
    const auto second = orb_fuzz::scratchFile("second.xml");
    ORB_FUZZ_CHECK(again.write(second, log));
    ORB_FUZZ_CHECK(orb_fuzz::readBytes(first) == orb_fuzz::readBytes(second));
    return 0;
}
