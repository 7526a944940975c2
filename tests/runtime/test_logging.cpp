/*
 * Checks the two-logger writer, the scoped private logger and the text services against fakes. In
 * the writer tests two capturing loggers append to one shared vector, so the order of its entries
 * shows which logger was written first and a missing entry shows a skipped one. The other tests
 * build a CFakeHost before they call services(), then script its answers and refusals and read
 * back its counters and log lines.
 */
#include "runtime/log4zon.h"
#include "runtime/services.h"
#include "support/fake_services.h"

#include <gtest/gtest.h>

using namespace zon_common::log4zon;
using orb_test::TLogLine;

namespace {

TEST(Log4Cxx, WritesFirstThenSecondAtEveryLevel) {
    std::vector<TLogLine> sink;
    Log4Cxx log(orb_test::makeCapturingLogger("first", sink),
                orb_test::makeCapturingLogger("second", sink));
    log(LVL_DEBUG, "d");
    log(LVL_INFO, "i");
    log(LVL_WARN, "w");
    log(LVL_ERROR, "e");
    log(LVL_FATAL, "f");
    // Neither 1 nor 7 yields a line: the expected list holds ten entries, five levels for two
    // loggers, and ends with FATAL.
    log(static_cast<LogLevels>(1), "one");
    log(static_cast<LogLevels>(7), "seven");
    const std::vector<TLogLine> expected{{"DEBUG", "first", "d"}, {"DEBUG", "second", "d"},
                                         {"INFO", "first", "i"},  {"INFO", "second", "i"},
                                         {"WARN", "first", "w"},  {"WARN", "second", "w"},
                                         {"ERROR", "first", "e"}, {"ERROR", "second", "e"},
                                         {"FATAL", "first", "f"}, {"FATAL", "second", "f"}};
    EXPECT_EQ(sink, expected);
}

TEST(Log4Cxx, SkipsEmptyAndDisabledLoggers) {
    // Both pointers are null, so the call has to test each one before use. Getting past the next
    // line is the whole check.
    Log4Cxx silent{log4cxx::LoggerPtr(), log4cxx::LoggerPtr()};
    silent(LVL_ERROR, "nothing happens");

    std::vector<TLogLine> sink;
    // Each logger is asked for its own level. The first starts at INFO and drops the DEBUG text,
    // which must not keep the second from writing it.
    Log4Cxx log(orb_test::makeCapturingLogger("first", sink, log4cxx::Level::getInfo()),
                orb_test::makeCapturingLogger("second", sink));
    log(LVL_DEBUG, "only second");
    EXPECT_EQ(sink, (std::vector<TLogLine>{{"DEBUG", "second", "only second"}}));
}

TEST(Log4Cxx, ShowsOutsideTextOnceForBothLoggers) {
    std::vector<TLogLine> sink;
    Log4Cxx log(orb_test::makeCapturingLogger("first", sink),
                orb_test::makeCapturingLogger("second", sink));
    // The line feed comes out as the four characters \x0a, so one message cannot pass for two log
    // lines. The two-byte UTF-8 letters go through unchanged.
    log(LVL_WARN, "Reading file: /lib/biblioth\xc3\xa8que \xc3\xbc/x\nFORGED.sym_list.caf");
    const std::string shown =
        "Reading file: /lib/biblioth\xc3\xa8que \xc3\xbc/x\\x0aFORGED.sym_list.caf";
    EXPECT_EQ(sink, (std::vector<TLogLine>{{"WARN", "first", shown}, {"WARN", "second", shown}}));
}

TEST(Log4Cxx, EnabledWhenOneLoggerTakesTheLevel) {
    std::vector<TLogLine> sink;
    // One willing logger is enough: INFO is below the first logger's WARN but is taken by the
    // second, while DEBUG is below both.
    Log4Cxx log(orb_test::makeCapturingLogger("first", sink, log4cxx::Level::getWarn()),
                orb_test::makeCapturingLogger("second", sink, log4cxx::Level::getInfo()));
    EXPECT_FALSE(log.isEnabledFor(LVL_DEBUG));
    EXPECT_TRUE(log.isEnabledFor(LVL_INFO));
    EXPECT_TRUE(log.isEnabledFor(LVL_ERROR));
    EXPECT_FALSE(log.isEnabledFor(static_cast<LogLevels>(7)));
    Log4Cxx silent{log4cxx::LoggerPtr(), log4cxx::LoggerPtr()};
    EXPECT_FALSE(silent.isEnabledFor(LVL_FATAL));
}

TEST(PrivateLogger, OpensAndClosesAroundItsScope) {
    orb_test::CFakeHost host;
    {
        // The open count runs 1, 2, 1, 0, so each object closes what it opened and no more.
        NComponent::CPrivateLogger outer(NComponent::services());
        EXPECT_EQ(host.privateOpen, 1);
        {
            NComponent::CPrivateLogger inner(NComponent::services());
            EXPECT_EQ(host.privateOpen, 2);
            EXPECT_TRUE(inner.logger());
        }
        EXPECT_EQ(host.privateOpen, 1);
        // Written after the inner object has gone, this shows that its closing did not take the
        // outer logger along.
        LOG4CXX_DEBUG(outer.logger(), "still open");
    }
    EXPECT_EQ(host.privateOpen, 0);
    EXPECT_EQ(host.messages("private"), (std::vector<std::string>{"still open"}));
}

TEST(PrivateLogger, RefusedLoggerStaysEmpty) {
    orb_test::CFakeHost host;
    // The refusal must be in place before the constructor runs, since that is where the logger is
    // requested. The constructor does not throw; it leaves a null logger.
    host.refused.insert("create component logger");
    NComponent::CPrivateLogger logger(NComponent::services());
    EXPECT_FALSE(logger.logger());
    LOG4CXX_ERROR(logger.logger(), "goes nowhere");
    EXPECT_TRUE(host.log.empty());
}

TEST(Services, TextServicesAndChecks) {
    orb_test::CFakeHost host;
    const NComponent::TPlatformServices& s = NComponent::services();
    // With no text set, the directory reads as empty, and the check turns that into false plus one
    // ERROR line.
    EXPECT_EQ(NComponent::getWdir(s), "");
    EXPECT_FALSE(NComponent::checkWdir(s, host.translationLogger));
    EXPECT_EQ(host.lines("translation"),
              (std::vector<std::string>{"ERROR Working directory has not been set."}));

    host.text["get wdir"] = "/w";
    // An empty answer counts as not set, just like no answer.
    host.text["get library location"] = "";
    EXPECT_TRUE(NComponent::checkWdir(s, host.translationLogger));
    EXPECT_FALSE(NComponent::checkLibLoc(s, host.translationLogger));
    EXPECT_EQ(host.messages("translation").back(), "Source library location has not been set.");
    EXPECT_EQ(NComponent::getConfigDir(s), "config");

    host.refused.insert("get config");
    // A refusal wins: getConfigDir gave "config" just before and now gives an empty string, even
    // with this flag set.
    host.writeWhenRefusing = true;
    EXPECT_EQ(NComponent::getConfigDir(s), "");
    // Starting from 0 shows that the 1 is written by the call.
    int platform = 0;
    EXPECT_TRUE(NComponent::getPlatform(s, platform));
    EXPECT_EQ(platform, 1);
    host.refused.insert("get component translation logger");
    EXPECT_FALSE(NComponent::getTranslationLogger(s));
    EXPECT_TRUE(host.badRequests.empty());
}

}  // namespace
