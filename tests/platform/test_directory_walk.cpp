// The directory listing and tree walk of the file-system layer: the order and
// kinds they give, the loops they stop at, deep and over-long trees, and
// directories that cannot be read.

#include "platform/file_system.h"

#include "support/files.h"
#include "support/permissions.h"

#include <gtest/gtest.h>

#include <boost/filesystem.hpp>

#include <algorithm>
#include <climits>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = boost::filesystem;
using NPlatform::EEntryKind;
using NPlatform::TDirectoryEntry;
using NPlatform::TListingError;
using orb_test::TTempDir;

/// One visit of a walk: the directory, its files and its subdirectories.
struct TVisit {
    std::string directory;
    std::size_t depth;
    std::vector<std::string> files;
    std::vector<std::string> subdirectories;
    bool operator==(const TVisit& o) const {
        return directory == o.directory && depth == o.depth && files == o.files &&
               subdirectories == o.subdirectories;
    }
};

std::ostream& operator<<(std::ostream& out, const TVisit& v) {
    out << v.directory << " @" << v.depth << " files:";
    for (const auto& f : v.files)
        out << " [" << f << "]";
    out << " dirs:";
    for (const auto& d : v.subdirectories)
        out << " [" << d << "]";
    return out;
}

std::vector<TVisit> walk(const fs::path& root, NPlatform::TListingError& error, bool& ok) {
    std::vector<TVisit> visits;
    ok = NPlatform::walkDirectoryTree(
        root,
        [&visits](const std::string& directory, std::size_t depth,
                  const std::vector<NPlatform::TDirectoryEntry>& entries) {
            TVisit visit{directory, depth, {}, {}};
            for (const NPlatform::TDirectoryEntry& entry : entries) {
                if (entry.kind == NPlatform::EEntryKind::FILE)
                    visit.files.push_back(entry.name);
                else if (entry.kind == NPlatform::EEntryKind::DIRECTORY)
                    visit.subdirectories.push_back(entry.name);
            }
            visits.push_back(std::move(visit));
        },
        error);
    return visits;
}

/// The walk as the steps made it before: one directory iterator per
/// directory, names sorted, a status call per entry, and a directory whose
/// real path is one of its ancestors' neither listed nor entered.
void referenceWalk(const fs::path& directory, std::size_t depth,
                   std::multiset<std::string>& ancestors, std::vector<TVisit>& visits) {
    std::vector<std::string> names;
    for (fs::directory_iterator it(directory), end; it != end; ++it)
        names.push_back(it->path().filename().string());
    std::sort(names.begin(), names.end());
    TVisit visit{directory.string(), depth, {}, {}};
    for (const std::string& name : names) {
        boost::system::error_code error;
        const fs::file_status status = fs::status(directory / name, error);
        if (fs::is_regular_file(status))
            visit.files.push_back(name);
        else if (fs::is_directory(status))
            visit.subdirectories.push_back(name);
    }
    visits.push_back(visit);
    for (const std::string& name : visit.subdirectories) {
        const std::string real = fs::canonical(directory / name).string();
        if (ancestors.count(real))
            continue;
        ancestors.insert(real);
        referenceWalk(directory / name, depth + 1, ancestors, visits);
        ancestors.erase(ancestors.find(real));
    }
}

void makeDirectory(const fs::path& path) { fs::create_directories(path); }

TEST(DirectoryWalk, SameVisitsInTheSameOrderAsTheIteratorWalk) {
    TTempDir dir;
    const fs::path root = dir.path / "root";
    // Names whose byte order differs from a path order or a locale's order.
    for (const char* d : {"a", "a b", "a.b", "a/x", "a b/y", "A", "Z", "\xc3\xa9t\xc3\xa9",
                          "back\\slash", "back\\slash/in", "_", "a/x/y/z"})
        makeDirectory(root / d);
    for (const char* f : {"a/f1", "a/F1", "a/x/y/z/deep.smbl_1", "top", "back\\slash/in/s.smbl_2"})
        orb_test::writeFile(root / f, "");
    fs::create_directory_symlink("../..", root / "a/x/up");       // an ancestor: not entered
    fs::create_directory_symlink("../a b", root / "a/x/across");  // a sibling: entered
    fs::create_symlink("../top", root / "a/file_link");           // counts as a file
    fs::create_symlink("nowhere", root / "a/gone");               // neither
    fs::create_symlink("loop2", root / "a/loop1");
    fs::create_symlink("loop1", root / "a/loop2");            // neither
    ASSERT_EQ(0, ::mkfifo((root / "a/fifo").c_str(), 0600));  // neither

    std::vector<TVisit> expected;
    std::multiset<std::string> ancestors{fs::canonical(root).string()};
    referenceWalk(root, 0, ancestors, expected);

    NPlatform::TListingError error;
    bool ok = false;
    const std::vector<TVisit> visits = walk(root, error, ok);
    EXPECT_TRUE(ok);
    EXPECT_FALSE(error);
    EXPECT_EQ(expected, visits);
    // The names are the file system's own: a backslash stays in its name.
    const auto slash = std::find_if(visits.begin(), visits.end(), [&](const TVisit& v) {
        return v.directory == (root / "back\\slash/in").string();
    });
    ASSERT_NE(visits.end(), slash);
    EXPECT_EQ(std::vector<std::string>{"s.smbl_2"}, slash->files);
}

