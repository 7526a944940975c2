/// An in-process fake of the host's services table for the unit tests:
/// capturing loggers, refusable services, a settings map. Installing it
/// starts a component object over it, as a successful start-up would.
#pragma once

#include "runtime/services.h"
#include "support/capture.h"

#include <map>
#include <set>
#include <string>
#include <vector>

namespace orb_test {

class CFakeHost {
public:
    CFakeHost();   // becomes the current fake and sets g_pComponent
    ~CFakeHost();  // empties g_pComponent

    NComponent::TPlatformServices table() const;

    std::map<std::string, std::string> text;  // "get wdir" -> value, ...
    std::set<std::string> refused;
    int platform = 1;
    std::map<std::string, std::string> settings;

    std::vector<TLogLine> log;  // every message of every logger, in order
    log4cxx::LoggerPtr initLogger, translationLogger, privateLogger;
    int privateOpen = 0;                // "create component logger" minus "close component logger"
    int privateOpened = 0;              // number of "create component logger" requests
    std::vector<std::string> requests;  // every service name asked for, in order
    std::vector<std::string> badRequests;  // requests refused for a wrong argument
    bool writeWhenRefusing = false;        // refused text services still fill the result

    /// Messages of one logger ("init", "translation", "private"), in order.
    std::vector<std::string> messages(const std::string& logger) const;
    /// "LEVEL message" lines of one logger.
    std::vector<std::string> lines(const std::string& logger) const;
    /// Messages of the ERROR lines of one logger, in order.
    std::vector<std::string> errors(const std::string& logger) const;
};

}  // namespace orb_test
