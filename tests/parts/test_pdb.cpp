/*
 * Tests the parts database step inside a throwaway directory tree, with a fake host answering its
 * path and setting queries. The fixture prepares the host's answers before each test body, because
 * runTvx2pdb takes neither a host nor a launcher as an argument. The tests of the run write a
 * catalog list and one neutral file per catalog, then script the fake launcher, whose effects
 * stand in for the converter. Results are read back from the return value, the recorded runs, the
 * files left on disk and the host's log lines.
 */
#include "parts/pdb.h"

#include "platform/process_fake.h"
#include "support/fake_services.h"
#include "support/files.h"

#include <gtest/gtest.h>

#include <boost/filesystem.hpp>

#include <sys/stat.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace fs = boost::filesystem;
using namespace NComponent;

namespace {

using orb_test::readFile;
using orb_test::writeFile;

class PdbTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / fs::unique_path("orb2ruk-pdb-%%%%-%%%%");
        wdir = dir / "wdir";
        for (const char* sub : {"config", "log/reports", "neutral/catalogs"})
            fs::create_directories(wdir / sub);
        // The last three directory names are relative and end up below wdir: a log answer of "log"
        // makes the converter's working directory wdir/log.
        host.text["get wdir"] = wdir.string();
        host.text["get library location"] = dir.string();
        host.text["get config"] = "config";
        host.text["get log"] = "log";
        host.text["get neutral"] = "neutral";
        host.text["get zon install bin"] = "/opt/zon/bin";
        before = fs::current_path();
    }
    void TearDown() override {
        // The process must leave the tree before it is deleted, or the next test would start in a
        // directory that no longer exists.
        fs::current_path(before);
        boost::system::error_code error;
        fs::remove_all(dir, error);
        EXPECT_EQ(0, host.privateOpen);
    }

    orb_test::CFakeHost host;
    fs::path dir, wdir, before;
};

