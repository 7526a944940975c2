// Files written back after a read: the keyword trees and symbol lists of the
// test data keep their text once written, and a large list in the written
// form comes back byte for byte.

#include "library/jxf.h"
#include "library/symbol_list.h"

#include <gtest/gtest.h>

#include <boost/filesystem.hpp>

#include <fstream>
#include <sstream>
#include <string>

namespace {

namespace fs = boost::filesystem;
using zon_common::JXFHandler::JXFManager;
using zon_common::symbol::CSymbolList;

std::string treeText(const std::string& text) {
    JXFManager tree(nullptr);
    std::istringstream in(text);
    tree.getRoot()->parseStream(in);
    std::ostringstream out;
    tree.getRoot()->writeTree(out);
    return out.str();
}

std::string listText(const std::string& text) {
    CSymbolList list(nullptr);
    std::istringstream in(text);
    list.load(in);
    std::ostringstream out;
    list.write(out);
    return out.str();
}

TEST(RoundTrip, WrittenTestDataReadsBackToTheSameText) {
    for (const char* area : {"jxf", "symbol_list", "neutral_symbol", "e2e"}) {
        const fs::path dir = fs::path(ORB_TEST_DATA_DIR) / area;
        for (fs::recursive_directory_iterator it(dir), end; it != end; ++it) {
            if (!fs::is_regular_file(it->status()))
                continue;
            std::ifstream in(it->path().string(), std::ios::binary);
            std::ostringstream content;
            content << in.rdbuf();
            const std::string tree = treeText(content.str());
            EXPECT_EQ(treeText(tree), tree) << it->path();
            const std::string list = listText(content.str());
            EXPECT_EQ(listText(list), list) << it->path();
        }
    }
}

TEST(RoundTrip, LargeListInTheWrittenFormComesBackUnchanged) {
    std::string text;
    for (int i = 0; i < 100000; ++i) {
        const std::string n = std::to_string(i);
        text += ".QO_SYMBOL_PATH /libs/qo/group" + std::to_string(i % 100) + "/symbol_" + n + "\n";
        text += "..CATALOG catalog_" + std::to_string(i % 20) + "\n";
        text += "...TVX_PART \"PART-" + n + " 0805\"\n";
        text += "....TVX_COMP COMP_" + n + "\n";
        text += ".....TVX_SYMBOL symbol_" + n + "\n";
        text += "......LOGIC_PIN_MAP \n.......QO_PIN D\n.......VY_PIN D[0:7]\n";
        text += "......LOGIC_PIN_MAP \n.......QO_PIN A\n.......VY_PIN A[0:3]\n";
        text += "......NAME_POSTFIX _1\n";
        // Further values stand on lines of their own, padded by the level
        // and the keyword, and a blank line ends them.
        if (i % 1000 == 0)
            text += "......MORE first" + std::string(11, ' ') + "\nsecond" + std::string(11, ' ') + "\n\n";
    }
    CSymbolList list(nullptr);
    std::istringstream in(text);
    ASSERT_TRUE(list.load(in));
    EXPECT_EQ(list.size(), 100000u);
    std::ostringstream out;
    list.write(out);
    EXPECT_TRUE(out.str() == text);  // not printed: 28 MB
}

}  // namespace
