#include "symbols/symbols_source.h"

#include "library/orb_library_cfg.h"
#include "library/symbol_list_files.h"
#include "library/library_directory.h"
#include "runtime/layout.h"
#include "runtime/misc.h"
#include "runtime/step.h"
#include "runtime/tool_environment.h"

#include <boost/filesystem/operations.hpp>
#include <boost/regex.hpp>

#include <algorithm>
#include <list>
#include <utility>
#include <vector>

namespace fs = boost::filesystem;
using zon_common::symbol::CSymbolList;

namespace NOrb2RukHelpers {

namespace {

const boost::regex SYMBOL_FILE_SUFFIX("\\.smbl_\\d+$");
const std::string SYMBOL_FILE_MARK = ".smbl_";
using NComponent::SYMBOL_LIST_SUFFIX;

using NPlatform::isDirectoryPath;
using NPlatform::isRegularFile;

/// Whether a whole file name matches "\S+\.smbl_\d+$": one or more
/// characters other than white space, ".smbl_" and one or more digits. Only
/// the last ".smbl_" of a name can begin the ending, since the digits run to
/// the end; spelt out, as every file of the component tree passes here.
bool isSymbolFileName(const std::string& name) {
    const std::string::size_type mark = name.rfind(SYMBOL_FILE_MARK);
    if (mark == std::string::npos || mark == 0)
        return false;
    const std::string::size_type digits = mark + SYMBOL_FILE_MARK.size();
    if (digits == name.size())
        return false;
    for (std::string::size_type i = digits; i < name.size(); ++i)
        if (name[i] < '0' || name[i] > '9')
            return false;
    // White space as the expression reads it in the "C" locale.
    return name.find_first_of(" \t\n\v\f\r") >= mark;
}

/// True when "$" of the ending's expression can match only at the end of a
/// path holding the text: no line end or other control character, nothing
/// beyond ASCII.
bool endsLinesOnlyAtItsEnd(const std::string& text) {
    for (const char c : text)
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7f)
            return false;
    return true;
}

/// The key of a symbol file: its path without the final ".smbl_<n>", made
/// in `key`, whose room serves every key of a walk. In a path where "$"
/// matches only at its end, the one match is the ending of the file name;
/// any other goes through the expression itself.
void makeSymbolKey(std::string& key, const std::string& directory, bool plainDirectory,
                   const std::string& name) {
    key.assign(directory);
    key += '/';
    key += name;
    if (!plainDirectory || !endsLinesOnlyAtItsEnd(name)) {
        key = boost::regex_replace(key, SYMBOL_FILE_SUFFIX, "");
        return;
    }
    key.erase(directory.size() + 1 + name.rfind(SYMBOL_FILE_MARK));
}

/// The walk behind both forms of the component tree's symbols: `found`
/// gets the key of every symbol file below `root` (a file of `root` itself
/// is no symbol), in the order of the walk; one set of files gives its key
/// once per file.
template <class Found>
bool walkSymbolKeys(const fs::path& root, NPlatform::TListingError& error,
                    NPlatform::CKeptDirectoryTree* kept, Found found) {
    std::string key;
    const NPlatform::TDirectoryVisitor visit =
        [&key, &found](const std::string& directory, std::size_t depth,
                       const std::vector<NPlatform::TDirectoryEntry>& entries) {
            if (depth == 0)
                return;
            // The directory's path is scanned only where it holds a symbol: in
            // a deep chain of directories the scans would grow with the depth.
            int plainDirectory = -1;
            for (const NPlatform::TDirectoryEntry& entry : entries)
                if (entry.kind == NPlatform::EEntryKind::FILE && isSymbolFileName(entry.name)) {
                    if (plainDirectory < 0)
                        plainDirectory = endsLinesOnlyAtItsEnd(directory) ? 1 : 0;
                    makeSymbolKey(key, directory, plainDirectory == 1, entry.name);
                    found(std::as_const(key));
                }
        };
    // Every symbol step walks the same component tree: the tree kept from
    // the step before is read again only where it may have changed.
    return kept ? kept->walk(root, visit, error) : NPlatform::walkDirectoryTree(root, visit, error);
}

}  // namespace

