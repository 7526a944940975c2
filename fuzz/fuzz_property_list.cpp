// A property list file a catalog converter writes: its trimmed lines become
// the rows of a fresh catalog data mapping, and every row reads back from the
// written document as it went in.
#include "fuzz_support.h"

#include "library/config_catalog.h"
#include "runtime/misc.h"

#include <boost/algorithm/string/trim.hpp>

#include <map>
#include <vector>

using NComponent::NConfig::NCatalog::CCatalogDataMapping;
using NComponent::NConfig::NCatalog::TCatalogProperty;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto log = orb_fuzz::silentLogger();
    const auto file = orb_fuzz::writeInput("c.prop.list", data, size);
    std::vector<std::string> lines;
    if (!NComponent::readLines(file, lines))
        return 0;
    std::map<std::string, std::string> properties;
    for (const std::string& line : lines) {
        // As the step does: a name holding a NUL is skipped.
        const std::string name = boost::algorithm::trim_copy(line);
        if (name.find('\0') == std::string::npos)
            properties.emplace(name, std::string());
    }

    std::vector<TCatalogProperty> rows;
    for (const auto& entry : properties)
        rows.push_back(TCatalogProperty{entry.first, entry.second});
    const auto mappingFile = orb_fuzz::scratchFile("catalog_data_mapping.xml");
    CCatalogDataMapping written;
    written.setLogger(log);
    written.createEmpty();
    if (!written.appendPropertyMappings(rows) || !written.write(mappingFile))
        return 0;

    CCatalogDataMapping back;
    back.setLogger(log);
    ORB_FUZZ_CHECK(back.parse(mappingFile));
    std::map<std::string, std::string> read;
    for (auto it = back.begin(), end = back.end(); it != end; ++it) {
        const TCatalogProperty row = *it;
        read.emplace(row.tvx, row.pdb);
    }
    ORB_FUZZ_CHECK(read == properties);
    return 0;
}
