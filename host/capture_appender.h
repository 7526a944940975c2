/// A log4cxx appender that hands every event to a callback as
/// (level, logger name, message). The stand-in host writes its trace with it;
/// the unit tests capture messages with it.
#pragma once

#include <log4cxx/appenderskeleton.h>

#include <functional>
#include <string>

namespace orb2ruk_host {

// The log4cxx object macros name `helpers` unqualified.
namespace helpers = log4cxx::helpers;

class CCallbackAppender : public log4cxx::AppenderSkeleton {
public:
    using Sink = std::function<void(const std::string& level, const std::string& logger,
                                    const std::string& message)>;

    DECLARE_LOG4CXX_OBJECT(CCallbackAppender)
    BEGIN_LOG4CXX_CAST_MAP()
    LOG4CXX_CAST_ENTRY(CCallbackAppender)
    LOG4CXX_CAST_ENTRY_CHAIN(log4cxx::AppenderSkeleton)
    END_LOG4CXX_CAST_MAP()

    CCallbackAppender() = default;
    explicit CCallbackAppender(Sink target) : sink(std::move(target)) {}

    void close() override {}
    bool requiresLayout() const override { return false; }

protected:
    void append(const log4cxx::spi::LoggingEventPtr& event, log4cxx::helpers::Pool&) override;

private:
    Sink sink;
};

/// DEBUG, INFO, WARN, ERROR or FATAL (TRACE for the trace level).
std::string levelName(const log4cxx::LevelPtr& level);

}  // namespace orb2ruk_host
