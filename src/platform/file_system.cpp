#include "platform/file_system.h"

#include <boost/filesystem/operations.hpp>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdint>
#include <deque>
#include <fstream>
#include <memory_resource>
#include <mutex>
#include <set>
#include <sstream>
#include <unordered_set>
#include <utility>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <time.h>
#include <unistd.h>

namespace fs = boost::filesystem;

namespace NPlatform {

std::string nativeString(const fs::path& path) {
    // On this platform the native form is the generic one; a Windows build
    // would turn the separators back into backslashes here.
    return path.string();
}

bool CDirectoryAnchor::reset(const fs::path& directory) {
    close();
    prefix = directory.string();
    if (prefix.empty())
        return false;
    if (prefix.back() != '/')
        prefix += '/';
    return open();
}

bool CDirectoryAnchor::open() {
    std::string path = prefix;
    if (path.size() > 1)
        path.pop_back();
    fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOCTTY);
    struct stat status;
    if (fd >= 0 && ::fstat(fd, &status) != 0)
        close();
    if (fd < 0)
        return false;
    device = status.st_dev;
    inode = status.st_ino;
    return true;
}

void CDirectoryAnchor::close() {
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

CDirectoryAnchor::TPlace CDirectoryAnchor::place(const std::string& path) const {
    // The rest must be a name of its own: "dir//x" is "dir/x" to the system,
    // but "/x" from the descriptor would be a path from the root.
    if (fd >= 0 && path.size() > prefix.size() && path[prefix.size()] != '/' &&
        path.compare(0, prefix.size(), prefix) == 0)
        return TPlace{fd, path.c_str() + prefix.size()};
    return TPlace{AT_FDCWD, path.c_str()};
}

bool CDirectoryAnchor::refresh() {
    if (prefix.empty())
        return false;
    // The path, not the open directory, is asked: a directory renamed away
    // keeps its links, and one put in its place (or a link to another) is
    // what the whole paths lead to. While the held one stays open its inode
    // cannot be taken by another, so the same identity is the same directory.
    struct stat named;
    if (fd >= 0 && ::stat(prefix.c_str(), &named) == 0 && named.st_dev == device &&
        named.st_ino == inode)
        return true;
    close();
    return open();
}

namespace {

/// A status call on `path`, from the anchor where it holds the path's
/// directory.
int statusAt(CDirectoryAnchor* anchor, const std::string& path, struct stat& status, int flags) {
    const CDirectoryAnchor::TPlace place =
        anchor ? anchor->place(path) : CDirectoryAnchor::TPlace{AT_FDCWD, path.c_str()};
    return ::fstatat(place.fd, place.name, &status, flags);
}

}  // namespace

bool isRegularFile(const fs::path& path, CDirectoryAnchor& anchor) {
    struct stat status;
    return statusAt(&anchor, path.native(), status, 0) == 0 && S_ISREG(status.st_mode);
}

bool isDirectoryPath(const fs::path& path, CDirectoryAnchor& anchor) {
    struct stat status;
    return statusAt(&anchor, path.native(), status, 0) == 0 && S_ISDIR(status.st_mode);
}

bool isRegularFile(const fs::path& path) {
    boost::system::error_code error;
    return fs::is_regular_file(fs::status(path, error));
}

bool isDirectoryPath(const fs::path& path) {
    boost::system::error_code error;
    return fs::is_directory(fs::status(path, error));
}

bool pathExists(const fs::path& path) {
    boost::system::error_code error;
    return fs::exists(fs::status(path, error));
}

bool openRegularFile(std::ifstream& in, const fs::path& file) {
    if (in.is_open())
        in.close();
    if (!isRegularFile(file))
        return false;
    in.open(file.string(), std::ios::in | std::ios::binary);
    return in.is_open();
}

EReadOutcome readRegularFile(const fs::path& file, std::string& content, CDirectoryAnchor& anchor) {
    content.clear();
    // A FIFO is not even opened: opening it would release a writer waiting
    // at its other end. What is opened is checked again, as the name may
    // have been replaced in between.
    struct stat status;
    if (statusAt(&anchor, file.native(), status, 0) != 0 || !S_ISREG(status.st_mode))
        return EReadOutcome::NOT_A_FILE;
    const CDirectoryAnchor::TPlace place = anchor.place(file.native());
    const int fd = ::openat(place.fd, place.name, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return EReadOutcome::FAILED;
    EReadOutcome outcome = EReadOutcome::READ;
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        outcome = EReadOutcome::NOT_A_FILE;
    } else {
        // The size is a first guess only: the file may grow or shrink while
        // it is read, and whatever the reads give is the content.
        content.resize(static_cast<std::size_t>(status.st_size) + 1);
        std::size_t size = 0;
        for (;;) {
            if (size == content.size())
                content.resize(content.size() * 2);
            const ssize_t got = ::read(fd, &content[size], content.size() - size);
            if (got > 0) {
                size += static_cast<std::size_t>(got);
            } else if (got == 0) {
                break;
            } else if (errno != EINTR) {
                outcome = EReadOutcome::FAILED;
                break;
            }
        }
        content.resize(outcome == EReadOutcome::READ ? size : 0);
    }
    ::close(fd);
    return outcome;
}

bool readRegularFile(const fs::path& file, std::string& content) {
    CDirectoryAnchor none;
    return readRegularFile(file, content, none) == EReadOutcome::READ;
}

namespace {

/// openWritable; with `blocking` false the descriptor of a regular file
/// keeps the flag of its open, for a caller that only writes to it and
/// closes it (a regular file never waits, whatever the flag says).
int openWritableAt(const fs::path& file, bool append, bool devices, bool& notAFile,
                   CDirectoryAnchor* anchor, bool blocking) {
    notAFile = false;
    // O_NONBLOCK: a FIFO without a reader answers at once instead of holding
    // the open until someone reads; O_NOFOLLOW: a link in the file's place
    // is refused, so nothing is ever written where the link points.
    const int flags =
        O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | (append ? O_APPEND : O_TRUNC);
    struct stat status;
    if (statusAt(anchor, file.native(), status, AT_SYMLINK_NOFOLLOW) == 0 &&
        !(S_ISREG(status.st_mode) || (devices && S_ISCHR(status.st_mode)))) {
        notAFile = true;
        return -1;
    }
    const CDirectoryAnchor::TPlace place =
        anchor ? anchor->place(file.native()) : CDirectoryAnchor::TPlace{AT_FDCWD, file.c_str()};
    const int fd = ::openat(place.fd, place.name, flags & ~O_TRUNC, 0666);
    if (fd < 0) {
        notAFile = errno == ELOOP || errno == ENXIO || errno == EISDIR;
        return -1;
    }
    if (::fstat(fd, &status) != 0 ||
        !(S_ISREG(status.st_mode) || (devices && S_ISCHR(status.st_mode)))) {
        ::close(fd);
        notAFile = true;
        return -1;
    }
    // Truncated only once it is known to be a file of its own.
    if (!append && S_ISREG(status.st_mode) && ::ftruncate(fd, 0) != 0) {
        const int error = errno;
        ::close(fd);
        errno = error;
        return -1;
    }
    // The status flags it was opened with, less O_NONBLOCK: one call instead
    // of reading them first (a converter's log is opened per run).
    if (blocking || !S_ISREG(status.st_mode))
        ::fcntl(fd, F_SETFL, append ? O_APPEND : 0);
    return fd;
}

}  // namespace

int openWritable(const fs::path& file, bool append, bool devices, bool& notAFile,
                 CDirectoryAnchor* anchor) {
    // The descriptor may become a child's output, and the child expects the
    // usual blocking writes.
    return openWritableAt(file, append, devices, notAFile, anchor, true);
}

namespace {

bool writeAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t count = ::write(fd, data, size);
        if (count < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += count;
        size -= static_cast<std::size_t>(count);
    }
    return true;
}

}  // namespace

