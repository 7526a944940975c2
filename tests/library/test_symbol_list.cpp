/*
 * Checks symbol entries (one keyword tree per symbol path), the list that holds them and finds
 * them by path, and the iterator over the catalog/part/comp/symbol chains of an entry. Trees come
 * from keyword text through `loaded` and `entryOf`, from the add calls, or from bare paths; many
 * tests then compare the text written back, which checks node order, levels and values in one go.
 * Path and merge rules are tables of cases. The look-up indexes are tested by their answers after
 * merges, copies, moves, loads and removals, since a stale index would show up there.
 */
#include "library/symbol_list.h"

#include "support/capture.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <iterator>
#include <list>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using NComponent::CJxfSymbolIterator;
using zon_common::JXFHandler::JXFNode;
using zon_common::symbol::CSymbolEntry;
using zon_common::symbol::CSymbolList;

namespace {

// An entry without a tree gives the empty string here, so tests for such entries ask `getRoot()`
// for null instead of comparing text.
std::string text(const CSymbolEntry& entry) {
    std::ostringstream out;
    if (entry.getRoot())
        entry.getRoot()->writeTree(out);
    return out.str();
}

// The result of `write` is not looked at; the line break test below calls `write` itself to check
// it. Entries without a tree add nothing to the text, so the text alone does not tell how many
// entries a list has.
std::string text(const CSymbolList& list) {
    std::ostringstream out;
    list.write(out);
    return out.str();
}

// Uses EXPECT, because gtest's ASSERT macros return without a value and so do not compile in a
// function that returns one. A failed load is therefore recorded and the caller still receives the
// list.
CSymbolList loaded(const std::string& keywordText, zon_common::log4zon::ILogger* logger = nullptr) {
    CSymbolList list(logger);
    std::istringstream in(keywordText);
    EXPECT_TRUE(list.load(in));
    return list;
}

/// The one entry of a keyword text.
CSymbolEntry entryOf(const std::string& keywordText) {
    // The text must give exactly one entry: the EXPECT only records a mismatch, and `front()`
    // needs a non-empty list. The entry is returned by value because the list, which owns its
    // entries, ends with this function.
    const CSymbolList list = loaded(keywordText);
    EXPECT_EQ(list.size(), 1u);
    return list.getEntries().front();
}

// An entry of the path lib/r with one chain and one pin map.
const std::string BASE =
    ".QO_SYMBOL_PATH lib/r\n"
    "..CATALOG c1\n"
    "...TVX_PART p1\n"
    "....TVX_COMP m1\n"
    ".....TVX_SYMBOL s1\n"
    "......NAME_POSTFIX _1\n"
    "......LOGIC_PIN_MAP \n"
    ".......QO_PIN A\n"
    ".......VY_PIN A[0:1]\n";

// ---- entry ------------------------------------------------------------------------

struct TPathCase {
    // Becomes the last part of the gtest name, so it must be unique in the table and hold only
    // letters, digits and underscores.
    const char* name;
    std::string directory;  // with `file`: the two-part constructor
    std::string file;
    // Chooses the constructor explicitly, since an empty `file` cannot stand for "one part": "lib"
    // with an empty name is a case of its own and must give no tree, while "res" alone is a
    // complete path.
    bool twoParts;
    bool hasTree;
    // What the getters must return; all three are empty when `hasTree` is false.
    std::string path, directoryPart, namePart;
};

// gtest finds this by argument-dependent look-up and prints the case name in its messages instead
// of the raw bytes of the struct.
void PrintTo(const TPathCase& c, std::ostream* out) { *out << c.name; }

class SymbolEntryPathTest : public ::testing::TestWithParam<TPathCase> {};

TEST_P(SymbolEntryPathTest, PathDirectoryAndName) {
    const TPathCase& c = GetParam();
    const CSymbolEntry entry = c.twoParts ? CSymbolEntry(nullptr, c.directory, c.file)
                                          : CSymbolEntry(nullptr, c.directory);
    // The getters are asked whether or not there is a tree: without one they must answer with
    // empty strings. Only the checks on the root node itself need the guard below.
    EXPECT_EQ(entry.getRoot() != nullptr, c.hasTree);
    EXPECT_EQ(entry.getPath(), c.path);
    EXPECT_EQ(entry.getDirectory(), c.directoryPart);
    EXPECT_EQ(entry.getName(), c.namePart);
    if (entry.getRoot()) {
        EXPECT_EQ(entry.getRoot()->getName(), "QO_SYMBOL_PATH");
        EXPECT_EQ(entry.getRoot()->getLevel(), 1);
    }
}

const TPathCase PATH_CASES[] = {
    {"directory_and_name", "lib/sym", "res", true, true, "lib/sym/res", "lib/sym", "res"},
    // A run of separators is one: a location map directory ending in "/"
    // or holding "//" gives the pieces the same directory has without.
    {"directory_ending_in_slash_joins_with_one", "lib/", "res", true, true, "lib/res", "lib",
     "res"},
    {"directory_ending_in_backslashes_joins_with_one", "C:\\lib\\\\", "res", true, true,
     "C:/lib/res", "C:/lib", "res"},
    {"repeated_slashes_inside_directory", "/x//lib///comps/a", "res", true, true,
     "/x/lib/comps/a/res", "/x/lib/comps/a", "res"},
    {"repeated_slashes_inside_path", "//x/lib//comps/a//res", "", false, true, "/x/lib/comps/a/res",
     "/x/lib/comps/a", "res"},
    {"quoted_windows_path", "\"C:\\lib\\sym\\res\"", "", false, true, "C:/lib/sym/res",
     "C:/lib/sym", "res"},
    {"quotes_inside_removed", "li'b/s\"ym", "", false, true, "lib/sym", "lib", "sym"},
    {"path_without_slash", "res", "", false, true, "res", "res", "res"},
    {"empty_path_has_no_tree", "", "", false, false, "", "", ""},
    {"empty_directory_has_no_tree", "", "res", true, false, "", "", ""},
    {"empty_name_has_no_tree", "lib", "", true, false, "", "", ""},
};

// The generator replaces gtest's running numbers by the case names, so one row can be picked with
// a test filter and keeps its name when rows are added above it.
INSTANTIATE_TEST_SUITE_P(Entries, SymbolEntryPathTest, ::testing::ValuesIn(PATH_CASES),
                         [](const ::testing::TestParamInfo<TPathCase>& test) {
                             return std::string(test.param.name);
                         });

TEST(SymbolEntry, CopyIsDeepAndAssignmentReplacesTheTree) {
    CSymbolEntry original = entryOf(BASE);
    CSymbolEntry copy(original);
    // Pin B is new in this slot, so the copy gains a LOGIC_PIN_MAP. If the copy shared nodes with
    // the original, the original's text would change too.
    copy.addPinMapping("c1", "p1", "m1", "s1", "B", "B[0:2]");
    EXPECT_EQ(text(original), BASE);
    EXPECT_NE(text(copy), BASE);

    CSymbolEntry other(nullptr, "lib/x");
    other = original;
    EXPECT_EQ(text(other), BASE);
    // Assigning an entry without a tree must drop the tree that `other` holds and leave a null
    // root. `original` keeps its text, because the earlier assignment gave `other` nodes of its
    // own.
    other = CSymbolEntry(nullptr, "");
    EXPECT_EQ(other.getRoot(), nullptr);
    EXPECT_EQ(text(original), BASE);
}

TEST(SymbolEntry, SearchTakesTheFirstValuedMatchOnEachLevel) {
    const CSymbolEntry entry = entryOf(
        ".QO_SYMBOL_PATH lib/r\n"
        "..CATALOG c1\n"
        "...TVX_PART p1\n"
        "....TVX_COMP empty\n"  // a comp without symbols
        "....TVX_COMP m2\n"
        ".....TVX_SYMBOL s2\n"
        "..CATALOG\n"  // read with one empty value
        "..CATALOG c3\n");
    // "*" picks c1, then p1, then the comp named empty, which has no symbol. The search does not
    // go back to try m2, so the answer is null although s2 exists. The iterator tested further
    // down differs here: it does pass on to the next comp.
    EXPECT_EQ(entry.findSymbol("*", "*", "*", "*"), nullptr);  // stops at the first comp
    // ASSERT, because the next line uses the pointer. Naming m2 outright leads past the empty
    // comp, so the same tree now gives a match.
    ASSERT_NE(entry.findSymbol("c1", "p1", "m2", "s2"), nullptr);
    EXPECT_EQ(entry.findSymbol("c1", "p1", "m2", "s2")->getValue(0), "s2");
    EXPECT_EQ(entry.findCatalog("*")->getValue(0), "c1");
    EXPECT_EQ(entry.findCatalog("c3")->getValue(0), "c3");
    EXPECT_EQ(entry.findCatalog("C1"), nullptr);  // case counts
    EXPECT_EQ(entry.findPart("missing", "p1"), nullptr);
    EXPECT_EQ(CSymbolEntry(nullptr, "").findCatalog("*"), nullptr);

    // A node without any value matches nothing, not even "*".
    CSymbolEntry bare(nullptr, "lib/b");
    // `addChild` with an empty text makes a node with no value at all, whereas a keyword line read
    // without a value gets one empty value. The two kinds must be told apart wherever value 0 is
    // read.
    bare.getRoot()->addChild("CATALOG", "");
    EXPECT_EQ(bare.findCatalog("*"), nullptr);
}

TEST(SymbolEntry, AddSymbolKeepsOneNodePerValue) {
    CSymbolEntry entry(nullptr, "lib/r");
    entry.addSymbol("c1", "p1", "m1", "s1");
    // The repeated chain is found on every level and adds nothing. The third call shares all but
    // the symbol, and the fourth branches off at the part: m1 and s1 appear again below p2,
    // because a name is looked for only under its own parent.
    entry.addSymbol("c1", "p1", "m1", "s1");
    entry.addSymbol("c1", "p1", "m1", "s2");
    entry.addSymbol("c1", "p2", "m1", "s1");
    EXPECT_EQ(text(entry),
              ".QO_SYMBOL_PATH lib/r\n"
              "..CATALOG c1\n"
              "...TVX_PART p1\n"
              "....TVX_COMP m1\n"
              ".....TVX_SYMBOL s1\n"
              ".....TVX_SYMBOL s2\n"
              "...TVX_PART p2\n"
              "....TVX_COMP m1\n"
              ".....TVX_SYMBOL s1\n");

    // An empty name makes a value-less node that no search finds, every time.
    entry.addSymbol("c1", "p1", "m1", "");
    entry.addSymbol("c1", "p1", "m1", "");
    // The four children are s1, s2 and the two nodes without value: since no search finds such a
    // node, the second call cannot reuse the first one's.
    EXPECT_EQ(entry.findComp("c1", "p1", "m1")->getChildCount(), 4u);

    CSymbolEntry none(nullptr, "");
    // Without a root there is nothing to hang a chain on, so the call must leave the entry as it
    // is instead of making a tree with no path.
    none.addSymbol("c", "p", "m", "s");
    EXPECT_EQ(none.getRoot(), nullptr);
}

TEST(SymbolEntry, SettingAPinAgainReplacesItsVyPin) {
    CSymbolEntry entry(nullptr, "lib/r");
    entry.addPinMapping("c1", "p1", "m1", "s1", "A", "A[0:1]");
    // The second call finds the map whose QO_PIN is A and changes its VY_PIN in place, so three
    // calls leave two maps, with A still in front of B. A merge behaves differently: there the
    // replaced map moves to the end.
    entry.addPinMapping("c1", "p1", "m1", "s1", "A", "A[0:3]");
    entry.addPinMapping("c1", "p1", "m1", "s1", "B", "B[0:1]");
    // The blank after LOGIC_PIN_MAP belongs to the expected text: it is written after the keyword
    // even though no value follows.
    EXPECT_EQ(text(entry),
              ".QO_SYMBOL_PATH lib/r\n"
              "..CATALOG c1\n"
              "...TVX_PART p1\n"
              "....TVX_COMP m1\n"
              ".....TVX_SYMBOL s1\n"
              "......LOGIC_PIN_MAP \n"
              ".......QO_PIN A\n"
              ".......VY_PIN A[0:3]\n"
              "......LOGIC_PIN_MAP \n"
              ".......QO_PIN B\n"
              ".......VY_PIN B[0:1]\n");
}

TEST(SymbolEntry, VyPinWithoutValueReceivesOne) {
    CSymbolEntry entry(nullptr, "lib/r");
    entry.addPinMapping("c1", "p1", "m1", "s1", "A", "A[0:1]");
    JXFNode* map = entry.findLogicPinMap("c1", "p1", "m1", "s1", "A");
    ASSERT_NE(map, nullptr);
    // The map's children are QO_PIN and then VY_PIN, so the last child is the one to take away.
    // Its replacement has no value, which means there is no value 0 to overwrite and the entry has
    // to append one.
    zon_common::JXFHandler::deleteNode(map->getLastChild());
    map->addChild("VY_PIN", "");  // as a hand-edited file may leave it
    // `map` is read again after this call, so the test also relies on the pin map being changed in
    // place and not replaced by a new node.
    entry.addPinMapping("c1", "p1", "m1", "s1", "A", "A[0:2]");
    ASSERT_EQ(map->getLastChild()->getValueCount(), 1u);
    EXPECT_EQ(map->getLastChild()->getValue(0), "A[0:2]");
}

// ---- merge ---------------------------------------------------------------------------

struct TMergeCase {
    const char* name;
    // Keyword texts: the entry before the merge, the entry merged into it, and the complete
    // expected result. Each of the first two must hold exactly one path node, as `entryOf`
    // requires.
    std::string target;
    std::string other;
    std::string merged;
};

void PrintTo(const TMergeCase& c, std::ostream* out) { *out << c.name; }

class SymbolEntryMergeTest : public ::testing::TestWithParam<TMergeCase> {};

TEST_P(SymbolEntryMergeTest, JoinsChains) {
    const TMergeCase& c = GetParam();
    CSymbolEntry target = entryOf(c.target);
    const CSymbolEntry other = entryOf(c.other);
    target.merge(other);
    EXPECT_EQ(text(target), c.merged);
    EXPECT_EQ(text(other), c.other);  // the other entry is only read
}

// A merge goes by chain. Where the symbol exists in both, pin maps are joined by their QO_PIN:
// target A, B with other A, C gives B, A, C, as the old A is removed and the new one appended.
// Where a level is missing, the branch is copied from there down, so a NAME_POSTFIX comes along
// with a new symbol but not with a known one. A branch that ends above the symbol level adds
// nothing, even if its part is new. Entries of different paths do not join: the target takes the
// other tree.
const TMergeCase MERGE_CASES[] = {
    {"different_path_replaces_the_tree", BASE, ".QO_SYMBOL_PATH lib/other\n..CATALOG x\n",
     ".QO_SYMBOL_PATH lib/other\n..CATALOG x\n"},
    {"same_slot_replaces_the_pin_map_and_adds_new_ones_at_the_end",
     BASE + "......LOGIC_PIN_MAP \n.......QO_PIN B\n.......VY_PIN B[0:1]\n",
     ".QO_SYMBOL_PATH lib/r\n..CATALOG c1\n...TVX_PART p1\n....TVX_COMP m1\n.....TVX_SYMBOL s1\n"
     "......NAME_POSTFIX _9\n"
     "......LOGIC_PIN_MAP \n.......QO_PIN A\n.......VY_PIN A[0:5]\n"
     "......LOGIC_PIN_MAP \n.......QO_PIN C\n.......VY_PIN C[0:1]\n",
     // The other's name postfix is not taken over.
     ".QO_SYMBOL_PATH lib/r\n..CATALOG c1\n...TVX_PART p1\n....TVX_COMP m1\n.....TVX_SYMBOL s1\n"
     "......NAME_POSTFIX _1\n"
     "......LOGIC_PIN_MAP \n.......QO_PIN B\n.......VY_PIN B[0:1]\n"
     "......LOGIC_PIN_MAP \n.......QO_PIN A\n.......VY_PIN A[0:5]\n"
     "......LOGIC_PIN_MAP \n.......QO_PIN C\n.......VY_PIN C[0:1]\n"},
    {"missing_catalog_is_copied_whole", BASE,
     ".QO_SYMBOL_PATH lib/r\n..CATALOG c2\n...TVX_PART p9\n....TVX_COMP m9\n.....TVX_SYMBOL s9\n"
     ".....TVX_SYMBOL s8\n",
     BASE + "..CATALOG c2\n...TVX_PART p9\n....TVX_COMP m9\n.....TVX_SYMBOL s9\n"
            ".....TVX_SYMBOL s8\n"},
    {"missing_part_joins_the_existing_catalog", BASE,
     ".QO_SYMBOL_PATH lib/r\n..CATALOG c1\n...TVX_PART p2\n....TVX_COMP m1\n.....TVX_SYMBOL s1\n"
     "......LOGIC_PIN_MAP \n.......QO_PIN A\n.......VY_PIN A[0:1]\n",
     BASE + "...TVX_PART p2\n....TVX_COMP m1\n.....TVX_SYMBOL s1\n"
            "......LOGIC_PIN_MAP \n.......QO_PIN A\n.......VY_PIN A[0:1]\n"},
    {"missing_comp_joins_the_existing_part", BASE,
     ".QO_SYMBOL_PATH lib/r\n..CATALOG c1\n...TVX_PART p1\n....TVX_COMP m2\n.....TVX_SYMBOL s1\n",
     BASE + "....TVX_COMP m2\n.....TVX_SYMBOL s1\n"},
    {"missing_symbol_joins_the_existing_comp_with_its_pin_maps_and_postfix", BASE,
     ".QO_SYMBOL_PATH lib/r\n..CATALOG c1\n...TVX_PART p1\n....TVX_COMP m1\n.....TVX_SYMBOL s2\n"
     "......NAME_POSTFIX _2\n......LOGIC_PIN_MAP \n.......QO_PIN D\n.......VY_PIN D[0:1]\n",
     BASE + ".....TVX_SYMBOL s2\n"
            "......NAME_POSTFIX _2\n......LOGIC_PIN_MAP \n.......QO_PIN D\n.......VY_PIN D[0:1]\n"},
    {"chain_without_symbol_adds_nothing", BASE,
     ".QO_SYMBOL_PATH lib/r\n..CATALOG c1\n...TVX_PART p7\n", BASE},
};

INSTANTIATE_TEST_SUITE_P(Merge, SymbolEntryMergeTest, ::testing::ValuesIn(MERGE_CASES),
                         [](const ::testing::TestParamInfo<TMergeCase>& test) {
                             return std::string(test.param.name);
                         });

TEST(SymbolEntryMerge, JoinedChainIsFoundAndMergedAgain) {
    // The chain that joins an existing catalog must be reachable: merging
    // the same pin map a second time replaces it instead of adding a copy.
    CSymbolEntry target = entryOf(BASE);
    const CSymbolEntry other = entryOf(
        ".QO_SYMBOL_PATH lib/r\n..CATALOG c1\n...TVX_PART p2\n....TVX_COMP m1\n.....TVX_SYMBOL s1\n"
        "......LOGIC_PIN_MAP \n.......QO_PIN A\n.......VY_PIN A[0:1]\n");
    target.merge(other);
    // The first result is taken as the reference, since the claim here is that a repeat changes
    // nothing; what a single merge gives is covered by the table above.
    const std::string once = text(target);
    target.merge(other);
    EXPECT_EQ(text(target), once);
    EXPECT_NE(target.findLogicPinMap("c1", "p2", "m1", "s1", "A"), nullptr);
    EXPECT_EQ(target.getRoot()->getChildCount(), 1u);  // still one CATALOG c1
}

TEST(SymbolEntryMerge, EntriesWithoutTreeStayWithout) {
    CSymbolEntry none(nullptr, "");
    // Two entries without a tree both have the empty path, so this is the merge of equal paths
    // with nothing to join.
    none.merge(CSymbolEntry(nullptr, ""));
    EXPECT_EQ(none.getRoot(), nullptr);
    CSymbolEntry entry = entryOf(BASE);
    entry.merge(CSymbolEntry(nullptr, ""));  // another path: the tree goes
    EXPECT_EQ(entry.getRoot(), nullptr);
    // Merging an entry into itself with no tree must neither follow the null root nor make a new
    // one.
    entry.merge(entry);
    EXPECT_EQ(entry.getRoot(), nullptr);
}

// ---- wide entries --------------------------------------------------------------------

// A symbol used by many parts of one catalog: searches on its wide catalog
// node go through the entry's index, which must answer as a walk would.
CSymbolEntry wideEntry(int parts) {
    // Gives parts p0 up to p(parts-1) below the one catalog c, each with its own comp, symbol and
    // pin map, so the catalog node has `parts` children.
    CSymbolEntry entry(nullptr, "lib/res");
    for (int i = 0; i < parts; ++i)
        entry.addPinMapping("c", "p" + std::to_string(i), "m", "res", "A", "A[0:1]");
    return entry;
}

TEST(SymbolEntryWide, MergingPartAfterPartKeepsOneChainEach) {
    // The number is large so that the cost of a search counts. Walking the catalog's children for
    // each new part would take about 20000 * 20000 / 2, or 200 million, name comparisons in the
    // first round alone.
    const int parts = 20000;
    CSymbolList list(nullptr);
    // Round 0 adds the parts with A[0:0], and round 1 merges the same chains again with A[0:1]. In
    // the second round each chain must be found and its pin map replaced, or the child counts
    // checked below would grow.
    for (int round = 0; round < 2; ++round)
        for (int i = 0; i < parts; ++i) {
            CSymbolEntry entry(nullptr, "lib/res");
            entry.addPinMapping("c", "p" + std::to_string(i), "m", "res", "A",
                                "A[0:" + std::to_string(round) + "]");
            list.addEntry(entry);
        }
    ASSERT_EQ(list.size(), 1u);
    const CSymbolEntry& entry = list.getEntries().front();
    ASSERT_EQ(entry.getRoot()->getChildCount(), 1u);
    EXPECT_EQ(entry.findCatalog("c")->getChildCount(), static_cast<std::size_t>(parts));
    // Looks at both ends, a part in the middle and two neighbours near the start, so that a part
    // lost at one of these places while the catalog grew would be noticed.
    for (int i : {0, 31, 32, 12345, parts - 1}) {
        const JXFNode* map = entry.findLogicPinMap("c", "p" + std::to_string(i), "m", "res", "A");
        ASSERT_NE(map, nullptr) << i;
        EXPECT_EQ(map->getLastChild()->getValue(0), "A[0:1]");
        // The map's parent is the symbol node, so one child means that the map of round 0 is gone.
        EXPECT_EQ(map->getParent()->getChildCount(), 1u);  // replaced, not added
    }
}

TEST(SymbolEntryWide, IndexFollowsChangesMadeThroughTheTree) {
    // Forty parts are p0 to p39; p40 is left free on purpose for the search further down that must
    // fail first.
    CSymbolEntry entry = wideEntry(40);
    // Goes straight to the catalog node, past the entry's own operations, so the entry is not told
    // of the new child. The duplicate has no comp, which is how the checks below tell it from the
    // original p5.
    entry.getRoot()->getFirstChild()->addChild("TVX_PART", "p5");  // a later duplicate
    // Calls through the const reference use the search that only reads, while calls on `entry`
    // itself hand out nodes that may be changed. The test needs both kinds on the same tree.
    const CSymbolEntry& reading = entry;
    const JXFNode* first = reading.findPart("c", "p5");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->getFirstChild()->getValue(0), "m");

