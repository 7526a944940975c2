// The walk over a kept tree: after every change made between two walks of a
// tree whose directories have aged past the margin, the walk gives what a
// walk without the cache gives, and reads again only what changed.

#include "platform/file_system.h"

#include "support/files.h"
#include "support/permissions.h"

#include <gtest/gtest.h>

#include <boost/filesystem.hpp>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = boost::filesystem;
using NPlatform::CKeptDirectoryTree;
using NPlatform::EEntryKind;
using NPlatform::TDirectoryEntry;
using NPlatform::TListingError;
using orb_test::TTempDir;

// Long enough for any file system's clock tick, short enough to wait for.
constexpr long long TEST_MARGIN_NS = 50LL * 1000 * 1000;

/// Waits until every change made so far is older than the test margin.
void age() { std::this_thread::sleep_for(std::chrono::milliseconds(70)); }

/// What a walk gave: every visit with its entries, and how it ended.
struct TWalk {
    std::vector<std::string> lines;
    bool ok = false;
    std::string errorPath;
    int errorCode = 0;
    bool operator==(const TWalk& o) const {
        return lines == o.lines && ok == o.ok && errorPath == o.errorPath &&
               errorCode == o.errorCode;
    }
};

std::ostream& operator<<(std::ostream& out, const TWalk& w) {
    for (const std::string& line : w.lines)
        out << "\n  " << line;
    return out << "\n  -> " << (w.ok ? "ok" : "failed") << " " << w.errorPath << " " << w.errorCode;
}

TWalk walkWith(const fs::path& root, CKeptDirectoryTree* kept) {
    TWalk result;
    const NPlatform::TDirectoryVisitor visit = [&result](
                                                   const std::string& directory, std::size_t depth,
                                                   const std::vector<TDirectoryEntry>& entries) {
        std::string line = std::to_string(depth) + " " + directory + ":";
        for (const TDirectoryEntry& entry : entries)
            line += " " + entry.name +
                    (entry.kind == EEntryKind::FILE        ? "=f"
                     : entry.kind == EEntryKind::DIRECTORY ? "=d"
                                                           : "=o");
        result.lines.push_back(line);
    };
    TListingError error;
    result.ok =
        kept ? kept->walk(root, visit, error) : NPlatform::walkDirectoryTree(root, visit, error);
    result.errorPath = error.path;
    result.errorCode = error.code.value();
    return result;
}

class KeptDirectoryTree : public ::testing::Test {
protected:
    TTempDir dir;
    fs::path root = dir.path / "root";
    CKeptDirectoryTree kept{TEST_MARGIN_NS};

    void SetUp() override {
        for (const char* file : {"a/f1.smbl_1", "a/f2.smbl_1", "a/x/g.smbl_1", "a/x/y/h.smbl_1",
                                 "b/k.smbl_1", "b/file"})
            orb_test::writeFile(root / file, "");
        fs::create_directories(root / "c");
    }

    /// A walk through the kept tree, checked against a walk without it.
    TWalk checkedWalk(const std::string& what) {
        const TWalk plain = walkWith(root, nullptr);
        const TWalk walked = walkWith(root, &kept);
        EXPECT_EQ(plain, walked) << what;
        return walked;
    }
};

constexpr std::size_t TREE_DIRECTORIES = 6;  // root, a, a/x, a/x/y, b, c

struct TChangeCase {
    const char* name;
    std::function<void(const fs::path&)> prepare;  // before the tree ages
    std::function<void(const fs::path&)> change;
    std::size_t read;                                  // directories read after the change
    std::function<void(const fs::path&)> changeAgain;  // at once after the first walk, or none
};

void nothing(const fs::path&) {}

