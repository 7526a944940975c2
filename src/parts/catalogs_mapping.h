/// The catalog property mapping ("catalog_data_mapping.xml") and the value
/// catalog and property lists ("catalog_val_prop.xml") as Lua edits them, and
/// the directories every step over the neutral catalogs resolves.
#pragma once

#include "library/catalog_names.h"

#include <boost/filesystem/path.hpp>

#include <initializer_list>
#include <string>
#include <vector>

namespace NComponent {

class CStep;

/// The directories of a step over the neutral catalogs, resolved anew per call.
struct TCatalogStepDirs {
    boost::filesystem::path wdir;
    boost::filesystem::path config;    // wdir / "get config"
    boost::filesystem::path log;       // wdir / "get log"
    boost::filesystem::path neutral;   // wdir / "get neutral"
    boost::filesystem::path catalogs;  // neutral / "catalogs"
};

/// The opening of a catalog step: the translation logger, the working
/// directory check and, with `libraryLocation`, the library location check,
/// then the private logger with "<prefix>." to it alone.
bool openCatalogStep(CStep& step, const std::string& prefix, bool libraryLocation);

/// The configuration directory's name; false after "<prefix>: cannot obtain
/// path to the configuration directory." when the host gives none.
bool requireConfigName(CStep& step, const std::string& prefix, std::string& name);

/// The lines of "catalog.list"; false after "<prefix>: cannot read catalog
/// list file: <file>" when it cannot be read. A line whose catalog would
/// write another listed catalog's files is dropped after an error naming
/// both (see `CCatalogTargets`), and `allKept` (when given) is set false.
/// Lines whose name `acceptCatalogName` refuses stay for the step to report
/// in its own order.
bool readCatalogList(CStep& step, const std::string& prefix, const TCatalogStepDirs& dirs,
                     std::vector<std::string>& lines, bool* allKept = nullptr);

/// The catalog name of one line of "catalog.list": the line without white
/// space at its ends; a line of blanks names the empty catalog.
std::string catalogNameOf(const std::string& line);

/// False, after "<prefix>: catalog "<name>" is skipped: <reason>." as an
/// error, when `catalogNameReason` refuses the name. The empty name stands
/// for the file names without a catalog. `commandLine` is kept for the steps
/// that pass the name on to a converter: every refused character is refused
/// for every step.
bool acceptCatalogName(CStep& step, const std::string& prefix, const std::string& catalog,
                       bool commandLine);

/// Removes what an earlier run left at the paths that a catalog's converter
/// run is to write, so that a run that writes nothing shows as missing files
/// instead of the earlier results. A directory in such a place is left: no
/// run writes one, and the reports count it as missing. False, after
/// "<prefix>: cannot remove the result of an earlier run, so following
/// catalog will not be processed: <path>", when one cannot be removed.
bool removeEarlierResults(CStep& step, const std::string& prefix,
                          std::initializer_list<boost::filesystem::path> paths);

/// Resolves the directories in the order the steps check them and logs the
/// first failure through the step as "<prefix>: cannot obtain path to the
/// configuration directory.", "<prefix>:<gap>cannot obtain path to the log
/// directory.", "<prefix>:<gap>cannot obtain path to the neutral directory: "
/// or "<prefix>:<gap>neutral catalogs directory does not exist:<dir>".
/// `gap` is the text after the colon, one blank for most steps.
bool resolveCatalogStepDirs(CStep& step, const std::string& prefix, const std::string& gap,
                            TCatalogStepDirs& dirs);

/// The rows of "catalog_data_mapping.xml" as a new two-column list; "" on failure.
std::string getCatalogPropertyList();
/// Writes a two-column list as the whole mapping, sorted by source name.
bool saveCatalogPropertyList(const std::string& rid);
/// Rebuilds the mapping from the converter's property lists, the rows already
/// there and the default parts-database names. The argument is not read.
bool updateCatalogPropMapping(const std::string& argument);

/// Replace the value catalog list, respectively the value property list, of
/// "catalog_val_prop.xml" by the items of a one-dimensional list.
bool saveValueCatalogList(const std::string& rid);
bool saveValuePropertyList(const std::string& rid);

}  // namespace NComponent
