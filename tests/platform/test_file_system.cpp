// The file-system layer where the working directory is not a plain local
// directory: copies between two file systems, appends that meet a link or a
// FIFO, temporary names near the name limit and the strays of a stopped run.

#include "platform/file_system.h"
#include "support/files.h"

#include <gtest/gtest.h>

#include <boost/filesystem.hpp>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace {

namespace fs = boost::filesystem;
using namespace NPlatform;
using orb_test::readFile;
using orb_test::setModificationAge;
using orb_test::TTempDir;
using orb_test::writeFile;

dev_t deviceOf(const fs::path& path) {
    struct stat status;
    return ::stat(path.c_str(), &status) == 0 ? status.st_dev : 0;
}

mode_t permissionsOf(const fs::path& path) {
    struct stat status;
    return ::stat(path.c_str(), &status) == 0 ? (status.st_mode & 07777) : 0;
}

// ---- copies ---------------------------------------------------------------------

// Every pair of the places a user's directories are on: the build tree and
// the shared memory file system (another file system than the build's disk).
TEST(CopyRegularFile, BetweenAnyTwoFileSystems) {
    std::vector<fs::path> bases{fs::path(ORB_BUILD_DIR), fs::temp_directory_path()};
    if (fs::is_directory("/dev/shm"))
        bases.push_back("/dev/shm");
    std::vector<std::unique_ptr<TTempDir>> dirs;
    for (const fs::path& base : bases)
        dirs.push_back(std::make_unique<TTempDir>(base));
    bool crossed = false;
    const std::string content = std::string(200000, 'x') + "end\n";
    for (const auto& from : dirs) {
        for (const auto& to : dirs) {
            SCOPED_TRACE(from->path.string() + " -> " + to->path.string());
            crossed = crossed || deviceOf(from->path) != deviceOf(to->path);
            const fs::path source = from->path / "source.xml";
            writeFile(source, content);
            ::chmod(source.c_str(), 0640);
            const fs::path copy = to->path / "copy.xml";
            boost::system::error_code error;
            // New, then over an older, longer file with other permissions:
            // the copy has those of a new file, never the source's.
            const mode_t mask = ::umask(027);
            ASSERT_TRUE(NPlatform::copyRegularFile(source, copy, error)) << error.message();
            EXPECT_EQ(readFile(copy), content);
            EXPECT_EQ(permissionsOf(copy), 0640u);
            writeFile(copy, content + content);
            ::chmod(copy.c_str(), 0600);
            ::umask(022);
            ASSERT_TRUE(NPlatform::copyRegularFile(source, copy, error)) << error.message();
            ::umask(mask);
            EXPECT_EQ(readFile(copy), content);
            EXPECT_EQ(permissionsOf(copy), 0644u);
            for (const std::string& name : orb_test::directoryNames(to->path))
                EXPECT_FALSE(NPlatform::isTemporaryName(name)) << name;
            fs::remove(copy);
        }
    }
    if (!crossed && std::getenv("CI"))
        FAIL() << "no two of these directories are on different file systems";
}

TEST(CopyRegularFile, RefusedSourcesAndDestinations) {
    TTempDir dir;
    const fs::path source = dir.path / "source";
    writeFile(source, "data\n");
    boost::system::error_code error;
    // A file the kernel's copy gives nothing of is still read to its end.
    ASSERT_TRUE(NPlatform::copyRegularFile("/proc/self/status", dir.path / "status", error));
    EXPECT_NE(readFile(dir.path / "status").find("Name:"), std::string::npos);

    const fs::path outside = dir.path / "outside";
    writeFile(outside, "keep\n");
    fs::create_symlink(outside, dir.path / "link");
    EXPECT_FALSE(NPlatform::copyRegularFile(source, dir.path / "link", error));
    EXPECT_EQ(readFile(outside), "keep\n");

    ASSERT_EQ(::mkfifo((dir.path / "fifo").c_str(), 0600), 0);
    EXPECT_FALSE(NPlatform::copyRegularFile(source, dir.path / "fifo", error));
    EXPECT_FALSE(NPlatform::copyRegularFile(dir.path / "fifo", dir.path / "from-fifo", error));
    EXPECT_FALSE(fs::exists(dir.path / "from-fifo"));

    EXPECT_FALSE(NPlatform::copyRegularFile(source, source, error));
    EXPECT_EQ(readFile(source), "data\n");
    EXPECT_FALSE(NPlatform::copyRegularFile(dir.path / "missing", dir.path / "copy", error));
    EXPECT_TRUE(error);
}

