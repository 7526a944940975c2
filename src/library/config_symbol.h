/// The symbol configuration documents: the symbol data (path levels, default
/// data map, partitions) and the symbol data mapping (named data maps).
#pragma once

#include "runtime/config_parser.h"

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace NComponent {
namespace NConfig {
namespace NSymbol {

/// "symbol_data.xml" and "symbol_data_mapping.xml", in the configuration directory.
extern const std::string SYMBOL_DATA_FILE;
extern const std::string SYMBOL_DATA_MAPPING_FILE;

/// One partition of the symbol data.
struct TPartitionData {
    std::string name;    // the key
    std::string rename;  // its name in the target library
    std::string file;    // symbol data mapping file
    std::string id;      // data map id in that file
};

/// zon/symbol_data with common (start, stop, depth), default (file, id) and
/// partition_data/partition (name, rename, file, id).
class CSymbolData : public CConfigParser {
    /// The partition at `index`; an empty record, after an error, when there is none.
    TPartitionData partitionAt(const CDOMNodeList* nodes, int index);

public:
    /// Index over the `partition` elements; compare by index only.
    using iterator =
        NXmlPlatform::TNodeListIterator<CSymbolData, TPartitionData, &CSymbolData::partitionAt>;

    /// A new document: zon/symbol_data with empty common, default, partition_data.
    void createEmpty();

    /// An attribute of `common`; "" after an error when `common` is missing.
    std::string getCommon(const std::string& attribute);
    /// Sets an attribute of `common` / `default`, adding the element when
    /// missing. False, after the error "Not found element: zon.", when the
    /// document's root is another element.
    bool setCommon(const std::string& attribute, const std::string& value);
    bool setDefault(const std::string& attribute, const std::string& value);

    /// The `common` attribute as a 32-bit integer (optional sign, decimal
    /// digits, nothing else); -1 when it is not one or is absent.
    int getStart();
    int getStop();
    int getDepth();
    bool setStart(int value);
    bool setStop(int value);
    bool setDepth(int value);

    iterator begin();
    iterator end();

    /// A copy of the first partition called `name` (exact); empty when none.
    TPartitionData findPartition(const std::string& name);

    /// Sets the four attributes of the first partition of that name in place;
    /// without one, appends a partition when `addIfMissing` (false when the
    /// document has no symbol_data). False when nothing was written.
    bool addPartition(const TPartitionData& partition, bool addIfMissing);
    /// `addPartition` for each partition in turn, the document's partitions
    /// looked up once for all; the number of partitions written.
    std::size_t addPartitions(const std::vector<TPartitionData>& partitions, bool addIfMissing);

    /// Removes partition_data with every partition; nothing when missing.
    void removePartitions();

private:
    int getInteger(const std::string& attribute);
    TPartitionData readPartition(const CDOMElement* element) const;
    void writePartition(CDOMElement* element, const TPartitionData& partition);
};

/// A scaling key: (pin spacing value text, unit).
using TPinSpacing = std::pair<std::string, std::string>;

/// The order of scaling keys: by unit (bytes); within a unit the numeric
/// values first, by number (texts of the same number are one key), then the
/// other values by text. A value is numeric when its whole text is a finite
/// decimal number.
bool lessPinSpacing(const TPinSpacing& a, const TPinSpacing& b);

struct CLessPinSpacing {
    bool operator()(const TPinSpacing& a, const TPinSpacing& b) const {
        return lessPinSpacing(a, b);
    }
};

/// One data map of the symbol data mapping.
struct TDataMapping {
    std::string id;
    std::map<TPinSpacing, std::string, CLessPinSpacing> scaling;  // (val, unit) -> factor
    std::map<std::string, std::string> bodyProperties;            // qo -> vy
    std::map<std::string, std::string> pinProperties;             // qo -> vy
    std::map<std::string, std::string> pinTypes;                  // qo -> vy
};

/// Takes out of the data map every entry holding a text that an XML document
/// cannot hold (bytes that are not UTF-8, a character XML does not allow)
/// and answers them, each as "<qo> -> <vy>" (a scaling entry as
/// "<val> <unit> -> <factor>"), for the caller to report.
std::vector<std::string> takeUnwritableEntries(TDataMapping& mapping);

/// zon/symbol_data/data_map (id) with scaling/pin_spacing (val, unit, factor),
/// body_properties/property, pin_properties/property and pin_types/type (qo, vy).
class CSymbolDataMapping : public CConfigParser {
    /// The data map at `index`; an empty record, after an error, when there is none.
    TDataMapping dataMappingAt(const CDOMNodeList* nodes, int index);

public:
    /// Index over the `data_map` elements; compare by index only.
    using iterator = NXmlPlatform::TNodeListIterator<CSymbolDataMapping, TDataMapping,
                                                     &CSymbolDataMapping::dataMappingAt>;

    /// A new document: zon/symbol_data/data_map with id "default", no sections.
    void createEmpty();

    iterator begin();
    iterator end();

    /// A copy of the first data map with that id (exact); empty when none.
    TDataMapping findDataMapping(const std::string& id);

    /// Removes the first data map with the record's id and appends the record
    /// as the last data map; without a match only when `addIfMissing`. False
    /// when nothing was written (also without a symbol_data element).
    bool setDataMapping(const TDataMapping& mapping, bool addIfMissing);

private:
    TDataMapping readDataMapping(CDOMElement* element);
};

}  // namespace NSymbol
}  // namespace NConfig
}  // namespace NComponent
