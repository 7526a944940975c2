/*
 * Turns log calls into TLogLine records that tests can compare. CCapturingLogger keeps its own
 * vector; makeCapturingLogger pushes into a vector of the caller's, under the plain name it was
 * given, so loggers that share a sink can be told apart.
 */
#include "support/capture.h"

#include "capture_appender.h"

#include <atomic>
#include <ostream>

namespace orb_test {

std::ostream& operator<<(std::ostream& out, const TLogLine& line) {
    return out << line.level << '\t' << line.logger << '\t' << line.message;
}

void CCapturingLogger::operator()(zon_common::log4zon::LogLevels level,
                                  const std::string& message) {
    // Indexed by the level's number: 2 gives DEBUG, 6 gives FATAL. The two empty entries keep the
    // positions aligned.
    static const char* const names[] = {"", "", "DEBUG", "INFO", "WARN", "ERROR", "FATAL"};
    const int value = static_cast<int>(level);
    lines.push_back({value >= 2 && value <= 6 ? names[value] : "", "", message});
}

std::vector<std::string> CCapturingLogger::messages() const {
    std::vector<std::string> result;
    for (const TLogLine& line : lines)
        result.push_back(line.message);
    return result;
}

log4cxx::LoggerPtr makeCapturingLogger(const std::string& name, std::vector<TLogLine>& sink,
                                       const log4cxx::LevelPtr& level) {
    // log4cxx keeps loggers by name, so a repeated name would bring back an earlier logger with
    // its old appender.
    static std::atomic<int> counter{0};
    log4cxx::LoggerPtr logger =
        log4cxx::Logger::getLogger("test." + name + "." + std::to_string(++counter));
    logger->setAdditivity(false);
    logger->setLevel(level);
    // The appender keeps this raw pointer: the sink must outlive logging through the logger.
    std::vector<TLogLine>* target = &sink;
    logger->addAppender(std::make_shared<orb2ruk_host::CCallbackAppender>(
        [target, name](const std::string& lvl, const std::string&, const std::string& message) {
            target->push_back({lvl, name, message});
        }));
    return logger;
}

}  // namespace orb_test
