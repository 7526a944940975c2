/// The environment of the source system's converters: where that system is
/// installed, and the variables a process starter gets before such a tool runs.
#pragma once

#include "runtime/log4zon.h"
#include "runtime/run_program.h"
#include "runtime/services.h"

#include <string>

namespace NComponent {

/// Between the entries of a search-path variable on this platform.
extern const std::string PATH_LIST_SEPARATOR;  // ":"

/// The installation path joined with the TVX_HOME directory name; "" when the
/// host refuses either.
std::string getKormTvxHome(const TPlatformServices& services);

/// The installation path joined with "NEB_HOME"; "" when the host refuses.
std::string getKormNebHome(const TPlatformServices& services);

/// Everything the catalog converter needs. False, after "Cannot obtain
/// platform." or a missing home, before anything is set.
bool setKormEnvironment(NMisc::CRunProgram& starter, const TPlatformServices& services,
                        zon_common::log4zon::ILogger& logger);

/// The source-system part only (no NEB variables, no ignore flag).
bool setKormTvxEnvironment(NMisc::CRunProgram& starter, const TPlatformServices& services,
                           zon_common::log4zon::ILogger& logger);

/// The variable-setting parts of the two above; they do not fail.
bool setKormVariables(NMisc::CRunProgram& starter, int platform, const std::string& tvxHome,
                      const std::string& nebHome);
bool setKormTvxVariables(NMisc::CRunProgram& starter, int platform, const std::string& tvxHome);

/// On platform 2, the "bin" and "usr\X11R6\bin" directories below
/// TAVRIX_WIN_ROOT in front of PATH. A root that is not set or not absolute
/// adds nothing (a warning to the starter's logger instead): relative entries
/// would make the tool search wherever it happens to run.
bool setWinRootPaths(NMisc::CRunProgram& starter, int platform);

/// The host setting "catalog symbols only", trimmed, equals "1".
bool isCatalogSymbolsOnly(const TPlatformServices& services);

}  // namespace NComponent
