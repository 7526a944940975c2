// The two Lorvane partition runs and the cell partition names, over the fake
// host and the scripted launcher: the exact lines, each result and message.

#include "parts/central_library.h"

#include "platform/process_fake.h"
#include "support/fake_services.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using NPlatform::TFakeScript;
using Lines = std::vector<std::string>;

const std::string INDEX = "/w/Library/Library.qyc";
// The path given to the tool keeps its forward slashes, while the redirection target, which cmd
// itself opens, is written with backslashes.
const std::string TAIL = " -log=/w/log/lorvane_int.log > \\w\\log\\lorvane.log 2>>&1";
// The install directory /t/bin from SetUp turns into \t\bin here, because cmd can take a slash in
// a command name for the start of a switch. The value of -qycpath goes to the tool and is left
// alone.
const std::string HEAD =
    "cmd /c \\t\\bin\\lorvane.exe -CreatePartition -qycpath=/w/Library/Library.qyc";

// Neither fake is handed to the functions under test. Constructing them is enough to make them
// answer the calls, which is why the table test below can put its own pair in front of these.
class LorvaneRunTest : public ::testing::Test {
protected:
    // The keys are the commands the code asks of the host, the values their answers. A run is
    // refused without the library location, while a missing install directory only shortens the
    // tool's name.
    void SetUp() override {
        host.text["get wdir"] = "/w";
        host.text["get library location"] = "/lib";
        host.text["get zon install bin"] = "/t/bin";
    }

    /// The translation logger's lines.
    Lines translation() const { return host.lines("translation"); }

    orb_test::CFakeHost host;
    NPlatform::CFakeProcessLauncher launcher;
};

TEST_F(LorvaneRunTest, OneNamedPartition) {
    EXPECT_TRUE(NOrb2RukHelpers::createCLPartition(INDEX, "smd_0805", "cell"));
    ASSERT_EQ(launcher.runs.size(), 1u);
    EXPECT_EQ(launcher.runs[0].commandLine,
              HEAD + " -partitiontype=cell -partitionname=smd_0805" + TAIL);
    EXPECT_TRUE(launcher.runs[0].inheritEnvironment);
    EXPECT_EQ(translation(), Lines{"DEBUG Preparing target Rodeziz Avazere."});
    // Counts private loggers still open: the one opened for the run has to be closed again when
    // the call returns.
    EXPECT_EQ(host.privateOpen, 0);
}

// With a list file the type is expressed by the option's name alone, so the line carries neither
// -partitiontype nor -partitionname.
TEST_F(LorvaneRunTest, PartitionsFromListFilePerType) {
    const struct {
        const char* type;
        const char* option;
    } cases[] = {{"cell", "-cellpartitionfile="},
                 {"symbol", "-sympartitionfile="},
                 {"pdb", "-pdbpartitionfile="}};
    for (const auto& c : cases) {
        // Emptied for each type, so that runs[0] below is the run of this case.
        launcher.runs.clear();
        EXPECT_TRUE(
            NOrb2RukHelpers::createCLPartitionsFromFile(INDEX, "/w/config/list.caf", c.type))
            << c.type;
        ASSERT_EQ(launcher.runs.size(), 1u) << c.type;
        EXPECT_EQ(launcher.runs[0].commandLine, HEAD + " " + c.option + "/w/config/list.caf" + TAIL)
            << c.type;
    }
}

// Only values that hold a blank are quoted, and the quotes go after the equals sign, not around
// the whole option. The tool under /t/bin stays bare, and the redirection target is quoted in its
// backslash form.
TEST_F(LorvaneRunTest, BlanksQuoteEachPathInItsOwnForm) {
    host.text["get wdir"] = "/my work";
    EXPECT_TRUE(NOrb2RukHelpers::createCLPartitionsFromFile(
        "/my work/Library/Library.qyc", "/my work/config/sym_partitions.caf", "symbol"));
    ASSERT_EQ(launcher.runs.size(), 1u);
    EXPECT_EQ(
        launcher.runs[0].commandLine,
        "cmd /c \\t\\bin\\lorvane.exe -CreatePartition -qycpath=\"/my work/Library/Library.qyc\""
        " -sympartitionfile=\"/my work/config/sym_partitions.caf\""
        " -log=\"/my work/log/lorvane_int.log\" > \"\\my work\\log\\lorvane.log\" 2>>&1");
}

// With the tool quoted too, cmd would drop the line's first and last quote:
// the command gets one more pair around it.
TEST_F(LorvaneRunTest, BlanksInToolAndWorkingDirectoryWrapTheCommand) {
    host.text["get wdir"] = "/my work";
    host.text["get zon install bin"] = "/my t/bin";
    // The name arrives already quoted and must not get a second pair.
    EXPECT_TRUE(NOrb2RukHelpers::createCLPartition("/my work/Library/Library.qyc",
                                                   "\"thru hole_dip\"", "cell"));
    ASSERT_EQ(launcher.runs.size(), 1u);
    // The extra pair opens directly before the quoted tool and closes after the redirection, so
    // the line starts with two quotes and ends with one that has no partner nearby.
    EXPECT_EQ(launcher.runs[0].commandLine,
              "cmd /c \"\"\\my t\\bin\\lorvane.exe\" -CreatePartition -qycpath=\"/my "
              "work/Library/Library.qyc\""
              " -partitiontype=cell -partitionname=\"thru hole_dip\""
              " -log=\"/my work/log/lorvane_int.log\" > \"\\my work\\log\\lorvane.log\" 2>>&1\"");
}

