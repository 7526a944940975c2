/// The Lua steps that check the source library and let the user choose what
/// to translate: the three checks, the library and catalog lists, the saved
/// catalog list, the catalog directory lookup of the catalog steps, and the
/// step forms of the library's readers that other steps call.
#pragma once

#include "library/korm_general.h"
#include "library/mapping_file.h"
#include "library/orb_library_cfg.h"

#include <boost/filesystem/path.hpp>

#include <string>

namespace NComponent {

/// check_orb_library_definition_file(definition directory): reads the
/// definition file with its dump.
bool checkORBLibraryDefinitionFile(const std::string& definitionDirectory);

/// check_tvx_location_map(location map file): reads the location map
/// verbosely and lists its prefixes and pathnames.
bool checkTvxLocationMap(const std::string& locationMapFile);

/// check_orb_library(library name, location map file, definition directory):
/// evaluates the library with its dump.
bool checkORBLibrary(const std::string& libraryName, const std::string& locationMapFile,
                     const std::string& definitionDirectory);

/// get_orb_library_list(definition directory): the RID of a new list of the
/// library names in file order, or "".
std::string getORBLibraryList(const std::string& definitionDirectory);

/// get_catalog_list(library name, location map file, definition directory):
/// the RID of a new list of the catalogs of the library's catalog directory,
/// or "".
std::string getCatalogList(const std::string& libraryName, const std::string& locationMapFile,
                           const std::string& definitionDirectory);

/// save_catalog_list(RID): writes the list to "catalog.list" in the
/// configuration directory, one name per line.
bool saveCatalogList(const std::string& rid);

namespace KormGeneral {

/// The location map reader as a step: needs the host's translation logger
/// and a working directory, and writes to the translation and the call's
/// private logger.
bool readLocationMap(TLocationMap& entries, const boost::filesystem::path& file, bool verbose);

}  // namespace KormGeneral

namespace MappingFile {

/// The mapping file reader as a step: its messages go to the host's
/// translation logger and to a private logger opened for the call.
bool readMappingFile(MappingFile& result, const boost::filesystem::path& file);

}  // namespace MappingFile

}  // namespace NComponent

namespace NOrb2RukHelpers {

/// The catalog directory of the named library (its common catalog
/// directory), or "" when the library cannot be evaluated.
std::string getCatalogDir(const std::string& libraryName, const std::string& locationMapFile,
                          const std::string& definitionDirectory);

/// The definition file reader as a step: needs the host's translation logger
/// and a working directory, and writes to the translation and the call's
/// private logger.
bool readORBLibraryDefinition(TORBLibraryDefinitionFileLibraries& libraries,
                              const boost::filesystem::path& file, bool dump);

/// The evaluation as a step: needs the host's translation logger, a working
/// directory and the library location (the library root).
bool evaluateORBLibrary(TORBLibrary& library, const boost::filesystem::path& locationMapFile,
                        const boost::filesystem::path& definitionFile,
                        const std::string& libraryName, bool dump);

}  // namespace NOrb2RukHelpers
