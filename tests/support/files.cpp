/*
 * Fixture helpers that go straight to the disk: whole-file text in and out, sorted listings,
 * back-dated times, and a scratch directory whose lifetime is that of its object.
 */
#include "support/files.h"

#include <gtest/gtest.h>

#include <boost/filesystem/operations.hpp>

#include <algorithm>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>

namespace orb_test {

namespace fs = boost::filesystem;

std::string readFile(const fs::path& file) {
    std::ifstream in(file.string(), std::ios::binary);
    std::ostringstream text;
    // An empty or unopened file inserts nothing and sets only the stream's fail state, so the
    // result is still "".
    text << in.rdbuf();
    return text.str();
}

void writeFile(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    std::ofstream(file.string(), std::ios::binary) << text;
}

std::vector<std::string> directoryNames(const fs::path& directory) {
    std::vector<std::string> result;
    for (fs::directory_iterator it(directory), end; it != end; ++it)
        result.push_back(it->path().filename().string());
    // Directory iteration has no set order; sorting lets tests compare whole lists.
    std::sort(result.begin(), result.end());
    return result;
}

void setModificationAge(const fs::path& path, long long seconds) {
    struct timespec times[2];
    ::clock_gettime(CLOCK_REALTIME, &times[0]);
    times[0].tv_sec -= seconds;
    times[1] = times[0];
    // A failed ASSERT returns from this function only, which must therefore be void; the calling
    // test runs on.
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

fs::path TTempDir::defaultBase() { return fs::temp_directory_path(); }

TTempDir::TTempDir(const fs::path& base) : path(base / fs::unique_path("orb2ruk-test-%%%%-%%%%")) {
    fs::create_directories(path);
}

TTempDir::~TTempDir() {
    // The shell's rm walks relative to each directory, so it also removes a
    // tree deeper than a path can name; permissions a test took are given
    // back first.
    const std::string command =
        "chmod -R u+rwx '" + path.string() + "' 2>/dev/null; rm -rf '" + path.string() + "'";
    // The status is that of rm, the last command, so a failed chmod alone does not start the
    // fallback.
    if (std::system(command.c_str()) != 0) {
        boost::system::error_code ignored;
        fs::remove_all(path, ignored);
    }
}

// Unlike writeFile, this makes no directories: a name such as "a/b" needs "a" to exist already.
fs::path TTempDir::file(const std::string& name, const std::string& content) const {
    std::ofstream((path / name).string(), std::ios::binary) << content;
    return path / name;
}

}  // namespace orb_test
