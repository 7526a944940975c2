/*
 * Checks how the start, stop and depth levels and the partition list are read from and written to
 * symbol_data.xml, and how the catalog symbols setting is stored. The fixture makes a temporary
 * directory, which the fake host gives as both working directory and library location. A test
 * writes the XML, calls one function, then compares the result, the output values and the messages
 * in the host's "translation" and "private" logs. Output variables start from values such as 9 or
 * 7, so that one left untouched can be told from one that was set.
 */
#include "symbols/symbols_config.h"

#include "support/fake_services.h"
#include "support/files.h"

#include <gtest/gtest.h>

#include <boost/filesystem.hpp>

#include <fstream>
#include <sstream>
#include <vector>

namespace fs = boost::filesystem;
using namespace NComponent;
using NComponent::NConfig::NSymbol::TPartitionData;

namespace {

// The first partition has all four attributes and the second only a name, which lets the reader
// test check that a missing attribute comes back as an empty string.
const char* const PARTITIONS =
    "<partition_data>"
    "<partition name=\"analog\" rename=\"ANA\" file=\"m.xml\" id=\"x\"/>"
    "<partition name=\"digital\"/>"
    "</partition_data>";

// An empty common gives a document that has no such element but is otherwise complete.
std::string document(const std::string& common, const std::string& rest = PARTITIONS) {
    return "<?xml version=\"1.0\"?>\n<zon><symbol_data>" + common +
           "<default file=\"symbol_data_mapping.xml\" id=\"default\"/>" + rest +
           "</symbol_data></zon>\n";
}

// SetUp makes the config directory but not the file in it, so a test that never calls write() runs
// with the configuration file missing.
class SymbolConfigTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Each % becomes a random hexadecimal digit, which keeps tests running at the same time
        // out of each other's directories.
        dir = fs::temp_directory_path() / fs::unique_path("orb2ruk-symcfg-%%%%-%%%%");
        fs::create_directories(dir / "config");
        file = dir / "config/symbol_data.xml";
        // Tests erase one of these two entries to make the code find that location unset.
        host.text["get wdir"] = dir.string();
        host.text["get library location"] = dir.string();
    }
    void TearDown() override {
        boost::system::error_code error;
        // The overload with an error code does not throw, so the check after it runs even if the
        // removal fails.
        fs::remove_all(dir, error);
        EXPECT_EQ(0, host.privateOpen);
    }
    // The stream is a temporary that closes at the end of the statement, so the text is on disk
    // before the next call reads it.
    void write(const std::string& text) { std::ofstream(file.string(), std::ios::binary) << text; }
    std::string slurp() const { return orb_test::readFile(file); }
    // Returns the ERROR and FATAL lines in the order they were logged; rfind with position 0
    // matches only at the start of a line.
    std::vector<std::string> errors(const std::string& logger) const {
        std::vector<std::string> out;
        for (const std::string& line : host.lines(logger))
            if (line.rfind("ERROR ", 0) == 0 || line.rfind("FATAL ", 0) == 0)
                out.push_back(line);
        return out;
    }

    orb_test::CFakeHost host;
    fs::path dir, file;
};

TEST_F(SymbolConfigTest, ReaderReadsLevelsAndAppendsPartitions) {
    write(document("<common start=\"+3\" stop=\"4\" depth=\"0\"/>"));
    int start = 9, stop = 9, depth = 9;
    // The entry already in the list shows that the reader appends: one kept plus two read makes
    // three.
    std::list<TPartitionData> partitions{{"kept", "", "", ""}};
    ASSERT_TRUE(
        NOrb2RukHelpers::readSymbolConfigurationData(file, start, stop, depth, &partitions));
    EXPECT_EQ(3, start);
    EXPECT_EQ(4, stop);
    EXPECT_EQ(0, depth);
    ASSERT_EQ(3u, partitions.size());
    auto it = partitions.begin();
    EXPECT_EQ("kept", (it++)->name);
    EXPECT_EQ("ANA", it->rename);
    EXPECT_EQ("x", (it++)->id);
    EXPECT_EQ("digital", it->name);
    EXPECT_EQ("", it->rename);
    EXPECT_TRUE(errors("translation").empty());
}

