/*
 * Runs CStep, getConfigDir and logStepFailure against a fake host and compares the exact lines
 * that reach its translation and private loggers. No test passes the host to a step, so the
 * CFakeHost has to be constructed before the step that is to find it. Answers are set up through
 * the host's text and refused members, keyed by service name, and read back through lines() and
 * the open counters. Many tests put the step in an inner block, because its end is what closes the
 * private logger, and check the host after that block.
 */
#include "runtime/step.h"
#include "support/fake_services.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace NComponent;

namespace {

TEST(Step, NoTranslationLoggerEndsTheStepSilently) {
    orb_test::CFakeHost host;
    host.refused.insert("get component translation logger");
    // Without this logger a step has nowhere to report, so start() answers through its return
    // value alone, and the private logger is not opened either.
    CStep step;
    EXPECT_FALSE(step.start());
    EXPECT_TRUE(host.log.empty());
    EXPECT_EQ(host.privateOpened, 0);
}

TEST(Step, ChecksGoToTheTranslationLoggerOnly) {
    orb_test::CFakeHost host;
    {
        CStep step;
        ASSERT_TRUE(step.start());
        EXPECT_FALSE(step.requireWdir());
        // The directory is set after start(), and the same step then passes the check it has just
        // failed. The value is therefore looked up at each check and not remembered from the
        // start.
        host.text["get wdir"] = "/w";
        EXPECT_TRUE(step.requireWdir());
        EXPECT_FALSE(step.requireLibLoc());
    }
    EXPECT_EQ(host.lines("translation"),
              (std::vector<std::string>{"ERROR Working directory has not been set.",
                                        "ERROR Source library location has not been set."}));
    EXPECT_TRUE(host.lines("private").empty());
    // The step was started but open() was not called, and failed checks do not open the private
    // logger on their own.
    EXPECT_EQ(host.privateOpened, 0);
}

TEST(Step, MessagesReachBothLoggersWhileThePrivateOneIsOpen) {
    orb_test::CFakeHost host;
    host.text["get wdir"] = "/w";
    {
        CStep step;
        ASSERT_TRUE(step.start());
        step.open();
        // A second open() on the same step has no further effect: the count of open private
        // loggers stays at 1, so one close at the end of the step is enough.
        step.open();
        EXPECT_EQ(host.privateOpen, 1);
        // This line is expected in the private log alone; the two messages after it are expected
        // in both.
        step.debugPrivate("Doing it.");
        ORB_STEP_ERROR(step, "Doing it: cannot read file: " << 42);
        // logger() gives a callable taking level and text, for code that reports without knowing
        // the step. What it is given reaches both loggers, like the step's own messages.
        step.logger()(zon_common::log4zon::LVL_WARN, "from a reader");
    }
    EXPECT_EQ(host.privateOpen, 0);
    EXPECT_EQ(
        host.lines("translation"),
        (std::vector<std::string>{"ERROR Doing it: cannot read file: 42", "WARN from a reader"}));
    EXPECT_EQ(host.lines("private"),
              (std::vector<std::string>{"DEBUG Doing it.", "ERROR Doing it: cannot read file: 42",
                                        "WARN from a reader"}));
}

TEST(Step, DirectoryNamesAndTheStepsOwnRefusal) {
    using zon_common::log4zon::LVL_ERROR;
    using zon_common::log4zon::LVL_FATAL;
    using TAccessor =
        bool (CStep::*)(std::string&, const std::string&, zon_common::log4zon::LogLevels);
    // The accessors share one signature, so a member pointer lets one loop body cover them; each
    // row pairs an accessor with the service it must ask.
    const struct {
        const char* name;
        const char* service;
        TAccessor accessor;
    } cases[] = {
        {"log", "get log", &CStep::logDirName},
        {"neutral", "get neutral", &CStep::neutralDirName},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        orb_test::CFakeHost host;
        host.text["get wdir"] = "/w";
        host.text[c.service] = "dir";
        {
            CStep step;
            ASSERT_TRUE(step.start());
            step.open();
            std::string name;
            // The message handed in is used for a refusal only: this successful call adds no line
            // to the logs compared below.
            EXPECT_TRUE((step.*c.accessor)(name, "Doing it: cannot obtain path.", LVL_ERROR));
            EXPECT_EQ("dir", name);
            host.refused.insert(c.service);
            // Even with this flag set, the caller's string must still be "kept" after the refused
            // call. An accessor changes its output only on success.
            host.writeWhenRefusing = true;
            name = "kept";
            EXPECT_FALSE((step.*c.accessor)(name, "Doing it: cannot obtain path.", LVL_ERROR));
            EXPECT_EQ("kept", name);
            // A step whose refusal is fatal says so at that level.
            EXPECT_FALSE((step.*c.accessor)(name, "Made nothing: cannot obtain path.", LVL_FATAL));
        }
        // One line for each refused call, at the level that call was given, and identical in both
        // logs.
        const std::vector<std::string> refusal{"ERROR Doing it: cannot obtain path.",
                                               "FATAL Made nothing: cannot obtain path."};
        EXPECT_EQ(refusal, host.lines("translation"));
        EXPECT_EQ(refusal, host.lines("private"));
    }
}

// A directory name from the host is joined onto the working directory by
// every step: one that is empty, absolute or holds a ".." element would make
// or write the whole tree elsewhere, so the step fails naming the service
// and the name, before its own refusal.
TEST(Step, HostDirectoryNamesStayInsideTheWorkingDirectory) {
    using zon_common::log4zon::LVL_ERROR;
    using TAccessor =
        bool (CStep::*)(std::string&, const std::string&, zon_common::log4zon::LogLevels);
    const struct {
        const char* service;
        TAccessor accessor;
    } accessors[] = {
        {"get log", &CStep::logDirName},
        {"get neutral", &CStep::neutralDirName},
    };
    const char* const leadsOut = "it is empty, absolute or holds a \"..\" element";
    const char* const notPassable =
        "it holds a double quote or a line end, which no converter line can carry";
    // The log shows a line end as \xNN.
    const struct {
        const char* value;
        const char* shown;
        const char* reason;
    } refused[] = {
        {"../../../x/X", "../../../x/X", leadsOut},
        {"/abs/log", "/abs/log", leadsOut},
        {"a/../../b", "a/../../b", leadsOut},
        {"..\\up", "..\\up", leadsOut},
        {"a/..", "a/..", leadsOut},
        {"", "", leadsOut},
        {"a\"b", "a\"b", notPassable},
        {"a\rb", "a\\x0db", notPassable},
        {"a\nb", "a\\x0ab", notPassable},
    };
    // Near misses that must pass: blanks, a tab, a leading "./" and a backslash between ordinary
    // elements.
    const char* const accepted[] = {"log",   "sub/log", "log dir", "settings\\sub",
                                    "./log", "c:x",     "a\tb"};
    for (const auto& a : accessors) {
        for (const auto& r : refused) {
            SCOPED_TRACE(std::string(a.service) + ": " + r.value);
            // A fresh host for each row keeps the lines of earlier rows out of the comparison.
            orb_test::CFakeHost host;
            host.text["get wdir"] = "/w";
            host.text[a.service] = r.value;
            {
                CStep step;
                ASSERT_TRUE(step.start());
                step.open();
                std::string name = "kept";
                EXPECT_FALSE((step.*a.accessor)(name, "Doing it: cannot obtain path.", LVL_ERROR));
                EXPECT_EQ("kept", name);
            }
            // The order matters: first the line naming service, reason and name, then the step's
            // own refusal.
            const std::vector<std::string> expected{
                std::string("ERROR The host's \"") + a.service +
                    "\" does not name a directory inside the working directory (" + r.reason +
                    "): " + r.shown,
                "ERROR Doing it: cannot obtain path."};
            EXPECT_EQ(expected, host.lines("translation"));
            EXPECT_EQ(expected, host.lines("private"));
        }
        for (const char* value : accepted) {
            SCOPED_TRACE(std::string(a.service) + ": " + value);
            orb_test::CFakeHost host;
            // No working directory is set here, so the name is judged by its text alone.
            host.text[a.service] = value;
            CStep step;
            ASSERT_TRUE(step.start());
            std::string name;
            EXPECT_TRUE((step.*a.accessor)(name, "Doing it: cannot obtain path.", LVL_ERROR));
            // The name comes back as the host gave it; "./log", for instance, is not shortened to
            // "log".
            EXPECT_EQ(value, name);
            EXPECT_TRUE(host.log.empty());
        }
    }
}

// The configuration directory's name is taken by the steps through the
// service accessor: the same rule, said to the host's translation logger;
// the step's own "cannot obtain path" follows from the empty answer.
TEST(Step, HostConfigurationDirectoryNameStaysInsideTheWorkingDirectory) {
    const struct {
        const char* value;
        const char* answer;
        // The name as the error line shows it, or nullptr where no line is expected.
        const char* error;
    } cases[] = {
        {"config", "config", nullptr},
        {"settings\\sub", "settings\\sub", nullptr},
        {"", "", nullptr},
        {"../../../x/X", "", "../../../x/X"},
        {"/etc", "", "/etc"},
        {"a/../..", "", "a/../.."},
        {"a\"b", "", "a\"b"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        orb_test::CFakeHost host;
        host.text["get config"] = c.value;
        EXPECT_EQ(c.answer, getConfigDir(services()));
        std::vector<std::string> expected;
        // The reason is picked from the name: a"b holds a quote and gets the converter line
        // reason, while "/etc" gets the other one.
        if (c.error)
            expected.push_back(
                "ERROR The host's \"get config\" does not name a directory inside the working "
                "directory (" +
                std::string(std::string(c.error).find('"') == std::string::npos
                                ? "it is empty, absolute or holds a \"..\" element"
                                : "it holds a double quote or a line end, which no converter "
                                  "line can carry") +
                "): " + c.error);
        EXPECT_EQ(expected, host.lines("translation"));
    }
}

// Counts how often a message was built.
struct TCountedPart {
    // A pointer, because the operator below receives the part as const and still has to count in
    // the test's own variable.
    int* builds;
};
std::ostream& operator<<(std::ostream& out, const TCountedPart& part) {
    ++*part.builds;
    return out << "part";
}

TEST(Step, BuildsAStreamedMessageOnlyWhenALoggerTakesIt) {
    orb_test::CFakeHost host;
    // The two thresholds differ so that one message can pass neither logger, one or both: DEBUG is
    // below both, INFO passes the translation logger alone, ERROR passes both.
    host.translationLogger->setLevel(log4cxx::Level::getInfo());
    host.privateLogger->setLevel(log4cxx::Level::getWarn());
    int builds = 0;
    {
        CStep step;
        ASSERT_TRUE(step.start());
        step.open();
        ORB_STEP_DEBUG(step, "Per symbol: " << TCountedPart{&builds});
        EXPECT_EQ(builds, 0);
        ORB_STEP_INFO(step, "Translation only: " << TCountedPart{&builds});
        // Built once and shared by both loggers: the count goes from 1 to 2, where a build for
        // each logger would give 3. The line end in the text is logged as \x0a, which keeps the
        // message on one line.
        ORB_STEP_ERROR(step, "Both: " << TCountedPart{&builds} << " x\n" << 42);
        EXPECT_EQ(builds, 2);
    }
    EXPECT_EQ(host.lines("translation"), (std::vector<std::string>{"INFO Translation only: part",
                                                                   "ERROR Both: part x\\x0a42"}));
    EXPECT_EQ(host.lines("private"), (std::vector<std::string>{"ERROR Both: part x\\x0a42"}));
}

}  // namespace

namespace {

// Inside a failure scope, a frame that an exception leaves hands its
// loggers on: the failure's message reaches the translation and the private
// logger of that frame, and the private logger closes after it. Without a
// frame the message goes to the translation logger alone; what a frame
// handed on is let go with the scope. Outside a scope a frame ends as always.
TEST(Step, AFrameLeftByAnExceptionTakesTheFailuresMessage) {
    orb_test::CFakeHost host;
    const auto failingStep = [] {
        CStep step;
        if (!step.start())
            return;
        step.open();
        {
            CStep inner;  // an inner frame without a private logger
            inner.start();
            // Unwinding destroys the inner frame first, then the outer one. The outer frame's
            // private logger must still be held, and although two frames were left, the message
            // appears once in the translation log.
            throw std::runtime_error("boom");
        }
    };
    {
        const CStepFailureScope scope;
        EXPECT_THROW(failingStep(), std::runtime_error);
        EXPECT_EQ(host.privateOpen, 1);  // held for the message
        logStepFailure("step failed: boom.");
        EXPECT_EQ(host.privateOpen, 0);
        EXPECT_EQ(host.lines("translation"),
                  (std::vector<std::string>{"ERROR step failed: boom."}));
        EXPECT_EQ(host.lines("private"), (std::vector<std::string>{"ERROR step failed: boom."}));

        // The frame's loggers were used up by the previous call, so the private log stays at one
        // line.
        logStepFailure("no frame.");
        EXPECT_EQ(host.lines("translation").back(), "ERROR no frame.");
        EXPECT_EQ(host.lines("private").size(), 1u);
    }
    {
        const CStepFailureScope scope;
        // Here no failure is logged, so the end of the scope has to close the private logger that
        // the frame handed on.
        EXPECT_THROW(failingStep(), std::runtime_error);
        EXPECT_EQ(host.privateOpen, 1);
    }
    EXPECT_EQ(host.privateOpen, 0);

    EXPECT_THROW(failingStep(), std::runtime_error);
    EXPECT_EQ(host.privateOpen, 0);
    logStepFailure("outside a scope.");
    EXPECT_EQ(host.lines("private").size(), 1u);
    // One opening for each of the three failingStep() runs; the inner frames add none.
    EXPECT_EQ(host.privateOpened, 3);
}

}  // namespace
