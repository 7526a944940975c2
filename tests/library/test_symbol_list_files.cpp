/*
 * Exercises writing and reading symbol list files with real files in a temporary directory made
 * for each test. A writer is opened on a path, either taking in what is there or starting empty,
 * and entries are then added to its list in memory. The file is written only when the writer is
 * destroyed or assigned over, so the tests put writers in an inner block and look at the file
 * after it ends. Messages collect in the fixture's capturing logger and are compared whole. The
 * last test covers the separate reader for part list files, which yields pairs.
 */
#include "library/symbol_list_files.h"

#include "runtime/misc.h"
#include "support/capture.h"
#include "support/files.h"

#include <gtest/gtest.h>

#include <boost/filesystem.hpp>

#include <csignal>
#include <fstream>
#include <map>
#include <sstream>
#include <sys/resource.h>
#include <sys/stat.h>
#include <type_traits>
#include <unistd.h>

namespace fs = boost::filesystem;
using zon_common::CPartListFileReader;
using zon_common::symbol::CSymbolEntry;
using zon_common::symbol::CSymbolListFileHandler;
using zon_common::symbol::CSymbolListFileReader;
using zon_common::symbol::CSymbolListFileWriter;

namespace {

const std::string DATA_DIR = std::string(ORB_TEST_DATA_DIR) + "/symbol_list";

static_assert(!std::is_copy_constructible<CSymbolListFileWriter>::value,
              "a copied writer would write its file twice or not at all");
// The std::map of writers further down is filled with emplace from an existing writer, which needs
// this move constructor.
static_assert(std::is_move_constructible<CSymbolListFileWriter>::value, "writers are stored");

using orb_test::readFile;

// Binary mode keeps line ends as given, so the byte comparisons hold. The stream closes on return,
// so the content is in the file before the caller opens it.
void writeBytes(const fs::path& file, const std::string& content) {
    std::ofstream out(file.string(), std::ios::binary);
    out << content;
}

// One dot starts an entry, two dots a line that belongs to the entry above it. Read back, these
// three lines give a list of size 2, as the ..CATALOG line is not an entry of its own.
const std::string TWO_ENTRIES = ".QO_SYMBOL_PATH lib/a\n..CATALOG c\n.QO_SYMBOL_PATH lib/b\n";

// The logger is a member and the writers are locals of the test bodies, so it outlives them. That
// order matters, because a writer still logs while it is being destroyed.
class SymbolListFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Each % becomes a random hexadecimal digit, so runs at the same time do not share a
        // directory.
        dir = fs::temp_directory_path() / fs::unique_path("orb-symlist-%%%%-%%%%");
        fs::create_directories(dir);
    }
    void TearDown() override {
        // With an error code passed in, remove_all reports a failure there instead of throwing, so
        // a cleanup problem does not fail the test.
        boost::system::error_code error;
        fs::remove_all(dir, error);
    }
    std::string file(const std::string& name) const { return (dir / name).string(); }

    fs::path dir;
    orb_test::CCapturingLogger logger;
};

// With false as the second argument the old entries are not read, and the empty list is still
// written at the end, which leaves a file of zero bytes.
TEST_F(SymbolListFileTest, OpenedWithoutReadingTruncatesTheFile) {
    writeBytes(file("x.sym_list.caf"), TWO_ENTRIES);
    {
        CSymbolListFileWriter writer(&logger);
        ASSERT_TRUE(writer.open(file("x.sym_list.caf"), false));
        EXPECT_TRUE(writer.getList().empty());
    }
    EXPECT_TRUE(fs::exists(file("x.sym_list.caf")));
    EXPECT_EQ(readFile(file("x.sym_list.caf")), "");
    EXPECT_TRUE(logger.lines.empty());
}

