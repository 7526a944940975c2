/// A lock file that one process holds against every other process, on this
/// machine or another one sharing the file system, with the record of who
/// holds it.
#pragma once

#include <boost/filesystem/path.hpp>

#include <string>

namespace NPlatform {

/// Who holds a lock file, as its record says: "<pid> <host> <start> <boot>".
/// The start time (clock ticks after boot) and the boot id tell a process
/// from a later one that was given the same pid; either may be unknown.
struct TLockOwner {
    long pid = 0;
    std::string host;
    unsigned long long startTime = 0;
    std::string bootId;

    /// True when the record named a process and a machine.
    bool known() const { return pid > 0 && !host.empty(); }
};

/// The record's text, one line.
std::string formatLockOwner(const TLockOwner& owner);
/// False when the text names no pid and host.
bool parseLockOwner(const std::string& text, TLockOwner& owner);

/// The system calls a lock is made of. Tests stand in for a file system
/// without a lock manager (`setLock` answering ENOLCK) or for another machine.
struct TLockSystem {
    /// A write lock (F_WRLCK) or an unlock (F_UNLCK) over the whole file
    /// without waiting: 0, or -1 with errno set.
    int (*setLock)(int descriptor, short type);
    /// This machine's name.
    std::string (*hostName)();
};
const TLockSystem& posixLockSystem();

/// This process as a record names it.
TLockOwner currentLockOwner(const TLockSystem& system = posixLockSystem());
/// Whether the process a record of this machine names still runs: false only
/// when it is gone, or its pid now belongs to a process started later.
bool lockOwnerAlive(const TLockOwner& owner);

enum class ELockOutcome {
    /// Locked; nobody held it.
    TAKEN,
    /// Locked in place of `owner`, a process that ended without unlocking.
    TAKEN_OVER,
    /// A live process holds it: `owner`, when its record could be read.
    HELD,
    /// Without a lock manager, a record this machine cannot check: a process
    /// of another machine (`owner`) or a record that cannot be read. Only the
    /// user can tell that it has ended, and remove the file.
    HELD_UNCHECKED,
    /// The lock file cannot be made or locked: `error` (errno) says why.
    FAILED,
};

struct TLockResult {
    ELockOutcome outcome = ELockOutcome::FAILED;
    TLockOwner owner;
    int error = 0;
};

/// One lock file held by this process until `unlock` or the destructor, and
/// by the kernel until the process ends however it ends.
///
/// The lock is a write lock (fcntl) over a descriptor open for writing, which
/// a network file system honours through its lock manager and which is gone
/// with the process. Where the file system has no locks (ENOLCK) the record
/// is the lock: a file made exclusively, taken over only from a process of
/// this machine that is known to have ended. The file exists while it is
/// held and is removed by `unlock`; a killed holder leaves it behind with its
/// record.
class CLockFile {
public:
    explicit CLockFile(const TLockSystem& system_ = posixLockSystem()) : system(system_) {}
    ~CLockFile() { unlock(); }
    CLockFile(const CLockFile&) = delete;
    CLockFile& operator=(const CLockFile&) = delete;

    /// Locks `file` (made when missing; never through a link). A lock this
    /// object holds already is given up first.
    TLockResult lock(const boost::filesystem::path& file);
    /// Removes the file and gives the lock up; nothing when not held.
    void unlock();
    /// True while locked and the file at the path is still the one locked.
    bool held() const;

private:
    const TLockSystem& system;
    boost::filesystem::path path;
    int descriptor = -1;
};

}  // namespace NPlatform
