/// Logging of the component: the small interface handed to the file-format
/// classes, its two-logger implementation, and the macros of the step pattern.
/// Every message shows outside text byte for byte (platform/log_message.h).
#pragma once

#include "platform/log_message.h"

#include <string>

namespace zon_common {
namespace log4zon {

/// Level numbers of the interface; any other value logs nothing.
enum LogLevels {
    LVL_DEBUG = 2,
    LVL_INFO = 3,
    LVL_WARN = 4,
    LVL_ERROR = 5,
    LVL_FATAL = 6
};

/// What the readers and writers log through. They do not own it.
class ILogger {
public:
    virtual void operator()(LogLevels level, const std::string& message) = 0;
    virtual ~ILogger() = default;
};

/// The log4cxx level of an interface level; empty for any other value.
log4cxx::LevelPtr toLevel(LogLevels level);

/// Writes every message to `first`, then to `second`, each only when present
/// and enabled for the level. Steps pass the translation logger first and the
/// private logger second.
class Log4Cxx : public ILogger {
public:
    Log4Cxx(log4cxx::LoggerPtr first, log4cxx::LoggerPtr second);
    ~Log4Cxx() override;
    void operator()(LogLevels level, const std::string& message) override;
    /// True when one of the loggers takes the level: a message worth building.
    bool isEnabledFor(LogLevels level) const;

private:
    log4cxx::LoggerPtr first;
    log4cxx::LoggerPtr second;
};

}  // namespace log4zon
}  // namespace zon_common

// A step's further messages go to the translation logger, then to the private
// logger; the message is built once, and only when one of them takes the level.
#define ORB_LOG2_MESSAGE_(enabledFor, levelOf, t, p, msg)                                      \
    do {                                                                                       \
        const ::log4cxx::LoggerPtr& orbFirst_ = (t);                                           \
        const ::log4cxx::LoggerPtr& orbSecond_ = (p);                                          \
        if (enabledFor(orbFirst_) || enabledFor(orbSecond_)) {                                 \
            ::zon_common::log4zon::CMessageBuilder orbMessage_;                                \
            orbMessage_ << msg;                                                                \
            ::zon_common::log4zon::forcedLog2(orbFirst_, orbSecond_, levelOf(),                \
                                              orbMessage_.str(), LOG4CXX_LOCATION);            \
        }                                                                                      \
    } while (0)
#define ORB_LOG2_DEBUG(t, p, msg) \
    ORB_LOG2_MESSAGE_(::log4cxx::Logger::isDebugEnabledFor, ::log4cxx::Level::getDebug, t, p, msg)
#define ORB_LOG2_INFO(t, p, msg) \
    ORB_LOG2_MESSAGE_(::log4cxx::Logger::isInfoEnabledFor, ::log4cxx::Level::getInfo, t, p, msg)
#define ORB_LOG2_WARN(t, p, msg) \
    ORB_LOG2_MESSAGE_(::log4cxx::Logger::isWarnEnabledFor, ::log4cxx::Level::getWarn, t, p, msg)
#define ORB_LOG2_ERROR(t, p, msg) \
    ORB_LOG2_MESSAGE_(::log4cxx::Logger::isErrorEnabledFor, ::log4cxx::Level::getError, t, p, msg)
#define ORB_LOG2_FATAL(t, p, msg) \
    ORB_LOG2_MESSAGE_(::log4cxx::Logger::isFatalEnabledFor, ::log4cxx::Level::getFatal, t, p, msg)
