/*
 * Checks assignNamePostfixes, which copies a symbol list and gives each catalog use a postfix
 * "_<n>". Numbers run in list order for each base name, made of the directory levels at the given
 * depth and the symbol name, and skip those that would produce the name of another symbol in the
 * list. Input lists are parsed from text. Results are compared as a short summary from postfixes()
 * or as the full text from written().
 */
#include "symbols/symbols_postfix.h"

#include "support/capture.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace sym = zon_common::symbol;
using NComponent::assignNamePostfixes;
using NComponent::CJxfSymbolIterator;

namespace {

// Uses EXPECT_TRUE because the ASSERT macros need a function returning void; after a parse failure
// the test goes on with what was read.
sym::CSymbolList load(const std::string& text, orb_test::CCapturingLogger& logger) {
    sym::CSymbolList list(&logger);
    std::istringstream in(text);
    EXPECT_TRUE(list.load(in));
    return list;
}

// "<symbol>:<postfix>" per use, uses of one entry joined with ",", entries with ";".
std::string postfixes(const sym::CSymbolList& list) {
    std::string out;
    for (const sym::CSymbolEntry& entry : list) {
        if (!out.empty())
            out += ";";
        out += entry.getName() + "=";
        bool first = true;
        // The wildcards select all uses below the entry. One without a postfix shows just its
        // symbol value.
        for (CJxfSymbolIterator use = CJxfSymbolIterator::begin(entry, "*", "*", "*", "*");
             use.isValid(); CJxfSymbolIterator::next(use)) {
            out += (first ? "" : ",") + use.symbol->getValue(0) + use.getNamePostfix();
            first = false;
        }
    }
    return out;
}

// The full text also shows where a line stands among its siblings, which the summary from
// postfixes() does not.
std::string written(const sym::CSymbolList& list) {
    std::ostringstream out;
    list.write(out);
    return out.str();
}

// An entry with `uses` catalog uses: catalog c, parts p1, p2, ..., component
// x, symbol s.
std::string entry(const std::string& path, int uses = 0) {
    std::string text = ".QO_SYMBOL_PATH " + path + "\n";
    if (uses > 0)
        text += "..CATALOG c\n";
    for (int n = 1; n <= uses; ++n)
        text += "...TVX_PART p" + std::to_string(n) + "\n....TVX_COMP x\n.....TVX_SYMBOL s\n";
    return text;
}

// depth is the number of directory levels that go into the base name; expected is in the format of
// postfixes().
struct TPostfixCase {
    const char* name;
    int depth;
    std::string list;
    const char* expected;
};

TEST(NamePostfixes, Numbering) {
    // In the third case the base name is analog_opamp and the list already holds analog_opamp_1,
    // so the two uses get 2 and 3. Dots are replaced before comparing: r.5 and r_5 share the base
    // analog_r_5, r_5_1 blocks number 1, r.5 takes 2 and 3, and r_5 goes on with 4.
    const TPostfixCase cases[] = {
        {"no uses", 1, entry("/lib/analog/opamp"), "opamp="},
        {"two uses, nothing in the way", 1, entry("/lib/analog/opamp", 2), "opamp=s_1,s_2"},
        {"a symbol named opamp_1 takes the first number", 1,
         entry("/lib/analog/opamp", 2) + entry("/lib/analog/opamp_1"), "opamp=s_2,s_3;opamp_1="},
        {"the taken name may come later in the list and have uses itself", 1,
         entry("/lib/analog/opamp", 3) + entry("/lib/analog/opamp_2", 1) +
             entry("/lib/analog/opamp_4"),
         "opamp=s_1,s_3,s_5;opamp_2=s_1;opamp_4="},
        {"one base name in two directories shares its numbers", 1,
         entry("/x/analog/op", 2) + entry("/y/analog/op", 2), "op=s_1,s_2;op=s_3,s_4"},
        {"at depth 2 the directories differ", 2,
         entry("/x/analog/op", 1) + entry("/y/analog/op", 1), "op=s_1;op=s_1"},
        {"dots become underscores in the names, not in the postfix", 1,
         entry("/lib/analog/r.5", 2) + entry("/lib/analog/r_5_1") + entry("/lib/analog/r_5", 1),
         "r.5=s_2,s_3;r_5_1=;r_5=s_4"},
        {"names compare with letter case", 1, entry("/lib/analog/A", 1) + entry("/lib/analog/a_1"),
         "A=s_1;a_1="},
        {"a name that ends in _<n> numbers on from its own name", 1,
         entry("/lib/analog/opamp_1", 2) + entry("/lib/analog/opamp", 1),
         "opamp_1=s_1,s_2;opamp=s_2"},
        {"uses in several catalogs, depth first", 0,
         ".QO_SYMBOL_PATH /lib/analog/opamp\n..CATALOG c\n...TVX_PART p\n....TVX_COMP x\n"
         ".....TVX_SYMBOL s\n.....TVX_SYMBOL t\n..CATALOG d\n...TVX_PART q\n....TVX_COMP y\n"
         ".....TVX_SYMBOL u\n",
         "opamp=s_1,t_2,u_3"},
    };
    for (const auto& c : cases) {
        orb_test::CCapturingLogger logger;
        const sym::CSymbolList read = load(c.list, logger);
        sym::CSymbolList result(&logger);
        assignNamePostfixes(read, c.depth, result);
        EXPECT_EQ(c.expected, postfixes(result)) << c.name;
        EXPECT_TRUE(logger.lines.empty()) << c.name;
    }
}

// The old _9 neither survives nor affects the numbering, which starts at 1. The first use gets its
// new value where the old line stood; the second had none, so its line goes after the pin map.
TEST(NamePostfixes, ReplacesAnOldPostfixAndAddsANewOneLast) {
    orb_test::CCapturingLogger logger;
    const sym::CSymbolList read = load(
        ".QO_SYMBOL_PATH /lib/analog/opamp\n..CATALOG c\n...TVX_PART p\n....TVX_COMP x\n"
        ".....TVX_SYMBOL s\n......NAME_POSTFIX _9\n......LOGIC_PIN_MAP\n.......QO_PIN A\n"
        ".......VY_PIN 1\n...TVX_PART q\n....TVX_COMP x\n.....TVX_SYMBOL s\n......LOGIC_PIN_MAP\n"
        ".......QO_PIN B\n.......VY_PIN 2\n",
        logger);
    sym::CSymbolList result(&logger);
    assignNamePostfixes(read, 1, result);
    sym::CSymbolList expected = load(
        ".QO_SYMBOL_PATH /lib/analog/opamp\n..CATALOG c\n...TVX_PART p\n....TVX_COMP x\n"
        ".....TVX_SYMBOL s\n......NAME_POSTFIX _1\n......LOGIC_PIN_MAP\n.......QO_PIN A\n"
        ".......VY_PIN 1\n...TVX_PART q\n....TVX_COMP x\n.....TVX_SYMBOL s\n......LOGIC_PIN_MAP\n"
        ".......QO_PIN B\n.......VY_PIN 2\n......NAME_POSTFIX _2\n",
        logger);
    EXPECT_EQ(written(expected), written(result));
    // The list read keeps its own tree.
    EXPECT_EQ("opamp=s_9,s", postfixes(read));
}

// Postfixes already present must not count as taken names, or a second run would number on from
// the first and change the text.
TEST(NamePostfixes, SameResultOnTheListItWrote) {
    orb_test::CCapturingLogger logger;
    // With 7 blocked by opamp_7, fifty uses take 1 to 6 and 8 to 51. The two searches below look
    // for the gap and for the last number.
    std::string text = entry("/lib/analog/opamp", 50);
    text += entry("/lib/analog/opamp_7", 1);
    const sym::CSymbolList read = load(text, logger);
    sym::CSymbolList once(&logger);
    assignNamePostfixes(read, 1, once);
    sym::CSymbolList twice(&logger);
    assignNamePostfixes(once, 1, twice);
    EXPECT_EQ(written(once), written(twice));
    const std::string names = postfixes(once);
    EXPECT_NE(std::string::npos, names.find("s_6,s_8,")) << names;
    EXPECT_NE(std::string::npos, names.find(",s_51;opamp_7=s_1")) << names;
}

}  // namespace
