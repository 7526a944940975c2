// The source-system environment that the converters get.

#include "runtime/tool_environment.h"

#include "platform/process_fake.h"
#include "support/fake_services.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace {

using TEntries = std::vector<std::pair<std::string, std::string>>;

// The environments as the steps set them: through the adapter over the
// host's translation and private loggers.
bool kormEnvironment(NMisc::CRunProgram& run, const orb_test::CFakeHost& h) {
    // One adapter over both loggers, so whatever the environment code reports is recorded under
    // "translation" and under "private".
    zon_common::log4zon::Log4Cxx both(h.translationLogger, h.privateLogger);
    return NComponent::setKormEnvironment(run, NComponent::services(), both);
}
bool kormTvxEnvironment(NMisc::CRunProgram& run, const orb_test::CFakeHost& h) {
    zon_common::log4zon::Log4Cxx both(h.translationLogger, h.privateLogger);
    return NComponent::setKormTvxEnvironment(run, NComponent::services(), both);
}

class ToolEnvironmentTest : public ::testing::Test {
protected:
    void SetUp() override {
        host.text["get korm installation path"] = "/opt/korm";
        host.text["get korm TVX_HOME dir name"] = "TVX";
        // The mixed-case "Path" is deliberate: the code has to find and extend it as PATH without
        // renaming it.
        launcher.environmentTexts = {"Path=/usr/bin", "HOME=/root"};
        ::unsetenv("TAVRIX_WIN_ROOT");
    }
    // The variable belongs to the whole test process, so it is removed before and after each test
    // to keep one test from influencing the next.
    void TearDown() override { ::unsetenv("TAVRIX_WIN_ROOT"); }

    /// A starter loaded with the (fake) host environment, as the callers do.
    NMisc::CRunProgram starter() {
        NMisc::CRunProgram run(host.privateLogger);
        // Loads the texts of the fake launcher, not the real environment of the test process,
        // which keeps the expected lists fixed.
        run.obtainCurrentEnvironment();
        return run;
    }
    // Keeps the order of the environment, so comparing the lists also checks where a variable was
    // put.
    static TEntries entries(const NMisc::CRunProgram& run) {
        return TEntries(run.environment().begin(), run.environment().end());
    }
    // The lookup ignores case, so "PATH" also finds "Path". The text "<unset>" tells a missing
    // variable from an empty one.
    static std::string value(NMisc::CRunProgram& run, const std::string& name) {
        const auto it = run.findVariable(name);
        return it == run.environment().end() ? "<unset>" : it->second;
    }

    orb_test::CFakeHost host;
    NPlatform::CFakeProcessLauncher launcher;
};

TEST_F(ToolEnvironmentTest, Homes) {
    EXPECT_EQ(NComponent::getKormTvxHome(NComponent::services()), "/opt/korm/TVX");
    EXPECT_EQ(NComponent::getKormNebHome(NComponent::services()), "/opt/korm/NEB_HOME");
    // Backslashes in the host's setting come out as forward slashes: \opt\korm gives
    // /opt/korm/TVX.
    host.text["get korm installation path"] = "\\opt\\korm";
    EXPECT_EQ(NComponent::getKormTvxHome(NComponent::services()), "/opt/korm/TVX");
    host.refused.insert("get korm TVX_HOME dir name");
    EXPECT_EQ(NComponent::getKormTvxHome(NComponent::services()), "");
    // This home has a fixed directory name and needs only the installation path, so refusing the
    // TVX_HOME name does not affect it. Refusing the installation path below leaves it empty.
    EXPECT_EQ(NComponent::getKormNebHome(NComponent::services()), "/opt/korm/NEB_HOME");
    host.refused.insert("get korm installation path");
    EXPECT_EQ(NComponent::getKormNebHome(NComponent::services()), "");
}

