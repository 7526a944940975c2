/*
 * Reads and writes whole files in binary mode, so line ends pass unchanged and tests can compare
 * exact bytes.
 */
#include "support/files.h"

#include <boost/filesystem/operations.hpp>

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

}  // namespace orb_test
