/// The first step of the symbol flow: a fresh "symbol_data.xml" whose path
/// levels come from the library's component directory and symbols.
#pragma once

#include <string>

namespace NComponent {

/// save_default_symbol_config(library, location map, library root): start
/// and stop at the level of the component directory, the unique path depth
/// of the symbols, the default data map, no partitions.
bool saveDefaultSymbolConfig(const std::string& libraryName, const std::string& locationMapFile,
                             const std::string& libraryRoot);

}  // namespace NComponent
