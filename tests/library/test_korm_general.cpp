/*
 * Checks how location map text turns into prefix entries, log messages and a table of variables.
 * Table cases are written to a file, and each file is read three times: with messages, without
 * them, and through the variable reader. Further tests read a stored file, read into containers
 * that already hold data, and try a file that does not exist. Entries and log lines are first
 * flattened to strings, so one comparison covers content, count and order.
 */
#include "library/korm_general.h"

#include "support/capture.h"
#include "support/library_fixtures.h"

#include <gtest/gtest.h>

#include <boost/filesystem.hpp>

#include <fstream>

namespace fs = boost::filesystem;
using NComponent::KormGeneral::readLocationMap;
using NComponent::KormGeneral::TLocationMap;

namespace {

const std::string DATA_DIR = std::string(ORB_TEST_DATA_DIR) + "/location_map";
// An absolute path that must not exist on the test machine. edge_cases.map holds the same text, so
// the two have to change together.
const std::string MISSING = "/no/such/orb2ruk/place";

// Level and message are joined, so a message logged at the wrong level fails the comparison just
// as a wrong text does.
std::vector<std::string> linesOf(const orb_test::CCapturingLogger& logger) {
    std::vector<std::string> lines;
    for (const orb_test::TLogLine& line : logger.lines)
        lines.push_back(line.level + " " + line.message);
    return lines;
}

// "<prefix>: <pathname> | <pathname>" per entry.
std::vector<std::string> render(const TLocationMap& map) {
    std::vector<std::string> out;
    // Entries come out in file order, and a prefix that has two blocks shows up twice. Nothing is
    // merged here.
    for (const auto& entry : map) {
        std::string line = entry.first + ":";
        // The first pathname follows a space and later ones follow " | ", so a prefix without
        // pathnames ends at its colon, as in "$A:".
        for (std::size_t i = 0; i < entry.second.size(); ++i)
            line += (i ? " | " : " ") + entry.second[i];
        out.push_back(line);
    }
    return out;
}

std::string orphaned(const std::string& line) {
    return "WARN Location map file: orphaned hard pathname: " + line;
}
std::string missing(const std::string& prefix, const std::string& line) {
    return "WARN Location map file: for the soft prefix: " + prefix +
           " the following hard pathname does not exist in the filesystem: " + line;
}
// Expected once for each pathname after the first in a block, so three pathnames give two of
// these. The double blank in "to  the" is part of the expected text.
std::string several(const std::string& prefix) {
    return "INFO Location map file: more than one hard pathname assigned to  the following soft "
           "prefix: " +
           prefix;
}
std::string none(const std::string& prefix) {
    return "INFO Location map file: no hard pathnames have been assigned to  the following soft "
           "prefix: " +
           prefix;
}

using LocationMapTest = orb_test::CLocationMapTest;

// One file content with the results of both readers.
struct TMapCase {
    const char* name;
    std::string content;
    std::vector<std::string> entries;   // render()
    std::vector<std::string> messages;  // verbose, after the reading info
    // The last pathname of the last block wins. "$A", "/", "$A" gives an empty value, because the
    // second block has no pathname.
    std::map<std::string, std::string> variables;
};

// The absence of "does not exist" warnings for "/" and "/tmp" relies on both being present on the
// test machine. In the header case "TVX_LOCATION_MAP_12xyz" is skipped because a digit follows the
// last underscore, while "TVX_LOCATION_MAP_" is kept as a pathname.
const TMapCase MAP_CASES[] = {
    {"a prefix line ignores the path after the prefix",
     "$A /on/the/prefix/line\n/\n",
     {"$A: /"},
     {},
     {{"$A", "/"}}},
    {"a lone dollar is a pathname: orphaned before a prefix, kept after one",
     "$\n$A\n$\n",
     {"$A: $"},
     {orphaned("$"), missing("$A", "$")},
     {{"$A", "$"}}},
    {"header test is case-sensitive and needs a digit",
     "$A\ntvx_location_map_1\nTVX_LOCATION_MAP_\nTVX_LOCATION_MAP_12xyz\n",
     {"$A: tvx_location_map_1 | TVX_LOCATION_MAP_"},
     {missing("$A", "tvx_location_map_1"), missing("$A", "TVX_LOCATION_MAP_"), several("$A")},
     {{"$A", "TVX_LOCATION_MAP_"}}},
    {"comments after trimming; a later '#' belongs to the pathname; blanks kept inside",
     "$A\n   # a note\n/x#1 and more  \n\t\n",
     {"$A: /x#1 and more"},
     {missing("$A", "/x#1 and more")},
     {{"$A", "/x#1 and more"}}},
    {"the same prefix in two blocks",
     "$A\n/\n$B\n/\n$A\n/tmp\n/\n",
     {"$A: /", "$B: /", "$A: /tmp | /"},
     {several("$A")},
     {{"$A", "/"}, {"$B", "/"}}},
    {"a second block without pathname maps to empty",
     "$A\n/\n$A\n",
     {"$A: /", "$A:"},
     {none("$A")},
     {{"$A", ""}}},
    {"a third pathname gives a second info",
     "$A\n/\n/tmp\n/\n",
     {"$A: / | /tmp | /"},
     {several("$A"), several("$A")},
     {{"$A", "/"}}},
    {"carriage returns and surrounding white space are not part of a line",
     "  $A  \r\n\t/tmp \r\n",
     {"$A: /tmp"},
     {},
     {{"$A", "/tmp"}}},
    {"empty file", "", {}, {}, {}},
    {"comments and headers only", "# x\nTVX_LOCATION_MAP_1\n\n", {}, {}, {}},
};

}  // namespace