CAppendedFile::CAppendedFile(const fs::path& file_, CDirectoryAnchor* anchor_)
    : file(file_), anchor(anchor_) {}

CAppendedFile::~CAppendedFile() { release(); }

void CAppendedFile::fail(int value) {
    if (!failed)
        firstError.assign(value ? value : EIO, boost::system::system_category());
    failed = true;
}

void CAppendedFile::release() {
    // What the file system refused of the appends it tells at the close at
    // the latest.
    if (fd >= 0 && ::close(fd) != 0)
        fail(errno);
    fd = -1;
}

bool CAppendedFile::close() {
    release();
    // The error stays for the caller to tell; the next failure replaces it.
    const bool succeeded = !failed;
    failed = false;
    return succeeded;
}

bool CAppendedFile::append(const std::string& text) {
    // The name is looked at every time, a link not followed: what the kept
    // descriptor writes to is the file that the name holds now, or it is
    // opened again (and a link, FIFO or directory is refused as ever). One
    // append a run: its directory is made sure of as well.
    if (anchor)
        anchor->refresh();
    struct stat named;
    const bool seen = statusAt(anchor, file.native(), named, AT_SYMLINK_NOFOLLOW) == 0;
    if (fd >= 0 &&
        !(seen && S_ISREG(named.st_mode) && named.st_dev == device && named.st_ino == inode))
        release();
    if (fd < 0) {
        bool notAFile = false;
        fd = openWritableAt(file, true, false, notAFile, anchor, false);
        struct stat opened;
        if (fd >= 0 && ::fstat(fd, &opened) != 0) {
            fail(errno);
            release();
        }
        if (fd < 0) {
            fail(notAFile ? EINVAL : errno);
            return false;
        }
        device = opened.st_dev;
        inode = opened.st_ino;
    }
    if (writeAll(fd, text.data(), text.size()))
        return true;
    fail(errno);
    return false;
}

bool appendToFile(const fs::path& file, const std::string& text, CDirectoryAnchor* anchor,
                  boost::system::error_code* error) {
    const auto fail = [error](int value) {
        if (error)
            error->assign(value ? value : EIO, boost::system::system_category());
        return false;
    };
    if (error)
        error->clear();
    bool notAFile = false;
    const int fd = openWritableAt(file, true, false, notAFile, anchor, false);
    if (fd < 0)
        return fail(notAFile ? EINVAL : errno);
    const bool written = writeAll(fd, text.data(), text.size());
    const int writeError = errno;
    if (::close(fd) != 0)
        return fail(written ? errno : writeError);
    return written || fail(writeError);
}