    // Removing the first match through a node handed out for changing: the
    // constant search then finds the duplicate, as a walk would.
    zon_common::JXFHandler::deleteNode(entry.findPart("c", "p5"));
    const JXFNode* second = reading.findPart("c", "p5");
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->getChildCount(), 0u);
    EXPECT_EQ(second, reading.findCatalog("c")->getLastChild());

    // Chains added by the entry's own operations are found at once.
    EXPECT_EQ(reading.findSymbol("c", "p40", "m", "res"), nullptr);
    entry.addSymbol("c", "p40", "m", "res");
    EXPECT_NE(reading.findSymbol("c", "p40", "m", "res"), nullptr);
    // "*" must give the first part in document order, whatever order an index keeps its names in.
    EXPECT_EQ(reading.findPart("c", "*")->getValue(0), "p0");

    // A copy searches its own tree.
    const CSymbolEntry copy(entry);
    // The addresses must differ: an index copied along with its node pointers would answer from
    // the tree of `entry`.
    EXPECT_NE(copy.findSymbol("c", "p40", "m", "res"), entry.findSymbol("c", "p40", "m", "res"));
    EXPECT_EQ(copy.findSymbol("c", "p40", "m", "res")->getValue(0), "res");
}

// ---- list ------------------------------------------------------------------------------

