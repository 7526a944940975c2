#include "support/files.h"

#include <boost/filesystem/operations.hpp>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace orb_test {

namespace fs = boost::filesystem;

std::string readFile(const fs::path& file) {
    std::ifstream in(file.string(), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void writeFile(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    std::ofstream(file.string(), std::ios::binary) << text;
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
    if (std::system(command.c_str()) != 0) {
        boost::system::error_code ignored;
        fs::remove_all(path, ignored);
    }
}

fs::path TTempDir::file(const std::string& name, const std::string& content) const {
    std::ofstream((path / name).string(), std::ios::binary) << content;
    return path / name;
}

}  // namespace orb_test