// ---- appends ---------------------------------------------------------------------

// Each case also from a held directory: the same refusals by the rest of
// the path as by the whole.
TEST(AppendToFile, OnlyRegularFilesNeverThroughALink) {
    for (const bool held : {false, true}) {
        SCOPED_TRACE(held ? "from a held directory" : "by the whole path");
        TTempDir dir;
        CDirectoryAnchor anchor;
        if (held) {
            ASSERT_TRUE(anchor.reset(dir.path));
        }
        CDirectoryAnchor* const from = held ? &anchor : nullptr;
        const fs::path log = dir.path / "vorpex.log";
        EXPECT_TRUE(NPlatform::appendToFile(log, "a\n", from));
        EXPECT_TRUE(NPlatform::appendToFile(log, "b\n", from));
        EXPECT_EQ(readFile(log), "a\nb\n");

        struct TCase {
            const char* name;
            void (*make)(const fs::path& place, const fs::path& outside);
        };
        const TCase cases[] = {
            {"link to a file",
             [](const fs::path& p, const fs::path& o) { fs::create_symlink(o, p); }},
            {"dangling link",
             [](const fs::path& p, const fs::path& o) {
                 fs::create_symlink(o.string() + ".none", p);
             }},
            {"FIFO without a reader",
             [](const fs::path& p, const fs::path&) { ::mkfifo(p.c_str(), 0600); }},
            {"directory", [](const fs::path& p, const fs::path&) { fs::create_directory(p); }},
        };
        for (const TCase& c : cases) {
            SCOPED_TRACE(c.name);
            const fs::path place = dir.path / (std::string("log ") + c.name);
            const fs::path outside = dir.path / (std::string("outside ") + c.name);
            writeFile(outside, "mine\n");
            c.make(place, outside);
            EXPECT_FALSE(NPlatform::appendToFile(place, "\n", from));
            EXPECT_EQ(readFile(outside), "mine\n");
            EXPECT_FALSE(fs::exists(outside.string() + ".none"));
            bool notAFile = false;
            EXPECT_EQ(NPlatform::openWritable(place, false, true, notAFile, from), -1);
            EXPECT_TRUE(notAFile);
        }

        // A FIFO with a reader would take the text: it is refused as well.
        const fs::path fifo = dir.path / "read fifo";
        ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
        const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
        ASSERT_GE(reader, 0);
        EXPECT_FALSE(NPlatform::appendToFile(fifo, "\n", from));
        char byte;
        EXPECT_EQ(::read(reader, &byte, 1), 0);
        ::close(reader);

        bool notAFile = false;
        const int device = NPlatform::openWritable("/dev/null", true, true, notAFile, from);
        EXPECT_GE(device, 0);
        // A device's writer gets the usual blocking writes.
        EXPECT_EQ(::fcntl(device, F_GETFL) & O_NONBLOCK, 0);
        ::close(device);
        EXPECT_EQ(NPlatform::openWritable("/dev/null", true, false, notAFile, from), -1);
        // So does the writer of a regular file: it may be a child's output.
        const int file = NPlatform::openWritable(log, true, false, notAFile, from);
        ASSERT_GE(file, 0);
        EXPECT_EQ(::fcntl(file, F_GETFL) & O_NONBLOCK, 0);
        ::close(file);
    }
}

// ---- temporary names and strays --------------------------------------------------

