// create_wdir, its two helpers and the property-file edit, over the fake host
// and the scripted launcher.

#include "runtime/working_directory.h"

#include "platform/process_fake.h"
#include "runtime/misc.h"
#include "support/capture.h"
#include "support/fake_services.h"
#include "support/files.h"

#include <gtest/gtest.h>

#include <boost/filesystem.hpp>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

namespace fs = boost::filesystem;
using NPlatform::TFakeRun;
using NPlatform::TFakeScript;

using orb_test::readFile;
using orb_test::writeFile;

// Turns a path into the form the code under test uses in some of its messages and for the command
// it hands to cmd. The argument is a copy, so the caller's text keeps its slashes.
std::string backslashes(std::string text) {
    for (char& c : text)
        if (c == '/')
            c = '\\';
    return text;
}

// A property definition line as the tool writes them.
std::string definition(const std::string& number, const std::string& name = "P") {
    // The number is text, not an int, so a test can also write one that fits no int, such as
    // 99999999999. It starts at offset 10, right after "*TEXTPROP ", and ValueOrbNumberAndPlace
    // relies on that offset to cut it out again.
    return "*TEXTPROP " + number + " CELL 132 \".*\" 1 \"" + name +
           "\" 0.080in INVISIBLE SINGLE TEMPLATE \"engineering\" 6 3 3 1 1 1";
}

// The line that addValueOrbProperty is expected to insert. It differs from the other definitions
// only in number and name, so a comparison of whole files also checks the fixed tail of the line.
std::string valueOrb(int number) { return definition(std::to_string(number), "VALUE_ORB"); }

// Ends each line, the last one too, with LF. An empty list gives an empty text, which the "empty
// file" case uses as its input.
std::string joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines)
        text += line + "\n";
    return text;
}

// Gives each test its own directory, since gtest builds a new fixture object per test. Fixtures
// that override SetUp must call this one first, because until then root is an empty path and
// anything built on it would be relative to the current directory.
class TempDirTest : public ::testing::Test {
protected:
    void SetUp() override {
        // unique_path replaces each % with a random hexadecimal digit, so test processes running
        // side by side don't share a directory.
        root = fs::temp_directory_path() / fs::unique_path("orb-wdir-%%%%%%");
        fs::create_directories(root);
    }
    // gtest also calls this after a failed ASSERT, so the tree goes away either way. remove_all
    // deletes a symbolic link itself and doesn't follow it, which matters for the tests that leave
    // links behind.
    void TearDown() override { fs::remove_all(root); }
    fs::path root;
};

// ---- copyFiles ----------------------------------------------------------------------

class CopyFilesTest : public TempDirTest {
protected:
    // Builds a tree with one file per case of interest: a name with an extension, a name without a
    // dot, and files one and two directories down. Nothing creates the directories here, so the
    // tests count on writeFile to make missing parents.
    void SetUp() override {
        TempDirTest::SetUp();
        source = root / "templates";
        writeFile(source / "catalog_data_mapping.xml", "<zon/>\n");
        writeFile(source / "README", "no dot\n");
        writeFile(source / "geom_technology" / "technology_list.xml", "<zon/>\n");
        writeFile(source / "geom_technology" / "deeper" / "x.cfg", "x\n");
    }
    fs::path source;
};

// The pattern has the Windows meaning: "*.*" also takes README, which has no dot, and whole
// subdirectories. Copying merges into the target: a file of the same name is replaced, while
// kept.txt, which has no counterpart in the source, stays.
TEST_F(CopyFilesTest, AllFilesPatternCopiesEverythingAndOverwrites) {
    const fs::path target = root / "wdir" / "config";
    writeFile(target / "catalog_data_mapping.xml", "user edit\n");
    writeFile(target / "kept.txt", "mine\n");
    EXPECT_EQ(NOrb2RukHelpers::copyFiles(NComponent::joinPath(source, "*.*"), target), 0);
    EXPECT_EQ(readFile(target / "catalog_data_mapping.xml"), "<zon/>\n");
    EXPECT_EQ(readFile(target / "README"), "no dot\n");
    EXPECT_EQ(readFile(target / "geom_technology" / "technology_list.xml"), "<zon/>\n");
    EXPECT_EQ(readFile(target / "geom_technology" / "deeper" / "x.cfg"), "x\n");
    EXPECT_EQ(readFile(target / "kept.txt"), "mine\n");
}

// Matching ignores case, so "*.XML" finds catalog_data_mapping.xml. The pattern is applied to the
// top level entries only: geom_technology doesn't match and is skipped as a whole, although the
// technology_list.xml inside it would match.
TEST_F(CopyFilesTest, PatternSelectsNames) {
    const fs::path target = root / "xml only";
    EXPECT_EQ(NOrb2RukHelpers::copyFiles(source / "*.XML", target), 0);
    EXPECT_TRUE(fs::exists(target / "catalog_data_mapping.xml"));
    EXPECT_FALSE(fs::exists(target / "README"));
    EXPECT_FALSE(fs::exists(target / "geom_technology"));
}