TEST(SymbolList, AddEntryMergesByPathAndAppendsCopies) {
    CSymbolList list(nullptr);
    CSymbolEntry first(nullptr, "lib/a");
    first.addPinMapping("c", "p", "m", "s", "A", "A[0:1]");
    list.addEntry(first);
    list.addEntry(CSymbolEntry(nullptr, "lib/b"));
    CSymbolEntry again(nullptr, "lib/a");
    again.addPinMapping("c", "p", "m", "s", "B", "B[0:1]");
    list.addEntry(again);
    // Paths are compared with case, so this is an entry of its own: four additions give three
    // entries, with the second lib/a merged into the first.
    CSymbolEntry otherCase(nullptr, "LIB/a");
    list.addEntry(otherCase);

    ASSERT_EQ(list.size(), 3u);
    // Entries stay in the order in which their paths first came, and the merge of `again` does not
    // move lib/a to the end.
    auto it = list.begin();
    EXPECT_EQ(it->getPath(), "lib/a");
    EXPECT_NE(it->findLogicPinMap("c", "p", "m", "s", "A"), nullptr);
    EXPECT_NE(it->findLogicPinMap("c", "p", "m", "s", "B"), nullptr);
    EXPECT_EQ((++it)->getPath(), "lib/b");
    EXPECT_EQ((++it)->getPath(), "LIB/a");

    // The list holds copies: changing what was added changes nothing in it.
    const std::string before = text(list);
    first.addPinMapping("c", "p", "m", "s", "Z", "Z[0:1]");
    otherCase.addSymbol("x", "y", "z", "w");
    EXPECT_EQ(text(list), before);
}

