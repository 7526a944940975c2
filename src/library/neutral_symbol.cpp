#include "library/neutral_symbol.h"

#include "runtime/misc.h"

#include <boost/filesystem/operations.hpp>

#include <string>
#include <string_view>

namespace zon_common {

COrb2rukSymbolNeutralHandler::COrb2rukSymbolNeutralHandler() : impl(new CImpl) {}

COrb2rukSymbolNeutralHandler::~COrb2rukSymbolNeutralHandler() = default;

bool COrb2rukSymbolNeutralHandler::parse(const boost::filesystem::path& file) {
    // Read whole, in one go: a neutral file is a few lines, and a stream
    // set up per symbol of a partition cost more than the lines themselves.
    std::string content;
    if (!NPlatform::readRegularFile(file, content))
        return false;
    parseContent(content);
    return true;
}

void COrb2rukSymbolNeutralHandler::parseContent(std::string_view text) {
    // Each line is read in place; only the values kept are copied.
    const std::string_view blanks(NComponent::WHITE_SPACE);
    for (std::string_view::size_type start = 0; start < text.size();) {
        std::string_view::size_type end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view line = text.substr(start, end - start);
        start = end + 1;
        // SYMBOL <name>, BODY_PROPERTY <name>, ... one key a line
        const std::string_view::size_type first = line.find_first_not_of(blanks);
        if (first == std::string_view::npos)
            continue;
        line = line.substr(first, line.find_last_not_of(blanks) + 1 - first);
        if (line[0] == '#')
            continue;
        const std::string_view::size_type split = line.find_first_of(blanks);
        const std::string_view key = line.substr(0, split);
        std::string_view value;
        if (split != std::string_view::npos)
            value = line.substr(line.find_first_not_of(blanks, split));
        if (key == "SYMBOL")
            impl->symbol = value;
        else if (key == "REFDES_VALUE")
            impl->refdesValue = value;
        else if (key == "UNIT_NAME")
            impl->unitName = value;
        else if (key == "PIN_SPACING")
            impl->pinSpacing = value;
        else if (key == "BODY_PROPERTY")
            impl->bodyProperties.emplace_back(value);
        else if (key == "PIN_PROPERTY")
            impl->pinProperties.emplace_back(value);
        else if (key == "PIN_NAME")
            impl->pinNames.emplace_back(value);
    }
}

}  // namespace zon_common
