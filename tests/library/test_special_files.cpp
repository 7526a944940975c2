// Every reader of outside input opens only regular files: a FIFO in a file's
// place would hold the step for ever, a directory is no text to read.
#include "library/cfg_file_managers.h"
#include "library/jxf.h"
#include "library/korm_general.h"
#include "library/mapping_file.h"
#include "library/neutral_symbol.h"
#include "library/orb_library_cfg.h"
#include "library/symbol_list_files.h"
#include "platform/file_system.h"
#include "platform/xml_platform.h"
#include "runtime/misc.h"

#include "support/capture.h"

#include <gtest/gtest.h>

#include <boost/filesystem.hpp>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <fstream>
#include <iterator>
#include <sys/resource.h>
#include <chrono>
#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace fs = boost::filesystem;

namespace {

// Wraps a reader as one call from path to success, so that the refusal tests can loop over readers
// with quite different signatures. The name goes into the failure message.
struct TReaderCase {
    const char* name;
    std::function<bool(const fs::path&)> read;
};

// Builds the table of readers. Each lambda makes fresh objects per call, so nothing carries over
// from one test or case to the next; the log lines are thrown away, as the tests go by the
// returned bool.
std::vector<TReaderCase> readerCases() {
    static std::vector<orb_test::TLogLine> sink;
    // Static, because the lambdas run after this function has returned and name the logger without
    // capturing it, which a local with automatic storage would not allow.
    static const log4cxx::LoggerPtr logger = orb_test::makeCapturingLogger("special_files", sink);
    return {
        {"line file",
         [](const fs::path& f) {
             std::vector<std::string> l;
             return NComponent::readLines(f, l);
         }},
        {"location map",
         [](const fs::path& f) {
             orb_test::CCapturingLogger log;
             NComponent::KormGeneral::TLocationMap entries;
             return NComponent::KormGeneral::readLocationMap(entries, f, true, log);
         }},
        {"location map variables",
         [](const fs::path& f) {
             NComponent::TLocationVariableMap variables;
             return NComponent::readLocationMapVariables(variables, f);
         }},
        {"library definition",
         [](const fs::path& f) {
             orb_test::CCapturingLogger log;
             NOrb2RukHelpers::TORBLibraryDefinitionFileLibraries libraries;
             return NOrb2RukHelpers::readORBLibraryDefinition(libraries, f, true, log);
         }},
        {"mapping file",
         [](const fs::path& f) {
             orb_test::CCapturingLogger log;
             NComponent::MappingFile::MappingFile mapping;
             return NComponent::MappingFile::readMappingFile(mapping, f, log);
         }},
        {"keyword tree",
         [](const fs::path& f) {
             orb_test::CCapturingLogger log;
             zon_common::JXFHandler::JXFNode root(&log, 0, "");
             return root.readFile(f);
         }},
        {"neutral symbol",
         [](const fs::path& f) {
             zon_common::COrb2rukSymbolNeutralHandler handler;
             return handler.parse(f);
         }},
        {"converter configuration",
         [](const fs::path& f) {
             NComponent::TremixConfigManager config;
             // The pair takes two loggers; one serves for both, since no message is checked here.
             zon_common::log4zon::Log4Cxx both(logger, logger);
             return config.read(f, both);
         }},
        {"symbol name map",
         [](const fs::path& f) {
             NComponent::SymNameMapManager map;
             zon_common::log4zon::Log4Cxx both(logger, logger);
             return map.read(f, both, "\t");
         }},
        {"symbol list",
         [](const fs::path& f) {
             orb_test::CCapturingLogger log;
             zon_common::symbol::CSymbolListFileReader reader(&log);
             return reader.open(f.string(), true);
         }},
        {"XML document",
         [](const fs::path& f) {
             NXmlPlatform::CXML_Parser parser;
             return parser.parse(f, logger);
         }},
    };
}

class SpecialFiles : public ::testing::Test {
protected:
    void SetUp() override {
        // unique_path puts a random hex digit in place of each percent sign, so test runs side by
        // side get directories of their own.
        dir = fs::temp_directory_path() / fs::unique_path("orb-special-%%%%%%%%");
        fs::create_directories(dir);
    }
    void TearDown() override {
        // The overload with an error code does not throw, so a failed clean-up cannot turn into a
        // test failure.
        boost::system::error_code ignored;
        fs::remove_all(dir, ignored);
    }
    fs::path dir;
};

// Opens the FIFO's writing end for a while whenever a reader holds the other
// end, so that a reader that opens it returns (on end of file) instead of
// hanging the test; reports whether any reader opened it at all.
class CFifoWatch {
public:
    // The path is captured by value because the thread outlives the constructor's argument.
    explicit CFifoWatch(const fs::path& fifo)
        : thread([this, fifo] {
              while (!stop) {
                  // With O_NONBLOCK, opening a FIFO for writing fails at once while nobody has it
                  // open for reading. A valid descriptor therefore proves that a reader is there.
                  const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
                  if (fd >= 0) {
                      // Set before the close: a reader waiting for data sees end of file only
                      // after the close, so the flag is already up when that reader returns.
                      opened = true;
                      ::close(fd);
                  }
                  std::this_thread::sleep_for(std::chrono::milliseconds(5));
              }
          }) {}
    // The loop ends only once stop is set, so the flag must come before the join. Without the
    // join, destroying the running thread would terminate the program.
    ~CFifoWatch() {
        stop = true;
        thread.join();
    }
    // Written by the watching thread and read by the test, hence atomic.
    std::atomic<bool> opened{false};

private:
    std::atomic<bool> stop{false};
    // Must stay the last member: members are initialised in the order of declaration, and the
    // thread uses both flags as soon as it starts.
    std::thread thread;
};

TEST_F(SpecialFiles, EveryReaderRefusesAFifoWithoutOpeningIt) {
    const fs::path fifo = dir / "input";
    // Mode 0600 lets the owner read and write, so a refusal cannot come from missing permissions.
    ASSERT_EQ(0, ::mkfifo(fifo.c_str(), 0600));
    for (const TReaderCase& reader : readerCases()) {
        // A new watch per reader, so that the flag tells about this reader alone.
        CFifoWatch watch(fifo);
        EXPECT_FALSE(reader.read(fifo)) << reader.name;
        // The result above is not enough: a reader that did open the FIFO would meet end of file
        // and might return false as well.
        EXPECT_FALSE(watch.opened) << reader.name << " opened the FIFO";
    }
}

// On Linux a directory can be opened for reading and only the read fails, so a reader going by the
// open alone could take it for an empty file.
TEST_F(SpecialFiles, EveryReaderRefusesADirectory) {
    for (const TReaderCase& reader : readerCases())
        EXPECT_FALSE(reader.read(dir)) << reader.name;
}

TEST(FileSystem, ExistenceOfAPathThatCannotBeExaminedIsNoException) {
    const fs::path base = fs::temp_directory_path() / fs::unique_path("orb-exist-%%%%%%%%");
    fs::create_directories(base);
    // The link names itself, so resolving it fails with "too many levels of symbolic links" and
    // not with "not found".
    fs::create_symlink("loop", base / "loop");
    EXPECT_FALSE(NPlatform::pathExists(base / "loop"));
    EXPECT_FALSE(NPlatform::pathExists(base / "loop" / "inner"));
    // 300 characters exceed the 255 bytes that Linux file systems commonly allow for a name, which
    // is again an error other than "not found".
    EXPECT_FALSE(NPlatform::pathExists(base / std::string(300, 'x')));
    EXPECT_FALSE(NPlatform::pathExists(base / std::string(300, 'x') / "inner"));
    // The counter-check: the function does not simply answer false.
    EXPECT_TRUE(NPlatform::pathExists(base));
    EXPECT_FALSE(NPlatform::isRegularFile(base / std::string(300, 'x')));
    fs::remove_all(base);
}

}  // namespace

