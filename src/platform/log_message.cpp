#include "platform/log_message.h"

#include <log4cxx/helpers/pool.h>
#include <log4cxx/spi/loggingevent.h>

#include <apr_pools.h>

#include <cstdint>
#include <cstring>
#include <memory>

namespace zon_common {
namespace log4zon {

namespace {

bool isContinuation(unsigned char c) { return (c & 0xc0) == 0x80; }

/// Length of the character at the start of `p` (`n` bytes left) when a
/// message shows it as it is; 0 when it is not valid UTF-8 or a control
/// character other than tab.
std::size_t shownLength(const unsigned char* p, std::size_t n) {
    const unsigned char c = p[0];
    if (c < 0x80)
        return ((c >= 0x20 && c != 0x7f) || c == '\t') ? 1 : 0;
    // The second byte's range narrows after E0, ED, F0 and F4: that rules
    // out overlong forms, surrogates and code points above U+10FFFF.
    unsigned char low = 0x80;
    unsigned char high = 0xbf;
    std::size_t length = 0;
    if (c >= 0xc2 && c <= 0xdf) {
        length = 2;
    } else if (c >= 0xe0 && c <= 0xef) {
        length = 3;
        if (c == 0xe0)
            low = 0xa0;
        else if (c == 0xed)
            high = 0x9f;
    } else if (c >= 0xf0 && c <= 0xf4) {
        length = 4;
        if (c == 0xf0)
            low = 0x90;
        else if (c == 0xf4)
            high = 0x8f;
    } else {
        return 0;
    }
    if (n < length || p[1] < low || p[1] > high)
        return 0;
    for (std::size_t i = 2; i < length; ++i)
        if (!isContinuation(p[i]))
            return 0;
    // U+0080 to U+009F: the C1 control characters (NEL among them).
    if (c == 0xc2 && p[1] <= 0x9f)
        return 0;
    return length;
}

const char HEX[] = "0123456789abcdef";

}  // namespace

std::size_t findUnshown(std::string_view text) {
    const unsigned char* const p = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    std::size_t i = 0;
    while (i < n) {
        // Printable ASCII is nearly every byte of a message: eight at a time
        // while no byte is below 0x20 or above 0x7e.
        if (n - i >= 8) {
            std::uint64_t word;
            std::memcpy(&word, p + i, 8);
            const std::uint64_t ones = 0x0101010101010101u;
            const std::uint64_t highs = 0x8080808080808080u;
            const std::uint64_t below = (word - ones * 0x20) & ~word & highs;
            const std::uint64_t above = ((word + ones * (127 - 0x7e)) | word) & highs;
            if ((below | above) == 0) {
                i += 8;
                continue;
            }
        }
        if (p[i] >= 0x20 && p[i] < 0x7f) {
            ++i;
            continue;
        }
        const std::size_t length = shownLength(p + i, n - i);
        if (length == 0)
            return i;
        i += length;
    }
    return std::string_view::npos;
}

void appendShown(std::string& out, std::string_view text) {
    const unsigned char* const p = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    std::size_t i = 0;
    while (i < n) {
        const std::size_t asIs = findUnshown(text.substr(i));
        if (asIs == std::string_view::npos) {
            out.append(text.data() + i, n - i);
            return;
        }
        out.append(text.data() + i, asIs);
        i += asIs;
        // One byte at a time: what follows a broken sequence may be a
        // character of its own again.
        const char escaped[] = {'\\', 'x', HEX[p[i] >> 4], HEX[p[i] & 0x0f]};
        out.append(escaped, sizeof escaped);
        ++i;
    }
}

std::string shown(std::string_view text) {
    std::string out;
    appendShown(out, text);
    return out;
}

void writeShown(std::ostream& out, std::string_view text) {
    if (findUnshown(text) == std::string_view::npos) {
        out.write(text.data(), static_cast<std::streamsize>(text.size()));
        return;
    }
    const std::string escaped = shown(text);
    out.write(escaped.data(), static_cast<std::streamsize>(escaped.size()));
}

namespace {

// The messages are handed over without conversion: log4cxx keeps its log
// strings in UTF-8 here. A build of log4cxx that keeps them in another form
// would decode every message with the process's locale again.
static_assert(LOG4CXX_LOGCHAR_IS_UTF8, "log4cxx must keep its log strings in UTF-8");

/// Calls `take` with the message as a message shows it: the message itself
/// unless something in it must be escaped.
template <class Take>
void withShown(const std::string& message, Take take) {
    const std::size_t unshown = findUnshown(message);
    if (unshown == std::string_view::npos) {
        take(message);
        return;
    }
    std::string text(message, 0, unshown);
    appendShown(text, std::string_view(message).substr(unshown));
    take(text);
}

}  // namespace

namespace {

/// The pool log4cxx hands to the appenders of one event, for what they
/// allocate while they write it. log4cxx's own forcedLogLS creates and
/// destroys one per event; here each thread keeps one and empties it once
/// the event has been through the appenders, so nothing of one event is
/// left for the next and the pool never grows beyond one event's use. An
/// appender that logs while it writes gets a pool of its own, as it would
/// from log4cxx.
class CEventPool {
public:
    /// Runs `deliver` with the kept pool, or with a fresh one when the kept
    /// one is in use further up this thread's stack.
    template <class Deliver>
    void with(Deliver deliver) {
        if (busy) {
            log4cxx::helpers::Pool own;
            deliver(own);
            return;
        }
        struct TRelease {
            CEventPool& owner;
            ~TRelease() {
                apr_pool_clear(owner.pool.getAPRPool());
                owner.busy = false;
            }
        } release{*this};
        busy = true;
        deliver(pool);
    }

private:
    log4cxx::helpers::Pool pool;
    bool busy = false;
};

/// One event of `text` on `logger`, as forcedLogLS makes it: the logger's
/// name, the level, the text, the location and the time and thread of the
/// call, to the appenders of the logger and its ancestors.
void deliver(const log4cxx::LoggerPtr& logger, const log4cxx::LevelPtr& level,
             const log4cxx::LogString& text, const log4cxx::spi::LocationInfo& location) {
    // As forcedLogLS: nothing once the logger has been taken out of its
    // repository.
    if (!logger->getLoggerRepository())
        return;
    const log4cxx::spi::LoggingEventPtr event =
        std::make_shared<log4cxx::spi::LoggingEvent>(logger->getName(), level, text, location);
    thread_local CEventPool pool;
    pool.with([&](log4cxx::helpers::Pool& p) { logger->callAppenders(event, p); });
}

}  // namespace

void forcedLog(const log4cxx::LoggerPtr& logger, const log4cxx::LevelPtr& level,
               const std::string& message, const log4cxx::spi::LocationInfo& location) {
    withShown(message,
              [&](const log4cxx::LogString& text) { deliver(logger, level, text, location); });
}

void forcedLog2(const log4cxx::LoggerPtr& first, const log4cxx::LoggerPtr& second,
                const log4cxx::LevelPtr& level, const std::string& message,
                const log4cxx::spi::LocationInfo& location) {
    const bool toFirst = first && first->isEnabledFor(level);
    const bool toSecond = second && second->isEnabledFor(level);
    if (!toFirst && !toSecond)
        return;
    withShown(message, [&](const log4cxx::LogString& text) {
        if (toFirst)
            deliver(first, level, text, location);
        if (toSecond)
            deliver(second, level, text, location);
    });
}

}  // namespace log4zon
}  // namespace zon_common
