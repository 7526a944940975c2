#include "parts/check_orb_cfg.h"

#include "library/korm_general.h"
#include "library/orb_library_cfg.h"
#include "library/library_directory.h"
#include "parts/catalogs_mapping.h"
#include "runtime/log4zon.h"
#include "runtime/misc.h"
#include "runtime/orb2ruk_impl.h"
#include "runtime/services.h"
#include "runtime/step.h"

#include <boost/filesystem/path.hpp>
#include <boost/regex.hpp>

#include <ostream>

namespace fs = boost::filesystem;

namespace {

const char* const LISTING = "Obtaining catalog list";
// Selects the files while the directory is read; the expression below has the same shape plus a
// group that yields the catalog name. The two must be changed together, or files would be picked
// up whose name cannot be extracted.
const char* const CATALOG_ATTRIBUTE_FILE_PATTERN = ".+\\.tvx_catalog\\.attr$";
// <catalog>.tvx_catalog.attr
const boost::regex CATALOG_ATTRIBUTE_FILE_NAME("(.+)\\.tvx_catalog\\.attr$");

// Callers hand over a directory, since the file name is fixed; the result is not tested for
// existence here, so a missing file comes out as a read failure.
fs::path definitionFileOf(const std::string& definitionDirectory) {
    return NComponent::joinPath(NComponent::toPath(definitionDirectory),
                                NOrb2RukHelpers::ORB_LIBRARY_DEFINITION_FILE_NAME);
}

/// Evaluates the library the way the steps of a Lua call do: the library
/// location must be set (its error goes to the translation logger only), and
/// it is the root that the evaluation tests the common directories against.
bool evaluateForStep(NOrb2RukHelpers::TORBLibrary& library, const std::string& libraryName,
                     const std::string& locationMapFile, const fs::path& definitionFile, bool dump,
                     NComponent::CStep& step) {
    // Callers have opened the step by now, so a missing library location ends the evaluation
    // before either input file is read.
    if (!step.requireLibLoc())
        return false;
    const fs::path libraryRoot = NComponent::toPath(NComponent::getLibLoc(step.host()));
    return NOrb2RukHelpers::evaluateORBLibrary(library, NComponent::toPath(locationMapFile),
                                               definitionFile, libraryName, dump, libraryRoot,
                                               step.logger());
}

/// The catalog directory lookup inside a step that has its loggers already.
/// A library whose catalog paths name no directory (a relative hard pathname
/// read from another current directory, say) evaluates without a message and
/// gives no common directory: that is said here, once for the three steps
/// that list or convert the catalogs, and they answer "" in its place.
std::string catalogDirForStep(const std::string& libraryName, const std::string& locationMapFile,
                              const std::string& definitionDirectory, NComponent::CStep& step) {
    bool evaluated = false;
    const std::string directory = NOrb2RukHelpers::libraryDirectoryForStep(
        step, libraryName, locationMapFile, definitionDirectory,
        &NOrb2RukHelpers::TORBLibrary::catalogCommonPath,
        {&NComponent::CStep::debugPrivate, "Obtaining catalog directory: ",
         "Obtaining catalog directory: problem(s) found while reading ORB library definition "
         "file: "},
        &evaluated);
    if (!evaluated)
        return std::string();
    if (directory.empty()) {
        ORB_STEP_ERROR(step, "Obtaining catalog directory: the catalog paths of library "
                                 << libraryName << " name no existing directory, so it has no "
                                 << "common catalog directory (location map: " << locationMapFile
                                 << ")");
        return std::string();
    }
    if (!NPlatform::isDirectoryPath(NComponent::toPath(directory))) {
        ORB_STEP_ERROR(step, "Obtaining catalog directory: common catalog directory of library "
                                 << libraryName << " is not a directory: " << directory);
        return std::string();
    }
    return directory;
}

}  // namespace

