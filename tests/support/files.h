/// Whole-file reads and writes for the unit tests' fixtures.
#pragma once

#include <boost/filesystem/path.hpp>

#include <string>

namespace orb_test {

/// The file's bytes as they are; "" when it cannot be opened.
std::string readFile(const boost::filesystem::path& file);

/// Writes the text as the whole file, creating its directory first.
void writeFile(const boost::filesystem::path& file, const std::string& text);

}  // namespace orb_test
