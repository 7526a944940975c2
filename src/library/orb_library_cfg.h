/// The source library definition file (libraries with their entries) and the
/// evaluation of one library into its component, geometry and catalog directories.
#pragma once

#include "library/korm_general.h"
#include "runtime/log4zon.h"

#include <boost/filesystem/path.hpp>

#include <set>
#include <string>
#include <vector>

namespace NOrb2RukHelpers {

/// The definition file's name in the directory the flow scripts give.
extern const std::string
    ORB_LIBRARY_DEFINITION_FILE_NAME;  // "orb_library_definition.library_definition"

/// One entry of a library block, as the file says: `indexLabel` and
/// `pathToData` are the first two tokens (quotes kept), `options` the
/// options after them without their dash.
struct TORBLibraryDefinitionFileEntry {
    std::string indexLabel;
    std::string pathToData;
    std::set<std::string> options;
};

/// One library block: the type keyword as written, the quoted name, the
/// entries in file order.
struct TORBLibraryDefinitionFileLibrary {
    std::string type;
    std::string name;
    std::vector<TORBLibraryDefinitionFileEntry> entries;
};

using TORBLibraryDefinitionFileLibraries = std::vector<TORBLibraryDefinitionFileLibrary>;

/// The line cut at its first "//" outside double quotes.
std::string stripLineComment(std::string line);

/// Appends the libraries of the lines (file lines, line ends removed) in the
/// order their blocks complete. Never fails: with `dump` every skipped line
/// and a missing closing brace are reported as warnings, without it nothing
/// is written.
void parseORBLibraryDefinition(TORBLibraryDefinitionFileLibraries& libraries,
                               const std::vector<std::string>& lines, bool dump,
                               zon_common::log4zon::ILogger& logger);

/// Writes the whole list at debug level, one message per line.
void dumpORBLibraryDefinition(const TORBLibraryDefinitionFileLibraries& libraries,
                              const boost::filesystem::path& file,
                              zon_common::log4zon::ILogger& logger);

/// Reads the file into `libraries` (appending). False only when the file
/// cannot be opened ("ORB library definition file: cannot read the file: ...").
/// With `dump` also the reading info, the line warnings and the parsed content.
bool readORBLibraryDefinition(TORBLibraryDefinitionFileLibraries& libraries,
                              const boost::filesystem::path& file, bool dump,
                              zon_common::log4zon::ILogger& logger);

/// An evaluated library: per kind the paths to data (as written) of the
/// entries whose directories exist, and the common leading directory of
/// their resolved paths in forward-slash form ("" when there is none).
struct TORBLibrary {
    std::set<std::string> componentHardPaths;
    std::set<std::string> geomHardPaths;
    std::set<std::string> catalogHardPaths;
    std::string componentCommonPath;
    std::string geomCommonPath;
    std::string catalogCommonPath;
};

/// The path with its soft prefix (the text before the first "/") replaced by
/// the first hard pathname of the first block of that prefix that has one;
/// "" when no block gives one.
std::string resolveLocationMapPath(const NComponent::KormGeneral::TLocationMap& locationMap,
                                   const std::string& path);

/// The common leading directory of the paths, compared element by element
/// without regard to letter case, in the letter case of the first path.
std::string getCommonPath(const std::set<std::string>& paths);

/// Every character passed through tolower().
std::string toLowerCopy(std::string text);

/// Evaluates `libraryName` of the definition file against the location map.
/// False (record untouched) when either file cannot be read or the library
/// is not there. With `dump` missing directories, empty common paths and
/// common paths outside `libraryRoot` are warned about and the result is
/// written to the log; without it only errors are written.
bool evaluateORBLibrary(TORBLibrary& library, const boost::filesystem::path& locationMapFile,
                        const boost::filesystem::path& definitionFile,
                        const std::string& libraryName, bool dump,
                        const boost::filesystem::path& libraryRoot,
                        zon_common::log4zon::ILogger& logger);

}  // namespace NOrb2RukHelpers
