#include "runtime/step.h"

#include "runtime/misc.h"

namespace NComponent {

CStep::CStep() : services(&NComponent::services()) {}

bool CStep::start() {
    translationLogger = getTranslationLogger(*services);
    return static_cast<bool>(translationLogger);
}

bool CStep::startInitialization() {
    translationLogger = getInitializationLogger(*services);
    return static_cast<bool>(translationLogger);
}

bool CStep::requireWdir() { return checkWdir(*services, translationLogger); }

bool CStep::requireLibLoc() { return checkLibLoc(*services, translationLogger); }

bool CStep::lockWdir() {
    const std::string wdir = getWdir(*services);
    return wdir.empty() || lockWdir(toPath(wdir));
}

bool CStep::lockWdir(const boost::filesystem::path& wdir) {
    return g_pComponent->workingDirectoryLocks.lock(wdir, translationLogger);
}

void CStep::open() {
    if (!privateLogger)
        privateLogger = std::make_unique<CPrivateLogger>(*services);
    both.reset();
}

bool CStep::directoryName(const char* service, std::string& name, const std::string& refusal,
                          zon_common::log4zon::LogLevels level) {
    std::string served;
    if (requestText(*services, service, served)) {
        const std::string problem = hostDirectoryNameProblem(service, served);
        if (problem.empty()) {
            name = served;
            return true;
        }
        log(level, problem);
    }
    log(level, refusal);
    return false;
}

bool CStep::logDirName(std::string& name, const std::string& refusal,
                       zon_common::log4zon::LogLevels level) {
    return directoryName("get log", name, refusal, level);
}

bool CStep::neutralDirName(std::string& name, const std::string& refusal,
                           zon_common::log4zon::LogLevels level) {
    return directoryName("get neutral", name, refusal, level);
}

bool CStep::configDirName(std::string& name, const std::string& refusal,
                          zon_common::log4zon::LogLevels level) {
    return directoryName("get config", name, refusal, level);
}

log4cxx::LoggerPtr CStep::privateLog() const {
    return privateLogger ? privateLogger->logger() : log4cxx::LoggerPtr();
}

zon_common::log4zon::Log4Cxx& CStep::logger() {
    if (!both)
        both = std::make_unique<zon_common::log4zon::Log4Cxx>(translationLogger, privateLog());
    return *both;
}

void CStep::log(zon_common::log4zon::LogLevels level, const std::string& message) {
    logger()(level, message);
}

void CStep::debugPrivate(const std::string& message) { LOG4CXX_DEBUG(privateLog(), message); }

}  // namespace NComponent
