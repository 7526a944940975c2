/*
 * Checks the translation of property names between the stored form and the label shown to the
 * user, using the default body and pin tables. A table row is found by its key. shownPropertyName
 * turns the row's stored name into its label, storedPropertyName does the reverse, and a name that
 * does not fit the row comes back unchanged.
 */
#include "symbols/symbols_property_names.h"

#include <gtest/gtest.h>

using NComponent::getDefaultBodyPropertyTable;
using NComponent::getDefaultPinPropertyTable;
using NComponent::shownPropertyName;
using NComponent::storedPropertyName;
using NComponent::TDefaultPropertyTable;

namespace {

// pin selects the pin table instead of the body table; qo is the row key and given the name to
// translate.
struct TNameCase {
    const char* name;
    bool pin;
    const char* qo;
    const char* given;
    const char* expected;
};

TDefaultPropertyTable table(bool pin) {
    return pin ? getDefaultPinPropertyTable() : getDefaultBodyPropertyTable();
}

TEST(DefaultPropertyNames, ShownNameOfAStoredPair) {
    // Key and stored name both have to match: REF with REFDES gives the label, but REF with
    // REFDESX stays.
    const TNameCase cases[] = {
        {"known row shows its label", false, "REF", "REFDES", "Ref Designator"},
        {"two keys, one label (PART_NO)", false, "PART_NO", "DEVICE", "Part Number"},
        {"two keys, one label (SP_RWQN)", false, "SP_RWQN", "DEVICE", "Part Number"},
        {"keys match case-sensitively", false, "ref", "REFDES", "REFDES"},
        {"other VY name stays", false, "REF", "REFDESX", "REFDESX"},
        {"stored label stays a label", false, "REF", "Ref Designator", "Ref Designator"},
        {"one-character pin name", true, "PIN_NO", "#", "Pin Number"},
        {"label equal to VY name", true, "PINID", "PIN", "PIN"},
        {"body key is not a pin key", true, "REF", "REFDES", "REFDES"},
        {"unknown key", false, "ZZ", "ZZ1", "ZZ1"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.expected, shownPropertyName(table(c.pin), c.qo, c.given)) << c.name;
}

TEST(DefaultPropertyNames, StoredNameOfAnEnteredPair) {
    // "Ref Designator" under PART_NO stays as entered, because that label belongs to the row of
    // REF.
    const TNameCase cases[] = {
        {"label stored as VY name", false, "REF", "Ref Designator", "REFDES"},
        {"VY name stored as is", false, "REF", "REFDES", "REFDES"},
        {"only the pair's own row counts", false, "PART_NO", "Ref Designator", "Ref Designator"},
        {"pin label", true, "PIN_NO", "Pin Number", "#"},
        {"label equal to VY name", true, "PINID", "PIN", "PIN"},
        {"unknown key", true, "ZZ", "Pin Number", "Pin Number"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.expected, storedPropertyName(table(c.pin), c.qo, c.given)) << c.name;
}

// Changes to one returned table must not reach later callers. The sizes below have to be adjusted
// when a default row is added or removed.
TEST(DefaultPropertyNames, EveryCallBuildsAFreshTable) {
    TDefaultPropertyTable mine = getDefaultBodyPropertyTable();
    mine.erase("REF");
    mine["GEOM"].vyName = "changed";
    EXPECT_TRUE(NMisc::contains(getDefaultBodyPropertyTable(), "REF"));
    EXPECT_EQ("PKG_TYPE", getDefaultBodyPropertyTable()["GEOM"].vyName);
    EXPECT_EQ(10u, getDefaultBodyPropertyTable().size());
    EXPECT_EQ(4u, getDefaultPinPropertyTable().size());
    EXPECT_FALSE(NMisc::contains(getDefaultPinPropertyTable(), "REF"));
}

}  // namespace
