#include "parts/geometries.h"

#include "library/config_technology.h"
#include "library/orb_library_cfg.h"
#include "library/library_directory.h"
#include "runtime/misc.h"
#include "runtime/step.h"

#include <boost/filesystem/operations.hpp>

namespace fs = boost::filesystem;

namespace {

const char* const GEOM_PATH_SETTING = "geom path";
const char* const DEFAULT_TECHNOLOGY = "default";

bool isDirectory(const std::string& path) {
    return !path.empty() && NPlatform::isDirectoryPath(NComponent::toPath(path));
}

/// The forward-slash form of a directory without separators at its end, so
/// that "root/" and "root" give the same container names.
std::string withoutTrailingSeparators(std::string path) {
    for (char& c : path)
        if (c == '\\')
            c = '/';
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

}  // namespace

namespace NOrb2RukHelpers {

std::string getGeomsDir(const std::string& libraryName, const std::string& locationMapFile,
                        const std::string& libraryRoot) {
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
    // of the name, not a separator.
    const std::string prefix = root == "/" ? root : root + "/";
    for (const std::string& path : directories)
        containers.push_back(
            path.compare(0, prefix.size(), prefix) == 0 ? path.substr(prefix.size()) : path);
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
    for (const std::string& name : names) {
        // A name with a control character or bytes that are not UTF-8 would
        // make the file no XML; its directory gets no container.
        if (!NXmlPlatform::isXmlText(name)) {
            ORB_STEP_WARN(step,
                          "Geometry directory name cannot be written to the technology containers "
                          "file, container skipped: '"
                              << name << "'.");
            continue;
        }
        containers.addContainer(DEFAULT_TECHNOLOGY, name, "");
    }
    if (!containers.save(containerFile, step.privateLog())) {
        ORB_STEP_LOG(step, zon_common::log4zon::LVL_FATAL,
                     "Cannot save technology containers file: '"
                         << NPlatform::nativeString(containerFile) << "'.");
        return false;
    }
    return true;
}

}  // namespace NComponent
