/// Logging of the component: the small interface handed to the file-format
/// classes and its two-logger implementation.
/// Every message shows outside text byte for byte (platform/log_message.h).
#pragma once

#include "platform/log_message.h"

#include <string>

namespace zon_common {
namespace log4zon {

/// Level numbers of the interface; any other value logs nothing.
enum LogLevels { LVL_DEBUG = 2, LVL_INFO = 3, LVL_WARN = 4, LVL_ERROR = 5, LVL_FATAL = 6 };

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