const std::vector<TChangeCase>& changeCases() {
    static const std::vector<TChangeCase> cases = {
        {"file added", nothing,
         [](const fs::path& r) { orb_test::writeFile(r / "a/f3.smbl_1", ""); }, 1, nullptr},
        {"file removed", nothing, [](const fs::path& r) { fs::remove(r / "a/f1.smbl_1"); }, 1,
         nullptr},
        {"file renamed", nothing,
         [](const fs::path& r) { fs::rename(r / "a/f1.smbl_1", r / "a/f9.smbl_1"); }, 1, nullptr},
        {"file moved to another directory", nothing,
         [](const fs::path& r) { fs::rename(r / "a/x/y/h.smbl_1", r / "b/h.smbl_1"); }, 2, nullptr},
        {"file replaced by a directory and back", nothing,
         [](const fs::path& r) {
             fs::remove(r / "b/file");
             orb_test::writeFile(r / "b/file/inner.smbl_1", "");
         },
         2,
         [](const fs::path& r) {
             fs::remove_all(r / "b/file");
             orb_test::writeFile(r / "b/file", "");
         }},
        {"new subdirectory with files deep down", nothing,
         [](const fs::path& r) {
             orb_test::writeFile(r / "c/p/q/r/s.smbl_1", "");
             orb_test::writeFile(r / "c/p/q/r/t.smbl_2", "");
         },
         4, nullptr},
        {"subtree removed", nothing, [](const fs::path& r) { fs::remove_all(r / "a/x"); }, 1,
         nullptr},
        {"directory replaced by another of the same name", nothing,
         [](const fs::path& r) {
             fs::rename(r / "b", r / "old_b");
             orb_test::writeFile(r / "b/other.smbl_1", "");
         },
         3, nullptr},
        // The directory holding the link keeps its stamps: only a listing
        // that is never kept sees what the link names now.
        {"target of a link replaced by a file",
         [](const fs::path& r) {
             fs::create_directories(r / "t/in");
             fs::create_directory_symlink("../t", r / "c/link");
         },
         [](const fs::path& r) {
             fs::remove_all(r / "t");
             orb_test::writeFile(r / "t", "");
         },
         1, nullptr},
        {"target of a link removed",
         [](const fs::path& r) {
             orb_test::writeFile(r / "t/in.smbl_1", "");
             fs::create_symlink("../t/in.smbl_1", r / "c/link.smbl_1");
         },
         [](const fs::path& r) { fs::remove_all(r / "t"); }, 1, nullptr},
        {"link re-pointed",
         [](const fs::path& r) { fs::create_directory_symlink("../a", r / "c/link"); },
         [](const fs::path& r) {
             fs::create_directory_symlink("../b", r / "c/new");
             fs::rename(r / "c/new", r / "c/link");
         },
         1, nullptr},
    };
    return cases;
}

TEST_F(KeptDirectoryTree, ChangesBetweenWalksAreSeenAndOnlyTheChangedDirectoriesRead) {
    for (const TChangeCase& c : changeCases()) {
        SCOPED_TRACE(c.name);
        fs::remove_all(root);
        SetUp();
        kept.clear();
        c.prepare(root);
        // Directories holding a link are read by every walk.
        std::size_t directories = 0;
        std::size_t unkept = 0;
        {
            const TWalk plain = walkWith(root, nullptr);
            directories = plain.lines.size();
            for (const std::string& line : plain.lines)
                if (line.find(" link") != std::string::npos)
                    ++unkept;
        }
        age();
        checkedWalk("first walk");
        EXPECT_EQ(directories, kept.lastWalk().read);
        checkedWalk("unchanged");
        EXPECT_EQ(unkept, kept.lastWalk().read);
        EXPECT_EQ(directories - unkept, kept.lastWalk().served);

        c.change(root);
        const TWalk changed = checkedWalk("after the change");
        EXPECT_EQ(c.read + unkept, kept.lastWalk().read);
        EXPECT_EQ(changed.lines.size() - c.read - unkept, kept.lastWalk().served);
        if (c.changeAgain) {
            // Within the margin of its last read: read again whatever its stamps say.
            c.changeAgain(root);
            checkedWalk("after the second change");
        }
        checkedWalk("changed within the margin");
        age();
        const TWalk settled = checkedWalk("settled");
        checkedWalk("settled, unchanged");
        EXPECT_EQ(unkept, kept.lastWalk().read);
        EXPECT_EQ(settled.lines.size() - unkept, kept.lastWalk().served);
    }
}

