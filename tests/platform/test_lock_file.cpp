// The lock file between processes: children forked by the test hold it, die
// holding it, or race for it, with the kernel's locks and with a stand-in for
// a file system without a lock manager, where the record is the lock.

#include "platform/lock_file.h"

#include "support/files.h"

#include <gtest/gtest.h>

#include <boost/filesystem.hpp>

#include <cerrno>
#include <string>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = boost::filesystem;
using NPlatform::CLockFile;
using NPlatform::ELockOutcome;
using NPlatform::TLockOwner;
using NPlatform::TLockResult;
using NPlatform::TLockSystem;

int noLockManager(int, short) {
    errno = ENOLCK;
    return -1;
}
const TLockSystem& kernelLocks() { return NPlatform::posixLockSystem(); }
const TLockSystem& withoutLockManager() {
    static const TLockSystem system = {noLockManager, NPlatform::posixLockSystem().hostName};
    return system;
}

using orb_test::TTempDir;

/// A forked process that locks the file once `go` lets it (at once without
/// one), reports the outcome and holds the lock until released or killed.
class CChild {
public:
    CChild(const fs::path& file, const TLockSystem& system, int go = -1) {
        int report[2];
        int release[2];
        if (::pipe(report) != 0 || ::pipe(release) != 0)
            ADD_FAILURE() << "pipe";
        pid = ::fork();
        if (pid == 0) {
            // Only its own ends: a sibling's or the parent's write end kept
            // open here would keep the ends they wait on from closing.
            for (int fd = 3; fd < 1024; ++fd)
                if (fd != report[1] && fd != release[0] && fd != go)
                    ::close(fd);
            char byte = 0;
            if (go >= 0)
                (void)!::read(go, &byte, 1);
            CLockFile lock(system);
            const TLockResult result = lock.lock(file);
            byte = static_cast<char>('0' + static_cast<int>(result.outcome));
            (void)!::write(report[1], &byte, 1);
            (void)!::read(release[0], &byte, 1);
            lock.unlock();
            ::_exit(0);
        }
        ::close(report[1]);
        ::close(release[0]);
        reportFd = report[0];
        releaseFd = release[1];
    }
    ~CChild() {
        if (pid > 0) {
            ::close(releaseFd);
            ::waitpid(pid, nullptr, 0);
        }
        ::close(reportFd);
    }

    ELockOutcome outcome() {
        char byte = 0;
        if (::read(reportFd, &byte, 1) != 1)
            return ELockOutcome::FAILED;
        return static_cast<ELockOutcome>(byte - '0');
    }
    /// Unlocks, as a translation that ends does, and waits for the end.
    void release() {
        ::close(releaseFd);
        ::waitpid(pid, nullptr, 0);
        pid = -1;
    }
    void kill() {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        pid = -1;
    }

    pid_t pid = -1;

private:
    int reportFd = -1;
    int releaseFd = -1;
};

std::string nameOf(ELockOutcome outcome) {
    switch (outcome) {
    case ELockOutcome::TAKEN:
        return "TAKEN";
    case ELockOutcome::TAKEN_OVER:
        return "TAKEN_OVER";
    case ELockOutcome::HELD:
        return "HELD";
    case ELockOutcome::HELD_UNCHECKED:
        return "HELD_UNCHECKED";
    case ELockOutcome::FAILED:
        return "FAILED";
    }
    return "?";
}

const struct TMode {
    const char* name;
    const TLockSystem& (*system)();
} MODES[] = {
    {"kernel locks", kernelLocks},
    {"without a lock manager", withoutLockManager},
};

TEST(LockFile, AnotherLiveProcessHoldsItUntilItUnlocksOrDies) {
    for (const TMode& mode : MODES) {
        SCOPED_TRACE(mode.name);
        for (const bool killed : {false, true}) {
            SCOPED_TRACE(killed ? "killed" : "unlocked");
            TTempDir dir;
            const fs::path file = dir.path / ".lock";
            CChild child(file, mode.system());
            ASSERT_EQ(nameOf(child.outcome()), "TAKEN");
            const TLockOwner self = NPlatform::currentLockOwner();

            CLockFile lock(mode.system());
            TLockResult result = lock.lock(file);
            EXPECT_EQ(nameOf(result.outcome), "HELD");
            EXPECT_EQ(result.owner.pid, child.pid);
            EXPECT_EQ(result.owner.host, self.host);

            const pid_t pid = child.pid;
            if (killed)
                child.kill();
            else
                child.release();
            EXPECT_EQ(fs::exists(file), killed);
            result = lock.lock(file);
            EXPECT_EQ(nameOf(result.outcome), killed ? "TAKEN_OVER" : "TAKEN");
            EXPECT_EQ(result.owner.pid, killed ? pid : 0);
            EXPECT_EQ(orb_test::readFile(file), NPlatform::formatLockOwner(self));
            lock.unlock();
            EXPECT_FALSE(fs::exists(file));
        }
    }
}