TEST_F(ToolEnvironmentTest, FullEnvironmentOnPlatformOne) {
    NMisc::CRunProgram run = starter();
    ASSERT_TRUE(kormEnvironment(run, host));
    const std::string n = "\\opt\\korm\\NEB_HOME";
    EXPECT_EQ(
        entries(run),
        (TEntries{
            {"Path", n + "\\common\\win32\\bin:" + n +
                         "\\common\\win32\\lib:/opt/korm/TVX/lib:"
                         "/opt/korm/TVX/shared/lib:/opt/korm/TVX/registry/tcodes:/opt/korm/TVX/bin:"
                         "/usr/bin"},
            {"HOME", "/root"},
            {"TVX_HOME", "/opt/korm/TVX"},
            {"TVX_HOMEKR", "\\opt\\korm\\TVX"},
            {"NEB_HOME", n},
            {"NEB_COMMON_BIN", n + "\\common\\win32\\bin"},
            {"NEB_LIB", n + "\\common\\win32\\lib"},
            {"NEB_WIK_BIN", n + "\\wik\\win32\\bin"},
            {"NEB_QY_BIN", n + "\\qy\\win32\\bin"},
            {"QUILT_PATH", "/opt/korm/TVX/pkgs/ufb_int/userware/default"},
            {"TVX_IGNORE_BROKEN_REFS", "1"}}));
}

TEST_F(ToolEnvironmentTest, HomeWithABlankIsQuoted) {
    host.text["get korm installation path"] = "/opt/my korm";
    NMisc::CRunProgram run = starter();
    ASSERT_TRUE(kormEnvironment(run, host));
    // Quotes go around the home only, and anything derived from it is appended after the closing
    // quote, as in QUILT_PATH below.
    EXPECT_EQ(value(run, "TVX_HOME"), "\"/opt/my korm/TVX\"");
    // This value carries two pairs of quotes, one more than TVX_HOME; the expectation pins that
    // exact form.
    EXPECT_EQ(value(run, "TVX_HOMEKR"), "\"\"\\opt\\my korm\\TVX\"\"");
    EXPECT_EQ(value(run, "NEB_COMMON_BIN"), "\"\\opt\\my korm\\NEB_HOME\"\\common\\win32\\bin");
    EXPECT_EQ(value(run, "QUILT_PATH"), "\"/opt/my korm/TVX\"/pkgs/ufb_int/userware/default");
    // find() returning 0 means that the value starts with this text; the rest of the path is not
    // checked here.
    EXPECT_EQ(value(run, "PATH").find("\"\\opt\\my korm\\NEB_HOME\"\\common\\win32\\bin:"), 0u);
}

TEST_F(ToolEnvironmentTest, SourceSystemPartOnly) {
    // The old entry differs in case and comes first. It must be replaced, not duplicated: the
    // result has one TVX_HOME, now placed after PATH.
    launcher.environmentTexts = {"tvx_home=/old", "PATH=/usr/bin"};
    NMisc::CRunProgram run = starter();
    ASSERT_TRUE(kormTvxEnvironment(run, host));
    // The short variant sets no NEB variables and no TVX_IGNORE_BROKEN_REFS, and adds only the TVX
    // directories to the path.
    EXPECT_EQ(entries(run),
              (TEntries{{"PATH",
                         "/opt/korm/TVX/lib:/opt/korm/TVX/shared/lib:"
                         "/opt/korm/TVX/registry/tcodes:/opt/korm/TVX/bin:/usr/bin"},
                        {"TVX_HOME", "/opt/korm/TVX"},
                        {"TVX_HOMEKR", "\\opt\\korm\\TVX"},
                        {"QUILT_PATH", "/opt/korm/TVX/pkgs/ufb_int/userware/default"}}));
}