namespace NComponent {

// The libraries read are dropped on return: the call serves for its verdict and for what the
// reader logs with dumping switched on.
bool checkORBLibraryDefinitionFile(const std::string& definitionDirectory) {
    CStep step;
    // The short circuit matters: the working directory check needs a started step, and a failure
    // of either returns before the step is opened.
    if (!step.start() || !step.requireWdir())
        return false;
    step.open();

    const fs::path definitionFile = definitionFileOf(definitionDirectory);
    NOrb2RukHelpers::TORBLibraryDefinitionFileLibraries libraries;
    if (!NOrb2RukHelpers::readORBLibraryDefinition(libraries, definitionFile, true,
                                                   step.logger())) {
        ORB_STEP_ERROR(step, "Errors found while reading ORB library definition file: "
                                 << NPlatform::nativeString(definitionFile));
        return false;
    }
    return true;
}

bool checkTvxLocationMap(const std::string& locationMapFile) {
    CStep step;
    if (!step.start() || !step.requireWdir())
        return false;
    step.open();

    KormGeneral::TLocationMap entries;
    // The overload with a logger keeps the messages in the step already open; the one with three
    // arguments would start a second step for the same call.
    if (!KormGeneral::readLocationMap(entries, toPath(locationMapFile), true, step.logger())) {
        ORB_STEP_ERROR(step, "Errors found while reading location map file: " << locationMapFile);
        return false;
    }
    ORB_STEP_INFO(step, "Location map file paths:");
    // An entry pairs a soft prefix with its list of hard pathnames. A prefix with two pathnames
    // gives three lines, and one with none gives just its prefix line.
    for (const KormGeneral::TLocationMapEntry& entry : entries) {
        ORB_STEP_INFO(step, "    Soft prefix: " << entry.first);
        for (const std::string& pathname : entry.second)
            ORB_STEP_INFO(step, "        Hard pathname: " << pathname);
    }
    return true;
}

bool checkORBLibrary(const std::string& libraryName, const std::string& locationMapFile,
                     const std::string& definitionDirectory) {
    CStep step;
    if (!step.start() || !step.requireWdir())
        return false;
    step.open();

    const fs::path definitionFile = definitionFileOf(definitionDirectory);
    NOrb2RukHelpers::TORBLibrary library;
    // Whatever went wrong, the user is pointed at the definition file; the
    // evaluation's own messages stand before this one.
    if (!evaluateForStep(library, libraryName, locationMapFile, definitionFile, true, step)) {
        ORB_STEP_ERROR(step, "Errors found while reading ORB library definition file: "
                                 << NPlatform::nativeString(definitionFile));
        return false;
    }
    return true;
}

// An empty string means failure, whereas a readable definition file without libraries still gives
// a handle, to an empty list. Callers have to keep the two apart.
std::string getORBLibraryList(const std::string& definitionDirectory) {
    CStep step;
    if (!step.start() || !step.requireWdir())
        return std::string();
    step.open();

    const fs::path definitionFile = definitionFileOf(definitionDirectory);
    ORB_STEP_INFO(step,
                  "Obtaining ORB library list from: " << NPlatform::nativeString(definitionFile));
    NOrb2RukHelpers::TORBLibraryDefinitionFileLibraries libraries;
    if (!NOrb2RukHelpers::readORBLibraryDefinition(libraries, definitionFile, false,
                                                   step.logger())) {
        ORB_STEP_ERROR(step,
                       "Evaluating ORB Library: errors found while reading ORB library definition "
                       "file: "
                           << definitionFile.generic_string());
        return std::string();
    }
    // The list is registered after the file has been read in full, so a failed read leaves nothing
    // in the registry. The names keep the order in which the reader delivered the libraries.
    CListRegistry registry;
    const std::string rid = registry.create<T1DList>();
    T1DList* names = registry.get<T1DList>(rid);
    for (const NOrb2RukHelpers::TORBLibraryDefinitionFileLibrary& library : libraries)
        names->push_back(library.name);
    return rid;
}

std::string getCatalogList(const std::string& libraryName, const std::string& locationMapFile,
                           const std::string& definitionDirectory) {
    CStep step;
    if (!step.start() || !step.requireWdir())
        return std::string();
    step.open();

    // Several catalog directories give their common parent here, and only
    // the attribute files directly in it are listed.
    const std::string catalogDir =
        catalogDirForStep(libraryName, locationMapFile, definitionDirectory, step);
    if (catalogDir.empty())
        return std::string();

    // The directory is read before a list is registered: a directory that
    // cannot be listed gives no handle and must not leave an orphaned list
    // behind.
    T1DList catalogs;
    NPlatform::TListingError error;
    NMisc::CFilteredDirIterator it(catalogDir, CATALOG_ATTRIBUTE_FILE_PATTERN, false, true, error);
    if (error) {
        ORB_STEP_ERROR(step, LISTING << ": cannot read catalog directory: "
                                     << NPlatform::nativeString(fs::path(error.path)) << ": "
                                     << NPlatform::formatSystemError(error.code, true));
        return std::string();
    }
    // A name no later step can carry, or one that would write another
    // listed catalog's files, is said here and never reaches the list.
    CCatalogTargets targets;
    for (; !it.atEnd(); ++it) {
        const std::string leaf = fs::path(it.getPath()).filename().string();
        boost::smatch match;
        if (!boost::regex_match(leaf, match, CATALOG_ATTRIBUTE_FILE_NAME))
            continue;
        const std::string name = match[1].str();
        const std::string reason = catalogNameReason(name);
        if (!reason.empty()) {
            step.error(skippedNameMessage(std::string(LISTING) + ": catalog", name, reason));
            continue;
        }
        std::string earlier, target;
        if (!targets.add(name, earlier, target)) {
            step.error(CCatalogTargets::collisionMessage(LISTING, name, earlier, target));
            continue;
        }
        catalogs.push_back(name);
    }
    CListRegistry registry;
    const std::string rid = registry.create<T1DList>();
    registry.get<T1DList>(rid)->swap(catalogs);
    return rid;
}

bool saveCatalogList(const std::string& rid) {
    const std::string prefix = "Saving catalog list to file";
    CStep step;
    if (!step.start() || !step.requireWdir())
        return false;
    step.open();
    step.debugPrivate("Saving catalog list.");

    const std::string wdir = getWdir(step.host());
    const std::string configName = getConfigDir(step.host());
    if (configName.empty()) {
        ORB_STEP_ERROR(step, prefix << ": cannot obtain path to the configuration "
                                       "directory.");
        return false;
    }
    CListRegistry registry;
    const T1DList* catalogs = registry.get<T1DList>(rid);
    if (!catalogs) {
        ORB_STEP_ERROR(step, prefix << ": unknown RID.");
        return false;
    }
    // The list the user edited is where its names enter: each name no later
    // step can carry (a line end or NUL would even split it into further
    // catalog names for every step that reads the file back) and each that
    // would write an earlier item's files is said, and the file is left as
    // it was, so that a list the user still has to mend never replaces one.
    bool valid = true;
    CCatalogTargets targets;
    for (T1DList::size_type i = 0; i < catalogs->size(); ++i) {
        const std::string& name = (*catalogs)[i];
        const std::string reason = catalogNameReason(name);
        std::string earlier, target;
        if (!reason.empty()) {
            step.error(skippedNameMessage(prefix + ": catalog", name, reason));
            valid = false;
        } else if (!targets.add(name, earlier, target)) {
            step.error(CCatalogTargets::collisionMessage(prefix, name, earlier, target));
            valid = false;
        }
    }
    if (!valid)
        return false;

    const fs::path file = toPath(getCatalogListFile(joinPath(toPath(wdir), configName).string()));
    boost::system::error_code writeError;
    bool opened = false;
    const bool written = NPlatform::writeFileReplacing(
        file,
        [&](std::ostream& out) {
            opened = true;
            for (const std::string& name : *catalogs)
                out << name << '\n';
            return static_cast<bool>(out);
        },
        &writeError);
    if (!written) {
        if (!opened)
            ORB_STEP_ERROR(step, prefix << ": cannot open file for writing: "
                                        << NPlatform::nativeString(file));
        else
            ORB_STEP_ERROR(step, prefix << ": cannot write file: " << NPlatform::nativeString(file)
                                        << ". " << NPlatform::formatSystemError(writeError, true));
        return false;
    }
    return true;
}

namespace KormGeneral {

// For callers that have no step of their own; the logger passed on belongs to the local step, so
// it is used just for the duration of this call.
bool readLocationMap(TLocationMap& entries, const fs::path& file, bool verbose) {
    CStep step;
    if (!step.start() || !step.requireWdir())
        return false;
    step.open();
    return readLocationMap(entries, file, verbose, step.logger());
}

}  // namespace KormGeneral

namespace MappingFile {

bool readMappingFile(MappingFile& result, const fs::path& file) {
    // Outside a started component there is no host to log to.
    if (!g_pComponent) {
        // Both logger pointers are null here, which lets the same reader serve without a
        // component.
        zon_common::log4zon::Log4Cxx logger{log4cxx::LoggerPtr(), log4cxx::LoggerPtr()};
        return readMappingFile(result, file, logger);
    }
    // Goes on without a translation logger: its messages then reach the
    // private logger only.
    CStep step;
    // The result is ignored on purpose, and there is no working directory check either, so a
    // mapping file can be read where the other entry points would give up.
    step.start();
    step.open();
    step.debugPrivate("Reading mapping file: " + NPlatform::nativeString(file));
    return readMappingFile(result, file, step.logger());
}

}  // namespace MappingFile

}  // namespace NComponent