TEST_F(SymbolListFileTest, ReadExistingKeepsOldEntriesBeforeNewOnes) {
    writeBytes(file("x.sym_list.caf"), TWO_ENTRIES);
    {
        CSymbolListFileWriter writer(&logger);
        ASSERT_TRUE(writer.open(file("x.sym_list.caf"), true));
        EXPECT_EQ(writer.getList().size(), 2u);
        writer.getList().addEntry(CSymbolEntry(&logger, "lib/new"));
        EXPECT_EQ(readFile(file("x.sym_list.caf")), TWO_ENTRIES);  // written only at the end
    }
    EXPECT_EQ(readFile(file("x.sym_list.caf")), TWO_ENTRIES + ".QO_SYMBOL_PATH lib/new\n");
    EXPECT_TRUE(logger.lines.empty());
}

// The test works on a copy, because closing the writer rewrites the file it has opened and the
// data file must stay as it is.
TEST_F(SymbolListFileTest, RoundTripOfAListFileGivesTheSameBytes) {
    const std::string source = DATA_DIR + "/catalog.sym_list.caf";
    fs::copy_file(source, file("copy.sym_list.caf"));
    {
        CSymbolListFileWriter writer(&logger);
        ASSERT_TRUE(writer.open(file("copy.sym_list.caf"), true));
    }
    EXPECT_EQ(readFile(file("copy.sym_list.caf")), readFile(source));
}

TEST_F(SymbolListFileTest, BlankContinuationValueKeepsItsBytesOverWriteBacks) {
    const std::string content =
        ".QO_SYMBOL_PATH lib/a\n..CATALOG c          \n   \nd          \n\n";
    ASSERT_TRUE(NPlatform::writeFileReplacing(file("blank.sym_list.caf"), content));
    // The second round reads what the first one wrote, so the written form must itself come back
    // unchanged, down to the trailing blanks and the empty last line.
    for (int round = 0; round < 2; ++round) {
        CSymbolListFileWriter writer(&logger);
        ASSERT_TRUE(writer.open(file("blank.sym_list.caf"), true));
    }
    EXPECT_EQ(readFile(file("blank.sym_list.caf")), content);
}

// Without a successful open there is no file name to write to, so the added entry is dropped. The
// reader takes its text straight from a stream and leaves no file either.
TEST_F(SymbolListFileTest, NeverOpenedWritesNothing) {
    {
        CSymbolListFileWriter writer(&logger);
        writer.getList().addEntry(CSymbolEntry(&logger, "lib/a"));
        CSymbolListFileReader reader(&logger);
        std::istringstream in(TWO_ENTRIES);
        EXPECT_TRUE(reader.getImpl().read(in));
        EXPECT_EQ(reader.getList().size(), 2u);
    }
    EXPECT_TRUE(fs::is_empty(dir));
}

// A missing file is no error even when existing content is asked for: the list starts empty and
// the file appears when the writer goes.
TEST_F(SymbolListFileTest, MissingFileIsCreatedAtTheEnd) {
    {
        CSymbolListFileWriter writer(&logger);
        ASSERT_TRUE(writer.open(file("new.sym_list.caf"), true));
        writer.getList().addEntry(CSymbolEntry(&logger, "lib/a"));
    }
    EXPECT_EQ(readFile(file("new.sym_list.caf")), ".QO_SYMBOL_PATH lib/a\n");
    EXPECT_TRUE(logger.lines.empty());
}

TEST_F(SymbolListFileTest, FileThatDoesNotParseIsLeftAlone) {
    const std::string broken = readFile(DATA_DIR + "/broken.sym_list.caf");
    writeBytes(file("x.sym_list.caf"), broken);
    {
        CSymbolListFileWriter writer(&logger);
        EXPECT_FALSE(writer.open(file("x.sym_list.caf"), true));
        // The empty name is the same state as in a writer that was never opened. It keeps the
        // entry added next from replacing the unparsed file.
        EXPECT_EQ(writer.getImpl().fileName, "");
        writer.getList().addEntry(CSymbolEntry(&logger, "lib/a"));
    }
    EXPECT_EQ(readFile(file("x.sym_list.caf")), broken);
    EXPECT_EQ(logger.messages(),
              (std::vector<std::string>{
                  "Found a grandchild without a parent at line: 2", "Line content: ..CATALOG c",
                  "Problem found during reading from the following symbol list file: " +
                      file("x.sym_list.caf")}));
}