TEST(SymbolList, AddEntriesOfAListAndOfEntries) {
    CSymbolList list(nullptr);
    list.addEntry(CSymbolEntry(nullptr, "lib/a"));
    CSymbolList other(nullptr);
    CSymbolEntry a(nullptr, "lib/a");
    a.addSymbol("c", "p", "m", "s");
    other.addEntry(a);
    other.addEntry(CSymbolEntry(nullptr, "lib/c"));
    list.addEntries(other);
    // lib/d is new and goes to the end, while `a` merges into lib/a for the second time and
    // changes nothing.
    list.addEntries(std::list<CSymbolEntry>{CSymbolEntry(nullptr, "lib/d"), a});
    // The list is walked while it is being added to. This ends because each path is already
    // present, so nothing is appended and the size stays 3.
    list.addEntries(list);  // every entry merges into itself
    EXPECT_EQ(text(list),
              ".QO_SYMBOL_PATH lib/a\n..CATALOG c\n...TVX_PART p\n....TVX_COMP m\n"
              ".....TVX_SYMBOL s\n"
              ".QO_SYMBOL_PATH lib/c\n"
              ".QO_SYMBOL_PATH lib/d\n");
    EXPECT_EQ(list.size(), 3u);
}

TEST(SymbolList, CopiedListKeepsItsOwnIndex) {
    CSymbolList list(nullptr);
    list.addEntry(CSymbolEntry(nullptr, "lib/a"));
    CSymbolList copy(list);
    CSymbolEntry more(nullptr, "lib/a");
    more.addSymbol("c", "p", "m", "s");
    // The merge looks up lib/a in the copy's index. If that index still led to the entries of
    // `list`, the new chain would end up there and the last check would fail.
    copy.addEntry(more);
    EXPECT_EQ(copy.size(), 1u);
    EXPECT_NE(copy.getEntries().front().findSymbol("c", "p", "m", "s"), nullptr);
    EXPECT_EQ(list.getEntries().front().findSymbol("c", "p", "m", "s"), nullptr);
}

// A converter's list names the directory of a location map that ends in "/"
// as "lib//comps": the entry read has the path a directory made here has,
// and merges with it.
TEST(SymbolList, LoadReadsARunOfSlashesAsOne) {
    CSymbolList list = loaded(".QO_SYMBOL_PATH //x/lib//comps///a/r\n..CATALOG c1\n");
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list.getEntries().front().getPath(), "/x/lib/comps/a/r");
    EXPECT_TRUE(list.hasPath("/x/lib/comps/a/r"));
    // The directory ends in a slash and is joined with a single one, giving /x/lib/comps/a/r. That
    // is the path of the loaded entry, so the call merges and CATALOG c1 stays.
    list.add("/x/lib/comps/a/", "r");
    EXPECT_EQ(list.size(), 1u);
    EXPECT_EQ(text(list), ".QO_SYMBOL_PATH /x/lib/comps/a/r\n..CATALOG c1\n");
}

TEST(SymbolList, PathLookUpFindsTheFirstEntryOfAPath) {
    CSymbolList list(nullptr);
    std::istringstream in(".QO_SYMBOL_PATH lib/a\n.QO_SYMBOL_PATH lib/b\n.QO_SYMBOL_PATH lib/a\n");
    ASSERT_TRUE(list.load(in));
    ASSERT_EQ(list.size(), 3u);  // a load does not merge
    EXPECT_TRUE(list.hasPath("lib/a"));
    EXPECT_TRUE(list.hasPath("lib/b"));
    EXPECT_FALSE(list.hasPath("lib/c"));
    EXPECT_FALSE(list.hasPath(""));

    CSymbolEntry more(nullptr, "lib/a");
    more.addSymbol("c", "p", "m", "s");
    // Two entries have the path lib/a, and the merge must go to the front one. This pins down that
    // a later entry of the same path does not take the first one's place in the index.
    list.addEntry(more);
    ASSERT_EQ(list.size(), 3u);
    EXPECT_NE(list.getEntries().front().findSymbol("c", "p", "m", "s"), nullptr);
    EXPECT_EQ(list.getEntries().back().findSymbol("c", "p", "m", "s"), nullptr);

    // Before this call `hasPath` with an empty path had to be false; now one entry has the empty
    // path, so the empty path must be found like another.
    list.add("", "");  // an entry without tree has the empty path
    EXPECT_TRUE(list.hasPath(""));

    CSymbolList moved(std::move(list));
    EXPECT_TRUE(moved.hasPath("lib/b"));
    // The moved-from list gets a fresh value before it is used again. Its old paths must be gone
    // from its index, while `moved` keeps answering for them until it is cleared.
    list = CSymbolList(nullptr);
    list.add("lib", "c");
    EXPECT_TRUE(list.hasPath("lib/c"));
    EXPECT_FALSE(list.hasPath("lib/b"));
    moved.clear();
    EXPECT_FALSE(moved.hasPath("lib/a"));
}

