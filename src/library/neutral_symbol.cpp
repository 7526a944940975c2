#include "library/neutral_symbol.h"

#include "runtime/misc.h"

#include <boost/filesystem/operations.hpp>

#include <string>

namespace zon_common {

COrb2rukSymbolNeutralHandler::COrb2rukSymbolNeutralHandler() : impl(new CImpl) {}

COrb2rukSymbolNeutralHandler::~COrb2rukSymbolNeutralHandler() = default;

bool COrb2rukSymbolNeutralHandler::parse(const boost::filesystem::path& file) {
    // Read whole, in one go: a neutral file is a few lines, and a stream
    // set up per symbol of a partition cost more than the lines themselves.
    std::string content;
    if (!NPlatform::readRegularFile(file, content))
        return false;

    std::string line;
    for (std::string::size_type start = 0; start < content.size();) {
        std::string::size_type end = content.find('\n', start);
        if (end == std::string::npos)
            end = content.size();
        line.assign(content, start, end - start);
        start = end + 1;
        // SYMBOL <name>, BODY_PROPERTY <name>, ... one key a line
        line = NComponent::trim(line, true, true, NComponent::WHITE_SPACE);
        if (line.empty() || line[0] == '#')
            continue;
        const std::string key = NComponent::cutFirstToken(line, NComponent::WHITE_SPACE);
        const std::string value = NComponent::trim(line, true, true, NComponent::WHITE_SPACE);
        if (key == "SYMBOL")
            impl->symbol = value;
        else if (key == "REFDES_VALUE")
            impl->refdesValue = value;
        else if (key == "UNIT_NAME")
            impl->unitName = value;
        else if (key == "PIN_SPACING")
            impl->pinSpacing = value;
        else if (key == "BODY_PROPERTY")
            impl->bodyProperties.push_back(value);
        else if (key == "PIN_PROPERTY")
            impl->pinProperties.push_back(value);
        else if (key == "PIN_NAME")
            impl->pinNames.push_back(value);
    }
    return true;
}

}  // namespace zon_common
