// Keyword lines with nothing after the keyword hold no value: a catalog use
// under such a line is no use, and a pin map with such a pin adds no pin.
#include "library/symbol_list.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

using NComponent::CJxfSymbolIterator;
using zon_common::symbol::CSymbolList;

// The uses of the first entry of `text` as "catalog/part/comp/symbol".
std::vector<std::string> usesOf(const std::string& text) {
    CSymbolList list(nullptr);
    std::istringstream in(text);
    EXPECT_TRUE(list.load(in));
    std::vector<std::string> uses;
    if (list.empty())
        return uses;
    for (CJxfSymbolIterator it = CJxfSymbolIterator::begin(*list.begin(), "*", "*", "*", "*");
         it.isValid(); CJxfSymbolIterator::next(it))
        uses.push_back(it.catalog->getValue(0) + "/" + it.part->getValue(0) + "/" +
                       it.comp->getValue(0) + "/" + it.symbol->getValue(0));
    return uses;
}

TEST(SymbolUses, AValuelessNodeOfTheChainMakesNoUse) {
    const struct {
        const char* name;
        const char* chain;
    } cases[] = {
        {"catalog", "..CATALOG\n...TVX_PART P\n....TVX_COMP C\n.....TVX_SYMBOL S\n"},
        {"part", "..CATALOG c\n...TVX_PART\n....TVX_COMP C\n.....TVX_SYMBOL S\n"},
        {"comp", "..CATALOG c\n...TVX_PART P\n....TVX_COMP   \n.....TVX_SYMBOL S\n"},
        {"symbol", "..CATALOG c\n...TVX_PART P\n....TVX_COMP C\n.....TVX_SYMBOL\n"},
    };
    for (const auto& c : cases) {
        const std::string text = std::string(".QO_SYMBOL_PATH /lib/a/s\n") + c.chain +
                                 "..CATALOG ok\n...TVX_PART P\n....TVX_COMP C\n.....TVX_SYMBOL S\n";
        EXPECT_EQ(usesOf(text), (std::vector<std::string>{"ok/P/C/S"})) << c.name;
    }
}

TEST(SymbolUses, APinMapWithAValuelessPinAddsNothing) {
    const std::string text =
        ".QO_SYMBOL_PATH /lib/a/s\n..CATALOG c\n...TVX_PART P\n....TVX_COMP C\n"
        ".....TVX_SYMBOL S\n......NAME_POSTFIX _1\n"
        "......LOGIC_PIN_MAP\n.......QO_PIN A\n.......VY_PIN\n"
        "......LOGIC_PIN_MAP\n.......QO_PIN\n.......VY_PIN X\n"
        "......LOGIC_PIN_MAP\n.......QO_PIN 1\n.......VY_PIN IN1\n";
    CSymbolList list(nullptr);
    std::istringstream in(text);
    ASSERT_TRUE(list.load(in));
    const CJxfSymbolIterator it = CJxfSymbolIterator::begin(*list.begin(), "*", "*", "*", "*");
    ASSERT_TRUE(it.isValid());
    EXPECT_EQ(NComponent::getJxfLogicPinMap(it),
              (std::map<std::string, std::string>{{"1", "IN1"}}));

    // A postfix line without a value is no postfix: no pin map at all.
    const std::string bare =
        std::string(text).replace(text.find("NAME_POSTFIX _1"), 15, "NAME_POSTFIX");
    CSymbolList bareList(nullptr);
    std::istringstream bareIn(bare);
    ASSERT_TRUE(bareList.load(bareIn));
    const CJxfSymbolIterator bareUse =
        CJxfSymbolIterator::begin(*bareList.begin(), "*", "*", "*", "*");
    ASSERT_TRUE(bareUse.isValid());
    EXPECT_EQ(bareUse.getNamePostfix(), "");
    EXPECT_TRUE(NComponent::getJxfLogicPinMap(bareUse).empty());
}

}  // namespace
