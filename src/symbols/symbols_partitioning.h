/// Splitting the symbol list by partition: the partitions the target library
/// gets ("sym_partitions.caf"), one symbol list per partition rename, and the
/// partition of every target symbol ("symbol_partitions.caf").
#pragma once

#include <string>

namespace NComponent {

/// partition_symbol_list(libraryName, locationMapFile, libraryRoot): the three
/// strings go to the symbol list builder unchanged.
bool partitionSymbolList(const std::string& libraryName, const std::string& locationMapFile,
                         const std::string& libraryRoot);

}  // namespace NComponent