TEST_F(PdbTest, MoveFileReplacesARegularTargetAndFailsQuietly) {
    struct {
        const char* name;
        bool source, targetFile, targetDirectory;
        bool moved;
    } const cases[] = {
        {"onto nothing", true, false, false, true},
        {"over a regular file", true, true, false, true},
        {"missing source", false, true, false, false},
        {"over a directory", true, false, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path source = dir / "source.txt", target = dir / "target.txt";
        // Each case starts from nothing. The target may be a file left by the previous case or a
        // directory with content, which a plain remove would refuse.
        fs::remove_all(target);
        fs::remove(source);
        if (c.source)
            writeFile(source, "new");
        if (c.targetFile)
            writeFile(target, "old");
        // The inner directory makes the target non-empty, so it cannot simply be replaced, and the
        // source has to survive the failed move.
        if (c.targetDirectory)
            fs::create_directories(target / "inside");
        EXPECT_EQ(c.moved, moveFile(source, target));
        if (c.moved) {
            EXPECT_EQ("new", readFile(target));
            EXPECT_FALSE(fs::exists(source));
        } else if (c.source) {
            EXPECT_TRUE(fs::exists(source));
        }
    }
    // The return value is the only report of a failed move; the host's log stays empty.
    EXPECT_TRUE(host.log.empty());
}

// The kept logs' directory on another file system than the log (shared
// memory against the temporary directory): the log is copied and removed.
TEST_F(PdbTest, MoveFileAcrossFileSystems) {
    const fs::path other = fs::path("/dev/shm") / fs::unique_path("orb2ruk-pdb-%%%%-%%%%");
    boost::system::error_code error;
    if (!fs::create_directories(other, error))
        GTEST_SKIP() << "no /dev/shm to move to";
    struct stat a, b;
    ::stat(dir.c_str(), &a);
    ::stat(other.c_str(), &b);
    // A rename works only within one device. With equal device numbers the copying path would not
    // be reached, and the test would pass without proving anything.
    if (a.st_dev == b.st_dev) {
        // GTEST_SKIP returns at once, and TearDown removes only dir, so this directory has to go
        // first.
        fs::remove_all(other, error);
        GTEST_SKIP() << "/dev/shm is on the temporary directory's file system";
    }
    const fs::path source = dir / "jxf2partsdb.log", target = other / "tvx2pdb_ics.log";
    writeFile(source, "log\n");
    writeFile(target, "old\n");
    EXPECT_TRUE(moveFile(source, target));
    EXPECT_EQ(readFile(target), "log\n");
    EXPECT_FALSE(fs::exists(source));
    fs::remove_all(other, error);
}

TEST_F(PdbTest, CellPinNameCaseIsOneOfThreeWords) {
    // Blanks around the word are dropped but its case counts: " upper\t" gives "upper", while
    // "Lower" falls back to "none".
    const std::pair<const char*, const char*> cases[] = {
        {"lower", "lower"}, {" upper\t", "upper"}, {"none", "none"},
        {"Lower", "none"},  {"", "none"},          {"mixed", "none"},
    };
    for (const auto& c : cases) {
        host.settings["cell pin name case"] = c.first;
        EXPECT_EQ(c.second, getCellPinNameCase(host.table())) << "setting [" << c.first << "]";
    }
}

// The converter runs in the log directory, and the directory the host had is
// back afterwards, also when the run leaves the step with an exception.
TEST_F(PdbTest, CurrentDirectoryIsGivenBackOnEveryWayOut) {
    writeFile(wdir / "config/catalog.list", "first\nsecond\n");
    writeFile(wdir / "neutral/catalogs/first_neut.jxf", ".TVX_PART A\n");
    writeFile(wdir / "neutral/catalogs/second_neut.jxf", ".TVX_PART B\n");
    NPlatform::CFakeProcessLauncher launcher;
    NPlatform::TFakeScript leavesLog;
    leavesLog.effect = [this](const NPlatform::TFakeRun&) {
        writeFile(wdir / "log/tvx2pdb.txt", "Info: ok\n");
    };
    NPlatform::TFakeScript throws;
    throws.effect = [](const NPlatform::TFakeRun&) { throw std::runtime_error("launcher broke"); };
    // Scripts are used up in order, one per run: the first catalog leaves a log, the second
    // throws.
    launcher.scripts = {leavesLog, throws};

    EXPECT_THROW(runTvx2pdb(""), std::runtime_error);
    ASSERT_EQ(2u, launcher.runs.size());
    EXPECT_EQ((wdir / "log").string(), launcher.runs[0].workingDirectory);
    EXPECT_EQ((wdir / "log").string(), launcher.runs[1].workingDirectory);
    EXPECT_EQ(before, fs::current_path());
    // The first catalog's log was already filed under the catalog's name when the second run
    // threw, so the exception does not lose it.
    EXPECT_EQ("Info: ok\n", readFile(wdir / "log/tvx2pdb_logs/tvx2pdb_first.log"));
}

// A log directory that is gone by the time of a later catalog cannot be
// entered: that catalog is skipped with an error and nothing runs for it.
TEST_F(PdbTest, LogDirectoryThatCannotBeEnteredSkipsTheCatalog) {
    writeFile(wdir / "config/catalog.list", "first\nsecond\n");
    writeFile(wdir / "neutral/catalogs/first_neut.jxf", ".TVX_PART A\n");
    writeFile(wdir / "neutral/catalogs/second_neut.jxf", ".TVX_PART B\n");
    NPlatform::CFakeProcessLauncher launcher;
    NPlatform::TFakeScript removesLog;
    removesLog.effect = [this](const NPlatform::TFakeRun&) {
        // The run takes place with wdir/log as current directory, so the effect steps out before
        // deleting it.
        fs::current_path(before);
        fs::remove_all(wdir / "log");
    };
    launcher.scripts = {removesLog};

    EXPECT_TRUE(runTvx2pdb(""));
    EXPECT_EQ(1u, launcher.runs.size());
    EXPECT_EQ(before, fs::current_path());
    const std::vector<std::string> errors = [&] {
        std::vector<std::string> out;
        for (const std::string& line : host.lines("translation"))
            if (line.rfind("ERROR Running", 0) == 0)
                out.push_back(line);
        return out;
    }();
    // The first error belongs to catalog "first", whose run left no log to file; the second
    // belongs to "second", which never started. The result is still true.
    EXPECT_EQ(
        (std::vector<std::string>{
            "ERROR Running tvx2pdb tool: cannot copy tvx2pdb.txt to final log file:" +
                (wdir / "log/tvx2pdb_logs").string(),
            "ERROR Running tvx2pdb tool: cannot enter the log directory, so following catalog "
            "will not be processed: " +
                (wdir / "log").string()}),
        errors);
}

}  // namespace