TEST_F(SymbolListFileTest, ExistingPathThatCannotBeReadIsNotReplaced) {
    // A directory in the file's place exists and cannot be read as a list.
    fs::create_directory(file("taken.sym_list.caf"));
    // The file inside shows that the directory was neither emptied nor made anew.
    writeBytes(file("taken.sym_list.caf") + "/inside", "kept");
    {
        CSymbolListFileWriter writer(&logger);
        EXPECT_FALSE(writer.open(file("taken.sym_list.caf"), true));
        writer.getList().addEntry(CSymbolEntry(&logger, "lib/a"));
    }
    EXPECT_TRUE(fs::is_directory(file("taken.sym_list.caf")));
    EXPECT_EQ(readFile(file("taken.sym_list.caf") + "/inside"), "kept");
    EXPECT_EQ(logger.messages(),
              std::vector<std::string>{
                  "Problem found during reading from the following symbol list file: " +
                  file("taken.sym_list.caf")});
}

TEST_F(SymbolListFileTest, PipeInTheFilesPlaceIsRefusedWithoutWaiting) {
    const std::string pipe = file("pipe.sym_list.caf");
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    // Opening the pipe for reading would wait for a writer that never comes;
    // the alarm ends the run instead of letting it hang.
    alarm(20);
    {
        CSymbolListFileWriter writer(&logger);
        EXPECT_FALSE(writer.open(pipe, true));
        writer.getList().addEntry(CSymbolEntry(&logger, "lib/a"));
    }
    // Cancels the pending alarm, which would otherwise end the whole test process during some
    // later test.
    alarm(0);
    struct stat status {};
    // stat looks at the pipe without opening it, so this check cannot block.
    ASSERT_EQ(stat(pipe.c_str(), &status), 0);
    EXPECT_TRUE(S_ISFIFO(status.st_mode));
    EXPECT_EQ(logger.messages(),
              std::vector<std::string>{
                  "Problem found during reading from the following symbol list file: " + pipe});
}

// open succeeds, since a path that does not exist counts as a new file. The missing directory is
// noticed only at the final write, where a destructor can report it through the logger but not
// through a result.
TEST_F(SymbolListFileTest, FileThatCannotBeCreatedIsReported) {
    const std::string target = file("no_such_dir/x.sym_list.caf");
    {
        CSymbolListFileWriter writer(&logger);
        ASSERT_TRUE(writer.open(target, true));
        writer.getList().addEntry(CSymbolEntry(&logger, "lib/a"));
    }
    EXPECT_EQ(logger.messages(),
              std::vector<std::string>{"Cannot open the following symbol list file for writing: " +
                                       target});
}