TEST_F(SymbolConfigTest, ReaderRefusesUnreadableLevels) {
    const std::string message =
        "ERROR Reading symbol configuration data: invalid content of file, or file is "
        "incomplete: " +
        file.string();
    // In turn: a leading space, hexadecimal, a decimal point, nothing, a negative number, and a
    // number too large for a 32-bit int. The valid "+3" above shows that a plus sign is accepted.
    for (const char* bad : {" 1", "0x3", "3.0", "", "-2", "99999999999"}) {
        write(document("<common start=\"2\" stop=\"2\" depth=\"" + std::string(bad) + "\"/>"));
        host.log.clear();
        int start = 9, stop = 9, depth = 9;
        std::list<TPartitionData> partitions;
        EXPECT_FALSE(
            NOrb2RukHelpers::readSymbolConfigurationData(file, start, stop, depth, &partitions))
            << bad;
        EXPECT_EQ(2, start) << bad;
        EXPECT_EQ(2, stop) << bad;
        // Text that is no number gives -1, while "-2" is read as a number and handed back as -2;
        // the reader returns false for both. The std::string makes this a comparison of contents,
        // not of pointers.
        EXPECT_EQ(bad == std::string("-2") ? -2 : -1, depth) << bad;
        // The partitions are still filled in when the depth is refused, so a false result does not
        // mean an untouched list.
        EXPECT_EQ(2u, partitions.size()) << bad;
        EXPECT_EQ(std::vector<std::string>{message}, errors("translation")) << bad;
        EXPECT_EQ(std::vector<std::string>{message}, errors("private")) << bad;
    }
}

TEST_F(SymbolConfigTest, ReaderWithoutCommonElement) {
    write(document(""));
    int start = 9, stop = 9, depth = 9;
    EXPECT_FALSE(NOrb2RukHelpers::readSymbolConfigurationData(file, start, stop, depth, nullptr));
    EXPECT_EQ(-1, start);
    // The missing element is reported three times, as many times as there are levels, before the
    // file as a whole is refused.
    const std::vector<std::string> expected{
        "ERROR Not found symbol data 'common' node.", "ERROR Not found symbol data 'common' node.",
        "ERROR Not found symbol data 'common' node.",
        "ERROR Reading symbol configuration data: invalid content of file, or file is "
        "incomplete: " +
            file.string()};
    EXPECT_EQ(expected, errors("private"));
}

TEST_F(SymbolConfigTest, ReaderNeedsARegularFile) {
    const std::string message =
        "ERROR Loading symbols configuration file: symbol data file does not exist: " +
        file.string();
    int start = 9, stop = 9, depth = 9;
    EXPECT_FALSE(NOrb2RukHelpers::readSymbolConfigurationData(file, start, stop, depth, nullptr));
    EXPECT_EQ(std::vector<std::string>{message}, errors("translation"));
    // A directory at the file's path gets the same message as no file at all.
    fs::create_directory(file);
    host.log.clear();
    EXPECT_FALSE(NOrb2RukHelpers::readSymbolConfigurationData(file, start, stop, depth, nullptr));
    EXPECT_EQ(std::vector<std::string>{message}, errors("translation"));
    // Here the outputs keep their 9, unlike a file that is read and found invalid, which leaves -1
    // in them.
    EXPECT_EQ(9, start);
    EXPECT_EQ(9, depth);
}

TEST_F(SymbolConfigTest, ReaderReportsAFileThatDoesNotParse) {
    write("<zon><symbol_data>");
    int start = 0, stop = 0, depth = 0;
    EXPECT_FALSE(NOrb2RukHelpers::readSymbolConfigurationData(file, start, stop, depth, nullptr));
    EXPECT_EQ(std::vector<std::string>{"ERROR Loading symbols configuration file: cannot parse "
                                       "file: " +
                                       file.string()},
              errors("translation"));
}

TEST_F(SymbolConfigTest, ReaderNeedsTheWorkingDirectory) {
    // The file exists and its full path is passed in, yet the reader still refuses to go on
    // without a working directory.
    host.text.erase("get wdir");
    write(document("<common start=\"1\" stop=\"1\" depth=\"1\"/>"));
    int start = 0, stop = 0, depth = 0;
    EXPECT_FALSE(NOrb2RukHelpers::readSymbolConfigurationData(file, start, stop, depth, nullptr));
    EXPECT_EQ(std::vector<std::string>{"ERROR Working directory has not been set."},
              errors("translation"));
    EXPECT_EQ(0, host.privateOpened);
}

TEST_F(SymbolConfigTest, GetLevels) {
    write(document("<common start=\"1\" stop=\"2\" depth=\"3\"/>"));
    int start = 7, stop = 7, depth = 7;
    EXPECT_TRUE(getSymbolPathLevels(start, stop, depth));
    EXPECT_EQ(1, start);
    EXPECT_EQ(2, stop);
    EXPECT_EQ(3, depth);

    // The bad level is set to -1, and the message names this step instead of the reader's own.
    write(document("<common start=\"1\" stop=\"x\" depth=\"3\"/>"));
    EXPECT_FALSE(getSymbolPathLevels(start, stop, depth));
    EXPECT_EQ(-1, stop);
    EXPECT_EQ(std::vector<std::string>{"ERROR Obtaining symbol path levels: invalid content of "
                                       "file, or file is incomplete: " +
                                       file.string()},
              errors("translation"));
}