TEST_F(KeptDirectoryTree, KeptListingsServeAndGoWithTheirDirectories) {
    age();
    checkedWalk("first walk");
    checkedWalk("second walk");
    EXPECT_EQ(0u, kept.lastWalk().read);
    EXPECT_EQ(TREE_DIRECTORIES, kept.lastWalk().served);
    EXPECT_GT(kept.keptBytes(), 0u);
    const std::size_t bytes = kept.keptBytes();
    fs::remove_all(root / "a");
    checkedWalk("a subtree gone");
    // Entries that are gone are dropped from the cache.
    EXPECT_LT(kept.keptBytes(), bytes);
}

TEST_F(KeptDirectoryTree, DirectoryMadeUnreadableFailsEveryWalkUntilReadableAgain) {
    for (const char* directory : {"a/x", "a/x/y"}) {
        SCOPED_TRACE(directory);
        age();
        checkedWalk("filled");
        checkedWalk("served");
        EXPECT_EQ(0u, kept.lastWalk().read);
        fs::permissions(root / directory, fs::no_perms);
        {
            orb_test::CFilePermissionsApply asAnyUser;
            for (int i = 0; i < 2; ++i) {
                const TWalk failed = checkedWalk("unreadable");
                EXPECT_FALSE(failed.ok);
                EXPECT_EQ((root / directory).string(), failed.errorPath);
                EXPECT_EQ(EACCES, failed.errorCode);
            }
            age();
            EXPECT_FALSE(checkedWalk("unreadable, settled").ok);
        }
        fs::permissions(root / directory, fs::owner_all);
        EXPECT_TRUE(checkedWalk("readable again").ok);
    }
}

/// Mounts a file system over a directory for the object's lifetime.
class CMount {
public:
    CMount(const fs::path& target_, const char* source, const char* type, unsigned long flags,
           const std::string& options = std::string())
        : target(target_) {
        mounted = ::mount(source, target.c_str(), type, flags,
                          options.empty() ? nullptr : options.c_str()) == 0;
    }
    ~CMount() { unmount(); }
    void unmount() {
        if (mounted)
            ::umount2(target.c_str(), MNT_DETACH);
        mounted = false;
    }
    bool mounted = false;

private:
    fs::path target;
};

TEST_F(KeptDirectoryTree, MountOverADirectoryIsSeen) {
    age();
    checkedWalk("filled");
    {
        CMount tmpfs(root / "c", "tmpfs", "tmpfs", 0);
        if (!tmpfs.mounted)
            GTEST_SKIP() << "no tmpfs can be mounted here";
        orb_test::writeFile(root / "c/on_tmpfs.smbl_1", "");
        const TWalk walked = checkedWalk("tmpfs over c");
        EXPECT_EQ(1u, kept.lastWalk().read);
        age();
        checkedWalk("tmpfs settled");
        tmpfs.unmount();
        checkedWalk("tmpfs gone");
        EXPECT_EQ(1u, kept.lastWalk().read);
    }
    {
        CMount bind(root / "b", (root / "a/x").c_str(), nullptr, MS_BIND);
        if (!bind.mounted)
            GTEST_SKIP() << "no bind mount can be made here";
        checkedWalk("a/x bound over b");
        bind.unmount();
        checkedWalk("bind mount gone");
    }
}

// An overlay shows its top layer's stamps whatever lies below it: mounted
// again over other lower layers, its directories keep every stamp while
// their listings change.
TEST_F(KeptDirectoryTree, FileSystemMountedAgainWithTheSameStampsIsReadAgain) {
    const fs::path layers = dir.path / "layers";
    orb_test::writeFile(layers / "top/d/t.smbl_1", "");
    orb_test::writeFile(layers / "first/d/r.smbl_1", "");
    orb_test::writeFile(layers / "second/d/s.smbl_1", "");
    const auto options = [&](const char* lower) {
        return "lowerdir=" + (layers / "top").string() + ":" + (layers / lower).string();
    };
    age();
    {
        CMount first(root / "c", "overlay", "overlay", MS_RDONLY, options("first"));
        if (!first.mounted)
            GTEST_SKIP() << "no overlay can be mounted here";
        checkedWalk("first layers");
        checkedWalk("first layers, served");
        EXPECT_EQ(0u, kept.lastWalk().read);
    }
    CMount second(root / "c", "overlay", "overlay", MS_RDONLY, options("second"));
    ASSERT_TRUE(second.mounted);
    const TWalk walked = checkedWalk("second layers");
    EXPECT_NE(std::string::npos, walked.lines.back().find("s.smbl_1")) << walked;
}