// A step asks for directory and name as `joinUnixPaths` would join them:
// quotes left out and backslashes made slashes in the asked parts only, the
// listed paths compared byte for byte, nothing else made alike.
TEST(SymbolList, PathLookUpOfDirectoryAndName) {
    // Holds short and long names, and a quote and a backslash that `assignListed` keeps as they
    // are. Those two paths can be found by the one-part look-up but not by the two-part one, which
    // changes quotes and backslashes in what is asked.
    const std::vector<std::string> keys = {"/l/a/r",   "/l/a/resistor_with_long_name",
                                           "/l/q'x/r", "lib/b\\c",
                                           "/x",       "C:/lib/comps/analog/opamp"};
    CSymbolList list(nullptr);
    list.assignListed(keys.begin(), keys.end());
    struct TCase {
        const char* directory;
        const char* name;
        bool found;
    };
    // Worked rows: \l\a with r becomes /l/a/r and is found. /l/a/ with r becomes /l/a//r and is
    // not, as runs of slashes are not shortened when asking. /l/q'x with r becomes /l/qx/r, which
    // is not listed. /l/a/resistor_with with long_name has the length of a listed path but a slash
    // where that has an underscore. An empty directory with x gives /x, which is listed.
    const TCase cases[] = {
        {"/l/a", "r", true},
        {"\\l\\a", "r", true},
        {"'/l/a'", "\"r\"", true},
        {"/l", "a/r", true},
        {"/l", "a\\r", true},
        {"/l/a", "resistor_with_long_name", true},
        {"/l/a/resistor_with", "long_name", false},
        {"/l/a/resistor", "with_long_name", false},
        {"/l/a", "resistor_with_long_nam", false},
        {"/l/a", "resistor_with_long_namex", false},
        {"/l/a/", "r", false},
        {"/l/a", "R", false},
        {"/l/a", "", false},
        {"", "x", true},
        {"", "", false},
        {"/l/q'x", "r", false},
        {"/l/qx", "r", false},
        {"lib", "b\\c", false},
        {"C:\\lib\\comps\\analog", "opamp", true},
        {"C:/lib/comps/analog", "opamp/", false},
    };
    for (const TCase& c : cases) {
        EXPECT_EQ(list.hasPath(c.directory, c.name), c.found) << c.directory << " | " << c.name;
        // A list that has had no entry must answer too, before there is anything to look in.
        EXPECT_FALSE(CSymbolList(nullptr).hasPath(c.directory, c.name));
    }
    // The one-part form takes its argument as it stands, so the quote and the backslash match byte
    // for byte.
    EXPECT_TRUE(list.hasPath("/l/q'x/r"));
    EXPECT_TRUE(list.hasPath("lib/b\\c"));
}

// Listed paths are kept byte for byte but for runs of slashes; a path listed
// twice, also when only its slashes differ, is one entry. Enough paths that
// the look-ahead of the index wraps around, from a forward range and from a
// range that can be read only once.
TEST(SymbolList, AssignListedMakesOneEntryPerPath) {
    std::vector<std::string> keys;
    for (int i = 0; i < 40; ++i)
        keys.push_back("/l/g" + std::to_string(i % 3) + "/s_" + std::to_string(i));
    // The places matter for the indexes checked below. Both repeats lie before place 30 and
    // vanish, so the path inserted at 30 ends up as entry 28 and the one at 31 as entry 29. In
    // all, 40 + 4 keys less 2 repeats make 42 entries, the last being /l/g0/s_39.
    keys.insert(keys.begin() + 5, "/l/g2/s_2");       // listed again
    keys.insert(keys.begin() + 20, "//l//g0///s_0");  // the same with runs of slashes
    keys.insert(keys.begin() + 30, "/l/q'x/a\\b");    // quote and backslash kept
    keys.insert(keys.begin() + 31, "//l//new");       // only with runs of slashes

    std::string words;
    for (const std::string& key : keys)
        words += key + "\n";
    std::istringstream in(words);
    CSymbolList once(nullptr);
    // Stream iterators can be read only once, so the paths cannot be counted beforehand or visited
    // again. They split at white space, which none of these keys holds.
    once.assignListed(std::istream_iterator<std::string>(in), std::istream_iterator<std::string>());

    // Added after the text was built, since an empty word cannot be read from a stream. That is
    // why `forward` has 43 entries and `once` 42.
    keys.push_back("");  // no tree
    CSymbolList forward(nullptr);
    forward.assignListed(keys.begin(), keys.end());
    ASSERT_EQ(forward.size(), 43u);
    EXPECT_EQ(forward.getEntries().back().getRoot(), nullptr);
    ASSERT_EQ(once.size(), 42u);

    // Each path handed back, in order, once its entry holds a copy: the
    // caller may spoil it then.
    std::vector<std::string> spent = keys, handed;
    CSymbolList taking(nullptr);
    // The callback also runs for repeated and empty keys, as `handed` must equal the full input.
    // Overwriting the key with the same length changes its characters in place, so an entry or
    // index still pointing at the caller's string would fail the look-ups below.
    taking.assignListed(spent.begin(), spent.end(), [&handed](std::string& key) {
        handed.push_back(key);
        key.assign(key.size(), '#');
    });
    EXPECT_EQ(handed, keys);
    ASSERT_EQ(taking.size(), 43u);

    // The expected places stop at 41, the last one that all three lists have.
    for (const CSymbolList* list : std::vector<const CSymbolList*>{&forward, &once, &taking}) {
        std::vector<std::string> paths;
        for (const CSymbolEntry& entry : *list)
            paths.push_back(entry.getPath());
        EXPECT_EQ(paths[0], "/l/g0/s_0");
        EXPECT_EQ(paths[28], "/l/q'x/a\\b");
        EXPECT_EQ(paths[29], "/l/new");
        EXPECT_EQ(paths[41], "/l/g0/s_39");
        for (int i = 0; i < 40; ++i)
            EXPECT_TRUE(list->hasPath("/l/g" + std::to_string(i % 3), "s_" + std::to_string(i)))
                << i;
        EXPECT_TRUE(list->hasPath("/l/new"));
        EXPECT_TRUE(list->hasPath("/l/q'x/a\\b"));
        // Asking is literal: the path was listed with runs of slashes but is held with single
        // ones, so the listed spelling is not found.
        EXPECT_FALSE(list->hasPath("//l//new"));
    }
}

