// How a message shows outside text, and that it reaches the loggers as it
// was built, whatever the process's locale.

#include "platform/log_message.h"
#include "support/capture.h"

#include <gtest/gtest.h>

#include <boost/filesystem/path.hpp>

#include <log4cxx/appenderskeleton.h>
#include <log4cxx/helpers/date.h>
#include <log4cxx/helpers/pool.h>
#include <log4cxx/spi/loggingevent.h>

#include <unistd.h>

#include <clocale>
#include <cstring>
#include <fstream>
#include <functional>
#include <limits>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using zon_common::log4zon::findUnshown;
using zon_common::log4zon::shown;

// Tables of texts and callbacks attached to loggers check the path of a message from its raw bytes
// to the event an appender receives. The first half covers escaping on its own, then through the
// macros and the two-logger call, and compares the message builder with a standard stream. The
// second half attaches an appender that passes each event and its pool to a callback, which lets
// the tests compare events with log4cxx's own, across threads too, and watch how pool memory is
// kept and given back. Callbacks write into locals of the running test, so a test must finish its
// logging before those locals go away.
struct TShownCase {
    const char* name;
    std::string text;
    std::string shown;
};

// Builds the string from numbers because a plain literal turned into a std::string would stop at
// its first NUL.
std::string bytes(std::initializer_list<int> values) {
    std::string out;
    for (int value : values)
        out += static_cast<char>(value);
    return out;
}

