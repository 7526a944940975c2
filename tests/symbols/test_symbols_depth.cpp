#include "symbols/symbols_depth.h"

#include "symbols_fixture.h"

namespace fs = boost::filesystem;
using namespace NOrb2RukHelpers;
using zon_common::symbol::CSymbolList;

namespace {

using TPairs = std::set<std::pair<std::string, std::string>>;

CSymbolList listOf(const std::vector<std::string>& paths) {
    CSymbolList list(nullptr);
    list.assign(paths.begin(), paths.end());
    return list;
}

struct TDepthCase {
    const char* name;
    std::vector<std::string> symbols;
    int depth;
    std::vector<int> counts;  // per level tried
};

TEST(UniquePathDepth, Levels) {
    const TDepthCase cases[] = {
        {"no symbols", {}, 1, {0}},
        {"different last directories", {"/l/a/x", "/l/b/x"}, 1, {0}},
        {"same last directory, different above", {"/l/p/a/x", "/l/q/a/x", "/l/q/a/y"}, 2, {1, 0}},
        {"three share a key", {"/l/p/a/x", "/l/q/a/x", "/l/r/a/x"}, 2, {2, 0}},
        {"text of directory and name joined", {"/lib/p/ab/c", "/lib/q/a/bc"}, 2, {1, 0}},
        {"a key of level 2 equal to one of level 1 is no collision", {"/l/a_b/x", "/k/b/a_bx"}, 1, {0}},
        {"colliding at every level ends beyond the longest directory",
         {"/lib/ab/c", "/lib/a/bc"}, 4, {1, 1, 1, 1}},
        {"one directory the tail of another", {"/a/b/x", "/b/x"}, 2, {1, 0}},
    };
    for (const TDepthCase& c : cases) {
        std::list<TDepthLevelDuplicates> levels;
        EXPECT_EQ(c.depth, findUniqueSymbolPathDepth(levels, listOf(c.symbols))) << c.name;
        std::vector<int> counts, numbers;
        for (const TDepthLevelDuplicates& level : levels) {
            counts.push_back(level.duplicateCount);
            numbers.push_back(level.level);
        }
        EXPECT_EQ(c.counts, counts) << c.name;
        std::vector<int> expectedNumbers;
        for (std::size_t i = 1; i <= c.counts.size(); ++i)
            expectedNumbers.push_back(static_cast<int>(i));
        EXPECT_EQ(expectedNumbers, numbers) << c.name;
    }
}

TEST(UniquePathDepth, DuplicatesAreSortedPairsWithTheFirstHolder) {
    std::list<TDepthLevelDuplicates> levels;
    findUniqueSymbolPathDepth(levels, listOf({"/l/r/a/x", "/l/q/a/x", "/l/z/y", "/l/p/a/x"}));
    ASSERT_EQ(2u, levels.size());
    EXPECT_EQ((TPairs{{"/l/p/a", "x"}, {"/l/q/a", "x"}, {"/l/r/a", "x"}}),
              levels.front().duplicates);
    EXPECT_TRUE(levels.back().duplicates.empty());

    levels.clear();
    findUniqueSymbolPathDepth(levels, listOf({"/lib/ab/c", "/lib/a/bc"}));
    EXPECT_EQ((TPairs{{"/lib/a", "bc"}, {"/lib/ab", "c"}}), levels.back().duplicates);
}

TEST(UniquePathDepth, DirectoryLevels) {
    const std::pair<const char*, int> cases[] = {
        {"C:\\lib\\comps", 2}, {"\\\\server\\share\\comps", 3}, {"C:/my lib/comps", 2},
        {"/a///b", 3},         {"/a/b/", 3},                  {"", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.second, countDirectoryLevel(c.first)) << c.first;
}

class PathDepthStepTest : public orb_test::SymbolLibraryTest {
protected:
    int depth() { return NComponent::findSymbolPathDepth("One", mapFile, root.string()); }
    int maxDepth() { return NComponent::findSymbolMaxPathDepth("One", mapFile, root.string()); }
    int maxLevel() { return NComponent::findSymbolMaxDirectoryLevel("One", mapFile, root.string()); }
    bool report() {
        return NComponent::reportSymbolDuplicatesFromPathDepth("One", mapFile, root.string());
    }
    fs::path reportFile() const { return wdir / "log/reports/symbol_path_depth_report.txt"; }
    int compsLevel() const { return NOrb2RukHelpers::countDirectoryLevel(comps.string()); }
};

TEST_F(PathDepthStepTest, EmptyLibrary) {
    EXPECT_EQ(1, depth());
    EXPECT_EQ(0, maxDepth());
    EXPECT_EQ(0, maxLevel());
    ASSERT_TRUE(report());
    EXPECT_EQ("Default path depth: 1\nMaximal path depth: 0\n\nPath depth: 1 - 0 duplicates found.\n\n",
              slurp(reportFile()));
}

TEST_F(PathDepthStepTest, ReportListsTheCollisionsDeepestFirst) {
    symbol("p/a/x.smbl_1");
    symbol("q/a/x.smbl_1");
    symbol("q/a/y.smbl_2");
    symbol("q/b.smbl_1");
    EXPECT_EQ(2, depth());
    EXPECT_EQ(compsLevel() + 2, maxDepth());
    EXPECT_EQ(maxDepth(), maxLevel());
    ASSERT_TRUE(report());
    const std::string c = comps.string();
    EXPECT_EQ("Default path depth: 2\nMaximal path depth: " + std::to_string(compsLevel() + 2) +
                  "\n\nPath depth: 2 - 0 duplicates found.\n\nPath depth: 1 - 1 duplicates found.\n" +
                  c + "/p/a\tx\n" + c + "/q/a\tx\n\n",
              slurp(reportFile()));
}

TEST_F(PathDepthStepTest, ReportReplacesTheOldOneAndNeedsTheReportsDirectory) {
    write(reportFile(), "old report\n");
    ASSERT_TRUE(report());
    EXPECT_NE("old report\n", slurp(reportFile()));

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
                                       "open report file for writing:" + reportFile().string()},
              errors());
    EXPECT_EQ("x", slurp(reportFile() / "keep"));
    EXPECT_EQ(1, std::distance(fs::directory_iterator(wdir / "log/reports"), fs::directory_iterator()));
}