TEST(TemporaryNames, RecognisedNames) {
    struct TCase {
        const char* name;
        bool temporary;
    };
    const TCase cases[] = {
        {".~orbAb12Cd", true},   {".~orbLibqyc", true},    {".~orbAb12C", false},
        {".~orbAb12Cde", false}, {".~orbAb1-Cd", false},   {"Library.cfg.tmp1234", false},
        {"x.~orbAb12Cd", false}, {".~orbAb12Cd.x", false}, {"", false},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(NPlatform::isTemporaryName(c.name), c.temporary) << c.name;
}

// A catalog named with 236 bytes has a symbol list file of 249 bytes; its
// rewrite must not need a longer name than the system allows.
TEST(TemporaryNames, FileNearTheNameLimitIsRewritten) {
    TTempDir dir;
    const fs::path file = dir.path / (std::string(236, 'c') + ".sym_list.caf");
    ASSERT_EQ(file.filename().string().size(), 249u);
    writeFile(file, "old\n");
    NPlatform::CReplacingFile replacing(file);
    ASSERT_TRUE(replacing.open());
    std::vector<std::string> during = orb_test::directoryNames(dir.path);
    ASSERT_EQ(during.size(), 2u);
    EXPECT_TRUE(NPlatform::isTemporaryName(during[0])) << during[0];
    replacing.stream() << "new\n";
    ASSERT_TRUE(replacing.commit());
    EXPECT_EQ(readFile(file), "new\n");
    EXPECT_EQ(orb_test::directoryNames(dir.path),
              std::vector<std::string>{file.filename().string()});
}

// A replaced file takes the place of a file, of a link (which goes, its
// target kept) or of nothing; a directory or FIFO there is refused before
// anything is written. Texts longer than the stream's space arrive whole.
TEST(TemporaryNames, ReplacedFileTakesOnlyThePlaceOfAFile) {
    TTempDir dir;
    std::string big;
    for (int i = 0; big.size() < 200000; ++i)
        big += "line " + std::to_string(i) + "\n";
    struct TCase {
        const char* name;
        void (*make)(const fs::path& place, const fs::path& outside);
        bool replaced;
    };
    const TCase cases[] = {
        {"nothing", [](const fs::path&, const fs::path&) {}, true},
        {"file", [](const fs::path& p, const fs::path&) { writeFile(p, "old\n"); }, true},
        {"link to a file", [](const fs::path& p, const fs::path& o) { fs::create_symlink(o, p); },
         true},
        {"dangling link",
         [](const fs::path& p, const fs::path& o) { fs::create_symlink(o.string() + ".none", p); },
         true},
        {"directory", [](const fs::path& p, const fs::path&) { fs::create_directory(p); }, false},
        {"FIFO", [](const fs::path& p, const fs::path&) { ::mkfifo(p.c_str(), 0600); }, false},
    };
    // By the whole path, from the file's directory held, and from one above.
    enum EHeld { NONE, PARENT, ABOVE };
    for (const TCase& c : cases) {
        for (const std::string& text : {std::string("short\n"), big})
            for (const EHeld held : {NONE, PARENT, ABOVE}) {
                SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(text.size()) +
                             " bytes, held " + std::to_string(held));
                TTempDir place;
                const fs::path file = place.path / "Tremix.cfg";
                const fs::path outside = dir.path / (std::string("outside ") + c.name);
                writeFile(outside, "mine\n");
                c.make(file, outside);
                CDirectoryAnchor anchor;
                if (held != NONE) {
                    ASSERT_TRUE(
                        anchor.reset(held == PARENT ? place.path : place.path.parent_path()));
                }
                EXPECT_EQ(
                    NPlatform::writeFileReplacing(file, text, held != NONE ? &anchor : nullptr),
                    c.replaced);
                EXPECT_EQ(readFile(outside), "mine\n");
                EXPECT_FALSE(fs::exists(outside.string() + ".none"));
                if (c.replaced) {
                    EXPECT_FALSE(fs::is_symlink(file));
                    EXPECT_EQ(readFile(file), text);
                }
                EXPECT_EQ(orb_test::directoryNames(place.path),
                          std::vector<std::string>{"Tremix.cfg"});
            }
    }
}

