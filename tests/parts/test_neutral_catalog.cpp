/*
 * Checks how the neutral catalog reader turns dotted keyword text into part records, and how
 * variables are expanded in values. The table-driven tests write a fragment to a temporary file,
 * read it through two capturing loggers, then compare a text dump of the records and the logged
 * messages with the expected ones. Further tests cover failed reads, component lookup by name and
 * the order in which variables are replaced.
 */
#include "parts/neutral_catalog.h"

#include "support/capture.h"

#include <gtest/gtest.h>

#include <boost/filesystem.hpp>

#include <fstream>

namespace fs = boost::filesystem;
using NComponent::NeutralCatalogs;

namespace {

// Has no trailing space, so each expected message supplies its own. The texts are compared
// exactly, including the two spaces after "part:" in some of them.
const std::string R = "Reading neutral catalog file:";

// One line per record: "K container=<value>|<path> map=<value>|<path>
// geoms=a,b comps=name(s1,s2);name()".
std::vector<std::string> dump(const NeutralCatalogs& catalog) {
    std::vector<std::string> lines;
    for (const auto& entry : catalog.parts) {
        const NeutralCatalogs::TNeutralPart& part = entry.second;
        std::string line = entry.first + " container=" + part.container.value + "|" +
                           part.container.path.string() + " map=" + part.mapFile.value + "|" +
                           part.mapFile.path.string() + " geoms=";
        bool first = true;
        for (const std::string& geom : part.geoms) {
            line += (first ? "" : ",") + geom;
            first = false;
        }
        line += " comps=";
        first = true;
        for (const NeutralCatalogs::TNeutralComp& comp : part.comps) {
            line += (first ? "" : ";") + comp.name + "(";
            bool firstSymbol = true;
            for (const std::string& symbol : comp.symbols) {
                line += (firstSymbol ? "" : ",") + symbol;
                firstSymbol = false;
            }
            line += ")";
            first = false;
        }
        lines.push_back(line);
    }
    return lines;
}

// One fragment with the records and the warnings it must produce. Both lists are compared whole
// and in order, so an empty list asserts that there are none.
struct TReaderCase {
    const char* name;
    std::string text;
    std::vector<std::string> records;
    std::vector<std::string> warnings;
};

// GoogleTest finds this overload by argument type and prints the case name instead of the raw
// bytes of the struct.
void PrintTo(const TReaderCase& c, std::ostream* out) { *out << c.name; }

// The number of leading dots gives the nesting level, so "...TVX_SYMBOL" belongs to the
// "..TVX_COMP" above it. A repeated single-valued node warns and the later one wins, while
// geometries and components accumulate: two P1 parts with g1 and g2 yield geoms=g1,g2 but only
// container /b. A part whose sole child is an empty component yields no record, though a named
// component without symbols is enough for one.
const TReaderCase READER_CASES[] = {
    {"TwoPartsTheSecondWithoutNumber",
     ".TVX_PART P1\n..TVX_COMP C1\n.TVX_PART\n..TVX_COMP C2\n",
     {"P1 container=| map=| geoms= comps=C1()"},
     {R + " skipping TVX_PART node without part number"}},
    {"SecondContainerReplacesTheFirst",
     ".TVX_PART P1\n..TVX_PART_CONTAINER /a\n..TVX_PART_CONTAINER /b\n",
     {"P1 container=/b|/b map=| geoms= comps="},
     {R + " next occurence of the TVX_PART_CONTAINER node found for part: P1"}},
    {"SecondMappingFileReplacesTheFirst",
     ".TVX_PART P1\n..TVX_MAP_FILE /a.map\n..TVX_MAP_FILE /b.map\n",
     {"P1 container=| map=/b.map|/b.map geoms= comps="},
     {R + " next occurence of the TVX_MAP_FILE node found for part: P1"}},
    {"OnlyAnEmptyComponentLeavesNoRecord",
     ".TVX_PART P1\n..TVX_COMP\n",
     {},
     {R + " skipping empty TVX_COMP node for part: P1"}},
    {"EmptyNodesOfEveryKind",
     ".TVX_PART P1\n..TVX_PART_CONTAINER\n..TVX_MAP_FILE\n..TVX_GEOM\n..TVX_COMP "
     "C\n...TVX_SYMBOL\n",
     {"P1 container=| map=| geoms= comps=C()"},
     {R + " skipping empty TVX_PART_CONTAINER node for part: P1",
      R + " skipping empty TVX_MAP_FILE node for part:  P1",
      R + " skipping empty TVX_GEOM node for part: P1",
      R + " skipping empty TVX_SYMBOL node for part:  P1 , comp: C"}},
    {"BlankSymbolDropped",
     ".TVX_PART P1\n..TVX_COMP C\n...TVX_SYMBOL s1\n...TVX_SYMBOL "
     "'ORBTRANSDELETEME'\n...TVX_SYMBOL s3\n",
     {"P1 container=| map=| geoms= comps=C(s1,s3)"},
     {R + " blank symbol found and will be skipped for part: P1 , comp: C"}},
    {"SameComponentTwiceGivesTwoRecords",
     ".TVX_PART P1\n..TVX_COMP C\n...TVX_SYMBOL a\n..TVX_COMP C\n...TVX_SYMBOL b\n",
     {"P1 container=| map=| geoms= comps=C(a);C(b)"},
     {}},
    {"VariablesExpandInPathsNotInGeometries",
     ".TVX_PART P1\n..TVX_MAP_FILE $LIB/maps/p1.map\n..TVX_PART_CONTAINER \"$LIB/syms\"\n"
     "..TVX_GEOM $LIB/geoms/g1\n",
     {"P1 container=$LIB/syms|/root/lib/syms map=$LIB/maps/p1.map|/root/lib/maps/p1.map "
      "geoms=$LIB/geoms/g1 comps="},
     {}},
    {"QuotesStrippedEverywhere",
     ".TVX_PART 'P 1'\n..TVX_GEOM \"g1\"\n..TVX_COMP 'C'\n...TVX_SYMBOL \"s\"\n",
     {"P 1 container=| map=| geoms=g1 comps=C(s)"},
     {}},
    {"PartsOfTheSameNumberFeedOneRecord",
     ".TVX_PART P1\n..TVX_GEOM g1\n..TVX_PART_CONTAINER /a\n.TVX_PART P1\n..TVX_GEOM g2\n"
     "..TVX_PART_CONTAINER /b\n",
     {"P1 container=/b|/b map=| geoms=g1,g2 comps="},
     {R + " next occurence of the TVX_PART_CONTAINER node found for part: P1"}},
    {"KeywordsAreCaseSensitiveAndOthersIgnored",
     ".tvx_part P0\n..TVX_COMP C\n.TVX_PART P1\n..tvx_comp C\n..PART_NO P1\n..TVX_COMP C\n"
     "...TVX_SYMBOL s\n....TVX_SYMBOL deeper\n.OTHER x\n",
     {"P1 container=| map=| geoms= comps=C(s)"},
     {}},
    {"ChildrenInKeywordOrderNotFileOrder",
     ".TVX_PART P1\n..TVX_COMP C\n..TVX_GEOM\n..TVX_PART_CONTAINER\n",
     {"P1 container=| map=| geoms= comps=C()"},
     {R + " skipping empty TVX_PART_CONTAINER node for part: P1",
      R + " skipping empty TVX_GEOM node for part: P1"}},
};

// Gives each test its own directory and two loggers that write to separate vectors, so what each
// logger received can be compared.
class NeutralCatalogReaderTest : public ::testing::TestWithParam<TReaderCase> {
protected:
    void SetUp() override {
        // The random part of the name keeps tests running at the same time from overwriting each
        // other's catalog file.
        dir = fs::temp_directory_path() / fs::unique_path("orb-neutral-%%%%-%%%%");
        fs::create_directories(dir);
        first = orb_test::makeCapturingLogger("neutral.first", log);
        second = orb_test::makeCapturingLogger("neutral.second", secondLog);
    }
    void TearDown() override {
        // With an error code argument remove_all reports failure through it instead of throwing,
        // so a failed cleanup does not fail the test.
        boost::system::error_code error;
        fs::remove_all(dir, error);
    }
    // Uses one fixed file name, so a second call in the same test replaces the earlier text and
    // returns the same path. The temporary stream is destroyed at the end of its statement, which
    // flushes and closes the file before the caller reads it. Binary mode keeps the line ends as
    // given.
    fs::path write(const std::string& text) {
        const fs::path file = dir / "c_neut.jxf";
        std::ofstream(file.string(), std::ios::binary) << text;
        return file;
    }
    // Reads only the first logger's lines; the second is compared with it separately.
    std::vector<std::string> messages(const std::string& level) const {
        std::vector<std::string> found;
        for (const orb_test::TLogLine& line : log)
            if (line.level == level)
                found.push_back(line.message);
        return found;
    }
    fs::path dir;
    std::vector<orb_test::TLogLine> log, secondLog;
    log4cxx::LoggerPtr first, second;
};

TEST_P(NeutralCatalogReaderTest, RecordsAndWarnings) {
    const TReaderCase& c = GetParam();
    NeutralCatalogs catalog(NComponent::TLocationVariableMap{{"$LIB", "/root/lib"}});
    const fs::path file = write(c.text);
    // Skipped nodes and replaced values are only warnings, so the read must still return true in
    // each of the cases.
    ASSERT_TRUE(catalog.readTvxNeutralCatalog(file, "c", first, second));
    EXPECT_EQ(dump(catalog), c.records);
    EXPECT_EQ(messages("WARN"), c.warnings);
    EXPECT_EQ(messages("DEBUG"),
              std::vector<std::string>{"Reading neutral catalog file: " + file.string()});
    // Every message reaches the second logger too, in the same order.
    ASSERT_EQ(secondLog.size(), log.size());
    // Indexing is in bounds because the sizes were asserted equal just before. Only the message
    // texts are compared here, not the levels.
    for (std::size_t i = 0; i < log.size(); ++i)
        EXPECT_EQ(secondLog[i].message, log[i].message);
}

INSTANTIATE_TEST_SUITE_P(Fragments, NeutralCatalogReaderTest, ::testing::ValuesIn(READER_CASES),
                         [](const ::testing::TestParamInfo<TReaderCase>& test) {
                             // The case name becomes part of the test name, so it must be unique
                             // and limited to letters, digits and underscores.
                             return test.param.name;
                         });

TEST_F(NeutralCatalogReaderTest, UnreadableFilesFailAndKeepEarlierRecords) {
    NeutralCatalogs catalog(NComponent::TLocationVariableMap{});
    ASSERT_TRUE(
        catalog.readTvxNeutralCatalog(write(".TVX_PART P1\n..TVX_GEOM g\n"), "c", first, second));
    log.clear();
    // Tries two kinds of unreadable path: a file that does not exist and the directory itself.
    for (const fs::path& bad : {dir / "missing_neut.jxf", dir}) {
        EXPECT_FALSE(catalog.readTvxNeutralCatalog(bad, "c", first, second)) << bad;
        EXPECT_EQ(
            messages("ERROR").back(),
            "Reading neutral catalog file: cannot parse neutral catalog file: " + bad.string());
    }
    // A line two levels below its parent is inconsistent text.
    EXPECT_FALSE(
        catalog.readTvxNeutralCatalog(write(".TVX_PART P2\n...TVX_GEOM g\n"), "c", first, second));
    // P2 was opened by a well-formed line before the bad one, yet it must leave no record, and P1
    // must survive although its file has since been overwritten.
    EXPECT_EQ(dump(catalog), std::vector<std::string>{"P1 container=| map=| geoms=g comps="});
}

TEST(NeutralCatalogPart, HasCompIsExactAndAnEmptyPartHasNone) {
    NeutralCatalogs::TNeutralPart part;
    EXPECT_FALSE(part.hasComp(""));
    // The same name is added twice to show that duplicates are accepted and still found.
    part.comps.push_back({"Comp", {}});
    part.comps.push_back({"Comp", {}});
    EXPECT_TRUE(part.hasComp("Comp"));
    EXPECT_FALSE(part.hasComp("comp"));
    EXPECT_TRUE(NComponent::isEmptyStringPair(part.container));
}

TEST(NeutralCatalogExpansion, AVariableNeverTakesTheFrontOfALongerOne) {
    // The names overlap on purpose: $L begins $LIB, which in turn begins $LIB2 and $LIBX. The
    // entry with an empty name must have no effect, since /empty appears in none of the results.
    const NeutralCatalogs catalog(NComponent::TLocationVariableMap{{"$LIB", "/alpha"},
                                                                   {"$LIB2", "/beta"},
                                                                   {"$LIBX", "/x"},
                                                                   {"$L", "/l"},
                                                                   {"$S", "/s$S"},
                                                                   {"x.*", "[re]"},
                                                                   {"", "/empty"}});
    // In "$LIBX/$LIB/$L/$LIB2" each name gives way to its own path, and the slashes between them
    // stay, hence the doubled ones in "/x//alpha//l//beta". For "$LIBRARY/a" the longest name that
    // fits is $LIB, so "RARY/a" is left behind /alpha.
    const struct {
        const char* name;
        const char* value;
        const char* expected;
    } cases[] = {
        {"the longer name", "$LIB2/maps/m.map", "/beta/maps/m.map"},
        {"the shorter name", "$LIB/maps/m.map", "/alpha/maps/m.map"},
        {"names after and before each other", "$LIBX/$LIB/$L/$LIB2", "/x//alpha//l//beta"},
        {"a name that is no variable keeps what it begins with", "$LIBRARY/a", "/alphaRARY/a"},
        // A variable's own path is not searched for it again; other names
        // are plain text, not patterns.
        {"own path", "$S/x.*", "/s$S/[re]"},
        {"no variable", "plain", "plain"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(catalog.expand(c.value), c.expected) << c.name;
}

TEST(NeutralCatalogExpansion, NamesWithoutACommonFrontKeepAscendingOrder) {
    // "$A"'s path holds "$B", which comes later and is put in there too;
    // "$C"'s path holds "$B" too, which came earlier and is not.
    const NeutralCatalogs catalog(
        NComponent::TLocationVariableMap{{"$A", "/a$B"}, {"$B", "/b"}, {"$C", "/c$B"}});
    // Traced step by step: $A gives "/a$B $C", $B then gives "/a/b $C", and $C last gives "/a/b
    // /c$B". Another replacement order would change this result.
    EXPECT_EQ(catalog.expand("$A $C"), "/a/b /c$B");
}

}  // namespace
