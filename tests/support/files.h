/// Whole-file reads and writes and temporary directories for the unit tests' fixtures.
#pragma once

#include <boost/filesystem/path.hpp>

#include <string>
#include <vector>

namespace orb_test {

/// The file's bytes as they are; "" when it cannot be opened.
std::string readFile(const boost::filesystem::path& file);

/// Writes the text as the whole file, creating its directory first.
void writeFile(const boost::filesystem::path& file, const std::string& text);

/// The names of the directory's entries, sorted.
std::vector<std::string> directoryNames(const boost::filesystem::path& directory);

/// Sets the file's (or directory's) access and modification times `seconds`
/// into the past, not following a link; a test failure where it cannot.
void setModificationAge(const boost::filesystem::path& path, long long seconds);

/// A fresh directory below `base` (the system's temporary directory), removed
/// with all it holds when the fixture ends: also a tree deeper than a path can
/// name and directories a test took the permissions of.
class TTempDir {
public:
    explicit TTempDir(const boost::filesystem::path& base = defaultBase());
    ~TTempDir();
    TTempDir(const TTempDir&) = delete;
    TTempDir& operator=(const TTempDir&) = delete;

    /// Writes `content` as the file `name` in the directory; its path.
    boost::filesystem::path file(const std::string& name, const std::string& content) const;

    boost::filesystem::path path;

private:
    static boost::filesystem::path defaultBase();
};

}  // namespace orb_test