TEST(TemporaryNames, ReplacedFileHasTheUsualPermissions) {
    TTempDir dir;
    const fs::path file = dir.path / "report.txt";
    const mode_t mask = ::umask(022);
    ASSERT_TRUE(NPlatform::writeFileReplacing(file, std::string("x\n")));
    ::umask(mask);
    EXPECT_EQ(permissionsOf(file), 0644u);
}

// The strays a stopped run left in a directory go at the first write into
// it; a temporary still held by a live run (its lock taken through a
// descriptor open for writing, as a network file system asks) and every
// other name stay. A directory without its lock file is one whose run
// stopped before it made it, or one being made this moment: only its age
// tells.
TEST(TemporaryNames, StraysOfAStoppedRunAreRemoved) {
    TTempDir dir;
    writeFile(dir.path / ".~orbStray1", "left by a killed run");
    fs::create_directories(dir.path / ".~orbStray2" / "PartsDBLibs");
    writeFile(dir.path / ".~orbStray2" / "Library.qyc", "half a copy");
    writeFile(dir.path / ".~orbStray2" / ".~orbLocker", "");
    fs::create_directories(dir.path / ".~orbNoLock" / "PartsDBLibs");
    setModificationAge(dir.path / ".~orbNoLock", 61);
    fs::create_directories(dir.path / ".~orbMaking");
    writeFile(dir.path / ".~orbInUse1", "held");
    const int held = ::open((dir.path / ".~orbInUse1").c_str(), O_WRONLY);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    fs::create_directories(dir.path / ".~orbInUse2");
    writeFile(dir.path / ".~orbInUse2" / ".~orbLocker", "");
    const int heldDirectory = ::open((dir.path / ".~orbInUse2" / ".~orbLocker").c_str(), O_WRONLY);
    ASSERT_GE(heldDirectory, 0);
    ASSERT_EQ(::flock(heldDirectory, LOCK_EX), 0);
    const std::vector<std::string> others{".~orbshort", "Library.cfg.tmp4242", "keep.txt",
                                          "x.~orbStray3"};
    for (const std::string& name : others)
        writeFile(dir.path / name, "not ours\n");
    writeFile(dir.path / "outside", "outside\n");
    fs::create_symlink(dir.path / "outside", dir.path / ".~orbLinked");

    ASSERT_TRUE(NPlatform::writeFileReplacing(dir.path / "catalog.list", std::string("a\n")));
    std::vector<std::string> expected = others;
    expected.insert(expected.end(), {".~orbInUse1", ".~orbInUse2", ".~orbLinked", ".~orbMaking",
                                     "catalog.list", "outside"});
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(orb_test::directoryNames(dir.path), expected);
    EXPECT_EQ(readFile(dir.path / "outside"), "outside\n");
    EXPECT_EQ(orb_test::directoryNames(dir.path / ".~orbInUse2"),
              std::vector<std::string>{".~orbLocker"});
    ::close(held);
    ::close(heldDirectory);
}

// The lock of a temporary directory is held through a file inside it, open
// for writing: the only descriptor through which a network file system grants
// an exclusive lock. Moved into place, the lock file does not go with it.
TEST(TemporaryNames, TemporaryDirectoryIsLockedAndRemoved) {
    TTempDir dir;
    const fs::path target = dir.path / "Library";
    fs::path made;
    {
        NPlatform::CTemporaryDirectory copy(target);
        ASSERT_TRUE(copy.made());
        made = copy.path();
        EXPECT_EQ(made.parent_path(), dir.path);
        EXPECT_TRUE(NPlatform::isTemporaryName(made.filename().string()));
        writeFile(made / "Library.cfg", "x");
        // Held: another look at the directory leaves it.
        const int fd = ::open((made / ".~orbLocker").c_str(), O_WRONLY);
        ASSERT_GE(fd, 0);
        EXPECT_NE(::flock(fd, LOCK_EX | LOCK_NB), 0);
        ::close(fd);
    }
    EXPECT_FALSE(fs::exists(made));
    {
        NPlatform::CTemporaryDirectory copy(target);
        ASSERT_TRUE(copy.made());
        writeFile(copy.path() / "Library.cfg", "x");
        ASSERT_TRUE(copy.moveTo(target));
        EXPECT_EQ(copy.path(), target);
    }
    EXPECT_EQ(orb_test::directoryNames(target), std::vector<std::string>{"Library.cfg"});
    EXPECT_EQ(orb_test::directoryNames(dir.path), std::vector<std::string>{"Library"});
    // Onto a directory that is not empty the move fails, and the copy goes.
    {
        NPlatform::CTemporaryDirectory copy(target);
        ASSERT_TRUE(copy.made());
        EXPECT_FALSE(copy.moveTo(target));
        EXPECT_EQ(copy.error().value(), ENOTEMPTY);
    }
    EXPECT_EQ(orb_test::directoryNames(dir.path), std::vector<std::string>{"Library"});
}

}  // namespace

