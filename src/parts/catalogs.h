/// The catalog steps: running the catalog converter for every chosen catalog,
/// the verification report of its outputs, and the catalog symbol lists
/// completed with the vector-pin maps of the mapping files.
#pragma once

#include <string>

namespace NComponent {

/// use_part_no_prop(flag): the host setting "catalog use PART_NO" = "1"/"0".
void usePartNoProp(bool flag);

/// save_catalogs(library name, location map file, library root): vorpex once
/// per line of "catalog.list". False when a preparation fails, the child
/// environment cannot be made, or a catalog name is refused.
bool saveCatalogs(const std::string& libraryName, const std::string& locationMapFile,
                  const std::string& libraryRoot);

/// verify_catalogs(library name, location map file, library root): writes
/// "reports/verify_catalogs.txt" of the log directory; true when both of its
/// sections were written and every catalog name of "catalog.list" was
/// accepted. A name refused there (one leading out of its directory) is
/// logged and makes the answer false, here as in verify_tvx2pdb and
/// update_catalog_symbol_lists: the report then says nothing of a catalog
/// the list names.
bool verifyCatalogs(const std::string& libraryName, const std::string& locationMapFile,
                    const std::string& libraryRoot);

/// update_catalog_symbol_lists(library name, location map file, library
/// root): only the location map is read.
bool updateCatalogSymbolLists(const std::string& libraryName, const std::string& locationMap,
                              const std::string& libraryRoot);

}  // namespace NComponent
