/*
 * Reads and edits two XML configuration documents in memory through the parser the classes share
 * with their base: rows that pair a tvx name with a pdb name, and two plain lists of names.
 * Reading goes through iterators that combine a node list with an index and call propertyAt or
 * nameAt to turn an element into a value. Writing looks up the parent element by its path, then
 * appends below it, so the order of calls becomes the order of the elements.
 */
#include "library/config_catalog.h"

namespace NComponent {
namespace NConfig {
namespace NCatalog {

const std::string CATALOG_DATA_MAPPING_FILE = "catalog_data_mapping.xml";
const std::string CATALOG_VAL_PROP_FILE = "catalog_val_prop.xml";

namespace {

using NXmlPlatform::CXMLHierPath;

// The paths below are built from one another, which works because objects of one source file are
// initialised in the order of their definitions. Keep a base path above the paths derived from it.
const CXMLHierPath PROPERTY_MAP_PATH =
    CXMLHierPath("zon") / "catalog_data" / "data_map" / "property_map";
const CXMLHierPath PROPERTY_PATH = PROPERTY_MAP_PATH / "property";

const CXMLHierPath VALUE_PROPERTY_MAPPING_PATH =
    CXMLHierPath("zon") / "catalog_data" / "value_property_mapping";
const std::string CATALOG_LIST = "catalog_list";
const std::string CATALOG = "catalog";
const std::string KR_PROPERTY_LIST = "kr_property_list";
const std::string KR_PROPERTY = "kr_property";

}  // namespace

// ---- CCatalogDataMapping ----------------------------------------------------

void CCatalogDataMapping::createEmpty() {
    // Builds the chain down to property_map at once, because the functions that write rows look
    // that element up and refuse to work without it.
    parser.createEmptyDocument("zon");
    CDOMElement* catalogData = parser.addElement(CXMLHierPath("zon") / "catalog_data");
    CDOMElement* dataMap = parser.addElement(catalogData, CXMLHierPath("data_map"));
    parser.addElement(dataMap, CXMLHierPath("property_map"));
}

CCatalogDataMapping::iterator CCatalogDataMapping::begin() {
    return iterator::first(this, parser, parser.getDomNodeList(PROPERTY_PATH));
}

// Derived from a fresh begin(), so a loop that calls end() in its condition repeats the look-up at
// each step; hold the result in a variable for long lists.
CCatalogDataMapping::iterator CCatalogDataMapping::end() { return begin().last(); }

TCatalogProperty CCatalogDataMapping::propertyAt(const CDOMNodeList* properties, int index) {
    TCatalogProperty property;
    if (CDOMElement* element = elementAt(properties, index)) {
        property.tvx = parser.getAttribute(element, "tvx");
        property.pdb = parser.getAttribute(element, "pdb");
    }
    return property;
}

bool CCatalogDataMapping::updatePropertyMapping(const TCatalogProperty& property,
                                                bool addIfMissing) {
    // With rows a, b, c, updating b leaves a, c, b. The search ends at the first row removed, so a
    // second row of the same name stays, and the walk does not go on over a list that has just
    // changed.
    bool removed = false;
    for (CDOMElement* element : CDOMElements(parser, parser.getDomNodeList(PROPERTY_PATH))) {
        if (element && parser.getAttribute(element, "tvx") == property.tvx)
            removed = parser.remove(element);
        if (removed)
            break;
    }
    if (!removed && !addIfMissing)
        return false;
    // The replaced row goes to the end: readers see rows in update order.
    CDOMElement* propertyMap = parser.getDOMElement(PROPERTY_MAP_PATH);
    if (!propertyMap) {
        logMissingElement(PROPERTY_MAP_PATH);
        return false;
    }
    CDOMElement* element = parser.addElement(propertyMap, CXMLHierPath("property"));
    parser.addAttribute(element, "tvx", property.tvx);
    parser.addAttribute(element, "pdb", property.pdb);
    return true;
}

bool CCatalogDataMapping::appendPropertyMappings(const std::vector<TCatalogProperty>& properties) {
    // The parent is looked up once for the whole batch. An empty batch still returns false when
    // the property map is missing.
    CDOMElement* propertyMap = parser.getDOMElement(PROPERTY_MAP_PATH);
    if (!propertyMap) {
        logMissingElement(PROPERTY_MAP_PATH);
        return false;
    }
    for (const TCatalogProperty& property : properties) {
        CDOMElement* element = parser.addElement(propertyMap, CXMLHierPath("property"));
        parser.addAttribute(element, "tvx", property.tvx);
        parser.addAttribute(element, "pdb", property.pdb);
    }
    return true;
}

// ---- CCatalogPropValData ----------------------------------------------------

void CCatalogPropValData::clearCatalogList() {
    // The list element goes together with its names, and the next addCatalog creates it again
    // behind its siblings: after this call catalog_list follows kr_property_list.
    parser.remove(VALUE_PROPERTY_MAPPING_PATH / CATALOG_LIST);
}

void CCatalogPropValData::clearPropertyList() {
    parser.remove(VALUE_PROPERTY_MAPPING_PATH / KR_PROPERTY_LIST);
}

bool CCatalogPropValData::addCatalog(const std::string& name) {
    return addName(CATALOG_LIST, CATALOG, name);
}

bool CCatalogPropValData::addProperty(const std::string& name) {
    return addName(KR_PROPERTY_LIST, KR_PROPERTY, name);
}

bool CCatalogPropValData::addName(const std::string& list, const std::string& item,
                                  const std::string& name) {
    // Shared by both lists, which differ only in the two element names passed in. Duplicates are
    // not looked for: adding the same name twice gives two elements.
    CDOMElement* listElement = parser.getDOMElement(VALUE_PROPERTY_MAPPING_PATH / list);
    if (!listElement) {
        if (CDOMElement* mapping = parser.getDOMElement(VALUE_PROPERTY_MAPPING_PATH))
            listElement = parser.addElement(mapping, CXMLHierPath(list));
        else
            listElement = parser.addElement(VALUE_PROPERTY_MAPPING_PATH / list);
    }
    if (!listElement) {
        // Another root: the document is not one of ours, and a second root
        // would make it no XML at all.
        logMissingElement(CXMLHierPath(VALUE_PROPERTY_MAPPING_PATH.names().front()));
        return false;
    }
    parser.addAttribute(parser.addElement(listElement, CXMLHierPath(item)), "name", name);
    return true;
}

std::string CCatalogPropValData::nameAt(const CDOMNodeList* nodes, int index) {
    // A missing element and an element with an empty name both give an empty string, so callers
    // cannot tell them apart by the result.
    CDOMElement* element = elementAt(nodes, index);
    return element ? parser.getAttribute(element, "name") : std::string();
}

CCatalogPropValData::CatIterator CCatalogPropValData::catBegin() {
    return CatIterator::first(
        this, parser, parser.getDomNodeList(VALUE_PROPERTY_MAPPING_PATH / CATALOG_LIST / CATALOG));
}

CCatalogPropValData::CatIterator CCatalogPropValData::catEnd() { return catBegin().last(); }

CCatalogPropValData::PropIterator CCatalogPropValData::propBegin() {
    return PropIterator::first(
        this, parser,
        parser.getDomNodeList(VALUE_PROPERTY_MAPPING_PATH / KR_PROPERTY_LIST / KR_PROPERTY));
}

CCatalogPropValData::PropIterator CCatalogPropValData::propEnd() { return propBegin().last(); }

}  // namespace NCatalog
}  // namespace NConfig
}  // namespace NComponent