// ---- a held directory ------------------------------------------------------------

namespace {

std::string outcomeName(EReadOutcome outcome) {
    switch (outcome) {
    case EReadOutcome::READ:
        return "read";
    case EReadOutcome::NOT_A_FILE:
        return "not a file";
    case EReadOutcome::FAILED:
        return "failed";
    }
    return "?";
}

}  // namespace

// What stands at a name below a held directory answers as it does by the
// whole path; a path that only looks as if it lay below it is used whole.
TEST(DirectoryAnchor, SameAnswersAsTheWholePath) {
    TTempDir dir;
    const fs::path held = dir.path / "symbols_2";
    writeFile(held / "gates" / "and2.neut", "SYMBOL and2\n");
    writeFile(dir.path / "symbols_2x" / "gates" / "and2.neut", "SYMBOL beside\n");
    writeFile(dir.path / "elsewhere.neut", "SYMBOL elsewhere\n");
    fs::create_symlink(held / "gates" / "and2.neut", held / "gates" / "link.neut");
    fs::create_symlink("none.neut", held / "gates" / "dangling.neut");
    fs::create_symlink("loop.neut", held / "gates" / "loop.neut");
    ASSERT_EQ(::mkfifo((held / "gates" / "fifo.neut").c_str(), 0600), 0);
    fs::create_directories(held / "gates" / "dir.neut");

    struct TCase {
        const char* name;
        std::string path;
        EReadOutcome outcome;
        std::string content;
    };
    const std::string base = held.string();
    const TCase cases[] = {
        {"file", base + "/gates/and2.neut", EReadOutcome::READ, "SYMBOL and2\n"},
        {"doubled separator", base + "//gates/and2.neut", EReadOutcome::READ, "SYMBOL and2\n"},
        {"up and down again", base + "/gates/../gates/and2.neut", EReadOutcome::READ,
         "SYMBOL and2\n"},
        {"beside, same beginning", base + "x/gates/and2.neut", EReadOutcome::READ,
         "SYMBOL beside\n"},
        {"elsewhere", (dir.path / "elsewhere.neut").string(), EReadOutcome::READ,
         "SYMBOL elsewhere\n"},
        {"out of it by a level", base + "/../elsewhere.neut", EReadOutcome::READ,
         "SYMBOL elsewhere\n"},
        {"link to a file", base + "/gates/link.neut", EReadOutcome::READ, "SYMBOL and2\n"},
        {"missing", base + "/gates/or2.neut", EReadOutcome::NOT_A_FILE, ""},
        {"missing directory", base + "/latches/or2.neut", EReadOutcome::NOT_A_FILE, ""},
        {"dangling link", base + "/gates/dangling.neut", EReadOutcome::NOT_A_FILE, ""},
        {"link loop", base + "/gates/loop.neut", EReadOutcome::NOT_A_FILE, ""},
        {"FIFO", base + "/gates/fifo.neut", EReadOutcome::NOT_A_FILE, ""},
        {"directory", base + "/gates/dir.neut", EReadOutcome::NOT_A_FILE, ""},
        {"below a file", base + "/gates/and2.neut/x", EReadOutcome::NOT_A_FILE, ""},
        {"name too long", base + "/gates/" + std::string(300, 'n'), EReadOutcome::NOT_A_FILE, ""},
        {"the held directory itself", base, EReadOutcome::NOT_A_FILE, ""},
    };
    CDirectoryAnchor anchor;
    ASSERT_TRUE(anchor.reset(held));
    CDirectoryAnchor none;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        for (CDirectoryAnchor* from : {&anchor, &none}) {
            std::string content = "stale";
            EXPECT_EQ(outcomeName(readRegularFile(c.path, content, *from)), outcomeName(c.outcome));
            EXPECT_EQ(content, c.content);
            EXPECT_EQ(isRegularFile(c.path, *from), c.outcome == EReadOutcome::READ);
            EXPECT_EQ(isRegularFile(c.path, *from), isRegularFile(fs::path(c.path)));
            EXPECT_EQ(isDirectoryPath(c.path, *from), isDirectoryPath(fs::path(c.path)));
        }
    }
}

