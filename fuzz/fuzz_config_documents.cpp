// The XML configuration documents: catalog data mapping, value catalog and
// property lists, symbol data, symbol data mapping and the technology list,
// each read from the same bytes and walked through its iterators.
#include "fuzz_support.h"

#include "library/config_catalog.h"
#include "library/config_symbol.h"
#include "library/config_technology.h"

using namespace NComponent::NConfig;

namespace {
// Steps through the entries and reads each one, dropping the value, so that the iterators
// themselves are exercised as well as the parse.
template <class Document>
void walk(Document& document) {
    for (auto it = document.begin(), end = document.end(); it != end; ++it)
        (void)*it;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto log = orb_fuzz::silentLogger();
    // Written once; the five readers below parse this same file in turn, each in its own block, so
    // one is destroyed before the next starts. A refused parse is a normal result and skips only
    // that reader's walk.
    const auto file = orb_fuzz::writeInput("document.xml", data, size);
    {
        NCatalog::CCatalogDataMapping mapping;
        mapping.setLogger(log);
        if (mapping.parse(file)) {
            walk(mapping);
            // Runs on the mapping that was just parsed, so the second walk reads the entries again
            // after an update.
            mapping.updatePropertyMapping({"tvx", "pdb"}, true);
            walk(mapping);
        }
    }
    {
        NCatalog::CCatalogPropValData lists;
        lists.setLogger(log);
        if (lists.parse(file)) {
            // This document offers two separate ranges, which the walk helper cannot take because
            // it asks for begin and end.
            for (auto it = lists.catBegin(), end = lists.catEnd(); it != end; ++it)
                (void)*it;
            for (auto it = lists.propBegin(), end = lists.propEnd(); it != end; ++it)
                (void)*it;
        }
    }
    {
        NSymbol::CSymbolData symbols;
        symbols.setLogger(log);
        if (symbols.parse(file)) {
            symbols.getStart();
            symbols.getStop();
            symbols.getDepth();
            walk(symbols);
        }
    }
    {
        NSymbol::CSymbolDataMapping mapping;
        mapping.setLogger(log);
        if (mapping.parse(file))
            walk(mapping);
    }
    {
        NGeom::NTechnology::CTechnologyParser technologies;
        technologies.setLogger(log);
        if (technologies.parse(file))
            walk(technologies);
    }
    return 0;
}