// A listing handed its paths one at a time gives what `assignListed` gives
// over the same paths sorted and each once, whatever order they came in;
// the list's index, made at its first look-up, then finds every one.
TEST(SymbolList, AListingIsItsPathsSortedAndEachOnce) {
    // The order is by bytes, and '-' comes before '.', which comes before '/'. So /l/a/x,
    // /l/a-b/x, /l/a.b/x must come out as /l/a-b/x, /l/a.b/x, /l/a/x, which is not the order a
    // walk by directory names would give.
    const struct {
        const char* name;
        std::vector<std::string> paths;
    } cases[] = {
        {"none", {}},
        {"in order", {"/l/a/x", "/l/a/y", "/l/b/x"}},
        {"a path repeated at once", {"/l/a/x", "/l/a/x", "/l/a/x", "/l/a/y"}},
        {"out of order", {"/l/b/x", "/l/a/y", "/l/a/x"}},
        {"repeated apart", {"/l/a/x", "/l/a/x.1", "/l/a/x", "/l/a/w"}},
        {"runs of slashes in the root", {"//l//a/x", "//l//a/y", "//l//a/w"}},
        {"a name above its extension", {"/l/a-b/x", "/l/a/x", "/l/a.b/x"}},
        {"quotes and backslashes kept", {"/l/q'x/a\\b", "/l/\"q\"/c"}},
    };
    for (const auto& c : cases) {
        // The reference is made with the standard sort and unique, because `assignListed` drops
        // repeats but keeps the order it is given.
        std::vector<std::string> sorted = c.paths;
        std::sort(sorted.begin(), sorted.end());
        sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
        CSymbolList expected(nullptr);
        expected.assignListed(sorted.begin(), sorted.end());

        CSymbolList list(nullptr);
        // Put in first to show that `moveInto` replaces what the list held; the check on
        // /old/entry below depends on it.
        list.add("/old", "entry");
        CSymbolList::CListing listing(nullptr);
        for (const std::string& path : c.paths)
            listing.add(path);
        listing.moveInto(list);
        std::vector<std::string> got, wanted;
        for (const CSymbolEntry& entry : list)
            got.push_back(entry.getPath());
        for (const CSymbolEntry& entry : expected)
            wanted.push_back(entry.getPath());
        EXPECT_EQ(wanted, got) << c.name;
        for (const std::string& path : wanted)
            EXPECT_TRUE(list.hasPath(path)) << c.name << ": " << path;
        EXPECT_FALSE(list.hasPath("/old/entry")) << c.name;

        // Added entries merge into the listed ones by path.
        CSymbolEntry more(nullptr, "/l/a/x");
        more.addSymbol("c", "p", "m", "s");
        list.addEntry(std::move(more));
        // /l/a/x is not among the paths of every case. Where it is, the entry merges and the size
        // stays; where it is not, as in the case without paths, it is appended and the size grows
        // by one.
        const bool listed = std::find(wanted.begin(), wanted.end(), "/l/a/x") != wanted.end();
        EXPECT_EQ(wanted.size() + (listed ? 0 : 1), list.size()) << c.name;
        EXPECT_TRUE(list.hasPath("/l/a", "x")) << c.name;

        // The listing starts afresh.
        listing.add("/z/z");
        // A size of 1 shows that the paths handed over before are no longer in the listing, so one
        // listing can fill several lists in turn.
        CSymbolList next(nullptr);
        listing.moveInto(next);
        ASSERT_EQ(1u, next.size()) << c.name;
        EXPECT_TRUE(next.hasPath("/z/z")) << c.name;
    }
}

// The index of a listed list is made when it is first wanted, also by the
// list's own operations and by its copies.
TEST(SymbolList, AListedListMakesItsIndexWhenAsked) {
    // Starting at 1000 gives every name four digits, so the byte order of s1000 to s1099 is also
    // the number order. No path is looked up here, so each block below starts with a list whose
    // index has not been asked for.
    const auto listed = [] {
        CSymbolList list(nullptr);
        CSymbolList::CListing listing(nullptr);
        for (int i = 0; i < 100; ++i)
            listing.add("/l/g/s" + std::to_string(1000 + i));
        listing.moveInto(list);
        return list;
    };
    {
        CSymbolList list = listed();
        // The first thing asked of this list is an addition. Without an index of the listed paths
        // it would find no s1050 and append a second one, making 101 entries.
        list.addEntry(CSymbolEntry(nullptr, "/l/g/s1050"));  // merges
        list.add("/l/g", "s1000");                           // merges
        EXPECT_EQ(100u, list.size());
    }
    {
        const CSymbolList list = listed();
        // Copied before `list` has answered a look-up, so the copy has to make its own index from
        // its own entries. `list` is const as well, so a look-up must be able to do this on a
        // const list.
        const CSymbolList copy(list);
        EXPECT_TRUE(copy.hasPath("/l/g/s1099"));
        CSymbolList assigned(nullptr);
        assigned = list;
        EXPECT_TRUE(assigned.hasPath("/l/g", "s1000"));
        EXPECT_TRUE(list.hasPath("/l/g", "s1042"));
    }
    {
        CSymbolList list = listed();
        std::istringstream in(".QO_SYMBOL_PATH /l/g/s1000\n.QO_SYMBOL_PATH /l/g/new\n");
        ASSERT_TRUE(list.load(in));
        // A load appends without merging: 100 listed entries and 2 read ones, with s1000 now there
        // twice.
        EXPECT_EQ(102u, list.size());
        // The first entry of a path answers: the listed one.
        EXPECT_TRUE(list.hasPath("/l/g/new"));
        // The entry read by the load must be in the index as well, or this would append a third
        // /l/g/new-like entry and the size would be 103.
        list.addEntry(CSymbolEntry(nullptr, "/l/g/new"));
        EXPECT_EQ(102u, list.size());
    }
    {
        CSymbolList list = listed();
        // The entries leave before an index was made. A later look-up must not find them, and the
        // following `add` must make a new entry rather than merge into one that is gone.
        std::list<CSymbolEntry> taken = list.takeEntries();
        EXPECT_EQ(100u, taken.size());
        EXPECT_FALSE(list.hasPath("/l/g/s1000"));
        list.add("/l/g", "s1000");
        EXPECT_EQ(1u, list.size());
    }
}

// The index points into the entries' own trees: it answers from the list
// that holds them, whatever became of the list they came from.
TEST(SymbolList, PathLookUpFollowsTheEntries) {
    const std::vector<std::string> keys = {"/l/a/short", "/l/a/a_name_longer_than_fourteen"};
    // Held by pointer so that the source list can be destroyed while its copy and the list moved
    // from it are still in use.
    std::unique_ptr<CSymbolList> first(new CSymbolList(nullptr));
    first->assignListed(keys.begin(), keys.end());

    const CSymbolList copy(*first);
    CSymbolList moved(std::move(*first));
    // From here on an index that still pointed into the first list would read freed memory; both
    // remaining lists must answer from the trees they hold.
    first.reset();
    for (const CSymbolList* list : std::vector<const CSymbolList*>{&copy, &moved}) {
        EXPECT_TRUE(list->hasPath("/l/a", "short"));
        EXPECT_TRUE(list->hasPath("/l/a", "a_name_longer_than_fourteen"));
        EXPECT_TRUE(list->hasPath("/l/a/a_name_longer_than_fourteen"));
    }

    // A merged entry keeps its place; entries taken out leave the index.
    CSymbolEntry more(nullptr, "/l/a/short");
    more.addSymbol("c", "p", "m", "s");
    moved.addEntry(std::move(more));
    ASSERT_EQ(moved.size(), 2u);
    EXPECT_TRUE(moved.hasPath("/l/a", "short"));
    std::list<CSymbolEntry> taken = moved.takeEntries();
    EXPECT_FALSE(moved.hasPath("/l/a", "short"));
    CSymbolList again(nullptr);
    for (CSymbolEntry& entry : taken)
        again.addEntry(std::move(entry));
    // The entries were moved into `again`, so ending the emptied ones left in `taken` must not
    // affect the look-ups that follow.
    taken.clear();
    EXPECT_TRUE(again.hasPath("/l/a", "short"));
    EXPECT_TRUE(again.hasPath("/l/a", "a_name_longer_than_fourteen"));
    // The chain merged in before `takeEntries` has come along through both moves, and the short
    // path is still in front.
    EXPECT_NE(again.getEntries().front().findSymbol("c", "p", "m", "s"), nullptr);

    // Many entries: the table grows and keeps every one.
    CSymbolList large(nullptr);
    // The group is the number modulo 7, so symbol_1 is in group1. Asking for it in group0 must
    // fail although the directory and the name both occur in the list.
    for (int i = 0; i < 5000; ++i)
        large.add("/lib/group" + std::to_string(i % 7), "symbol_" + std::to_string(i));
    for (int i = 0; i < 5000; ++i)
        ASSERT_TRUE(
            large.hasPath("/lib/group" + std::to_string(i % 7), "symbol_" + std::to_string(i)))
            << i;
    EXPECT_FALSE(large.hasPath("/lib/group0", "symbol_1"));
    large.clear();
    EXPECT_FALSE(large.hasPath("/lib/group0", "symbol_0"));
}

