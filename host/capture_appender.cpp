/*
 * Reduces each logging event to a level name, logger name and rendered message, and passes them to
 * the sink.
 */
#include "capture_appender.h"

#include <log4cxx/spi/loggingevent.h>

using orb2ruk_host::CCallbackAppender;
IMPLEMENT_LOG4CXX_OBJECT(CCallbackAppender)

namespace orb2ruk_host {

std::string levelName(const log4cxx::LevelPtr& level) {
    const int value = level->toInt();
    // Tested from the highest down, so a custom level takes the name below it: 35000 gives "WARN".
    if (value >= log4cxx::Level::FATAL_INT)
        return "FATAL";
    if (value >= log4cxx::Level::ERROR_INT)
        return "ERROR";
    if (value >= log4cxx::Level::WARN_INT)
        return "WARN";
    if (value >= log4cxx::Level::INFO_INT)
        return "INFO";
    if (value >= log4cxx::Level::DEBUG_INT)
        return "DEBUG";
    return "TRACE";
}

void CCallbackAppender::append(const log4cxx::spi::LoggingEventPtr& event,
                               log4cxx::helpers::Pool&) {
    // A default-constructed appender has no sink; calling the empty function would throw
    // std::bad_function_call.
    if (sink)
        sink(levelName(event->getLevel()), event->getLoggerName(), event->getRenderedMessage());
}

}  // namespace orb2ruk_host
