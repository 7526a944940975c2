#include "runtime/step.h"
#include "support/fake_services.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace NComponent;

namespace {

TEST(Step, NoTranslationLoggerEndsTheStepSilently) {
    orb_test::CFakeHost host;
    host.refused.insert("get component translation logger");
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
        host.text["get wdir"] = "/w";
        EXPECT_TRUE(step.requireWdir());
        EXPECT_FALSE(step.requireLibLoc());
    }
    EXPECT_EQ(host.lines("translation"),
              (std::vector<std::string>{"ERROR Working directory has not been set.",
                                        "ERROR Source library location has not been set."}));
    EXPECT_TRUE(host.lines("private").empty());
    EXPECT_EQ(host.privateOpened, 0);
}

TEST(Step, MessagesReachBothLoggersWhileThePrivateOneIsOpen) {
    orb_test::CFakeHost host;
    host.text["get wdir"] = "/w";
    {
        CStep step;
        ASSERT_TRUE(step.start());
        step.open();
        step.open();
        EXPECT_EQ(host.privateOpen, 1);
        step.debugPrivate("Doing it.");
        ORB_STEP_ERROR(step, "Doing it: cannot read file: " << 42);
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
            EXPECT_TRUE((step.*c.accessor)(name, "Doing it: cannot obtain path.", LVL_ERROR));
            EXPECT_EQ("dir", name);
            host.refused.insert(c.service);
            host.writeWhenRefusing = true;
            name = "kept";
            EXPECT_FALSE((step.*c.accessor)(name, "Doing it: cannot obtain path.", LVL_ERROR));
            EXPECT_EQ("kept", name);
            // A step whose refusal is fatal says so at that level.
            EXPECT_FALSE((step.*c.accessor)(name, "Made nothing: cannot obtain path.", LVL_FATAL));
        }
        const std::vector<std::string> refusal{"ERROR Doing it: cannot obtain path.",
                                               "FATAL Made nothing: cannot obtain path."};
        EXPECT_EQ(refusal, host.lines("translation"));
        EXPECT_EQ(refusal, host.lines("private"));
    }
}

// Counts how often a message was built.
struct TCountedPart {
    int* builds;
};
std::ostream& operator<<(std::ostream& out, const TCountedPart& part) {
    ++*part.builds;
    return out << "part";
}

TEST(Step, BuildsAStreamedMessageOnlyWhenALoggerTakesIt) {
    orb_test::CFakeHost host;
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

        logStepFailure("no frame.");
        EXPECT_EQ(host.lines("translation").back(), "ERROR no frame.");
        EXPECT_EQ(host.lines("private").size(), 1u);
    }
    {
        const CStepFailureScope scope;
        EXPECT_THROW(failingStep(), std::runtime_error);
        EXPECT_EQ(host.privateOpen, 1);
    }
    EXPECT_EQ(host.privateOpen, 0);

    EXPECT_THROW(failingStep(), std::runtime_error);
    EXPECT_EQ(host.privateOpen, 0);
    logStepFailure("outside a scope.");
    EXPECT_EQ(host.lines("private").size(), 1u);
    EXPECT_EQ(host.privateOpened, 3);
}

}  // namespace
