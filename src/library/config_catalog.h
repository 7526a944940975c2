/// The catalog configuration documents: the catalog data mapping (source
/// property to parts-database property) and the value catalog/property lists.
#pragma once

#include "runtime/config_parser.h"

#include <string>
#include <vector>

namespace NComponent {
namespace NConfig {
namespace NCatalog {

/// "catalog_data_mapping.xml" and "catalog_val_prop.xml", in the configuration directory.
extern const std::string CATALOG_DATA_MAPPING_FILE;
extern const std::string CATALOG_VAL_PROP_FILE;

/// One row of the catalog data mapping.
struct TCatalogProperty {
    std::string tvx;  // source (catalog) property name
    std::string pdb;  // parts-database property name, may be empty
};

/// zon/catalog_data/data_map/property_map/property (tvx, pdb), in row order.
class CCatalogDataMapping : public CConfigParser {
    /// The row at `index`; an empty row, after an error, when there is none.
    TCatalogProperty propertyAt(const CDOMNodeList* properties, int index);

public:
    /// Index over the `property` elements; iterators compare by index only.
    using iterator = NXmlPlatform::TNodeListIterator<CCatalogDataMapping, TCatalogProperty,
                                                     &CCatalogDataMapping::propertyAt>;

    /// A new document holding zon/catalog_data/data_map/property_map only.
    void createEmpty();

    iterator begin();
    /// Reads the element list afresh on every call.
    iterator end();

    /// Removes the first row whose `tvx` equals the argument's exactly and
    /// appends the new row at the end; without a match the row is appended
    /// only when `addIfMissing`. False when nothing was written.
    bool updatePropertyMapping(const TCatalogProperty& property, bool addIfMissing);

    /// Appends the rows in their order without looking for earlier rows of
    /// the same names: the linear way to fill a fresh document from rows of
    /// distinct names. False, after an error, without a property map.
    bool appendPropertyMappings(const std::vector<TCatalogProperty>& properties);
};

/// The two name lists below zon/catalog_data/value_property_mapping:
/// catalog_list/catalog and kr_property_list/kr_property, each with `name`.
class CCatalogPropValData : public CConfigParser {
    std::string nameAt(const CDOMNodeList* nodes, int index);

public:
    /// Index over one list's elements, reading their `name`; compare by index only.
    using CatIterator = NXmlPlatform::TNodeListIterator<CCatalogPropValData, std::string,
                                                        &CCatalogPropValData::nameAt>;
    using PropIterator = CatIterator;

    /// Removes the whole list element; nothing happens when there is none.
    void clearCatalogList();
    void clearPropertyList();

    /// Appends one element with `name` (stored unchanged), creating the list
    /// element, and what is missing above it, as the last child. False, after
    /// the error "Not found element: zon.", when the document's root is
    /// another element.
    bool addCatalog(const std::string& name);
    bool addProperty(const std::string& name);

    CatIterator catBegin();
    CatIterator catEnd();
    PropIterator propBegin();
    PropIterator propEnd();

private:
    bool addName(const std::string& list, const std::string& item, const std::string& name);
};

}  // namespace NCatalog
}  // namespace NConfig
}  // namespace NComponent