// A holder that ended and that its parent has not waited for yet (a zombie
// still answers kill(pid, 0)): only its record is left, and it is taken over.
TEST(LockFile, AHolderThatEndedUnwaitedIsTakenOver) {
    TTempDir dir;
    const fs::path file = dir.path / ".lock";
    const pid_t pid = ::fork();
    if (pid == 0) {
        CLockFile lock(withoutLockManager());
        ::_exit(lock.lock(file).outcome == ELockOutcome::TAKEN ? 0 : 1);
    }
    ASSERT_GT(pid, 0);
    // Ended, and left unwaited for.
    siginfo_t info{};
    ASSERT_EQ(::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT), 0);
    ASSERT_EQ(info.si_status, 0);
    CLockFile lock(withoutLockManager());
    const TLockResult result = lock.lock(file);
    EXPECT_EQ(nameOf(result.outcome), "TAKEN_OVER");
    EXPECT_EQ(result.owner.pid, pid);
    lock.unlock();
    ::waitpid(pid, nullptr, 0);
}

// Processes started together: one of them holds it, every other is told so,
// also when they all find the record of a dead process to take over.
TEST(LockFile, OneOfProcessesStartedTogetherTakesIt) {
    for (const TMode& mode : MODES) {
        for (const bool stale : {false, true}) {
            SCOPED_TRACE(std::string(mode.name) + (stale ? ", a dead owner's record" : ""));
            TTempDir dir;
            const fs::path file = dir.path / ".lock";
            if (stale) {
                CChild dead(file, mode.system());
                ASSERT_EQ(nameOf(dead.outcome()), "TAKEN");
                dead.kill();
            }
            int go[2];
            ASSERT_EQ(::pipe(go), 0);
            std::vector<std::unique_ptr<CChild>> children;
            for (int i = 0; i < 8; ++i)
                children.push_back(std::make_unique<CChild>(file, mode.system(), go[0]));
            ::close(go[1]);
            int taking = 0;
            int held = 0;
            for (auto& child : children) {
                const ELockOutcome outcome = child->outcome();
                taking += outcome == ELockOutcome::TAKEN || outcome == ELockOutcome::TAKEN_OVER;
                held += outcome == ELockOutcome::HELD;
            }
            ::close(go[0]);
            EXPECT_EQ(taking, 1);
            EXPECT_EQ(held, 7);
        }
    }
}

