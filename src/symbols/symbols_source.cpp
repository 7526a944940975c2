#include "symbols/symbols_source.h"

#include "library/orb_library_cfg.h"
#include "library/symbol_list.h"
#include "library/symbol_list_files.h"
#include "library/catalog_names.h"
#include "library/library_directory.h"
#include "platform/xml_platform.h"
#include "runtime/layout.h"
#include "runtime/misc.h"
#include "runtime/step.h"
#include "runtime/tool_environment.h"
#include "symbols/symbols_depth.h"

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

const char* const SYMBOL_DIRECTORY = "Symbol directory";
const char* const SYMBOL_FILE = "Symbol file";
const std::string_view DOT_ELEMENT_REASON =
    "it holds a \".\" or \"..\" element, which every later path reads as a directory";
const std::string_view DRIVE_ELEMENT_REASON =
    "a directory of it begins with a letter and \":\", which the converters read as a drive";
// The directories below the root name the symbol's partition, which the
// symbol configuration documents hold.
const std::string_view NOT_TEXT_REASON =
    "a directory of it is not UTF-8 text, which the symbol configuration cannot hold";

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

/// Why a symbol file's name cannot be carried; empty when it can. The name
/// of the symbol itself (the file name without its ending) names a file of
/// every later directory, so it is neither "." nor "..".
std::string_view unusableSymbolFileReason(std::string_view fileName) {
    const std::string_view reason = NComponent::uncarriableNameReason(fileName);
    if (!reason.empty())
        return reason;
    const std::string_view name = fileName.substr(0, fileName.rfind(SYMBOL_FILE_MARK));
    if (name == "." || name == "..")
        return DOT_ELEMENT_REASON;
    return {};
}

}  // namespace

namespace {

/// The reason `judge` gives for the first element of a "/"-separated path
/// it refuses; empty when it refuses none.
template <class Judge>
std::string_view firstElementReason(std::string_view path, const Judge& judge) {
    for (std::size_t begin = 0;;) {
        std::size_t end = path.find('/', begin);
        if (end == std::string_view::npos)
            end = path.size();
        const std::string_view reason = judge(path.substr(begin, end - begin));
        if (!reason.empty())
            return reason;
        if (end == path.size())
            return {};
        begin = end + 1;
    }
}

std::string_view dotElementReason(std::string_view piece) {
    return piece == "." || piece == ".." ? DOT_ELEMENT_REASON : std::string_view();
}

bool hasDotElement(std::string_view path) {
    return !firstElementReason(path, dotElementReason).empty();
}

}  // namespace

std::string_view unusableSymbolPathReason(std::string_view path) {
    const std::string_view reason = NComponent::uncarriableNameReason(path);
    if (!reason.empty())
        return reason;
    return firstElementReason(path, [](std::string_view piece) {
        const std::string_view dot = dotElementReason(piece);
        if (!dot.empty())
            return dot;
        return NComponent::isDriveLikeName(piece) ? DRIVE_ELEMENT_REASON : std::string_view();
    });
}

fs::path normalSymbolRoot(const fs::path& directory) {
    const fs::path absolute = NPlatform::absolutePath(directory);
    const std::vector<fs::path> elements(absolute.begin(), absolute.end());
    // The part up to the last ".." is resolved as the file system resolves
    // it, through whatever links it holds, as a walk of the path does; the
    // rest is only cleared of "." elements, so that a directory written
    // without them keeps its names.
    std::size_t parents = 0;
    for (std::size_t i = 0; i < elements.size(); ++i)
        if (elements[i] == "..")
            parents = i + 1;
    fs::path normal;
    std::size_t next = 0;
    if (parents != 0) {
        fs::path prefix;
        for (std::size_t i = 0; i < parents; ++i)
            prefix /= elements[i];
        boost::system::error_code error;
        const fs::path resolved = fs::canonical(prefix, error);
        if (!error) {
            normal = resolved;
            next = parents;
        }
    }
    for (; next < elements.size(); ++next) {
        const fs::path& element = elements[next];
        if (element == "." || element.empty())
            continue;
        if (element == "..") {
            // Where the file system cannot say, the element above goes.
            if (normal.has_relative_path())
                normal = normal.parent_path();
            continue;
        }
        normal /= element;
    }
    return normal;
}