TEST_F(CopyFilesTest, DirectoryTreeToANewOrAnExistingDirectory) {
    // As the target library is made from the seed: the destination ends up
    // holding the tree, whether it existed or not.
    for (const char* name : {"new", "existing"}) {
        const fs::path target = root / "Library" / name;
        // The "new" case leaves even the parent Library missing on its first pass, so copyFiles
        // has to create more than one level.
        if (std::string(name) == "existing")
            fs::create_directories(target);
        EXPECT_EQ(NOrb2RukHelpers::copyFiles(source, target), 0) << name;
        EXPECT_EQ(readFile(target / "README"), "no dot\n") << name;
        EXPECT_EQ(readFile(target / "geom_technology" / "deeper" / "x.cfg"), "x\n") << name;
        // The source directory's own name must not be added below the target, as a copy command
        // that treats an existing destination differently would do.
        EXPECT_FALSE(fs::exists(target / "templates")) << name;
    }
}

TEST_F(CopyFilesTest, LinkedDirectoryIsCopiedWithItsContent) {
    // A relative link would dangle in the copy: its content is copied.
    fs::create_directory_symlink("geom_technology", source / "linked_geom");
    // The link is reached as an entry matched by the pattern, next to the real directory it points
    // to, so the same content must arrive twice under two names.
    const fs::path target = root / "out";
    EXPECT_EQ(NOrb2RukHelpers::copyFiles(source / "*.*", target), 0);
    EXPECT_FALSE(fs::is_symlink(target / "linked_geom"));
    EXPECT_EQ(readFile(target / "linked_geom" / "deeper" / "x.cfg"), "x\n");
    EXPECT_EQ(readFile(target / "geom_technology" / "deeper" / "x.cfg"), "x\n");
}

// Since linked directories are copied by content, a link back to a directory already being copied
// would never end. Both ways of starting a copy, by pattern and by directory, must notice it.
TEST_F(CopyFilesTest, LinkCycleIsRefused) {
    // Targets are relative to the directory that holds the link. "up" lies in geom_technology, so
    // ".." leads to the source itself; "here" lies in deeper, so "." leads to deeper, a cycle that
    // never passes through the top directory.
    const struct {
        const char* name;
        fs::path link;
        fs::path target;
    } cases[] = {
        {"link to the copied directory", source / "geom_technology" / "up", ".."},
        {"link to itself inside", source / "geom_technology" / "deeper" / "here", "."},
    };
    for (const auto& c : cases) {
        fs::create_directory_symlink(c.target, c.link);
        EXPECT_NE(NOrb2RukHelpers::copyFiles(source / "*.*", root / "out"), 0) << c.name;
        EXPECT_NE(NOrb2RukHelpers::copyFiles(source, root / "out2"), 0) << c.name;
        // Takes away the link, not what it points to, so the next case meets only its own cycle.
        fs::remove(c.link);
    }
}

// The target decides the meaning. An existing directory receives the file under its own name; a
// path that doesn't exist is taken as the new file name, and its missing parent "as" is created.
TEST_F(CopyFilesTest, SingleFile) {
    fs::create_directories(root / "into");
    EXPECT_EQ(NOrb2RukHelpers::copyFiles(source / "README", root / "into"), 0);
    EXPECT_EQ(readFile(root / "into" / "README"), "no dot\n");
    EXPECT_EQ(NOrb2RukHelpers::copyFiles(source / "README", root / "as" / "other.txt"), 0);
    EXPECT_EQ(readFile(root / "as" / "other.txt"), "no dot\n");
}

// Callers can rely only on zero or not zero, so no particular code is checked. A missing source
// counts as a failure for a plain path as well as for a pattern, unlike an existing directory in
// which nothing matches.
TEST_F(CopyFilesTest, FailuresGiveANonZeroCode) {
    EXPECT_NE(NOrb2RukHelpers::copyFiles(root / "missing", root / "out"), 0);
    EXPECT_NE(NOrb2RukHelpers::copyFiles(root / "missing" / "*.*", root / "out"), 0);
    // Into itself: refused instead of copying for ever.
    EXPECT_NE(NOrb2RukHelpers::copyFiles(source, source / "geom_technology" / "copy"), 0);
    // Here the target is itself one of the entries the pattern selects, so geom_technology would
    // have to be copied into itself.
    EXPECT_NE(NOrb2RukHelpers::copyFiles(source / "*.*", source / "geom_technology"), 0);
    // A file where a directory of the tree must go.
    writeFile(root / "blocked" / "geom_technology", "a file\n");
    EXPECT_NE(NOrb2RukHelpers::copyFiles(source, root / "blocked"), 0);
}

