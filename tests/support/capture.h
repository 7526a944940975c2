/// Capturing loggers for the unit tests: an ILogger that records every call,
/// and log4cxx loggers whose messages land in a vector.
#pragma once

#include "runtime/log4zon.h"

#include <log4cxx/logger.h>

#include <string>
#include <vector>

namespace orb_test {

struct TLogLine {
    std::string level;   // DEBUG INFO WARN ERROR FATAL
    std::string logger;  // the log4cxx logger's name
    std::string message;
    bool operator==(const TLogLine& other) const {
        return level == other.level && logger == other.logger && message == other.message;
    }
};

std::ostream& operator<<(std::ostream& out, const TLogLine& line);

/// Records (level, message) pairs; level names as above, "" for levels
/// outside the interface's range.
class CCapturingLogger : public zon_common::log4zon::ILogger {
public:
    void operator()(zon_common::log4zon::LogLevels level, const std::string& message) override;
    std::vector<TLogLine> lines;  // logger field left empty
    /// Messages only, in order.
    std::vector<std::string> messages() const;
};

/// A log4cxx logger of a unique name whose messages are appended to `sink`.
/// Not additive: nothing reaches the console.
log4cxx::LoggerPtr makeCapturingLogger(const std::string& name, std::vector<TLogLine>& sink,
                                       const log4cxx::LevelPtr& level = log4cxx::Level::getDebug());

}  // namespace orb_test