// Valid UTF-8 without control characters stays as it is, and so does a tab. Any other byte becomes
// \x and two lowercase hex digits, one escape for each byte, so a broken sequence of three bytes
// gives three escapes. A sequence cut short gives up only its own bytes: in f0 9f c3 a8 the first
// two are escaped and the whole character c3 a8 after them is kept. A backslash is not escaped, so
// a text that already holds \x41 looks the same as an escaped byte. Some literals are split
// because a hex escape would take a following letter such as A as one more digit.
const std::vector<TShownCase> SHOWN_CASES = {
    {"empty", "", ""},
    {"printable ASCII", "Reading: /lib/a b.caf (1) ~!@#$%^&*",
     "Reading: /lib/a b.caf (1) ~!@#$%^&*"},
    {"tab kept", "a\tb", "a\tb"},
    {"backslash kept", "C:\\lib\\x41", "C:\\lib\\x41"},
    {"two bytes", "biblioth\xc3\xa8que \xc3\xbc", "biblioth\xc3\xa8que \xc3\xbc"},
    {"no-break space", "a\xc2\xa0z", "a\xc2\xa0z"},
    {"three bytes", "\xe2\x82\xac 5", "\xe2\x82\xac 5"},
    {"last before the surrogates", "\xed\x9f\xbf", "\xed\x9f\xbf"},
    {"first after the surrogates", "\xee\x80\x80", "\xee\x80\x80"},
    {"four bytes", "\xf0\x9f\x98\x80", "\xf0\x9f\x98\x80"},
    {"highest code point", "\xf4\x8f\xbf\xbf", "\xf4\x8f\xbf\xbf"},
    {"line feed", "x\nFORGED", "x\\x0aFORGED"},
    {"carriage return", "cap\racitor", "cap\\x0dacitor"},
    {"CR LF", "a\r\nb", "a\\x0d\\x0ab"},
    {"NUL", bytes({'c', 'u', 't', 0, 'r'}), "cut\\x00r"},
    {"escape", "\x1b[31mred", "\\x1b[31mred"},
    {"other C0", bytes({0x01, 0x08, 0x0b, 0x0c, 0x1f}), "\\x01\\x08\\x0b\\x0c\\x1f"},
    {"DEL", "a\x7f", "a\\x7f"},
    {"C1 next line", "a\xc2\x85z", "a\\xc2\\x85z"},
    {"C1 last", "\xc2\x9f", "\\xc2\\x9f"},
    {"Latin-1 byte", "biblioth\xe8que", "biblioth\\xe8que"},
    {"lone continuation", "a\x80z", "a\\x80z"},
    {"continuations only", "\xbf\xbf", "\\xbf\\xbf"},
    {"never a lead byte", "\xc0\xc1\xf5\xfe\xff", "\\xc0\\xc1\\xf5\\xfe\\xff"},
    {"overlong slash in two bytes", "\xc0\xaf", "\\xc0\\xaf"},
    {"overlong in three bytes", "\xe0\x80\xaf", "\\xe0\\x80\\xaf"},
    {"overlong line feed", "\xe0\x80\x8a", "\\xe0\\x80\\x8a"},
    {"overlong in four bytes", "\xf0\x80\x80\xaf", "\\xf0\\x80\\x80\\xaf"},
    {"surrogate", "\xed\xa0\x80", "\\xed\\xa0\\x80"},
    {"above U+10FFFF", "\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},
    {"cut short at the end", "a\xe2\x82", "a\\xe2\\x82"},
    {"cut short before ASCII",
     "\xe2\x82"
     "A",
     "\\xe2\\x82A"},
    {"cut short before a character", "\xf0\x9f\xc3\xa8", "\\xf0\\x9f\xc3\xa8"},
    {"lead byte before a line feed", "\xc3\n", "\\xc3\\x0a"},
};

TEST(LogMessage, ShowsValidTextAsItIsAndTheRestAsBytes) {
    for (const TShownCase& c : SHOWN_CASES) {
        EXPECT_EQ(shown(c.text), c.shown) << c.name;
        // The two functions must agree: findUnshown reports nothing exactly when shown leaves the
        // text unchanged.
        EXPECT_EQ(findUnshown(c.text) == std::string::npos, c.shown == c.text) << c.name;
    }
}

TEST(LogMessage, FindUnshownPointsAtTheFirstByteToEscape) {
    // Positions count bytes, not characters: a, b, the two bytes of the accented letter, c and d
    // come to 6. The literal is split so that c and d are not read as digits of the escape.
    EXPECT_EQ(findUnshown("ab\xc3\xa8"
                          "cd\nx"),
              6u);
    // The whole character fills bytes 0 to 2, so the broken one starts at 3; the answer is its
    // lead byte, not the place where the text runs out.
    EXPECT_EQ(findUnshown("\xe2\x82\xac\xe2\x82"), 3u);
    // This sequence is well formed but encodes a control character, so it too is reported at its
    // lead byte.
    EXPECT_EQ(findUnshown("\xc2\x85"), 0u);
    // Each place of a long text, for the bytes at the edges of printable ASCII.
    for (const char bad : {'\0', '\x1f', '\x7f', '\x80', '\xff'}) {
        // Trying each of the 24 places catches a search that looks at several bytes at once and
        // then reports the start of the group, or misses a byte in the remainder.
        for (std::size_t at = 0; at < 24; ++at) {
            std::string text(24, '~');
            text[at] = bad;
            EXPECT_EQ(findUnshown(text), at) << static_cast<int>(bad) << " at " << at;
        }
    }
    // A valid character between two long ASCII runs must not end the search or be reported. Space
    // and tilde are the first and last printable ASCII characters.
    EXPECT_EQ(findUnshown(std::string(40, ' ') + "\xc3\xa8" + std::string(20, '~')),
              std::string::npos);
}

// The table's texts through the macros and the two-logger call, in a locale
// that knows nothing but ASCII and in a UTF-8 one: what a logger gets depends
// on the bytes only, never on the locale.
class LogMessageLocale : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        // The text setlocale returns may be overwritten by a later call, so it is copied into a
        // string before the locale changes.
        saved = std::setlocale(LC_ALL, nullptr);
        // A null result means the system lacks this locale and leaves the current one in place, so
        // the test is skipped and not failed.
        if (!std::setlocale(LC_ALL, GetParam()))
            GTEST_SKIP() << "no locale " << GetParam();
    }
    // The locale belongs to the whole process, so tests that run later would inherit it if it were
    // not put back.
    void TearDown() override { std::setlocale(LC_ALL, saved.c_str()); }
    std::string saved;
};

TEST_P(LogMessageLocale, MessagesReachTheLoggersAsBuilt) {
    std::vector<orb_test::TLogLine> sink;
    // Both loggers write to one sink, so the comparison below also checks the order in which they
    // are served.
    const log4cxx::LoggerPtr first = orb_test::makeCapturingLogger("first", sink);
    const log4cxx::LoggerPtr second = orb_test::makeCapturingLogger("second", sink);
    for (const TShownCase& c : SHOWN_CASES) {
        sink.clear();
        LOG4CXX_INFO(first, "macro: " << c.text);
        // The prefix is plain ASCII and passes unchanged, so the expected text is the prefix
        // followed by the table's shown form. One call must deliver the message to both loggers,
        // first before second.
        zon_common::log4zon::forcedLog2(first, second, log4cxx::Level::getWarn(), "both: " + c.text,
                                        LOG4CXX_LOCATION);
        EXPECT_EQ(sink, (std::vector<orb_test::TLogLine>{{"INFO", "first", "macro: " + c.shown},
                                                         {"WARN", "first", "both: " + c.shown},
                                                         {"WARN", "second", "both: " + c.shown}}))
            << c.name;
    }
}