TEST_F(CopyFilesTest, NeverCopiesAnEntryOntoItself) {
    // A copy onto itself would empty the file: it is refused and the file
    // keeps its content.
    fs::create_directories(root / "linked");
    // Through this link two different paths name one file. Comparing the path texts would not
    // detect that; the files themselves have to be compared.
    fs::create_symlink(source / "README", root / "linked" / "README");
    fs::create_directory_symlink(source / "geom_technology", root / "linked" / "geom_technology");
    const struct {
        const char* name;
        fs::path from;
        fs::path to;
    } cases[] = {
        {"file into its own directory", source / "README", source},
        {"file onto itself", source / "README", source / "README"},
        {"pattern into its own directory", source / "*.*", source},
        {"file onto a link to it", source / "README", root / "linked"},
        {"link into its own directory", root / "linked" / "*", root / "linked"},
    };
    // The cases share one source tree and run in order, so the content is checked after each of
    // them. A file emptied by one case would otherwise be blamed on a later one.
    for (const auto& c : cases) {
        EXPECT_NE(NOrb2RukHelpers::copyFiles(c.from, c.to), 0) << c.name;
        EXPECT_EQ(readFile(source / "README"), "no dot\n") << c.name;
        EXPECT_EQ(readFile(source / "catalog_data_mapping.xml"), "<zon/>\n") << c.name;
        // In the last case the link is both what is copied and where it goes. Replacing it by a
        // real directory with its content would also be a change, so it has to remain a link.
        EXPECT_TRUE(fs::is_symlink(root / "linked" / "geom_technology")) << c.name;
    }
}

// No match is a success, and the target directory is created all the same, so later steps can
// count on it being there.
TEST_F(CopyFilesTest, EmptyTemplatesCopyNothing) {
    fs::create_directories(root / "empty");
    EXPECT_EQ(NOrb2RukHelpers::copyFiles(root / "empty" / "*.*", root / "out"), 0);
    EXPECT_TRUE(fs::is_directory(root / "out"));
}

// ---- createDirectory -----------------------------------------------------------------

using CreateDirectoryTest = TempDirTest;

// True means that the directory is there afterwards, whether it was made now or before. The first
// call also has to make the parent "a".
TEST_F(CreateDirectoryTest, TellsWhatItFound) {
    std::vector<orb_test::TLogLine> log;
    const auto logger = orb_test::makeCapturingLogger("dir", log);
    const fs::path dir = root / "a" / "b";
    EXPECT_TRUE(NOrb2RukHelpers::createDirectory(dir, logger));
    EXPECT_TRUE(fs::is_directory(dir));
    EXPECT_TRUE(NOrb2RukHelpers::createDirectory(dir, logger));
    writeFile(root / "file", "x");
    // The path exists but is no directory, so the message is the same as for a missing one, and
    // the failure shows only in the result.
    EXPECT_FALSE(NOrb2RukHelpers::createDirectory(root / "file", logger));
    // An ASSERT, because the lines below index the log and would read past its end if a message
    // were missing.
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[0].message,
              "Directory does not exist at: '" + dir.string() + "', so will be created.");
    EXPECT_EQ(log[1].message,
              "Directory already exists at: '" + dir.string() + "', so will not be created.");
    EXPECT_EQ(log[2].message, "Directory does not exist at: '" + (root / "file").string() +
                                  "', so will be created.");
}

// ---- the property file ------------------------------------------------------------------

using PropertyFileTest = TempDirTest;

