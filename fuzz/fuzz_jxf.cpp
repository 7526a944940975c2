// The keyword tree: what the reader reads, the writer writes so that the
// reader reads the same tree back, and a second write gives the same bytes.
#include "fuzz_support.h"

#include "library/jxf.h"

#include <sstream>

using zon_common::JXFHandler::JXFManager;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    orb_fuzz::CNullLogger logger;
    JXFManager first(&logger);
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    if (!first.getRoot()->parseStream(in))
        return 0;
    std::ostringstream written;
    if (!first.getRoot()->writeTree(written))
        return 0;  // a line break in a text: refused, reported
    JXFManager second(&logger);
    std::istringstream back(written.str());
    ORB_FUZZ_CHECK(second.getRoot()->parseStream(back));
    std::ostringstream rewritten;
    ORB_FUZZ_CHECK(second.getRoot()->writeTree(rewritten));
    ORB_FUZZ_CHECK(written.str() == rewritten.str());
    // The trees are the same: same keywords, values and shape in pre-order.
    const zon_common::JXFHandler::JXFNode* a = first.getRoot();
    const zon_common::JXFHandler::JXFNode* b = second.getRoot();
    while (a && b) {
        ORB_FUZZ_CHECK(a->getName() == b->getName());
        ORB_FUZZ_CHECK(a->getValues() == b->getValues());
        ORB_FUZZ_CHECK(a->getLevel() == b->getLevel());
        ORB_FUZZ_CHECK(a->getChildCount() == b->getChildCount());
        if (a->getFirstChild()) {
            a = a->getFirstChild();
            b = b->getFirstChild();
            continue;
        }
        while (a && !a->getNextSibling()) {
            a = a->getParent();
            b = b->getParent();
        }
        if (a) {
            a = a->getNextSibling();
            b = b->getNextSibling();
        }
    }
    ORB_FUZZ_CHECK(!a && !b);
    return 0;
}