// A reader never opens a FIFO, from a held directory as by the whole path:
// its open would release a writer waiting at the other end.
TEST(DirectoryAnchor, FifoIsNeverOpened) {
    TTempDir dir;
    const fs::path fifo = dir.path / "sym.neut";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    CDirectoryAnchor anchor(dir.path);
    ASSERT_TRUE(anchor.held());
    std::string content;
    EXPECT_EQ(outcomeName(readRegularFile(fifo, content, anchor)),
              outcomeName(EReadOutcome::NOT_A_FILE));
    // No reader ever held it: a writer's open without waiting still finds none.
    const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
    EXPECT_EQ(writer, -1);
    EXPECT_EQ(errno, ENXIO);
    if (writer >= 0)
        ::close(writer);
}

// Every look-up is made again: a file replaced, removed or put in place
// between two reads of one held directory is seen as it is at the second,
// and so is a directory below it removed and made again. The held one
// removed holds nothing; made again, it is seen once refreshed.
TEST(DirectoryAnchor, ChangesBetweenTwoLookUpsAreSeen) {
    TTempDir dir;
    const fs::path root = dir.path / "symbols_1";
    const fs::path file = root / "gates" / "and2.neut";
    writeFile(file, "first\n");
    CDirectoryAnchor anchor(root);
    ASSERT_TRUE(anchor.held());
    std::string content;
    const auto read = [&]() {
        content.clear();
        return outcomeName(readRegularFile(file, content, anchor));
    };
    EXPECT_EQ(read(), "read");
    EXPECT_EQ(content, "first\n");

    struct TStep {
        const char* name;
        std::function<void()> change;
        const char* outcome;
        const char* content;
    };
    const TStep steps[] = {
        {"replaced by rename",
         [&] {
             writeFile(root / "gates" / "new", "second\n");
             fs::rename(root / "gates" / "new", file);
         },
         "read", "second\n"},
        {"removed", [&] { fs::remove(file); }, "not a file", ""},
        {"made again", [&] { writeFile(file, "third\n"); }, "read", "third\n"},
        {"a FIFO in its place",
         [&] {
             fs::remove(file);
             ::mkfifo(file.c_str(), 0600);
         },
         "not a file", ""},
        {"its directory removed", [&] { fs::remove_all(root / "gates"); }, "not a file", ""},
        {"its directory made again", [&] { writeFile(file, "fourth\n"); }, "read", "fourth\n"},
        {"the held directory removed", [&] { fs::remove_all(root); }, "not a file", ""},
        {"the held directory made again, not refreshed", [&] { writeFile(file, "fifth\n"); },
         "not a file", ""},
        {"refreshed", [&] { EXPECT_TRUE(anchor.refresh()); }, "read", "fifth\n"},
        {"refreshed again, unchanged", [&] { EXPECT_TRUE(anchor.refresh()); }, "read", "fifth\n"},
    };
    for (const TStep& step : steps) {
        SCOPED_TRACE(step.name);
        step.change();
        EXPECT_EQ(read(), step.outcome);
        EXPECT_EQ(content, step.content);
        EXPECT_EQ(isRegularFile(file, anchor), std::string(step.outcome) == "read");
    }
    // Written from the held directory made again: the file lands there.
    fs::remove_all(root);
    writeFile(root / "gates" / "or2.neut", "x\n");
    EXPECT_TRUE(anchor.refresh());
    EXPECT_TRUE(writeFileReplacing(root / "gates" / "or2_cfg", std::string("written\n"), &anchor));
    EXPECT_EQ(readFile(root / "gates" / "or2_cfg"), "written\n");
}

