// The working directory's lock as the steps take it: the messages of a
// directory another process translates in, of one a dead translation left,
// and of one that cannot be locked; the steps of one process share one lock.

#include "runtime/working_directory_lock.h"

#include "runtime/step.h"
#include "support/fake_services.h"
#include "support/files.h"

#include <gtest/gtest.h>

#include <boost/filesystem.hpp>

#include <cerrno>
#include <string>
#include <vector>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = boost::filesystem;
using NComponent::CWorkingDirectoryLocks;
using NComponent::WDIR_LOCK_FILE;

int noLockManager(int, short) {
    errno = ENOLCK;
    return -1;
}
const NPlatform::TLockSystem NO_LOCK_MANAGER = {noLockManager, [] { return std::string("here"); }};

using orb_test::TTempDir;

/// Another host process: a child that locks the working directory as a
/// step does and holds it until killed.
class CAnotherTranslation {
public:
    explicit CAnotherTranslation(const fs::path& wdir) {
        int ready[2];
        if (::pipe(ready) != 0)
            ADD_FAILURE() << "pipe";
        pid = ::fork();
        if (pid == 0) {
            ::close(ready[0]);
            NPlatform::CLockFile lock;
            lock.lock(wdir / WDIR_LOCK_FILE);
            (void)!::write(ready[1], "x", 1);
            for (;;)
                ::pause();
        }
        ::close(ready[1]);
        char byte = 0;
        (void)!::read(ready[0], &byte, 1);
        ::close(ready[0]);
    }
    ~CAnotherTranslation() { kill(); }
    void kill() {
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
    }
    pid_t pid = -1;
};

std::string host() { return NPlatform::posixLockSystem().hostName(); }

TEST(WorkingDirectoryLock, AnotherTranslationIsRefusedAndADeadOneTakenOver) {
    orb_test::CFakeHost fake;
    TTempDir dir;
    const std::string wdir = dir.path.string();
    CAnotherTranslation other(dir.path);
    const std::string process = "(process " + std::to_string(other.pid) + " on " + host() + ")";
    {
        CWorkingDirectoryLocks locks;
        EXPECT_FALSE(locks.lock(dir.path, fake.translationLogger));
        other.kill();
        EXPECT_TRUE(locks.lock(dir.path, fake.translationLogger));
        EXPECT_TRUE(fs::exists(dir.path / WDIR_LOCK_FILE));
        // A later step of the same process: no second lock, no message.
        EXPECT_TRUE(locks.lock(dir.path / ".", fake.translationLogger));
    }
    EXPECT_EQ(
        fake.lines("translation"),
        (std::vector<std::string>{
            "ERROR Working directory is in use by another translation " + process + ": " + wdir,
            "WARN Taking over working directory from a translation that ended " + process + ": " +
                wdir}));
    // Torn down: the lock file goes with the lock.
    EXPECT_FALSE(fs::exists(dir.path / WDIR_LOCK_FILE));
}

TEST(WorkingDirectoryLock, WhatCannotBeCheckedOrLocked) {
    const struct {
        const char* name;
        const char* record;  // nullptr: a directory in the lock file's place
        std::string message;
    } cases[] = {
        {"another machine's record", "4242 far-away 7 -\n",
         "ERROR Working directory may be in use by another translation (process 4242 on "
         "far-away); if it has ended, remove @WDIR@/.orb2ruk.lock"},
        {"a record that names nobody", "\n",
         "ERROR Working directory may be in use by another translation; if it has ended, "
         "remove @WDIR@/.orb2ruk.lock"},
        {"a directory in its place", nullptr,
         "ERROR Cannot lock working directory: @WDIR@. System error: 21 (Is a directory)."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        orb_test::CFakeHost fake;
        TTempDir dir;
        const fs::path file = dir.path / WDIR_LOCK_FILE;
        if (c.record)
            orb_test::writeFile(file, c.record);
        else
            fs::create_directory(file);
        {
            CWorkingDirectoryLocks locks(NO_LOCK_MANAGER);
            EXPECT_FALSE(locks.lock(dir.path, fake.translationLogger));
        }
        std::string expected = c.message;
        expected.replace(expected.find("@WDIR@"), 6, dir.path.string());
        EXPECT_EQ(fake.lines("translation"), std::vector<std::string>{expected});
        // Left for the user to judge.
        EXPECT_EQ(orb_test::readFile(file), c.record ? c.record : "");
    }
}

TEST(WorkingDirectoryLock, ADirectoryMadeAgainOrItsLockRemovedIsLockedAgain) {
    orb_test::CFakeHost fake;
    TTempDir dir;
    const fs::path wdir = dir.path / "wdir";
    CWorkingDirectoryLocks locks;
    // Not there yet: nothing to lock, and nothing made.
    EXPECT_TRUE(locks.lock(wdir, fake.translationLogger));
    EXPECT_FALSE(fs::exists(wdir));
    fs::create_directory(wdir);
    EXPECT_TRUE(locks.lock(wdir, fake.translationLogger));
    fs::remove_all(wdir);
    fs::create_directory(wdir);
    EXPECT_TRUE(locks.lock(wdir, fake.translationLogger));
    EXPECT_TRUE(fs::exists(wdir / WDIR_LOCK_FILE));
    // The same directory, its lock file removed: the lock went with it.
    fs::remove(wdir / WDIR_LOCK_FILE);
    EXPECT_TRUE(locks.lock(wdir, fake.translationLogger));
    EXPECT_TRUE(fs::exists(wdir / WDIR_LOCK_FILE));
    EXPECT_TRUE(fake.lines("translation").empty());
}

// The step frame locks the host's working directory, once for the process.
TEST(WorkingDirectoryLock, TheStepFrameLocksTheHostsWorkingDirectory) {
    orb_test::CFakeHost fake;
    TTempDir dir;
    {
        NComponent::CStep step;
        ASSERT_TRUE(step.start());
        EXPECT_TRUE(step.lockWdir());
        EXPECT_FALSE(fs::exists(dir.path / WDIR_LOCK_FILE));
    }
    fake.text["get wdir"] = dir.path.string();
    for (int i = 0; i < 2; ++i) {
        NComponent::CStep step;
        ASSERT_TRUE(step.start());
        EXPECT_TRUE(step.lockWdir());
    }
    EXPECT_TRUE(fs::exists(dir.path / WDIR_LOCK_FILE));
    EXPECT_TRUE(fake.lines("translation").empty());
}

}  // namespace