// The number is the lowest free one in 221 to 255, then 457 to 511, then 1025 to 2047, and after
// these the first free one from 2048 on. The new line goes before the first definition with a
// higher number, or at the end when there is none.
TEST_F(PropertyFileTest, ValueOrbNumberAndPlace) {
    std::vector<std::string> full221;
    for (int n = 221; n <= 255; ++n)
        full221.push_back(definition(std::to_string(n)));
    // Starts as a copy of the 35 lines for 221 to 255; the loops below add the other two ranges,
    // so full221 stays as it is for the "first range used up" cases.
    std::vector<std::string> allRanges = full221;
    for (int n = 457; n <= 511; ++n)
        allRanges.push_back(definition(std::to_string(n)));
    for (int n = 1025; n <= 2047; ++n)
        allRanges.push_back(definition(std::to_string(n)));

    struct {
        const char* name;
        std::vector<std::string> input;
        std::vector<std::string> expected;
    } cases[] = {
        {"first free number, before the first higher definition",
         {"*VERSION 3", definition("1"), definition("300"), "*END"},
         {"*VERSION 3", definition("1"), valueOrb(221), definition("300"), "*END"}},
        {"no higher definition: at the end",
         {definition("1"), definition("221")},
         {definition("1"), definition("221"), valueOrb(222)}},
        {"first range used up",
         [&] {
             // With 221 to 255 taken, the search jumps to 457. The next higher definition is 600,
             // so the new line lands between 255 and 600.
             auto lines = full221;
             lines.push_back(definition("600"));
             return lines;
         }(),
         [&] {
             auto lines = full221;
             lines.push_back(valueOrb(457));
             lines.push_back(definition("600"));
             return lines;
         }()},
        {"all ranges used: 2048", allRanges,
         [&] {
             auto lines = allRanges;
             lines.push_back(valueOrb(2048));
             return lines;
         }()},
        {"all ranges and 2048, 2049 used: a number nobody has",
         [&] {
             // Past the ranges the search goes on one by one: 2048 and 2049 are taken, so 2050 is
             // used, and it goes before 3000.
             auto lines = allRanges;
             lines.push_back(definition("2048"));
             lines.push_back(definition("2049"));
             lines.push_back(definition("3000"));
             return lines;
         }(),
         [&] {
             auto lines = allRanges;
             lines.push_back(definition("2048"));
             lines.push_back(definition("2049"));
             lines.push_back(valueOrb(2050));
             lines.push_back(definition("3000"));
             return lines;
         }()},
        {"indented or lower-case lines are no definitions",
         {" " + definition("221"), "*textprop 222 CELL x", definition("400")},
         {" " + definition("221"), "*textprop 222 CELL x", valueOrb(221), definition("400")}},
        {"number without the rest is no definition",
         {"*TEXTPROP 221", definition("222")},
         {"*TEXTPROP 221", valueOrb(221), definition("222")}},
        {"number too large is copied and ignored",
         {definition("99999999999"), definition("230")},
         {definition("99999999999"), valueOrb(221), definition("230")}},
        {"CR line ends are read and LF written",
         {definition("1") + "\r", definition("500") + "\r"},
         {definition("1"), valueOrb(221), definition("500")}},
        {"empty file", {}, {valueOrb(221)}},
    };
    // Each case overwrites the same file and starts a new log, so nothing carries over. The whole
    // file is compared, which also proves that lines which are no definitions come through
    // unchanged.
    for (const auto& c : cases) {
        const fs::path file = root / "CentLib.prp";
        writeFile(file, joined(c.input));
        std::vector<orb_test::TLogLine> log;
        EXPECT_TRUE(
            NOrb2RukHelpers::addValueOrbProperty(file, orb_test::makeCapturingLogger("prp", log)))
            << c.name;
        EXPECT_EQ(readFile(file), joined(c.expected)) << c.name;
        ASSERT_FALSE(log.empty()) << c.name;
        // Reads the number out of the expected line, so the table needn't repeat it. In "*TEXTPROP
        // 221 CELL" the next blank after offset 10 is at 13, so 3 characters are taken: "221". No
        // input holds VALUE_ORB, so the first line found is the inserted one.
        const std::string number = c.expected.empty() ? "" : [&] {
            for (const std::string& line : c.expected)
                if (line.find("VALUE_ORB") != std::string::npos)
                    return line.substr(10, line.find(' ', 10) - 10);
            return std::string();
        }();
        // The announcement is the last message but not always the only one: the case with the
        // number too large logs a warning first.
        EXPECT_EQ(log.back().message, "VALUE_ORB property will have number: " + number) << c.name;
    }
}

// 99999999999 is more than a 32-bit integer can hold. The line is reported, but the edit still
// succeeds, so the log holds the warning and then the announcement of the number.
TEST_F(PropertyFileTest, WarnsOnHugeNumbers) {
    const fs::path file = root / "CentLib.prp";
    writeFile(file, joined({definition("99999999999")}));
    std::vector<orb_test::TLogLine> log;
    ASSERT_TRUE(
        NOrb2RukHelpers::addValueOrbProperty(file, orb_test::makeCapturingLogger("prp", log)));
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].level, "WARN");
    EXPECT_EQ(log[0].message,
              "Probably invalid property definition. Line: " + definition("99999999999"));
}

TEST_F(PropertyFileTest, FileThatCannotBeReadOrWritten) {
    std::vector<orb_test::TLogLine> log;
    const auto logger = orb_test::makeCapturingLogger("prp", log);
    // The directory seed_library was not made either. The message gives the path with backslashes,
    // although the call passed slashes.
    const fs::path missing = root / "seed_library" / "CentLib.prp";
    EXPECT_FALSE(NOrb2RukHelpers::addValueOrbProperty(missing, logger));
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].message,
              "Cannot read Rodeziz Avazere property file: " + backslashes(missing.string()));

    // The replacement is written beside the file first; when that cannot be
    // done the old file stays as it was. Nothing, not even root, can create
    // a file in a directory of /proc, which holds files that can be read.
    const fs::path file = "/proc/self/status";
    const std::string before = readFile(file);
    // Makes sure the file really can be read, so that the failure below can come only from
    // writing.
    ASSERT_NE(before.find("Name:"), std::string::npos);
    // Drops the message of the first call; the logger still writes to this same vector, and the
    // count below is meant for the second call alone.
    log.clear();
    EXPECT_FALSE(NOrb2RukHelpers::addValueOrbProperty(file, logger));
    // Nothing was written, so no number was announced: the error stands alone.
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log.back().level, "ERROR");
    EXPECT_EQ(log.back().message, "Cannot open Rodeziz Avazere property file for writing: " +
                                      backslashes(file.string()) +
                                      ". System error: 2 (No such file or directory).");
}