bool collectSymbolKeys(std::vector<std::string>& keys, const fs::path& root,
                       NPlatform::TListingError& error, NPlatform::CKeptDirectoryTree* kept) {
    const bool walked =
        walkSymbolKeys(root, error, kept, [&keys](const std::string& key) { keys.push_back(key); });
    // Sorted names per directory and a parent before its children give the
    // keys in byte order as a rule; a name that sorts otherwise without its
    // ending, or a sibling whose name extends another's, needs the sort.
    if (!std::is_sorted(keys.begin(), keys.end()))
        std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    return walked;
}

std::string getCompsDir(const std::string& libraryName, const std::string& locationMapFile,
                        const std::string& libraryRoot) {
    return libraryDirectoryStep(libraryName, locationMapFile, libraryRoot,
                                &TORBLibrary::componentCommonPath,
                                {&NComponent::CStep::debugPrivate, "Obtaining components data: ",
                                 "Obtaining components data: problem(s) found while reading ORB "
                                 "library definition file: "});
}

bool buildSymbolList(CSymbolList& list, const fs::path& root) {
    NComponent::CStep step;
    if (!step.start() || !step.requireWdir())
        return false;
    step.open();
    step.debugPrivate("Building list of all symbols in symbol root: " +
                      NPlatform::nativeString(root));
    if (!NPlatform::isDirectoryPath(root)) {
        ORB_STEP_ERROR(step,
                       "Symbol root directory does not exist: " << NPlatform::nativeString(root));
        return false;
    }
    // A relative root stands for the directory below the current one: the
    // symbol paths are absolute whatever the caller passed.
    const fs::path absoluteRoot = NPlatform::absolutePath(root);
    // Each key becomes its entry as the walk finds it: no list of the keys
    // stands beside the entries. They are the names as listed, so they are
    // not cleaned as configured paths are.
    zon_common::symbol::CSymbolList::CListing listing(list.getLogger());
    NPlatform::TListingError error;
    if (!walkSymbolKeys(absoluteRoot, error, &NPlatform::componentTreeCache(),
                        [&listing](const std::string& key) { listing.add(key); })) {
        ORB_STEP_ERROR(step, "Symbol root directory cannot be read: "
                                 << NPlatform::nativeString(fs::path(error.path)) << ": "
                                 << NPlatform::formatSystemError(error.code, true));
        return false;
    }
    listing.moveInto(list);
    return true;
}

namespace {

/// The symbols of the catalogs as `buildSymbolList` over the catalog list
/// reads them: `read` gets the list of every catalog's file in turn.
template <class Read>
bool readCatalogSymbols(const fs::path& catalogListFile, const fs::path& catalogsDir,
                        const Read& read) {
    const std::string prefix = "Saving symbols configuration file";
    NComponent::CStep step;
    if (!step.start() || !step.requireWdir())
        return false;
    step.open();
    std::vector<std::string> catalogs;
    if (!NPlatform::isRegularFile(catalogListFile) ||
        !NComponent::readLines(catalogListFile, catalogs)) {
        ORB_STEP_ERROR(step, prefix << ": cannot read catalog list file: "
                                    << NPlatform::nativeString(catalogListFile));
        return false;
    }
    for (const std::string& catalog : catalogs) {
        const fs::path file = NComponent::joinPath(catalogsDir, catalog + SYMBOL_LIST_SUFFIX);
        // A catalog name comes from a user's list: one that would lead out of
        // the catalogs directory names no symbol list of ours. An empty line
        // is an empty name: its list is ".sym_list.caf" in that directory.
        if ((!catalog.empty() && !NComponent::isSafeRelativeName(catalog)) ||
            !NComponent::isSingleLineValue(catalog) || !NPlatform::isRegularFile(file)) {
            ORB_STEP_WARN(step, prefix << ": symbol list file not found "
                                          "for the catalog: "
                                       << catalog);
            continue;
        }
        zon_common::symbol::CSymbolListFileReader reader(&step.logger());
        if (!reader.getImpl().readFile(file.string())) {
            ORB_STEP_ERROR(step, prefix << ": cannot read the following "
                                           "symbol list file: "
                                        << NPlatform::nativeString(file));
            return false;
        }
        read(reader.getList());
    }
    return true;
}

}  // namespace