namespace {

TEST_F(SpecialFiles, LocationMapLineThatCannotBeExaminedIsReportedAsMissing) {
    fs::create_symlink("loop", dir / "loop");
    const std::string tooLong = (dir / std::string(300, 'x')).string();
    // Here the loop is met on the way to the last component.
    const std::string loop = (dir / "loop" / "inner").string();
    const fs::path map = dir / "location.map";
    ASSERT_TRUE(NPlatform::writeFileReplacing(map, "$LIB\n" + tooLong + "\n" + loop + "\n"));
    orb_test::CCapturingLogger log;
    NComponent::KormGeneral::TLocationMap entries;
    // Unusable hard pathnames are reported but do not fail the read. The outer assertion stops the
    // test if the examination throws.
    ASSERT_NO_THROW(EXPECT_TRUE(NComponent::KormGeneral::readLocationMap(entries, map, true, log)));
    const std::string missing =
        "Location map file: for the soft prefix: $LIB the following hard "
        "pathname does not exist in the filesystem: ";
    const std::vector<std::string> messages = log.messages();
    EXPECT_NE(messages.end(), std::find(messages.begin(), messages.end(), missing + tooLong));
    EXPECT_NE(messages.end(), std::find(messages.begin(), messages.end(), missing + loop));
    ASSERT_EQ(1u, entries.size());
    // Both paths stay in the entry although they were reported as missing.
    EXPECT_EQ(2u, entries[0].second.size());
}

}  // namespace