// A refresh holds what the directory's path leads to now, as the whole paths
// do: the held one renamed away (it keeps its links), another put in its
// place, a link to another, something that is no directory. Files read,
// replaced and appended to from the anchor are then the ones by the whole
// path; before the refresh they are still those of the directory held.
TEST(DirectoryAnchor, RefreshHoldsWhatThePathLeadsToNow) {
    struct TCase {
        const char* name;
        std::function<void(const fs::path& held, const fs::path& top)> change;
        bool held;            // after the refresh
        const char* content;  // of held/gates/and2.neut by the anchor, "" for none
    };
    const TCase cases[] = {
        {"unchanged", [](const fs::path&, const fs::path&) {}, true, "first\n"},
        {"renamed away, another renamed in its place",
         [](const fs::path& held, const fs::path& top) {
             writeFile(top / "new" / "gates" / "and2.neut", "second\n");
             fs::rename(held, top / "away");
             fs::rename(top / "new", held);
         },
         true, "second\n"},
        {"renamed away, another made in its place",
         [](const fs::path& held, const fs::path& top) {
             fs::rename(held, top / "away");
             fs::create_directories(held / "gates");
         },
         true, ""},
        {"renamed away, nothing in its place",
         [](const fs::path& held, const fs::path& top) { fs::rename(held, top / "away"); }, false,
         ""},
        {"a link to another in its place",
         [](const fs::path& held, const fs::path& top) {
             writeFile(top / "other" / "gates" / "and2.neut", "other\n");
             fs::rename(held, top / "away");
             fs::create_symlink(top / "other", held);
         },
         true, "other\n"},
        {"a file in its place",
         [](const fs::path& held, const fs::path& top) {
             fs::rename(held, top / "away");
             writeFile(held, "not a directory\n");
         },
         false, ""},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        TTempDir dir;
        const fs::path held = dir.path / "symbols_1";
        const fs::path file = held / "gates" / "and2.neut";
        writeFile(file, "first\n");
        writeFile(held / "log", "log:");
        CDirectoryAnchor anchor(held);
        ASSERT_TRUE(anchor.held());
        CAppendedFile log(held / "log", &anchor);
        ASSERT_TRUE(log.append("1"));
        c.change(held, dir.path);
        // Not refreshed: still the directory opened, wherever it went.
        std::string content;
        EXPECT_EQ(outcomeName(readRegularFile(file, content, anchor)), "read");
        EXPECT_EQ(content, "first\n");

        EXPECT_EQ(anchor.refresh(), c.held);
        EXPECT_EQ(anchor.held(), c.held);
        const EReadOutcome outcome = readRegularFile(file, content, anchor);
        EXPECT_EQ(outcomeName(outcome), std::string(c.content).empty() ? "not a file" : "read");
        EXPECT_EQ(content, c.content);
        EXPECT_EQ(isRegularFile(file, anchor), isRegularFile(file));
        EXPECT_EQ(isDirectoryPath(held / "gates", anchor), isDirectoryPath(held / "gates"));
        const bool written =
            writeFileReplacing(held / "gates" / "or2_cfg", std::string("cfg\n"), &anchor);
        EXPECT_EQ(written, isDirectoryPath(held / "gates"));
        if (written) {
            EXPECT_EQ(readFile(held / "gates" / "or2_cfg"), "cfg\n");
        }
        // The log appended to (which refreshes the anchor itself) is the one
        // its whole path names, made where it is missing.
        const bool appended = log.append("2");
        EXPECT_EQ(appended, isDirectoryPath(held));
        if (appended) {
            EXPECT_EQ(readFile(held / "log"), std::string(c.name) == "unchanged" ? "log:12" : "2");
        }
        if (fs::exists(dir.path / "away")) {
            EXPECT_EQ(readFile(dir.path / "away" / "log"), "log:1");
            EXPECT_FALSE(fs::exists(dir.path / "away" / "gates" / "or2_cfg"));
        }
    }
}

