/// The symbol conversion into the target library: per listed symbol one
/// divez2er run that writes the VY symbol into its partition, then a
/// vylib2qyc update of that partition, and the symbol name map of the library.
#pragma once

#include "library/symbol_list.h"
#include "symbols/symbols_export.h"

#include <boost/filesystem/path.hpp>

#include <list>
#include <string>

namespace NComponent {

/// vylib2qyc below the NEB_HOME of the component's own process.
extern const std::string VYLIB2QYC_RELATIVE_PATH;  // "qy/win32/bin/vylib2qyc.exe"

/// The conversion script of one symbol: the configuration file, the
/// partition's directory, the plain symbol under its VY name, one block per
/// catalog use with a name postfix (VY name and postfix, its pin map), then
/// "run" and "exit". Paths in the quoted forward-slash form. `variants` are
/// the entry's, as getDivezVariants gives them.
std::string makeConversionScript(const std::string& tremixFile, const std::string& partitionDir,
                                 const zon_common::symbol::CSymbolEntry& entry,
                                 const std::string& vySymbolName,
                                 const std::list<TDivezVariant>& variants);

/// cmd /c "<tool> -CentralLib=<index> -Partition=<partition> -LogFile=<log>
/// >> <converter log> 2>&1" with the tool and both logs in the backslash form;
/// empty when a value cannot go into a command line.
std::string makeVylib2qycCommandLine(const boost::filesystem::path& tool,
                                     const boost::filesystem::path& indexFile,
                                     const std::string& partition,
                                     const boost::filesystem::path& vylibLog,
                                     const boost::filesystem::path& converterLog);

/// convert_symbols(locationMapFile): converts every listed symbol that is not
/// excluded into its partition of the target library. `locationMapFile` only
/// becomes the converter's TVX_LOCATION_MAP.
bool convertSymbols(const std::string& locationMapFile);

}  // namespace NComponent
