// Symbol list files and part list files. A symbol list read and written
// back reads as the same list, and writing it again gives the same bytes.
#include "fuzz_support.h"

#include "library/symbol_list.h"
#include "library/symbol_list_files.h"
#include "runtime/misc.h"

#include <sstream>

using zon_common::symbol::CSymbolList;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    orb_fuzz::CNullLogger logger;
    const std::string text(reinterpret_cast<const char*>(data), size);

    CSymbolList list(&logger);
    std::istringstream in(text);
    if (list.load(in)) {
        std::ostringstream written;
        list.write(written);
        CSymbolList back(&logger);
        std::istringstream again(written.str());
        ORB_FUZZ_CHECK(back.load(again));
        std::ostringstream rewritten;
        back.write(rewritten);
        ORB_FUZZ_CHECK(written.str() == rewritten.str());
    }

    // The handler bound to a file: read it, write it back on leaving.
    const auto file = orb_fuzz::writeInput("symbols.list", text);
    {
        zon_common::symbol::CSymbolListFileWriter handler(&logger);
        handler.open(file.string(), true);
    }

    std::list<std::pair<std::string, std::string>> parts;
    ORB_FUZZ_CHECK(NComponent::readNameValueFile(file, parts));
    for (const auto& part : parts)
        ORB_FUZZ_CHECK(!part.first.empty() && !part.second.empty());
    return 0;
}
