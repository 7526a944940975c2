/*
 * Exercises the two catalog documents by building or parsing one, changing it, and comparing its
 * iterators and its written XML with expected content. The helpers rows, catalogs and properties
 * flatten a document into strings, so a mismatch shows the whole list at once. Much of the
 * checking is a round trip: the document is written under dir, parsed into a second object and
 * flattened again. The tests use the fixture's logger and log, where silence is part of the
 * expected result, and log.clear() separates the messages of one step from those of the next.
 */
#include "library/config_catalog.h"

#include "config_doc_fixture.h"

#include <gtest/gtest.h>

namespace fs = boost::filesystem;
using NComponent::NConfig::NCatalog::CCatalogDataMapping;
using NComponent::NConfig::NCatalog::CCatalogPropValData;
using NComponent::NConfig::NCatalog::TCatalogProperty;

namespace {

using CatalogDocTest = orb_test::CConfigDocTest;

// "tvx=pdb" per row, in document order.
std::vector<std::string> rows(CCatalogDataMapping& document) {
    std::vector<std::string> result;
    // The end iterator is taken once before the loop, which holds because the body changes nothing
    // in the document.
    for (CCatalogDataMapping::iterator it = document.begin(), last = document.end(); it != last;
         ++it) {
        const TCatalogProperty property = *it;
        // A missing attribute reads as empty text, so a row without pdb becomes "NOPDB=" and a row
        // without tvx becomes "=no tvx".
        result.push_back(property.tvx + "=" + property.pdb);
    }
    return result;
}

// Names are pushed unsorted and unchanged, so blanks, empty names and duplicates stay visible to
// the comparison.
std::vector<std::string> catalogs(CCatalogPropValData& document) {
    std::vector<std::string> result;
    for (auto it = document.catBegin(), last = document.catEnd(); it != last; ++it)
        result.push_back(*it);
    return result;
}

// Same walk over the document's second list, which has its own begin and end pair.
std::vector<std::string> properties(CCatalogPropValData& document) {
    std::vector<std::string> result;
    for (auto it = document.propBegin(), last = document.propEnd(); it != last; ++it)
        result.push_back(*it);
    return result;
}

using TRows = std::vector<std::string>;

// ---- catalog data mapping ---------------------------------------------------------

TEST_F(CatalogDocTest, EmptyMappingHoldsTheSkeletonOnly) {
    CCatalogDataMapping document;
    document.setLogger(logger);
    // createEmpty builds the path down to property_map. Updates need that element, so on a new
    // document this call comes before the first updatePropertyMapping.
    document.createEmpty();
    EXPECT_TRUE(document.begin() == document.end());
    const fs::path file = dir / "catalog_data_mapping.xml";
    ASSERT_TRUE(document.write(file));
    // Comparing the whole text also fixes the declaration, the two-space indentation and the
    // self-closed form of the empty property_map.
    EXPECT_EQ(
        "<?xml version=\"1.0\"?>\n"
        "<zon>\n"
        "  <catalog_data>\n"
        "    <data_map>\n"
        "      <property_map />\n"
        "    </data_map>\n"
        "  </catalog_data>\n"
        "</zon>\n",
        slurp(file));
    EXPECT_TRUE(log.empty());
}

TEST_F(CatalogDocTest, MappingBuildWriteParseReadBack) {
    CCatalogDataMapping document;
    document.setLogger(logger);
    document.createEmpty();
    EXPECT_TRUE(document.updatePropertyMapping({"VALUE", "Value"}, true));
    EXPECT_TRUE(document.updatePropertyMapping({"TOL", ""}, true));
    // The value holds the five characters for which XML has predefined entities, so getting it
    // back equal shows that writing escapes them and parsing undoes it.
    EXPECT_TRUE(document.updatePropertyMapping({"PKG", "Package <&\"'>"}, true));
    // An update moves the row to the end.
    EXPECT_TRUE(document.updatePropertyMapping({"VALUE", "Val"}, true));
    const fs::path file = dir / "catalog_data_mapping.xml";
    ASSERT_TRUE(document.write(file));

    CCatalogDataMapping back;
    back.setLogger(logger);
    ASSERT_TRUE(back.parse(file));
    // VALUE was added first but is read last: its update took the old row out and appended the new
    // one, turning VALUE, TOL, PKG into TOL, PKG, VALUE.
    EXPECT_EQ((TRows{"TOL=", "PKG=Package <&\"'>", "VALUE=Val"}), rows(back));
    // The empty pdb is written as an empty attribute, not left out.
    EXPECT_NE(std::string::npos, slurp(file).find("<property tvx=\"TOL\" pdb=\"\" />"));
    EXPECT_TRUE(log.empty());
}

// A match removes the old row and appends the new one, so a later duplicate becomes the first
// match for the next update. In the first case VALUE=Value goes, VALUE=Second Value stays where it
// was and VALUE=V lands behind the last row.
TEST_F(CatalogDocTest, MappingUpdatesReplaceTheFirstExactMatch) {
    const struct {
        const char* name;
        TCatalogProperty property;
        // Matters when no row has the given tvx: true appends the property, false leaves the rows
        // as they were.
        bool addIfMissing;
        // Expected return value: true when the property was stored, by replacement or by
        // appending.
        bool result;
        TRows expected;
    } cases[] = {
        {"first of two duplicates moves to the end",
         {"VALUE", "V"},
         true,
         true,
         {"TOL=Tolerance", "VALUE=Second Value", "NOPDB=", "=no tvx", "VALUE=V"}},
        {"known tvx without adding still replaces",
         {"TOL", "T"},
         false,
         true,
         {"VALUE=Value", "VALUE=Second Value", "NOPDB=", "=no tvx", "TOL=T"}},
        {"unknown tvx without adding changes nothing",
         {"NEW", "N"},
         false,
         false,
         {"VALUE=Value", "TOL=Tolerance", "VALUE=Second Value", "NOPDB=", "=no tvx"}},
        {"unknown tvx is appended",
         {"NEW", "N"},
         true,
         true,
         {"VALUE=Value", "TOL=Tolerance", "VALUE=Second Value", "NOPDB=", "=no tvx", "NEW=N"}},
        {"letter case differs: no match",
         {"value", "v"},
         false,
         false,
         {"VALUE=Value", "TOL=Tolerance", "VALUE=Second Value", "NOPDB=", "=no tvx"}},
        {"empty tvx matches the row without tvx",
         {"", "e"},
         false,
         true,
         {"VALUE=Value", "TOL=Tolerance", "VALUE=Second Value", "NOPDB=", "=e"}},
    };
    for (const auto& c : cases) {
        // Puts the case name into failure output, since the cases share the same checks.
        SCOPED_TRACE(c.name);
        CCatalogDataMapping document;
        document.setLogger(logger);
        // The file is parsed afresh for each case, because an update changes the row order that
        // the next case starts from.
        ASSERT_TRUE(document.parse(data("catalog_data_mapping.xml")));
        EXPECT_EQ(c.result, document.updatePropertyMapping(c.property, c.addIfMissing));
        EXPECT_EQ(c.expected, rows(document));
        // What the document holds is what a re-read of its file gives.
        const fs::path file = dir / "out.xml";
        ASSERT_TRUE(document.write(file));
        CCatalogDataMapping back;
        back.setLogger(logger);
        ASSERT_TRUE(back.parse(file));
        EXPECT_EQ(c.expected, rows(back));
    }
    EXPECT_TRUE(log.empty());
}

TEST_F(CatalogDocTest, MappingWithoutPropertyMapRefusesUpdates) {
    CCatalogDataMapping document;
    document.setLogger(logger);
    ASSERT_TRUE(document.parse(data("catalog_data_mapping_other_shape.xml")));
    EXPECT_TRUE(document.begin() == document.end());
    // Without permission to add, a missing property_map is treated like a missing row: false and
    // no message.
    EXPECT_FALSE(document.updatePropertyMapping({"NEW", "N"}, false));
    EXPECT_TRUE(log.empty());
    // With permission to add, the row has no parent to go into, so the call fails and logs the
    // path it looked for. The parents are not created here, unlike in CCatalogPropValData.
    EXPECT_FALSE(document.updatePropertyMapping({"NEW", "N"}, true));
    EXPECT_EQ((std::vector<std::string>{
                  "ERROR Not found element: zon/catalog_data/data_map/property_map."}),
              messages());
    EXPECT_TRUE(document.begin() == document.end());
}

TEST_F(CatalogDocTest, MappingIteratorPastTheRowsGivesAnEmptyRow) {
    CCatalogDataMapping document;
    document.setLogger(logger);
    ASSERT_TRUE(document.parse(data("catalog_data_mapping.xml")));
    CCatalogDataMapping::iterator last = document.end();
    // The end index equals the number of rows, and it is the number that appears in the error
    // below.
    EXPECT_EQ(5, last.count);
    // Dereferencing is what logs, so the row is read once into a copy. A second *last would add a
    // second message and break the check on messages().
    const TCatalogProperty property = *last;
    EXPECT_EQ("", property.tvx);
    EXPECT_EQ("", property.pdb);
    EXPECT_EQ((std::vector<std::string>{"ERROR Not found element nb.: 5."}), messages());
    // Iterators compare by index only.
    CCatalogDataMapping::iterator other{nullptr, nullptr, 0, 5};
    // The other iterator is tied to no document, yet its index 5 equals last.count and that
    // decides. Equality therefore does not show that two iterators belong to the same document.
    EXPECT_TRUE(last == other);
}

TEST_F(CatalogDocTest, MappingMissingAndMalformedFilesFail) {
    CCatalogDataMapping missing;
    missing.setLogger(logger);
    EXPECT_FALSE(missing.parse(dir / "catalog_data_mapping.xml"));
    EXPECT_EQ((std::vector<std::string>{"FATAL Configuration file does not exist:'" +
                                        (dir / "catalog_data_mapping.xml").string() + "'"}),
              messages());
    // After a failed parse the document can still be walked and simply has no rows.
    EXPECT_TRUE(missing.begin() == missing.end());

    // Both documents report into the same log, so the FATAL entry has to go before the next count.
    log.clear();
    CCatalogDataMapping malformed;
    malformed.setLogger(logger);
    EXPECT_FALSE(malformed.parse(data("malformed_unclosed.xml")));
    ASSERT_EQ(1u, log.size());
    EXPECT_EQ("ERROR", log[0].level);
    EXPECT_TRUE(malformed.begin() == malformed.end());
}

// ---- value catalog and property lists ---------------------------------------------

TEST_F(CatalogDocTest, ValuePropertyListsBuildWriteParseReadBack) {
    CCatalogPropValData document;
    document.setLogger(logger);
    // Nothing there yet: adding creates the whole path.
    document.addCatalog("resistors");
    // An empty name is stored as an entry of its own, and the repeated name after it is not merged
    // with the first.
    document.addCatalog("");
    document.addCatalog("resistors");
    // The blanks around the name must survive writing and reading, as names are not trimmed.
    document.addProperty(" VALUE ");
    const fs::path file = dir / "catalog_val_prop.xml";
    ASSERT_TRUE(document.write(file));

    CCatalogPropValData back;
    back.setLogger(logger);
    ASSERT_TRUE(back.parse(file));
    EXPECT_EQ((TRows{"resistors", "", "resistors"}), catalogs(back));
    EXPECT_EQ((TRows{" VALUE "}), properties(back));
    EXPECT_TRUE(log.empty());
}

TEST_F(CatalogDocTest, ValuePropertyRewriteMovesTheListBehindTheOther) {
    CCatalogPropValData document;
    document.setLogger(logger);
    ASSERT_TRUE(document.parse(data("catalog_val_prop.xml")));
    // The sample has no catalogs but two properties, so one list is created from nothing below and
    // the other is rewritten.
    EXPECT_TRUE(document.catBegin() == document.catEnd());
    EXPECT_EQ((TRows{"VALUE", " TOL "}), properties(document));

    document.clearCatalogList();  // nothing to clear
    document.addCatalog("caps");
    // Clearing drops the list element itself, not just its entries. The next addProperty has to
    // create it again, which puts it behind the catalog_list made one step earlier.
    document.clearPropertyList();
    document.addProperty("TOL");
    const fs::path file = dir / "catalog_val_prop.xml";
    ASSERT_TRUE(document.write(file));

    const std::string text = slurp(file);
    // The new catalog_list follows what was there; the rewritten property
    // list follows it; the user's other content stays.
    const auto note = text.find("<user_note text=\"kept as it is\" />");
    const auto catalogList = text.find("<catalog_list>");
    const auto propertyList = text.find("<kr_property_list>");
    // A text that is not found gives npos, the largest value, which would satisfy the "less than"
    // checks below. Presence is therefore asserted first.
    ASSERT_NE(std::string::npos, note);
    ASSERT_NE(std::string::npos, catalogList);
    ASSERT_NE(std::string::npos, propertyList);
    EXPECT_LT(note, catalogList);
    // find returns the first hit, so an old property list left in front of catalog_list would fail
    // here.
    EXPECT_LT(catalogList, propertyList);
    EXPECT_NE(std::string::npos, text.find("<converter_options verbose=\"1\" />"));

    CCatalogPropValData back;
    back.setLogger(logger);
    ASSERT_TRUE(back.parse(file));
    EXPECT_EQ((TRows{"caps"}), catalogs(back));
    EXPECT_EQ((TRows{"TOL"}), properties(back));

    // Clearing without additions leaves no list element at all.
    back.clearCatalogList();
    ASSERT_TRUE(back.write(file));
    // The search leaves out the angle brackets so that a self-closed catalog_list element would be
    // caught too.
    EXPECT_EQ(std::string::npos, slurp(file).find("catalog_list"));
    EXPECT_EQ((TRows{"TOL"}), properties(back));
    EXPECT_TRUE(log.empty());
}

TEST_F(CatalogDocTest, ValuePropertyAddCreatesWhatIsMissing) {
    const struct {
        const char* name;
        const char* content;
    } cases[] = {
        {"root only", "<zon/>"},
        {"catalog_data only", "<zon><catalog_data/></zon>"},
        {"empty mapping", "<zon><catalog_data><value_property_mapping/></catalog_data></zon>"},
    };
    // The inputs stop one level deeper from case to case, so creation is tried from the root, from
    // catalog_data and from value_property_mapping.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CCatalogPropValData document;
        document.setLogger(logger);
        ASSERT_TRUE(document.parse(put("in.xml", c.content)));
        document.addCatalog("a");
        document.addProperty("p");
        // Added after a property on purpose: "b" has to join the catalog_list that "a" created
        // instead of opening a second one.
        document.addCatalog("b");
        EXPECT_EQ((TRows{"a", "b"}), catalogs(document));
        EXPECT_EQ((TRows{"p"}), properties(document));
        ASSERT_TRUE(document.write(dir / "out.xml"));
        // The expected text runs up to the opening of kr_property_list, which shows both catalogs
        // inside one list and that list first.
        EXPECT_NE(std::string::npos,
                  slurp(dir / "out.xml")
                      .find("<zon>\n  <catalog_data>\n    <value_property_mapping>\n"
                            "      <catalog_list>\n        <catalog name=\"a\" />\n"
                            "        <catalog name=\"b\" />\n      </catalog_list>\n"
                            "      <kr_property_list>"));
    }
}

TEST_F(CatalogDocTest, ValuePropertyIteratorsPastTheEndGiveEmptyNames) {
    CCatalogPropValData document;
    document.setLogger(logger);
    ASSERT_TRUE(document.parse(data("catalog_val_prop.xml")));
    // The end index is the number of entries, so the sample's empty catalog list reports 0 and its
    // two properties report 2. Each dereference logs one error.
    EXPECT_EQ("", *document.catEnd());
    EXPECT_EQ("", *document.propEnd());
    EXPECT_EQ((std::vector<std::string>{"ERROR Not found element nb.: 0.",
                                        "ERROR Not found element nb.: 2."}),
              messages());
}

}  // namespace
