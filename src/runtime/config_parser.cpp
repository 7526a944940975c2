#include "runtime/config_parser.h"

#include "runtime/misc.h"

#include <boost/filesystem/operations.hpp>

namespace NComponent {
namespace NConfig {

CConfigParser::CConfigParser() = default;

CConfigParser::~CConfigParser() = default;

void CConfigParser::setLogger(log4cxx::LoggerPtr newLogger) { logger = std::move(newLogger); }

bool CConfigParser::parse(const boost::filesystem::path& file) {
    // A path that cannot be examined (a link loop, a name too long) is a
    // file that is not there: the test never throws out of a step.
    if (!NPlatform::pathExists(file)) {
        LOG4CXX_FATAL(
            logger, "Configuration file does not exist:'" << NPlatform::nativeString(file) << "'");
        return false;
    }
    parser.initialize();
    return parser.parse(file, logger);
}

bool CConfigParser::write(const boost::filesystem::path& file) {
    return parser.write(file, logger);
}

bool CConfigParser::save(const boost::filesystem::path& file, log4cxx::LoggerPtr otherLogger) {
    return parser.write(file, otherLogger);
}

CConfigParser::CDOMElement* CConfigParser::elementAt(const CDOMNodeList* list, int index) {
    CDOMElement* element = parser.getDOMElement(list, index);
    if (!element)
        LOG4CXX_ERROR(logger, "Not found element nb.: " << index << ".");
    return element;
}

void CConfigParser::logMissingElement(const NXmlPlatform::CXMLHierPath& path) {
    LOG4CXX_ERROR(logger, "Not found element: " << path.get() << ".");
}

}  // namespace NConfig
}  // namespace NComponent
