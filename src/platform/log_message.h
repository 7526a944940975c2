/// How every message of the component reaches log4cxx: as a log string,
/// byte for byte, with only what cannot show as a line of text written as
/// "\xNN". It sits at the bottom so that every layer's messages take it; the
/// two-logger adapter of the steps (runtime/log4zon.h) is built on it.
#pragma once

#include <log4cxx/logger.h>

#include <charconv>
#include <cstddef>
#include <ostream>
#include <sstream>
#include <string>
#include <string_view>

namespace zon_common {
namespace log4zon {

/// Where the first byte of `text` lies that a message cannot show as it is,
/// or `npos`. A message shows valid UTF-8 (shortest forms, no surrogates, at
/// most U+10FFFF) as it is, except control characters: tab stays, every
/// other C0 character, DEL and the C1 characters do not, so that outside
/// text can never end a log line and start one of its own.
std::size_t findUnshown(std::string_view text);

/// Appends `text` as a message shows it: what `findUnshown` stops at is
/// written byte by byte as "\xNN" (two lower-case hex digits), the rest as
/// it is.
void appendShown(std::string& out, std::string_view text);

/// `text` as a message shows it.
std::string shown(std::string_view text);

/// Writes `text` as a message shows it. Reports take outside text (converter
/// log lines, names, paths) through this, so that it shows there as in the
/// logs and can neither end a report line nor start one of its own.
void writeShown(std::ostream& out, std::string_view text);

/// A message built by streaming into it, the text as std::ostream writes it,
/// in one string that is handed to the loggers as it is: texts, characters
/// and integers are appended in place, anything else is written through a
/// stream of its own. (log4cxx's message buffer starts a string stream for
/// the first number and copies its text out again.)
class CMessageBuilder {
public:
    CMessageBuilder& operator<<(const std::string& text) {
        message += text;
        return *this;
    }
    CMessageBuilder& operator<<(std::string_view text) {
        message += text;
        return *this;
    }
    CMessageBuilder& operator<<(const char* text) {
        message += text;
        return *this;
    }
    CMessageBuilder& operator<<(char c) {
        message += c;
        return *this;
    }
    CMessageBuilder& operator<<(int value) { return number(value); }
    CMessageBuilder& operator<<(long value) { return number(value); }
    CMessageBuilder& operator<<(long long value) { return number(value); }
    CMessageBuilder& operator<<(unsigned value) { return number(value); }
    CMessageBuilder& operator<<(unsigned long value) { return number(value); }
    CMessageBuilder& operator<<(unsigned long long value) { return number(value); }
    template <class T>
    CMessageBuilder& operator<<(const T& value) {
        std::ostringstream out;
        out << value;
        message += out.str();
        return *this;
    }

    const std::string& str() const { return message; }

private:
    template <class N>
    CMessageBuilder& number(N value) {
        char digits[24];
        const std::to_chars_result end = std::to_chars(digits, digits + sizeof digits, value);
        message.append(digits, end.ptr);
        return *this;
    }

    std::string message;
};

/// One event of `message` (as a message shows it) at `level` on `logger`,
/// which the caller has found enabled for the level. The text is handed over
/// as a log string: log4cxx never decodes it with the process's locale,
/// which outside a UTF-8 locale makes "?" of every byte above 127.
void forcedLog(const log4cxx::LoggerPtr& logger, const log4cxx::LevelPtr& level,
               const std::string& message, const log4cxx::spi::LocationInfo& location);

/// The same event on each of two loggers that is present and enabled for the
/// level, `first` before `second`; the message is shown once for both.
void forcedLog2(const log4cxx::LoggerPtr& first, const log4cxx::LoggerPtr& second,
                const log4cxx::LevelPtr& level, const std::string& message,
                const log4cxx::spi::LocationInfo& location);

}  // namespace log4zon
}  // namespace zon_common

// The component's sources log through log4cxx's own message macros. In every
// source that includes this header (each header of the component that names
// a log4cxx logger includes it in place of <log4cxx/logger.h>), they build
// the message only when the logger takes the level, as log4cxx's do, in a
// `CMessageBuilder`, and hand it over through `forcedLog` in place of
// log4cxx's decoding overload.
#define ORB_LOG_MESSAGE_(enabledFor, levelOf, logger, message)                         \
    do {                                                                               \
        const ::log4cxx::LoggerPtr& orbLogger_ = (logger);                             \
        if (enabledFor(orbLogger_)) {                                                  \
            ::zon_common::log4zon::CMessageBuilder orbMessage_;                        \
            orbMessage_ << message;                                                    \
            ::zon_common::log4zon::forcedLog(orbLogger_, levelOf(), orbMessage_.str(), \
                                             LOG4CXX_LOCATION);                        \
        }                                                                              \
    } while (0)

#undef LOG4CXX_TRACE
#undef LOG4CXX_DEBUG
#undef LOG4CXX_INFO
#undef LOG4CXX_WARN
#undef LOG4CXX_ERROR
#undef LOG4CXX_FATAL
#define LOG4CXX_TRACE(logger, message)                                                         \
    ORB_LOG_MESSAGE_(::log4cxx::Logger::isTraceEnabledFor, ::log4cxx::Level::getTrace, logger, \
                     message)
#define LOG4CXX_DEBUG(logger, message)                                                         \
    ORB_LOG_MESSAGE_(::log4cxx::Logger::isDebugEnabledFor, ::log4cxx::Level::getDebug, logger, \
                     message)
#define LOG4CXX_INFO(logger, message)                                                        \
    ORB_LOG_MESSAGE_(::log4cxx::Logger::isInfoEnabledFor, ::log4cxx::Level::getInfo, logger, \
                     message)
#define LOG4CXX_WARN(logger, message)                                                        \
    ORB_LOG_MESSAGE_(::log4cxx::Logger::isWarnEnabledFor, ::log4cxx::Level::getWarn, logger, \
                     message)
#define LOG4CXX_ERROR(logger, message)                                                         \
    ORB_LOG_MESSAGE_(::log4cxx::Logger::isErrorEnabledFor, ::log4cxx::Level::getError, logger, \
                     message)
#define LOG4CXX_FATAL(logger, message)                                                         \
    ORB_LOG_MESSAGE_(::log4cxx::Logger::isFatalEnabledFor, ::log4cxx::Level::getFatal, logger, \
                     message)