namespace {

// A file size limit makes a write fail part way, as a full disk would: each
// writer reports the failure, the old file keeps its bytes, and no temporary
// file is left beside it.
TEST_F(SpecialFiles, WritersOnAFullDiskKeepTheOldFile) {
    static std::vector<orb_test::TLogLine> sink;
    const log4cxx::LoggerPtr logger = orb_test::makeCapturingLogger("full_disk", sink);
    const std::string big(64 * 1024, 'x');
    // Kept outside the fixture's directory, where the count below expects the target alone.
    const fs::path source = fs::temp_directory_path() / fs::unique_path("orb-full-%%%%%%%%.xml");
    ASSERT_TRUE(NPlatform::writeFileReplacing(source, "<zon a=\"" + big + "\"/>"));
    const struct {
        const char* name;
        std::function<bool(const fs::path&)> write;
    } writers[] = {
        {"replaced file", [&](const fs::path& f) { return NPlatform::writeFileReplacing(f, big); }},
        {"converter configuration",
         [&](const fs::path& f) {
             NComponent::TremixConfigManager config;
             config.sections.emplace_back("[s]");
             // 2000 values of 40 characters make at least 80000 bytes, far above the limit of 4096
             // set below.
             for (int i = 0; i < 2000; ++i)
                 config.sections.back().entries.emplace_back("key" + std::to_string(i),
                                                             big.substr(0, 40));
             zon_common::log4zon::Log4Cxx both(logger, logger);
             return config.write(f, both);
         }},
        {"symbol name map",
         [&](const fs::path& f) {
             NComponent::SymNameMapManager map;
             for (int i = 0; i < 2000; ++i)
                 map.setEntry("lib/s" + std::to_string(i), "part", big.substr(0, 40));
             zon_common::log4zon::Log4Cxx both(logger, logger);
             return map.write(f, both, "\t");
         }},
        {"XML document",
         [&](const fs::path& f) {
             NXmlPlatform::CXML_Parser parser;
             // A failed parse gives true, which the loop counts as an error; false would pass for
             // the expected write failure.
             return parser.parse(source, logger) ? parser.write(f, logger) : true;
         }},
    };
    for (const auto& writer : writers) {
        const fs::path target = dir / "target";
        ASSERT_TRUE(NPlatform::writeFileReplacing(target, "old\n"));
        struct rlimit saved {};
        ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
        // By default SIGXFSZ kills the process; when it is ignored, the write fails with an error
        // instead.
        void (*previous)(int) = std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit small = saved;
        // Only the soft limit drops. The hard limit stays, so the process may raise the soft one
        // again afterwards.
        small.rlim_cur = 4096;
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
        const bool written = writer.write(target);
        // Limit and signal handling are restored before anything is checked, so the checks and the
        // test output run without the limit.
        setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, previous);
        EXPECT_FALSE(written) << writer.name;
        std::ifstream in(target.string(), std::ios::binary);
        std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(content, "old\n") << writer.name;
        // One entry is the target itself; a temporary file left behind would make it two.
        EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1)
            << writer.name;
        fs::remove(target);
    }
    fs::remove(source);
}

}  // namespace
