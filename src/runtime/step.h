/// The frame of one Lua step: the translation logger, the directory checks,
/// the private logger of the call and the two-logger adapter the readers and
/// writers log through.
#pragma once

#include "runtime/log4zon.h"
#include "runtime/services.h"

#include <memory>
#include <string>

namespace NComponent {

/// Usage, in the order a step makes its checks:
///
///     CStep step;
///     if (!step.start() || !step.requireWdir() || !step.requireLibLoc())
///         return false;
///     step.open();                    // the private logger of this call
///     step.debugPrivate("Saving catalogs to neutral format.");
///     ...
///     ORB_STEP_ERROR(step, "Saving ...: cannot read file: " << NPlatform::nativeString(file));
///
/// Without a translation logger `start` answers false and the step returns
/// at once without a message.
class CStep {
public:
    CStep();
    /// A frame that an exception leaves inside a `CStepFailureScope` hands
    /// its loggers on for the message of the failure (`logStepFailure`).
    ~CStep();
    CStep(const CStep&) = delete;
    CStep& operator=(const CStep&) = delete;

    /// Obtains the translation logger; false when the host has none.
    bool start();
    /// The frame of the working directory's creation: the host's
    /// initialization logger takes the translation logger's place (that step
    /// runs before a translation has one); false when the host has none.
    bool startInitialization();
    /// "Working directory has not been set." to the translation logger.
    bool requireWdir();
    /// "Source library location has not been set." to the translation logger.
    bool requireLibLoc();
    /// Locks the working directory ("get wdir", or `wdir`) for this host
    /// process before the step writes into it; false after an error to the
    /// translation logger when another translation holds it or it cannot be
    /// locked. An unset or missing working directory is left to the step.
    bool lockWdir();
    bool lockWdir(const boost::filesystem::path& wdir);
    /// Opens the private logger of the call (once).
    void open();

    /// The log directory's name in the working directory ("get log"). When
    /// the host refuses it: false after `refusal` to both loggers at `level`
    /// (an error unless the step says otherwise), `name` left as it was; the
    /// same, after the error of `hostDirectoryNameProblem` at that level, when
    /// the name is not that of a directory inside the working directory.
    bool logDirName(std::string& name, const std::string& refusal,
                    zon_common::log4zon::LogLevels level = zon_common::log4zon::LVL_ERROR);
    /// The same for the neutral directory ("get neutral").
    bool neutralDirName(std::string& name, const std::string& refusal,
                        zon_common::log4zon::LogLevels level = zon_common::log4zon::LVL_ERROR);
    /// The same for the configuration directory ("get config"), for a step
    /// whose messages go elsewhere than the host's translation logger, where
    /// `getConfigDir` says its refusal.
    bool configDirName(std::string& name, const std::string& refusal,
                       zon_common::log4zon::LogLevels level = zon_common::log4zon::LVL_ERROR);

    const TPlatformServices& host() const { return *services; }
    const log4cxx::LoggerPtr& translation() const { return translationLogger; }
    /// The private logger; empty before `open`.
    log4cxx::LoggerPtr privateLog() const;
    /// Both loggers, translation first: what readers and writers take.
    zon_common::log4zon::Log4Cxx& logger();

    /// One message to both loggers.
    void log(zon_common::log4zon::LogLevels level, const std::string& message);
    /// True when one of the loggers takes the level.
    bool isEnabledFor(zon_common::log4zon::LogLevels level) { return logger().isEnabledFor(level); }
    void debug(const std::string& message) { log(zon_common::log4zon::LVL_DEBUG, message); }
    void info(const std::string& message) { log(zon_common::log4zon::LVL_INFO, message); }
    void warn(const std::string& message) { log(zon_common::log4zon::LVL_WARN, message); }
    void error(const std::string& message) { log(zon_common::log4zon::LVL_ERROR, message); }
    /// The opening message of steps that write it to the private logger only.
    void debugPrivate(const std::string& message);

private:
    bool directoryName(const char* service, std::string& name, const std::string& refusal,
                       zon_common::log4zon::LogLevels level);

    const TPlatformServices* services;
    int exceptionsAtStart;
    log4cxx::LoggerPtr translationLogger;
    std::unique_ptr<CPrivateLogger> privateLogger;
    std::unique_ptr<zon_common::log4zon::Log4Cxx> both;
};

/// While one lives, a step frame that an exception leaves hands its loggers
/// on (its private logger stays open) for `logStepFailure`; what was handed
/// on is let go when the scope ends. Outside of one a frame ends as always.
class CStepFailureScope {
public:
    CStepFailureScope();
    ~CStepFailureScope();
    CStepFailureScope(const CStepFailureScope&) = delete;
    CStepFailureScope& operator=(const CStepFailureScope&) = delete;
};

/// After an exception ended a step: `message` at error level to the loggers
/// the outermost step frame it left handed on, or, where none did, to the
/// translation logger, else the initialization logger. Never throws.
void logStepFailure(const std::string& message);

}  // namespace NComponent

// Streamed messages to both loggers of a step, built only when one of them is
// enabled: ORB_STEP_ERROR(step, "text: " << value).
#define ORB_STEP_LOG(step, lvl, msg)                            \
    do {                                                        \
        ::NComponent::CStep& orbStep_ = (step);                 \
        if (orbStep_.isEnabledFor(lvl)) {                       \
            ::zon_common::log4zon::CMessageBuilder orbMessage_; \
            orbMessage_ << msg;                                 \
            orbStep_.log(lvl, orbMessage_.str());               \
        }                                                       \
    } while (0)
#define ORB_STEP_DEBUG(step, msg) ORB_STEP_LOG(step, zon_common::log4zon::LVL_DEBUG, msg)
#define ORB_STEP_INFO(step, msg) ORB_STEP_LOG(step, zon_common::log4zon::LVL_INFO, msg)
#define ORB_STEP_WARN(step, msg) ORB_STEP_LOG(step, zon_common::log4zon::LVL_WARN, msg)
#define ORB_STEP_ERROR(step, msg) ORB_STEP_LOG(step, zon_common::log4zon::LVL_ERROR, msg)