TEST_F(PathDepthStepTest, ReportPrintsTheFindersFailures) {
    // From the catalogs' lists the report has symbols; the finders need the
    // component directory as well and answer -1.
    host.settings["catalog symbols only"] = "1";
    write(wdir / "config/catalog.list", "cat\n");
    write(wdir / "neutral/catalogs/cat.sym_list.caf", ".QO_SYMBOL_PATH /l/a/x\n");
    fs::remove_all(comps);
    ASSERT_TRUE(report());
    EXPECT_EQ("Default path depth: -1\nMaximal path depth: -1\n\nPath depth: 1 - 0 duplicates "
              "found.\n\n",
              slurp(reportFile()));
}

TEST_F(PathDepthStepTest, RefusedServicesAndMissingDirectories) {
    host.refused.insert("get neutral");
    EXPECT_EQ(-1, depth());
    EXPECT_EQ(-1, maxDepth());
    EXPECT_EQ((std::vector<std::string>{
                  "ERROR Looking for symbol path depth: cannot obtain path to the neutral directory: ",
                  "ERROR Looking for symbol max path depth: cannot obtain path to the neutral "
                  "directory: "}),
              errors());
    host.refused.insert("get log");
    host.log.clear();
    EXPECT_FALSE(report());
    EXPECT_EQ(std::vector<std::string>{"ERROR Reporting symbol duplicates from path depth: cannot "
                                       "obtain path to the log directory."},
              errors());

    host.refused.clear();
    host.text.erase("get config");
    host.log.clear();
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
    EXPECT_EQ(0, host.privateOpened);
}

TEST_F(PathDepthStepTest, SymbolListFailure) {
    host.settings["catalog symbols only"] = "1";
    EXPECT_EQ(-1, depth());
    EXPECT_EQ("ERROR Looking for symbol path depth: cannot merge symbol lists", errors().back());
    host.log.clear();
    EXPECT_FALSE(report());
    EXPECT_EQ("ERROR Reporting symbol duplicates from path depth: cannot merge symbol lists",
              errors().back());
}

}  // namespace
