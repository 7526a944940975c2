#include "runtime/services.h"

#include "runtime/command_line.h"
#include "runtime/misc.h"

namespace NComponent {

const std::string MODULE_NAME = "orb2ruk_main";

std::shared_ptr<CComponent> g_pComponent;

// Dereferences g_pComponent without a test, so the component must have been set before the first
// call.
TPlatformServices& services() { return g_pComponent->services; }

namespace {
// The cast only fits the untyped argument of request. The string itself is const, so writing
// through the pointer would be undefined.
void* moduleNameArgument() { return const_cast<std::string*>(&MODULE_NAME); }
}  // namespace

log4cxx::LoggerPtr getTranslationLogger(const TPlatformServices& services) {
    log4cxx::LoggerPtr logger;
    // The pointer carries no type, so the variable must be exactly what the named service writes.
    if (!services.request("get component translation logger", moduleNameArgument(), &logger))
        return log4cxx::LoggerPtr();
    return logger;
}

log4cxx::LoggerPtr getInitializationLogger(const TPlatformServices& services) {
    log4cxx::LoggerPtr logger;
    if (!services.request("get component initialization logger", nullptr, &logger))
        return log4cxx::LoggerPtr();
    return logger;
}

std::string requestText(const TPlatformServices& services, const std::string& service) {
    std::string text;
    if (!services.request(service, nullptr, &text))
        return std::string();
    return text;
}

// Unlike the overload above, this tells a failed request from an empty text.
bool requestText(const TPlatformServices& services, const std::string& service, std::string& text) {
    std::string served;
    if (!services.request(service, nullptr, &served))
        return false;
    // Assigned only after success, so a default that the caller put in `text` survives a failure.
    text = served;
    return true;
}

std::string hostDirectoryNameProblem(const std::string& service, const std::string& name) {
    const char* reason = nullptr;
    if (!isSafeRelativeName(name))
        reason = "it is empty, absolute or holds a \"..\" element";
    else if (!CCommandLine::isPassable(name))
        reason = "it holds a double quote or a line end, which no converter line can carry";
    if (!reason)
        return std::string();
    return "The host's \"" + service +
           "\" does not name a directory inside the working directory (" + reason + "): " + name;
}

std::string getWdir(const TPlatformServices& s) { return requestText(s, "get wdir"); }
std::string getLibLoc(const TPlatformServices& s) { return requestText(s, "get library location"); }

std::string getConfigDir(const TPlatformServices& s) {
    const char* const service = "get config";
    const std::string name = requestText(s, service);
    // An empty name is the steps' own "cannot obtain path" case.
    if (name.empty())
        return name;
    const std::string problem = hostDirectoryNameProblem(service, name);
    if (problem.empty())
        return name;
    log4cxx::LoggerPtr logger = getTranslationLogger(s);
    if (!logger)
        logger = getInitializationLogger(s);
    if (logger)
        LOG4CXX_ERROR(logger, problem);
    return std::string();
}

std::string getLogDir(const TPlatformServices& s) { return requestText(s, "get log"); }
std::string getNeutralDir(const TPlatformServices& s) { return requestText(s, "get neutral"); }

boost::filesystem::path getZonInstallBin(const TPlatformServices& s) {
    return toPath(requestText(s, "get zon install bin"));
}

bool getPlatform(const TPlatformServices& services, int& platform) {
    int value = 0;
    if (!services.request("get platform", nullptr, &value))
        return false;
    platform = value;
    return true;
}

bool checkWdir(const TPlatformServices& services, log4cxx::LoggerPtr logger) {
    // An unset directory and a failed request both arrive as an empty string and are reported
    // alike.
    if (!getWdir(services).empty())
        return true;
    LOG4CXX_ERROR(logger, "Working directory has not been set.");
    return false;
}

bool checkLibLoc(const TPlatformServices& services, log4cxx::LoggerPtr logger) {
    if (!getLibLoc(services).empty())
        return true;
    LOG4CXX_ERROR(logger, "Source library location has not been set.");
    return false;
}

// The base receives both the opening and the closing request, each with the address of the same
// MODULE_NAME.
CPrivateLogger::CPrivateLogger(const TPlatformServices& host)
    : CAutoDestroy(&host, "create component logger", &MODULE_NAME, "close component logger",
                   &MODULE_NAME) {}

}  // namespace NComponent