INSTANTIATE_TEST_SUITE_P(Locales, LogMessageLocale, ::testing::Values("C", "C.UTF-8"));

// Counts how often a message was built.
struct TCountedPart {
    // Points to the test's counter, because the stream operator gets the part as const and could
    // not change a count held inside it.
    int* builds;
};
std::ostream& operator<<(std::ostream& out, const TCountedPart& part) {
    ++*part.builds;
    return out << "part";
}

TEST(LogMessage, MacrosBuildAMessageOnlyForALoggerThatTakesIt) {
    std::vector<orb_test::TLogLine> sink;
    const log4cxx::LoggerPtr info =
        orb_test::makeCapturingLogger("info", sink, log4cxx::Level::getInfo());
    // A null logger counts as one that takes nothing: the macro must neither follow the pointer
    // nor evaluate the message.
    const log4cxx::LoggerPtr none;
    int builds = 0;
    // DEBUG and TRACE lie below the logger's INFO threshold, so the stream expression must not run
    // at all; formatting the text and dropping it would raise builds.
    LOG4CXX_DEBUG(info, "skipped " << TCountedPart{&builds});
    LOG4CXX_TRACE(info, "skipped " << TCountedPart{&builds});
    LOG4CXX_ERROR(none, "skipped " << TCountedPart{&builds});
    EXPECT_EQ(builds, 0);
    LOG4CXX_WARN(info, "taken " << TCountedPart{&builds} << ' ' << 7);
    EXPECT_EQ(builds, 1);
    // The single line also shows that the skipped calls left nothing in the sink.
    EXPECT_EQ(sink, (std::vector<orb_test::TLogLine>{{"WARN", "info", "taken part 7"}}));
}

// An unscoped enum converts to int by itself, so a stream writes this one as 3.
enum TUnscoped { UNSCOPED_THREE = 3 };

TEST(LogMessage, BuilderWritesWhatAStreamWrites) {
    // The fold chains the parts from left to right, as a macro's message expression does, so each
    // operator must return something the next part can be written to.
    const auto build = [](const auto&... parts) {
        zon_common::log4zon::CMessageBuilder builder;
        (builder << ... << parts);
        return builder.str();
    };
    const auto stream = [](const auto&... parts) {
        std::ostringstream out;
        (out << ... << parts);
        return out.str();
    };
    // The explicit length of 3 keeps the NUL and the b; without it the string would be just a.
    const std::string withNul("a\0b", 3);
    const std::string_view view = "view";
    char mutableText[] = "mutable";
    const boost::filesystem::path path = "/a b/c";
    EXPECT_EQ(build("n=", 42, ' ', -7, ' ', 0), stream("n=", 42, ' ', -7, ' ', 0));
    // The lowest long long has no positive counterpart in its type, so code that negates a number
    // before writing its digits would overflow here.
    EXPECT_EQ(build(std::numeric_limits<long long>::min(), ' ',
                    std::numeric_limits<unsigned long>::max()),
              stream(std::numeric_limits<long long>::min(), ' ',
                     std::numeric_limits<unsigned long>::max()));
    // The signed and unsigned char values must come out as the letters A and b, not as 65 and 98,
    // while the short is written as a number.
    EXPECT_EQ(build(std::size_t{12}, static_cast<short>(-3), static_cast<unsigned char>('A'),
                    static_cast<signed char>('b'), 7u, 8l, 9ull),
              stream(std::size_t{12}, static_cast<short>(-3), static_cast<unsigned char>('A'),
                     static_cast<signed char>('b'), 7u, 8l, 9ull));
    // Default stream formatting applies: the bools are 1 and 0 and 1e20 is 1e+20, so the whole
    // text is 101.50.11e+20.
    EXPECT_EQ(build(true, false, 1.5, 0.1, 1e20), stream(true, false, 1.5, 0.1, 1e20));
    EXPECT_EQ(build(withNul, view, mutableText, 'c'), stream(withNul, view, mutableText, 'c'));
    // Boost writes a path in double quotes, so the builder has to give the quotes as well as the
    // text.
    EXPECT_EQ(build(path, UNSCOPED_THREE), stream(path, UNSCOPED_THREE));
}

}  // namespace

