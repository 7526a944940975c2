/// The component configuration document checked at start-up: it must exist
/// and parse; nothing is read from it.
#pragma once

#include "runtime/config_parser.h"

#include <boost/filesystem/path.hpp>

namespace NComponent {

class CConfig : public NConfig::CConfigParser {
public:
    /// Reads `file`. A missing file gives one fatal message naming the
    /// component and the path, and false; a file that does not parse gives
    /// false with the XML layer's message only.
    bool parse(const boost::filesystem::path& file);
};

}  // namespace NComponent
