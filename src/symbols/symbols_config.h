/// The symbol configuration "symbol_data.xml": the one reader of its path
/// levels and partitions that every symbol step goes through, the Lua steps
/// that show and set the levels, and the "catalog symbols only" option.
#pragma once

#include "library/config_symbol.h"

#include <boost/filesystem/path.hpp>

#include <list>
#include <string>

namespace NComponent {

class CStep;

/// "symbol_data.xml" in the configuration directory of the working directory.
boost::filesystem::path getSymbolDataFile(const std::string& wdir, const std::string& configDir);

/// The "symbol_data.xml" of a step; false after "<stepName>: cannot obtain
/// path to the configuration directory." when the host names none.
bool getStepSymbolDataFile(CStep& step, const std::string& stepName, boost::filesystem::path& file);

/// Parses the file with the step's private logger; false after
/// "<stepName>: cannot parse file: <path>".
bool parseStepSymbolData(CStep& step, const std::string& stepName,
                         NConfig::NSymbol::CSymbolData& document,
                         const boost::filesystem::path& file);

/// get_symbol_path_levels(): true and start, stop, depth of "symbol_data.xml".
/// The levels are 0 when the file is not read, and hold what was read (-1 for
/// an unreadable level) when it is.
bool getSymbolPathLevels(int& start, int& stop, int& depth);

/// set_symbol_path_levels(start, stop, depth): rewrites the three levels of
/// the existing file; every level must be 0 or more.
bool setSymbolPathLevels(int start, int stop, int depth);

/// set_catalog_symbols_only(flag): stores the host setting
/// "catalog symbols only" as "1" or "0".
bool setCatalogSymbolsOnly(bool only);

}  // namespace NComponent

namespace NOrb2RukHelpers {

/// Reads the levels of the file into start, stop and depth and, with
/// `partitions`, appends its partitions in document order. False, after an
/// error to both loggers, when the file is not a regular file, does not
/// parse, or a level is below 0 (the levels and partitions read stay).
bool readSymbolConfigurationData(
    const boost::filesystem::path& file, int& start, int& stop, int& depth,
    std::list<NComponent::NConfig::NSymbol::TPartitionData>* partitions);

}  // namespace NOrb2RukHelpers