TEST_F(SymbolListFileTest, FailedWriteIsReportedAndTheOldFileSurvives) {
    writeBytes(file("x.sym_list.caf"), TWO_ENTRIES);
    // A file size limit makes the write fail part way, as a full disk would.
    struct rlimit saved {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Going over the limit raises SIGXFSZ, which ends the process by default. Ignored, it lets the
    // write call return an error instead.
    void (*previous)(int) = std::signal(SIGXFSZ, SIG_IGN);
    {
        CSymbolListFileWriter writer(&logger);
        ASSERT_TRUE(writer.open(file("x.sym_list.caf"), true));
        // The shortest line, for lib/s0, takes 23 bytes with its line feed, so 5000 entries need
        // over 115000 bytes, far beyond the limit of 4096.
        for (int i = 0; i < 5000; ++i)
            writer.getList().addEntry(CSymbolEntry(&logger, "lib/s" + std::to_string(i)));
        struct rlimit small = saved;
        // Only the soft limit is lowered. The hard one stays, so the old value can be restored
        // without privileges.
        small.rlim_cur = 4096;
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    }
    // Restored before the expectations, because test output sent to a file falls under the same
    // limit.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);

    EXPECT_EQ(readFile(file("x.sym_list.caf")), TWO_ENTRIES);
    EXPECT_EQ(logger.messages(),
              std::vector<std::string>{
                  "Problem found during writing to the following symbol list file: " +
                  file("x.sym_list.caf")});
    // The one entry is the list file itself, so the failed write left no partial file beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
}

TEST_F(SymbolListFileTest, NameIsHeldWithForwardSlashes) {
    fs::create_directories(dir / "sub");
    // On POSIX a backslash is an ordinary character in a name. Unconverted, this would name a
    // single file next to the temporary directory instead of one in sub.
    const std::string written = dir.string() + "\\sub\\x.sym_list.caf";
    {
        CSymbolListFileWriter writer(&logger);
        ASSERT_TRUE(writer.open(written, true));
        EXPECT_EQ(writer.getImpl().fileName, file("sub/x.sym_list.caf"));
    }
    EXPECT_TRUE(fs::is_regular_file(file("sub/x.sym_list.caf")));
}

TEST_F(SymbolListFileTest, MovedWriterWritesOnceFromItsNewPlace) {
    {
        std::map<std::string, CSymbolListFileWriter> writers;
        // Declared after the map, this writer is destroyed before it, so anything it wrote would
        // be overwritten by the map's writer. Its name and list are therefore checked directly.
        CSymbolListFileWriter writer(&logger);
        ASSERT_TRUE(writer.open(file("moved.sym_list.caf"), false));
        writer.getList().addEntry(CSymbolEntry(&logger, "lib/a"));
        writers.emplace("moved", std::move(writer));
        // The moved-from writer is unopened and empty.
        EXPECT_EQ(writer.getImpl().fileName, "");
        EXPECT_TRUE(writer.getList().empty());
        writer.getList().addEntry(CSymbolEntry(&logger, "lib/stray"));
        writers.at("moved").getList().addEntry(CSymbolEntry(&logger, "lib/b"));
    }
    EXPECT_EQ(readFile(file("moved.sym_list.caf")),
              ".QO_SYMBOL_PATH lib/a\n.QO_SYMBOL_PATH lib/b\n");
}

TEST_F(SymbolListFileTest, MoveAssignmentWritesTheReplacedFileFirst) {
    CSymbolListFileWriter first(&logger);
    ASSERT_TRUE(first.open(file("first.sym_list.caf"), false));
    first.getList().addEntry(CSymbolEntry(&logger, "lib/first"));
    {
        CSymbolListFileWriter second(&logger);
        ASSERT_TRUE(second.open(file("second.sym_list.caf"), false));
        second.getList().addEntry(CSymbolEntry(&logger, "lib/second"));
        // The assignment has to write the target's pending list under its old name before it takes
        // over the new one, or lib/first would be lost.
        first = std::move(second);
        EXPECT_EQ(readFile(file("first.sym_list.caf")), ".QO_SYMBOL_PATH lib/first\n");
        EXPECT_FALSE(fs::exists(file("second.sym_list.caf")));
    }
    EXPECT_FALSE(fs::exists(file("second.sym_list.caf")));  // the moved-from one wrote nothing
    // Assigning an unopened writer makes the second file appear now, so it can be checked before
    // the test ends.
    first = CSymbolListFileWriter(&logger);
    EXPECT_EQ(readFile(file("second.sym_list.caf")), ".QO_SYMBOL_PATH lib/second\n");
}

TEST(PartListFile, PairsOfCatalogAndPartNumber) {
    CPartListFileReader reader;
    ASSERT_TRUE(
        NComponent::readNameValueFile(DATA_DIR + "/excluded_parts.caf", reader.getEntries()));
    using TPair = std::pair<std::string, std::string>;
    // Pairs keep the order of the file, a name may repeat, as caps does, and a quoted value keeps
    // its quotes.
    EXPECT_EQ(reader.getEntries(),
              (std::list<TPair>{{"resistors", "R 0805 1k"}, {"caps", "C1"}, {"caps", "\"C 2\""}}));
    EXPECT_TRUE(NMisc::contains(reader.getEntries(), TPair("resistors", "R 0805 1k")));
    EXPECT_FALSE(NMisc::contains(reader.getEntries(), TPair("caps", "R 0805 1k")));
    CPartListFileReader moved(std::move(reader));
    EXPECT_EQ(moved.getEntries().size(), 3u);
    EXPECT_TRUE(reader.getEntries().empty());
}

}  // namespace
