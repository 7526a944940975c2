// How a message shows outside text, and that it reaches the loggers as it
// was built, whatever the process's locale.

#include "platform/log_message.h"
#include "support/capture.h"

#include <gtest/gtest.h>

#include <boost/filesystem/path.hpp>

#include <clocale>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

namespace {

using zon_common::log4zon::findUnshown;
using zon_common::log4zon::shown;

struct TShownCase {
    const char* name;
    std::string text;
    std::string shown;
};

std::string bytes(std::initializer_list<int> values) {
    std::string out;
    for (int value : values)
        out += static_cast<char>(value);
    return out;
}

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
        EXPECT_EQ(findUnshown(c.text) == std::string::npos, c.shown == c.text) << c.name;
    }
}

TEST(LogMessage, FindUnshownPointsAtTheFirstByteToEscape) {
    EXPECT_EQ(findUnshown("ab\xc3\xa8"
                          "cd\nx"),
              6u);
    EXPECT_EQ(findUnshown("\xe2\x82\xac\xe2\x82"), 3u);
    EXPECT_EQ(findUnshown("\xc2\x85"), 0u);
    // Each place of a long text, for the bytes at the edges of printable ASCII.
    for (const char bad : {'\0', '\x1f', '\x7f', '\x80', '\xff'}) {
        for (std::size_t at = 0; at < 24; ++at) {
            std::string text(24, '~');
            text[at] = bad;
            EXPECT_EQ(findUnshown(text), at) << static_cast<int>(bad) << " at " << at;
        }
    }
    EXPECT_EQ(findUnshown(std::string(40, ' ') + "\xc3\xa8" + std::string(20, '~')),
              std::string::npos);
}

// The table's texts through the macros and the two-logger call, in a locale
// that knows nothing but ASCII and in a UTF-8 one: what a logger gets depends
// on the bytes only, never on the locale.
class LogMessageLocale : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        saved = std::setlocale(LC_ALL, nullptr);
        if (!std::setlocale(LC_ALL, GetParam()))
            GTEST_SKIP() << "no locale " << GetParam();
    }
    void TearDown() override { std::setlocale(LC_ALL, saved.c_str()); }
    std::string saved;
};

TEST_P(LogMessageLocale, MessagesReachTheLoggersAsBuilt) {
    std::vector<orb_test::TLogLine> sink;
    const log4cxx::LoggerPtr first = orb_test::makeCapturingLogger("first", sink);
    const log4cxx::LoggerPtr second = orb_test::makeCapturingLogger("second", sink);
    for (const TShownCase& c : SHOWN_CASES) {
        sink.clear();
        LOG4CXX_INFO(first, "macro: " << c.text);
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
    const log4cxx::LoggerPtr none;
    int builds = 0;
    LOG4CXX_DEBUG(info, "skipped " << TCountedPart{&builds});
    LOG4CXX_TRACE(info, "skipped " << TCountedPart{&builds});
    LOG4CXX_ERROR(none, "skipped " << TCountedPart{&builds});
    EXPECT_EQ(builds, 0);
    LOG4CXX_WARN(info, "taken " << TCountedPart{&builds} << ' ' << 7);
    EXPECT_EQ(builds, 1);
    EXPECT_EQ(sink, (std::vector<orb_test::TLogLine>{{"WARN", "info", "taken part 7"}}));
}

enum TUnscoped { UNSCOPED_THREE = 3 };

TEST(LogMessage, BuilderWritesWhatAStreamWrites) {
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
    const std::string withNul("a\0b", 3);
    const std::string_view view = "view";
    char mutableText[] = "mutable";
    const boost::filesystem::path path = "/a b/c";
    EXPECT_EQ(build("n=", 42, ' ', -7, ' ', 0), stream("n=", 42, ' ', -7, ' ', 0));
    EXPECT_EQ(build(std::numeric_limits<long long>::min(), ' ',
                    std::numeric_limits<unsigned long>::max()),
              stream(std::numeric_limits<long long>::min(), ' ',
                     std::numeric_limits<unsigned long>::max()));
    EXPECT_EQ(build(std::size_t{12}, static_cast<short>(-3), static_cast<unsigned char>('A'),
                    static_cast<signed char>('b'), 7u, 8l, 9ull),
              stream(std::size_t{12}, static_cast<short>(-3), static_cast<unsigned char>('A'),
                     static_cast<signed char>('b'), 7u, 8l, 9ull));
    EXPECT_EQ(build(true, false, 1.5, 0.1, 1e20), stream(true, false, 1.5, 0.1, 1e20));
    EXPECT_EQ(build(withNul, view, mutableText, 'c'), stream(withNul, view, mutableText, 'c'));
    EXPECT_EQ(build(path, UNSCOPED_THREE), stream(path, UNSCOPED_THREE));
}

}  // namespace
