/*
 * Answers the component's service calls from the public members of a CFakeHost. Constructing one
 * makes it current and installs a component whose table points at the plain functions below, which
 * reach the fake through one file-wide pointer. A request is recorded first, then checked for its
 * argument, then for refusal, and only then answered, so even a refused request shows in the list.
 */
#include "support/fake_services.h"

namespace orb_test {

namespace {
// The table's functions get no context argument and find their fake here; it must be set before
// one of them is called.
CFakeHost* g_current = nullptr;

std::string fakeGetValue(const std::string& key) {
    const auto it = g_current->settings.find(key);
    return it == g_current->settings.end() ? std::string() : it->second;
}

void fakeSetValue(const std::string& key, const std::string& value) {
    g_current->settings[key] = value;
}

// The logger services of a step carry the module name; the initialization
// logger and the directory services carry nothing. A request that breaks
// this is refused, so the step under test fails visibly.
bool argumentFits(const std::string& service, void* argument) {
    const bool wantsModuleName = service == "get component translation logger" ||
                                 service == "create component logger" ||
                                 service == "close component logger";
    if (!wantsModuleName)
        return argument == nullptr;
    return argument && *static_cast<const std::string*>(argument) == "orb2ruk_main";
}

bool fakeRequest(const std::string& service, void* argument, void* result) {
    CFakeHost& host = *g_current;
    host.requests.push_back(service);
    if (!argumentFits(service, argument)) {
        host.badRequests.push_back(service);
        return false;
    }
    if (host.refused.count(service)) {
        // Fills the result of a refused text service, so a test can see whether a caller uses a
        // result in spite of the failure. Logger services and "get platform" are left out because
        // their results are not strings.
        if (host.writeWhenRefusing && service.compare(0, 4, "get ") == 0 &&
            service.find("logger") == std::string::npos && service != "get platform")
            *static_cast<std::string*>(result) = "written but refused";
        return false;
    }
    // A view for the logger branches only; the platform and text branches cast the result to their
    // own types.
    auto logger = static_cast<log4cxx::LoggerPtr*>(result);
    if (service == "get component initialization logger") {
        *logger = host.initLogger;
    } else if (service == "get component translation logger") {
        *logger = host.translationLogger;
    } else if (service == "create component logger") {
        // The first count falls again on close and the second does not, so a test can tell a
        // logger left open from one that was never created.
        ++host.privateOpen;
        ++host.privateOpened;
        *logger = host.privateLogger;
    } else if (service == "close component logger") {
        --host.privateOpen;
        logger->reset();
    } else if (service == "get platform") {
        *static_cast<int*>(result) = host.platform;
    } else {
        // Other names are text services. One without an entry fails and leaves the result alone,
        // so erasing "get wdir" acts as a working directory not set.
        const auto it = host.text.find(service);
        if (it == host.text.end())
            return false;
        *static_cast<std::string*>(result) = it->second;
    }
    return true;
}
}  // namespace

CFakeHost::CFakeHost() {
    initLogger = makeCapturingLogger("init", log);
    translationLogger = makeCapturingLogger("translation", log);
    privateLogger = makeCapturingLogger("private", log);
    text["get config"] = "config";
    text["get log"] = "log";
    text["get neutral"] = "neutral";
    g_current = this;
    NComponent::g_pComponent = std::make_shared<NComponent::CComponent>();
    NComponent::g_pComponent->services = table();
}

CFakeHost::~CFakeHost() {
    NComponent::g_pComponent.reset();
    // A fake constructed later may have become current, and its pointer must stay.
    if (g_current == this)
        g_current = nullptr;
}

NComponent::TPlatformServices CFakeHost::table() const {
    return NComponent::TPlatformServices{fakeGetValue, fakeSetValue, fakeRequest, "."};
}

std::vector<std::string> CFakeHost::messages(const std::string& logger) const {
    std::vector<std::string> result;
    for (const TLogLine& line : log)
        if (line.logger == logger)
            result.push_back(line.message);
    return result;
}

std::vector<std::string> CFakeHost::lines(const std::string& logger) const {
    std::vector<std::string> result;
    for (const TLogLine& line : log)
        if (line.logger == logger)
            result.push_back(line.level + " " + line.message);
    return result;
}

std::vector<std::string> CFakeHost::errors(const std::string& logger) const {
    std::vector<std::string> result;
    for (const TLogLine& line : log)
        if (line.logger == logger && line.level == "ERROR")
            result.push_back(line.message);
    return result;
}

}  // namespace orb_test