// What a record left in the file says, where only the record can tell.
TEST(LockFile, RecordsLeftBehind) {
    const TLockOwner self = NPlatform::currentLockOwner();
    const std::string parent = std::to_string(::getppid());
    const struct {
        const char* name;
        std::string record;
        const TLockSystem& (*system)();
        const char* outcome;
    } cases[] = {
        // Nothing on this machine can tell whether it still runs.
        {"another machine", "4242 far-away 77 -\n", withoutLockManager, "HELD_UNCHECKED"},
        {"another machine, no start time", "4242 far-away\n", withoutLockManager, "HELD_UNCHECKED"},
        {"an empty record", "", withoutLockManager, "HELD_UNCHECKED"},
        {"a record that names nobody", "x\n", withoutLockManager, "HELD_UNCHECKED"},
        // The lock manager knows that nobody holds it.
        {"another machine, kernel locks", "4242 far-away 77 -\n", kernelLocks, "TAKEN_OVER"},
        // A live process of this machine, the test's parent.
        {"a live process", parent + " " + self.host + "\n", withoutLockManager, "HELD"},
        // Its pid now belongs to a process started at another time, or the
        // machine was started again since.
        {"a reused pid", parent + " " + self.host + " 1 -\n", withoutLockManager, "TAKEN_OVER"},
        {"another boot", parent + " " + self.host + " 0 0000-boot\n", withoutLockManager,
         "TAKEN_OVER"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TTempDir dir;
        const fs::path file = dir.path / ".lock";
        orb_test::writeFile(file, c.record);
        CLockFile lock(c.system());
        const TLockResult result = lock.lock(file);
        EXPECT_EQ(nameOf(result.outcome), c.outcome);
        const bool taken = result.outcome == ELockOutcome::TAKEN_OVER;
        EXPECT_EQ(orb_test::readFile(file), taken ? NPlatform::formatLockOwner(self) : c.record);
        if (std::string(c.name).find("another machine") == 0) {
            EXPECT_EQ(result.owner.host, "far-away");
        }
    }
}

TEST(LockFile, SomethingElseInItsPlaceFails) {
    for (const TMode& mode : MODES) {
        SCOPED_TRACE(mode.name);
        TTempDir dir;
        const fs::path target = dir.path / "target";
        orb_test::writeFile(target, "kept\n");
        const struct {
            const char* name;
            void (*make)(const fs::path& file, const fs::path& target);
            int error;
        } cases[] = {
            {"a link", [](const fs::path& f, const fs::path& t) { fs::create_symlink(t, f); },
             ELOOP},
            {"a FIFO", [](const fs::path& f, const fs::path&) { ::mkfifo(f.c_str(), 0600); },
             EINVAL},
            {"a directory", [](const fs::path& f, const fs::path&) { fs::create_directory(f); },
             EISDIR},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            const fs::path file = dir.path / (std::string(".lock-") + c.name);
            c.make(file, target);
            CLockFile lock(mode.system());
            const TLockResult result = lock.lock(file);
            EXPECT_EQ(nameOf(result.outcome), "FAILED");
            EXPECT_EQ(result.error, c.error);
            lock.unlock();
            EXPECT_TRUE(fs::symlink_status(file).type() != fs::file_not_found);
        }
        EXPECT_EQ(orb_test::readFile(target), "kept\n");
    }
}

// The holder unlocks and removes the file just after another process opened
// it: a lock on the removed file would hold nothing.
fs::path g_releasedFile;
int lockAfterRelease(int descriptor, short type) {
    if (!g_releasedFile.empty()) {
        ::unlink(g_releasedFile.c_str());
        g_releasedFile.clear();
    }
    struct flock request {};
    request.l_type = type;
    request.l_whence = SEEK_SET;
    return ::fcntl(descriptor, F_SETLK, &request);
}

TEST(LockFile, AHolderUnlocksWhileItIsOpened) {
    TTempDir dir;
    const fs::path file = dir.path / ".lock";
    orb_test::writeFile(file, "");
    g_releasedFile = file;
    const TLockSystem system = {lockAfterRelease, NPlatform::posixLockSystem().hostName};
    CLockFile lock(system);
    EXPECT_EQ(nameOf(lock.lock(file).outcome), "TAKEN");
    EXPECT_TRUE(g_releasedFile.empty());
    EXPECT_TRUE(lock.held());
    EXPECT_EQ(orb_test::readFile(file), NPlatform::formatLockOwner(NPlatform::currentLockOwner()));
}

TEST(LockFile, HeldUntilTheFileIsReplaced) {
    TTempDir dir;
    const fs::path file = dir.path / ".lock";
    CLockFile lock;
    ASSERT_EQ(nameOf(lock.lock(file).outcome), "TAKEN");
    EXPECT_TRUE(lock.held());
    fs::remove(file);
    orb_test::writeFile(file, "");
    EXPECT_FALSE(lock.held());
    lock.unlock();
    // Not the file it locked: left alone.
    EXPECT_TRUE(fs::exists(file));
}

TEST(LockFile, Records) {
    const struct {
        const char* text;
        bool parsed;
        long pid;
        const char* host;
        unsigned long long start;
        const char* boot;
    } cases[] = {
        {"12 build-7 345 0f1e-aa\n", true, 12, "build-7", 345, "0f1e-aa"},
        {"12 build-7 345 -\n", true, 12, "build-7", 345, ""},
        {"12 build-7\n", true, 12, "build-7", 0, ""},
        {"12 build-7", true, 12, "build-7", 0, ""},
        {"", false, 0, "", 0, ""},
        {"12\n", false, 0, "", 0, ""},
        {"0 build-7\n", false, 0, "", 0, ""},
        {"-3 build-7\n", false, 0, "", 0, ""},
        {"build-7 12\n", false, 0, "", 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        TLockOwner owner;
        EXPECT_EQ(NPlatform::parseLockOwner(c.text, owner), c.parsed);
        EXPECT_EQ(owner.pid, c.pid);
        EXPECT_EQ(owner.host, c.host);
        EXPECT_EQ(owner.startTime, c.start);
        EXPECT_EQ(owner.bootId, c.boot);
    }
    TLockOwner owner;
    owner.pid = 12;
    owner.host = "build-7";
    owner.startTime = 345;
    EXPECT_EQ(NPlatform::formatLockOwner(owner), "12 build-7 345 -\n");
    const TLockOwner self = NPlatform::currentLockOwner();
    EXPECT_EQ(self.pid, ::getpid());
    EXPECT_NE(self.startTime, 0u);
    EXPECT_TRUE(NPlatform::lockOwnerAlive(self));
}

}  // namespace
