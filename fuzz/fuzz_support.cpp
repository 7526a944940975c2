/*
 * Gives the fuzz targets their file input, a silent logger and the way to stop on a failed check.
 * A target passes its bytes to writeInput, which puts them under a leaf name in a directory that
 * belongs to the process, and hands the returned path to the reader under test. The directory and
 * the logger are made on first use and then shared by all later runs in the process.
 */
#include "fuzz_support.h"

#include <boost/filesystem/operations.hpp>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace fs = boost::filesystem;

namespace orb_fuzz {

log4cxx::LoggerPtr silentLogger() {
    static const log4cxx::LoggerPtr logger = [] {
        log4cxx::LoggerPtr created = log4cxx::Logger::getLogger("orb_fuzz");
        // Without this, events would also go to the appenders of the parent loggers.
        created->setAdditivity(false);
        created->setLevel(log4cxx::Level::getOff());
        return created;
    }();
    return logger;
}

namespace {
// One directory per process: libFuzzer's jobs run side by side.
const fs::path& scratchDirectory() {
    static const fs::path directory = [] {
        fs::path made = fs::temp_directory_path() / ("orb-fuzz-" + std::to_string(::getpid()));
        fs::create_directories(made);
        std::atexit([] {
            boost::system::error_code ignored;
            fs::remove_all(scratchDirectory(), ignored);
        });
        return made;
    }();
    return directory;
}
}  // namespace

fs::path scratchFile(const std::string& leaf) { return scratchDirectory() / leaf; }

fs::path writeInput(const std::string& leaf, const std::uint8_t* data, std::size_t size) {
    const fs::path file = scratchFile(leaf);
    // Truncation matters because later runs reuse the same leaf name: a short input must not keep
    // the tail of a longer one. The stream closes on return, before the caller opens the file.
    std::ofstream out(file.string(), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    return file;
}

fs::path writeInput(const std::string& leaf, const std::string& text) {
    return writeInput(leaf, reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

std::string readBytes(const fs::path& file) {
    std::ifstream in(file.string(), std::ios::binary);
    std::ostringstream content;
    // An empty file sets the fail bit on content, but str() still gives an empty string.
    content << in.rdbuf();
    return content.str();
}

void broken(const char* what) {
    std::fprintf(stderr, "fuzz check failed: %s\n", what);
    std::abort();
}

}  // namespace orb_fuzz
