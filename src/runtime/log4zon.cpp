#include "runtime/log4zon.h"

namespace zon_common {
namespace log4zon {

Log4Cxx::Log4Cxx(log4cxx::LoggerPtr first_, log4cxx::LoggerPtr second_)
    : first(std::move(first_)), second(std::move(second_)) {}

Log4Cxx::~Log4Cxx() {
    second.reset();
    first.reset();
}

void Log4Cxx::operator()(LogLevels level, const std::string& message) {
    log4cxx::LevelPtr lvl;
    switch (level) {
    case LVL_DEBUG: lvl = log4cxx::Level::getDebug(); break;
    case LVL_INFO: lvl = log4cxx::Level::getInfo(); break;
    case LVL_WARN: lvl = log4cxx::Level::getWarn(); break;
    case LVL_ERROR: lvl = log4cxx::Level::getError(); break;
    case LVL_FATAL: lvl = log4cxx::Level::getFatal(); break;
    default: return;
    }
    for (const log4cxx::LoggerPtr* logger : {&first, &second}) {
        if (*logger && (*logger)->isEnabledFor(lvl))
            (*logger)->forcedLog(lvl, message, LOG4CXX_LOCATION);
    }
}

}  // namespace log4zon
}  // namespace zon_common
