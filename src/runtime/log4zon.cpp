/*
 * Turns interface levels into log4cxx ones and sends messages to two optional loggers; writing and
 * the enabled test share toLevel, so both ignore the same numbers.
 */
#include "runtime/log4zon.h"

namespace zon_common {
namespace log4zon {

log4cxx::LevelPtr toLevel(LogLevels level) {
    switch (level) {
    case LVL_DEBUG:
        return log4cxx::Level::getDebug();
    case LVL_INFO:
        return log4cxx::Level::getInfo();
    case LVL_WARN:
        return log4cxx::Level::getWarn();
    case LVL_ERROR:
        return log4cxx::Level::getError();
    case LVL_FATAL:
        return log4cxx::Level::getFatal();
    }
    // A value outside the enumerators, such as 7, ends here as null, which both callers test.
    return log4cxx::LevelPtr();
}

Log4Cxx::Log4Cxx(log4cxx::LoggerPtr first_, log4cxx::LoggerPtr second_)
    : first(std::move(first_)), second(std::move(second_)) {}

Log4Cxx::~Log4Cxx() {
    second.reset();
    first.reset();
}

void Log4Cxx::operator()(LogLevels level, const std::string& message) {
    const log4cxx::LevelPtr lvl = toLevel(level);
    // The location passed on is this function's, not that of the code that logged.
    if (lvl)
        forcedLog2(first, second, lvl, message, LOG4CXX_LOCATION);
}

bool Log4Cxx::isEnabledFor(LogLevels level) const {
    const log4cxx::LevelPtr lvl = toLevel(level);
    return lvl && ((first && first->isEnabledFor(lvl)) || (second && second->isEnabledFor(lvl)));
}

}  // namespace log4zon
}  // namespace zon_common