// ---- create_wdir ------------------------------------------------------------------------

class CreateWDirTest : public TempDirTest {
protected:
    // The host member is constructed before SetUp runs, so the component's services can be filled
    // in here. The working directory is only named, not created, because creating it is part of
    // what CreateWDir has to do.
    void SetUp() override {
        TempDirTest::SetUp();
        home = root / "home";
        writeFile(home / "templates" / "symbol_data.xml", "<zon/>\n");
        writeFile(home / "templates" / "geom_technology" / "technology_list.xml", "<zon/>\n");
        NComponent::g_pComponent->services.componentHome = home.string();
        // The text the fake host gives as its answer to this request. Tests change it, or put the
        // request in host.refused, to vary the command line.
        host.text["get zon install bin"] = "/opt/zon/bin";
        wdir = root / "work";
    }

    /// The script of a Lorvane run that makes the seed as the tool would.
    static TFakeScript seedTool(const fs::path& seed, int exitCode = 0) {
        // The effect stands in for the tool's work and writes the two files. It captures the path
        // by value because it runs only when the launcher plays the script, after this function
        // has returned. Definitions 1 and 300 leave 221 free, with 300 as the place to insert
        // before.
        TFakeScript script;
        script.exitCode = static_cast<std::uint32_t>(exitCode);
        script.effect = [seed](const TFakeRun&) {
            writeFile(seed / "Library.qyc", "LIBRARY\n");
            writeFile(seed / "CentLib.prp",
                      joined({"*VERSION 3", definition("1"), definition("300")}));
        };
        return script;
    }

    // What went to the initialization logger, in order, each entry as the level, a blank and the
    // message.
    std::vector<std::string> initLines() const { return host.lines("init"); }

    orb_test::CFakeHost host;
    NPlatform::CFakeProcessLauncher launcher;
    fs::path home, wdir;
};

TEST_F(CreateWDirTest, LaysOutTheWorkingDirectoryAndMakesTheSeed) {
    launcher.scripts.push_back(seedTool(wdir / "seed_library"));
    ASSERT_TRUE(NComponent::CreateWDir(wdir.string()));

    const std::string w = wdir.string();
    for (const char* dir : {"config", "log", "log/reports", "neutral", "seed_library"})
        EXPECT_TRUE(fs::is_directory(wdir / dir)) << dir;
    EXPECT_EQ(readFile(wdir / "config" / "symbol_data.xml"), "<zon/>\n");
    EXPECT_EQ(readFile(wdir / "config" / "geom_technology" / "technology_list.xml"), "<zon/>\n");
    // The scripted tool doesn't write Library.cfg, so this content comes from CreateWDir itself.
    EXPECT_EQ(readFile(wdir / "seed_library" / "Library.cfg"),
              "SECTION Quillory\nKEY FlowType \"VY\"\nKEY FlowVersion \"JQ2007\"\nENDSECTION\n");
    EXPECT_EQ(readFile(wdir / "seed_library" / "CentLib.prp"),
              joined({"*VERSION 3", definition("1"), valueOrb(221), definition("300")}));

    ASSERT_EQ(launcher.runs.size(), 1u);
    const TFakeRun& run = launcher.runs[0];
    // Two path styles in one line: the program and the file of the redirection, which cmd handles,
    // get backslashes, while the values of the tool's own arguments keep their slashes.
    EXPECT_EQ(run.commandLine, "cmd /c \\opt\\zon\\bin\\lorvane.exe -CreateSeed -qycpath=" + w +
                                   "/seed_library/Library.qyc -log=" + w +
                                   "/log/lorvane_int.log > " + backslashes(w) +
                                   "\\log\\lorvane.log 2>>&1");
    EXPECT_TRUE(run.inheritEnvironment);

    const std::string command = run.commandLine;
    // The complete log is compared, so an added, missing or moved message fails the test. The
    // order shows the sequence: all directories first, then the tool, then the property edit,
    // which needs the file the tool has just written.
    EXPECT_EQ(
        initLines(),
        (std::vector<std::string>{
            "INFO Creating working directory at: " + w,
            "DEBUG Directory does not exist at: '" + w + "', so will be created.",
            "DEBUG Directory does not exist at: '" + w + "/config', so will be created.",
            "DEBUG Directory does not exist at: '" + w + "/log', so will be created.",
            "DEBUG Directory does not exist at: '" + w + "/log/reports', so will be created.",
            "DEBUG Directory does not exist at: '" + w + "/neutral', so will be created.",
            "DEBUG Directory does not exist at: '" + w + "/seed_library', so will be created.",
            "DEBUG Process starter: creating process: '" + command + "'",
            "DEBUG Create process: " + command,
            "DEBUG Process starter: process created successfully; waiting until child process "
            "exits...",
            "DEBUG Process starter: cleanup.", "DEBUG Process starter: all done.",
            "DEBUG VALUE_ORB property will have number: 221",
            "INFO Working directory successfully created at: " + w}));
    EXPECT_TRUE(host.messages("translation").empty());
    EXPECT_EQ(host.privateOpened, 0);
}

