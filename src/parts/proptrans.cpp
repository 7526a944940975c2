#include "parts/proptrans.h"

#include "library/config_catalog.h"
#include "library/korm_general.h"
#include "parts/check_orb_cfg.h"
#include "platform/file_system.h"
#include "runtime/layout.h"
#include "runtime/misc.h"
#include "runtime/orb2ruk_impl.h"
#include "runtime/step.h"

#include <boost/filesystem/operations.hpp>

#include <ostream>

namespace fs = boost::filesystem;

namespace NComponent {

namespace {

// The header the converter expects, blanks and all; the date is fixed so
// that two runs over the same input give the same file.
const char* const TVX_CAF_HEADER =
    ".FILETYPE PROPTRANS                  ! File type\n"
    ".VERSION \"1.0\"                    ! File Version\n"
    ".DATE \" Mar 19, 1997\"\n"
    ".CREATOR   \"Solvanta, Inc.\"\n"
    "\n";

// The three comment lines of every property record.
const char* const TVX_CAF_PROPERTY_COMMENTS =
    "!  ..TRUNCATE_VALUE   \"\"\n"
    "!   ..REPLACE_VALUE    \"\"   \"\"\n"
    "!   ..TRANSLATE_VALUE    \"\"   \"\"\n";

/// The document's catalog or property names as a new list, by the messages
/// of the variant `what` ("catalog" or "property").
template <class Iterator>
std::string valueList(const std::string& what,
                      Iterator (NConfig::NCatalog::CCatalogPropValData::*first)(),
                      Iterator (NConfig::NCatalog::CCatalogPropValData::*last)()) {
    // Every early return gives an empty string, while a document that parses but holds no names
    // still goes on to register a list, an empty one.
    CStep step;
    if (!step.start() || !step.requireWdir())
        return std::string();
    step.open();
    const std::string wdir = getWdir(step.host());
    const std::string prefix = "Obtaining value " + what + " list";
    step.debugPrivate(prefix + ".");
    const std::string configName = getConfigDir(step.host());
    if (configName.empty()) {
        step.error(prefix + ": cannot obtain path to the configuration directory.");
        return std::string();
    }
    const fs::path file =
        joinPath(joinPath(toPath(wdir), configName), NConfig::NCatalog::CATALOG_VAL_PROP_FILE);
    NConfig::NCatalog::CCatalogPropValData document;
    document.setLogger(step.privateLog());
    if (!document.parse(file)) {
        ORB_STEP_ERROR(step, prefix << ": cannot obtain path to catalog value property file: "
                                    << NPlatform::nativeString(file));
        return std::string();
    }
    T1DList names;
    // The loop ends only when the two iterators are equal, so `first` and `last` must be the two
    // ends of the same sequence.
    for (Iterator it = (document.*first)(), end = (document.*last)(); it != end; ++it)
        names.push_back(*it);
    CListRegistry registry;
    // Created only after the parse succeeded, so a failed call leaves no unused list in the
    // registry.
    const std::string rid = registry.create<T1DList>();
    registry.get<T1DList>(rid)->swap(names);
    return rid;
}

}  // namespace

bool generateTvxCaf(const std::string& locationMapFile) {
    const std::string prefix = "Generating tvx.caf";
    CStep step;
    if (!step.start() || !step.requireWdir() || !step.requireLibLoc())
        return false;
    step.open();
    step.debugPrivate("Generating tvx2pdb.caf.");
    const fs::path wdir = toPath(getWdir(step.host()));
    const std::string configName = getConfigDir(step.host());
    if (configName.empty()) {
        step.error(prefix + ": cannot obtain path to the configuration directory.");
        return false;
    }
    const fs::path configDir = joinPath(wdir, configName);
    std::string logName;
    if (!step.logDirName(logName, prefix + ": cannot obtain path to the log directory."))
        return false;
    std::string neutralName;
    if (!step.neutralDirName(neutralName,
                             prefix + ": cannot obtain path to the neutral directory: "))
        return false;
    const fs::path catalogsDir = toPath(getCatalogsDir(joinPath(wdir, neutralName).string()));
    if (!NPlatform::isDirectoryPath(catalogsDir)) {
        ORB_STEP_ERROR(step, prefix << ": neutral catalogs directory does not exist:"
                                    << NPlatform::nativeString(catalogsDir));
        return false;
    }
    KormGeneral::TLocationMap locationMap;
    if (!KormGeneral::readLocationMap(locationMap, toPath(locationMapFile), false)) {
        ORB_STEP_ERROR(
            step, prefix << ": errors found while reading location map file: " << locationMapFile);
        return false;
    }
    const fs::path mappingFile = joinPath(configDir, NConfig::NCatalog::CATALOG_DATA_MAPPING_FILE);
    NConfig::NCatalog::CCatalogDataMapping mapping;
    mapping.setLogger(step.privateLog());
    if (!mapping.parse(mappingFile)) {
        ORB_STEP_ERROR(step, prefix << ": cannot parse catalog data mapping file: "
                                    << NPlatform::nativeString(mappingFile));
        return false;
    }

    const fs::path file = joinPath(configDir, PROPERTY_TRANSLATION_FILE);
    boost::system::error_code writeError;
    bool opened = false;
    // A directory in the file's place cannot be opened as the file; the
    // replacing write would only find that out when it renames, after the
    // soft prefix warnings.
    const bool written =
        (!NPlatform::pathExists(file) || NPlatform::isRegularFile(file)) &&
        NPlatform::writeFileReplacing(
            file,
            [&](std::ostream& out) {
                opened = true;
                out << TVX_CAF_HEADER;
                for (const KormGeneral::TLocationMapEntry& entry : locationMap) {
                    if (entry.second.empty()) {
                        step.warn(prefix +
                                  ": following soft prefix does not contain corresponding value: " +
                                  entry.first);
                        continue;
                    }
                    // A NUL read from the map would end the line for the converter.
                    if (!isSingleLineValue(entry.first) ||
                        !isSingleLineValue(entry.second.front())) {
                        step.warn(
                            prefix +
                            ": soft path holds a line end or NUL character, so it is skipped: " +
                            entry.first);
                        continue;
                    }
                    out << ".soft_path  \"" << entry.first << "\"  \"" << entry.second.front()
                        << "\"\n";
                }
                out << "\n";
                for (auto it = mapping.begin(), end = mapping.end(); it != end; ++it) {
                    const NConfig::NCatalog::TCatalogProperty property = *it;
                    // A line end inside a name would split its record and shift every
                    // line the converter reads after it.
                    if (!isSingleLineValue(property.tvx) || !isSingleLineValue(property.pdb)) {
                        step.warn(prefix +
                                  ": property name holds a line end or NUL character, so it is "
                                  "skipped: " +
                                  property.tvx + " " + property.pdb);
                        continue;
                    }
                    out << " .PROP   \"" << property.tvx << "\"  \"" << property.pdb << "\"\n"
                        << "   ..PASS   forward\n"
                        << "   ..PDB    " << (property.pdb.empty() ? "no" : "yes") << "\n"
                        << TVX_CAF_PROPERTY_COMMENTS;
                }
                out << "\n";
                return static_cast<bool>(out);
            },
            &writeError);
    if (!written) {
        if (opened)
            ORB_STEP_ERROR(step, prefix << ": cannot write file: " << NPlatform::nativeString(file)
                                        << ". " << NPlatform::formatSystemError(writeError, true));
        else
            ORB_STEP_ERROR(step, prefix << ": cannot open file for writing: "
                                        << NPlatform::nativeString(file));
        return false;
    }
    return true;
}

std::string getValueCatalogList() {
    using NConfig::NCatalog::CCatalogPropValData;
    // Iterator is deduced from both member pointers, so they must return the same type.
    return valueList("catalog", &CCatalogPropValData::catBegin, &CCatalogPropValData::catEnd);
}

std::string getValuePropertyList() {
    using NConfig::NCatalog::CCatalogPropValData;
    // The word goes into the messages as it stands, here "Obtaining value property list".
    return valueList("property", &CCatalogPropValData::propBegin, &CCatalogPropValData::propEnd);
}

}  // namespace NComponent