// ---- the events the appenders get ---------------------------------------------

namespace {

// The log4cxx object macros name `helpers` unqualified.
namespace helpers = log4cxx::helpers;

// What an appender can read of an event, as it read it.
struct TSeenEvent {
    std::string logger;
    int level;
    std::string message;
    std::string file;
    int line;
    std::string method;
    std::string thread;
    log4cxx::log4cxx_time_t time;
    // The time is left out because the two calls being compared happen at different moments; tests
    // that care check it separately.
    bool operator==(const TSeenEvent& other) const {
        return logger == other.logger && level == other.level && message == other.message &&
               file == other.file && line == other.line && method == other.method &&
               thread == other.thread;
    }
};

// Lets a failed comparison print events in readable form instead of raw bytes.
std::ostream& operator<<(std::ostream& out, const TSeenEvent& event) {
    return out << event.logger << " " << event.level << " '" << event.message << "' " << event.file
               << ":" << event.line << " " << event.method << " [" << event.thread << "]";
}

// An appender that hands each event and the pool it came with to a callback.
class CEventAppender : public log4cxx::AppenderSkeleton {
public:
    using TSink =
        std::function<void(const log4cxx::spi::LoggingEventPtr&, log4cxx::helpers::Pool&)>;
    // The class object declared here creates instances through the default constructor, which is
    // why one exists beside the constructor the tests use. The cast map lets log4cxx find the
    // appender's interfaces, passing on to the base class what it does not list.
    DECLARE_LOG4CXX_OBJECT(CEventAppender)
    BEGIN_LOG4CXX_CAST_MAP()
    LOG4CXX_CAST_ENTRY(CEventAppender)
    LOG4CXX_CAST_ENTRY_CHAIN(log4cxx::AppenderSkeleton)
    END_LOG4CXX_CAST_MAP()
    CEventAppender() = default;
    explicit CEventAppender(TSink sink_) : sink(std::move(sink_)) {}
    void close() override {}
    // The callback reads the event's fields directly, so no layout is needed to turn the event
    // into text.
    bool requiresLayout() const override { return false; }

protected:
    // Called by the base class for each event it accepts. The callback may use the pool only
    // during this call and must copy whatever it wants to keep.
    void append(const log4cxx::spi::LoggingEventPtr& event, log4cxx::helpers::Pool& pool) override {
        sink(event, pool);
    }

private:
    TSink sink;
};

}  // namespace

// Defines the members that the declaring macro only announced. It stands at global scope, which
// encloses the unnamed namespace, so the class is still reachable by its plain name.
IMPLEMENT_LOG4CXX_OBJECT(CEventAppender)