bool buildSymbolList(CSymbolList& list, const fs::path& catalogListFile,
                     const fs::path& catalogsDir) {
    return readCatalogSymbols(catalogListFile, catalogsDir,
                              [&list](const CSymbolList& read) { list.addEntries(read); });
}

bool buildSymbolListAux(CSymbolList& list, const std::string& libraryName,
                        const std::string& locationMapFile, const std::string& libraryRoot) {
    const std::string prefix = "Building list of symbols";
    NComponent::CStep step;
    if (!step.start() || !step.requireWdir())
        return false;
    step.open();
    const bool catalogSymbolsOnly = NComponent::isCatalogSymbolsOnly(step.host());
    step.debugPrivate(std::string("Building list") + (catalogSymbolsOnly
                                                          ? " of symbols referenced by catalogs"
                                                          : " of all symbols"));

    const std::string configDir = NComponent::getConfigDir(step.host());
    if (configDir.empty()) {
        step.error(prefix + ": cannot obtain path to the configuration directory.");
        return false;
    }
    std::string neutralDir;
    if (!step.neutralDirName(neutralDir, prefix + ": cannot obtain path to the "
                                                  "neutral directory: "))
        return false;
    const fs::path wdir = NComponent::toPath(NComponent::getWdir(step.host()));
    const fs::path catalogsDir = NComponent::toPath(
        NComponent::getCatalogsDir(NComponent::joinPath(wdir, neutralDir).string()));
    const fs::path catalogList = NComponent::toPath(
        NComponent::getCatalogListFile(NComponent::joinPath(wdir, configDir).string()));

    // Without "catalog symbols only" the component tree replaces what the
    // catalogs give. They are read all the same, for what reading them
    // reports and for a catalog that cannot be read, which fails the step,
    // but each catalog's entries go as soon as they are read: no step uses
    // a list that failed, and one that succeeds holds the tree's symbols
    // alone.
    if (NPlatform::isDirectoryPath(catalogsDir) && NPlatform::isRegularFile(catalogList)) {
        const bool built = catalogSymbolsOnly ? buildSymbolList(list, catalogList, catalogsDir)
                                              : readCatalogSymbols(catalogList, catalogsDir,
                                                                   [](const CSymbolList&) {});
        if (!built) {
            step.error(prefix + ": cannot build symbol lists.");
            return false;
        }
    } else if (catalogSymbolsOnly) {
        if (!NPlatform::isDirectoryPath(catalogsDir))
            ORB_STEP_ERROR(step, prefix << ": cannot find neutral catalogs directory: "
                                        << NPlatform::nativeString(catalogsDir));
        else
            ORB_STEP_ERROR(step, prefix << ": catalog list file does not exist: "
                                        << NPlatform::nativeString(catalogList));
        return false;
    }
    if (catalogSymbolsOnly)
        return true;

    const std::string compsDir = getCompsDir(libraryName, locationMapFile, libraryRoot);
    if (compsDir.empty() || !NPlatform::isDirectoryPath(NComponent::toPath(compsDir))) {
        ORB_STEP_ERROR(step, prefix << ": component path does not exist at: "
                                    << NPlatform::nativeString(NComponent::toPath(compsDir)));
        return false;
    }
    if (!buildSymbolList(list, NComponent::toPath(compsDir))) {
        step.error(prefix + ": cannot build symbol lists.");
        return false;
    }
    return true;
}

}  // namespace NOrb2RukHelpers