namespace {

/// The walk behind both forms of the component tree's symbols: `found`
/// gets the key of every symbol file below `root` (a file of `root` itself
/// is no symbol), in the order of the walk; one set of files gives its key
/// once per file. A directory or a symbol whose name no later step can carry
/// goes to `skipped` (what, name, reason), a directory once; it is left out
/// when that answers true.
template <class Found, class Skipped>
bool walkSymbolKeys(const fs::path& root, NPlatform::TListingError& error,
                    NPlatform::CKeptDirectoryTree* kept, Found found, Skipped skipped) {
    std::string key;
    const std::size_t rootLength = root.string().size();
    const NPlatform::TDirectoryVisitor visit =
        [&key, &found, &skipped, rootLength](
            const std::string& directory, std::size_t depth,
            const std::vector<NPlatform::TDirectoryEntry>& entries) {
            if (depth == 0)
                return;
            // The directory's path is scanned only where it holds a symbol: in
            // a deep chain of directories the scans would grow with the depth.
            int plainDirectory = -1;
            for (const NPlatform::TDirectoryEntry& entry : entries) {
                if (entry.kind != NPlatform::EEntryKind::FILE || !isSymbolFileName(entry.name))
                    continue;
                if (plainDirectory < 0) {
                    std::string_view reason = unusableSymbolPathReason(directory);
                    if (reason.empty() && !NXmlPlatform::isXmlText(directory.substr(
                                              std::min(rootLength, directory.size()))))
                        reason = NOT_TEXT_REASON;
                    if (!reason.empty() && skipped(SYMBOL_DIRECTORY, directory, reason))
                        return;
                    plainDirectory = endsLinesOnlyAtItsEnd(directory) ? 1 : 0;
                }
                const std::string_view reason = unusableSymbolFileReason(entry.name);
                if (!reason.empty() && skipped(SYMBOL_FILE, directory + "/" + entry.name, reason))
                    continue;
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
    const bool walked = walkSymbolKeys(
        root, error, kept, [&keys](const std::string& key) { keys.push_back(key); },
        [](const char*, const std::string&, std::string_view) { return false; });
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
    // symbol paths are absolute and normal whatever the caller passed, and
    // their levels are those that the configuration counts on the root.
    const fs::path absoluteRoot = normalSymbolRoot(root);
    // Each key becomes its entry as the walk finds it: no list of the keys
    // stands beside the entries. They are the names as listed, so they are
    // not cleaned as configured paths are.
    zon_common::symbol::CSymbolList::CListing listing(list.getLogger());
    NPlatform::TListingError error;
    if (!walkSymbolKeys(
            absoluteRoot, error, &NPlatform::componentTreeCache(),
            [&listing](const std::string& key) { listing.add(key); },
            [&step](const char* what, const std::string& name, std::string_view reason) {
                step.error(NComponent::skippedNameMessage(what, name, reason));
                return true;
            })) {
        ORB_STEP_ERROR(step, "Symbol root directory cannot be read: "
                                 << NPlatform::nativeString(fs::path(error.path)) << ": "
                                 << NPlatform::formatSystemError(error.code, true));
        return false;
    }
    listing.moveInto(list);
    return true;
}

namespace {

/// Whether every name by which the catalog's parts use the symbol is a name
/// below its container: no "." or ".." element.
bool areCatalogSymbolNamesRelative(const zon_common::symbol::CSymbolEntry& entry) {
    for (NComponent::CJxfSymbolIterator it =
             NComponent::CJxfSymbolIterator::begin(entry, "*", "*", "*", "*");
         it.isValid(); NComponent::CJxfSymbolIterator::next(it))
        if (hasDotElement(it.symbol->getValue(0)))
            return false;
    return true;
}

/// The list of a catalog's symbols as the steps take it: each path made
/// absolute and normal as the component tree's are, and a path that no
/// later step can carry reported and left out. A converter writes the
/// paths from the catalog's lines and the location map as they stand.
CSymbolList& checkedCatalogSymbols(NComponent::CStep& step, const std::string& catalog,
                                   CSymbolList& list) {
    bool changed = false;
    for (const zon_common::symbol::CSymbolEntry& entry : list) {
        const std::string_view path = entry.getPathView();
        if (path.empty() || path.front() != '/' || !unusableSymbolPathReason(path).empty()) {
            changed = true;
            break;
        }
    }
    if (!changed)
        return list;
    std::list<zon_common::symbol::CSymbolEntry> entries = list.takeEntries();
    for (; !entries.empty(); entries.pop_front()) {
        zon_common::symbol::CSymbolEntry& entry = entries.front();
        zon_common::JXFHandler::JXFNode* root = entry.getRoot();
        if (!root) {
            list.addEntry(std::move(entry));
            continue;
        }
        const std::string path = entry.getPath();
        // The characters are judged before the path is made normal, and the
        // symbol's name as the catalog's lines give it: its "." and ".."
        // elements would lead elsewhere. Those of the directory come from
        // the location map and go, as a walk resolves them.
        std::string_view reason = NComponent::uncarriableNameReason(path);
        if (reason.empty() && !areCatalogSymbolNamesRelative(entry))
            reason = DOT_ELEMENT_REASON;
        std::string normal;
        if (reason.empty()) {
            normal = normalSymbolRoot(fs::path(path)).string();
            const auto split = splitSymbolPath(normal);
            reason = unusableSymbolPathReason(split.first);
        }
        if (!reason.empty()) {
            step.error(
                NComponent::skippedNameMessage("Symbol of catalog " + catalog, path, reason));
            continue;
        }
        if (normal != path)
            root->setValue(0, normal);
        list.addEntry(std::move(entry));
    }
    return list;
}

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
    // A catalog name comes from a user's list: it is judged as every catalog
    // step judges it, so that a catalog those steps skip (one that leads out
    // of the catalogs directory, that another path would read as another
    // catalog's, or whose files another listed catalog writes) brings no
    // symbols, not even those of an earlier run's list. An empty line is an
    // empty name: its list is ".sym_list.caf" in that directory.
    NComponent::CCatalogTargets targets;
    for (const std::string& catalog : catalogs) {
        const std::string reason = NComponent::catalogNameReason(catalog);
        std::string earlier, target;
        if (!reason.empty()) {
            step.error(NComponent::skippedNameMessage(prefix + ": catalog", catalog, reason));
            continue;
        }
        if (!targets.add(catalog, earlier, target)) {
            step.error(
                NComponent::CCatalogTargets::collisionMessage(prefix, catalog, earlier, target));
            continue;
        }
        const fs::path file = NComponent::joinPath(catalogsDir, catalog + SYMBOL_LIST_SUFFIX);
        if (!NPlatform::isRegularFile(file)) {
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
        read(checkedCatalogSymbols(step, catalog, reader.getList()));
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