namespace {

// getLogger returns the same logger whenever the name is the same, so old appenders are removed
// before the new one is added. Otherwise an earlier callback would still run, with references to
// locals that may be gone.
log4cxx::LoggerPtr eventLogger(const std::string& name, CEventAppender::TSink sink) {
    log4cxx::LoggerPtr logger = log4cxx::Logger::getLogger("test.events." + name);
    // Without this, events would also go up to the parent loggers' appenders.
    logger->setAdditivity(false);
    logger->setLevel(log4cxx::Level::getDebug());
    logger->removeAllAppenders();
    logger->addAppender(std::make_shared<CEventAppender>(std::move(sink)));
    return logger;
}

log4cxx::LoggerPtr recordingLogger(const std::string& name, std::vector<TSeenEvent>& seen) {
    // The callback holds a reference to seen, so the vector must outlive all logging through this
    // logger. Each field is copied out while the event is at hand.
    return eventLogger(
        name, [&seen](const log4cxx::spi::LoggingEventPtr& event, log4cxx::helpers::Pool&) {
            const log4cxx::spi::LocationInfo& where = event->getLocationInformation();
            seen.push_back({event->getLoggerName(), event->getLevel()->toInt(), event->getMessage(),
                            where.getFileName(), where.getLineNumber(), where.getMethodName(),
                            event->getThreadName(), event->getTimeStamp()});
        });
}

// Every field an appender reads is what log4cxx's own call gives for the same
// text and location, and each event is stamped at its own call.
TEST(LogMessage, AppendersGetTheEventsLog4cxxWouldMake) {
    std::vector<TSeenEvent> seen;
    const log4cxx::LoggerPtr first = recordingLogger("first", seen);
    const log4cxx::LoggerPtr second = recordingLogger("second", seen);
    const log4cxx::LoggerPtr none;
    // One location made by hand serves both ways of logging; LOG4CXX_LOCATION would give each call
    // its own line number and the events would differ.
    const log4cxx::spi::LocationInfo here("events.cpp", "events.cpp", "CStep::run", 42);
    const log4cxx::LevelPtr warn = log4cxx::Level::getWarn();
    // Each case pairs a call under test with the log4cxx calls that define the right answer. Where
    // escaping takes place, the log4cxx side gets the text already escaped: a, line feed, b is
    // passed as a\x0ab.
    struct {
        const char* name;
        std::function<void()> ours;
        std::function<void()> log4cxxs;
    } cases[] = {
        {"one logger", [&] { zon_common::log4zon::forcedLog(first, warn, "plain text", here); },
         [&] { first->forcedLogLS(warn, "plain text", here); }},
        {"a text to escape",
         [&] { zon_common::log4zon::forcedLog(first, warn, "a\nb \xe8", here); },
         [&] { first->forcedLogLS(warn, "a\\x0ab \\xe8", here); }},
        {"two loggers, first first",
         [&] { zon_common::log4zon::forcedLog2(first, second, warn, "both", here); },
         [&] {
             first->forcedLogLS(warn, "both", here);
             second->forcedLogLS(warn, "both", here);
         }},
        {"second logger only",
         [&] { zon_common::log4zon::forcedLog2(none, second, warn, "second", here); },
         [&] { second->forcedLogLS(warn, "second", here); }},
    };
    for (const auto& c : cases) {
        seen.clear();
        c.log4cxxs();
        // The reference events are copied before the sink is emptied for the second run, so
        // neither list can contain events of the other.
        const std::vector<TSeenEvent> expected = seen;
        seen.clear();
        // Both readings surround only the call under test. An event carrying a time left over from
        // an earlier message would fall before the first reading.
        const log4cxx::log4cxx_time_t before = log4cxx::helpers::Date::currentTime();
        c.ours();
        const log4cxx::log4cxx_time_t after = log4cxx::helpers::Date::currentTime();
        EXPECT_EQ(seen, expected) << c.name;
        for (const TSeenEvent& event : seen) {
            EXPECT_GE(event.time, before) << c.name;
            EXPECT_LE(event.time, after) << c.name;
        }
    }
}

// A message from another thread is stamped with that thread, as log4cxx's own
// call stamps it, and goes through that thread's pool, which is made there and
// emptied there as on the first thread.
TEST(LogMessage, AMessageFromASecondThreadIsThatThreads) {
    std::vector<TSeenEvent> seen;
    const log4cxx::LoggerPtr logger = recordingLogger("threads", seen);
    const log4cxx::spi::LocationInfo here("events.cpp", "events.cpp", "CStep::run", 7);
    const log4cxx::LevelPtr info = log4cxx::Level::getInfo();
    zon_common::log4zon::forcedLog(logger, info, "first thread", here);
    // Joining at once means that only one thread at a time touches seen, so the vector needs no
    // lock.
    std::thread([&] {
        logger->forcedLogLS(info, "second thread", here);
        zon_common::log4zon::forcedLog(logger, info, "second thread", here);
        // The repeat makes the second thread use its pool again after one message has already gone
        // through it.
        zon_common::log4zon::forcedLog(logger, info, "second thread", here);
    }).join();
    zon_common::log4zon::forcedLog(logger, info, "first thread", here);
    // The order is fixed: 0 is the first thread, 1 is log4cxx's own call on the second, 2 and 3
    // are the calls compared with it, and 4 is the first thread again. Fewer events would make the
    // indexes below invalid, so the test stops here.
    ASSERT_EQ(seen.size(), 5u);
    EXPECT_EQ(seen[2], seen[1]);
    EXPECT_EQ(seen[3], seen[1]);
    EXPECT_EQ(seen[4], seen[0]);
    // The equalities above would prove nothing about threads if both had the same name.
    EXPECT_NE(seen[1].thread, seen[0].thread);
}

// A pool slice filled with `mark`, checked later.
struct TMarked {
    // The bytes belong to the pool and are not freed here; they may be read only until that pool
    // is emptied.
    unsigned char* bytes;
    unsigned char mark;
    // The 64 must match the size markPool takes and fills.
    bool intact() const {
        for (int i = 0; i < 64; ++i)
            if (bytes[i] != mark)
                return false;
        return true;
    }
};
TMarked markPool(log4cxx::helpers::Pool& pool, unsigned char mark) {
    auto* bytes = static_cast<unsigned char*>(pool.palloc(64));
    std::memset(bytes, mark, 64);
    return {bytes, mark};
}

// An appender that logs while it writes keeps what it took from its pool: the
// inner event goes through a pool of its own.
TEST(LogMessage, AnAppenderThatLogsKeepsItsPool) {
    std::vector<TSeenEvent> seen;
    const log4cxx::LoggerPtr inner = eventLogger(
        "inner", [&seen](const log4cxx::spi::LoggingEventPtr& event, log4cxx::helpers::Pool& pool) {
            // If both events shared memory, this would write 0x22 over the outer appender's 0x11
            // and the check there would fail.
            markPool(pool, 0x22);
            // Only the name and the message matter here, so the other fields get fixed empty
            // values.
            seen.push_back({event->getLoggerName(), 0, event->getMessage(), "", 0, "", "", 0});
        });
    bool outerIntact = false;
    const log4cxx::LoggerPtr outer = eventLogger(
        "outer", [&](const log4cxx::spi::LoggingEventPtr&, log4cxx::helpers::Pool& pool) {
            // Taken before the nested call, so this slice must survive the whole inner event.
            const TMarked mine = markPool(pool, 0x11);
            zon_common::log4zon::forcedLog(inner, log4cxx::Level::getInfo(), "from the appender",
                                           LOG4CXX_LOCATION);
            // Had the inner event emptied this pool, the next slice would
            // be the one taken before it.
            const TMarked next = markPool(pool, 0x33);
            // Both marks are checked after the last allocation: a slice handed out twice would
            // hold 0x33 where 0x11 is expected.
            outerIntact = mine.intact() && next.intact();
        });
    zon_common::log4zon::forcedLog(outer, log4cxx::Level::getInfo(), "outer", LOG4CXX_LOCATION);
    EXPECT_TRUE(outerIntact);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].message, "from the appender");
    // The kept pool is free again afterwards.
    zon_common::log4zon::forcedLog(outer, log4cxx::Level::getInfo(), "again", LOG4CXX_LOCATION);
    EXPECT_TRUE(outerIntact);
}