namespace NOrb2RukHelpers {

// Opens a step around the lookup for outside callers; getCatalogList calls the inner helper
// directly because it already has a step.
std::string getCatalogDir(const std::string& libraryName, const std::string& locationMapFile,
                          const std::string& definitionDirectory) {
    NComponent::CStep step;
    if (!step.start() || !step.requireWdir())
        return std::string();
    step.open();
    return catalogDirForStep(libraryName, locationMapFile, definitionDirectory, step);
}

bool readORBLibraryDefinition(TORBLibraryDefinitionFileLibraries& libraries, const fs::path& file,
                              bool dump) {
    NComponent::CStep step;
    if (!step.start() || !step.requireWdir())
        return false;
    step.open();
    // The logger argument selects the overload that does the reading; without it this call would
    // resolve to this very function and recurse without end.
    return readORBLibraryDefinition(libraries, file, dump, step.logger());
}

bool evaluateORBLibrary(TORBLibrary& library, const fs::path& locationMapFile,
                        const fs::path& definitionFile, const std::string& libraryName, bool dump) {
    NComponent::CStep step;
    // The library location is checked before the step is opened, unlike in evaluateForStep, whose
    // callers have opened theirs. It must be set because the host's value becomes the library root
    // below.
    if (!step.start() || !step.requireWdir() || !step.requireLibLoc())
        return false;
    step.open();
    const fs::path libraryRoot = NComponent::toPath(NComponent::getLibLoc(step.host()));
    // The root and the logger make this the overload that evaluates; the outcome is passed back
    // unchanged, with no closing message such as checkORBLibrary adds.
    return evaluateORBLibrary(library, locationMapFile, definitionFile, libraryName, dump,
                              libraryRoot, step.logger());
}

}  // namespace NOrb2RukHelpers
