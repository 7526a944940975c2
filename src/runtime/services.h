/// The host's services table, the registration record, the one component
/// object, and the accessors and checks every step reaches the host through.
#pragma once

#include "platform/log_message.h"
#include "runtime/working_directory_lock.h"

#include <boost/filesystem/path.hpp>

#include <memory>
#include <string>

struct lua_State;

namespace NComponent {

/// Name of this module, also the argument of the logger requests.
extern const std::string MODULE_NAME;  // "orb2ruk_main"

/// The host's table. Result objects of `request` by service:
/// - the logger services: a `log4cxx::LoggerPtr`; the argument is a pointer
///   to `MODULE_NAME` (none for the initialization logger);
/// - "get wdir", "get library location", "get config", "get log",
///   "get neutral", "get zon install bin", "get korm installation path",
///   "get korm TVX_HOME dir name": a `std::string`, no argument;
/// - "get platform": an `int`, no argument.
struct TPlatformServices {
    std::string (*getValue)(const std::string& key);
    void (*setValue)(const std::string& key, const std::string& value);
    bool (*request)(const std::string& service, void* argument, void* result);
    std::string componentHome;
};

/// Filled by InitComponent for the host.
struct TRegisterParams {
    bool (*registerFunction)(lua_State* L, const char* name);
    bool (*release)();
};

/// The one component object: a copy of the host's table.
class CComponent {
public:
    TPlatformServices services{};
    /// Held from the first step that writes into a working directory until
    /// the component is torn down.
    CWorkingDirectoryLocks workingDirectoryLocks;
};

extern std::shared_ptr<CComponent> g_pComponent;

/// The services of the started component. Only valid between a successful
/// start-up and the teardown; keeping to that is the host's part.
TPlatformServices& services();

log4cxx::LoggerPtr getTranslationLogger(const TPlatformServices& services);
log4cxx::LoggerPtr getInitializationLogger(const TPlatformServices& services);

/// Empty when `name`, the host's answer to the directory service `service`
/// ("get config", "get log", "get neutral"), names one directory inside the
/// working directory: not empty, not absolute, no ".." element, and nothing
/// that every converter line holding its paths would refuse (a double quote,
/// CR, LF or NUL; a backslash is a separator, as in every path). Otherwise
/// the error that says so, naming the service and the name: a step that
/// joined such a name onto the working directory would make or write the
/// whole tree elsewhere.
std::string hostDirectoryNameProblem(const std::string& service, const std::string& name);

/// Text services; each answers "" when the host refuses. `getConfigDir`
/// answers "" too for a name `hostDirectoryNameProblem` refuses, after that
/// error to the host's translation logger (its initialization logger before
/// a translation has one).
std::string getWdir(const TPlatformServices& services);
std::string getLibLoc(const TPlatformServices& services);
std::string getConfigDir(const TPlatformServices& services);
std::string getLogDir(const TPlatformServices& services);
std::string getNeutralDir(const TPlatformServices& services);
std::string requestText(const TPlatformServices& services, const std::string& service);
/// The same, telling a refused service (false) from a served empty text.
bool requestText(const TPlatformServices& services, const std::string& service, std::string& text);
boost::filesystem::path getZonInstallBin(const TPlatformServices& services);

/// "get platform": false when the host refuses.
bool getPlatform(const TPlatformServices& services, int& platform);

/// Log "Working directory has not been set." / "Source library location has
/// not been set." to the given logger and answer false when the text is empty.
bool checkWdir(const TPlatformServices& services, log4cxx::LoggerPtr logger);
bool checkLibLoc(const TPlatformServices& services, log4cxx::LoggerPtr logger);

/// Asks for a host resource on construction and gives it back on destruction.
template <class Services, class Argument, class Result>
class CAutoDestroy {
public:
    CAutoDestroy(Services* services_, const std::string& openName, Argument openArgument,
                 const std::string& closeName_, Argument closeArgument_)
        : services(services_), closeName(closeName_), closeArgument(closeArgument_) {
        services->request(openName, const_cast<void*>(static_cast<const void*>(openArgument)),
                          &result);
    }
    virtual ~CAutoDestroy() {
        try {
            services->request(closeName, const_cast<void*>(static_cast<const void*>(closeArgument)),
                              &result);
        } catch (...) {
            // A host that throws while closing must not take the step down.
        }
    }
    CAutoDestroy(const CAutoDestroy&) = delete;
    CAutoDestroy& operator=(const CAutoDestroy&) = delete;

    Result result{};

private:
    Services* services;
    std::string closeName;
    Argument closeArgument;
};

/// The private logger of one Lua call: "create component logger" on
/// construction, "close component logger" on destruction.
class CPrivateLogger
    : public CAutoDestroy<const TPlatformServices, const std::string*, log4cxx::LoggerPtr> {
public:
    explicit CPrivateLogger(const TPlatformServices& services);
    ~CPrivateLogger() override = default;

    const log4cxx::LoggerPtr& logger() const { return result; }
};

}  // namespace NComponent
