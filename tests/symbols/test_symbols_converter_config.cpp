/*
 * Checks how symbol data mappings become converter configuration, at two levels. The first group
 * calls fillTremixConfig on section lists built in memory and compares the resulting "key=value"
 * entries in order. The second group works on real files in a temporary directory:
 * preparePartitionConverterConfig combines the template with one data map, and its result goes to
 * makeSymbolConverterConfig, which adds the scale read from a symbol's neutral file and reports
 * the path to use. Failures are judged by the returned value, the chosen path and the lines the
 * fake host collects from the translation logger.
 */
#include "symbols/symbols_converter_config.h"

#include "runtime/step.h"
#include "support/fake_services.h"
#include "support/files.h"

#include <boost/filesystem.hpp>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

using namespace NComponent;
using NComponent::NConfig::NSymbol::TDataMapping;
using NComponent::NConfig::NSymbol::TPartitionData;
namespace fs = boost::filesystem;

namespace {

using orb_test::readFile;
using orb_test::writeFile;

/// The entries of one section, "key=value" each; "(none)" without the section.
std::vector<std::string> entriesOf(TremixConfigManager& config, const std::string& name) {
    // findSection returns a reference in either case, so its address is compared with the stored
    // sections. A reference to anything outside config.sections means the name was not found.
    TremixConfigManager::TSection& section = config.findSection(name);
    bool found = false;
    for (const auto& s : config.sections)
        found = found || &s == &section;
    // The marker keeps a missing section apart from an empty one, which yields an empty vector.
    // Tests that expect an empty section therefore fail if it is gone.
    if (!found)
        return {"(none)"};
    std::vector<std::string> lines;
    for (const auto& entry : section.entries)
        lines.push_back(entry.first + "=" + entry.second);
    return lines;
}

// Keeps the order of the list, which is the order of the sections in the configuration. The
// elements of an initializer_list are const, so they are copied in.
TremixConfigManager sections(std::initializer_list<TremixConfigManager::TSection> list) {
    TremixConfigManager config;
    for (const auto& section : list)
        config.sections.push_back(section);
    return config;
}

// Entries are an ordered list of pairs, not a map, so a test can state exactly where an entry
// stands and see whether a change kept its place.
TremixConfigManager::TSection section(
    const std::string& name, std::vector<std::pair<std::string, std::string>> entries = {}) {
    TremixConfigManager::TSection s(name);
    s.entries = std::move(entries);
    return s;
}

// All four sections start empty, so an entry found after a fill was put there by that fill.
TremixConfigManager fourSections() {
    return sections({section("[PACKAGE ATTRIBUTES]"), section("[PIN ATTRIBUTES]"),
                     section("[PIN TYPES]"), section("[DESIGN SCALING]")});
}

// ---- fillTremixConfig ---------------------------------------------------------------

TEST(FillTremixConfig, PropertyNamesThroughTheDefaultTables) {
    // body selects both the mapping table to fill and the section to inspect; qo is the key
    // written out and mapped is the text that may be translated.
    struct TCase {
        const char* name;
        bool body;
        std::string qo, mapped, expected;
    };
    // A name is translated only through the row of its own key. "Ref Designator" becomes REFDES
    // under REF, but stays as it is under PART_NO, under the lower-case key ref, or when REF is
    // given as a pin property. A text without a translation is passed on unchanged, not dropped.
    const TCase cases[] = {
        {"display name of the row", true, "REF", "Ref Designator", "REF=REFDES"},
        {"stored name of the row", true, "REF", "REFDES", "REF=REFDES"},
        {"own name", true, "REF", "MyRef", "REF=MyRef"},
        {"another row's display name", true, "PART_NO", "Ref Designator", "PART_NO=Ref Designator"},
        {"key case counts", true, "ref", "Ref Designator", "ref=Ref Designator"},
        {"in neither table", true, "MY_PROP", "Mine", "MY_PROP=Mine"},
        {"pin display name", false, "PIN_NO", "Pin Number", "PIN_NO=#"},
        {"pin row is not a body row", true, "PIN_NO", "Pin Number", "PIN_NO=Pin Number"},
        {"body row is not a pin row", false, "REF", "Ref Designator", "REF=Ref Designator"},
    };
    for (const TCase& c : cases) {
        // A fresh configuration and mapping for each case, so no entry carries over from the case
        // before.
        TremixConfigManager config = fourSections();
        TDataMapping mapping;
        (c.body ? mapping.bodyProperties : mapping.pinProperties)[c.qo] = c.mapped;
        fillTremixConfig(config, mapping, "", "");
        EXPECT_EQ(entriesOf(config, c.body ? "[PACKAGE ATTRIBUTES]" : "[PIN ATTRIBUTES]"),
                  std::vector<std::string>{c.expected})
            << c.name;
        // The property must not turn up in the other section as well.
        EXPECT_TRUE(entriesOf(config, c.body ? "[PIN ATTRIBUTES]" : "[PACKAGE ATTRIBUTES]").empty())
            << c.name;
    }
}

// A key the template already has gets its new value in place: IN stays second and changes to BI.
// OUT and PWR are not in the mapping and keep their values. New keys go to the end in key order,
// so ANALOG precedes TRI although the mapping lists TRI first.
TEST(FillTremixConfig, PinTypesKeepTheTemplatesPlacesAndFollowItsKeys) {
    TremixConfigManager config =
        sections({section("[PIN TYPES]", {{"OUT", "OUT"}, {"IN", "IN"}, {"PWR", "POWER"}})});
    TDataMapping mapping;
    mapping.pinTypes = {{"IN", "BI"}, {"TRI", "TRISTATE"}, {"ANALOG", "AN"}};
    fillTremixConfig(config, mapping, "", "");
    EXPECT_EQ(
        entriesOf(config, "[PIN TYPES]"),
        (std::vector<std::string>{"OUT=OUT", "IN=BI", "PWR=POWER", "ANALOG=AN", "TRI=TRISTATE"}));
}

TEST(FillTremixConfig, ScaleOnlyForTheExactPinSpacingText) {
    struct TCase {
        const char* name;
        std::string pinSpacing, unit;
        std::vector<std::string> expected;
    };
    // The factor is found by comparing the pair of spacing and unit as text, not as numbers. "100"
    // with "th" gives 0.5, while "100.0" with "th" finds no row and leaves the section empty.
    const TCase cases[] = {
        {"matching row", "100", "th", {"Scale=0.5"}},
        {"other unit row", "2.54", "mm", {"Scale=2"}},
        {"numerically equal text", "100.0", "th", {}},
        {"unit case counts", "100", "TH", {}},
        {"row with an empty factor", "50", "th", {}},
        {"no pin spacing", "", "", {}},
    };
    for (const TCase& c : cases) {
        TremixConfigManager config = fourSections();
        TDataMapping mapping;
        mapping.scaling[{"100", "th"}] = "0.5";
        mapping.scaling[{"2.54", "mm"}] = "2";
        // A row that exists but has an empty factor must act like no row; otherwise the section
        // would gain an entry "Scale=" without a value.
        mapping.scaling[{"50", "th"}] = "";
        fillTremixConfig(config, mapping, c.pinSpacing, c.unit);
        EXPECT_EQ(entriesOf(config, "[DESIGN SCALING]"), c.expected) << c.name;
    }
}

// The template's Scale is overwritten where it stands, before Grid, rather than followed by a
// second Scale entry.
TEST(FillTremixConfig, ReplacesTheTemplatesScale) {
    TremixConfigManager config =
        sections({section("[DESIGN SCALING]", {{"Scale", "1"}, {"Grid", "10"}})});
    TDataMapping mapping;
    mapping.scaling[{"100", "th"}] = "0.5";
    fillTremixConfig(config, mapping, "100", "th");
    EXPECT_EQ(entriesOf(config, "[DESIGN SCALING]"),
              (std::vector<std::string>{"Scale=0.5", "Grid=10"}));
}

// Filling changes only sections that exist. With all four tables set and only [General] present,
// no section is added and [General] keeps its single entry.
TEST(FillTremixConfig, SectionsTheTemplateLacksGetNothing) {
    TremixConfigManager config = sections({section("[General]", {{"SymbolsOnly", "1"}})});
    TDataMapping mapping;
    mapping.bodyProperties["REF"] = "REFDES";
    mapping.pinProperties["PIN_NO"] = "#";
    mapping.pinTypes["IN"] = "IN";
    mapping.scaling[{"100", "th"}] = "0.5";
    fillTremixConfig(config, mapping, "100", "th");
    ASSERT_EQ(config.sections.size(), 1u);
    EXPECT_EQ(entriesOf(config, "[General]"), std::vector<std::string>{"SymbolsOnly=1"});
}

// ---- partition and symbol configuration ---------------------------------------------

const char* const TEMPLATE =
    "[PACKAGE ATTRIBUTES]\nREF=REFDES\n\n[PIN ATTRIBUTES]\n\n[PIN TYPES]\nIN=IN\n\n[DESIGN "
    "SCALING]\nScale=1\n";

// Each table here leaves a visible mark on the template: VALUE and PIN_NO are new entries, IN
// changes from IN to BI, and a spacing of 100 th replaces Scale=1 by 0.5. Any other spacing or
// unit has no row.
const char* const MAPPING =
    "<?xml version=\"1.0\"?>\n<zon><symbol_data>\n"
    "<data_map id=\"gates\">\n"
    "<scaling><pin_spacing val=\"100\" unit=\"th\" factor=\"0.5\"/></scaling>\n"
    "<body_properties><property qo=\"VALUE\" vy=\"Value\"/></body_properties>\n"
    "<pin_properties><property qo=\"PIN_NO\" vy=\"Pin Number\"/></pin_properties>\n"
    "<pin_types><type qo=\"IN\" vy=\"BI\"/></pin_types>\n"
    "</data_map>\n</symbol_data></zon>\n";

// Gives each test its own directory with a template and a mapping file, and an opened step whose
// log can be read back through host.
class ConverterConfigTest : public ::testing::Test {
protected:
    // The neutral directory is only named here, not created, so a test starts without any neutral
    // symbol file and writes the ones it needs.
    ConverterConfigTest()
        : dir(fs::temp_directory_path() / fs::unique_path("orb-convcfg-%%%%%%%%")),
          config(dir / "config"),
          neutral(dir / "neutral") {
        host.text["get wdir"] = dir.string();
        fs::create_directories(config);
        writeFile(config / "qo2vy_symbols_only.cfg", TEMPLATE);
        writeFile(config / "map.xml", MAPPING);
        // The third value is the mapping file's name inside the configuration directory and the
        // fourth is the id of the data map to look up in it.
        partition = {"lib_gates", "gates", "map.xml", "gates"};
        step.start();
        step.open();
    }
    ~ConverterConfigTest() override { fs::remove_all(dir); }