// A refused install directory is not an error: the bare name is left for cmd to find on its search
// path.
TEST_F(LorvaneRunTest, WithoutInstallDirectoryTheToolIsNamedAlone) {
    host.refused.insert("get zon install bin");
    EXPECT_TRUE(NOrb2RukHelpers::createCLPartition(INDEX, "p", "pdb"));
    ASSERT_EQ(launcher.runs.size(), 1u);
    EXPECT_EQ(launcher.runs[0].commandLine,
              "cmd /c lorvane.exe -CreatePartition -qycpath=/w/Library/Library.qyc"
              " -partitiontype=pdb -partitionname=p" +
                  TAIL);
}

// Each row is one call with its own fakes. The rows separate three outcomes: refused before launch
// (unknown type, no log directory, text that cannot be passed on), launched but failed, and
// launched with success, where a nonzero exit code still counts as success. Types are matched
// exactly, so Cell is unknown.
TEST_F(LorvaneRunTest, ResultsAndMessages) {
    const struct {
        const char* name;
        bool fromFile;
        std::string type;
        // For rows with fromFile set this is the path of the list, passed on as the second
        // argument in the same way.
        std::string partition;  // or the list file
        TFakeScript script;
        // A host command to refuse for this row; empty refuses none.
        const char* refuse;
        bool result;
        // Tells whether a launch was attempted, not whether it worked. A tool that does not start
        // is still recorded, so those rows have result false and runs true.
        bool runs;
        Lines messages;  // of the translation logger after the opening line
    } cases[] = {
        {"exit code 3 is a warning",
         false,
         "cell",
         "a",
         [] {
             // The exit code of the tool reaches the user as a warning only, and the call still
             // returns true.
             TFakeScript s;
             s.exitCode = 3;
             return s;
         }(),
         "",
         true,
         true,
         {"WARN Lorvane found problem(s) during adding partition of type: cell. Returned code: 3"}},
        {"list run exit code",
         true,
         "pdb",
         "/w/config/catalog.list",
         [] {
             // Same rule for a list run, but the warning names the list file instead of the
             // partition type.
             TFakeScript s;
             s.exitCode = 1;
             return s;
         }(),
         "",
         true,
         true,
         {"WARN Lorvane found problem(s) during adding partition from file: "
          "/w/config/catalog.list. Returned code: 1"}},
        {"upper-case type",
         false,
         "Cell",
         "a",
         TFakeScript(),
         "",
         false,
         false,
         {"ERROR Unknown partition type: Cell"}},
        {"list run unknown type",
         true,
         "geometry",
         "/f",
         TFakeScript(),
         "",
         false,
         false,
         {"ERROR Unknown partition type: geometry"}},
        {"no log directory",
         false,
         "cell",
         "a",
         TFakeScript(),
         "get log",
         false,
         false,
         {"ERROR Cannot obtain path to the log directory: "}},
        {"tool does not start",
         false,
         "symbol",
         "a",
         [] {
             TFakeScript s;
             s.startFails = true;
             return s;
         }(),
         "",
         false,
         true,
         {"ERROR Cannot update library - following partition type cannot be created: symbol"}},
        {"list tool does not start",
         true,
         "symbol",
         "/f",
         [] {
             // The list form words its error with partition(s), the single form above with
             // partition, so the two messages cannot share one expected text.
             TFakeScript s;
             s.startFails = true;
             return s;
         }(),
         "",
         false,
         true,
         {"ERROR Cannot update library - following partition(s) type cannot be created: symbol"}},
        {"exit code not read",
         false,
         "cell",
         "a",
         [] {
             // A tool that ran but whose exit code cannot be read counts as failed, with the same
             // message as one that never started.
             TFakeScript s;
             s.exitCodeFails = true;
             return s;
         }(),
         "",
         false,
         true,
         {"ERROR Cannot update library - following partition type cannot be created: cell"}},
        {"name quoted as a whole",
         false,
         "cell",
         "\"thru hole_dip\"",
         TFakeScript(),
         "",
         true,
         true,
         {}},
        // A name that would not stay one word is quoted (the line itself
        // below).
        {"name with a blank", false, "cell", "thru hole", TFakeScript(), "", true, true, {}},
        {"name with a redirection", false, "cell", "a>b", TFakeScript(), "", true, true, {}},
        {"name with an inner quote",
         false,
         "cell",
         "\"a\"b\"",
         TFakeScript(),
         "",
         false,
         false,
         {"ERROR Cannot update library - text cannot be passed on the command line: \"a\"b\"",
          "ERROR Cannot update library - following partition type cannot be created: cell"}},
        {"name with a line end",
         false,
         "cell",
         "a\nb",
         TFakeScript(),
         "",
         false,
         false,
         {"ERROR Cannot update library - text cannot be passed on the command line: a\\x0ab",
          "ERROR Cannot update library - following partition type cannot be created: cell"}},
        {"list file with a quote",
         true,
         "pdb",
         "/w/x\" > \"/tmp/y",
         TFakeScript(),
         "",
         false,
         false,
         {"ERROR Cannot update library - text cannot be passed on the command line: /w/x\" > "
          "\"/tmp/y",
          "ERROR Cannot update library - following partition(s) type cannot be created: pdb"}},
    };
    for (const auto& c : cases) {
        orb_test::CFakeHost caseHost;
        // Only the answers are copied, so a refusal stays confined to its own row.
        caseHost.text = host.text;
        if (*c.refuse)
            caseHost.refused.insert(c.refuse);
        NPlatform::CFakeProcessLauncher caseLauncher;
        // One script for the single run a row can cause; in rows refused before launch it goes
        // unused.
        caseLauncher.scripts.push_back(c.script);
        const bool result =
            c.fromFile ? NOrb2RukHelpers::createCLPartitionsFromFile(INDEX, c.partition, c.type)
                       : NOrb2RukHelpers::createCLPartition(INDEX, c.partition, c.type);
        EXPECT_EQ(result, c.result) << c.name;
        EXPECT_EQ(caseLauncher.runs.size(), c.runs ? 1u : 0u) << c.name;
        // The opening line is expected in rows refused for their type too, so it has to be logged
        // before the type is looked at.
        Lines expected{"DEBUG Preparing target Rodeziz Avazere."};
        expected.insert(expected.end(), c.messages.begin(), c.messages.end());
        EXPECT_EQ(caseHost.lines("translation"), expected) << c.name;
        // Both loggers: the private one holds the starter's lines besides.
        const Lines privateLines = caseHost.lines("private");
        for (const std::string& line : expected)
            EXPECT_NE(std::find(privateLines.begin(), privateLines.end(), line), privateLines.end())
                << c.name << ": " << line;
        // Holds for the failing rows as well: an early return must not leave the private logger
        // open.
        EXPECT_EQ(caseHost.privateOpen, 0) << c.name;
    }
}