TEST_F(LocationMapTest, LinesToEntriesMessagesAndVariables) {
    for (const TMapCase& c : MAP_CASES) {
        SCOPED_TRACE(c.name);
        const fs::path file = put(c.content);
        TLocationMap entries;
        orb_test::CCapturingLogger logger;
        ASSERT_TRUE(readLocationMap(entries, file, true, logger));
        EXPECT_EQ(c.entries, render(entries));
        // The first message holds the path of the file, which is known only at run time, so it is
        // added here and not in the table.
        std::vector<std::string> expected = {"INFO Reading location map file: " + file.string()};
        expected.insert(expected.end(), c.messages.begin(), c.messages.end());
        EXPECT_EQ(expected, linesOf(logger));

        // With the flag off even the orphan and missing-path warnings must stay away, while the
        // entries remain the same.
        TLocationMap quiet;
        orb_test::CCapturingLogger silent;
        ASSERT_TRUE(readLocationMap(quiet, file, false, silent));
        EXPECT_EQ(c.entries, render(quiet));
        EXPECT_TRUE(silent.lines.empty());

        NComponent::TLocationVariableMap variables;
        ASSERT_TRUE(NComponent::readLocationMapVariables(variables, file));
        EXPECT_EQ(c.variables, variables);
    }
}

TEST_F(LocationMapTest, EdgeCaseFile) {
    const fs::path file = DATA_DIR + "/edge_cases.map";
    TLocationMap entries;
    orb_test::CCapturingLogger logger;
    ASSERT_TRUE(readLocationMap(entries, file, true, logger));
    EXPECT_EQ((std::vector<std::string>{"$A: / | " + MISSING, "$B:"}), render(entries));
    EXPECT_EQ((std::vector<std::string>{
                  "INFO Reading location map file: " + file.string(),
                  orphaned("/orphaned/before/any/prefix"),
                  missing("$A", MISSING),
                  several("$A"),
                  none("$B"),
              }),
              linesOf(logger));

    NComponent::TLocationVariableMap variables;
    ASSERT_TRUE(NComponent::readLocationMapVariables(variables, file));
    // The variable reader takes the last pathname whether it exists or not: "$A" gets the missing
    // path and not "/".
    EXPECT_EQ((NComponent::TLocationVariableMap{{"$A", MISSING}, {"$B", ""}}), variables);
}

TEST_F(LocationMapTest, ReadersAppend) {
    const fs::path file = put("$A\n/\n");
    TLocationMap entries;
    orb_test::CCapturingLogger logger;
    ASSERT_TRUE(readLocationMap(entries, file, false, logger));
    // The second call adds to the list and does not look for a prefix that is already there, hence
    // two equal entries.
    ASSERT_TRUE(readLocationMap(entries, file, false, logger));
    EXPECT_EQ((std::vector<std::string>{"$A: /", "$A: /"}), render(entries));

    // The variable map is updated by key: "$A" changes from "old" to "/", and "$KEEP", which the
    // file does not name, stays.
    NComponent::TLocationVariableMap variables{{"$KEEP", "x"}, {"$A", "old"}};
    ASSERT_TRUE(NComponent::readLocationMapVariables(variables, file));
    EXPECT_EQ((NComponent::TLocationVariableMap{{"$KEEP", "x"}, {"$A", "/"}}), variables);
}

TEST_F(LocationMapTest, MissingFile) {
    const fs::path file = dir / "absent.map";
    TLocationMap entries;
    orb_test::CCapturingLogger logger;
    // An unreadable file is logged as an error even though the verbose flag is off.
    EXPECT_FALSE(readLocationMap(entries, file, false, logger));
    EXPECT_EQ((std::vector<std::string>{"ERROR Location map file: cannot read the file: " +
                                        file.string()}),
              linesOf(logger));
    NComponent::TLocationVariableMap variables;
    EXPECT_FALSE(NComponent::readLocationMapVariables(variables, file));
    EXPECT_TRUE(variables.empty());
}