TEST_F(SymbolConfigTest, GetLevelsWithoutFileAnswersZeros) {
    int start = 7, stop = 7, depth = 7;
    EXPECT_FALSE(getSymbolPathLevels(start, stop, depth));
    // A missing file gives zeros, which are also levels that can be set, so only the returned
    // false tells a caller that nothing was read.
    EXPECT_EQ(0, start);
    EXPECT_EQ(0, stop);
    EXPECT_EQ(0, depth);
    const std::vector<std::string> expected{
        "FATAL Configuration file does not exist:'" + file.string() + "'",
        "ERROR Obtaining symbol path levels: cannot parse file: " + file.string()};
    EXPECT_EQ(expected, errors("private"));
}

TEST_F(SymbolConfigTest, LevelStepsNeedTheLibraryLocation) {
    host.text.erase("get library location");
    int start = 7, stop = 7, depth = 7;
    EXPECT_FALSE(getSymbolPathLevels(start, stop, depth));
    EXPECT_FALSE(setSymbolPathLevels(1, 1, 1));
    const std::vector<std::string> expected{"ERROR Source library location has not been set.",
                                            "ERROR Source library location has not been set."};
    EXPECT_EQ(expected, errors("translation"));
    EXPECT_EQ(0, start);
}

TEST_F(SymbolConfigTest, SetLevelsKeepsTheRestOfTheDocument) {
    write(document("<common start=\"1\" stop=\"1\" depth=\"1\"/>"));
    // Zero is accepted, and so is a start above the stop, as in 5, 2, 1. The second pass rewrites
    // the file the first one left.
    for (const auto& levels : {std::vector<int>{0, 0, 0}, std::vector<int>{5, 2, 1}}) {
        EXPECT_TRUE(setSymbolPathLevels(levels[0], levels[1], levels[2]));
        int start = 9, stop = 9, depth = 9;
        std::list<TPartitionData> partitions;
        ASSERT_TRUE(
            NOrb2RukHelpers::readSymbolConfigurationData(file, start, stop, depth, &partitions));
        EXPECT_EQ(levels, (std::vector<int>{start, stop, depth}));
        ASSERT_EQ(2u, partitions.size());
        EXPECT_EQ("ANA", partitions.front().rename);
    }
    // After two rewrites the default element must still be there. The searched text stops before
    // the end of the tag, so how the tag is closed does not matter.
    const std::string text = slurp();
    EXPECT_NE(std::string::npos,
              text.find("<default file=\"symbol_data_mapping.xml\" id=\"default\""));
}

TEST_F(SymbolConfigTest, SetLevelsRefusals) {
    write(document("<common start=\"1\" stop=\"1\" depth=\"1\"/>"));
    const std::string before = slurp();
    // Each level on its own below zero.
    for (const std::vector<int>& levels :
         std::vector<std::vector<int>>{{-1, 1, 2}, {1, -1, 2}, {1, 1, -1}}) {
        host.log.clear();
        EXPECT_FALSE(setSymbolPathLevels(levels[0], levels[1], levels[2]));
        // A refused call leaves the file exactly as it was.
        EXPECT_EQ(before, slurp());
        EXPECT_EQ(std::vector<std::string>{"ERROR Setting symbol path levels: all levels should be "
                                           "positive numbers."},
                  errors("translation"))
            << levels[0] << "," << levels[1] << "," << levels[2];
    }

    // Setting levels needs an existing file to change; it does not create one.
    fs::remove(file);
    host.log.clear();
    EXPECT_FALSE(setSymbolPathLevels(1, 1, 1));
    EXPECT_FALSE(fs::exists(file));
    EXPECT_EQ(std::vector<std::string>{"ERROR Setting symbol path levels: cannot parse file: " +
                                       file.string()},
              errors("translation"));

    host.text.erase("get config");
    host.log.clear();
    EXPECT_FALSE(setSymbolPathLevels(1, 1, 1));
    EXPECT_EQ(std::vector<std::string>{"ERROR Setting symbol path levels: cannot obtain path to "
                                       "the configuration directory."},
              errors("translation"));
}

TEST_F(SymbolConfigTest, CatalogSymbolsOnly) {
    EXPECT_TRUE(setCatalogSymbolsOnly(false));
    EXPECT_EQ("0", host.settings["catalog symbols only"]);
    EXPECT_TRUE(setCatalogSymbolsOnly(true));
    EXPECT_EQ("1", host.settings["catalog symbols only"]);
    EXPECT_EQ(std::vector<std::string>{"DEBUG Setting catalog symbols only to: 1"},
              std::vector<std::string>{host.lines("private").back()});

    // Cleared first, so that an empty map afterwards proves the refused call stored nothing.
    host.settings.clear();
    host.text.erase("get wdir");
    EXPECT_FALSE(setCatalogSymbolsOnly(true));
    EXPECT_TRUE(host.settings.empty());
}

}  // namespace