    std::vector<std::string> warnings() const {
        std::vector<std::string> found;
        // compare works on at most the characters a line has, so a line shorter than the prefix
        // simply does not match.
        for (const std::string& line : host.lines("translation"))
            if (line.compare(0, 5, "WARN ") == 0)
                found.push_back(line.substr(5));
        return found;
    }

    /// Lines of the translation logger at the level of `prefix` ("WARN "),
    /// or at warn and error level, each with its level.
    std::vector<std::string> problems(const std::string& prefix = std::string()) const {
        std::vector<std::string> found;
        for (const std::string& line : host.lines("translation"))
            if (prefix.empty()
                    ? line.compare(0, 5, "WARN ") == 0 || line.compare(0, 6, "ERROR ") == 0
                    : line.compare(0, prefix.size(), prefix) == 0)
                found.push_back(line);
        return found;
    }

    // Members are built in the order of declaration and destroyed in reverse, so host exists
    // before step and outlives it.
    orb_test::CFakeHost host;
    // dir has to stay ahead of config and neutral, because their initialisers read it.
    fs::path dir, config, neutral;
    TPartitionData partition;
    CStep step;
};

// Each way of failing must leave the result marked as not present and log one message at its
// level: a warning for something not found, an error for a mapping file name that leaves the
// configuration directory.
TEST_F(ConverterConfigTest, PartitionWithoutItsMappingFileOrDataMapOrTemplate) {
    const std::string p = "gates";
    struct TCase {
        const char* name;
        TPartitionData partition;
        bool removeTemplate;
        // The text up to the first space also serves as the filter for problems(), so "ERROR
        // Converting ..." is compared with the "ERROR " lines only.
        std::string message;  // the one message, with its level
    };
    const std::string mappingFile = (config / "map.xml").string();
    const std::string missingFile = (config / "missing.xml").string();
    // A mapping document outside the configuration directory that would do.
    writeFile(dir / "outside.xml", MAPPING);
    const std::string outside = (dir / "outside.xml").string();
    const TCase cases[] = {
        {"mapping file missing",
         {"lib_gates", "gates", "missing.xml", "gates"},
         false,
         "WARN Converting symbols: cannot parse symbol data mapping file: " + missingFile +
             ", hence cannot generate translation configuration file specific for given partition: "
             "gates"},
        {"data map missing",
         {"lib_gates", "gates", "map.xml", "analog"},
         false,
         "WARN Converting symbols: cannot find entry for symbol partition: gates in symbol data "
         "mapping file: " +
             mappingFile},
        {"mapping file name leading up",
         {"lib_gates", "gates", "../outside.xml", "gates"},
         false,
         "ERROR Converting symbols: symbol data mapping file name leads out of the configuration "
         "directory: ../outside.xml, hence cannot generate translation configuration file specific "
         "for given partition: gates"},
        {"absolute mapping file name",
         {"lib_gates", "gates", outside, "gates"},
         false,
         "ERROR Converting symbols: symbol data mapping file name leads out of the configuration "
         "directory: " +
             outside +
             ", hence cannot generate translation configuration file specific "
             "for given partition: gates"},
        {"template missing", partition, true,
         "WARN Converting symbols: cannot load default Tremix configuration file: " +
             (config / "qo2vy_symbols_only.cfg").string() +
             ", hence cannot generate translation configuration file specific for given partition: "
             "gates"},
    };
    for (const TCase& c : cases) {
        // The template is not put back afterwards, so this case has to stay last; cases behind it
        // would run without a template too.
        if (c.removeTemplate)
            fs::remove(config / "qo2vy_symbols_only.cfg");
        // The log grows over the cases; without clearing it, earlier messages would be counted
        // here.
        host.log.clear();
        const TPartitionConverterConfig result =
            preparePartitionConverterConfig(c.partition, p, config, step);
        EXPECT_FALSE(result.present) << c.name;
        // The readers' own messages aside, the one of this level.
        EXPECT_EQ(problems(c.message.substr(0, c.message.find(' ') + 1)),
                  std::vector<std::string>{c.message})
            << c.name;

        // Without a partition configuration a symbol takes the template and
        // no neutral symbol file is read.
        fs::path file;
        host.log.clear();
        // No neutral file exists in this test, so an attempt to read one would show up as a
        // problem in the log.
        EXPECT_TRUE(
            makeSymbolConverterConfig(result, config, neutral, 2, "lib_gates", "and2", step, file));
        // The template's path is returned without regard to the file being there: the last case
        // has removed it and still expects this path.
        EXPECT_EQ(file, config / "qo2vy_symbols_only.cfg") << c.name;
        EXPECT_TRUE(problems().empty()) << c.name;
    }
}

// Follows one partition configuration through two symbols. The number 2 selects symbols_2, and the
// result is named after the symbol, with the template's file name appended.
TEST_F(ConverterConfigTest, SymbolFileBesideItsNeutralFile) {
    writeFile(neutral / "symbols_2/lib_gates/and2.neut",
              "SYMBOL and2\nPIN_SPACING 100\nUNIT_NAME th\n");
    const TPartitionConverterConfig partitionConfig =
        preparePartitionConverterConfig(partition, "gates", config, step);
    ASSERT_TRUE(partitionConfig.present);
    fs::path file;
    ASSERT_TRUE(makeSymbolConverterConfig(partitionConfig, config, neutral, 2, "lib_gates", "and2",
                                          step, file));
    EXPECT_EQ(file, neutral / "symbols_2/lib_gates/and2_qo2vy_symbols_only.cfg");
    // Mapped names arrive translated, "Value" as VALUE and "Pin Number" as #. Saving ends every
    // section with a blank line, the last one too, which the template text does not have.
    EXPECT_EQ(readFile(file),
              "[PACKAGE ATTRIBUTES]\nREF=REFDES\nVALUE=VALUE\n\n[PIN ATTRIBUTES]\nPIN_NO=#\n\n"
              "[PIN TYPES]\nIN=BI\n\n[DESIGN SCALING]\nScale=0.5\n\n");
    EXPECT_TRUE(warnings().empty());

    // The next symbol starts from the template again, not from this one's file.
    writeFile(neutral / "symbols_2/lib_gates/or2.neut",
              "SYMBOL or2\nPIN_SPACING 2.54\nUNIT_NAME mm\n");
    // The mapping has no row for 2.54 mm, so the template's Scale=1 must be back; 0.5 here would
    // be left over from and2.
    ASSERT_TRUE(makeSymbolConverterConfig(partitionConfig, config, neutral, 2, "lib_gates", "or2",
                                          step, file));
    EXPECT_EQ(readFile(file),
              "[PACKAGE ATTRIBUTES]\nREF=REFDES\nVALUE=VALUE\n\n[PIN ATTRIBUTES]\nPIN_NO=#\n\n"
              "[PIN TYPES]\nIN=BI\n\n[DESIGN SCALING]\nScale=1\n\n");
}

// The symbols of a partition share one configuration that is set back
// between them: each file is the template's with its own scale only,
// whatever the symbols before it set, and whether the template has a scale
// of its own or not. Written by the whole path and from a held directory.
TEST_F(ConverterConfigTest, EachSymbolFileHasOnlyItsOwnScale) {
    struct TTemplate {
        const char* name;
        const char* text;
        const char* unscaled;  // the scaling section of a symbol without a factor
    };
    // The two templates differ only in the scaling section. With the first, a scale replaces an
    // entry; with the second, it has to be added and then taken away again for the next symbol.
    const TTemplate templates[] = {
        {"with a scale", TEMPLATE, "[DESIGN SCALING]\nScale=1\n\n"},
        {"without a scale",
         "[PACKAGE ATTRIBUTES]\nREF=REFDES\n\n[PIN ATTRIBUTES]\n\n[PIN TYPES]\nIN=IN\n\n"
         "[DESIGN SCALING]\nGrid=10\n",
         "[DESIGN SCALING]\nGrid=10\n\n"},
    };
    // (name, pin spacing, unit, scaled)
    const std::tuple<const char*, const char*, const char*, bool> symbols[] = {
        {"and2", "100", "th", true},  {"or2", "2.54", "mm", false}, {"nand2", "100", "th", true},
        {"nor2", "100", "mm", false}, {"xor2", "", "", false},      {"inv", "100", "th", true},
    };
    // Shared by all expected files, since neither the template nor the symbol changes anything
    // ahead of the scaling section.
    const std::string head =
        "[PACKAGE ATTRIBUTES]\nREF=REFDES\nVALUE=VALUE\n\n[PIN ATTRIBUTES]\nPIN_NO=#\n\n"
        "[PIN TYPES]\nIN=BI\n\n";
    for (const TTemplate& t : templates)
        for (const bool held : {false, true}) {
            SCOPED_TRACE(std::string(t.name) + (held ? ", held" : ", whole paths"));
            writeFile(config / "qo2vy_symbols_only.cfg", t.text);
            // Prepared anew in each round because the template has just been rewritten; the six
            // symbols of the round then share this one result.
            const TPartitionConverterConfig partitionConfig =
                preparePartitionConverterConfig(partition, "gates", config, step);
            ASSERT_TRUE(partitionConfig.present);
            NPlatform::CDirectoryAnchor anchor;
            // The directory must exist before the anchor can be set on it. The anchor holds
            // symbols_1, one level above the partition's own directory.
            fs::create_directories(neutral / "symbols_1/gates");
            if (held) {
                ASSERT_TRUE(anchor.reset(neutral / "symbols_1"));
            }
            for (const auto& symbol : symbols) {
                const std::string name = std::get<0>(symbol);
                SCOPED_TRACE(name);
                // Unscaled symbols cover three causes: or2 has a spacing without a row, nor2 the
                // right number with the wrong unit, and xor2 no values at all.
                writeFile(neutral / "symbols_1/gates" / (name + ".neut"),
                          "SYMBOL " + name + "\nPIN_SPACING " + std::get<1>(symbol) +
                              "\nUNIT_NAME " + std::get<2>(symbol) + "\n");
                fs::path file;
                // A null anchor selects writing by the whole path. Both ways must report the same
                // path and produce the same content.
                ASSERT_TRUE(makeSymbolConverterConfig(partitionConfig, config, neutral, 1, "gates",
                                                      name, step, file, held ? &anchor : nullptr));
                EXPECT_EQ(file, neutral / "symbols_1/gates" / (name + "_qo2vy_symbols_only.cfg"));
                // An existing Scale is replaced in place, while a new one goes behind Grid=10.
                const std::string scaled =
                    std::string(t.unscaled) == "[DESIGN SCALING]\nScale=1\n\n"
                        ? "[DESIGN SCALING]\nScale=0.5\n\n"
                        : "[DESIGN SCALING]\nGrid=10\nScale=0.5\n\n";
                EXPECT_EQ(readFile(file), head + (std::get<3>(symbol) ? scaled : t.unscaled));
            }
            // Removes this round's files, so the next round cannot pass by reading results left
            // over from this one.
            fs::remove_all(neutral);
        }
}

// Separates the two outcomes of a bad neutral file: one that cannot be read makes the call return
// false, while one with incomplete scale data still yields a configuration, with a warning.
TEST_F(ConverterConfigTest, NeutralFileProblems) {
    const TPartitionConverterConfig partitionConfig =
        preparePartitionConverterConfig(partition, "gates", config, step);
    ASSERT_TRUE(partitionConfig.present);
    const fs::path container = neutral / "symbols_1/gates";
    fs::path file;

    // Unreadable: the symbol is skipped.
    EXPECT_FALSE(makeSymbolConverterConfig(partitionConfig, config, neutral, 1, "gates", "and2",
                                           step, file));
    EXPECT_EQ(warnings(), std::vector<std::string>{
                              "Converting symbols: problem during parsing neutral symbol file: " +
                              (container / "and2.neut").string()});

    // A pin spacing without a unit: converted without a scale.
    host.log.clear();
    // The same symbol and partition configuration as before, so the earlier failure must not
    // affect this call.
    writeFile(container / "and2.neut", "SYMBOL and2\nPIN_SPACING 100\n");
    ASSERT_TRUE(makeSymbolConverterConfig(partitionConfig, config, neutral, 1, "gates", "and2",
                                          step, file));
    EXPECT_EQ(warnings(),
              std::vector<std::string>{
                  "Converting symbols: either pin spacing or unit name is not valid for symbol: " +
                  (container / "and2.neut").string()});
    EXPECT_EQ(file, container / "and2_qo2vy_symbols_only.cfg");
    // Only the scaling section matters here: the template's own scale stays when the symbol's
    // cannot be determined.
    EXPECT_NE(readFile(file).find("[DESIGN SCALING]\nScale=1\n"), std::string::npos);
}

// A failed save does not fail the symbol: the call still returns true, but hands out the
// template's path instead of the one it could not write.
TEST_F(ConverterConfigTest, SymbolFileThatCannotBeWrittenFallsBackToTheTemplate) {
    const fs::path container = neutral / "symbols_0";
    // With an empty partition name the neutral file lies directly in symbols_0, without a
    // directory level for the partition.
    writeFile(container / "and2.neut", "PIN_SPACING 100\nUNIT_NAME th\n");
    fs::create_directories(container / "and2_qo2vy_symbols_only.cfg");  // a directory in its place
    const TPartitionConverterConfig partitionConfig =
        preparePartitionConverterConfig(partition, "gates", config, step);
    fs::path file;
    ASSERT_TRUE(
        makeSymbolConverterConfig(partitionConfig, config, neutral, 0, "", "and2", step, file));
    EXPECT_EQ(file, config / "qo2vy_symbols_only.cfg");
    const std::vector<std::string> found = warnings();
    // Guards the call to back() below. Only the last warning is compared, so other warnings may
    // come before it.
    ASSERT_FALSE(found.empty());
    EXPECT_EQ(
        found.back(),
        "Converting symbols: cannot save Tremix configuration file: " +
            (container / "and2_qo2vy_symbols_only.cfg").string() +
            ", hence cannot generate translation configuration file specific for given symbol.");
}

}  // namespace
