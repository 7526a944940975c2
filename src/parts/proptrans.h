/// The property translation file "tvx.caf" of the parts-database converter,
/// and the value catalog and value property lists offered to the flow scripts.
#pragma once

#include <string>

namespace NComponent {

/// generate_tvx_caf(location map file): writes "tvx.caf" into the
/// configuration directory from the location map and "catalog_data_mapping.xml".
bool generateTvxCaf(const std::string& locationMapFile);

/// get_value_catalog_list(): the RID of a new list of the catalog names of
/// "catalog_val_prop.xml", or "".
std::string getValueCatalogList();

/// get_value_property_list(): the RID of a new list of its property names, or "".
std::string getValuePropertyList();

}  // namespace NComponent