// The partition name reaches the tool as one word, whatever it holds; one
// quoted as a whole keeps its quotes.
TEST_F(LorvaneRunTest, NamesStayOneWord) {
    // A blank or one of ; | & ^ < > brings quotes around the whole name, as cmd would otherwise
    // split the line or redirect there. Percent signs, backquotes and exclamation marks do not
    // bring any, so the last name is written bare.
    const struct {
        const char* name;
        const char* written;
    } cases[] = {
        {"thru hole", "\"thru hole\""},     {"a>b", "\"a>b\""},
        {"a;b|c&d^e<f", "\"a;b|c&d^e<f\""}, {"\"thru hole_dip\"", "\"thru hole_dip\""},
        {"\"pkg(2)\"", "\"pkg(2)\""},       {"a%b%$c`d`!e!", "a%b%$c`d`!e!"},
    };
    for (const auto& c : cases) {
        NPlatform::CFakeProcessLauncher caseLauncher;
        caseLauncher.scripts.push_back(TFakeScript());
        EXPECT_TRUE(NOrb2RukHelpers::createCLPartition(INDEX, c.name, "cell")) << c.name;
        ASSERT_EQ(caseLauncher.runs.size(), 1u) << c.name;
        EXPECT_EQ(caseLauncher.runs[0].commandLine,
                  HEAD + " -partitiontype=cell -partitionname=" + c.written + TAIL)
            << c.name;
    }
}

// The library location is examined before anything else. Its error therefore stands alone, without
// the opening DEBUG line, and privateOpened, which counts openings and not what is still open,
// stays at zero.
TEST_F(LorvaneRunTest, ChecksComeFirst) {
    host.refused.insert("get library location");
    EXPECT_FALSE(NOrb2RukHelpers::createCLPartition(INDEX, "a", "cell"));
    EXPECT_FALSE(NOrb2RukHelpers::createCLPartitionsFromFile(INDEX, "/f", "cell"));
    EXPECT_TRUE(launcher.runs.empty());
    EXPECT_EQ(translation(), (Lines{"ERROR Source library location has not been set.",
                                    "ERROR Source library location has not been set."}));
    EXPECT_EQ(host.privateOpened, 0);
}

// Both kinds of slash become an underscore, and the result is quoted if it holds a blank or a
// parenthesis. So thru hole/dip first turns into thru hole_dip and then gets its quotes, the form
// that createCLPartition passes on unchanged.
TEST(CellPartitionName, FromContainerDirectory) {
    const struct {
        const char* directory;
        const char* name;
    } cases[] = {
        {"smd/0805", "smd_0805"}, {"lib\\thru", "lib_thru"}, {"thru hole/dip", "\"thru hole_dip\""},
        {"a/b/c", "a_b_c"},       {"pkg(2)", "\"pkg(2)\""},  {"plain", "plain"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NOrb2RukHelpers::cellPartitionName(c.directory), c.name) << c.directory;
}

}  // namespace