TEST(SymbolList, LoadAppendsOneEntryPerTopLevelPathNode) {
    CSymbolList list = loaded(
        ".QO_SYMBOL_PATH lib/a\n"
        "..CATALOG c1\n"
        ".CATALOG dropped\n"
        "..TVX_PART gone\n"
        ".QO_SYMBOL_PATH noslash\n"
        "..CATALOG gone too\n"
        ".QO_SYMBOL_PATH lib/a\n"
        "..CATALOG c2\n");
    // The three path nodes give three entries. The top-level CATALOG is dropped together with the
    // TVX_PART below it. The path noslash still takes a place in the list, but without a tree,
    // although the constructor accepts a path without a slash.
    ASSERT_EQ(list.size(), 3u);  // same paths are not merged while loading
    auto it = list.begin();
    EXPECT_EQ(it->getPath(), "lib/a");
    EXPECT_EQ((++it)->getRoot(), nullptr);
    EXPECT_EQ((++it)->findCatalog("c2")->getValue(0), "c2");
    // The entry without a tree is not written, so this text loaded again would give two entries
    // and not three.
    EXPECT_EQ(text(list),
              ".QO_SYMBOL_PATH lib/a\n..CATALOG c1\n"
              ".QO_SYMBOL_PATH lib/a\n..CATALOG c2\n");

    // Adding merges into the first entry of the path.
    CSymbolEntry more(nullptr, "lib/a");
    more.addSymbol("c3", "p", "m", "s");
    list.addEntry(more);
    EXPECT_NE(list.getEntries().front().findCatalog("c3"), nullptr);
    EXPECT_EQ(list.getEntries().back().findCatalog("c3"), nullptr);
}

TEST(SymbolList, LoadOfTextThatDoesNotParseAddsNothing) {
    // Declared before the list, which holds a pointer to it, so that it is destroyed after the
    // list.
    orb_test::CCapturingLogger logger;
    CSymbolList list(&logger);
    list.addEntry(CSymbolEntry(nullptr, "lib/old"));
    // The second line goes from level 1 to level 3, which the parser refuses. The first line is
    // good by itself, yet no entry may come from it: a load adds everything or nothing, and the
    // older entry stays.
    std::istringstream in(".QO_SYMBOL_PATH lib/a\n...TVX_PART p\n");
    EXPECT_FALSE(list.load(in));
    EXPECT_EQ(list.size(), 1u);
    EXPECT_EQ(logger.messages(),
              std::vector<std::string>{"Inconsistency found (too many dots) at line: 2"});
}

TEST(SymbolList, EntryWithALineBreakIsNotWritten) {
    orb_test::CCapturingLogger logger;
    CSymbolList list(&logger);
    list.addEntry(CSymbolEntry(nullptr, "lib/a"));
    CSymbolEntry bad(nullptr, "lib/b");
    // The written form has one node per line, so the rest of this value would be read back as a
    // path node of its own. The whole entry is left out instead of a part of it.
    bad.addPinMapping("c", "p", "m", "s", "A", "A\n.QO_SYMBOL_PATH lib/injected");
    list.addEntry(bad);
    // A carriage return counts as a line break too, even at the end of a path.
    list.addEntry(CSymbolEntry(nullptr, "lib/c\r"));
    list.addEntry(CSymbolEntry(nullptr, "lib/d"));
    std::ostringstream out;
    // Leaving out entries is not a failed write: the result stays true, the good entries before
    // and after are written in order, and the logger is the one place that tells of the gaps.
    EXPECT_TRUE(list.write(out));
    EXPECT_EQ(out.str(), ".QO_SYMBOL_PATH lib/a\n.QO_SYMBOL_PATH lib/d\n");
    EXPECT_EQ(
        logger.messages(),
        (std::vector<std::string>{
            "Symbol list entry not written, a keyword or value holds a line break: lib/b",
            "Symbol list entry not written, a keyword or value holds a line break: lib/c\r"}));
}

TEST(SymbolList, ManyDistinctPathsAndOneSharedPath) {
    CSymbolList list(nullptr);
    // Numbers i and i + 10000 share a path, so the second half merges into the entries of the
    // first. The last entry, lib/s9999, must then hold both p9999 and p19999.
    for (int i = 0; i < 20000; ++i) {
        CSymbolEntry entry(nullptr, "lib/s" + std::to_string(i % 10000));
        entry.addPinMapping("c", "p" + std::to_string(i), "m", "s", "A", "A[0:1]");
        list.addEntry(entry);
    }
    ASSERT_EQ(list.size(), 10000u);
    EXPECT_EQ(list.getEntries().back().getPath(), "lib/s9999");
    EXPECT_NE(list.getEntries().back().findPart("c", "p19999"), nullptr);
    EXPECT_NE(list.getEntries().back().findPart("c", "p9999"), nullptr);
}

// ---- symbol slots ----------------------------------------------------------------------

const std::string SLOTS =
    ".QO_SYMBOL_PATH lib/r\n"
    "..CATALOG c1\n"
    "...TVX_PART p1\n"
    "....TVX_COMP m\n"
    ".....TVX_SYMBOL s1\n"
    ".....TVX_SYMBOL s2\n"
    "...TVX_PART p2\n"
    "....TVX_COMP none\n"  // no symbols
    "....TVX_COMP m\n"
    ".....TVX_SYMBOL s1\n"
    ".....TVX_SYMBOL s2\n"
    "..CATALOG c2\n"
    "...TVX_PART p1\n"
    "....TVX_COMP m\n"
    ".....TVX_SYMBOL s1\n"
    ".....TVX_SYMBOL s2\n"
    "...TVX_PART p2\n"
    "....TVX_COMP m\n"
    ".....TVX_SYMBOL s1\n"
    ".....OTHER x\n"
    ".....TVX_SYMBOL s2\n";

// Collects the slots visited as catalog/part/comp/symbol, so tests can compare the order as well
// as the set. "*" leaves a level open.
std::vector<std::string> slots(const CSymbolEntry& entry, const std::string& catalog = "*",
                               const std::string& part = "*", const std::string& comp = "*",
                               const std::string& symbol = "*") {
    std::vector<std::string> visited;
    // `begin` may already give an invalid iterator when nothing matches, so validity is tested
    // before the first use. `next` moves the iterator it is given, which is why its result can be
    // ignored here.
    for (CJxfSymbolIterator it = CJxfSymbolIterator::begin(entry, catalog, part, comp, symbol);
         it.isValid(); CJxfSymbolIterator::next(it)) {
        EXPECT_EQ(it.root, entry.getRoot());
        visited.push_back(it.catalog->getValue(0) + "/" + it.part->getValue(0) + "/" +
                          it.comp->getValue(0) + "/" + it.symbol->getValue(0));
    }
    return visited;
}

TEST(SymbolIterator, VisitsEverySlotInDocumentOrder) {
    const CSymbolEntry entry = entryOf(SLOTS);
    // The comp named none under c1/p2 has no symbols and is passed over for its neighbour m, and
    // the OTHER node between two symbols under c2/p2 does not end the walk.
    EXPECT_EQ(slots(entry),
              (std::vector<std::string>{"c1/p1/m/s1", "c1/p1/m/s2", "c1/p2/m/s1", "c1/p2/m/s2",
                                        "c2/p1/m/s1", "c2/p1/m/s2", "c2/p2/m/s1", "c2/p2/m/s2"}));
    EXPECT_EQ(slots(entry, "c2"),
              (std::vector<std::string>{"c2/p1/m/s1", "c2/p1/m/s2", "c2/p2/m/s1", "c2/p2/m/s2"}));
    // Fixed and open levels can be mixed: after c1/p2/m/s2 the iterator has to go back up to the
    // open catalog level to reach the same slot in c2.
    EXPECT_EQ(slots(entry, "*", "p2", "*", "s2"),
              (std::vector<std::string>{"c1/p2/m/s2", "c2/p2/m/s2"}));
    EXPECT_TRUE(slots(entry, "c9").empty());
}

