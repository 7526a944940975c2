/// What the fuzz targets share: the input as a file for the readers that take
/// a path, loggers that drop everything, and the stop on a broken promise.
#pragma once

#include "runtime/log4zon.h"

#include <boost/filesystem/path.hpp>
#include <log4cxx/logger.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace orb_fuzz {

/// An ILogger that drops every message (formatting still runs).
class CNullLogger : public zon_common::log4zon::ILogger {
public:
    void operator()(zon_common::log4zon::LogLevels, const std::string&) override {}
};

/// A log4cxx logger with no appender and every level off.
log4cxx::LoggerPtr silentLogger();

/// A file of this process in the temporary directory, named `leaf`, holding
/// exactly `data`.
boost::filesystem::path writeInput(const std::string& leaf, const std::uint8_t* data,
                                   std::size_t size);
boost::filesystem::path writeInput(const std::string& leaf, const std::string& text);
/// The path of a further file of this process (not created).
boost::filesystem::path scratchFile(const std::string& leaf);

std::string readBytes(const boost::filesystem::path& file);

/// Ends the run with the message: the fuzzer keeps the input as a finding.
[[noreturn]] void broken(const char* what);

}  // namespace orb_fuzz

#define ORB_FUZZ_CHECK(condition)           \
    do {                                    \
        if (!(condition))                   \
            ::orb_fuzz::broken(#condition); \
    } while (false)

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);
