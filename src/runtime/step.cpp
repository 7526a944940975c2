#include "runtime/step.h"

#include "runtime/misc.h"

#include <exception>
#include <utility>

namespace NComponent {

namespace {

/// The loggers of the step frame an exception left, kept for the message of
/// the step's failure.
struct TLeftFrame {
    log4cxx::LoggerPtr translation;
    std::unique_ptr<CPrivateLogger> privateLogger;
};
thread_local TLeftFrame leftFrame;
thread_local int failureScopes = 0;

}  // namespace

CStep::CStep() : services(&NComponent::services()), exceptionsAtStart(std::uncaught_exceptions()) {}

CStep::~CStep() {
    if (failureScopes == 0 || std::uncaught_exceptions() <= exceptionsAtStart)
        return;
    // Frames end from the inside out: the outermost one's loggers, where it
    // has them, take the place of an inner one's.
    both.reset();
    if (translationLogger)
        leftFrame.translation = std::move(translationLogger);
    if (privateLogger)
        leftFrame.privateLogger = std::move(privateLogger);
}

void logStepFailure(const std::string& message) {
    try {
        TLeftFrame frame = std::move(leftFrame);
        leftFrame = TLeftFrame();
        log4cxx::LoggerPtr translation = frame.translation;
        if (!translation)
            translation = getTranslationLogger(services());
        if (!translation)
            translation = getInitializationLogger(services());
        zon_common::log4zon::Log4Cxx both(translation, frame.privateLogger
                                                           ? frame.privateLogger->logger()
                                                           : log4cxx::LoggerPtr());
        both(zon_common::log4zon::LVL_ERROR, message);
    } catch (...) {
        // The failure stands without its message.
    }
}

CStepFailureScope::CStepFailureScope() {
    ++failureScopes;
    leftFrame = TLeftFrame();
}

CStepFailureScope::~CStepFailureScope() {
    --failureScopes;
    leftFrame = TLeftFrame();
}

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
    // An adapter built by an earlier message was given an empty private logger, so it is dropped
    // and the next `logger()` call builds a new one. References obtained from `logger()` before
    // this point are no longer valid.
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
