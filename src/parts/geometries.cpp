#include "parts/geometries.h"

#include "library/config_technology.h"
#include "library/orb_library_cfg.h"
#include "library/library_directory.h"
#include "parts/central_library.h"
#include "runtime/misc.h"
#include "runtime/step.h"

#include <boost/filesystem/operations.hpp>

#include <map>
#include <string>

namespace fs = boost::filesystem;

namespace {

const char* const GEOM_PATH_SETTING = "geom path";
const char* const DEFAULT_TECHNOLOGY = "default";

// The empty text is refused before the file system is asked, because "" stands for "no directory"
// both in the host setting and in the result of getGeomsDir.
bool isDirectory(const std::string& path) {
    return !path.empty() && NPlatform::isDirectoryPath(NComponent::toPath(path));
}

/// The forward-slash form of a directory without separators at its end, so
/// that "root/" and "root" give the same container names.
std::string withoutTrailingSeparators(std::string path) {
    // Backslashes are turned first, so the loop below has one separator to look for: "root\geoms\"
    // becomes "root/geoms/" and then "root/geoms".
    for (char& c : path)
        if (c == '\\')
            c = '/';
    // The size test keeps a lone "/" whole; without it the file system root would shrink to an
    // empty text.
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

const char* const GEOMETRY_DIRECTORY = "Building list of geometry containers: geometry directory";

/// Why a directory below the geometry root cannot be a container: a name no
/// later step carries unchanged, one Lorvane reads as a drive, or one that
/// the technology containers file (XML) cannot hold.
std::string geometryDirectoryReason(const std::string& name) {
    const std::string_view uncarriable = NComponent::uncarriableNameReason(name);
    if (!uncarriable.empty())
        return std::string(uncarriable);
    if (NComponent::isDriveLikeName(name))
        return "it reads as a drive to the converters";
    if (!NXmlPlatform::isXmlText(name))
        return "it is not UTF-8 text, which the technology containers file cannot hold";
    return std::string();
}

}  // namespace

namespace NOrb2RukHelpers {

std::string getGeomsDir(const std::string& libraryName, const std::string& locationMapFile,
                        const std::string& libraryRoot) {
    // The member pointer selects which directory of the evaluated library comes back; the lookup
    // itself is shared and opens a step of its own.
    return libraryDirectoryStep(
        libraryName, locationMapFile, libraryRoot, &TORBLibrary::geomCommonPath,
        {&NComponent::CStep::info,
         "Obtaining geoms data: ", "Errors found while reading ORB library definition file: "});
}

bool buildGeometryContainerList(std::list<std::string>& containers,
                                const std::string& geometryRoot) {
    // Goes on without a translation logger: its messages then reach the
    // private logger only.
    NComponent::CStep step;
    step.start();
    step.open();
    step.debugPrivate("Building list of geometry containers");
    if (!isDirectory(geometryRoot)) {
        ORB_STEP_ERROR(step, "Geometry base directory does not exist: "
                                 << NPlatform::nativeString(NComponent::toPath(geometryRoot)));
        return false;
    }
    // The listing gives absolute paths below the absolute root; the names are
    // what follows the root and its separator.
    const std::string root = withoutTrailingSeparators(
        NPlatform::absolutePath(NComponent::toPath(geometryRoot)).generic_string());
    std::list<std::string> directories;
    NPlatform::TListingError error;
    if (!NMisc::getSubdirectories(directories, root, error)) {
        ORB_STEP_ERROR(step, "Geometry base directory cannot be read: "
                                 << NPlatform::nativeString(fs::path(error.path)) << ": "
                                 << NPlatform::formatSystemError(error.code, true));
        return false;
    }
    // The listed names are the file system's own: a backslash in one is part
    // of the name, not a separator, and every later path would read it as one.
    // Each name is judged here, in the listing's order (a directory before
    // the ones below it, siblings in byte order), so that the containers
    // file holds only names every later step carries unchanged.
    const std::string prefix = root == "/" ? root : root + "/";
    std::map<std::string, std::string> partitions;  // cell partition -> directory
    for (const std::string& path : directories) {
        const std::string name =
            path.compare(0, prefix.size(), prefix) == 0 ? path.substr(prefix.size()) : path;
        const std::string reason = geometryDirectoryReason(name);
        if (!reason.empty()) {
            step.error(NComponent::skippedNameMessage(GEOMETRY_DIRECTORY, name, reason));
            continue;
        }
        // "smd/fine_pitch" and "smd_fine_pitch" both become the cell
        // partition "smd_fine_pitch": the first keeps it.
        const std::string partition = cellPartitionName(name);
        const auto owner = partitions.emplace(partition, name);
        if (!owner.second) {
            step.error(NComponent::skippedNameMessage(
                GEOMETRY_DIRECTORY, name,
                "it becomes the cell partition \"" + partition + "\" as geometry directory \"" +
                    owner.first->second + "\" does, which is kept"));
            continue;
        }
        containers.push_back(name);
    }
    return true;
}

}  // namespace NOrb2RukHelpers

namespace NComponent {

bool obtainOrbGeomPath(const std::string& libraryName, const std::string& locationMapFile,
                       const std::string& libraryRoot) {
    const std::string prefix = "Obtaining ORB library geometry path";
    CStep step;
    if (!step.start() || !step.requireWdir() || !step.requireLibLoc())
        return false;
    step.open();
    step.debugPrivate(prefix);
    const std::string directory =
        NOrb2RukHelpers::getGeomsDir(libraryName, locationMapFile, libraryRoot);
    // Covers both a failed lookup, which arrives as "", and a directory that is configured but
    // absent. The setting is emptied so that a path stored by an earlier call cannot be taken for
    // this library's; createDefaultContainerFile then stops at its own directory test.
    if (!isDirectory(directory)) {
        step.host().setValue(GEOM_PATH_SETTING, "");
        ORB_STEP_ERROR(step, prefix << ": path does not exist at: " << directory);
        return false;
    }
    const std::string native = NPlatform::nativeString(toPath(directory));
    step.host().setValue(GEOM_PATH_SETTING, native);
    step.debugPrivate(prefix + ": path has been set to: " + native);
    return true;
}

bool createDefaultContainerFile(const std::string&, const std::string&, const std::string&) {
    using namespace NConfig::NGeom::NTechnology;
    CStep step;
    if (!step.start() || !step.requireWdir() || !step.requireLibLoc())
        return false;
    step.open();
    step.debugPrivate("Creating default geometry container file for ORB geometry root.");
    const std::string configName = getConfigDir(step.host());
    if (configName.empty()) {
        ORB_STEP_LOG(step, zon_common::log4zon::LVL_FATAL,
                     "Cannot obtain path to the configuration directory.");
        return false;
    }
    const fs::path configDir = joinPath(toPath(getWdir(step.host())), configName);

    CTechnologyParser technologies;
    technologies.setLogger(step.privateLog());
    const TTechnology technology =
        findTechnology(technologies, getTechnologyListFile(configDir), DEFAULT_TECHNOLOGY);
    if (technology.id.empty()) {
        ORB_STEP_ERROR(step,
                       "Cannot obtain data for technology id: \"" << DEFAULT_TECHNOLOGY << "\"");
        return false;
    }

    const fs::path containerFile = getContainerFile(configDir, technology.container_def_file);
    CTechnologyContainerParser containers;
    containers.setLogger(step.privateLog());
    boost::system::error_code error;
    if (fs::exists(containerFile, error)) {
        if (!containers.parse(containerFile)) {
            ORB_STEP_LOG(step, zon_common::log4zon::LVL_FATAL,
                         "Cannot load technology containers file: '"
                             << NPlatform::nativeString(containerFile) << "'.");
            return false;
        }
        // Adding the containers path to a document of another root would
        // give it a second top-level element: no reader takes that file.
        if (!containers.hasRoot()) {
            ORB_STEP_ERROR(step,
                           "Technology containers file does not have the root element \"zon\": '"
                               << NPlatform::nativeString(containerFile) << "'.");
            return false;
        }
    } else {
        containers.createEmpty();
    }

    const std::string geometryRoot = step.host().getValue(GEOM_PATH_SETTING);
    if (!isDirectory(geometryRoot))
        return false;
    std::list<std::string> names;
    if (!NOrb2RukHelpers::buildGeometryContainerList(names, geometryRoot))
        return false;
    if (names.empty())
        ORB_STEP_WARN(step, "There are no geometry containers (subdirectories) in geometry root: '"
                                << geometryRoot << "'.");

    containers.removeContainers(DEFAULT_TECHNOLOGY);
    containers.addContainers(DEFAULT_TECHNOLOGY);
    for (const std::string& name : names)
        containers.addContainer(DEFAULT_TECHNOLOGY, name, "");
    if (!containers.save(containerFile, step.privateLog())) {
        ORB_STEP_LOG(step, zon_common::log4zon::LVL_FATAL,
                     "Cannot save technology containers file: '"
                         << NPlatform::nativeString(containerFile) << "'.");
        return false;
    }
    return true;
}

}  // namespace NComponent
