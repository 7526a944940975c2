/*
 * Exercises the symbol configuration documents and the ordering of pin spacing keys that the
 * scaling maps depend on. Helpers flatten partitions, data maps and ids into strings for
 * comparison, and documents are written, parsed into a second object and compared again. The two
 * documents replace entries differently: CSymbolData changes a partition in place, while
 * CSymbolDataMapping removes the old data map and appends the new one. The ordering tests call
 * lessPinSpacing directly or through a scaling map and need no fixture. In the document tests an
 * empty log is part of the expected result, so expected messages are checked or cleared
 * separately.
 */
#include "library/config_symbol.h"

#include "config_doc_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>

namespace fs = boost::filesystem;
using NComponent::NConfig::NSymbol::CSymbolData;
using NComponent::NConfig::NSymbol::CSymbolDataMapping;
using NComponent::NConfig::NSymbol::lessPinSpacing;
using NComponent::NConfig::NSymbol::TDataMapping;
using NComponent::NConfig::NSymbol::TPartitionData;
using NComponent::NConfig::NSymbol::TPinSpacing;

namespace {

using SymbolDocTest = orb_test::CConfigDocTest;
using TTexts = std::vector<std::string>;

// The separators keep empty fields apart: {"analog", "", "m.xml", "a"} gives "analog||m.xml|a",
// and a wholly empty record, which a failed lookup returns, gives "|||".
std::string text(const TPartitionData& p) {
    return p.name + "|" + p.rename + "|" + p.file + "|" + p.id;
}

TTexts partitions(CSymbolData& document) {
    TTexts result;
    for (CSymbolData::iterator it = document.begin(), last = document.end(); it != last; ++it)
        result.push_back(text(*it));
    return result;
}

// "val unit=factor" per scaling entry in map order.
TTexts scaling(const TDataMapping& mapping) {
    // The key is a pair of value and unit, and the factor is the mapped text. The entry {"2.54",
    // "mm"} with factor "1" becomes "2.54 mm=1".
    TTexts result;
    for (const auto& entry : mapping.scaling)
        result.push_back(entry.first.first + " " + entry.first.second + "=" + entry.second);
    return result;
}

// The map sorts by key, so the result does not depend on insertion order: VALUE set before REFDES
// still comes out second.
TTexts pairs(const std::map<std::string, std::string>& map) {
    TTexts result;
    for (const auto& entry : map)
        result.push_back(entry.first + "=" + entry.second);
    return result;
}

// Lists the ids in document order with duplicates kept, which is how the tests see where a data
// map went.
TTexts ids(CSymbolDataMapping& document) {
    TTexts result;
    for (auto it = document.begin(), last = document.end(); it != last; ++it)
        result.push_back((*it).id);
    return result;
}

void expectSameMapping(const TDataMapping& expected, const TDataMapping& actual) {
    EXPECT_EQ(expected.id, actual.id);
    // Compared as text, so "10" and "10.0" count as different here although lessPinSpacing treats
    // them as equivalent.
    EXPECT_EQ(scaling(expected), scaling(actual));
    EXPECT_EQ(pairs(expected.bodyProperties), pairs(actual.bodyProperties));
    EXPECT_EQ(pairs(expected.pinProperties), pairs(actual.pinProperties));
    EXPECT_EQ(pairs(expected.pinTypes), pairs(actual.pinTypes));
}

// ---- symbol data ----------------------------------------------------------------

TEST_F(SymbolDocTest, SymbolDataBuildWriteParseReadBack) {
    CSymbolData document;
    document.setLogger(logger);
    document.createEmpty();
    EXPECT_TRUE(document.begin() == document.end());
    EXPECT_EQ(-1, document.getStart());  // common exists, attribute does not
    document.setStart(1);
    document.setStop(4);
    // A negative depth is stored and read back like other integers, so no setter or getter clamps
    // it to zero.
    document.setDepth(-3);
    document.setDefault("file", "symbol_data_mapping.xml");
    document.setDefault("id", "default");
    EXPECT_TRUE(
        document.addPartition({"logic", "LOGIC", "symbol_data_mapping.xml", "default"}, true));
    // The empty rename is written as an empty attribute and not left out, as the expected text
    // below shows.
    EXPECT_TRUE(document.addPartition({"analog", "", "m.xml", "a"}, true));
    const fs::path file = dir / "symbol_data.xml";
    ASSERT_TRUE(document.write(file));
    // The attributes of common and default stand in the order in which the setters were called,
    // and the partitions in the order in which they were added. Reordering the calls above would
    // change this text.
    EXPECT_EQ(
        "<?xml version=\"1.0\"?>\n"
        "<zon>\n"
        "  <symbol_data>\n"
        "    <common start=\"1\" stop=\"4\" depth=\"-3\" />\n"
        "    <default file=\"symbol_data_mapping.xml\" id=\"default\" />\n"
        "    <partition_data>\n"
        "      <partition name=\"logic\" rename=\"LOGIC\" file=\"symbol_data_mapping.xml\" "
        "id=\"default\" />\n"
        "      <partition name=\"analog\" rename=\"\" file=\"m.xml\" id=\"a\" />\n"
        "    </partition_data>\n"
        "  </symbol_data>\n"
        "</zon>\n",
        slurp(file));

    CSymbolData back;
    back.setLogger(logger);
    ASSERT_TRUE(back.parse(file));
    EXPECT_EQ(1, back.getStart());
    EXPECT_EQ(4, back.getStop());
    EXPECT_EQ(-3, back.getDepth());
    // The partitions are compared in document order, so the round trip has to keep their sequence
    // as well as their fields.
    EXPECT_EQ((TTexts{"logic|LOGIC|symbol_data_mapping.xml|default", "analog||m.xml|a"}),
              partitions(back));
    EXPECT_TRUE(log.empty());
}

TEST_F(SymbolDocTest, SymbolDataIntegerGetters) {
    const struct {
        const char* name;
        const char* attributes;
        // The value of getStart() for the given attributes; -1 stands for an absent attribute and
        // for text that is not a complete integer in the range of int. For example "007" gives 7,
        // while "2a" and 2147483648 give -1.
        int expected;
    } cases[] = {
        {"plain", "start='2'", 2},
        {"negative", "start='-3'", -3},
        {"explicit plus", "start='+4'", 4},
        {"zero", "start='0'", 0},
        {"leading zeros", "start='007'", 7},
        {"largest", "start='2147483647'", std::numeric_limits<int>::max()},
        {"smallest", "start='-2147483648'", std::numeric_limits<int>::min()},
        {"too large", "start='2147483648'", -1},
        {"far too large", "start='99999999999999999999'", -1},
        {"empty", "start=''", -1},
        {"leading blank", "start=' 2'", -1},
        {"trailing blank", "start='2 '", -1},
        {"letters", "start='two'", -1},
        {"trailing letters", "start='2a'", -1},
        {"fraction", "start='1.5'", -1},
        {"sign only", "start='-'", -1},
        {"two signs", "start='+-1'", -1},
        {"absent", "stop='1'", -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CSymbolData document;
        document.setLogger(logger);
        // The attribute text is pasted into the common element, so "absent" still has that element
        // and lacks just start. Single quotes are ordinary XML and need no escaping in the C++
        // literals.
        ASSERT_TRUE(document.parse(put("in.xml", std::string("<zon><symbol_data><common ") +
                                                     c.attributes + "/></symbol_data></zon>")));
        EXPECT_EQ(c.expected, document.getStart());
    }
    // Unreadable numbers give -1 without a message. Reporting is kept for a missing common
    // element, which the next test covers.
    EXPECT_TRUE(log.empty());
}

TEST_F(SymbolDocTest, SymbolDataWithoutCommonReportsEachRead) {
    CSymbolData document;
    document.setLogger(logger);
    ASSERT_TRUE(document.parse(put("in.xml", "<zon><symbol_data/></zon>")));
    // Reading does not create the element: the second and third reads still find it missing and
    // report it again.
    EXPECT_EQ(-1, document.getStart());
    EXPECT_EQ(-1, document.getDepth());
    EXPECT_EQ("", document.getCommon("stop"));
    // One message per read, three in total, whether the read goes through an integer getter or
    // through getCommon.
    EXPECT_EQ(TTexts(3, "ERROR Not found symbol data 'common' node."), messages());
    // Setting adds the element.
    log.clear();
    // Unlike the getters, the setters create what they need, so no error is expected from here on.
    document.setStop(7);
    document.setDefault("id", "default");
    EXPECT_EQ(7, document.getStop());
    ASSERT_TRUE(document.write(dir / "out.xml"));
    // The new elements carry just the attribute that was set, and default follows common because
    // it was created second.
    EXPECT_NE(std::string::npos,
              slurp(dir / "out.xml").find("<common stop=\"7\" />\n    <default id=\"default\" />"));
    EXPECT_TRUE(log.empty());
}

TEST_F(SymbolDocTest, SymbolDataAddPartitionReplacesInPlaceOrAppends) {
    // The partitions of the sample file in document order, with "logic" present twice so that the
    // cases can show which duplicate is hit.
    const TTexts original{"logic|LOGIC|symbol_data_mapping.xml|default",
                          "analog|ANALOG|other_mapping.xml|analog", "logic|LOGIC2|x.xml|x"};
    const struct {
        const char* name;
        // Replaces the whole record: with {"analog", "A", "", ""} the old file and id become empty
        // and do not survive.
        TPartitionData partition;
        // Has an effect when the name is not found: true appends the partition, false returns
        // false and changes nothing.
        bool addIfMissing;
        bool result;
        TTexts expected;
    } cases[] = {
        {"first of two duplicates in place",
         {"logic", "L", "f", "i"},
         true,
         true,
         {"logic|L|f|i", original[1], original[2]}},
        {"known name without adding",
         {"analog", "A", "", ""},
         false,
         true,
         {original[0], "analog|A||", original[2]}},
        {"new name without adding", {"digital", "D", "f", "i"}, false, false, original},
        {"new name appended",
         {"digital", "D", "f", "i"},
         true,
         true,
         {original[0], original[1], original[2], "digital|D|f|i"}},
        {"letter case differs", {"LOGIC", "X", "", ""}, false, false, original},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CSymbolData document;
        document.setLogger(logger);
        // Parsed again for each case, since the expected lists start from the unchanged sample.
        ASSERT_TRUE(document.parse(data("symbol_data.xml")));
        EXPECT_EQ(c.result, document.addPartition(c.partition, c.addIfMissing));
        EXPECT_EQ(c.expected, partitions(document));
        ASSERT_TRUE(document.write(dir / "out.xml"));
        CSymbolData back;
        back.setLogger(logger);
        ASSERT_TRUE(back.parse(dir / "out.xml"));
        // The re-read shows that the written file carries the same order and the same empty fields
        // as the document in memory.
        EXPECT_EQ(c.expected, partitions(back));
    }
    EXPECT_TRUE(log.empty());
}

// A batch does what the same partitions one by one would do: a name that
// the batch appended is found again by a later row of the batch.
TEST_F(SymbolDocTest, SymbolDataAddPartitionsAsOneByOne) {
    // Seen against the sample: "logic" is already there, "digital" and "power" are not, and
    // "digital" comes twice. With adding, all four rows count as written and digital ends as
    // "digital|D2|g|j" in one partition. Without adding, just "logic" matches and the count is 1.
    const std::vector<TPartitionData> batch{{"digital", "D", "f", "i"},
                                            {"logic", "L", "", ""},
                                            {"digital", "D2", "g", "j"},
                                            {"power", "P", "", ""}};
    for (const bool addIfMissing : {true, false}) {
        SCOPED_TRACE(addIfMissing ? "adding" : "not adding");
        // Two documents start from the same file, one changed row by row and one by the batch
        // call, so the single calls serve as the reference.
        CSymbolData single, batched;
        single.setLogger(logger);
        batched.setLogger(logger);
        ASSERT_TRUE(single.parse(data("symbol_data.xml")));
        ASSERT_TRUE(batched.parse(data("symbol_data.xml")));
        std::size_t written = 0;
        for (const TPartitionData& partition : batch)
            written += single.addPartition(partition, addIfMissing) ? 1 : 0;
        // The batch returns how many rows were stored, replacements included, which is the number
        // of single calls that returned true.
        EXPECT_EQ(written, batched.addPartitions(batch, addIfMissing));
        EXPECT_EQ(partitions(single), partitions(batched));
    }
    CSymbolData bare;
    bare.setLogger(logger);
    ASSERT_TRUE(bare.parse(put("bare.xml", "<zon/>")));
    // With no symbol_data element there is nothing to append to, so the count is 0 even with
    // adding allowed, and nothing is logged.
    EXPECT_EQ(0u, bare.addPartitions(batch, true));
    EXPECT_TRUE(log.empty());
}

TEST_F(SymbolDocTest, SymbolDataRemoveFindAndMissingSymbolData) {
    CSymbolData document;
    document.setLogger(logger);
    ASSERT_TRUE(document.parse(data("symbol_data.xml")));
    EXPECT_EQ("logic|LOGIC|symbol_data_mapping.xml|default", text(document.findPartition("logic")));
    // Names are matched exactly, including letter case. A miss returns an empty record and logs
    // nothing, in contrast to dereferencing an end iterator.
    EXPECT_EQ("|||", text(document.findPartition("Logic")));
    EXPECT_EQ("|||", text(document.findPartition("")));

    document.removePartitions();
    EXPECT_TRUE(document.begin() == document.end());
    document.removePartitions();  // nothing left: no effect
    // removePartitions took the partition_data element away, so this call has to create it again.
    EXPECT_TRUE(document.addPartition({"b", "", "", ""}, true));
    EXPECT_TRUE(document.addPartition({"a", "", "", ""}, true));
    // The partitions keep the order of the calls, "b" before "a"; they are not sorted by name.
    EXPECT_EQ((TTexts{"b|||", "a|||"}), partitions(document));
    ASSERT_TRUE(document.write(dir / "out.xml"));
    // partition_data comes back as the last child of symbol_data.
    const std::string written = slurp(dir / "out.xml");
    EXPECT_LT(written.find("<default"), written.find("<partition_data>"));

    CSymbolData bare;
    bare.setLogger(logger);
    ASSERT_TRUE(bare.parse(put("bare.xml", "<zon/>")));
    // partition_data is created on demand but symbol_data is not, so adding fails here without a
    // message.
    EXPECT_FALSE(bare.addPartition({"a", "", "", ""}, true));
    EXPECT_TRUE(bare.begin() == bare.end());
    // Checked before the end iterator is dereferenced below, because that step does log.
    EXPECT_TRUE(log.empty());

    // Past the end: an empty record and one error.
    EXPECT_EQ("|||", text(*document.end()));
    EXPECT_EQ((TTexts{"ERROR Not found element nb.: 2."}), messages());
}

TEST_F(SymbolDocTest, SymbolDataMissingAndMalformedFiles) {
    CSymbolData document;
    document.setLogger(logger);
    EXPECT_FALSE(document.parse(dir / "symbol_data.xml"));
    EXPECT_EQ((TTexts{"FATAL Configuration file does not exist:'" +
                      (dir / "symbol_data.xml").string() + "'"}),
              messages());
    log.clear();
    // The input has a readable start='1' before the point where the tags stop matching, so the
    // later getStart() would give 1 if a partial document were kept.
    EXPECT_FALSE(document.parse(put("bad.xml", "<zon><symbol_data><common start='1'></zon>")));
    ASSERT_EQ(1u, log.size());
    EXPECT_EQ("ERROR", log[0].level);
    log.clear();
    // Nothing of the failed file is read.
    EXPECT_EQ(-1, document.getStart());
    // The read finds no common element and reports that, which adds the one message to the cleared
    // log.
    EXPECT_EQ(1u, log.size());
}

// ---- pin spacing order -------------------------------------------------------

TEST(LessPinSpacing, OrdersUnitsThenNumbersThenTexts) {
    // Units are compared first, as bytes. Within a unit numbers come before texts, numbers compare
    // by value and texts by bytes. A number is here a complete, finite decimal with an optional
    // sign and exponent; "nan", "inf", "1e999", "0x10" and " 5" therefore count as texts.
    const struct {
        const char* name;
        // The value comes first in the pair and the unit second, although the unit is compared
        // first.
        TPinSpacing a;
        TPinSpacing b;
        // Expected result of lessPinSpacing(a, b). False covers both "greater" and "equivalent",
        // which is why several cases are also listed reversed.
        bool less;
    } cases[] = {
        {"unit decides first", {"100", "mm"}, {"1", "th"}, true},
        {"unit decides first, reversed", {"1", "th"}, {"100", "mm"}, false},
        {"units by bytes", {"1", "Z"}, {"1", "a"}, true},
        {"numbers by value", {"9", "th"}, {"10", "th"}, true},
        {"numbers by value, reversed", {"10", "th"}, {"9", "th"}, false},
        {"fractions", {"2.54", "th"}, {"9", "th"}, true},
        {"equal numbers are equivalent", {"10", "th"}, {"10.0", "th"}, false},
        {"equal numbers are equivalent, reversed", {"10.0", "th"}, {"10", "th"}, false},
        {"negative before positive", {"-1", "th"}, {"0.5", "th"}, true},
        {"exponent", {"1e2", "th"}, {"99", "th"}, false},
        {"number before text", {"10", "th"}, {"1x", "th"}, true},
        {"text after number", {"1x", "th"}, {"9", "th"}, false},
        {"empty text after numbers", {"", "th"}, {"5", "th"}, false},
        {"texts by bytes", {"1x", "th"}, {"abc", "th"}, true},
        {"empty text first among texts", {"", "th"}, {"1x", "th"}, true},
        {"blank around a number makes a text", {" 5", "th"}, {"9", "th"}, false},
        {"nan is a text", {"nan", "th"}, {"1", "th"}, false},
        {"infinity is a text", {"inf", "th"}, {"1e300", "th"}, false},
        {"overflow is a text", {"1e999", "th"}, {"1", "th"}, false},
        {"hexadecimal is a text", {"0x10", "th"}, {"1", "th"}, false},
        {"plus sign is a number", {"+5", "th"}, {"6", "th"}, true},
        {"same text is not less", {"1x", "th"}, {"1x", "th"}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.less, lessPinSpacing(c.a, c.b));
    }
}

// std::map needs a strict weak ordering, or lookups and insertions go astray. Mixing number and
// byte comparison freely would break it: 9 < 10 by value, "10" < "1x" by bytes and "1x" < "9" by
// bytes form a circle. Putting numbers before texts avoids that.
TEST(LessPinSpacing, IsAStrictWeakOrderingOnMixedValues) {
    const TTexts values{"10",   "10.0", "9",  "2.54", "1x",    "",   "abc", "nan", "inf",
                        "-inf", " 5",   "+5", "5",    "1e999", "-0", "0",   "0x10"};
    // 17 values with two units give 34 keys, so the three nested loops below check 39304 triples.
    std::vector<TPinSpacing> keys;
    for (const char* unit : {"mm", "th"})
        for (const std::string& value : values)
            keys.emplace_back(value, unit);
    // Two keys are equivalent when neither is less, which is how std::map decides that two keys
    // are the same. "5" and "+5" are such a pair.
    auto equivalent = [](const TPinSpacing& a, const TPinSpacing& b) {
        return !lessPinSpacing(a, b) && !lessPinSpacing(b, a);
    };
    for (const TPinSpacing& a : keys) {
        // Irreflexive: a key that were less than itself could not be found again in a map.
        EXPECT_FALSE(lessPinSpacing(a, a)) << a.first;
        for (const TPinSpacing& b : keys) {
            // Asymmetric: the order may hold in one direction at most.
            if (lessPinSpacing(a, b)) {
                EXPECT_FALSE(lessPinSpacing(b, a)) << a.first << " / " << b.first;
            }
            for (const TPinSpacing& c : keys) {
                // Transitive, the rule that the circle of 9, "10" and "1x" would violate.
                if (lessPinSpacing(a, b) && lessPinSpacing(b, c)) {
                    EXPECT_TRUE(lessPinSpacing(a, c))
                        << a.first << " < " << b.first << " < " << c.first;
                }
                // Equivalence has to be transitive as well; otherwise the key an entry merges with
                // would depend on which keys are already in the map.
                if (equivalent(a, b) && equivalent(b, c)) {
                    EXPECT_TRUE(equivalent(a, c))
                        << a.first << " ~ " << b.first << " ~ " << c.first;
                }
            }
        }
    }
}

TEST(LessPinSpacing, MixedValuesOfOneUnitGiveOneOrderWhateverTheInsertionOrder) {
    // Values in the order of a file; "10.0" is the same key as "10".
    std::vector<std::pair<std::string, std::string>> entries{
        {"10", "a"}, {"10.0", "b"}, {"9", "c"}, {"2.54", "d"}, {"1x", "e"}};
    // next_permutation returns false after the last arrangement in sorted order, so starting
    // sorted visits all 5! = 120 orders of the distinct entries.
    std::sort(entries.begin(), entries.end());
    do {
        TDataMapping mapping;
        for (const auto& entry : entries)
            mapping.scaling[TPinSpacing(entry.first, "th")] = entry.second;
        // "10.0" is shown as "10" because the surviving key text depends on the insertion order,
        // while the position of the key does not.
        TTexts order;
        for (const auto& entry : mapping.scaling)
            order.push_back(entry.first.first == "10.0" ? "10" : entry.first.first);
        EXPECT_EQ((TTexts{"2.54", "9", "10", "1x"}), order);
        // The later of the two equivalent entries gives the factor, the
        // earlier its key text.
        const bool tenFirst = std::find_if(entries.begin(), entries.end(), [](const auto& e) {
                                  return e.first == "10" || e.first == "10.0";
                              })->first == "10";
        // Looking up "10" also finds the entry when its stored key text is "10.0", since lookup
        // goes by equivalence.
        const auto ten = mapping.scaling.find(TPinSpacing("10", "th"));
        ASSERT_NE(mapping.scaling.end(), ten);
        EXPECT_EQ(tenFirst ? "10" : "10.0", ten->first.first);
        // The factor comes from the entry assigned last: with "10" first, the map keeps key "10"
        // and then takes "b" from "10.0".
        EXPECT_EQ(tenFirst ? "b" : "a", ten->second);
    } while (std::next_permutation(entries.begin(), entries.end()));
}

// ---- symbol data mapping ----------------------------------------------------------

TEST_F(SymbolDocTest, MappingCreateEmptyHoldsTheDefaultDataMap) {
    CSymbolDataMapping document;
    document.setLogger(logger);
    document.createEmpty();
    // Returned by value as a record of its own. Its id tells a hit from a miss, because a data map
    // that is not found comes back with an empty id, as checked below for "other".
    const TDataMapping mapping = document.findDataMapping("default");
    EXPECT_EQ("default", mapping.id);
    EXPECT_TRUE(mapping.scaling.empty() && mapping.bodyProperties.empty() &&
                mapping.pinProperties.empty() && mapping.pinTypes.empty());
    ASSERT_TRUE(document.write(dir / "out.xml"));
    // The default data map is written self-closed, without empty elements for its four groups,
    // whereas a map stored by setDataMapping gets them.
    EXPECT_EQ(
        "<?xml version=\"1.0\"?>\n<zon>\n  <symbol_data>\n    <data_map id=\"default\" />\n"
        "  </symbol_data>\n</zon>\n",
        slurp(dir / "out.xml"));
    EXPECT_EQ("", document.findDataMapping("other").id);
    EXPECT_TRUE(log.empty());
}

TEST_F(SymbolDocTest, MappingReadsAFileInMapOrder) {
    CSymbolDataMapping document;
    document.setLogger(logger);
    ASSERT_TRUE(document.parse(data("symbol_data_mapping.xml")));
    EXPECT_EQ((TTexts{"default", "analog", "default"}), ids(document));
    // The sample has two data maps with the id "default", and the lookup returns the first one.
    const TDataMapping mapping = document.findDataMapping("default");
    // Unit first, then number; 2.5 and 2.50 are one key: first text, last factor.
    EXPECT_EQ((TTexts{"1.27 mm=3", "2.5 mm=2", "50 th=2", "100 th=1"}), scaling(mapping));
    EXPECT_EQ((TTexts{"REFDES=RefDes", "VALUE=Value"}), pairs(mapping.bodyProperties));
    EXPECT_EQ((TTexts{"PINTYPE=PinType"}), pairs(mapping.pinProperties));
    EXPECT_EQ((TTexts{"IN=Input", "OUT=Output"}), pairs(mapping.pinTypes));
    EXPECT_TRUE(document.findDataMapping("analog").scaling.empty());
    EXPECT_EQ("", document.findDataMapping("DEFAULT").id);
    // A miss, here "DEFAULT" against "default", is not reported; the dereference below is.
    EXPECT_TRUE(log.empty());

    // Past the end: an empty record and one error.
    EXPECT_EQ("", (*document.end()).id);
    EXPECT_EQ((TTexts{"ERROR Not found element nb.: 3."}), messages());
}

TEST_F(SymbolDocTest, MappingBuildWriteParseReadBack) {
    TDataMapping mapping;
    mapping.id = "logic";
    // The scaling keys are entered out of order on purpose, so that the written file shows the map
    // order instead of the call order.
    mapping.scaling[TPinSpacing("100", "th")] = "0.5";
    mapping.scaling[TPinSpacing("2.54", "mm")] = "1";
    mapping.scaling[TPinSpacing("1x", "th")] = "2";
    mapping.scaling[TPinSpacing("50", "th")] = "1";
    mapping.bodyProperties["VALUE"] = "Value";
    // An empty target text is kept as an entry and written as vy="", not dropped.
    mapping.bodyProperties["REFDES"] = "";
    mapping.pinTypes["IN"] = "Input";

    CSymbolDataMapping document;
    document.setLogger(logger);
    document.createEmpty();
    // createEmpty already stored "default", so the new id needs addIfMissing and is appended
    // behind it.
    ASSERT_TRUE(document.setDataMapping(mapping, true));
    const fs::path file = dir / "symbol_data_mapping.xml";
    ASSERT_TRUE(document.write(file));
    // The scaling rows follow lessPinSpacing: mm before th, then 50 before 100 by value, then the
    // text "1x". pin_properties was left empty and still gets its element.
    EXPECT_EQ(
        "<?xml version=\"1.0\"?>\n"
        "<zon>\n"
        "  <symbol_data>\n"
        "    <data_map id=\"default\" />\n"
        "    <data_map id=\"logic\">\n"
        "      <scaling>\n"
        "        <pin_spacing val=\"2.54\" unit=\"mm\" factor=\"1\" />\n"
        "        <pin_spacing val=\"50\" unit=\"th\" factor=\"1\" />\n"
        "        <pin_spacing val=\"100\" unit=\"th\" factor=\"0.5\" />\n"
        "        <pin_spacing val=\"1x\" unit=\"th\" factor=\"2\" />\n"
        "      </scaling>\n"
        "      <body_properties>\n"
        "        <property qo=\"REFDES\" vy=\"\" />\n"
        "        <property qo=\"VALUE\" vy=\"Value\" />\n"
        "      </body_properties>\n"
        "      <pin_properties />\n"
        "      <pin_types>\n"
        "        <type qo=\"IN\" vy=\"Input\" />\n"
        "      </pin_types>\n"
        "    </data_map>\n"
        "  </symbol_data>\n"
        "</zon>\n",
        slurp(file));

    CSymbolDataMapping back;
    back.setLogger(logger);
    ASSERT_TRUE(back.parse(file));
    expectSameMapping(mapping, back.findDataMapping("logic"));
    // Written from what was read, the file is the same.
    ASSERT_TRUE(back.setDataMapping(back.findDataMapping("logic"), false));
    ASSERT_TRUE(back.write(dir / "again.xml"));
    EXPECT_EQ(slurp(file), slurp(dir / "again.xml"));
    EXPECT_TRUE(log.empty());
}

TEST_F(SymbolDocTest, MappingSetMovesTheReplacedMapToTheEnd) {
    TDataMapping replacement;
    replacement.id = "default";
    // Gives the replacement pin types but no scaling, which lets the scaling check at the end tell
    // it from the former second "default".
    replacement.pinTypes["BI"] = "Bidir";
    const struct {
        const char* name;
        TDataMapping mapping;
        bool addIfMissing;
        bool result;
        // Expected ids in document order after the call. For the first case default, analog,
        // default loses its first entry and gains one at the end.
        TTexts ids;
    } cases[] = {
        {"first of two duplicates", replacement, false, true, {"analog", "default", "default"}},
        {"new id without adding",
         [] {
             // A data map with just an id is built in a lambda that is called on the spot, so it
             // can stand inside the initialiser of the table.
             TDataMapping m;
             m.id = "new";
             return m;
         }(),
         false,
         false,
         {"default", "analog", "default"}},
        {"new id appended",
         [] {
             TDataMapping m;
             m.id = "new";
             return m;
         }(),
         true,
         true,
         {"default", "analog", "default", "new"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CSymbolDataMapping document;
        document.setLogger(logger);
        ASSERT_TRUE(document.parse(data("symbol_data_mapping.xml")));
        // With an unknown id and no permission to add, the call returns false and the ids stay as
        // parsed.
        EXPECT_EQ(c.result, document.setDataMapping(c.mapping, c.addIfMissing));
        EXPECT_EQ(c.ids, ids(document));
    }
    // After the replacement the first "default" is the former second one.
    CSymbolDataMapping document;
    document.setLogger(logger);
    ASSERT_TRUE(document.parse(data("symbol_data_mapping.xml")));
    ASSERT_TRUE(document.setDataMapping(replacement, true));
    // The ids alone cannot show which "default" was replaced. The scaling can: "1 in=9" belongs to
    // the former second map, while the replacement has none and now stands last.
    EXPECT_EQ((TTexts{"1 in=9"}), scaling(document.findDataMapping("default")));

    CSymbolDataMapping bare;
    bare.setLogger(logger);
    ASSERT_TRUE(bare.parse(put("bare.xml", "<zon/>")));
    // As with partitions, a missing symbol_data element is not created; the call returns false and
    // logs nothing.
    EXPECT_FALSE(bare.setDataMapping(replacement, true));
    EXPECT_TRUE(bare.begin() == bare.end());
    EXPECT_TRUE(log.empty());
}

}  // namespace