TEST_F(ToolEnvironmentTest, WindowsRootOnPlatformTwo) {
    struct {
        const char* name;
        const char* root;  // null: unset
        // The text the path must begin with. For an unusable root this is the first TVX directory,
        // which proves that nothing was put in front of it.
        std::string pathStart;
        bool warned;
    } cases[] = {
        {"absolute root", "/opt/tavrix",
         "\\opt\\tavrix\\bin:\\opt\\tavrix\\usr\\X11R6\\bin:/opt/korm/TVX/lib:", false},
        {"root with a blank", "/opt/ta vrix",
         "\"\\opt\\ta vrix\\bin\":\"\\opt\\ta vrix\\usr\\X11R6\\bin\":", false},
        {"unset root adds no relative entries", nullptr, "/opt/korm/TVX/lib:", true},
        {"relative root adds no relative entries", "tavrix", "/opt/korm/TVX/lib:", true},
    };
    // The Windows root is looked at on this platform; the cases differ only in TAVRIX_WIN_ROOT.
    host.platform = 2;
    for (const auto& c : cases) {
        if (c.root)
            ::setenv("TAVRIX_WIN_ROOT", c.root, 1);
        else
            ::unsetenv("TAVRIX_WIN_ROOT");
        // Drops the lines of the previous case, so that an earlier warning cannot count for this
        // one.
        host.log.clear();
        NMisc::CRunProgram run = starter();
        // An unset or relative root is not an error: the call still succeeds, leaves the root's
        // directories out and warns, naming the variable.
        ASSERT_TRUE(kormTvxEnvironment(run, host));
        EXPECT_EQ(value(run, "PATH").find(c.pathStart), 0u) << c.name << ": " << value(run, "PATH");
        bool warned = false;
        for (const auto& line : host.log)
            warned = warned || (line.level == "WARN" &&
                                line.message.find("TAVRIX_WIN_ROOT") != std::string::npos);
        EXPECT_EQ(warned, c.warned) << c.name;
    }
}

TEST_F(ToolEnvironmentTest, MissingSettingsStopBeforeAnythingIsSet) {
    struct {
        const char* name;
        // The lambdas in the table capture nothing, so they convert to this plain function
        // pointer.
        void (*prepare)(orb_test::CFakeHost&);
        std::string error;
    } cases[] = {
        {"platform refused", [](orb_test::CFakeHost& h) { h.refused.insert("get platform"); },
         "Cannot obtain platform."},
        {"platform 0", [](orb_test::CFakeHost& h) { h.platform = 0; }, "Cannot obtain platform."},
        {"installation refused",
         [](orb_test::CFakeHost& h) { h.refused.insert("get korm installation path"); },
         "Cannot obtain KORM's TVX_HOME directory."},
        {"TVX_HOME name refused",
         [](orb_test::CFakeHost& h) { h.refused.insert("get korm TVX_HOME dir name"); },
         "Cannot obtain KORM's TVX_HOME directory."},
    };
    for (const auto& c : cases) {
        // Both variants must fail in the same way, so the full one may not set its additional
        // variables before these checks.
        for (bool full : {true, false}) {
            // A new host for each run keeps the refusals of one case out of the next.
            orb_test::CFakeHost fresh;
            fresh.text["get korm installation path"] = "/opt/korm";
            fresh.text["get korm TVX_HOME dir name"] = "TVX";
            c.prepare(fresh);
            NMisc::CRunProgram run(fresh.privateLogger);
            // The starter loads no environment here, so this is its only entry. Finding exactly it
            // afterwards proves that nothing was added, changed or removed.
            run.replaceVariable("KEEP", "1");
            fresh.log.clear();
            const bool result = full ? kormEnvironment(run, fresh) : kormTvxEnvironment(run, fresh);
            EXPECT_FALSE(result) << c.name;
            EXPECT_EQ(entries(run), (TEntries{{"KEEP", "1"}})) << c.name;
            // The list has one element, so the error must be reported once per logger, with no
            // follow-up message.
            EXPECT_EQ(fresh.lines("translation"), std::vector<std::string>{"ERROR " + c.error})
                << c.name;
            EXPECT_EQ(fresh.lines("private"), std::vector<std::string>{"ERROR " + c.error})
                << c.name;
        }
    }
}

TEST_F(ToolEnvironmentTest, CatalogSymbolsOnly) {
    // Blanks and tabs around the value are ignored, but what remains must be exactly "1". "01"
    // fails although its number is 1, so the text is compared and not converted.
    const std::pair<const char*, bool> cases[] = {{"1", true},   {"  1\t", true}, {"true", false},
                                                  {"01", false}, {"", false},     {"0", false}};
    for (const auto& c : cases) {
        host.settings["catalog symbols only"] = c.first;
        EXPECT_EQ(NComponent::isCatalogSymbolsOnly(NComponent::services()), c.second)
            << "'" << c.first << "'";
    }
    // A setting that was never stored counts as off, like an empty one.
    host.settings.erase("catalog symbols only");
    EXPECT_FALSE(NComponent::isCatalogSymbolsOnly(NComponent::services()));
}

}  // namespace
