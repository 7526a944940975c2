/*
 * Exercises the partition settings of a symbol library: writing the default configuration,
 * deriving partition names from directory paths, creating the partition list, reading it as rows
 * and saving it from rows. The configuration tests lay out symbol files or an XML document below
 * the fixture's directories, run an operation, then read config/symbol_data.xml back and compare
 * levels, partitions or raw text. Failures are checked by the return value together with the
 * logged errors or the state of the file. Row lists travel through a registry by id, and the test
 * that obtained an id removes it again.
 */
#include "symbols/symbols_default_config.h"
#include "symbols/symbols_partition_list.h"

#include "runtime/orb2ruk_impl.h"
#include "symbols/symbols_config.h"
#include "symbols/symbols_depth.h"
#include "symbols_fixture.h"

namespace fs = boost::filesystem;
using namespace NComponent;
using NComponent::NConfig::NSymbol::TPartitionData;

namespace {

using TRows = std::vector<std::vector<std::string>>;

class PartitionListTest : public orb_test::SymbolLibraryTest {
protected:
    fs::path dataFile() const { return wdir / "config/symbol_data.xml"; }
    bool saveDefault() { return saveDefaultSymbolConfig("One", mapFile, root.string()); }
    bool create(bool update) {
        return createSymbolPartitionList("One", mapFile, root.string(), update);
    }
    // Flattens each partition to "name|rename|file|id", so one comparison covers the four fields
    // and the order of the partitions.
    std::vector<std::string> partitions() {
        int start, stop, depth;
        std::list<TPartitionData> read;
        NOrb2RukHelpers::readSymbolConfigurationData(dataFile(), start, stop, depth, &read);
        std::vector<std::string> out;
        for (const TPartitionData& p : read)
            out.push_back(p.name + "|" + p.rename + "|" + p.file + "|" + p.id);
        return out;
    }
    // The levels start at 0, so one that the reader does not set compares as 0 and not as an
    // arbitrary value. A null list is passed because the levels alone are wanted.
    std::vector<int> levels() {
        int start = 0, stop = 0, depth = 0;
        NOrb2RukHelpers::readSymbolConfigurationData(dataFile(), start, stop, depth, nullptr);
        return {start, stop, depth};
    }
    // Both arguments are raw XML fragments. The default entry d.xml with id d differs from the one
    // saveDefault() writes, so a test can tell a kept default entry from a replaced one.
    void document(const std::string& common, const std::string& partitions) {
        write(dataFile(), "<?xml version=\"1.0\"?>\n<zon><symbol_data>" + common +
                              "<default file=\"d.xml\" id=\"d\"/><partition_data>" + partitions +
                              "</partition_data></symbol_data></zon>\n");
    }
    // The id outlives the local registry object: other CListRegistry objects find the same list by
    // it. The caller has to remove the id when done.
    static std::string list(const TRows& rows) {
        const std::string rid = new2DList();
        CListRegistry registry;
        *registry.get<T2DList>(rid) = rows;
        return rid;
    }
    // The marker row keeps an id without a list distinguishable from a list that is registered but
    // empty.
    static TRows rowsOf(const std::string& rid) {
        const T2DList* rows = CListRegistry().get<T2DList>(rid);
        return rows ? *rows : TRows{{"<no list>"}};
    }
    // The component directory's depth depends on where the test directory lies, so expected levels
    // are computed from it and not written as fixed numbers.
    int compsLevel() const { return NOrb2RukHelpers::countDirectoryLevel(comps.string()); }
};

// The document in place beforehand has levels 1, 1, 1 and a partition, all of which must be
// replaced. Both symbols lie two directories below the component directory, p/a and q/a, which
// gives depth 2.
TEST_F(PartitionListTest, DefaultConfiguration) {
    symbol("p/a/x.smbl_1");
    symbol("q/a/x.smbl_1");
    document("<common start=\"1\" stop=\"1\" depth=\"1\"/>", "<partition name=\"old\"/>");
    ASSERT_TRUE(saveDefault());
    EXPECT_EQ((std::vector<int>{compsLevel(), compsLevel(), 2}), levels());
    EXPECT_TRUE(partitions().empty());
    const std::string text = slurp(dataFile());
    EXPECT_NE(std::string::npos,
              text.find("<default file=\"symbol_data_mapping.xml\" id=\"default\""));
    // The element stays in the file even though it holds no partition.
    EXPECT_NE(std::string::npos, text.find("<partition_data"));
}

// With no symbol there is no directory to measure, and the depth comes out as 1, not 0.
TEST_F(PartitionListTest, DefaultConfigurationOfAnEmptyLibraryHasDepthOne) {
    ASSERT_TRUE(saveDefault());
    EXPECT_EQ((std::vector<int>{compsLevel(), compsLevel(), 1}), levels());
}

// Two separate failures are provoked: the neutral directory is refused, then the component
// directory is gone. The file is looked for after both, so the last check covers the two of them.
TEST_F(PartitionListTest, DefaultConfigurationFailuresWriteNothing) {
    host.refused.insert("get neutral");
    EXPECT_FALSE(saveDefault());
    EXPECT_EQ(std::vector<std::string>{"ERROR Saving symbols configuration file: cannot obtain "
                                       "path to the neutral directory: "},
              errors());
    host.refused.clear();
    fs::remove_all(comps);
    EXPECT_FALSE(saveDefault());
    EXPECT_FALSE(fs::exists(dataFile()));
}

// Levels count path elements from 0: "C:" is 0, "lib" 1, "comps" 2, "analog" 3 and "opamps" 4.
// Levels 3 to 3 therefore give "analog" and levels 3 to 4 "analog_opamps". Equal names are merged,
// and case is significant.
TEST_F(PartitionListTest, NamesFromPath) {
    zon_common::symbol::CSymbolList symbols(nullptr);
    const std::vector<std::string> paths{
        "C:/lib/comps/analog/opamps/a", "C:/lib/comps/analog/filters/b", "C:/lib/comps/Analog/x/c"};
    symbols.assign(paths.begin(), paths.end());
    // New names go behind what the list already holds: "kept" stays in front, although sorting the
    // whole list would put it last.
    std::list<std::string> names{"kept"};
    ASSERT_TRUE(makePartitionNamesFromPath(names, symbols.getEntries(), 3, 3));
    EXPECT_EQ((std::list<std::string>{"kept", "Analog", "analog"}), names);
    names.clear();
    ASSERT_TRUE(makePartitionNamesFromPath(names, symbols.getEntries(), 3, 4));
    EXPECT_EQ((std::list<std::string>{"Analog_x", "analog_filters", "analog_opamps"}), names);
    names = {"kept"};
    // Element 5 is the symbol's own name, not a directory, so the call fails and leaves the list
    // as it was.
    EXPECT_FALSE(makePartitionNamesFromPath(names, symbols.getEntries(), 3, 5));
    EXPECT_EQ(std::list<std::string>{"kept"}, names);
    names.clear();
    // A start above the stop is no error: no element is selected, and the three symbols share one
    // empty name.
    ASSERT_TRUE(makePartitionNamesFromPath(names, symbols.getEntries(), 4, 3));
    EXPECT_EQ(std::list<std::string>{""}, names);
}

// Symbols of one directory come next to each other in a list: each
// directory still names its partition, and a shorter one after them fails.
TEST_F(PartitionListTest, NamesFromPathPerDirectoryRun) {
    struct TCase {
        const char* name;
        std::vector<std::string> paths;
        bool made;
        std::list<std::string> names;
    };
    // Levels 3 to 4 apply throughout, so a path needs two directories below C:/lib/comps.
    // "opampsx" begins with the text of the directory before it, which a plain prefix comparison
    // would take for the same one. In the second case C:/lib/comps/analog/c ends its directories
    // at level 3 and fails.
    const std::vector<TCase> cases{
        {"a run, then a sibling directory",
         {"C:/lib/comps/analog/opamps/a", "C:/lib/comps/analog/opamps/b",
          "C:/lib/comps/analog/opampsx/c"},
         true,
         {"analog_opamps", "analog_opampsx"}},
        {"a run, then its parent directory",
         {"C:/lib/comps/analog/opamps/a", "C:/lib/comps/analog/opamps/b", "C:/lib/comps/analog/c"},
         false,
         {"kept"}},
        {"a directory again after another",
         {"C:/lib/comps/analog/opamps/a", "C:/lib/comps/digital/gates/b",
          "C:/lib/comps/analog/opamps/c"},
         true,
         {"analog_opamps", "digital_gates"}},
        // The first symbol's directory is empty: it is still looked at (and
        // is too short), not taken for the directory of a symbol before it.
        {"a symbol in the root directory first",
         {"/x", "C:/lib/comps/analog/opamps/a"},
         false,
         {"kept"}},
    };
    for (const TCase& c : cases) {
        zon_common::symbol::CSymbolList symbols(nullptr);
        symbols.assign(c.paths.begin(), c.paths.end());
        std::list<std::string> names;
        // A failing case starts with an entry in the list, to show that the failure leaves the
        // list untouched.
        if (!c.made)
            names = {"kept"};
        EXPECT_EQ(c.made, makePartitionNamesFromPath(names, symbols.getEntries(), 3, 4)) << c.name;
        EXPECT_EQ(c.names, names) << c.name;
    }
}

// The level is that of the first directory below the component directory, so the names are
// "analog" and "digital". An update keeps the rename, file and id of "digital", drops "gone",
// which has no symbols, and gives the new "analog" its own name as rename. Without update
// "digital" is reset as well.
TEST_F(PartitionListTest, CreateKeepsOrResetsSettings) {
    symbol("analog/opamp.smbl_1");
    symbol("digital/gate.smbl_1");
    const int level = compsLevel() + 1;
    const std::string common = "<common start=\"" + std::to_string(level) + "\" stop=\"" +
                               std::to_string(level) + "\" depth=\"1\"/>";
    document(common,
             "<partition name=\"digital\" rename=\"DIG\" file=\"m.xml\" id=\"x\"/>"
             "<partition name=\"gone\" rename=\"G\"/>");
    ASSERT_TRUE(create(true));
    EXPECT_EQ((std::vector<std::string>{"analog|analog|symbol_data_mapping.xml|default",
                                        "digital|DIG|m.xml|x"}),
              partitions());
    const std::string text = slurp(dataFile());
    // The document's default entry survives, yet the new partition took symbol_data_mapping.xml
    // and not d.xml from it.
    EXPECT_NE(std::string::npos, text.find("<default file=\"d.xml\" id=\"d\""));
    ASSERT_TRUE(create(false));
    EXPECT_EQ((std::vector<std::string>{"analog|analog|symbol_data_mapping.xml|default",
                                        "digital|digital|symbol_data_mapping.xml|default"}),
              partitions());
}

// The symbol has one directory below the component directory, while the stop level asks for two.
// The text is compared before and after, since a failed creation must leave the document
// unchanged.
TEST_F(PartitionListTest, CreateFailsWhenAStopLevelReachesBeyondADirectory) {
    symbol("analog/opamp.smbl_1");
    const int level = compsLevel() + 2;
    document("<common start=\"1\" stop=\"" + std::to_string(level) + "\" depth=\"1\"/>",
             "<partition name=\"p\"/>");
    const std::string before = slurp(dataFile());
    EXPECT_FALSE(create(true));
    EXPECT_EQ(before, slurp(dataFile()));
    EXPECT_EQ(std::vector<std::string>{"ERROR Saving symbols partition file: cannot create "
                                       "partition names from symbols cfg files and data."},
              errors());
}

// No symbols means no names, which counts as success: the old partition goes, and the
// partition_data element with it.
TEST_F(PartitionListTest, CreateWithoutSymbolsLeavesNoPartitionData) {
    document("<common start=\"1\" stop=\"1\" depth=\"1\"/>", "<partition name=\"p\"/>");
    ASSERT_TRUE(create(false));
    EXPECT_EQ(std::string::npos, slurp(dataFile()).find("partition_data"));
}

TEST_F(PartitionListTest, CreateNeedsTheConfiguration) {
    EXPECT_FALSE(create(true));
    EXPECT_EQ(std::vector<std::string>{"ERROR Loading symbols configuration file: symbol data "
                                       "file does not exist: " +
                                       dataFile().string()},
              errors());
}

// A partition without a name still gives a row, with an empty first cell.
TEST_F(PartitionListTest, GetGivesNameAndRenameRows) {
    document("<common/>", "<partition name=\"a\" rename=\"A\"/><partition rename=\"R\"/>");
    const std::string rid = getSymbolPartitionList();
    EXPECT_EQ((TRows{{"a", "A"}, {"", "R"}}), rowsOf(rid));
    CListRegistry().remove(rid);

    document("<common/>", "");
    // No partitions gives the id of an empty list, while the empty id stands for failure. Callers
    // rely on telling the two apart.
    const std::string empty = getSymbolPartitionList();
    EXPECT_EQ(0, get2DListSize(empty));
    CListRegistry().remove(empty);

    fs::remove(dataFile());
    host.log.clear();
    EXPECT_EQ("", getSymbolPartitionList());
    EXPECT_EQ(
        std::vector<std::string>{"ERROR Obtaining symbol partition list: cannot parse file: " +
                                 dataFile().string()},
        errors());
}

// Names and renames are trimmed, so " p1 " meets the existing p1, and a blank or absent rename
// falls back to the name. A partition named in a row loses its old file and id; "keep" is in no
// row and stays as it is. Of the two rows for "A" the later one wins. Rows with a blank name or no
// cells are passed over.
TEST_F(PartitionListTest, SaveMergesRows) {
    document("<common/>",
             "<partition name=\"p1\" rename=\"Q\" file=\"m.xml\" id=\"x\"/>"
             "<partition name=\"keep\" rename=\"K\" file=\"k.xml\" id=\"k\"/>");
    const std::string rid = list({{" p1 ", " "},
                                  {"b"},
                                  {"A", "first"},
                                  {"A", "second"},
                                  {"a", "low"},
                                  {"P1", "upper"},
                                  {" \t\v\f", "skipped"},
                                  {}});
    ASSERT_TRUE(saveSymbolPartitionList(rid));
    CListRegistry().remove(rid);
    // Existing partitions keep their order in the document; new ones follow in byte order, so "P1"
    // comes before "a" and is distinct from "p1".
    EXPECT_EQ(
        (std::vector<std::string>{
            "p1|p1|symbol_data_mapping.xml|default", "keep|K|k.xml|k",
            "A|second|symbol_data_mapping.xml|default", "P1|upper|symbol_data_mapping.xml|default",
            "a|low|symbol_data_mapping.xml|default", "b|b|symbol_data_mapping.xml|default"}),
        partitions());
}

// An id without a list counts as no rows, so the save succeeds and changes no partition. Without a
// document the save fails and does not create one.
TEST_F(PartitionListTest, SaveWithAnUnregisteredListKeepsThePartitions) {
    document("<common/>", "<partition name=\"p\" rename=\"R\" file=\"m.xml\" id=\"x\"/>");
    ASSERT_TRUE(saveSymbolPartitionList("12345"));
    EXPECT_EQ(std::vector<std::string>{"p|R|m.xml|x"}, partitions());

    fs::remove(dataFile());
    EXPECT_FALSE(saveSymbolPartitionList("12345"));
    EXPECT_FALSE(fs::exists(dataFile()));
}

}  // namespace