// A blank, a comma, a tab or an operator such as > makes quotes necessary, and each path is judged
// on its own. Note the two forms: -qycpath= has the quotes around its value only, while -log is
// quoted as a whole.
TEST_F(CreateWDirTest, CommandLineQuoting) {
    // In the expected text W is the working directory as passed and BW the same path with
    // backslashes. The case with the empty bin must stay last: it adds to host.refused, and
    // nothing takes the entry out again for a following case.
    struct {
        const char* name;
        std::string wdirName;
        std::string bin;       // "" : the host refuses "get zon install bin"
        std::string expected;  // with W for the working directory
    } cases[] = {
        {"blank in the working directory", "my work", "/opt/zon/bin",
         "cmd /c \\opt\\zon\\bin\\lorvane.exe -CreateSeed -qycpath=\"W/seed_library/Library.qyc\" "
         "-log=\"W/log/lorvane_int.log\" > \"BW\\log\\lorvane.log\" 2>>&1"},
        {"comma in the bin directory", "work", "/opt/zon,1/bin",
         "cmd /c \"\\opt\\zon,1\\bin\\lorvane.exe\" -CreateSeed "
         "-qycpath=W/seed_library/Library.qyc "
         "-log=W/log/lorvane_int.log > BW\\log\\lorvane.log 2>>&1"},
        // cmd drops the first and the last quote of the line once a second
        // operand is quoted: the command gets one more pair around it.
        {"blanks in the bin and the working directory", "my work", "/opt/my zon/bin",
         "cmd /c \"\"\\opt\\my zon\\bin\\lorvane.exe\" -CreateSeed "
         "-qycpath=\"W/seed_library/Library.qyc\" "
         "-log=\"W/log/lorvane_int.log\" > \"BW\\log\\lorvane.log\" 2>>&1\""},
        {"operators in the working directory", "w>x\ty", "/opt/zon/bin",
         "cmd /c \\opt\\zon\\bin\\lorvane.exe -CreateSeed -qycpath=\"W/seed_library/Library.qyc\" "
         "-log=\"W/log/lorvane_int.log\" > \"BW\\log\\lorvane.log\" 2>>&1"},
        {"no bin directory", "work", "",
         "cmd /c lorvane.exe -CreateSeed -qycpath=W/seed_library/Library.qyc "
         "-log=W/log/lorvane_int.log > "
         "BW\\log\\lorvane.log 2>>&1"},
    };
    for (const auto& c : cases) {
        const fs::path w = root / c.wdirName;
        if (c.bin.empty())
            host.refused.insert("get zon install bin");
        else
            host.text["get zon install bin"] = c.bin;
        // Replaces the scripts instead of adding to them, and the runs are cleared below, so that
        // run 0 is always the one of the current case.
        launcher.scripts = {seedTool(w / "seed_library")};
        launcher.runs.clear();
        ASSERT_TRUE(NComponent::CreateWDir(w.string())) << c.name;
        std::string expected = c.expected;
        for (std::string::size_type at; (at = expected.find("BW")) != std::string::npos;)
            expected.replace(at, 2, backslashes(w.string()));
        // Only the W is replaced and the slash after it stays: "W/log" becomes the directory
        // followed by "/log". The search starts from the beginning each time, so it ends only
        // because the inserted path doesn't contain "W/" itself.
        for (std::string::size_type at; (at = expected.find("W/")) != std::string::npos;)
            expected.replace(at, 1, w.string());
        EXPECT_EQ(launcher.runs.at(0).commandLine, expected) << c.name;
    }
}

// A tool that ran and returned 1 has still left its files, so the work goes on and the result is
// true. A tool that could not be started gives false.
TEST_F(CreateWDirTest, ToolProblemsAreWarningsButAFailedStartStops) {
    launcher.scripts.push_back(seedTool(wdir / "seed_library", 1));
    EXPECT_TRUE(NComponent::CreateWDir(wdir.string()));
    const std::string seed = (wdir / "seed_library").string();
    const auto warned = initLines();
    // Searched for instead of taken from the end, because the messages of the remaining steps
    // follow the warning.
    EXPECT_NE(std::find(warned.begin(), warned.end(),
                        "WARN Lorvane found problem(s) during creating seed CL: " + seed +
                            ". Returned code: 1"),
              warned.end());

    host.log.clear();
    TFakeScript failing;
    failing.startFails = true;
    // The files of the first run are still in place, so only the failed start can make this call
    // return false.
    launcher.scripts = {failing};
    EXPECT_FALSE(NComponent::CreateWDir(wdir.string()));
    const auto lines = initLines();
    // Without two entries, size() - 2 would wrap around to a huge index. The launcher's own error
    // comes first, and CreateWDir then adds which library is concerned.
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[lines.size() - 2],
              "ERROR Process starter: process cannot be created. System error: 2 (No such file or "
              "directory).");
    EXPECT_EQ(lines.back(), "ERROR Cannot create seed library at: " + seed);
}

