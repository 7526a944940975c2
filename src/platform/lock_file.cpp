#include "platform/lock_file.h"

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <thread>

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace NPlatform {

namespace {

int posixSetLock(int descriptor, short type) {
    struct flock request {};
    request.l_type = type;
    request.l_whence = SEEK_SET;
    request.l_start = 0;
    request.l_len = 0;
    return ::fcntl(descriptor, F_SETLK, &request);
}

std::string posixHostName() {
    char name[256] = {};
    if (::gethostname(name, sizeof name - 1) != 0 || name[0] == '\0')
        return "localhost";
    return name;
}

const TLockSystem POSIX_LOCK_SYSTEM = {posixSetLock, posixHostName};

// Retries when the file went away between two calls (its holder unlocked);
// a contended lock answers at once, so this bounds only such races.
const int LOCK_ATTEMPTS = 100;

std::string firstLine(const char* file) {
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    return line;
}

std::string bootId() { return firstLine("/proc/sys/kernel/random/boot_id"); }

/// What /proc/<pid>/stat tells of a process: its state (field 3, '\0'
/// when it cannot be read) and its start time (field 22, 0 when it cannot be
/// read). The name in field 2 may hold blanks and parentheses, so fields
/// count from its last ')'.
struct TProcessStatus {
    char state = '\0';
    unsigned long long startTime = 0;
};

TProcessStatus processStatus(long pid) {
    const std::string line = firstLine(("/proc/" + std::to_string(pid) + "/stat").c_str());
    const std::string::size_type close = line.rfind(')');
    TProcessStatus status;
    if (close == std::string::npos)
        return status;
    std::istringstream fields(line.substr(close + 1));
    std::string field;
    fields >> field;
    if (fields && field.size() == 1)
        status.state = field[0];
    for (int number = 4; number < 22; ++number)
        fields >> field;
    unsigned long long start = 0;
    fields >> start;
    status.startTime = fields ? start : 0;
    return status;
}

unsigned long long processStartTime(long pid) { return processStatus(pid).startTime; }

bool sameFile(int descriptor, const boost::filesystem::path& path) {
    struct stat opened {};
    struct stat named {};
    return ::fstat(descriptor, &opened) == 0 && ::lstat(path.c_str(), &named) == 0 &&
           opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
}

TLockOwner readOwner(int descriptor) {
    char text[512];
    const ssize_t size = ::pread(descriptor, text, sizeof text, 0);
    TLockOwner owner;
    if (size > 0)
        parseLockOwner(std::string(text, static_cast<std::size_t>(size)), owner);
    return owner;
}

/// The record, given the moment between a holder's making or locking the
/// file and its writing the record there; a record that still names nobody
/// after that was left by a process that ended in that moment, or by
/// something else.
TLockOwner readOwnerOfHolder(int descriptor) {
    TLockOwner owner = readOwner(descriptor);
    for (int attempt = 0; attempt < 50 && !owner.known(); ++attempt) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        owner = readOwner(descriptor);
    }
    return owner;
}

/// The record in place of what the file held, on the disk before it counts:
/// a network file system reports a lost write only at the sync.
bool writeOwner(int descriptor, const TLockOwner& owner) {
    const std::string text = formatLockOwner(owner);
    if (::ftruncate(descriptor, 0) != 0)
        return false;
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t written =
            ::pwrite(descriptor, text.data() + done, text.size() - done, static_cast<off_t>(done));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        done += static_cast<std::size_t>(written);
    }
    return ::fsync(descriptor) == 0;
}

int openExisting(const boost::filesystem::path& file) {
    // Non-blocking, so that a FIFO in the lock file's place cannot hold the
    // step; anything but a regular file is refused below.
    const int descriptor = ::open(file.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (descriptor < 0)
        return -1;
    struct stat status {};
    if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(descriptor);
        errno = EINVAL;
        return -1;
    }
    return descriptor;
}

/// Serializes the take-over of a record among the processes of this machine:
/// an abstract socket name is bound by one process at a time and freed with
/// it, however it ends. Processes of other machines never take a record
/// over, so they need no part in it.
class CMachineMutex {
public:
    explicit CMachineMutex(const boost::filesystem::path& file) {
        struct stat directory {};
        if (::stat(file.parent_path().empty() ? "." : file.parent_path().c_str(), &directory) != 0)
            return;
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const int length = std::snprintf(address.sun_path + 1, sizeof address.sun_path - 1,
                                         "orb2ruk-lock-%llx-%llx",
                                         static_cast<unsigned long long>(directory.st_dev),
                                         static_cast<unsigned long long>(directory.st_ino));
        const socklen_t size = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + length);
        socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (socket < 0)
            return;
        // The holder only reads a record and writes one: a few milliseconds.
        for (int attempt = 0; attempt < 1000; ++attempt) {
            if (::bind(socket, reinterpret_cast<const sockaddr*>(&address), size) == 0)
                return;
            if (errno != EADDRINUSE)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        const int error = errno;
        ::close(socket);
        socket = -1;
        errno = error;
    }
    ~CMachineMutex() {
        if (socket >= 0)
            ::close(socket);
    }
    CMachineMutex(const CMachineMutex&) = delete;
    CMachineMutex& operator=(const CMachineMutex&) = delete;

    bool held() const { return socket >= 0; }

private:
    int socket = -1;
};

