/*
 * Prepares a process starter for the source system's converters. The platform number and the
 * installation homes come from the host first; only then are the homes converted to quoted Unix or
 * Windows paths and written into the starter's variables. PATH is built by pushing to its front,
 * so the order of the calls is the search order reversed: what is pushed last is searched first.
 */
#include "runtime/tool_environment.h"

#include "runtime/misc.h"

namespace NComponent {

const std::string PATH_LIST_SEPARATOR = ":";

namespace {

const char* const PATH_VARIABLE = "PATH";
const char* const WIN_ROOT_VARIABLE = "TAVRIX_WIN_ROOT";

// The host writes its answer through an untyped pointer, so this may only be used for services
// whose result is a `std::string`.
bool request(const TPlatformServices& services, const std::string& service, std::string& text) {
    return services.request(service, nullptr, &text);
}

/// Steps 1 and 2 shared by both environments: the platform and the TVX home.
bool obtainPlatformAndTvxHome(const TPlatformServices& services,
                              zon_common::log4zon::ILogger& logger, int& platform,
                              std::string& tvxHome) {
    platform = 0;
    // Zero and negative numbers count as no platform, just like a refusal.
    if (!getPlatform(services, platform) || platform < 1) {
        logger(zon_common::log4zon::LVL_ERROR, "Cannot obtain platform.");
        return false;
    }
    tvxHome = getKormTvxHome(services);
    if (tvxHome.empty()) {
        logger(zon_common::log4zon::LVL_ERROR, "Cannot obtain KORM's TVX_HOME directory.");
        return false;
    }
    return true;
}

void setTvxHomeVariables(NMisc::CRunProgram& starter, const std::string& t) {
    starter.replaceVariable("TVX_HOME", t);
    // `t` arrives in the quoted Unix form; this variable gets the same directory converted to the
    // Windows form.
    starter.replaceVariable("TVX_HOMEKR", toWindowsPathQuoted(t, true));
}

// The second push lands before the first. With `t` as "/s", PATH starts
// "/s/lib:/s/shared/lib:/s/registry/tcodes:/s/bin:" and the former value follows. Each pushed text
// ends with the separator to keep it apart from what is already there.
void pushTvxPaths(NMisc::CRunProgram& starter, const std::string& t) {
    const std::string& sep = PATH_LIST_SEPARATOR;
    starter.pushValueFront(PATH_VARIABLE, t + "/" + "bin" + sep);
    starter.pushValueFront(PATH_VARIABLE, t + "/" + "lib" + sep + t + "/" + "shared/lib" + sep + t +
                                              "/" + "registry/tcodes" + sep);
}

void setQuiltPath(NMisc::CRunProgram& starter, const std::string& t) {
    starter.replaceVariable("QUILT_PATH", t + "/" + "pkgs/ufb_int/userware/default");
}

}  // namespace

std::string getKormTvxHome(const TPlatformServices& services) {
    std::string installation, directoryName;
    // The directory name is asked for only once the installation path has been served; one refusal
    // is enough for the empty result, so half a path is never returned.
    if (!request(services, "get korm installation path", installation) ||
        !request(services, "get korm TVX_HOME dir name", directoryName))
        return std::string();
    return joinPath(toPath(installation), directoryName).string();
}

std::string getKormNebHome(const TPlatformServices& services) {
    std::string installation;
    if (!request(services, "get korm installation path", installation))
        return std::string();
    return joinPath(toPath(installation), "NEB_HOME").string();
}

bool setKormEnvironment(NMisc::CRunProgram& starter, const TPlatformServices& services,
                        zon_common::log4zon::ILogger& logger) {
    int platform = 0;
    std::string tvxHome;
    if (!obtainPlatformAndTvxHome(services, logger, platform, tvxHome))
        return false;
    // Asked for after the platform and the TVX home, so when several are missing, only the first
    // one is reported.
    const std::string nebHome = getKormNebHome(services);
    if (nebHome.empty()) {
        logger(zon_common::log4zon::LVL_ERROR, "Cannot obtain KORM's NEB_HOME directory.");
        return false;
    }
    return setKormVariables(starter, platform, tvxHome, nebHome);
}

bool setKormTvxEnvironment(NMisc::CRunProgram& starter, const TPlatformServices& services,
                           zon_common::log4zon::ILogger& logger) {
    int platform = 0;
    std::string tvxHome;
    if (!obtainPlatformAndTvxHome(services, logger, platform, tvxHome))
        return false;
    return setKormTvxVariables(starter, platform, tvxHome);
}

bool setKormVariables(NMisc::CRunProgram& starter, int platform, const std::string& tvxHome,
                      const std::string& nebHome) {
    // The two homes use different path styles: TVX entries are extended with "/", NEB entries with
    // "\\". Anything appended to `t` or `n` has to keep to its own style.
    const std::string t = toUnixPathQuoted(tvxHome, true);
    const std::string n = toWindowsPathQuoted(nebHome, true);
    const std::string commonBin = n + "\\" + "common\\win32\\bin";
    const std::string lib = n + "\\" + "common\\win32\\lib";
    setTvxHomeVariables(starter, t);
    starter.replaceVariable("NEB_HOME", n);
    starter.replaceVariable("NEB_COMMON_BIN", commonBin);
    starter.replaceVariable("NEB_LIB", lib);
    starter.replaceVariable("NEB_WIK_BIN", n + "\\" + "wik\\win32\\bin");
    starter.replaceVariable("NEB_QY_BIN", n + "\\" + "qy\\win32\\bin");
    // From here the order of the pushes matters. The finished PATH has `commonBin` first, then
    // `lib`, then the TVX directories, then the former value.
    pushTvxPaths(starter, t);
    starter.pushValueFront(PATH_VARIABLE, lib + PATH_LIST_SEPARATOR);
    starter.pushValueFront(PATH_VARIABLE, commonBin + PATH_LIST_SEPARATOR);
    setQuiltPath(starter, t);
    starter.replaceVariable("TVX_IGNORE_BROKEN_REFS", "1");
    // Done last so that on platform 2 the root's directories come before all the entries pushed
    // above.
    return setWinRootPaths(starter, platform);
}

bool setKormTvxVariables(NMisc::CRunProgram& starter, int platform, const std::string& tvxHome) {
    const std::string t = toUnixPathQuoted(tvxHome, true);
    setTvxHomeVariables(starter, t);
    pushTvxPaths(starter, t);
    setQuiltPath(starter, t);
    return setWinRootPaths(starter, platform);
}

bool setWinRootPaths(NMisc::CRunProgram& starter, int platform) {
    if (platform != 2)
        return true;
    const std::string root = getEnvironmentVariable(WIN_ROOT_VARIABLE);
    // An empty text is not an absolute path, so it takes this branch too.
    if (!toPath(root).is_absolute()) {
        starter.note(log4cxx::Level::getWarn(),
                     "TAVRIX_WIN_ROOT is not an absolute directory, so its bin directories are not "
                     "added to PATH: '" +
                         root + "'");
        // Still true: both callers return this result as their own, so false would report the
        // whole environment as failed over optional PATH entries.
        return true;
    }
    // Pushed before "bin", so "bin" ends up ahead of it in the search.
    starter.pushValueFront(
        PATH_VARIABLE,
        toWindowsPathQuoted(joinPath(toPath(root), "usr\\X11R6\\bin").string(), true) +
            PATH_LIST_SEPARATOR);
    starter.pushValueFront(
        PATH_VARIABLE,
        toWindowsPathQuoted(joinPath(toPath(root), "bin").string(), true) + PATH_LIST_SEPARATOR);
    return true;
}

bool isCatalogSymbolsOnly(const TPlatformServices& services) {
    // The text is compared, not read as a number: " 1 " counts as set, while "01" and "true" do
    // not.
    return trim(services.getValue("catalog symbols only"), true, true, WHITE_SPACE) == "1";
}

}  // namespace NComponent