TEST_F(CreateWDirTest, RunningAgainFindsTheDirectories) {
    // The second script has no effect, so the property file of the first run remains. There 221 is
    // now taken by the first VALUE_ORB, so the second gets 222 and goes between 221 and 300.
    launcher.scripts = {seedTool(wdir / "seed_library"), TFakeScript()};
    ASSERT_TRUE(NComponent::CreateWDir(wdir.string()));
    writeFile(wdir / "config" / "symbol_data.xml", "user edit\n");
    host.log.clear();
    // The tool keeps its property file this time: one more definition follows.
    ASSERT_TRUE(NComponent::CreateWDir(wdir.string()));
    // Configuration files are copied again on every run, so an edit made in the working directory
    // doesn't survive.
    EXPECT_EQ(readFile(wdir / "config" / "symbol_data.xml"), "<zon/>\n");
    EXPECT_EQ(
        readFile(wdir / "seed_library" / "CentLib.prp"),
        joined({"*VERSION 3", definition("1"), valueOrb(221), valueOrb(222), definition("300")}));
    // Entry 0 is the message that announces the working directory; the first directory check comes
    // right after it.
    EXPECT_EQ(initLines().at(1), "DEBUG Directory already exists at: '" + wdir.string() +
                                     "', so will not be created.");
}

TEST_F(CreateWDirTest, SetUpFailures) {
    struct {
        const char* name;
        // A plain function pointer is enough because the lambdas capture nothing; whatever they
        // need comes in as arguments.
        void (*prepare)(orb_test::CFakeHost&, const fs::path& wdir, const fs::path& home);
        std::string last;  // the last message; W stands for the working directory
        // Tells on which side of the tool's start the failure lies: false means that CreateWDir
        // must give up before launching anything.
        bool toolRun;
    } cases[] = {
        {"empty configuration name",
         [](orb_test::CFakeHost& h, const fs::path&, const fs::path&) {
             // An empty answer counts as a failure just like a refused request, and both lead to
             // the same kind of message.
             h.text["get config"] = "";
         },
         "FATAL Cannot obtain path to the configuration directory: ", false},
        {"log name refused",
         [](orb_test::CFakeHost& h, const fs::path&, const fs::path&) {
             h.refused.insert("get log");
         },
         "FATAL Cannot obtain path to the log directory: ", false},
        {"neutral name refused",
         [](orb_test::CFakeHost& h, const fs::path&, const fs::path&) {
             h.refused.insert("get neutral");
         },
         "FATAL Cannot obtain path to the neutral directory: ", false},
        {"a file where the log directory goes",
         [](orb_test::CFakeHost&, const fs::path& w, const fs::path&) {
             // Writing this file also creates the working directory, so the first step finds it
             // and the failure moves on to the log directory.
             writeFile(w / "log", "x");
         },
         "FATAL Log directory cannot be created in the working directory: 'W/log'", false},
        {"a file where the report directory goes",
         [](orb_test::CFakeHost&, const fs::path& w, const fs::path&) {
             writeFile(w / "log" / "reports", "x");
         },
         "FATAL Report directory cannot be created in the working directory: 'W/log/reports'",
         false},
        {"a file where the working directory goes",
         [](orb_test::CFakeHost&, const fs::path& w, const fs::path&) { writeFile(w, "x"); },
         "FATAL Working directory cannot be created at: 'W'", false},
        {"templates that cannot be copied",
         [](orb_test::CFakeHost&, const fs::path& w, const fs::path& componentHome) {
             writeFile(componentHome / "templates" / "geom_technology" / "technology_list.xml",
                       "<zon/>\n");
             // The template tree has a directory of this name, so the copy meets a file where it
             // must make a directory. The message names this entry, not just the two ends of the
             // copy.
             writeFile(w / "config" / "geom_technology", "a file in the way");
         },
         "FATAL Cannot copy configuration files from: 'HOME/templates/*.*' to: 'W/config'. Not "
         "copied: 'W/config/geom_technology'. System error: 17 (File exists).",
         false},
        {"no templates",
         [](orb_test::CFakeHost&, const fs::path&, const fs::path& componentHome) {
             // The home directory is shared by all cases, so this removal lasts until the loop
             // writes symbol_data.xml again for the next one.
             fs::remove_all(componentHome / "templates");
         },
         "FATAL Template configuration directory does not exist: 'HOME/templates'", false},
        {"a file where the seed library goes",
         [](orb_test::CFakeHost&, const fs::path& w, const fs::path&) {
             writeFile(w / "seed_library", "x");
         },
         "FATAL Seed library directory cannot be created at: 'W'", false},
        {"the tool left no property file",
         [](orb_test::CFakeHost&, const fs::path&, const fs::path&) {},
         "ERROR Cannot read Rodeziz Avazere property file: BW\\seed_library\\CentLib.prp", true},
        {"Library.cfg cannot be written",
         [](orb_test::CFakeHost&, const fs::path& w, const fs::path&) {
             // A directory with the file's name can't be opened for writing. No script leaves a
             // CentLib.prp in this test, yet the last error is about Library.cfg, which shows that
             // this file is written before the property file is edited.
             fs::create_directories(w / "seed_library" / "Library.cfg");
         },
         "ERROR Cannot open Library.cfg file for writing: 'BW\\seed_library\\Library.cfg'. System "
         "error: 21 (Is a directory).",
         true},
    };
    int index = 0;
    for (const auto& c : cases) {
        // A new host per case keeps refusals and changed answers from reaching the next one. Its
        // component home is not set yet, so the next line has to do that again.
        orb_test::CFakeHost fresh;
        NComponent::g_pComponent->services.componentHome = home.string();
        // Every case gets a directory of its own, "case1", "case2" and so on, since the obstacles
        // put in the way are not removed.
        const fs::path w = root / ("case" + std::to_string(++index));
        writeFile(home / "templates" / "symbol_data.xml", "<zon/>\n");
        c.prepare(fresh, w, home);
        launcher.runs.clear();
        EXPECT_FALSE(NComponent::CreateWDir(w.string())) << c.name;
        std::string last = c.last;
        // BW goes first, while the B still marks it. The plain W is then found by the quote before
        // it, so the capital W in "Working directory cannot be created" is left alone.
        for (std::string::size_type at; (at = last.find("BW")) != std::string::npos;)
            last.replace(at, 2, backslashes(w.string()));
        for (std::string::size_type at; (at = last.find("HOME")) != std::string::npos;)
            last.replace(at, 4, home.string());
        for (std::string::size_type at; (at = last.find("'W")) != std::string::npos;)
            last.replace(at + 1, 1, w.string());
        const auto lines = fresh.lines("init");
        ASSERT_FALSE(lines.empty()) << c.name;
        EXPECT_EQ(lines.back(), last) << c.name;
        EXPECT_EQ(launcher.runs.size(), c.toolRun ? 1u : 0u) << c.name;
    }
}

