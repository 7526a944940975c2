/// The partition list of "symbol_data.xml": made from the partition names
/// of the current symbols, and shown to and taken back from the user as a
/// two-column Lua list (name, rename).
#pragma once

#include "library/symbol_list.h"

#include <list>
#include <string>

namespace NComponent {

/// The distinct partition names of the symbols' directories for start and
/// stop, in byte order, appended to `names`. False, with `names` untouched,
/// when a directory has no partition name for these levels.
bool makePartitionNamesFromPath(std::list<std::string>& names,
                                const std::list<zon_common::symbol::CSymbolEntry>& symbols,
                                int start, int stop);

/// create_symbol_partition_list(library, location map, library root, update):
/// rewrites the partitions of "symbol_data.xml" from the current symbols;
/// with `update` a partition already there keeps its rename, file and id.
bool createSymbolPartitionList(const std::string& libraryName, const std::string& locationMapFile,
                               const std::string& libraryRoot, bool update);

/// get_symbol_partition_list(): the RID of a new list of rows (name, rename)
/// in document order; "" on failure.
std::string getSymbolPartitionList();

/// save_symbol_partition_list(RID): sets or appends the partition of each
/// row (cells trimmed; an empty rename is the name) with the default data
/// map; partitions the list does not name stay as they are.
bool saveSymbolPartitionList(const std::string& rid);

}  // namespace NComponent