// An anchor that holds nothing uses every path whole; one that cannot be
// opened holds nothing.
TEST(DirectoryAnchor, NothingHeldUsesThePathsWhole) {
    TTempDir dir;
    writeFile(dir.path / "a" / "f", "x\n");
    CDirectoryAnchor anchor;
    EXPECT_FALSE(anchor.reset(dir.path / "missing"));
    EXPECT_FALSE(anchor.held());
    EXPECT_FALSE(anchor.reset(dir.path / "a" / "f"));
    EXPECT_FALSE(anchor.held());
    std::string content;
    EXPECT_EQ(outcomeName(readRegularFile(dir.path / "a" / "f", content, anchor)), "read");
    EXPECT_EQ(content, "x\n");
    EXPECT_TRUE(appendToFile(dir.path / "a" / "f", "y\n", &anchor));
    EXPECT_EQ(readFile(dir.path / "a" / "f"), "x\ny\n");
    // Made later, it is held from the refresh on.
    ASSERT_FALSE(anchor.reset(dir.path / "later"));
    EXPECT_FALSE(anchor.refresh());
    writeFile(dir.path / "later" / "g", "z\n");
    EXPECT_TRUE(anchor.refresh());
    EXPECT_EQ(outcomeName(readRegularFile(dir.path / "later" / "g", content, anchor)), "read");
    EXPECT_EQ(content, "z\n");
    EXPECT_FALSE(CDirectoryAnchor().refresh());
}

// A file appended to again and again is the file the name holds at each
// append: replaced, removed, or with something else in its place, it is
// written where an append by the name would write, or refused as one would
// be, from a held directory as by the whole path.
TEST(AppendedFile, EachAppendGoesToTheFileTheNameHoldsNow) {
    for (const bool held : {false, true}) {
        SCOPED_TRACE(held ? "from a held directory" : "by the whole path");
        TTempDir dir;
        CDirectoryAnchor anchor;
        if (held) {
            ASSERT_TRUE(anchor.reset(dir.path));
        }
        const fs::path log = dir.path / "converter.log";
        const fs::path outside = dir.path / "outside";
        const fs::path old = dir.path / "old.log";
        writeFile(outside, "mine\n");
        CAppendedFile appended(log, held ? &anchor : nullptr);

        struct TStep {
            const char* name;
            std::function<void()> change;
            bool appended;
            const char* log;  // the log's content after the append, "-" when it is no file
        };
        const TStep steps[] = {
            {"made", [] {}, true, "1"},
            {"unchanged", [] {}, true, "12"},
            {"written to by another", [&] { NPlatform::appendToFile(log, "+"); }, true, "12+3"},
            {"replaced by rename",
             [&] {
                 fs::rename(log, old);
                 writeFile(log, "new:");
             },
             true, "new:4"},
            {"removed", [&] { fs::remove(log); }, true, "5"},
            {"a link in its place",
             [&] {
                 fs::remove(log);
                 fs::create_symlink(outside, log);
             },
             false, "-"},
            {"a FIFO in its place",
             [&] {
                 fs::remove(log);
                 ::mkfifo(log.c_str(), 0600);
             },
             false, "-"},
            {"a directory in its place",
             [&] {
                 fs::remove(log);
                 fs::create_directory(log);
             },
             false, "-"},
            {"a file again",
             [&] {
                 fs::remove(log);
                 writeFile(log, "back:");
             },
             true, "back:9"},
        };
        int n = 0;
        for (const TStep& step : steps) {
            SCOPED_TRACE(step.name);
            step.change();
            EXPECT_EQ(appended.append(std::to_string(++n)), step.appended);
            if (std::string(step.log) != "-") {
                EXPECT_EQ(readFile(log), step.log);
            }
            EXPECT_EQ(readFile(outside), "mine\n");
        }
        // The file renamed away kept what it had when it went.
        EXPECT_EQ(readFile(old), "12+3");
    }
}