// The host's answer to a request, refusing the second "get log" only.
bool (*g_hostRequest)(const std::string&, void*, void*) = nullptr;
// The service entry is a plain function pointer and can't carry state, so the counter and the
// saved function have to be globals.
int g_logRequests = 0;
bool refuseSecondLogRequest(const std::string& service, void* argument, void* result) {
    // The counter moves only for "get log", because && stops at any other service. The first such
    // request is passed on, the second is refused, and a third would be passed on again.
    if (service == "get log" && ++g_logRequests == 2)
        return false;
    return g_hostRequest(service, argument, result);
}

TEST_F(CreateWDirTest, LogDirectoryRefusedAfterTheCopyIsAnError) {
    NComponent::TPlatformServices& services = NComponent::g_pComponent->services;
    g_hostRequest = services.request;
    // Reset here because a global keeps its value when the test is repeated in the same process.
    g_logRequests = 0;
    services.request = refuseSecondLogRequest;
    const bool result = NComponent::CreateWDir(wdir.string());
    // Put back before the checks, so nothing that follows goes through the replacement.
    services.request = g_hostRequest;
    EXPECT_FALSE(result);
    EXPECT_EQ(g_logRequests, 2);
    // At this late point the refusal is logged as ERROR; the same refusal on the first request is
    // FATAL, as SetUpFailures shows. The copied configuration file below proves that the second
    // request comes after the copy.
    EXPECT_EQ(initLines().back(), "ERROR Cannot obtain path to the log directory: ");
    EXPECT_EQ(readFile(wdir / "config" / "symbol_data.xml"), "<zon/>\n");
    EXPECT_FALSE(fs::exists(wdir / "seed_library"));
    EXPECT_TRUE(launcher.runs.empty());
}

// The list names three paths, but log/reports can't exist without log, so all four are covered.
// They are made before the templates are looked for and are not removed when that fails.
TEST_F(CreateWDirTest, MissingTemplatesStopAfterTheFourDirectories) {
    fs::remove_all(home / "templates");
    EXPECT_FALSE(NComponent::CreateWDir(wdir.string()));
    for (const char* dir : {"config", "log/reports", "neutral"})
        EXPECT_TRUE(fs::is_directory(wdir / dir)) << dir;
    EXPECT_FALSE(fs::exists(wdir / "seed_library"));
    EXPECT_TRUE(launcher.runs.empty());
}

// The logger is asked for before anything else happens: without it there is no message, and not
// even the working directory is created.
TEST_F(CreateWDirTest, RefusedInitializationLogger) {
    host.refused.insert("get component initialization logger");
    EXPECT_FALSE(NComponent::CreateWDir(wdir.string()));
    EXPECT_TRUE(host.log.empty());
    EXPECT_FALSE(fs::exists(wdir));
}

}  // namespace
