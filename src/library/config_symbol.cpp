/*
 * Keeps symbol settings, a list of partitions and named data maps in XML documents, and converts
 * between their elements and plain structures. Reads copy attributes into a structure, so changing
 * a returned structure leaves the document alone until it is handed to a writing function.
 * Partitions are overwritten where they stand, while a data map is removed and rebuilt at the end.
 * The scaling table of a data map is ordered by lessPinSpacing, which decides both which spacings
 * count as the same key and the order in which they are written.
 */
#include "library/config_symbol.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <unordered_map>

namespace NComponent {
namespace NConfig {
namespace NSymbol {

const std::string SYMBOL_DATA_FILE = "symbol_data.xml";
const std::string SYMBOL_DATA_MAPPING_FILE = "symbol_data_mapping.xml";

namespace {

using NXmlPlatform::CXMLHierPath;

const CXMLHierPath SYMBOL_DATA_PATH = CXMLHierPath("zon") / "symbol_data";
const CXMLHierPath COMMON_PATH = SYMBOL_DATA_PATH / "common";
const CXMLHierPath DEFAULT_PATH = SYMBOL_DATA_PATH / "default";
const CXMLHierPath PARTITION_DATA_PATH = SYMBOL_DATA_PATH / "partition_data";
const CXMLHierPath PARTITION_PATH = PARTITION_DATA_PATH / "partition";
const CXMLHierPath DATA_MAP_PATH = SYMBOL_DATA_PATH / "data_map";

// A whole decimal integer with an optional sign that fits 32 bits; -1 otherwise.
int toInteger(const std::string& text) {
    // The result -1 is ambiguous: the text "-1" gives it as well as an empty text, a lone sign, a
    // blank or a number out of range.
    size_t position = 0;
    bool negative = false;
    if (position < text.size() && (text[position] == '+' || text[position] == '-'))
        negative = text[position++] == '-';
    if (position == text.size())
        return -1;
    long long value = 0;
    for (; position < text.size(); ++position) {
        const char c = text[position];
        if (c < '0' || c > '9')
            return -1;
        value = value * 10 + (c - '0');
        // Checked after every digit, so that a long run of digits cannot overflow the 64-bit
        // value. The bound is one above the largest int to let the digits of -2147483648 through.
        if (value > static_cast<long long>(std::numeric_limits<int>::max()) + 1)
            return -1;
    }
    value = negative ? -value : value;
    // Only the unsigned or plus form of 2147483648 is caught here; with a minus sign it has become
    // the smallest int and is returned.
    if (value > std::numeric_limits<int>::max())
        return -1;
    return static_cast<int>(value);
}

// The pin spacing value as a number when the whole text is a finite decimal
// number (optional sign, no blanks); NaN and infinities count as text.
bool toSpacing(const std::string& text, double& value) {
    const char* first = text.data();
    const char* last = first + text.size();
    // std::from_chars takes a minus sign but no plus sign, so the plus is skipped by hand. Without
    // the second test "+-5" would then be read as -5.
    if (first != last && *first == '+') {
        ++first;
        if (first != last && *first == '-')
            return false;
    }
    if (first == last)
        return false;
    // The conversion does not depend on the locale and stops at the first character that does not
    // fit. For "1.27mm" it ends at the first "m", before the end of the text, so the whole counts
    // as text. "1e3" is a number, while "1e999" is out of range and stays text.
    const std::from_chars_result result =
        std::from_chars(first, last, value, std::chars_format::general);
    return result.ec == std::errc() && result.ptr == last && std::isfinite(value);
}

}  // namespace

// ---- CSymbolData --------------------------------------------------------------

void CSymbolData::createEmpty() {
    parser.createEmptyDocument("zon");
    CDOMElement* symbolData = parser.addElement(SYMBOL_DATA_PATH);
    parser.addElement(symbolData, CXMLHierPath("common"));
    parser.addElement(symbolData, CXMLHierPath("default"));
    parser.addElement(symbolData, CXMLHierPath("partition_data"));
}

// A missing node and a missing or empty attribute are hard to tell apart from the result; only the
// missing node is logged here.
std::string CSymbolData::getCommon(const std::string& attribute) {
    CDOMElement* common = parser.getDOMElement(COMMON_PATH);
    if (!common) {
        LOG4CXX_ERROR(logger, "Not found symbol data 'common' node.");
        return std::string();
    }
    return parser.getAttribute(common, attribute);
}

bool CSymbolData::setCommon(const std::string& attribute, const std::string& value) {
    // The element is created on demand, so a setting can be stored in a document that has no
    // common section yet.
    CDOMElement* common = parser.getDOMElement(COMMON_PATH);
    if (!common)
        common = parser.addElement(COMMON_PATH);
    if (!common) {
        // Another root: a second root would make the document no XML.
        logMissingElement(CXMLHierPath(SYMBOL_DATA_PATH.names().front()));
        return false;
    }
    parser.addAttribute(common, attribute, value);
    return true;
}

bool CSymbolData::setDefault(const std::string& attribute, const std::string& value) {
    CDOMElement* element = parser.getDOMElement(DEFAULT_PATH);
    if (!element)
        element = parser.addElement(DEFAULT_PATH);
    if (!element) {
        logMissingElement(CXMLHierPath(SYMBOL_DATA_PATH.names().front()));
        return false;
    }
    parser.addAttribute(element, attribute, value);
    return true;
}

int CSymbolData::getInteger(const std::string& attribute) {
    // Without a common node this logs the error and returns -1, since the empty text is no
    // integer.
    return toInteger(getCommon(attribute));
}

int CSymbolData::getStart() { return getInteger("start"); }
int CSymbolData::getStop() { return getInteger("stop"); }
int CSymbolData::getDepth() { return getInteger("depth"); }
// The setters accept any int, but a stored -1 reads back just like a value that was never set.
bool CSymbolData::setStart(int value) { return setCommon("start", std::to_string(value)); }
bool CSymbolData::setStop(int value) { return setCommon("stop", std::to_string(value)); }
bool CSymbolData::setDepth(int value) { return setCommon("depth", std::to_string(value)); }

CSymbolData::iterator CSymbolData::begin() {
    return iterator::first(this, parser, parser.getDomNodeList(PARTITION_PATH));
}

// Looks the partitions up again on each call; take the end once before a long loop.
CSymbolData::iterator CSymbolData::end() { return begin().last(); }

TPartitionData CSymbolData::partitionAt(const CDOMNodeList* nodes, int index) {
    CDOMElement* element = elementAt(nodes, index);
    return element ? readPartition(element) : TPartitionData();
}

TPartitionData CSymbolData::readPartition(const CDOMElement* element) const {
    // Reads the same four attributes that writePartition stores. A field added to one has to be
    // added to the other, or it is lost when a partition is read and written back.
    TPartitionData partition;
    partition.name = parser.getAttribute(element, "name");
    partition.rename = parser.getAttribute(element, "rename");
    partition.file = parser.getAttribute(element, "file");
    partition.id = parser.getAttribute(element, "id");
    return partition;
}

void CSymbolData::writePartition(CDOMElement* element, const TPartitionData& partition) {
    parser.addAttribute(element, "name", partition.name);
    parser.addAttribute(element, "rename", partition.rename);
    parser.addAttribute(element, "file", partition.file);
    parser.addAttribute(element, "id", partition.id);
}

TPartitionData CSymbolData::findPartition(const std::string& name) {
    // Of several partitions with one name the first is returned, the same one that addPartitions
    // overwrites. Without a match all fields are empty.
    for (CDOMElement* element : CDOMElements(parser, parser.getDomNodeList(PARTITION_PATH)))
        if (element && parser.getAttribute(element, "name") == name)
            return readPartition(element);
    return TPartitionData();
}

bool CSymbolData::addPartition(const TPartitionData& partition, bool addIfMissing) {
    // The batch holds one partition, so the count is 1 when it was written and 0 when it was not.
    return addPartitions({partition}, addIfMissing) == 1;
}

std::size_t CSymbolData::addPartitions(const std::vector<TPartitionData>& partitions,
                                       bool addIfMissing) {
    // One pass over the document's partitions for the whole batch: a look-up
    // by scanning per partition would make a list of n partitions cost n^2.
    std::unordered_map<std::string, CDOMElement*> byName;
    for (CDOMElement* element : CDOMElements(parser, parser.getDomNodeList(PARTITION_PATH)))
        if (element)
            byName.emplace(parser.getAttribute(element, "name"), element);  // the first counts
    // Counts writes, not elements: a batch with the same new name twice creates one element,
    // overwrites it with the second partition and returns 2.
    std::size_t written = 0;
    CDOMElement* partitionData = nullptr;
    for (const TPartitionData& partition : partitions) {
        const auto found = byName.find(partition.name);
        if (found != byName.end()) {
            // In place: the partition keeps its position in the list.
            writePartition(found->second, partition);
            ++written;
            continue;
        }
        if (!addIfMissing)
            continue;
        // Looked up only when the first new partition turns up, and then kept for the rest of the
        // batch. A batch of mere updates never needs the parent element.
        if (!partitionData)
            partitionData = parser.getDOMElement(PARTITION_DATA_PATH);
        if (!partitionData) {
            CDOMElement* symbolData = parser.getDOMElement(SYMBOL_DATA_PATH);
            // Partitions already overwritten stay changed, so the count can be above zero though
            // the batch was cut short.
            if (!symbolData)
                return written;
            partitionData = parser.addElement(symbolData, CXMLHierPath("partition_data"));
        }
        CDOMElement* element = parser.addElement(partitionData, CXMLHierPath("partition"));
        writePartition(element, partition);
        // Registers the new element, so that a later partition of the same name in this batch
        // overwrites it instead of adding a second one.
        byName.emplace(partition.name, element);
        ++written;
    }
    return written;
}

// Drops the partition_data element along with its partitions; addPartitions creates it again when
// it next has to add one.
void CSymbolData::removePartitions() { parser.remove(PARTITION_DATA_PATH); }

// ---- lessPinSpacing -------------------------------------------------------------

bool lessPinSpacing(const TPinSpacing& a, const TPinSpacing& b) {
    // The unit is compared first, so the value decides only within one unit. There the values
    // "10", "1x" and "9" sort as 9, 10, 1x: numbers by size, then texts.
    if (a.second != b.second)
        return a.second < b.second;
    // Numbers before texts: comparing a number with a text by text would let
    // "9" < "10" < "1x" < "9" go round, which an ordered map cannot hold.
    double left = 0;
    double right = 0;
    const bool leftNumeric = toSpacing(a.first, left);
    const bool rightNumeric = toSpacing(b.first, right);
    // Two spellings of one number are equivalent keys: "0.5" and "0.50" with the same unit share a
    // single place in the scaling map.
    if (leftNumeric && rightNumeric)
        return left < right;
    if (leftNumeric != rightNumeric)
        return leftNumeric;
    return a.first < b.first;
}

// ---- CSymbolDataMapping ---------------------------------------------------------

std::vector<std::string> takeUnwritableEntries(TDataMapping& mapping) {
    // Removes the entries with a text that isXmlText rejects and returns a readable line for each,
    // scaling first, then body properties, pin properties and pin types. Call it before
    // setDataMapping, which writes what it is given without this test. The mapping passed in is
    // changed.
    std::vector<std::string> taken;
    for (auto entry = mapping.scaling.begin(); entry != mapping.scaling.end();) {
        if (NXmlPlatform::isXmlText(entry->first.first) &&
            NXmlPlatform::isXmlText(entry->first.second) &&
            NXmlPlatform::isXmlText(entry->second)) {
            ++entry;
            continue;
        }
        // The description has to be built before the erase, which destroys the texts it is made
        // from. The erase returns the next entry, so the loop steps forward by itself only for
        // entries that are kept.
        taken.push_back(entry->first.first + " " + entry->first.second + " -> " + entry->second);
        entry = mapping.scaling.erase(entry);
    }
    for (std::map<std::string, std::string>* section :
         {&mapping.bodyProperties, &mapping.pinProperties, &mapping.pinTypes}) {
        for (auto entry = section->begin(); entry != section->end();) {
            if (NXmlPlatform::isXmlText(entry->first) && NXmlPlatform::isXmlText(entry->second)) {
                ++entry;
                continue;
            }
            taken.push_back(entry->first + " -> " + entry->second);
            entry = section->erase(entry);
        }
    }
    return taken;
}

void CSymbolDataMapping::createEmpty() {
    parser.createEmptyDocument("zon");
    // The one data map starts without sections and reads back as a mapping with empty tables. A
    // later setDataMapping with the id "default" replaces it.
    parser.addAttribute(parser.addElement(DATA_MAP_PATH), "id", "default");
}

CSymbolDataMapping::iterator CSymbolDataMapping::begin() {
    return iterator::first(this, parser, parser.getDomNodeList(DATA_MAP_PATH));
}

CSymbolDataMapping::iterator CSymbolDataMapping::end() { return begin().last(); }

TDataMapping CSymbolDataMapping::dataMappingAt(const CDOMNodeList* nodes, int index) {
    CDOMElement* element = elementAt(nodes, index);
    return element ? readDataMapping(element) : TDataMapping();
}

TDataMapping CSymbolDataMapping::readDataMapping(CDOMElement* element) {
    // Fills the tables from the element's children. A section that is absent leaves its table
    // empty, and the order of the entries in the document is lost, because the tables are sorted
    // maps.
    TDataMapping mapping;
    mapping.id = parser.getAttribute(element, "id");

    for (CDOMElement* spacing : CDOMElements(
             parser, parser.getDomNodeList(element, CXMLHierPath("scaling") / "pin_spacing"))) {
        // An equivalent later key replaces the factor and keeps the first key's texts.
        mapping.scaling[TPinSpacing(parser.getAttribute(spacing, "val"),
                                    parser.getAttribute(spacing, "unit"))] =
            parser.getAttribute(spacing, "factor");
    }

    // Ties each section and entry name to the table it fills. setDataMapping holds the same names
    // for writing, and the two lists must agree for a mapping to survive being written and read.
    const struct {
        const char* section;
        const char* entry;
        std::map<std::string, std::string>* target;
    } sections[] = {
        {"body_properties", "property", &mapping.bodyProperties},
        {"pin_properties", "property", &mapping.pinProperties},
        {"pin_types", "type", &mapping.pinTypes},
    };
    for (const auto& section : sections) {
        CDOMNodeList* entries =
            parser.getDomNodeList(element, CXMLHierPath(section.section) / section.entry);
        // When a qo name occurs twice in a section, the later vy value wins.
        for (CDOMElement* entry : CDOMElements(parser, entries))
            (*section.target)[parser.getAttribute(entry, "qo")] = parser.getAttribute(entry, "vy");
    }
    return mapping;
}

TDataMapping CSymbolDataMapping::findDataMapping(const std::string& id) {
    // The first data map with the id counts. An empty mapping is returned without a match, so its
    // empty id shows that a non-empty id was not found.
    for (CDOMElement* element : CDOMElements(parser, parser.getDomNodeList(DATA_MAP_PATH)))
        if (element && parser.getAttribute(element, "id") == id)
            return readDataMapping(element);
    return TDataMapping();
}

bool CSymbolDataMapping::setDataMapping(const TDataMapping& mapping, bool addIfMissing) {
    // The old data map is replaced as a whole, not merged: entries missing from the argument are
    // gone afterwards. Callers who want to change one entry read the mapping, alter it and pass it
    // back complete.
    bool removed = false;
    for (CDOMElement* element : CDOMElements(parser, parser.getDomNodeList(DATA_MAP_PATH))) {
        if (element && parser.getAttribute(element, "id") == mapping.id)
            removed = parser.remove(element);
        if (removed)
            break;
    }
    // With addIfMissing false this is a pure update: an unknown id leaves the document as it was.
    if (!removed && !addIfMissing)
        return false;
    CDOMElement* symbolData = parser.getDOMElement(SYMBOL_DATA_PATH);
    if (!symbolData)
        return false;

    // A replaced data map moves to the end of symbol_data.
    CDOMElement* dataMap = parser.addElement(symbolData, CXMLHierPath("data_map"));
    parser.addAttribute(dataMap, "id", mapping.id);

    CDOMElement* scaling = parser.addElement(dataMap, CXMLHierPath("scaling"));
    // Entries come out in the order of lessPinSpacing, whatever order they were inserted in, so
    // equal tables give the same sequence of elements.
    for (const auto& entry : mapping.scaling) {
        CDOMElement* spacing = parser.addElement(scaling, CXMLHierPath("pin_spacing"));
        parser.addAttribute(spacing, "val", entry.first.first);
        parser.addAttribute(spacing, "unit", entry.first.second);
        parser.addAttribute(spacing, "factor", entry.second);
    }

    const struct {
        const char* section;
        const char* entry;
        const std::map<std::string, std::string>* source;
    } sections[] = {
        {"body_properties", "property", &mapping.bodyProperties},
        {"pin_properties", "property", &mapping.pinProperties},
        {"pin_types", "type", &mapping.pinTypes},
    };
    for (const auto& section : sections) {
        // The section element is written even when its table is empty.
        CDOMElement* sectionElement = parser.addElement(dataMap, CXMLHierPath(section.section));
        for (const auto& entry : *section.source) {
            CDOMElement* element = parser.addElement(sectionElement, CXMLHierPath(section.entry));
            parser.addAttribute(element, "qo", entry.first);
            parser.addAttribute(element, "vy", entry.second);
        }
    }
    return true;
}

}  // namespace NSymbol
}  // namespace NConfig
}  // namespace NComponent