// Resident bytes of the process: APR may take its pools' memory from the
// system directly, where the heap's own figures would not see it.
std::size_t residentBytes() {
    std::ifstream statm("/proc/self/statm");
    std::size_t size = 0, resident = 0;
    // The file counts in pages, total size first and resident size second, so the first number is
    // read only to get past it. With pages of 4096 bytes, 512 resident pages give 2097152 bytes.
    statm >> size >> resident;
    return resident * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
}

// What the appenders take from the pool of one event is given back before the
// next: a million events whose appender takes 256 bytes each leave the
// process's memory as it was.
TEST(LogMessage, ThePoolStaysFlatOverAMillionMessages) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer holds freed memory back, so the process grows anyway";
#endif
    std::size_t events = 0;
    const log4cxx::LoggerPtr taking = eventLogger(
        "taking", [&events](const log4cxx::spi::LoggingEventPtr&, log4cxx::helpers::Pool& pool) {
            // Writing to the slice makes its pages resident; memory that is merely reserved might
            // not show in the measurement.
            std::memset(pool.palloc(256), 0, 256);
            ++events;
        });
    const std::string message = "Writing Tremix configuration file: /w/neutral/a.cfg";
    for (int i = 0; i < 1000; ++i)  // the pool and the allocator settle first
        zon_common::log4zon::forcedLog(taking, log4cxx::Level::getInfo(), message,
                                       LOG4CXX_LOCATION);
    // Measured after the warm-up, so memory taken once and then reused does not count as growth.
    const std::size_t before = residentBytes();
    for (int i = 0; i < 1000000; ++i)
        zon_common::log4zon::forcedLog(taking, log4cxx::Level::getInfo(), message,
                                       LOG4CXX_LOCATION);
    const std::size_t after = residentBytes();
    // The 1000 warm-up events and the million measured ones must all have reached the appender;
    // otherwise flat memory could simply mean that nothing was taken. The limit below allows
    // 1048576 bytes of growth, about one byte for each measured event.
    EXPECT_EQ(events, 1001000u);
    // 256 MB if the pool kept what each event took; slack for the allocator.
    EXPECT_LT(after, before + 1024 * 1024) << "before " << before << ", after " << after;
}

}  // namespace
