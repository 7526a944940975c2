/*
 * Checks how many trailing directory pieces a list of symbols needs before the joined directory
 * and name keys stop colliding. The search is tested alone, then with a CKeptPathDepthSearch that
 * can answer a repeated list, and last through the component's step functions on a real directory
 * tree. Expected levels come from tables or from referenceSearch, which builds the keys as plain
 * strings. Records name symbols by their position in the list, so pairsOf turns them back into
 * text where the pairs matter. The kept search is measured against freshRecords, and lastAnswered
 * tells whether a search was saved.
 */
#include "symbols/symbols_depth.h"

#include "symbols/symbols_names.h"
#include "symbols_fixture.h"

#include <map>
#include <set>
#include <tuple>

namespace fs = boost::filesystem;
using namespace NOrb2RukHelpers;
using zon_common::symbol::CSymbolList;

namespace {

using TPairs = std::set<std::pair<std::string, std::string>>;

// The entries stand in the order of the given paths, so a position in a record is also an index
// into the strings a test wrote down.
CSymbolList listOf(const std::vector<std::string>& paths) {
    CSymbolList list(nullptr);
    list.assign(paths.begin(), paths.end());
    return list;
}

/// The (directory, name) of a level's symbols, in the record's order.
std::vector<std::pair<std::string, std::string>> pairsOf(const TDepthLevelDuplicates& level,
                                                         const CSymbolList& list) {
    // Pointers to the entries give a lookup by position without copying the symbols.
    std::vector<const zon_common::symbol::CSymbolEntry*> entries;
    for (const auto& entry : list)
        entries.push_back(&entry);
    std::vector<std::pair<std::string, std::string>> pairs;
    // Nothing is sorted here, because the order of the pairs is part of what the tests compare. A
    // position past the end of the list makes at() throw, so a wrong record fails the test instead
    // of reading stray memory.
    for (const std::uint32_t i : level.duplicates)
        pairs.emplace_back(entries.at(i)->getDirectory(), entries.at(i)->getName());
    return pairs;
}

/// The search as a plain reading of its rule: per level a key made from the
/// split pieces, and an ordered set of copied pairs.
struct TReferenceLevel {
    // Counts the symbols that found their key taken, so the first holder is not in it. Three
    // symbols with one key give a count of 2 but three pairs.
    int count = 0;
    // The set orders pairs by directory and then by name and holds equal pairs once, which is also
    // what the real records are held to.
    TPairs duplicates;
};
// Tries level 1, 2 and so on and returns one record per level tried, so the size of the result is
// the depth. An empty list still gives one record, with count 0.
std::vector<TReferenceLevel> referenceSearch(const CSymbolList& list) {
    std::vector<TReferenceLevel> levels;
    std::size_t most = 0;
    for (const auto& entry : list)
        most = std::max(most, NComponent::splitPathPieces(entry.getDirectory()).size());
    for (std::size_t level = 1;; ++level) {
        TReferenceLevel record;
        // The map starts empty at each level, so a key can collide only with keys of its own
        // level.
        std::map<std::string, std::pair<std::string, std::string>> holders;
        for (const auto& entry : list) {
            const std::vector<std::string> pieces =
                NComponent::splitPathPieces(entry.getDirectory());
            // A directory with fewer pieces than the level gives all it has. Without the minimum
            // the unsigned subtraction below would wrap around.
            const std::size_t taken = std::min(level, pieces.size());
            std::string key;
            // Pieces are joined by "_", but nothing stands between the last piece and the name.
            // /l/p/a/x has the key "ax" at level 1 and "p_ax" at level 2.
            for (std::size_t i = pieces.size() - taken; i < pieces.size(); ++i)
                key += (i != pieces.size() - taken ? "_" : "") + pieces[i];
            key += entry.getName();
            const std::pair<std::string, std::string> symbol{entry.getDirectory(), entry.getName()};
            // emplace leaves an entry that is already there untouched, so the holder stays the
            // first symbol in list order and inserted.first leads to it after a collision.
            const auto inserted = holders.emplace(key, symbol);
            if (inserted.second)
                continue;
            ++record.count;
            // The holder goes in again with each further symbol of its key; the set absorbs the
            // repeats.
            record.duplicates.insert(symbol);
            record.duplicates.insert(inserted.first->second);
        }
        const bool collided = record.count != 0;
        levels.push_back(record);
        // Beyond the longest directory the keys hold whole paths, so more levels would only repeat
        // the same collisions. /lib/ab and /lib/a have three pieces with the empty one before the
        // first slash; /lib/ab/c and /lib/a/bc still share "_lib_abc", and level 4, the first
        // above three, ends the loop.
        if (!collided || level > most)
            return levels;
    }
}

// The depth equals the number of counts in each case, whether the last level was free of
// collisions or the search ran out of directory pieces.
struct TDepthCase {
    const char* name;
    std::vector<std::string> symbols;
    int depth;
    std::vector<int> counts;  // per level tried
};

// The last case shows the part played by the empty piece before a leading slash: /a/b/x and /b/x
// share "bx" at level 1, while level 2 gives "a_bx" and "_bx", hence the counts 1 and 0.
TEST(UniquePathDepth, Levels) {
    const TDepthCase cases[] = {
        {"no symbols", {}, 1, {0}},
        {"different last directories", {"/l/a/x", "/l/b/x"}, 1, {0}},
        {"same last directory, different above", {"/l/p/a/x", "/l/q/a/x", "/l/q/a/y"}, 2, {1, 0}},
        {"three share a key", {"/l/p/a/x", "/l/q/a/x", "/l/r/a/x"}, 2, {2, 0}},
        {"text of directory and name joined", {"/lib/p/ab/c", "/lib/q/a/bc"}, 2, {1, 0}},
        {"a key of level 2 equal to one of level 1 is no collision",
         {"/l/a_b/x", "/k/b/a_bx"},
         1,
         {0}},
        {"colliding at every level ends beyond the longest directory",
         {"/lib/ab/c", "/lib/a/bc"},
         4,
         {1, 1, 1, 1}},
        {"one directory the tail of another", {"/a/b/x", "/b/x"}, 2, {1, 0}},
    };
    for (const TDepthCase& c : cases) {
        // A new list for each case, because the search adds its records behind those already
        // present.
        std::list<TDepthLevelDuplicates> levels;
        EXPECT_EQ(c.depth, findUniqueSymbolPathDepth(levels, listOf(c.symbols))) << c.name;
        std::vector<int> counts, numbers;
        for (const TDepthLevelDuplicates& level : levels) {
            counts.push_back(level.duplicateCount);
            numbers.push_back(level.level);
        }
        EXPECT_EQ(c.counts, counts) << c.name;
        // The levels must be numbered from 1 without a gap, one for each expected count.
        std::vector<int> expectedNumbers;
        for (std::size_t i = 1; i <= c.counts.size(); ++i)
            expectedNumbers.push_back(static_cast<int>(i));
        EXPECT_EQ(expectedNumbers, numbers) << c.name;
    }
}

// At level 1 the key "ax" is shared by positions 0, 1 and 3. Sorted by directory the record has to
// read 3, 1, 0, so plain list order would not pass. /l/z/y has the key "zy" and stays out.
TEST(UniquePathDepth, DuplicatesAreSortedPairsWithTheFirstHolder) {
    using TOrdered = std::vector<std::pair<std::string, std::string>>;
    std::list<TDepthLevelDuplicates> levels;
    CSymbolList list = listOf({"/l/r/a/x", "/l/q/a/x", "/l/z/y", "/l/p/a/x"});
    findUniqueSymbolPathDepth(levels, list);
    ASSERT_EQ(2u, levels.size());
    EXPECT_EQ((TOrdered{{"/l/p/a", "x"}, {"/l/q/a", "x"}, {"/l/r/a", "x"}}),
              pairsOf(levels.front(), list));
    EXPECT_TRUE(levels.back().duplicates.empty());

    // These two paths share a key at every level, so the last record is the one beyond the longest
    // directory. It too must be sorted, with /lib/a before /lib/ab although the list has them the
    // other way round.
    levels.clear();
    list = listOf({"/lib/ab/c", "/lib/a/bc"});
    findUniqueSymbolPathDepth(levels, list);
    EXPECT_EQ((TOrdered{{"/lib/a", "bc"}, {"/lib/ab", "c"}}), pairsOf(levels.back(), list));
}

// The keys are never built: where they start, how "/" joins as "_", the
// empty pieces of "//" and of a leading "/", a path without "/" and the
// order of the pairs must all come out as the plain rule gives them.
TEST(UniquePathDepth, SameLevelsAsThePlainRule) {
    // In "slash against underscore" the key "a_bx" belongs to /l/a_b/x at level 1 but to /l/a/b/x
    // and /k/a/b/x at level 2. A search that mixed up levels, or took "/" and "_" for the same
    // piece boundary, would count wrongly there.
    const std::pair<const char*, std::vector<std::string>> cases[] = {
        {"joined text", {"/lib/ab/c", "/lib/a/bc", "/lib/a_b/c", "/lib/a/b_c"}},
        {"slash against underscore", {"/l/a/b/x", "/l/a_b/x", "/k/a/b/x"}},
        {"double slashes", {"/a//x", "/a/x", "//x", "/b//a/x", "a//x"}},
        {"no slash and a bare name", {"x", "xx", "/x/x", "x/x", "/x", "/"}},
        {"trailing pieces", {"/a/b//x", "/a/b/x", "/c/b//x"}},
        {"order of directory before name", {"/l/a-b/y", "/l/a/x", "/m/a-b/y", "/m/a/x"}},
        {"high bytes", {"/l/\xc3\xa9/x", "/m/\xc3\xa9/x", "/l/e/x"}},
        {"same pair from two paths", {"x", "x/x", "/y/x/x"}},
        {"one directory in two runs", {"/l/a/y", "/k/a/y", "/l/a/x", "/k/a/x", "/l/a/w"}},
    };
    for (const auto& c : cases) {
        const CSymbolList list = listOf(c.second);
        std::list<TDepthLevelDuplicates> levels;
        const int depth = findUniqueSymbolPathDepth(levels, list);
        const std::vector<TReferenceLevel> expected = referenceSearch(list);
        // This has to stop the test on a mismatch, since the loop below uses the number of records
        // found to index the expected ones.
        ASSERT_EQ(expected.size(), levels.size()) << c.first;
        EXPECT_EQ(static_cast<int>(expected.size()), depth) << c.first;
        std::size_t i = 0;
        for (const TDepthLevelDuplicates& level : levels) {
            EXPECT_EQ(expected[i].count, level.duplicateCount) << c.first << " level " << i + 1;
            // The set is laid out as a vector so that order counts in the comparison. It also
            // means that a pair reached from two paths may appear in a record just once.
            const std::vector<std::pair<std::string, std::string>> wanted(
                expected[i].duplicates.begin(), expected[i].duplicates.end());
            EXPECT_EQ(wanted, pairsOf(level, list)) << c.first << " level " << i + 1;
            ++i;
        }
    }
}

// Backslashes count like slashes, so C:\lib\comps gives 2, and a separator at the end adds a
// level, so /a/b/ gives 3. A run of separators counts for less than its length: /a///b has four of
// them and gives 3.
TEST(UniquePathDepth, DirectoryLevels) {
    const std::pair<const char*, int> cases[] = {
        {"C:\\lib\\comps", 2},  {"\\\\server\\share\\comps", 3},
        {"C:/my lib/comps", 2}, {"/a///b", 3},
        {"/a/b/", 3},           {"", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.second, countDirectoryLevel(c.first)) << c.first;
}

// ---- the kept search ---------------------------------------------------------------

/// A record as the test compares it: level, count and positions.
using TRecord = std::tuple<int, int, std::vector<std::uint32_t>>;

// Positions are compared rather than names, so two lists with the same symbols in another order
// give different records.
std::vector<TRecord> recordsOf(const std::list<TDepthLevelDuplicates>& levels) {
    std::vector<TRecord> records;
    for (const TDepthLevelDuplicates& level : levels)
        records.emplace_back(level.level, level.duplicateCount, level.duplicates);
    return records;
}

/// The search without anything kept.
std::vector<TRecord> freshRecords(const CSymbolList& list, int* depth = nullptr) {
    std::list<TDepthLevelDuplicates> levels;
    // The null argument means that no earlier answer can be used, which makes this the expected
    // value for the kept searches.
    const int found = findUniqueSymbolPathDepth(levels, list, nullptr);
    if (depth)
        *depth = found;
    return recordsOf(levels);
}

// Collisions at the first two levels, among symbols that are neighbours in
// the list and among some that are not.
const std::vector<std::string> KEPT_BASE = {"/l/r/a/x", "/l/q/a/x", "/l/z/y",
                                            "/l/p/a/x", "/m/p/a/x", "/m/s/b/w"};

TEST(KeptPathDepthSearch, AListOfTheSamePathsInTheSameOrderIsAnsweredAsSearched) {
    CKeptPathDepthSearch kept;
    std::list<TDepthLevelDuplicates> first;
    // At level 1 "ax" is shared by positions 0, 1, 3 and 4, at level 2 "p_ax" by 3 and 4, and
    // level 3 is free. The counts are 3, 1 and 0, and the depth is 3.
    const int depth = findUniqueSymbolPathDepth(first, listOf(KEPT_BASE), &kept);
    EXPECT_FALSE(kept.lastAnswered());
    EXPECT_EQ(3, depth);

    // Another list object of the same paths; the records go after what the
    // caller's list holds already.
    std::list<TDepthLevelDuplicates> again(1);
    EXPECT_EQ(depth, findUniqueSymbolPathDepth(again, listOf(KEPT_BASE), &kept));
    EXPECT_TRUE(kept.lastAnswered());
    ASSERT_EQ(first.size() + 1, again.size());
    again.pop_front();
    EXPECT_EQ(freshRecords(listOf(KEPT_BASE)), recordsOf(again));
    EXPECT_EQ(recordsOf(first), recordsOf(again));

    // The form that returns just the depth is answered from the same kept search.
    EXPECT_EQ(depth, findUniqueSymbolPathDepth(listOf(KEPT_BASE), &kept));
    EXPECT_TRUE(kept.lastAnswered());

    kept.clear();
    EXPECT_EQ(depth, findUniqueSymbolPathDepth(listOf(KEPT_BASE), &kept));
    EXPECT_FALSE(kept.lastAnswered());
}

// Each changed list also changes the records, so an answer wrongly taken from the first list would
// show in the values and not only in lastAnswered.
TEST(KeptPathDepthSearch, IsNotUsedForAListThatDiffers) {
    struct TCase {
        const char* name;
        std::vector<std::string> paths;
    };
    std::vector<TCase> cases = {
        {"one path changed", KEPT_BASE},    {"one path added", KEPT_BASE},
        {"one path removed", KEPT_BASE},    {"one path moved", KEPT_BASE},
        {"two paths swapped", KEPT_BASE},   {"a path's end moved to the next one", KEPT_BASE},
        {"an empty path added", KEPT_BASE},
    };
    cases[0].paths[2] = "/l/z/a/x";
    cases[1].paths.push_back("/n/q/a/x");
    // Without /m/p/a/x the key "p_ax" has a single holder, so the depth falls from 3 to 2.
    cases[2].paths.erase(cases[2].paths.begin() + 4);
    // The set of paths stays the same, but the others move up by one position.
    cases[3].paths.push_back(cases[3].paths.front());
    cases[3].paths.erase(cases[3].paths.begin());
    std::swap(cases[4].paths[0], cases[4].paths[3]);
    // Run together, the first two paths still read /l/r/a/x/l/q/a/x. A comparison of the joined
    // text without the path boundaries would take this list for the first one.
    cases[5].paths[0] = "/l/r/a/";
    cases[5].paths[1] = "x/l/q/a/x";
    // An empty path adds no text at all, yet it shifts the position of every other symbol by one.
    cases[6].paths.insert(cases[6].paths.begin(), "");
    for (const TCase& c : cases) {
        CKeptPathDepthSearch kept;
        std::list<TDepthLevelDuplicates> base;
        findUniqueSymbolPathDepth(base, listOf(KEPT_BASE), &kept);
        const CSymbolList changed = listOf(c.paths);
        int freshDepth = 0;
        const std::vector<TRecord> fresh = freshRecords(changed, &freshDepth);
        // Guards the case itself: with equal records the comparisons below could not tell a new
        // search from a reused one.
        EXPECT_NE(recordsOf(base), fresh) << c.name << ": the case must change the records";

        std::list<TDepthLevelDuplicates> levels;
        EXPECT_EQ(freshDepth, findUniqueSymbolPathDepth(levels, changed, &kept)) << c.name;
        EXPECT_FALSE(kept.lastAnswered()) << c.name;
        EXPECT_EQ(fresh, recordsOf(levels)) << c.name;
        // The changed list is now the one kept.
        EXPECT_EQ(freshDepth, findUniqueSymbolPathDepth(changed, &kept)) << c.name;
        EXPECT_TRUE(kept.lastAnswered()) << c.name;
        // and the first one is searched again.
        EXPECT_EQ(3, findUniqueSymbolPathDepth(listOf(KEPT_BASE), &kept)) << c.name;
        EXPECT_FALSE(kept.lastAnswered()) << c.name;
    }
}

TEST(KeptPathDepthSearch, RecordsBeyondTheLimitKeepOnlyTheDepth) {
    // A limit of no bytes keeps the records of no colliding list.
    CKeptPathDepthSearch kept(0);
    std::list<TDepthLevelDuplicates> levels;
    EXPECT_EQ(3, findUniqueSymbolPathDepth(levels, listOf(KEPT_BASE), &kept));
    // The depth alone can still be answered, because it is kept even when the records are not.
    EXPECT_EQ(3, findUniqueSymbolPathDepth(listOf(KEPT_BASE), &kept));
    EXPECT_TRUE(kept.lastAnswered());
    std::list<TDepthLevelDuplicates> again;
    // Asking for the records forces a new search, which must bring back the same ones.
    EXPECT_EQ(3, findUniqueSymbolPathDepth(again, listOf(KEPT_BASE), &kept));
    EXPECT_FALSE(kept.lastAnswered());
    EXPECT_EQ(recordsOf(levels), recordsOf(again));
}

TEST(KeptPathDepthSearch, LargeListsOfEveryOrderComeBackWhole) {
    // Positions in runs, alone, backwards and far apart: every shape of
    // the kept runs.
    std::vector<std::string> paths;
    // The 3000 paths are all different, since the remainders by 7 and 500 repeat together only
    // after 3500. At level 1 the keys, such as "d1s19", take 500 values, so 2500 symbols collide;
    // level 2 adds the directory numbered by i % 7 and separates them.
    for (int i = 0; i < 3000; ++i)
        paths.push_back("/lib/" + std::to_string(i % 7) + "/d" + std::to_string(i % 2) + "/s" +
                        std::to_string((i * 7919) % 500));
    const CSymbolList list = listOf(paths);
    CKeptPathDepthSearch kept;
    std::list<TDepthLevelDuplicates> first, again;
    const int depth = findUniqueSymbolPathDepth(first, list, &kept);
    EXPECT_EQ(depth, findUniqueSymbolPathDepth(again, list, &kept));
    EXPECT_TRUE(kept.lastAnswered());
    EXPECT_EQ(freshRecords(list), recordsOf(again));
    // More than one level proves that the comparison above covered a record with collisions.
    EXPECT_GT(first.size(), 1u);
}

// Runs the step functions on the fixture's symbol tree with the same arguments throughout, so a
// test changes only the files or the host's answers between calls.
class PathDepthStepTest : public orb_test::SymbolLibraryTest {
protected:
    int depth() { return NComponent::findSymbolPathDepth("One", mapFile, root.string()); }
    int maxDepth() { return NComponent::findSymbolMaxPathDepth("One", mapFile, root.string()); }
    int maxLevel() {
        return NComponent::findSymbolMaxDirectoryLevel("One", mapFile, root.string());
    }
    bool report() {
        return NComponent::reportSymbolDuplicatesFromPathDepth("One", mapFile, root.string());
    }
    fs::path reportFile() const { return wdir / "log/reports/symbol_path_depth_report.txt"; }
    // The levels above the library depend on where the test directory lies, so expected depths are
    // given relative to this number.
    int compsLevel() const { return NOrb2RukHelpers::countDirectoryLevel(comps.string()); }
};

// With no symbols the first level is still tried and found free, so the depth is 1 while both
// maxima are 0.
TEST_F(PathDepthStepTest, EmptyLibrary) {
    EXPECT_EQ(1, depth());
    EXPECT_EQ(0, maxDepth());
    EXPECT_EQ(0, maxLevel());
    ASSERT_TRUE(report());
    EXPECT_EQ(
        "Default path depth: 1\nMaximal path depth: 0\n\nPath depth: 1 - 0 duplicates found.\n\n",
        slurp(reportFile()));
}

TEST_F(PathDepthStepTest, ReportListsTheCollisionsDeepestFirst) {
    symbol("p/a/x.smbl_1");
    symbol("q/a/x.smbl_1");
    symbol("q/a/y.smbl_2");
    symbol("q/b.smbl_1");
    // The level 1 keys are "ax" twice, "ay" and "qb", which makes one collision; with two pieces
    // they all differ. The deepest symbols lie two directories below the library, hence the added
    // 2.
    EXPECT_EQ(2, depth());
    EXPECT_EQ(compsLevel() + 2, maxDepth());
    EXPECT_EQ(maxDepth(), maxLevel());
    ASSERT_TRUE(report());
    const std::string c = comps.string();
    EXPECT_EQ(
        "Default path depth: 2\nMaximal path depth: " + std::to_string(compsLevel() + 2) +
            "\n\nPath depth: 2 - 0 duplicates found.\n\nPath depth: 1 - 1 duplicates found.\n" + c +
            "/p/a\tx\n" + c + "/q/a\tx\n\n",
        slurp(reportFile()));
}

TEST_F(PathDepthStepTest, EveryStepSearchesTheTreeAsItIsThen) {
    symbol("p/a/x.smbl_1");
    symbol("q/b/x.smbl_1");
    EXPECT_EQ(1, depth());
    // The new symbol shares "ax" with p/a/x. An answer kept from the call before would still say
    // 1.
    symbol("r/a/x.smbl_1");
    EXPECT_EQ(2, depth());
    ASSERT_TRUE(report());
    const std::string c = comps.string();
    EXPECT_EQ("Default path depth: 2\nMaximal path depth: " + std::to_string(compsLevel() + 2) +
                  "\n\nPath depth: 2 - 0 duplicates found.\n\nPath depth: 1 - 1 duplicates "
                  "found.\n" +
                  c + "/p/a\tx\n" + c + "/r/a\tx\n\n",
              slurp(reportFile()));
    fs::remove(comps / "p/a/x.smbl_1");
    EXPECT_EQ(1, depth());
    // Renaming the directory changes no symbol's name, but its key turns from "bx" into "ax" and
    // collides with r/a/x.
    fs::rename(comps / "q/b", comps / "q/a");
    EXPECT_EQ(2, depth());
}

TEST_F(PathDepthStepTest, ReportReplacesTheOldOneAndNeedsTheReportsDirectory) {
    write(reportFile(), "old report\n");
    ASSERT_TRUE(report());
    EXPECT_NE("old report\n", slurp(reportFile()));

    // The report does not make its directory, so a missing one ends in an error in both logs.
    fs::remove_all(wdir / "log/reports");
    host.log.clear();
    EXPECT_FALSE(report());
    const std::string message =
        "ERROR Reporting symbol duplicates from path depth: cannot open report file for writing:" +
        reportFile().string();
    EXPECT_EQ(std::vector<std::string>{message}, errors());
    EXPECT_EQ(std::vector<std::string>{message}, errors("private"));
}

TEST_F(PathDepthStepTest, DirectoryInTheReportsPlaceCannotBeOpened) {
    // A directory in the report's place is no report file to open.
    write(reportFile() / "keep", "x");
    EXPECT_FALSE(report());
    EXPECT_EQ(std::vector<std::string>{"ERROR Reporting symbol duplicates from path depth: cannot "
                                       "open report file for writing:" +
                                       reportFile().string()},
              errors());
    EXPECT_EQ("x", slurp(reportFile() / "keep"));
    // The only entry is the directory itself, so the failed attempt left no other file beside it.
    EXPECT_EQ(
        1, std::distance(fs::directory_iterator(wdir / "log/reports"), fs::directory_iterator()));
}

TEST_F(PathDepthStepTest, ReportPrintsTheFindersFailures) {
    // From the catalogs' lists the report has symbols; the finders need the
    // component directory as well and answer -1.
    host.settings["catalog symbols only"] = "1";
    write(wdir / "config/catalog.list", "cat\n");
    write(wdir / "neutral/catalogs/cat.sym_list.caf", ".QO_SYMBOL_PATH /l/a/x\n");
    fs::remove_all(comps);
    ASSERT_TRUE(report());
    EXPECT_EQ(
        "Default path depth: -1\nMaximal path depth: -1\n\nPath depth: 1 - 0 duplicates "
        "found.\n\n",
        slurp(reportFile()));
}

TEST_F(PathDepthStepTest, RefusedServicesAndMissingDirectories) {
    host.refused.insert("get neutral");
    EXPECT_EQ(-1, depth());
    EXPECT_EQ(-1, maxDepth());
    EXPECT_EQ(
        (std::vector<std::string>{
            "ERROR Looking for symbol path depth: cannot obtain path to the neutral directory: ",
            "ERROR Looking for symbol max path depth: cannot obtain path to the neutral "
            "directory: "}),
        errors());
    // The neutral directory is still refused here, yet the error about the log directory is the
    // only one: the report gives up there.
    host.refused.insert("get log");
    host.log.clear();
    EXPECT_FALSE(report());
    EXPECT_EQ(std::vector<std::string>{"ERROR Reporting symbol duplicates from path depth: cannot "
                                       "obtain path to the log directory."},
              errors());

    host.refused.clear();
    host.text.erase("get config");
    host.log.clear();
    // The directory level finder reports under the same words as the path depth finder.
    EXPECT_EQ(-1, maxLevel());
    EXPECT_EQ(std::vector<std::string>{"ERROR Looking for symbol max path depth: cannot obtain "
                                       "path to the configuration directory."},
              errors());
}

TEST_F(PathDepthStepTest, MissingComponentDirectoryAddsNoMessageOfItsOwn) {
    fs::remove_all(comps);
    EXPECT_EQ(-1, depth());
    for (const std::string& line : errors())
        EXPECT_EQ(std::string::npos, line.find("Looking for symbol")) << line;
}

TEST_F(PathDepthStepTest, WithoutWorkingDirectory) {
    host.text.erase("get wdir");
    EXPECT_EQ(-1, depth());
    EXPECT_EQ(-1, maxDepth());
    EXPECT_FALSE(report());
    // With no working directory the private log is not opened either.
    EXPECT_EQ(0, host.privateOpened);
}

TEST_F(PathDepthStepTest, SymbolListFailure) {
    host.settings["catalog symbols only"] = "1";
    EXPECT_EQ(-1, depth());
    // Only the last error is compared, so messages from reading the lists may come before it.
    EXPECT_EQ("ERROR Looking for symbol path depth: cannot merge symbol lists", errors().back());
    host.log.clear();
    EXPECT_FALSE(report());
    EXPECT_EQ("ERROR Reporting symbol duplicates from path depth: cannot merge symbol lists",
              errors().back());
}

}  // namespace
