/// The catalog property mapping ("catalog_data_mapping.xml") and the value
/// catalog and property lists ("catalog_val_prop.xml") as Lua edits them, and
/// the directories every step over the neutral catalogs resolves.
#pragma once

#include <boost/filesystem/path.hpp>

#include <initializer_list>
#include <map>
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

/// Why a catalog name cannot be carried unchanged to every later step and
/// the target library; empty when it can. The empty name is the catalog of
/// the file names without a name and is carried.
std::string catalogNameReason(const std::string& catalog);

/// The parts-database partition of a catalog below "PartsDBLibs": "a.b/c"
/// gives "a_b_c", one file name.
std::string catalogPartitionName(std::string catalog);

/// False, after "<prefix>: catalog "<name>" is skipped: <reason>." as an
/// error, when `catalogNameReason` refuses the name. The empty name stands
/// for the file names without a catalog. `commandLine` is kept for the steps
/// that pass the name on to a converter: every refused character is refused
/// for every step.
bool acceptCatalogName(CStep& step, const std::string& prefix, const std::string& catalog,
                       bool commandLine);

/// The files that the catalogs of one list lead to, in list order: the
/// neutral catalog, property list, symbol list and parts-database catalog in
/// the neutral catalogs directory (each in its normal form), and the
/// parts-database partition. Two catalogs that lead to one file would write
/// over each other's results ("caps_neut" writes "caps_neut.jxf", the
/// neutral catalog of "caps"; "cat.x" and "cat_x" import into one
/// partition), so the first in list order keeps its files and the second is
/// skipped: both are the user's, and the order of the list is the only
/// choice that is neither a guess nor a loss of both.
class CCatalogTargets {
public:
    /// True when `catalog` leads to no file of a catalog added before; it is
    /// then added. Otherwise false with the earlier catalog and the file.
    bool add(const std::string& catalog, std::string& earlier, std::string& file);
    /// The error of a catalog `add` refused, in the form of a skipped name.
    static std::string collisionMessage(const std::string& prefix, const std::string& catalog,
                                        const std::string& earlier, const std::string& file);

private:
    std::map<std::string, std::string> owners;  // file -> catalog
};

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