namespace {

/// The kernel's copy refuses some pairs of files: between two file systems
/// (EXDEV), on file systems without it, or for files it cannot map.
bool isRefusedFastCopy(int error) {
    return error == EXDEV || error == ENOSYS || error == EOPNOTSUPP || error == EINVAL ||
           error == EPERM || error == ETXTBSY || error == EBADF;
}

/// Copies from the current offsets to the end of `in`.
int copyData(int in, int out) {
    bool fast = true;
    for (;;) {
        if (fast) {
            const ssize_t count = ::copy_file_range(in, nullptr, out, nullptr, 1 << 30, 0);
            if (count > 0)
                continue;
            if (count < 0 && errno == EINTR)
                continue;
            if (count < 0 && !isRefusedFastCopy(errno))
                return errno;
            // Refused, or nothing more: some files (of /proc, for example)
            // give nothing to the kernel's copy and their bytes to a read,
            // so the rest is read in either case.
            fast = false;
        }
        char buffer[1 << 16];
        const ssize_t count = ::read(in, buffer, sizeof buffer);
        if (count == 0)
            return 0;
        if (count < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        if (!writeAll(out, buffer, static_cast<std::size_t>(count)))
            return errno;
    }
}

}  // namespace

bool copyRegularFile(const fs::path& from, const fs::path& to, boost::system::error_code& error) {
    error.clear();
    const auto fail = [&error](int value) {
        error.assign(value ? value : EIO, boost::system::system_category());
        return false;
    };
    struct stat source;
    if (::stat(from.c_str(), &source) != 0)
        return fail(errno);
    if (!S_ISREG(source.st_mode))
        return fail(EINVAL);
    // Only a file is replaced, and a link in its place is refused: a copy
    // never takes the place of what the user linked there.
    struct stat existing;
    if (::lstat(to.c_str(), &existing) == 0 && !S_ISREG(existing.st_mode))
        return fail(EINVAL);
    const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (in < 0)
        return fail(errno);
    if (::fstat(in, &source) != 0 || !S_ISREG(source.st_mode)) {
        const int value = errno;
        ::close(in);
        return fail(S_ISREG(source.st_mode) ? value : EINVAL);
    }
    if (::stat(to.c_str(), &existing) == 0 && existing.st_dev == source.st_dev &&
        existing.st_ino == source.st_ino) {
        ::close(in);
        return fail(EEXIST);  // the same file under another name
    }
    CReplacingFile out(to);
    if (!out.open()) {
        ::close(in);
        return fail(out.error().value());
    }
    const int result = copyData(in, out.descriptor);
    ::close(in);
    if (result != 0)
        return fail(result);  // the temporary goes with `out`
    if (!out.commit())
        return fail(out.error().value());
    return true;
}

// ---- temporary names -----------------------------------------------------------------

namespace {

const char TEMPORARY_PREFIX[] = ".~orb";
const std::size_t TEMPORARY_PREFIX_SIZE = sizeof TEMPORARY_PREFIX - 1;
const std::size_t TEMPORARY_RANDOM_SIZE = 6;
const char TEMPORARY_LETTERS[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

/// The process's source of temporary names: seeded once from the system's
/// random source, then stepped. A name only needs to be unlikely to be taken:
/// the exclusive creation refuses one that is, and the next is tried.
std::uint64_t nextTemporaryValue() {
    static std::mutex mutex;
    static std::uint64_t state = 0;
    static bool seeded = false;
    const std::lock_guard<std::mutex> lock(mutex);
    if (!seeded) {
        if (::getrandom(&state, sizeof state, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof state))
            state = static_cast<std::uint64_t>(
                std::chrono::steady_clock::now().time_since_epoch().count());
        state ^= static_cast<std::uint64_t>(::getpid()) * 0x9E3779B97F4A7C15ull;
        seeded = true;
    }
    // splitmix64
    std::uint64_t value = state += 0x9E3779B97F4A7C15ull;
    value = (value ^ (value >> 30)) * 0xBF58476D1CE4E5B9ull;
    value = (value ^ (value >> 27)) * 0x94D049BB133111EBull;
    return value ^ (value >> 31);
}

std::string newTemporaryName() {
    std::uint64_t value = nextTemporaryValue();
    std::string name(TEMPORARY_PREFIX);
    for (std::size_t i = 0; i < TEMPORARY_RANDOM_SIZE; ++i) {
        name += TEMPORARY_LETTERS[value % (sizeof TEMPORARY_LETTERS - 1)];
        value /= sizeof TEMPORARY_LETTERS - 1;
    }
    return name;
}

bool sameEntry(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

/// The lock file inside a temporary directory: a directory cannot be opened
/// for writing, and a network file system grants an exclusive lock through
/// nothing else. Its name is one of the temporary names, so that a copy out
/// of the directory passes over it and a sweep of the directory it was moved
/// into takes it when it was left there.
const char DIRECTORY_LOCK_NAME[] = ".~orbLocker";

enum class ELock { HELD, NOT_KEPT, REFUSED };

/// Takes the exclusive lock of what `fd` (open for writing) opened; with
/// `wait`, waiting for a sweep that holds it a moment. NOT_KEPT where the file
/// system keeps no locks (a network mount without its lock manager); REFUSED,
/// with errno set, when the lock is held or could not be had.
ELock lockExclusive(int fd, bool wait) {
    for (;;) {
        if (::flock(fd, LOCK_EX | (wait ? 0 : LOCK_NB)) == 0)
            return ELock::HELD;
        if (errno == EINTR)
            continue;
        if (errno == ENOLCK || errno == EOPNOTSUPP || errno == ENOSYS)
            return ELock::NOT_KEPT;
        return ELock::REFUSED;
    }
}

/// True while what `fd` opened still has a name: a sweep that took a new
/// temporary between its creation and its lock removed the name while it
/// held the lock (it removes names only, so a file that still has a link kept
/// the one it was made with).
bool stillNamed(int fd) {
    struct stat opened;
    return ::fstat(fd, &opened) == 0 && opened.st_nlink > 0;
}

/// True when what `status` describes was last written at least `seconds`
/// ago (its modification time: a file's content, a directory's entries).
bool unchangedFor(const struct stat& status, long long seconds) {
    const long long now = static_cast<long long>(::time(nullptr));
    return now - static_cast<long long>(status.st_mtime) >= seconds;
}

/// How long a temporary directory without a lock file must have had no
/// entry added before a sweep takes it: a live run makes the lock file at
/// once after the directory, so only a run stopped in between leaves one.
constexpr long long UNLOCKED_DIRECTORY_AGE_SECONDS = 60;

/// Creates a temporary file or directory in `directory`, locked where the
/// file system keeps locks: the descriptor of the file, or of the directory's
/// lock file; -1 with errno set. Only a name that is taken is tried again;
/// any other failure ends at once, and what the failed attempt made goes.
int createTemporary(const fs::path& directory, bool isDirectory, fs::path& path,
                    CDirectoryAnchor* anchor = nullptr) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        path = directory / newTemporaryName();
        const CDirectoryAnchor::TPlace place =
            anchor ? anchor->place(path.native())
                   : CDirectoryAnchor::TPlace{AT_FDCWD, path.c_str()};
        const std::string lockName = std::string(place.name) + "/" + DIRECTORY_LOCK_NAME;
        // Undoes what this attempt made; errno is kept for the caller.
        const auto undo = [&](int fd) {
            const int error = errno;
            if (fd >= 0)
                ::close(fd);
            if (isDirectory) {
                ::unlinkat(place.fd, lockName.c_str(), 0);
                ::unlinkat(place.fd, place.name, AT_REMOVEDIR);
            } else {
                ::unlinkat(place.fd, place.name, 0);
            }
            errno = error;
        };
        int fd = -1;
        if (isDirectory) {
            if (::mkdirat(place.fd, place.name, 0777) != 0) {
                if (errno == EEXIST)
                    continue;
                return -1;
            }
            // Made with the permissions the ordinary open of a new file gives.
            fd = ::openat(place.fd, lockName.c_str(),
                          O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        } else {
            fd = ::openat(place.fd, place.name,
                          O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
            if (fd < 0 && errno == EEXIST)
                continue;
            if (fd < 0)
                return -1;
        }
        if (fd < 0) {
            // Gone before its lock file was made: a sweep took it.
            if (errno == ENOENT)
                continue;
            undo(-1);
            return -1;
        }
        const ELock lock = lockExclusive(fd, true);
        if (lock == ELock::REFUSED) {
            undo(fd);
            return -1;
        }
        if (lock == ELock::HELD && !stillNamed(fd)) {
            // Swept before it was locked: the sweep removes the rest.
            ::close(fd);
            continue;
        }
        return fd;
    }
    errno = EEXIST;
    return -1;
}

/// Whether the stray file or lock file open as `fd` (for writing) may go:
/// its lock could be taken, and then it is held until the caller closes
/// `fd`; or the file system keeps no locks and `entry` stood unchanged long
/// enough.
bool strayMayGo(int fd, const struct stat& entry) {
    switch (lockExclusive(fd, false)) {
    case ELock::HELD:
        return true;
    case ELock::NOT_KEPT:
        return unchangedFor(entry, STRAY_AGE_SECONDS);
    case ELock::REFUSED:
        break;
    }
    return false;  // held by a live run, or not to be judged
}

/// Removes the stray directory `stray` (`seen` is its status) when no live
/// run holds its lock file. The lock file goes while its lock is held, so
/// that a run that made the directory a moment ago and waits for the lock
/// finds it gone; it is closed before the rest goes, because a network file
/// system keeps an open file that lost its name under another name and the
/// directory could not go.
void removeStrayDirectory(const fs::path& stray, const struct stat& seen) {
    const int dir = ::open(stray.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dir < 0)
        return;
    struct stat opened;
    bool remove = false;
    if (::fstat(dir, &opened) == 0 && sameEntry(opened, seen)) {
        const int lock =
            ::openat(dir, DIRECTORY_LOCK_NAME, O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        struct stat lockStatus;
        if (lock < 0) {
            // No lock file: a run stopped between making the directory and
            // its lock file; only its age tells it from one that is making
            // its lock file this moment.
            remove = errno == ENOENT && unchangedFor(opened, UNLOCKED_DIRECTORY_AGE_SECONDS);
        } else if (::fstat(lock, &lockStatus) == 0 && S_ISREG(lockStatus.st_mode) &&
                   strayMayGo(lock, opened)) {
            struct stat named;
            remove = ::lstat(stray.c_str(), &named) == 0 && sameEntry(opened, named);
            if (remove)
                ::unlinkat(dir, DIRECTORY_LOCK_NAME, 0);
        }
        if (lock >= 0)
            ::close(lock);
    }
    ::close(dir);
    if (remove) {
        boost::system::error_code ignored;
        fs::remove_all(stray, ignored);
    }
}

/// Removes the stray file `stray` (`seen` is its status) when no live run
/// holds it; the name goes while the lock is held.
void removeStrayFile(const fs::path& stray, const struct stat& seen) {
    const int fd = ::open(stray.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return;
    struct stat opened, named;
    if (::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) && sameEntry(opened, seen) &&
        strayMayGo(fd, opened) && ::lstat(stray.c_str(), &named) == 0 && sameEntry(opened, named))
        ::unlink(stray.c_str());
    ::close(fd);
}

}  // namespace

bool isTemporaryName(const std::string& name) {
    if (name.size() != TEMPORARY_PREFIX_SIZE + TEMPORARY_RANDOM_SIZE ||
        name.compare(0, TEMPORARY_PREFIX_SIZE, TEMPORARY_PREFIX) != 0)
        return false;
    for (std::size_t i = TEMPORARY_PREFIX_SIZE; i < name.size(); ++i) {
        const char c = name[i];
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')))
            return false;
    }
    return true;
}

void removeStrayTemporaries(const fs::path& directory) {
    {
        // Hashed: the directories of a library share long beginnings, which
        // an ordered set would compare again at every level of its tree.
        static std::mutex mutex;
        static std::unordered_set<std::string> swept;
        // Files are mostly written one directory after another: the text of
        // the last one answers without normalising it again.
        static std::string last;
        const std::lock_guard<std::mutex> lock(mutex);
        if (directory.native() == last)
            return;
        last = directory.native();
        if (!swept.insert(directory.lexically_normal().string()).second)
            return;
    }
    boost::system::error_code error;
    fs::directory_iterator it(directory, error);
    if (error)
        return;
    std::vector<fs::path> strays;
    for (const fs::directory_iterator end; it != end; it.increment(error)) {
        if (isTemporaryName(it->path().filename().string()))
            strays.push_back(it->path());
        if (error)
            break;
    }
    for (const fs::path& stray : strays) {
        // Nothing but a file or directory is even opened.
        struct stat seen;
        if (::lstat(stray.c_str(), &seen) != 0)
            continue;
        if (S_ISDIR(seen.st_mode))
            removeStrayDirectory(stray, seen);
        else if (S_ISREG(seen.st_mode))
            removeStrayFile(stray, seen);
    }
}

CTemporaryDirectory::CTemporaryDirectory(const fs::path& target) {
    const fs::path parent = target.has_parent_path() ? target.parent_path() : fs::path(".");
    removeStrayTemporaries(parent);
    lock = createTemporary(parent, true, directory);
    if (lock < 0) {
        failure.assign(errno ? errno : EIO, boost::system::system_category());
        directory.clear();
    }
}

CTemporaryDirectory::~CTemporaryDirectory() {
    if (lock < 0)
        return;
    // The lock file goes first and is closed before the rest: a network file
    // system keeps an open file that lost its name, and the directory with it.
    ::unlink((directory / DIRECTORY_LOCK_NAME).c_str());
    ::close(lock);
    boost::system::error_code ignored;
    fs::remove_all(directory, ignored);
}

bool CTemporaryDirectory::moveTo(const fs::path& destination) {
    if (lock < 0)
        return false;
    if (::rename(directory.c_str(), destination.c_str()) != 0) {
        failure.assign(errno, boost::system::system_category());
        return false;
    }
    // In place, the directory is no temporary any longer; its lock file is
    // a stray there that a later sweep would take, were it left behind.
    ::close(lock);
    lock = -1;
    kept = true;
    ::unlink((destination / DIRECTORY_LOCK_NAME).c_str());
    directory = destination;
    return true;
}

fs::path absolutePath(const fs::path& path) {
    if (path.is_absolute())
        return path;
    boost::system::error_code error;
    const fs::path base = fs::current_path(error);
    return error ? path : fs::absolute(path, base);
}

namespace {

constexpr int DIRECTORY_OPEN_FLAGS = O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOCTTY;

// A walk keeps a directory open while it still has subdirectories to enter,
// so that they are opened relative to it; past this many (a tree that is
// deep and branches at every level) the shallowest is closed and opened
// again by its path when the walk comes back to it.
constexpr std::size_t MAX_OPEN_DIRECTORIES = 32;

std::string joinName(const std::string& directory, const std::string& name) {
    if (directory.empty() || directory.back() == '/')
        return directory + name;
    return directory + "/" + name;
}

void setError(TListingError& error, const std::string& path, int errnoValue) {
    error.path = path;
    error.code = boost::system::error_code(errnoValue, boost::system::system_category());
}

EEntryKind kindOfMode(mode_t mode) {
    if (S_ISREG(mode))
        return EEntryKind::FILE;
    if (S_ISDIR(mode))
        return EEntryKind::DIRECTORY;
    return EEntryKind::OTHER;
}

/// Reads the open directory `dir` (whose path is `path`) to its end, sorted;
/// `examined` tells whether an entry's kind needed a status call.
bool readEntries(DIR* dir, const std::string& path, std::vector<TDirectoryEntry>& entries,
                 TListingError& error, bool& examined) {
    entries.clear();
    examined = false;
    const int fd = ::dirfd(dir);
    for (;;) {
        errno = 0;
        const struct dirent* entry = ::readdir(dir);
        if (!entry) {
            if (errno != 0) {
                setError(error, path, errno);
                return false;
            }
            break;
        }
        const char* name = entry->d_name;
        if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0')))
            continue;
        std::string text(name);
        // Every later step opens what the listing gives by its path: one that
        // the system refuses to resolve is a directory that cannot be read.
        if (path.size() + 1 + text.size() >= PATH_MAX) {
            setError(error, joinName(path, text), ENAMETOOLONG);
            return false;
        }
        EEntryKind kind = EEntryKind::OTHER;
        switch (entry->d_type) {
        case DT_REG:
            kind = EEntryKind::FILE;
            break;
        case DT_DIR:
            kind = EEntryKind::DIRECTORY;
            break;
        case DT_LNK:
        case DT_UNKNOWN: {
            // What a link names, or what the file system did not say. A link
            // to nothing or into a loop cannot be examined: it is neither a
            // file nor a directory, and the listing goes on.
            struct stat status;
            if (::fstatat(fd, name, &status, 0) == 0)
                kind = kindOfMode(status.st_mode);
            examined = true;
            break;
        }
        default:
            break;
        }
        entries.push_back(TDirectoryEntry{std::move(text), kind});
    }
    std::sort(entries.begin(), entries.end(),
              [](const TDirectoryEntry& a, const TDirectoryEntry& b) { return a.name < b.name; });
    return true;
}

}  // namespace

bool listDirectory(const fs::path& directory, std::vector<TDirectoryEntry>& entries,
                   TListingError& error) {
    entries.clear();
    error = TListingError();
    const std::string path = directory.string();
    const int fd = ::open(path.c_str(), DIRECTORY_OPEN_FLAGS);
    if (fd < 0) {
        setError(error, path, errno);
        return false;
    }
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        setError(error, path, errno);
        ::close(fd);
        return false;
    }
    bool examined = false;
    const bool read = readEntries(dir, path, entries, error, examined);
    ::closedir(dir);
    if (!read)
        entries.clear();
    return read;
}

/// One directory of a kept tree: its identity and change stamps from the
/// status call made when it was read, its listing, and the directories below
/// it that a walk entered.
namespace {

/// Where a kept tree lives: pages of its own, apart from the heap. The walk
/// and the step around it allocate and free far more than the tree keeps;
/// kept pieces scattered among them would hold those heap pages after the
/// step freed them, and the memory could not be given back to the system.
class CMappedPages : public std::pmr::memory_resource {
private:
    void* do_allocate(std::size_t bytes, std::size_t) override {
        // Pages are aligned beyond anything the pool asks for.
        void* pages =
            ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (pages == MAP_FAILED)
            throw std::bad_alloc();
        return pages;
    }
    void do_deallocate(void* pages, std::size_t bytes, std::size_t) override {
        ::munmap(pages, bytes);
    }
    bool do_is_equal(const std::pmr::memory_resource& other) const noexcept override {
        return this == &other;
    }
};

}  // namespace

/// The memory of one kept tree; it outlives every node made in it.
struct CKeptDirectoryTree::TArena {
    CMappedPages pages;
    std::pmr::unsynchronized_pool_resource pool{&pages};
};

struct CKeptDirectoryTree::TNode {
    explicit TNode(std::pmr::memory_resource* memory_)
        : memory(memory_), names(memory_), starts(memory_), kinds(memory_), children(memory_) {}

    std::pmr::memory_resource* memory;
    dev_t device = 0;
    ino_t inode = 0;
    mode_t mode = 0;
    nlink_t links = 0;
    off_t size = 0;
    struct timespec modified = {0, 0};
    struct timespec changed = {0, 0};
    std::uint64_t mount = 0;
    // The whole listing may serve a later walk; otherwise only its
    // directories are kept, to find the nodes below it again.
    bool servable = false;
    // The names, each followed by a NUL, in listing order: one buffer a
    // directory costs far less than a string a name.
    std::pmr::string names;
    std::pmr::vector<std::uint32_t> starts;
    std::pmr::vector<unsigned char> kinds;  // EEntryKind values
    // One per directory of the kept listing, in its order; null until entered.
    std::pmr::vector<TNodePointer> children;

    /// A node in the same memory.
    TNodePointer make() const {
        void* place = memory->allocate(sizeof(TNode), alignof(TNode));
        return TNodePointer(new (place) TNode(memory));
    }

    /// Back to a node that keeps nothing: what stood below it goes too.
    void reset() {
        device = 0;
        inode = 0;
        mode = 0;
        links = 0;
        size = 0;
        modified = changed = {0, 0};
        mount = 0;
        servable = false;
        names = std::pmr::string(memory);
        starts = std::pmr::vector<std::uint32_t>(memory);
        kinds = std::pmr::vector<unsigned char>(memory);
        children = std::pmr::vector<TNodePointer>(memory);
    }

    std::size_t count() const { return starts.size(); }
    const char* name(std::size_t i) const { return names.data() + starts[i]; }
    std::size_t length(std::size_t i) const {
        return (i + 1 < starts.size() ? starts[i + 1] : names.size()) - starts[i] - 1;
    }

    std::size_t bytes() const {
        std::size_t total = sizeof(TNode) + names.capacity() +
                            starts.capacity() * sizeof(std::uint32_t) + kinds.capacity() +
                            children.capacity() * sizeof(TNodePointer);
        for (const TNodePointer& child : children)
            if (child)
                total += child->bytes();
        return total;
    }
};

void CKeptDirectoryTree::TNodeDeleter::operator()(TNode* node) const {
    std::pmr::memory_resource* const memory = node->memory;
    node->~TNode();
    memory->deallocate(node, sizeof(TNode), alignof(TNode));
}

struct CKeptDirectoryTree::TState {
    long long margin;
    mutable std::mutex mutex;
    std::string root;
    // Both null while a walk holds them; the tree goes before its arena.
    std::unique_ptr<TArena> arena;
    TNodePointer tree;
    TKeptWalkCounts last;
};

namespace {

using TNode = CKeptDirectoryTree::TNode;
using TNodePointer = CKeptDirectoryTree::TNodePointer;

long long nanoseconds(const struct timespec& time) {
    return static_cast<long long>(time.tv_sec) * 1000000000LL + time.tv_nsec;
}

bool sameTime(const struct timespec& a, const struct timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// Not yet named by every system's headers.
#ifndef STATX_MNT_ID_UNIQUE
#define STATX_MNT_ID_UNIQUE 0x00004000U
#endif

/// A directory's status and the mount it was found on. A file system mounted
/// again in its place (the next image of a library on the same loop device,
/// an overlay of other layers) can give its directories the very stamps they
/// had, as an image carries its times and an overlay shows its top layer's;
/// only the mount tells them apart. The mount's identity is never reused
/// while the system runs; 0 where the system cannot tell it.
struct TDirectoryStatus : stat {
    std::uint64_t mount = 0;
};

/// The status of `name` in the directory open as `fd` (of `fd` itself when
/// `name` is empty), a link followed.
bool directoryStatus(int fd, const char* name, TDirectoryStatus& status) {
    const int flags = name[0] == '\0' ? AT_EMPTY_PATH : 0;
    struct statx extended;
    if (::statx(fd, name, flags, STATX_BASIC_STATS | STATX_MNT_ID_UNIQUE, &extended) != 0) {
        // A system or sandbox that refuses the call itself still answers the
        // plain one, which gives the error of a directory that cannot be seen.
        status.mount = 0;
        return ::fstatat(fd, name, &status, flags) == 0;
    }
    static_cast<struct stat&>(status) = {};
    status.st_dev = makedev(extended.stx_dev_major, extended.stx_dev_minor);
    status.st_ino = extended.stx_ino;
    status.st_mode = extended.stx_mode;
    status.st_nlink = extended.stx_nlink;
    status.st_size = static_cast<off_t>(extended.stx_size);
    status.st_mtim.tv_sec = extended.stx_mtime.tv_sec;
    status.st_mtim.tv_nsec = extended.stx_mtime.tv_nsec;
    status.st_ctim.tv_sec = extended.stx_ctime.tv_sec;
    status.st_ctim.tv_nsec = extended.stx_ctime.tv_nsec;
    status.mount = (extended.stx_mask & STATX_MNT_ID_UNIQUE) ? extended.stx_mnt_id : 0;
    return true;
}

bool sameStamps(const TNode& node, const TDirectoryStatus& status) {
    return node.mount == status.mount && node.device == status.st_dev &&
           node.inode == status.st_ino && node.mode == status.st_mode &&
           node.links == status.st_nlink && node.size == status.st_size &&
           sameTime(node.modified, status.st_mtim) && sameTime(node.changed, status.st_ctim);
}

/// Makes `node` the kept form of the listing `entries` just read of the
/// directory whose status is `status`; `servable` when it may serve a later
/// walk. The nodes below it whose names are still directories of the
/// listing stay; the others go.
void keepListing(TNode& node, const TDirectoryStatus& status,
                 const std::vector<TDirectoryEntry>& entries, bool servable) {
    std::pmr::vector<TNodePointer> children(node.memory);
    std::size_t old = 0;
    std::size_t oldChild = 0;
    std::size_t size = 0;
    for (const TDirectoryEntry& entry : entries) {
        if (servable || entry.kind == EEntryKind::DIRECTORY)
            size += entry.name.size() + 1;
        if (entry.kind != EEntryKind::DIRECTORY)
            continue;
        // Both listings are in byte order of their names: one merge pass.
        TNodePointer found;
        while (old < node.count()) {
            if (node.kinds[old] != static_cast<unsigned char>(EEntryKind::DIRECTORY)) {
                ++old;
                continue;
            }
            const int order =
                -entry.name.compare(0, std::string::npos, node.name(old), node.length(old));
            if (order > 0)
                break;
            if (order == 0)
                found = std::move(node.children[oldChild]);
            ++old;
            ++oldChild;
            if (order == 0)
                break;
        }
        children.push_back(std::move(found));
    }
    // Offsets of 32 bits: a listing whose names pass 4 GiB is only walked.
    // Its children stay, one per subdirectory as the walk counts them, but
    // without names nothing of them is matched again by a later walk.
    if (size > UINT32_MAX)
        servable = false;
    node.names.clear();
    node.starts.clear();
    node.kinds.clear();
    if (size <= UINT32_MAX) {
        node.names.reserve(size);
        for (const TDirectoryEntry& entry : entries) {
            if (!servable && entry.kind != EEntryKind::DIRECTORY)
                continue;
            node.starts.push_back(static_cast<std::uint32_t>(node.names.size()));
            node.kinds.push_back(static_cast<unsigned char>(entry.kind));
            node.names.append(entry.name).push_back('\0');
        }
    }
    node.names.shrink_to_fit();
    node.starts.shrink_to_fit();
    node.kinds.shrink_to_fit();
    node.children = std::move(children);
    node.device = status.st_dev;
    node.inode = status.st_ino;
    node.mode = status.st_mode;
    node.links = status.st_nlink;
    node.size = status.st_size;
    node.modified = status.st_mtim;
    node.changed = status.st_ctim;
    node.mount = status.mount;
    node.servable = servable;
}

/// One directory on the current path of a walk.
struct TWalkLevel {
    DIR* dir;  // the stream it was read through, if it was read and is still open
    int fd;    // its descriptor; -1 once it is no longer needed, or closed to stay within the limit
    std::string path;
    std::vector<std::string> subdirectories;
    std::size_t next;
    std::pair<dev_t, ino_t> id;
    TNode* node;  // in a kept tree
};

/// The walk of `walkDirectoryTree`, and of a kept tree when it is given one.
class CTreeWalk {
public:
    CTreeWalk(const TDirectoryVisitor& visit_, TListingError& error_, TNode* tree_,
              long long margin_, TKeptWalkCounts& counts_)
        : visit(visit_), error(error_), tree(tree_), margin(margin_), counts(counts_) {}
    ~CTreeWalk() {
        for (TWalkLevel& level : levels)
            closeLevel(level);
    }
    CTreeWalk(const CTreeWalk&) = delete;
    CTreeWalk& operator=(const CTreeWalk&) = delete;

    bool run(const std::string& root) {
        const int fd = ::open(root.c_str(), DIRECTORY_OPEN_FLAGS);
        if (fd < 0) {
            setError(error, root, errno);
            return false;
        }
        if (!enter(fd, root, tree))
            return false;
        while (!levels.empty()) {
            TWalkLevel& top = levels.back();
            if (top.next == top.subdirectories.size()) {
                closeTop();
                onPath.erase(top.id);
                levels.pop_back();
                continue;
            }
            if (top.fd < 0 && !reopenTop())
                return false;
            const std::size_t index = top.next++;
            const std::string& name = top.subdirectories[index];
            const std::string path = joinName(top.path, name);
            TNode* node = nullptr;
            if (top.node) {
                TNodePointer& slot = top.node->children[index];
                if (!slot)
                    slot = top.node->make();
                node = slot.get();
            }
            // The last subdirectory no longer needs its parent open: a chain
            // of single directories holds one descriptor, however deep.
            const bool last = top.next == top.subdirectories.size();
            // A kept directory without subdirectories is served on one status
            // call through its parent, without being opened.
            if (node && node->servable && node->children.empty()) {
                TDirectoryStatus status;
                if (directoryStatus(top.fd, name.c_str(), status) && sameStamps(*node, status)) {
                    if (last)
                        closeTop();
                    if (!onPath.count(std::make_pair(status.st_dev, status.st_ino)))
                        serve(*node, path, -1, status);
                    continue;
                }
            }
            const int child = ::openat(top.fd, name.c_str(), DIRECTORY_OPEN_FLAGS);
            const int openError = errno;
            if (last)
                closeTop();
            if (child < 0) {
                setError(error, path, openError);
                if (node)
                    node->reset();
                return false;
            }
            if (!enter(child, path, node))
                return false;
        }
        return true;
    }

private:
    /// Lists and visits the directory open as `fd`, or serves its kept
    /// listing; it becomes the top level when it has subdirectories. A
    /// directory already on the path is skipped. False on a failure.
    bool enter(int fd, const std::string& path, TNode* node) {
        TDirectoryStatus status;
        if (!directoryStatus(fd, "", status)) {
            setError(error, path, errno);
            ::close(fd);
            return false;
        }
        const std::pair<dev_t, ino_t> id(status.st_dev, status.st_ino);
        if (onPath.count(id)) {
            ::close(fd);
            return true;
        }
        if (node && node->servable && sameStamps(*node, status)) {
            serve(*node, path, fd, status);
            return true;
        }
        // The moment before the read: a directory changed later than its
        // stamps say is read again by the next walk.
        struct timespec before = {0, 0};
        if (node)
            ::clock_gettime(CLOCK_REALTIME, &before);
        DIR* dir = ::fdopendir(fd);
        if (!dir) {
            setError(error, path, errno);
            ::close(fd);
            if (node)
                node->reset();
            return false;
        }
        bool examined = false;
        if (!readEntries(dir, path, entries, error, examined)) {
            ::closedir(dir);
            // An unreadable directory fails every walk as it fails this one.
            if (node)
                node->reset();
            return false;
        }
        ++counts.read;
        if (node) {
            const long long settled = nanoseconds(before) - margin;
            keepListing(*node, status, entries,
                        !examined && nanoseconds(status.st_mtim) <= settled &&
                            nanoseconds(status.st_ctim) <= settled);
        }
        TWalkLevel level{dir, ::dirfd(dir), path, {}, 0, id, node};
        for (TDirectoryEntry& entry : entries)
            if (entry.kind == EEntryKind::DIRECTORY)
                level.subdirectories.push_back(entry.name);
        const std::size_t depth = levels.size();
        if (level.subdirectories.empty()) {
            try {
                visit(path, depth, entries);
            } catch (...) {
                ::closedir(dir);
                throw;
            }
            ::closedir(dir);
            return true;
        }
        levels.push_back(std::move(level));
        onPath.insert(id);
        noteOpen();
        visit(path, depth, entries);
        return true;
    }

    /// Visits the kept listing of a directory whose stamps are unchanged; `fd`
    /// is its descriptor, or -1 when it was not opened (it has no
    /// subdirectories then).
    void serve(TNode& node, const std::string& path, int fd, const struct stat& status) {
        ++counts.served;
        served.resize(node.count());
        for (std::size_t i = 0; i < node.count(); ++i) {
            served[i].name.assign(node.name(i), node.length(i));
            served[i].kind = static_cast<EEntryKind>(node.kinds[i]);
        }
        const std::size_t depth = levels.size();
        if (node.children.empty()) {
            if (fd >= 0)
                ::close(fd);
            visit(path, depth, served);
            return;
        }
        TWalkLevel level{nullptr, fd, path, {}, 0, std::make_pair(status.st_dev, status.st_ino),
                         &node};
        for (std::size_t i = 0; i < node.count(); ++i)
            if (node.kinds[i] == static_cast<unsigned char>(EEntryKind::DIRECTORY))
                level.subdirectories.emplace_back(node.name(i), node.length(i));
        onPath.insert(level.id);
        levels.push_back(std::move(level));
        noteOpen();
        visit(path, depth, served);
    }

    static void closeLevel(TWalkLevel& level) {
        if (level.dir)
            ::closedir(level.dir);
        else if (level.fd >= 0)
            ::close(level.fd);
        level.dir = nullptr;
        level.fd = -1;
    }

    void noteOpen() {
        open.push_back(levels.size() - 1);
        if (open.size() > MAX_OPEN_DIRECTORIES) {
            closeLevel(levels[open.front()]);
            open.pop_front();
        }
    }

    /// The top level's descriptor is the deepest one open.
    void closeTop() {
        TWalkLevel& top = levels.back();
        if (top.fd < 0)
            return;
        closeLevel(top);
        open.pop_back();
    }

    bool reopenTop() {
        TWalkLevel& top = levels.back();
        top.fd = ::open(top.path.c_str(), DIRECTORY_OPEN_FLAGS);
        if (top.fd < 0) {
            setError(error, top.path, errno);
            return false;
        }
        noteOpen();
        return true;
    }

    const TDirectoryVisitor& visit;
    TListingError& error;
    TNode* tree;
    long long margin;
    TKeptWalkCounts& counts;
    std::vector<TWalkLevel> levels;
    std::set<std::pair<dev_t, ino_t>> onPath;
    std::deque<std::size_t> open;  // levels whose descriptor is open, shallowest first
    std::vector<TDirectoryEntry> entries;
    std::vector<TDirectoryEntry> served;  // reused: its names keep their room from walk to walk
};

}  // namespace

bool walkDirectoryTree(const fs::path& root, const TDirectoryVisitor& visit, TListingError& error) {
    error = TListingError();
    TKeptWalkCounts counts;
    CTreeWalk walk(visit, error, nullptr, 0, counts);
    return walk.run(root.string());
}

CKeptDirectoryTree::CKeptDirectoryTree(long long marginNanoseconds)
    : state(std::make_unique<TState>()) {
    state->margin = marginNanoseconds;
}

CKeptDirectoryTree::~CKeptDirectoryTree() = default;

bool CKeptDirectoryTree::walk(const fs::path& root, const TDirectoryVisitor& visit,
                              TListingError& error) {
    error = TListingError();
    const std::string rootText = root.string();
    // The tree is taken out for the walk, so that the visitor runs without
    // the lock; a walk from another thread meanwhile finds none and reads.
    std::unique_ptr<TArena> arena;
    TNodePointer tree;
    {
        const std::lock_guard<std::mutex> lock(state->mutex);
        if (state->root == rootText && state->tree) {
            tree = std::move(state->tree);
            arena = std::move(state->arena);
        }
    }
    if (!tree) {
        arena = std::make_unique<TArena>();
        void* place = arena->pool.allocate(sizeof(TNode), alignof(TNode));
        tree = TNodePointer(new (place) TNode(&arena->pool));
    }
    TKeptWalkCounts counts;
    bool walked = false;
    {
        CTreeWalk walk(visit, error, tree.get(), state->margin, counts);
        walked = walk.run(rootText);
    }
    const std::lock_guard<std::mutex> lock(state->mutex);
    state->root = rootText;
    // A tree kept of another root goes before its arena.
    state->tree = std::move(tree);
    state->arena = std::move(arena);
    state->last = counts;
    return walked;
}

TKeptWalkCounts CKeptDirectoryTree::lastWalk() const {
    const std::lock_guard<std::mutex> lock(state->mutex);
    return state->last;
}

std::size_t CKeptDirectoryTree::keptBytes() const {
    const std::lock_guard<std::mutex> lock(state->mutex);
    return state->tree ? state->tree->bytes() : 0;
}

void CKeptDirectoryTree::clear() {
    const std::lock_guard<std::mutex> lock(state->mutex);
    state->root.clear();
    state->tree.reset();
    state->arena.reset();
}

CKeptDirectoryTree& componentTreeCache() {
    static CKeptDirectoryTree instance;
    return instance;
}

std::string formatSystemError(const boost::system::error_code& error, bool dot) {
    std::ostringstream text;
    text << "System error: " << error.value() << " (" << error.message() << ")" << (dot ? "." : "");
    return text.str();
}

std::string formatSystemError(int errnoValue, bool dot) {
    return formatSystemError(
        boost::system::error_code(errnoValue, boost::system::system_category()), dot);
}

namespace {

/// The answer of a rewrite, with its system error where the caller asked.
bool rewritten(const CReplacingFile& replacing, bool succeeded, boost::system::error_code* error) {
    if (error) {
        error->clear();
        if (!succeeded) {
            *error = replacing.error();
            if (!*error)
                error->assign(EIO, boost::system::system_category());
        }
    }
    return succeeded;
}

}  // namespace

bool writeFileReplacing(const fs::path& file, const std::function<bool(std::ostream&)>& writer,
                        boost::system::error_code* error) {
    CReplacingFile replacing(file);
    if (!replacing.open())
        return rewritten(replacing, false, error);
    // A writer that throws leaves the temporary file to the destructor.
    if (!writer(replacing.stream()))
        return rewritten(replacing, false, error);
    return rewritten(replacing, replacing.commit(), error);
}

bool writeFileReplacing(const fs::path& file, const std::string& content, CDirectoryAnchor* anchor,
                        boost::system::error_code* error) {
    CReplacingFile replacing(file, anchor);
    const bool written =
        replacing.open() && replacing.write(content.data(), content.size()) && replacing.commit();
    return rewritten(replacing, written, error);
}

namespace {

/// The output of a temporary file, written through its descriptor (which
/// stays the file's owner); a failed write makes every later one fail.
class CDescriptorBuffer : public std::streambuf {
public:
    // The space is left as it is allocated: a file of a few lines would
    // otherwise pay for clearing the whole of it.
    explicit CDescriptorBuffer(int fd_) : fd(fd_), space(new char[SPACE]) { reset(); }

protected:
    int_type overflow(int_type c) override {
        if (!drain())
            return traits_type::eof();
        if (!traits_type::eq_int_type(c, traits_type::eof())) {
            *pptr() = traits_type::to_char_type(c);
            pbump(1);
        }
        return traits_type::not_eof(c);
    }
    int sync() override { return drain() ? 0 : -1; }

public:
    /// The system error of the write that failed; 0 while none did.
    int error() const { return failure; }

private:
    static constexpr std::size_t SPACE = 1 << 16;

    void reset() { setp(space.get(), space.get() + SPACE); }
    bool drain() {
        if (!failure && !writeAll(fd, pbase(), static_cast<std::size_t>(pptr() - pbase())))
            failure = errno ? errno : EIO;
        reset();
        return !failure;
    }

    int fd;
    std::unique_ptr<char[]> space;
    int failure = 0;
};

}  // namespace

CReplacingFile::CReplacingFile(const fs::path& file_, CDirectoryAnchor* anchor_)
    : file(file_), anchor(anchor_) {}

CReplacingFile::~CReplacingFile() { discard(); }

void CReplacingFile::fail(int value) {
    if (!failure)
        failure.assign(value ? value : EIO, boost::system::system_category());
    failed = true;
}

boost::system::error_code CReplacingFile::error() const {
    if (!failure && buffer) {
        const int value = static_cast<const CDescriptorBuffer&>(*buffer).error();
        if (value)
            return boost::system::error_code(value, boost::system::system_category());
    }
    return failure;
}

bool CReplacingFile::open() {
    if (descriptor >= 0)
        return true;
    failure.clear();
    // Only a file is replaced: a directory, FIFO or device in the file's place
    // is a file that cannot be opened for writing, before anything is written.
    // A name that cannot be examined is left to the creation and the rename.
    struct stat status;
    if (statusAt(anchor, file.native(), status, 0) == 0 && !S_ISREG(status.st_mode)) {
        fail(S_ISDIR(status.st_mode) ? EISDIR : EINVAL);
        return false;
    }
    const fs::path directory = file.has_parent_path() ? file.parent_path() : fs::path(".");
    removeStrayTemporaries(directory);
    // The temporary name does not grow with the file's: a file whose name is
    // near the system's limit can be rewritten as well.
    descriptor = createTemporary(directory, false, temporary, anchor);
    if (descriptor < 0) {
        fail(errno);
        temporary.clear();
        return false;
    }
    failed = false;
    if (out) {
        buffer = std::make_unique<CDescriptorBuffer>(descriptor);
        out->rdbuf(buffer.get());
        out->clear();
    }
    return true;
}

std::ostream& CReplacingFile::stream() {
    if (!out) {
        out = std::make_unique<std::ostream>(nullptr);
        if (descriptor >= 0) {
            buffer = std::make_unique<CDescriptorBuffer>(descriptor);
            out->rdbuf(buffer.get());
            out->clear();
        }
    }
    return *out;
}

bool CReplacingFile::flushStream() {
    if (!out)
        return true;
    out->flush();
    if (!out->fail())
        return true;
    fail(error().value());
    return false;
}

bool CReplacingFile::write(const char* data, std::size_t size) {
    if (descriptor < 0 || failed)
        return false;
    // What the stream holds goes first, so the bytes stay in their order.
    if (flushStream() && !writeAll(descriptor, data, size))
        fail(errno);
    return !failed;
}

bool CReplacingFile::commit() {
    if (descriptor < 0) {
        if (!failure)
            fail(EBADF);
        return false;
    }
    if (!flushStream() || failed) {
        discard();
        return false;
    }
    // A network file system tells of data it could not keep (a full quota, a
    // write the server lost) at the close at the latest: the temporary is
    // closed, and its close judged, before it takes the target's place. A
    // second descriptor of the same open file keeps the lock meanwhile, so
    // that no sweep takes the temporary before the rename.
    const int holder = ::fcntl(descriptor, F_DUPFD_CLOEXEC, 0);
    if (holder < 0) {
        fail(errno);
        discard();
        return false;
    }
    const int closed = ::close(descriptor);
    const int closeError = errno;
    descriptor = holder;
    if (closed != 0) {
        fail(closeError);
        discard();
        return false;
    }
    const CDirectoryAnchor::TPlace from =
        anchor ? anchor->place(temporary.native())
               : CDirectoryAnchor::TPlace{AT_FDCWD, temporary.c_str()};
    const CDirectoryAnchor::TPlace to =
        anchor ? anchor->place(file.native()) : CDirectoryAnchor::TPlace{AT_FDCWD, file.c_str()};
    if (::renameat(from.fd, from.name, to.fd, to.name) != 0) {
        fail(errno);
        discard();
        return false;
    }
    temporary.clear();
    discard();
    return true;
}

void CReplacingFile::discard() {
    if (descriptor < 0)
        return;
    if (!temporary.empty()) {
        const CDirectoryAnchor::TPlace place =
            anchor ? anchor->place(temporary.native())
                   : CDirectoryAnchor::TPlace{AT_FDCWD, temporary.c_str()};
        ::unlinkat(place.fd, place.name, 0);
    }
    temporary.clear();
    if (out)
        out->rdbuf(nullptr);
    buffer.reset();
    ::close(descriptor);
    descriptor = -1;
}

}  // namespace NPlatform