TEST(SymbolIterator, NodesWithoutValueAndEmptyEntriesGiveNoSlot) {
    CSymbolEntry entry(nullptr, "lib/r");
    entry.addSymbol("c", "p", "m", "");  // a symbol node without value
    EXPECT_TRUE(slots(entry).empty());
    entry.addSymbol("c", "p", "m", "s");
    EXPECT_EQ(slots(entry), std::vector<std::string>{"c/p/m/s"});

    // The entry passed in is a temporary that ends with this statement. That is fine here because
    // it has no tree, so the iterator has no nodes to point to; with a tree, the entry must
    // outlive the iterator.
    CJxfSymbolIterator it =
        CJxfSymbolIterator::begin(CSymbolEntry(nullptr, ""), "*", "*", "*", "*");
    EXPECT_FALSE(it.isValid());
    EXPECT_EQ(it.root, nullptr);
    // Moving an iterator that is already past the end must keep it invalid, so a caller may call
    // `next` once too often.
    EXPECT_FALSE(CJxfSymbolIterator::next(it).isValid());
}

TEST(SymbolIterator, NextReturnsTheMovedIterator) {
    const CSymbolEntry entry = entryOf(SLOTS);
    CJxfSymbolIterator it = CJxfSymbolIterator::begin(entry, "*", "*", "*", "*");
    // Both the argument and the result must stand on the second slot, c1/p1/m/s2.
    const CJxfSymbolIterator moved = CJxfSymbolIterator::next(it);
    EXPECT_EQ(moved.symbol, it.symbol);
    EXPECT_EQ(it.symbol->getValue(0), "s2");
}

TEST(SymbolIterator, NamePostfixAndLogicPinMap) {
    const CSymbolEntry entry = entryOf(
        ".QO_SYMBOL_PATH lib/r\n..CATALOG c\n...TVX_PART p\n....TVX_COMP m\n"
        ".....TVX_SYMBOL with_postfix\n"
        "......LOGIC_PIN_MAP \n.......QO_PIN A\n.......VY_PIN A[0:1]\n"
        "......NAME_POSTFIX _3\n"
        "......LOGIC_PIN_MAP \n.......QO_PIN B\n"  // no VY pin: passed over
        "......LOGIC_PIN_MAP \n.......QO_PIN A\n.......VY_PIN A[0:7]\n"
        ".....TVX_SYMBOL without_postfix\n"
        "......LOGIC_PIN_MAP \n.......QO_PIN A\n.......VY_PIN A[0:1]\n");
    CJxfSymbolIterator it = CJxfSymbolIterator::begin(entry, "*", "*", "*", "*");
    ASSERT_TRUE(it.isValid());
    EXPECT_EQ(it.getNamePostfix(), "_3");
    // Of the three pin maps, the one for B has no VY_PIN and is left out. Pin A occurs twice and
    // the later one wins, so A[0:7] takes the place of A[0:1].
    EXPECT_EQ(NComponent::getJxfLogicPinMap(it),
              (std::map<std::string, std::string>{{"A", "A[0:7]"}}));
    CJxfSymbolIterator::next(it);
    ASSERT_TRUE(it.isValid());
    EXPECT_EQ(it.getNamePostfix(), "");
    // This slot does hold a complete pin map for A, yet the result is empty: pin maps are given
    // only for a slot that has a name postfix.
    EXPECT_TRUE(NComponent::getJxfLogicPinMap(it).empty());
}

TEST(SymbolIterator, AddJxfSymbolSetsThePostfixOfTheSlot) {
    const CSymbolEntry source = entryOf(SLOTS);
    CSymbolEntry copy = entryOf(
        ".QO_SYMBOL_PATH lib/r\n..CATALOG c1\n...TVX_PART p1\n"
        "....TVX_COMP m\n.....TVX_SYMBOL s1\n......NAME_POSTFIX _old\n"
        ".....TVX_SYMBOL s2\n......NAME_POSTFIX\n");
    // The iterator walks `source` and supplies just the names of the slot; the postfix is set in
    // `copy`. The first three slots are c1/p1/m/s1, c1/p1/m/s2 and c1/p2/m/s1, and the last of
    // these is not in `copy` yet.
    CJxfSymbolIterator it = CJxfSymbolIterator::begin(source, "*", "*", "*", "*");
    NComponent::addJxfSymbol(copy, it, "_1");  // replaces the value
    CJxfSymbolIterator::next(it);
    NComponent::addJxfSymbol(copy, it, "_2");  // NAME_POSTFIX read without value: one empty value
    CJxfSymbolIterator::next(it);
    NComponent::addJxfSymbol(copy, it, "");  // a new chain, an empty postfix
    EXPECT_EQ(text(copy),
              ".QO_SYMBOL_PATH lib/r\n..CATALOG c1\n...TVX_PART p1\n"
              "....TVX_COMP m\n.....TVX_SYMBOL s1\n......NAME_POSTFIX _1\n"
              ".....TVX_SYMBOL s2\n......NAME_POSTFIX _2\n"
              "...TVX_PART p2\n....TVX_COMP m\n.....TVX_SYMBOL s1\n"
              "......NAME_POSTFIX \n");
    // An empty postfix is still stored as one empty value, unlike `addChild` with an empty text,
    // which stores none.
    EXPECT_EQ(copy.findSymbol("c1", "p2", "m", "s1")->getFirstChild()->getValueCount(), 1u);

    // As with `addSymbol`, an entry without a tree takes nothing and stays without one.
    CSymbolEntry none(nullptr, "");
    NComponent::addJxfSymbol(none, it, "_x");
    EXPECT_EQ(none.getRoot(), nullptr);
}

TEST(SymbolIterator, AddJxfSymbolAppendsToAPostfixNodeWithoutValue) {
    const CSymbolEntry source = entryOf(SLOTS);
    CSymbolEntry target(nullptr, "lib/r");
    target.addSymbol("c1", "p1", "m", "s1");
    // The node pointer is kept so that the checks can show this very node receiving the value.
    // With no value 0 to replace, the postfix has to be appended.
    JXFNode* postfix = target.findSymbol("c1", "p1", "m", "s1")->addChild("NAME_POSTFIX", "");
    ASSERT_EQ(postfix->getValueCount(), 0u);
    NComponent::addJxfSymbol(target, CJxfSymbolIterator::begin(source, "*", "*", "*", "*"), "_5");
    ASSERT_EQ(postfix->getValueCount(), 1u);
    EXPECT_EQ(postfix->getValue(0), "_5");
    // One child means that no second NAME_POSTFIX was put beside the first.
    EXPECT_EQ(target.findSymbol("c1", "p1", "m", "s1")->getChildCount(), 1u);
}

}  // namespace

namespace {

// Entries taken out of one list and moved into another: each is held once,
// a second entry of a path still merges into the first, and the list taken
// from is empty, its index too.
TEST(SymbolList, EntriesMoveFromListToList) {
    zon_common::symbol::CSymbolList from(nullptr);
    from.add("/l/a", "x");
    from.add("/l/a", "y");
    zon_common::symbol::CSymbolEntry again(nullptr, "/l/a", "x");
    again.addSymbol("c", "p", "u", "s");

    std::list<zon_common::symbol::CSymbolEntry> taken = from.takeEntries();
    EXPECT_TRUE(from.empty());
    EXPECT_FALSE(from.hasPath("/l/a/x"));
    ASSERT_EQ(taken.size(), 2u);

    zon_common::symbol::CSymbolList to(nullptr);
    // `addEntry` returns a reference to the entry held in the list. It is used again after the
    // next addition, so it must stay valid while the list is worked on.
    const zon_common::symbol::CSymbolEntry& first = to.addEntry(std::move(taken.front()));
    EXPECT_EQ(first.getPath(), "/l/a/x");
    EXPECT_EQ(taken.front().getRoot(), nullptr);  // nothing of it is left behind
    const zon_common::symbol::CSymbolEntry& merged = to.addEntry(std::move(again));
    // The same address proves that the second /l/a/x was merged, and that a merge returns the
    // entry already held.
    EXPECT_EQ(&merged, &first);
    EXPECT_NE(first.findSymbol("c", "p", "u", "s"), nullptr);
    to.addEntry(std::move(taken.back()));
    EXPECT_EQ(to.size(), 2u);
    EXPECT_TRUE(to.hasPath("/l/a/y"));
}

}  // namespace
