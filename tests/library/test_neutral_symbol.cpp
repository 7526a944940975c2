#include "library/neutral_symbol.h"

#include <gtest/gtest.h>

#include <boost/filesystem.hpp>

#include <fstream>

#include <string>
#include <vector>

using zon_common::COrb2rukSymbolNeutralHandler;

namespace {

const std::string DATA_DIR = std::string(ORB_TEST_DATA_DIR) + "/neutral_symbol";
using V = std::vector<std::string>;

TEST(NeutralSymbol, ReadsSingleAndListKeys) {
    COrb2rukSymbolNeutralHandler handler;
    ASSERT_TRUE(handler.parse(DATA_DIR + "/nand.neut"));
    EXPECT_EQ(handler.getSymbol(), "second  name");  // the last line wins, inner blanks kept
    EXPECT_EQ(handler.getRefdesValue(), "U?");
    EXPECT_EQ(handler.getUnitName(), "mil");
    EXPECT_EQ(handler.getPinSpacing(), "100 mil");
    EXPECT_EQ(handler.getBodyProperties(), (V{"VALUE", ""}));  // an empty value is kept
    EXPECT_EQ(handler.getPinProperties(), (V{"PIN_TYPE"}));
    // "#" inside a value is no comment; lower-case keys and others are ignored.
    EXPECT_EQ(handler.getPinNames(), (V{"A#1", "B", "B"}));
}

TEST(NeutralSymbol, SecondFileKeepsWhatItDoesNotSet) {
    COrb2rukSymbolNeutralHandler handler;
    ASSERT_TRUE(handler.parse(DATA_DIR + "/nand.neut"));
    ASSERT_TRUE(handler.parse(DATA_DIR + "/other.neut"));
    EXPECT_EQ(handler.getSymbol(), "other");
    EXPECT_EQ(handler.getUnitName(), "mil");
    EXPECT_EQ(handler.getPinNames(), (V{"A#1", "B", "B", "C"}));
}

// Lines end with LF or CR LF; the last one may have no line end at all;
// blank lines say nothing, tabs separate as blanks do, and a NUL inside a
// value is kept as it comes.
TEST(NeutralSymbol, LineEndsAsTheyCome) {
    const boost::filesystem::path file =
        boost::filesystem::temp_directory_path() /
        boost::filesystem::unique_path("orb-neutral-%%%%%%%%.neut");
    {
        std::ofstream out(file.string(), std::ios::binary);
        out << "SYMBOL crlf\r\n\r\n\nPIN_NAME A" << std::string(1, '\0') << "B\r\n"
            << " \t \nPIN_PROPERTY\tX \t\nUNIT_NAME mm\nPIN_SPACING  2.54 ";
    }
    COrb2rukSymbolNeutralHandler handler;
    EXPECT_TRUE(handler.parse(file));
    boost::filesystem::remove(file);
    EXPECT_EQ(handler.getSymbol(), "crlf");
    EXPECT_EQ(handler.getPinNames(), (V{std::string("A\0B", 3)}));
    EXPECT_EQ(handler.getPinProperties(), (V{"X"}));
    EXPECT_EQ(handler.getUnitName(), "mm");
    EXPECT_EQ(handler.getPinSpacing(), "2.54");
}

TEST(NeutralSymbol, UnreadableFileLeavesTheFieldsAlone) {
    COrb2rukSymbolNeutralHandler handler;
    ASSERT_TRUE(handler.parse(DATA_DIR + "/other.neut"));
    EXPECT_FALSE(handler.parse(DATA_DIR + "/no_such.neut"));
    EXPECT_FALSE(handler.parse(DATA_DIR));  // a directory is no file
    EXPECT_EQ(handler.getSymbol(), "other");
    EXPECT_EQ(handler.getPinNames(), (V{"C"}));
}

}  // namespace
