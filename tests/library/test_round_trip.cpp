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

// Lines that hold a keyword: past blanks and tabs they begin with a dot.
// With a keyword given, only its lines at level one count.
std::size_t keywordLines(const std::string& text, const std::string& keyword = std::string()) {
    std::size_t count = 0;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        const std::size_t start = line.find_first_not_of(" \t");
        if (start == std::string::npos || line[start] != '.')
            continue;
        if (keyword.empty() || line.compare(start, keyword.size() + 2, "." + keyword + " ") == 0 ||
            line.compare(start, keyword.size() + 2, "." + keyword + "\t") == 0)
            ++count;
    }
    return count;
}

struct TParsedTree {
    bool parsed;
    std::string text;
    std::size_t keywordLines;
};

TParsedTree treeText(const std::string& text) {
    JXFManager tree(nullptr);
    std::istringstream in(text);
    const bool parsed = tree.getRoot()->parseStream(in);
    std::ostringstream out;
    tree.getRoot()->writeTree(out);
    return {parsed, out.str(), keywordLines(out.str())};
}

struct TParsedList {
    bool loaded;
    std::size_t entries;
    std::string text;
};

TParsedList listText(const std::string& text) {
    CSymbolList list(nullptr);
    std::istringstream in(text);
    const bool loaded = list.load(in);
    std::ostringstream out;
    list.write(out);
    return {loaded, list.size(), out.str()};
}

TEST(RoundTrip, WrittenTestDataReadsBackToTheSameText) {
    // The neutral symbols are files of another format: they only must not
    // change once written.
    const struct {
        const char* area;
        bool holdsKeywordTrees;
    } areas[] = {{"jxf", true}, {"symbol_list", true}, {"neutral_symbol", false}, {"e2e", true}};
    for (const auto& area : areas) {
        const fs::path dir = fs::path(ORB_TEST_DATA_DIR) / area.area;
        std::size_t parsedKeywords = 0;
        for (fs::recursive_directory_iterator it(dir), end; it != end; ++it) {
            if (!fs::is_regular_file(it->status()))
                continue;
            std::ifstream in(it->path().string(), std::ios::binary);
            std::ostringstream content;
            content << in.rdbuf();
            // Every keyword line of a file the parser takes is a node of the
            // tree written back, and every symbol path at level one an entry
            // of the list.
            const TParsedTree tree = treeText(content.str());
            if (tree.parsed) {
                EXPECT_EQ(tree.keywordLines, keywordLines(content.str())) << it->path();
            }
            EXPECT_EQ(treeText(tree.text).text, tree.text) << it->path();
            parsedKeywords += tree.keywordLines;
            const TParsedList list = listText(content.str());
            if (list.loaded) {
                EXPECT_EQ(list.entries, keywordLines(content.str(), "QO_SYMBOL_PATH"))
                    << it->path();
            }
            EXPECT_EQ(listText(list.text).text, list.text) << it->path();
        }
        EXPECT_EQ(parsedKeywords > 0, area.holdsKeywordTrees) << area.area;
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
            text += "......MORE first" + std::string(11, ' ') + "\nsecond" + std::string(11, ' ') +
                    "\n\n";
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
