/*
 * Hides the base's non-virtual parse, so a call through a base reference logs the missing-file
 * message without the component name.
 */
#include "runtime/config_holder.h"

#include "runtime/misc.h"
#include "runtime/services.h"

#include <boost/filesystem/operations.hpp>

namespace NComponent {

bool CConfig::parse(const boost::filesystem::path& file) {
    if (!NPlatform::pathExists(file)) {
        LOG4CXX_FATAL(logger, "Configuration file does not exist:"
                                  << " component: " << MODULE_NAME << ", path: '"
                                  << NPlatform::nativeString(file) << "'");
        return false;
    }
    // A missing file has already returned, leaving the parser untouched.
    parser.initialize();
    return parser.parse(file, logger);
}

}  // namespace NComponent
