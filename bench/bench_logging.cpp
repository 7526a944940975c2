// One per-symbol message ("Writing Tremix configuration file: <path>", a path
// below a UTF-8 directory name) to a step's two loggers, 1,000 and 10,000
// messages an iteration, each timed in the same iteration as its baseline:
// the same text built in a std::string and handed to both loggers as a log
// string through log4cxx's own forcedLogLS, which makes a pool per event
// where the adapter keeps one per thread (a ratio below 1 is that pool). The
// loggers' appender only takes the message's size, so what is left is the
// component's share and log4cxx's own event. "ratio" is the way timed over
// the baseline:
//
//   BM_LogMessageReaderAdapter  the adapter, as the readers and writers log
//   BM_LogMessageStepMacro      ORB_STEP_DEBUG through the step frame
//   BM_LogMessageEscaped        the adapter with a line feed in the name to show
//   BM_LogMessageDecoded        the handover the adapter replaced: the message
//                               built once per logger and decoded by log4cxx
//   BM_LogMessageNotTaken       ORB_STEP_DEBUG with both loggers at INFO, over a
//                               plain build of the text alone

#include "runtime/log4zon.h"
#include "runtime/services.h"
#include "runtime/step.h"

#include "bench_paired.h"
#include "capture_appender.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace {

const char* const MESSAGE = "Writing Tremix configuration file: ";
const char* const DIRECTORY =
    "/data/biblioth\xc3\xa8que \xc3\xbc/neutral/symbols_2/analog_passives";
const char* const SUFFIX = "_qo2vy_symbols_only.cfg";

std::size_t g_taken = 0;  // bytes the appenders saw, so that nothing is optimised away

log4cxx::LoggerPtr benchLogger(const std::string& name) {
    log4cxx::LoggerPtr logger = log4cxx::Logger::getLogger("bench.logging." + name);
    logger->setAdditivity(false);
    logger->removeAllAppenders();
    logger->addAppender(std::make_shared<orb2ruk_host::CCallbackAppender>(
        [](const std::string&, const std::string&, const std::string& message) {
            g_taken += message.size();
        }));
    return logger;
}

struct TLoggers {
    log4cxx::LoggerPtr translation = benchLogger("translation");
    log4cxx::LoggerPtr privateLogger = benchLogger("private");
    void setLevel(const log4cxx::LevelPtr& level) {
        translation->setLevel(level);
        privateLogger->setLevel(level);
    }
};
TLoggers& loggers() {
    static TLoggers instance;
    return instance;
}

std::string noSetting(const std::string&) { return std::string(); }
void ignoreSetting(const std::string&, const std::string&) {}
bool serve(const std::string& service, void*, void* result) {
    auto* logger = static_cast<log4cxx::LoggerPtr*>(result);
    if (service == "get component translation logger")
        *logger = loggers().translation;
    else if (service == "create component logger")
        *logger = loggers().privateLogger;
    else if (service == "close component logger")
        logger->reset();
    else
        return false;
    return true;
}

/// The component started with the two bench loggers, for one benchmark.
struct THost {
    std::shared_ptr<NComponent::CComponent> saved = NComponent::g_pComponent;
    explicit THost(const log4cxx::LevelPtr& level) {
        loggers().setLevel(level);
        NComponent::g_pComponent = std::make_shared<NComponent::CComponent>();
        NComponent::g_pComponent->services =
            NComponent::TPlatformServices{noSetting, ignoreSetting, serve, "."};
    }
    ~THost() { NComponent::g_pComponent = saved; }
};

/// The baseline: the text built in one string and handed to both loggers as
/// a log string.
void logDirect(int count, const char* directory) {
    const log4cxx::LevelPtr debug = log4cxx::Level::getDebug();
    const TLoggers& to = loggers();
    for (int i = 0; i < count; ++i) {
        std::string text = MESSAGE;
        text += directory;
        text += "/sym_";
        text += std::to_string(i);
        text += SUFFIX;
        if (to.translation->isEnabledFor(debug))
            to.translation->forcedLogLS(debug, text, LOG4CXX_LOCATION);
        if (to.privateLogger->isEnabledFor(debug))
            to.privateLogger->forcedLogLS(debug, text, LOG4CXX_LOCATION);
    }
}

