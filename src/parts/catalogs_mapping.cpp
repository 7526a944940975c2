/*
 * Keeps the XML file that maps source property names to parts database names and the two lists of
 * the value file, and holds the preparation that the catalog steps share. The mapping goes to the
 * caller and back as a registered list: getCatalogPropertyList returns a handle,
 * saveCatalogPropertyList takes one and replaces the file. updateCatalogPropMapping instead merges
 * the converter's property lists, the existing file and a table of defaults, in that order. Both
 * writers of the mapping end in writeMapping. The steps here call openCatalogStep first and go on
 * to their lookups only when it succeeds.
 */
#include "parts/catalogs_mapping.h"

#include "library/catalog_names.h"
#include "library/config_catalog.h"
#include "runtime/layout.h"
#include "runtime/misc.h"
#include "runtime/orb2ruk_impl.h"
#include "runtime/step.h"

#include <boost/algorithm/string/trim.hpp>
#include <boost/filesystem/operations.hpp>

#include <boost/regex.hpp>

#include <algorithm>
#include <list>
#include <map>
#include <vector>

namespace fs = boost::filesystem;

namespace NComponent {

namespace {

using NConfig::NCatalog::CCatalogDataMapping;
using NConfig::NCatalog::CCatalogPropValData;
using NConfig::NCatalog::TCatalogProperty;
using TPropertyMap = std::map<std::string, std::string>;

// Source property names the parts database knows under a name of its own.
const std::pair<const char*, const char*> DEFAULT_PDB_NAMES[] = {
    {"PART_NO", "Part Number"},    {"@PART_NO", "Part Number"}, {"COMP", "Part Name"},
    {"@COMP", "Part Name"},        {"tvx_comps", "Part Name"},  {"REF", "Ref Designator"},
    {"PINTYPE", "PINTYPE"},        {"toler", "Tolerance"},      {"Comp_Height", "Height"},
    {"TRANS_REAL_VALUE", "Value"},
};

// Has to match the whole name: "ics.prop.list" fits, "ics.prop.list.bak" does not, and neither
// does ".prop.list", because at least one character must come before the suffix.
const char* const PROPERTY_LIST_PATTERN = ".+\\.prop\\.list";

// For the steps that need a single configuration file and so do not resolve the whole
// TCatalogStepDirs.
fs::path configFile(const CStep& step, const std::string& configName, const std::string& leaf) {
    return joinPath(joinPath(toPath(getWdir(step.host())), configName), leaf);
}

/// One property list: the file, and its name below the neutral catalogs
/// directory ("sub/ics.prop.list" for the catalog "sub/ics").
struct TPropertyListFile {
    fs::path file;
    // Serves the log message only; the list is opened through file.
    std::string name;
};

/// The property lists of the neutral catalogs directory and of the
/// directories below it, where the lists of catalogs named with "/" are; each
/// directory's in the order of its listing. Something else than a regular
/// file (a FIFO, a directory, a device) under a list's name is named in a
/// warning: that catalog's properties are missing from the mapping, and the
/// user should know why. False after an error when a directory cannot be read.
bool findPropertyLists(CStep& step, const std::string& prefix, const fs::path& catalogs,
                       std::vector<TPropertyListFile>& lists) {
    const boost::regex pattern(PROPERTY_LIST_PATTERN);
    const std::string top = catalogs.string();
    NPlatform::TListingError error;
    const bool walked = NPlatform::walkDirectoryTree(
        catalogs,
        [&](const std::string& directory, std::size_t depth,
            const std::vector<NPlatform::TDirectoryEntry>& entries) {
            std::string below;
            // Turns the absolute directory into the part below the top. With "/n/cat" as top,
            // "/n/cat/sub" is cut after 6 characters and one separator, which gives "sub/". A top
            // that is empty or ends in "/" has no separator to skip. At depth 0 the part stays
            // empty.
            if (depth > 0)
                below =
                    directory.substr(top.size() + (top.empty() || top.back() != '/' ? 1 : 0)) + "/";
            for (const NPlatform::TDirectoryEntry& entry : entries) {
                if (!boost::regex_match(entry.name, pattern))
                    continue;
                const fs::path file = fs::path(directory) / entry.name;
                if (entry.kind == NPlatform::EEntryKind::FILE)
                    lists.push_back({file, below + entry.name});
                else
                    ORB_STEP_WARN(step, prefix
                                            << ": property list file is not a regular file, so it "
                                               "will be skipped: "
                                            << NPlatform::nativeString(file));
            }
        },
        error);
    // The error names the directory where the walk failed, which may lie below the top one. Lists
    // found before that stay in the vector, so the caller must go by the answer and not by its
    // content.
    if (!walked) {
        ORB_STEP_ERROR(step, prefix << ": cannot read neutral catalogs directory: "
                                    << NPlatform::nativeString(fs::path(error.path)) << ": "
                                    << NPlatform::formatSystemError(error.code, true));
        return false;
    }
    return true;
}

/// A fresh mapping document holding the map's rows in ascending name order.
/// A row whose names the document cannot hold (bytes that are not UTF-8, a
/// character XML does not allow) is reported and left out: written, it would
/// make the file no XML.
bool writeMapping(CStep& step, const std::string& prefix, const TPropertyMap& map,
                  const fs::path& file) {
    // Starts from an empty document and not from the file, so a property that the map lacks
    // disappears from the file. Callers must therefore pass the complete mapping.
    CCatalogDataMapping document;
    document.setLogger(step.privateLog());
    document.createEmpty();
    std::vector<TCatalogProperty> rows;
    rows.reserve(map.size());
    for (const auto& entry : map) {
        if (!NXmlPlatform::isXmlText(entry.first) || !NXmlPlatform::isXmlText(entry.second)) {
            ORB_STEP_WARN(step, prefix << ": property name cannot be written to an XML file, so "
                                          "following property will be skipped: "
                                       << entry.first << " -> " << entry.second);
            continue;
        }
        rows.push_back(TCatalogProperty{entry.first, entry.second});
    }
    // A skipped row does not make the answer false. When the rows cannot be appended, write() is
    // not reached and the file is not touched.
    return document.appendPropertyMappings(rows) && document.write(file);
}

/// The twin steps over "catalog_val_prop.xml": one list of the document is
/// replaced by the items of a one-dimensional list.
bool saveValueList(const std::string& rid, const std::string& prefix,
                   void (CCatalogPropValData::*clear)(),
                   bool (CCatalogPropValData::*add)(const std::string&)) {
    // The two member pointers let one body serve both lists. They must belong to the same list of
    // the document, otherwise one list would be emptied and the other extended.
    CStep step;
    std::string configName;
    if (!openCatalogStep(step, prefix, false) || !requireConfigName(step, prefix, configName))
        return false;
    // Looked up before the file is read: a wrong handle leaves the file alone.
    const T1DList* items = CListRegistry().get<T1DList>(rid);
    if (!items) {
        step.error(prefix + ": unknown RID has been passed.");
        return false;
    }
    const fs::path file = configFile(step, configName, NConfig::NCatalog::CATALOG_VAL_PROP_FILE);
    CCatalogPropValData document;
    document.setLogger(step.privateLog());
    // Parsed even though one list is about to be replaced, because the rest of the document has to
    // survive the write.
    if (!document.parse(file)) {
        ORB_STEP_ERROR(step, prefix << ": cannot parse file: " << NPlatform::nativeString(file));
        return false;
    }
    (document.*clear)();
    // An empty list is valid input: the loop does not run and the file is written with that list
    // cleared.
    for (T1DList::size_type i = 0; i < items->size(); ++i) {
        const std::string& item = (*items)[i];
        // Such a name would make the file no XML, which the catalog
        // converter is handed.
        if (!NXmlPlatform::isXmlText(item)) {
            ORB_STEP_WARN(step, prefix << ": name cannot be written to an XML file, so it will "
                                          "be skipped: "
                                       << item);
            continue;
        }
        // Leaves before the write, so the file keeps its old content although the document in
        // memory has already been cleared.
        if (!(document.*add)(item)) {
            ORB_STEP_ERROR(
                step, prefix << ": cannot add data to file: " << NPlatform::nativeString(file));
            return false;
        }
    }
    if (!document.write(file)) {
        ORB_STEP_ERROR(step,
                       prefix << ": cannot save data to file: " << NPlatform::nativeString(file));
        return false;
    }
    return true;
}

}  // namespace

bool openCatalogStep(CStep& step, const std::string& prefix, bool libraryLocation) {
    // The checks run in this order and stop at the first that fails. The library location is
    // required only on request, so steps that touch nothing but the configuration can run without
    // one. open() and the log line follow only when all of them have passed.
    if (!step.start() || !step.requireWdir() || (libraryLocation && !step.requireLibLoc()))
        return false;
    step.open();
    step.debugPrivate(prefix + ".");
    return true;
}

bool requireConfigName(CStep& step, const std::string& prefix, std::string& name) {
    // The name is overwritten in either case. An empty answer of the host counts as no
    // configuration directory, so the callers do not build paths from it.
    name = getConfigDir(step.host());
    if (name.empty()) {
        step.error(prefix + ": cannot obtain path to the configuration directory.");
        return false;
    }
    return true;
}

// Appends the entries of the catalog list in file order and drops one that collides with an
// earlier entry. The lines come back untrimmed, so callers apply catalogNameOf again. False means
// only that the file could not be read; a dropped entry shows in allKept, which is set to false
// but never to true, so the caller has to start it at true. It may be null.
bool readCatalogList(CStep& step, const std::string& prefix, const TCatalogStepDirs& dirs,
                     std::vector<std::string>& lines, bool* allKept) {
    const fs::path file = toPath(getCatalogListFile(dirs.config.string()));
    std::vector<std::string> read;
    if (!readLines(file, read)) {
        ORB_STEP_ERROR(
            step, prefix << ": cannot read catalog list file: " << NPlatform::nativeString(file));
        return false;
    }
    CCatalogTargets targets;
    for (std::string& line : read) {
        const std::string catalog = catalogNameOf(line);
        std::string earlier, target;
        // A name that is not acceptable is neither entered into the targets nor dropped: it stays
        // in the lines, so that acceptCatalogName reports it in the step's own loop and it cannot
        // block a good name here.
        if (catalogNameReason(catalog).empty() && !targets.add(catalog, earlier, target)) {
            step.error(CCatalogTargets::collisionMessage(prefix, catalog, earlier, target));
            if (allKept)
                *allKept = false;
            continue;
        }
        lines.push_back(std::move(line));
    }
    return true;
}

// The collision check and the steps must share this one reading of a line, or they would compare
// different names. "  sub/ics " gives "sub/ics"; a blank line gives an empty name, which is left
// to the name check.
std::string catalogNameOf(const std::string& line) { return boost::algorithm::trim_copy(line); }

bool acceptCatalogName(CStep& step, const std::string& prefix, const std::string& catalog,
                       bool /*commandLine*/) {
    // An empty reason means that the name can be used. A refusal is logged here, so callers only
    // skip the catalog and lower their answer.
    const std::string reason = catalogNameReason(catalog);
    if (reason.empty())
        return true;
    step.error(skippedNameMessage(prefix + ": catalog", catalog, reason));
    return false;
}

bool removeEarlierResults(CStep& step, const std::string& prefix,
                          std::initializer_list<fs::path> paths) {
    // Stops at the first file that cannot be removed; those before it in the list are already
    // gone. The caller then has to skip the catalog.
    for (const fs::path& path : paths) {
        boost::system::error_code error;
        // Looks at the path itself and does not follow a link: a link is removed while its target
        // stays, and a link that leads nowhere still counts as existing.
        const fs::file_status status = fs::symlink_status(path, error);
        // A missing file is the normal case and passes without a message. Directories are passed
        // over because remove() would delete an empty one.
        if (error || !fs::exists(status) || fs::is_directory(status))
            continue;
        fs::remove(path, error);
        if (error) {
            ORB_STEP_ERROR(step, prefix << ": cannot remove the result of an earlier run, so "
                                           "following catalog will not be processed: "
                                        << NPlatform::nativeString(path));
            return false;
        }
    }
    return true;
}

// The gap goes between the colon and the message, so that each caller keeps its own wording: " "
// gives "prefix: cannot obtain ...", an empty gap gives no blank. All names are asked for before
// dirs is filled, so a failed lookup leaves dirs unchanged. When the catalogs directory is
// missing, dirs is already filled although the answer is false.
bool resolveCatalogStepDirs(CStep& step, const std::string& prefix, const std::string& gap,
                            TCatalogStepDirs& dirs) {
    const TPlatformServices& host = step.host();
    std::string configName;
    if (!requireConfigName(step, prefix, configName))
        return false;
    std::string logName, neutralName;
    if (!step.logDirName(logName, prefix + ":" + gap + "cannot obtain path to the log directory."))
        return false;
    if (!step.neutralDirName(neutralName,
                             prefix + ":" + gap + "cannot obtain path to the neutral directory: "))
        return false;
    dirs.wdir = toPath(getWdir(host));
    dirs.config = joinPath(dirs.wdir, configName);
    dirs.log = joinPath(dirs.wdir, logName);
    dirs.neutral = joinPath(dirs.wdir, neutralName);
    dirs.catalogs = toPath(getCatalogsDir(dirs.neutral.string()));
    if (!NPlatform::isDirectoryPath(dirs.catalogs)) {
        ORB_STEP_ERROR(step, prefix << ":" << gap << "neutral catalogs directory does not exist:"
                                    << NPlatform::nativeString(dirs.catalogs));
        return false;
    }
    return true;
}

// Returns the handle of a new list, or an empty string on failure. Changes made to that list reach
// the file only when the handle is given to saveCatalogPropertyList.
std::string getCatalogPropertyList() {
    const std::string prefix = "Obtaining catalog property list";
    CStep step;
    std::string configName;
    if (!openCatalogStep(step, prefix, false) || !requireConfigName(step, prefix, configName))
        return std::string();
    const fs::path file =
        configFile(step, configName, NConfig::NCatalog::CATALOG_DATA_MAPPING_FILE);
    CCatalogDataMapping document;
    document.setLogger(step.privateLog());
    // The file has to exist here; updateCatalogPropMapping, in contrast, starts from an empty
    // mapping when there is none.
    if (!NPlatform::isRegularFile(file) || !document.parse(file)) {
        ORB_STEP_ERROR(step, prefix << ": problems found during parsing catalog data mapping file: "
                                    << NPlatform::nativeString(file));
        return std::string();
    }
    // The registry object ends with this function while the handle is returned, so the code relies
    // on the list outliving the object that created it.
    CListRegistry registry;
    const std::string rid = registry.create<T2DList>();
    T2DList* rows = registry.get<T2DList>(rid);
    for (CCatalogDataMapping::iterator it = document.begin(), end = document.end(); it != end;
         ++it) {
        const TCatalogProperty property = *it;
        // Column 0 is the source name and column 1 the database name; saveCatalogPropertyList
        // reads the columns in the same order.
        rows->push_back({property.tvx, property.pdb});
    }
    return rid;
}

bool saveCatalogPropertyList(const std::string& rid) {
    const std::string prefix = "Saving catalog property list";
    CStep step;
    std::string configName;
    if (!openCatalogStep(step, prefix, false) || !requireConfigName(step, prefix, configName))
        return false;
    // A handle that names no two-column list must not replace the user's
    // mapping by an empty one.
    const T2DList* rows = CListRegistry().get<T2DList>(rid);
    if (!rows) {
        step.error(prefix + ": unknown RID has been passed.");
        return false;
    }
    TPropertyMap map;
    // Rows may be short. One without a name in its first cell is dropped, one without a second
    // cell gets an empty database name. Of two rows with the same trimmed name the later wins:
    // "COMP" with "A" and then " COMP " with "B" leaves COMP -> B.
    for (const std::vector<std::string>& row : *rows) {
        const std::string name = row.size() > 0 ? boost::algorithm::trim_copy(row[0]) : "";
        if (name.empty())
            continue;
        map[name] = row.size() > 1 ? boost::algorithm::trim_copy(row[1]) : "";
    }
    const fs::path file =
        configFile(step, configName, NConfig::NCatalog::CATALOG_DATA_MAPPING_FILE);
    // Replaces the whole mapping by the rows of the list, so a row that the caller took out is
    // gone from the file.
    if (!writeMapping(step, prefix, map, file)) {
        ORB_STEP_ERROR(step, prefix << ": cannot write catalog data mapping file: "
                                    << NPlatform::nativeString(file));
        return false;
    }
    return true;
}

bool updateCatalogPropMapping(const std::string&) {
    const std::string prefix = "Updating catalog property mapping";
    CStep step;
    TCatalogStepDirs dirs;
    if (!openCatalogStep(step, prefix, true) || !resolveCatalogStepDirs(step, prefix, " ", dirs))
        return false;

    // Every property a catalog converter listed, first without a name.
    TPropertyMap properties;
    std::vector<TPropertyListFile> lists;
    // A directory that cannot be read ends the step before the mapping file is touched, since the
    // properties below it would be missing without notice.
    if (!findPropertyLists(step, prefix, dirs.catalogs, lists))
        return false;
    for (const TPropertyListFile& list : lists) {
        const fs::path& listFile = list.file;
        LOG4CXX_DEBUG(step.privateLog(), prefix << ": reading property list file:" << list.name);
        std::vector<std::string> lines;
        // One unreadable list is logged and passed over. The others still count and the answer
        // does not change.
        if (!readLines(listFile, lines)) {
            ORB_STEP_ERROR(step, prefix << ": cannot read property list file: "
                                        << NPlatform::nativeString(listFile));
            continue;
        }
        for (const std::string& line : lines) {
            const std::string name = boost::algorithm::trim_copy(line);
            // The document cannot hold a NUL: the name would be written cut
            // short, as another property's name or a name of nothing.
            if (name.find('\0') != std::string::npos) {
                ORB_STEP_WARN(step, prefix << ": property name holds a NUL character, so "
                                              "following property will be skipped: "
                                           << name);
                continue;
            }
            // emplace leaves an existing key alone, so a property that several catalogs list gives
            // one row.
            properties.emplace(name, std::string());
        }
    }

    const fs::path file = joinPath(dirs.config, NConfig::NCatalog::CATALOG_DATA_MAPPING_FILE);
    CCatalogDataMapping existing;
    existing.setLogger(step.privateLog());
    if (NPlatform::isRegularFile(file)) {
        // A missing file is replaced by an empty mapping, but one that does not parse ends the
        // step: writing over it would lose the names the user has entered.
        if (!existing.parse(file)) {
            ORB_STEP_ERROR(step, prefix << ": problems found during parsing catalog data mapping "
                                           "file: "
                                        << NPlatform::nativeString(file));
            return false;
        }
    } else {
        existing.createEmpty();
    }
    // The user's names win over the converter's lists and over the defaults.
    for (CCatalogDataMapping::iterator it = existing.begin(), end = existing.end(); it != end;
         ++it) {
        const TCatalogProperty row = *it;
        // Assigning through the index also adds rows that no property list holds, so a property
        // the converter no longer lists stays in the mapping.
        properties[row.tvx] = row.pdb;
    }
    // Fills only names that are still empty: REF without a name becomes "Ref Designator", while
    // REF -> "RefDes" from the file stays. The index also creates entries, so each property of the
    // table ends up in the mapping even when no list mentioned it.
    for (const auto& row : DEFAULT_PDB_NAMES) {
        std::string& name = properties[row.first];
        if (name.empty())
            name = row.second;
    }
    if (!writeMapping(step, prefix, properties, file)) {
        ORB_STEP_ERROR(step, prefix << ": cannot write catalog data mapping file: "
                                    << NPlatform::nativeString(file));
        return false;
    }
    return true;
}

bool saveValueCatalogList(const std::string& rid) {
    return saveValueList(rid, "Saving value catalog list", &CCatalogPropValData::clearCatalogList,
                         &CCatalogPropValData::addCatalog);
}

// Replaces only the property list and keeps the catalog list as parsed, so this and
// saveValueCatalogList can run in either order.
bool saveValuePropertyList(const std::string& rid) {
    return saveValueList(rid, "Saving value catalog property list",
                         &CCatalogPropValData::clearPropertyList,
                         &CCatalogPropValData::addProperty);
}

}  // namespace NComponent