// With the component's own margin, a directory changed twice within one
// second between walks is read by each walk.
TEST(KeptDirectoryTreeMargin, DirectoryChangedJustNowIsReadAgain) {
    TTempDir dir;
    const fs::path root = dir.path / "root";
    orb_test::writeFile(root / "a/one.smbl_1", "");
    orb_test::writeFile(root / "b/two.smbl_1", "");
    auto changed = std::chrono::steady_clock::now();
    CKeptDirectoryTree kept;
    const auto check = [&](const char* what) {
        EXPECT_EQ(walkWith(root, nullptr), walkWith(root, &kept)) << what;
        return kept.lastWalk();
    };
    // What is read again within the margin is asked only while the margin
    // has surely not passed since the change: a machine slow enough to take
    // longer may keep the listing, and then its result is checked alone.
    const auto withinMargin = [&changed] {
        return std::chrono::steady_clock::now() - changed < std::chrono::milliseconds(1500);
    };
    EXPECT_EQ(3u, check("fresh").read);
    const std::size_t readAgain = check("still within the margin").read;
    if (withinMargin()) {
        EXPECT_EQ(3u, readAgain);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2100));
    EXPECT_EQ(3u, check("aged").read);
    EXPECT_EQ(0u, check("kept").read);
    orb_test::writeFile(root / "a/three.smbl_1", "");
    EXPECT_EQ(1u, check("first change").read);
    orb_test::writeFile(root / "a/four.smbl_1", "");
    EXPECT_EQ(1u, check("second change").read);
    fs::remove(root / "a/four.smbl_1");
    changed = std::chrono::steady_clock::now();
    EXPECT_EQ(1u, check("third change").read);
    const std::size_t readJustNow = check("unchanged, but changed just now").read;
    if (withinMargin()) {
        EXPECT_EQ(1u, readJustNow);
    }
}

TEST_F(KeptDirectoryTree, OneRootIsKept) {
    const fs::path other = dir.path / "other";
    orb_test::writeFile(other / "d/s.smbl_1", "");
    age();
    checkedWalk("root");
    EXPECT_EQ(walkWith(other, nullptr), walkWith(other, &kept));
    EXPECT_EQ(2u, kept.lastWalk().read);
    checkedWalk("root again");
    EXPECT_EQ(TREE_DIRECTORIES, kept.lastWalk().read);
}

/// A chain of `depth` directories named `name` below `directory`, made
/// relative to each parent, so that it may pass the length a path can have.
void makeChain(const fs::path& directory, int depth, const std::string& name) {
    int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(fd, 0);
    for (int i = 0; i < depth; ++i) {
        ASSERT_EQ(0, ::mkdirat(fd, name.c_str(), 0755));
        const int child = ::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY);
        ::close(fd);
        ASSERT_GE(child, 0);
        fd = child;
    }
    ::close(fd);
}

TEST_F(KeptDirectoryTree, DeepChainAndTheLengthLimit) {
    makeChain(root, 1500, "d");
    age();
    checkedWalk("filled");
    const TWalk served = checkedWalk("served");
    EXPECT_EQ(0u, kept.lastWalk().read);
    EXPECT_EQ(TREE_DIRECTORIES + 1500, served.lines.size());

    // 200-byte names past the system's limit: the same failure every walk.
    makeChain(root / "c", 22, std::string(200, 'x'));
    for (int i = 0; i < 2; ++i) {
        const TWalk failed = checkedWalk("too long");
        EXPECT_FALSE(failed.ok);
        EXPECT_EQ(ENAMETOOLONG, failed.errorCode);
        age();
    }
}

TEST_F(KeptDirectoryTree, WalksFromTwoThreads) {
    age();
    const TWalk plain = walkWith(root, nullptr);
    std::vector<TWalk> results(8);
    {
        std::vector<std::thread> threads;
        for (std::size_t t = 0; t < 2; ++t)
            threads.emplace_back([&, t] {
                for (std::size_t i = t; i < results.size(); i += 2)
                    results[i] = walkWith(root, &kept);
            });
        for (std::thread& thread : threads)
            thread.join();
    }
    for (const TWalk& result : results)
        EXPECT_EQ(plain, result);
}

}  // namespace
