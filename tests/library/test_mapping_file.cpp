/*
 * Checks the reader that turns mapping file text into symbols with pins, and the helper that
 * splits comma lists. Each table case runs as a test of its own: its content is written to a fresh
 * directory, read back, and the result and warnings are compared as lines of text. The two plain
 * tests at the end cover the splitting, reading two files into one record, and a file that cannot
 * be opened. Faulty lines lead to warnings and still a successful read; only the unopened file
 * makes the reader return false.
 */
#include "library/mapping_file.h"

#include "support/capture.h"

#include <gtest/gtest.h>

#include <boost/filesystem.hpp>

#include <fstream>

namespace fs = boost::filesystem;
namespace MF = NComponent::MappingFile;

namespace {

const std::string DATA_DIR = std::string(ORB_TEST_DATA_DIR) + "/mapping";

// "SYMBOL name second [o1|o2|o3]" and "  PIN name [n1,n2] swap" lines.
std::vector<std::string> dump(const MF::MappingFile& file) {
    std::vector<std::string> lines;
    for (const MF::Symbol& symbol : file.symbols) {
        // All three options are printed, so unset ones show as empty places between the bars:
        // "[COMP1||]".
        lines.push_back("SYMBOL " + symbol.name + " " + symbol.second + " [" + symbol.option1 +
                        "|" + symbol.option2 + "|" + symbol.option3 + "]");
        for (const MF::Pin& pin : symbol.pins) {
            std::string numbers;
            for (std::size_t i = 0; i < pin.numbers.size(); ++i)
                numbers += (i ? "," : "") + pin.numbers[i];
            // A pin without a swap code leaves a blank at the end of its line, which the expected
            // texts repeat: "  PIN p [1] ".
            lines.push_back("  PIN " + pin.name + " [" + numbers + "] " + pin.swapCode);
        }
    }
    return lines;
}

std::vector<std::string> linesOf(const orb_test::CCapturingLogger& logger) {
    std::vector<std::string> lines;
    for (const orb_test::TLogLine& line : logger.lines)
        lines.push_back(line.level + " " + line.message);
    return lines;
}

struct TMappingCase {
    // Also serves as the test name, so it must be unique and hold only letters, digits and
    // underscores.
    const char* name;
    std::string content;
    std::vector<std::string> portions;
    // Warnings as "<line>: <text>"; the reader's prefix and file are added.
    std::vector<std::string> warnings;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the case name in place of
// the bytes of the struct.
void PrintTo(const TMappingCase& c, std::ostream* out) { *out << c.name; }

std::string orphaned() { return "orphaned pin entry found"; }
std::string noSwap() { return "pin swap code has not been specified for a pin"; }
std::string twoSwaps() { return "more than one pin swap code has been specified for a pin"; }
std::string unknown(const std::string& line) {
    return "unknown keyword found in entry: '" + line + "'";
}

class MappingFileTest : public ::testing::TestWithParam<TMappingCase> {
protected:
    void SetUp() override {
        // The percent signs are replaced by random hex digits, so tests running at the same time
        // do not share a directory.
        dir = fs::temp_directory_path() / fs::unique_path("orb-mapping-%%%%-%%%%");
        fs::create_directories(dir);
    }
    void TearDown() override {
        // With an error code the removal reports a failure there instead of throwing out of the
        // clean-up.
        boost::system::error_code error;
        fs::remove_all(dir, error);
    }
    fs::path dir;
};

TEST_P(MappingFileTest, ReadsPortionsAndWarns) {
    const TMappingCase& c = GetParam();
    const fs::path file = dir / "part.map";
    {
        // Binary mode keeps "\r\n" as written on all platforms. The enclosing block closes the
        // stream, so the content is on disk before the reader opens the file.
        std::ofstream out(file.string(), std::ios::binary);
        out << c.content;
    }
    orb_test::CCapturingLogger logger;
    MF::MappingFile result;
    EXPECT_TRUE(MF::readMappingFile(result, file, logger));
    EXPECT_EQ(dump(result), c.portions);

    std::vector<std::string> expected;
    for (const std::string& warning : c.warnings) {
        const std::string::size_type colon = warning.find(": ");
        expected.push_back("WARN Reading mapping file: " + warning.substr(colon + 2) + " at line " +
                           warning.substr(0, colon) + " in file: " + file.string());
    }
    EXPECT_EQ(linesOf(logger), expected);
}

// A pin belongs to the portion that is open at its line. Recognised but ignored entries such as
// "BLOCK x y" close the portion, so a later pin is orphaned; a line with the wrong number of
// words, such as "BLOCK x y z", is unknown and leaves it open. Line numbers start at 1 and count
// comments and empty lines.
const TMappingCase MAPPING_CASES[] = {
    {"portion_pins_and_an_orphan",
     "SYMBOL U1 A 'COMP1'\nPIN CLK 1,2 S1\nSUBSYMBOL\nPIN X 3 S\n",
     {"SYMBOL U1 A [COMP1||]", "  PIN CLK [1,2] S1"},
     {"4: " + orphaned()}},
    {"keywords_in_any_case",
     "symbol a b\nPiN p 1 s\nsubsymbol\npin q 2 s\n",
     {"SYMBOL a b [||]", "  PIN p [1] s"},
     {"4: " + orphaned()}},
    {"quotes_around_name_numbers_and_swap_code",
     "SYMBOL a b\nPIN 'p' \"1,2\" \"s\"\n",
     {"SYMBOL a b [||]", "  PIN p [1,2] s"},
     {}},
    {"missing_and_extra_swap_codes",
     "SYMBOL a b\nPIN p 1\nPIN q 2 s1 s2\n",
     {"SYMBOL a b [||]", "  PIN p [1] ", "  PIN q [2] s1"},
     {"2: " + noSwap(), "3: " + twoSwaps()}},
    {"first_three_options_kept",
     "SYMBOL a b \"o1\" o2 'o3' o4\nSYMBOL c d\n",
     {"SYMBOL a b [o1|o2|o3]", "SYMBOL c d [||]"},
     {}},
    {"unrecognised_lines_leave_the_portion_open",
     "SYMBOL a b\nSYMBOL onlyone\nBLOCK x y z\nCOMMON x y z\nFOO bar\nPIN p 1 s\n",
     {"SYMBOL a b [||]", "  PIN p [1] s"},
     {"2: " + unknown("SYMBOL onlyone"), "3: " + unknown("BLOCK x y z"),
      "4: " + unknown("COMMON x y z"), "5: " + unknown("FOO bar")}},
    {"every_ignored_entry_closes_the_portion",
     "SYMBOL a b\nBLOCK x y\nPIN p 1 s\n"
     "SYMBOL c d\nSUBPIN x y\nPIN p 1 s\n"
     "SYMBOL e f\nCOMMON x y\nPIN p 1 s\n"
     "SYMBOL g h\nPINSET x y z\nPIN p 1 s\n"
     "SYMBOL i j\nPOWER x y\nPIN p 1 s\n"
     "SYMBOL k l\nUNATTPHY x\nPIN p 1 s\n",
     {"SYMBOL a b [||]", "SYMBOL c d [||]", "SYMBOL e f [||]", "SYMBOL g h [||]", "SYMBOL i j [||]",
      "SYMBOL k l [||]"},
     {"3: " + orphaned(), "6: " + orphaned(), "9: " + orphaned(), "12: " + orphaned(),
      "15: " + orphaned(), "18: " + orphaned()}},
    {"hash_anywhere_skips_the_line_but_counts",
     "SYMBOL a b\nPIN p 1 s # note\n# c\nFOO\n",
     {"SYMBOL a b [||]"},
     {"4: " + unknown("FOO")}},
    {"blanks_crlf_and_empty_lines",
     "\r\n  SYMBOL\ta  b  \r\n\t PIN  p  1,2,3  s \r\n\r\n",
     {"SYMBOL a b [||]", "  PIN p [1,2,3] s"},
     {}},
    {"empty_file", "", {}, {}},
    {"comments_only", "# one\n   # two\n", {}, {}},
};

INSTANTIATE_TEST_SUITE_P(Grammar, MappingFileTest, ::testing::ValuesIn(MAPPING_CASES),
                         [](const ::testing::TestParamInfo<TMappingCase>& test) {
                             return std::string(test.param.name);
                         });

TEST(MappingFile, SeveralNumbersAndTheCommaList) {
    EXPECT_FALSE(MF::Pin("p", {"1"}, "").hasSeveralNumbers());
    EXPECT_TRUE(MF::Pin("p", {"1", "2"}, "").hasSeveralNumbers());
    using V = std::vector<std::string>;
    EXPECT_EQ(MF::splitCommaList("1,2,3"), (V{"1", "2", "3"}));
    // Empty pieces at the front and in the middle are kept, but a comma at the very end adds none:
    // "1,2," gives two pieces.
    EXPECT_EQ(MF::splitCommaList(",1"), (V{"", "1"}));
    EXPECT_EQ(MF::splitCommaList("1,,2"), (V{"1", "", "2"}));
    EXPECT_EQ(MF::splitCommaList("1,2,"), (V{"1", "2"}));
    EXPECT_EQ(MF::splitCommaList(""), V{});
}

TEST(MappingFile, TwoFilesIntoOneRecordAndAMissingFile) {
    orb_test::CCapturingLogger logger;
    MF::MappingFile result;
    ASSERT_TRUE(MF::readMappingFile(result, DATA_DIR + "/sample.map", logger));
    // The same record is passed again, so the symbol of the second file is expected after the two
    // of the first.
    ASSERT_TRUE(MF::readMappingFile(result, DATA_DIR + "/second.map", logger));
    EXPECT_EQ(dump(result),
              (std::vector<std::string>{"SYMBOL U1A gate [U1||]", "  PIN A [1,14] AB",
                                        "  PIN Y [3] ", "SYMBOL U1B gate [U2||]", "  PIN A [4] AB",
                                        "SYMBOL R res [||]", "  PIN 1 [1] 1"}));
    EXPECT_EQ(linesOf(logger),
              std::vector<std::string>{"WARN Reading mapping file: pin swap code has not been "
                                       "specified for a pin at line 4 in file: " +
                                       DATA_DIR + "/sample.map"});

    const std::string missing = DATA_DIR + "/no_such.map";
    EXPECT_FALSE(MF::readMappingFile(result, missing, logger));
    // The logger still holds the warning from the first file, so only its last line is compared.
    EXPECT_EQ(linesOf(logger).back(),
              "ERROR Reading mapping file: cannot open mapping file for reading: " + missing);
    // The failed read must leave the three symbols of the earlier files in place.
    EXPECT_EQ(result.symbols.size(), 3u);
}

}  // namespace