void plainBuild(int count) {
    for (int i = 0; i < count; ++i) {
        std::string text = MESSAGE;
        text += DIRECTORY;
        text += "/sym_";
        text += std::to_string(i);
        text += SUFFIX;
        benchmark::DoNotOptimize(text);
    }
}

void BM_LogMessageReaderAdapter(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    THost host(log4cxx::Level::getDebug());
    const TLoggers& to = loggers();
    zon_common::log4zon::Log4Cxx both(to.translation, to.privateLogger);
    zon_common::log4zon::ILogger& logger = both;
    const std::string message = MESSAGE;
    orb_bench::timePaired(
        state, count, "message",
        [&] {
            for (int i = 0; i < count; ++i)
                logger(zon_common::log4zon::LVL_DEBUG,
                       message + DIRECTORY + "/sym_" + std::to_string(i) + SUFFIX);
        },
        [&] { logDirect(count, DIRECTORY); });
}
BENCHMARK(BM_LogMessageReaderAdapter)
    ->Arg(1000)
    ->Arg(10000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

void BM_LogMessageStepMacro(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    THost host(log4cxx::Level::getDebug());
    NComponent::CStep step;
    if (!step.start())
        state.SkipWithError("no translation logger");
    step.open();
    orb_bench::timePaired(
        state, count, "message",
        [&] {
            for (int i = 0; i < count; ++i)
                ORB_STEP_DEBUG(step, MESSAGE << DIRECTORY << "/sym_" << i << SUFFIX);
        },
        [&] { logDirect(count, DIRECTORY); });
}
BENCHMARK(BM_LogMessageStepMacro)
    ->Arg(1000)
    ->Arg(10000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

void BM_LogMessageEscaped(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    THost host(log4cxx::Level::getDebug());
    const TLoggers& to = loggers();
    // The baseline hands over the escaped text as it comes out.
    const std::string directory = std::string(DIRECTORY) + "/x\nFORGED";
    const std::string shown = std::string(DIRECTORY) + "/x\\x0aFORGED";
    zon_common::log4zon::Log4Cxx both(to.translation, to.privateLogger);
    zon_common::log4zon::ILogger& logger = both;
    const std::string message = MESSAGE;
    orb_bench::timePaired(
        state, count, "message",
        [&] {
            for (int i = 0; i < count; ++i)
                logger(zon_common::log4zon::LVL_DEBUG,
                       message + directory + "/sym_" + std::to_string(i) + SUFFIX);
        },
        [&] { logDirect(count, shown.c_str()); });
}
BENCHMARK(BM_LogMessageEscaped)
    ->Arg(1000)
    ->Arg(10000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

void BM_LogMessageDecoded(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    THost host(log4cxx::Level::getDebug());
    const TLoggers& to = loggers();
    const log4cxx::LevelPtr debug = log4cxx::Level::getDebug();
    orb_bench::timePaired(
        state, count, "message",
        [&] {
            for (int i = 0; i < count; ++i) {
                for (const log4cxx::LoggerPtr* logger : {&to.translation, &to.privateLogger}) {
                    if (!log4cxx::Logger::isDebugEnabledFor(*logger))
                        continue;
                    log4cxx::helpers::MessageBuffer buffer;
                    (*logger)->forcedLog(
                        debug, buffer.str(buffer << MESSAGE << DIRECTORY << "/sym_" << i << SUFFIX),
                        LOG4CXX_LOCATION);
                }
            }
        },
        [&] { logDirect(count, DIRECTORY); });
}
BENCHMARK(BM_LogMessageDecoded)
    ->Arg(1000)
    ->Arg(10000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

void BM_LogMessageNotTaken(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    THost host(log4cxx::Level::getInfo());
    NComponent::CStep step;
    if (!step.start())
        state.SkipWithError("no translation logger");
    step.open();
    orb_bench::timePaired(
        state, count, "message",
        [&] {
            for (int i = 0; i < count; ++i)
                ORB_STEP_DEBUG(step, MESSAGE << DIRECTORY << "/sym_" << i << SUFFIX);
        },
        [&] { plainBuild(count); });
}
BENCHMARK(BM_LogMessageNotTaken)
    ->Arg(1000)
    ->Arg(10000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
