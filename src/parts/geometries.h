/// The geometry side of the target library: the source library's geometry
/// directory kept as the host setting "geom path", and the containers of the
/// technology "default" made from the directories below it.
#pragma once

#include <list>
#include <string>

namespace NComponent {

/// obtain_orb_geom_path(library name, location map file, library root):
/// stores the library's geometry directory as "geom path" ("" when it has none).
bool obtainOrbGeomPath(const std::string& libraryName, const std::string& locationMapFile,
                       const std::string& libraryRoot);

/// create_default_container(_, _, _): rebuilds the containers of technology
/// "default" in its container file, one per directory below "geom path".
/// The three texts are accepted for the flow scripts' sake and not read.
bool createDefaultContainerFile(const std::string&, const std::string&, const std::string&);

}  // namespace NComponent

namespace NOrb2RukHelpers {

/// The common directory of the library's geometry entries; "" on failure.
std::string getGeomsDir(const std::string& libraryName, const std::string& locationMapFile,
                        const std::string& libraryRoot);

/// Appends the container name of every directory below `geometryRoot`: its
/// path relative to the root with "/" between levels, parents before their
/// children. False when the root is not a directory.
bool buildGeometryContainerList(std::list<std::string>& containers,
                                const std::string& geometryRoot);

}  // namespace NOrb2RukHelpers