TLockResult failed(int error) {
    TLockResult result;
    result.outcome = ELockOutcome::FAILED;
    result.error = error != 0 ? error : EIO;
    return result;
}

TLockResult outcome(ELockOutcome what, const TLockOwner& owner) {
    TLockResult result;
    result.outcome = what;
    result.owner = owner;
    return result;
}

}  // namespace

std::string formatLockOwner(const TLockOwner& owner) {
    std::ostringstream text;
    text << owner.pid << ' ' << owner.host << ' ' << owner.startTime << ' '
         << (owner.bootId.empty() ? "-" : owner.bootId) << '\n';
    return text.str();
}

bool parseLockOwner(const std::string& text, TLockOwner& owner) {
    std::istringstream fields(text);
    TLockOwner read;
    std::string boot;
    if (!(fields >> read.pid >> read.host) || read.pid <= 0)
        return false;
    if (fields >> read.startTime && fields >> boot && boot != "-")
        read.bootId = boot;
    owner = read;
    return true;
}

const TLockSystem& posixLockSystem() { return POSIX_LOCK_SYSTEM; }

TLockOwner currentLockOwner(const TLockSystem& system) {
    TLockOwner owner;
    owner.pid = static_cast<long>(::getpid());
    owner.host = system.hostName();
    owner.startTime = processStartTime(owner.pid);
    owner.bootId = bootId();
    return owner;
}

bool lockOwnerAlive(const TLockOwner& owner) {
    if (owner.pid <= 0)
        return false;
    if (!owner.bootId.empty()) {
        const std::string boot = bootId();
        if (!boot.empty() && boot != owner.bootId)
            return false;
    }
    if (::kill(static_cast<pid_t>(owner.pid), 0) != 0 && errno == ESRCH)
        return false;
    const TProcessStatus status = processStatus(owner.pid);
    // A process that ended and that its parent has not waited for yet still
    // answers the signal, but writes nothing any more.
    if (status.state == 'Z' || status.state == 'X')
        return false;
    if (owner.startTime != 0 && status.startTime != 0 && status.startTime != owner.startTime)
        return false;
    return true;
}

TLockResult CLockFile::lock(const boost::filesystem::path& file) {
    unlock();
    const TLockOwner self = currentLockOwner(system);
    // Writes this process's record into the locked file `opened` and keeps
    // it; a record that cannot be written fails the lock, and a file this
    // call made goes again.
    const auto claim = [&](int opened, bool made, ELockOutcome what, const TLockOwner& previous) {
        if (!writeOwner(opened, self)) {
            const int error = errno;
            if (made)
                ::unlink(file.c_str());
            ::close(opened);
            return failed(error);
        }
        path = file;
        descriptor = opened;
        return outcome(what, previous);
    };
    for (int attempt = 0; attempt < LOCK_ATTEMPTS; ++attempt) {
        int opened = ::open(file.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
        const bool created = opened >= 0;
        if (!created) {
            if (errno != EEXIST)
                return failed(errno);
            opened = openExisting(file);
            if (opened < 0) {
                if (errno == ENOENT)
                    continue;
                return failed(errno);
            }
        }
        if (system.setLock(opened, F_WRLCK) == 0) {
            // Its holder may have unlocked and removed it since it was
            // opened: a lock on a file no longer at the path holds nothing.
            if (!sameFile(opened, file)) {
                ::close(opened);
                continue;
            }
            const TLockOwner previous = readOwner(opened);
            return claim(opened, true,
                         previous.known() ? ELockOutcome::TAKEN_OVER : ELockOutcome::TAKEN,
                         previous);
        }
        const int error = errno;
        if (error == EAGAIN || error == EACCES) {
            const TLockOwner owner = readOwnerOfHolder(opened);
            ::close(opened);
            return outcome(ELockOutcome::HELD, owner);
        }
        if (error != ENOLCK) {
            if (created)
                ::unlink(file.c_str());
            ::close(opened);
            return failed(error);
        }

        // No lock manager: the record is the lock.
        if (created)
            return claim(opened, true, ELockOutcome::TAKEN, TLockOwner());
        ::close(opened);

        const CMachineMutex mutex(file);
        if (!mutex.held())
            return failed(errno);
        // Read again under the mutex: another process of this machine may
        // have taken it over meanwhile, or its holder removed it.
        opened = openExisting(file);
        if (opened < 0) {
            if (errno == ENOENT)
                continue;
            return failed(errno);
        }
        const TLockOwner owner = readOwnerOfHolder(opened);
        if (!owner.known() || owner.host != self.host) {
            ::close(opened);
            return outcome(ELockOutcome::HELD_UNCHECKED, owner);
        }
        if (lockOwnerAlive(owner)) {
            ::close(opened);
            return outcome(ELockOutcome::HELD, owner);
        }
        return claim(opened, false, ELockOutcome::TAKEN_OVER, owner);
    }
    return failed(EAGAIN);
}

void CLockFile::unlock() {
    if (descriptor < 0)
        return;
    // Removed while still locked, so that a process that opened it meanwhile
    // finds its lock on a file no longer at the path and tries again.
    if (sameFile(descriptor, path))
        ::unlink(path.c_str());
    ::close(descriptor);
    descriptor = -1;
    path.clear();
}

bool CLockFile::held() const { return descriptor >= 0 && sameFile(descriptor, path); }

}  // namespace NPlatform