TEST(DirectoryWalk, KindsOfEntries) {
    TTempDir dir;
    orb_test::writeFile(dir.path / "file", "");
    makeDirectory(dir.path / "directory");
    fs::create_symlink("file", dir.path / "link to file");
    fs::create_directory_symlink("directory", dir.path / "link to directory");
    fs::create_symlink("nowhere", dir.path / "link to nothing");
    fs::create_symlink("self", dir.path / "self");
    ASSERT_EQ(0, ::mkfifo((dir.path / "fifo").c_str(), 0600));
    std::vector<NPlatform::TDirectoryEntry> entries;
    NPlatform::TListingError error;
    ASSERT_TRUE(NPlatform::listDirectory(dir.path, entries, error));
    std::vector<std::pair<std::string, NPlatform::EEntryKind>> seen;
    for (const NPlatform::TDirectoryEntry& entry : entries)
        seen.emplace_back(entry.name, entry.kind);
    EXPECT_EQ((std::vector<std::pair<std::string, NPlatform::EEntryKind>>{
                  {"directory", NPlatform::EEntryKind::DIRECTORY},
                  {"fifo", NPlatform::EEntryKind::OTHER},
                  {"file", NPlatform::EEntryKind::FILE},
                  {"link to directory", NPlatform::EEntryKind::DIRECTORY},
                  {"link to file", NPlatform::EEntryKind::FILE},
                  {"link to nothing", NPlatform::EEntryKind::OTHER},
                  {"self", NPlatform::EEntryKind::OTHER}}),
              seen);
}

/// A chain of `depth` directories named `name` below `root`, made relative to
/// each parent, so that it may pass the length a path can have.
void makeChain(const fs::path& root, std::size_t depth, const std::string& name) {
    int fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(fd, 0);
    for (std::size_t i = 0; i < depth; ++i) {
        ASSERT_EQ(0, ::mkdirat(fd, name.c_str(), 0755));
        const int child = ::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY);
        ::close(fd);
        ASSERT_GE(child, 0);
        fd = child;
    }
    const int file = ::openat(fd, "leaf.smbl_1", O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(file, 0);
    ::close(file);
    ::close(fd);
}

TEST(DirectoryWalk, DeepChainAndDeepBranchingTree) {
    TTempDir dir;
    makeDirectory(dir.path / "chain");
    makeChain(dir.path / "chain", 1500, "d");
    NPlatform::TListingError error;
    bool ok = false;
    std::vector<TVisit> visits = walk(dir.path / "chain", error, ok);
    ASSERT_TRUE(ok) << error.path << ": " << error.code.message();
    ASSERT_EQ(1501u, visits.size());
    EXPECT_EQ(1500u, visits.back().depth);
    EXPECT_EQ(std::vector<std::string>{"leaf.smbl_1"}, visits.back().files);

    // Two subdirectories at every level, deeper than the walk keeps open:
    // each level is opened again by its path for its second branch.
    fs::path level = dir.path / "comb";
    for (int i = 0; i < 80; ++i) {
        makeDirectory(level / "b");
        level /= "a";
    }
    makeDirectory(level);
    visits = walk(dir.path / "comb", error, ok);
    ASSERT_TRUE(ok) << error.path << ": " << error.code.message();
    EXPECT_EQ(1u + 80u * 2u, visits.size());
    // Pre-order: the "a" branch to its end before the first "b".
    EXPECT_EQ(80u, visits[80].depth);
    EXPECT_EQ(level.string(), visits[80].directory);
    EXPECT_EQ((level.parent_path() / "b").string(), visits[81].directory);
    EXPECT_EQ((dir.path / "comb/b").string(), visits.back().directory);
}

TEST(DirectoryWalk, PathOverTheSystemsLimitStopsTheWalk) {
    TTempDir dir;
    const std::string name(200, 'x');
    makeDirectory(dir.path / "deep");
    makeChain(dir.path / "deep", 22, name);
    NPlatform::TListingError error;
    bool ok = true;
    const std::vector<TVisit> visits = walk(dir.path / "deep", error, ok);
    EXPECT_FALSE(ok);
    EXPECT_EQ(ENAMETOOLONG, error.code.value());
    // The first path that cannot be named: every visit before it fits.
    EXPECT_GE(error.path.size(), static_cast<std::size_t>(PATH_MAX));
    EXPECT_LT(error.path.size(), static_cast<std::size_t>(PATH_MAX) + name.size() + 1);
    ASSERT_FALSE(visits.empty());
    EXPECT_EQ(0u, error.path.compare(0, visits.back().directory.size(), visits.back().directory));
}

TEST(DirectoryWalk, DirectoryThatCannotBeRead) {
    TTempDir dir;
    makeDirectory(dir.path / "a/closed/inner");
    makeDirectory(dir.path / "b");
    fs::permissions(dir.path / "a/closed", fs::no_perms);
    NPlatform::TListingError error;
    bool ok = true;
    std::vector<TVisit> visits;
    {
        orb_test::CFilePermissionsApply asAnyUser;
        visits = walk(dir.path, error, ok);
    }
    fs::permissions(dir.path / "a/closed", fs::owner_all);
    EXPECT_FALSE(ok);
    EXPECT_EQ((dir.path / "a/closed").string(), error.path);
    EXPECT_EQ(EACCES, error.code.value());
    EXPECT_EQ(2u, visits.size());  // the root and "a"; the walk ends there

    visits = walk(dir.path / "missing", error, ok);
    EXPECT_FALSE(ok);
    EXPECT_TRUE(visits.empty());
    EXPECT_EQ((dir.path / "missing").string(), error.path);
    EXPECT_EQ(ENOENT, error.code.value());

    std::vector<NPlatform::TDirectoryEntry> entries{{"stale", NPlatform::EEntryKind::FILE}};
    orb_test::writeFile(dir.path / "file", "");
    EXPECT_FALSE(NPlatform::listDirectory(dir.path / "file", entries, error));
    EXPECT_TRUE(entries.empty());
    EXPECT_EQ(ENOTDIR, error.code.value());
}

}  // namespace
