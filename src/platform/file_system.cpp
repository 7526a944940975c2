#include "platform/file_system.h"

#include <boost/filesystem/operations.hpp>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <deque>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>
#include <unordered_set>
#include <utility>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = boost::filesystem;

namespace NPlatform {

std::string nativeString(const fs::path& path) {
    // On this platform the native form is the generic one; a Windows build
    // would turn the separators back into backslashes here.
    return path.string();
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

bool readRegularFile(const fs::path& file, std::string& content) {
    content.clear();
    // A FIFO is not even opened: opening it would release a writer waiting
    // at its other end. What is opened is checked again, as the name may
    // have been replaced in between.
    struct stat named;
    if (::stat(file.c_str(), &named) != 0 || !S_ISREG(named.st_mode))
        return false;
    const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat status;
    bool ok = ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
    if (ok) {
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
                ok = false;
                break;
            }
        }
        content.resize(ok ? size : 0);
    }
    ::close(fd);
    return ok;
}

int openWritable(const fs::path& file, bool append, bool devices, bool& notAFile) {
    notAFile = false;
    // O_NONBLOCK: a FIFO without a reader answers at once instead of holding
    // the open until someone reads; O_NOFOLLOW: a link in the file's place
    // is refused, so nothing is ever written where the link points.
    const int flags =
        O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | (append ? O_APPEND : O_TRUNC);
    struct stat status;
    if (::lstat(file.c_str(), &status) == 0 &&
        !(S_ISREG(status.st_mode) || (devices && S_ISCHR(status.st_mode)))) {
        notAFile = true;
        return -1;
    }
    const int fd = ::open(file.c_str(), flags & ~O_TRUNC, 0666);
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
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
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

bool appendToFile(const fs::path& file, const std::string& text) {
    bool notAFile = false;
    const int fd = openWritable(file, true, false, notAFile);
    if (fd < 0)
        return false;
    const bool written = writeAll(fd, text.data(), text.size());
    return ::close(fd) == 0 && written;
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
    const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (in < 0)
        return fail(errno);
    if (::fstat(in, &source) != 0 || !S_ISREG(source.st_mode)) {
        const int value = errno;
        ::close(in);
        return fail(S_ISREG(source.st_mode) ? value : EINVAL);
    }
    struct stat existing;
    if (::stat(to.c_str(), &existing) == 0 && existing.st_dev == source.st_dev &&
        existing.st_ino == source.st_ino) {
        ::close(in);
        return fail(EEXIST);  // the same file under another name: it would be emptied
    }
    bool notAFile = false;
    const int out = openWritable(to, false, false, notAFile);
    if (out < 0) {
        const int value = notAFile ? EINVAL : errno;
        ::close(in);
        return fail(value);
    }
    int result = copyData(in, out);
    // The copy has the source's permissions, whether it was new or replaced
    // an older file.
    if (result == 0 && ::fchmod(out, source.st_mode & 07777) != 0)
        result = errno;
    ::close(in);
    if (::close(out) != 0 && result == 0)
        result = errno;
    return result == 0 || fail(result);
}

// ---- temporary names -----------------------------------------------------------------

namespace {

const char TEMPORARY_PREFIX[] = ".~orb";
const std::size_t TEMPORARY_PREFIX_SIZE = sizeof TEMPORARY_PREFIX - 1;
const std::size_t TEMPORARY_RANDOM_SIZE = 6;
const char TEMPORARY_LETTERS[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

std::string newTemporaryName() {
    unsigned char bytes[TEMPORARY_RANDOM_SIZE];
    if (::getrandom(bytes, sizeof bytes, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof bytes)) {
        static std::uint64_t counter = 0;
        std::uint64_t value = static_cast<std::uint64_t>(::getpid()) * 0x9E3779B97F4A7C15ull ^
                              static_cast<std::uint64_t>(
                                  std::chrono::steady_clock::now().time_since_epoch().count()) ^
                              ++counter;
        for (unsigned char& byte : bytes) {
            byte = static_cast<unsigned char>(value);
            value = value >> 8 | value << 56;
            value *= 0xBF58476D1CE4E5B9ull;
        }
    }
    std::string name(TEMPORARY_PREFIX);
    for (unsigned char byte : bytes)
        name += TEMPORARY_LETTERS[byte % (sizeof TEMPORARY_LETTERS - 1)];
    return name;
}

bool sameEntry(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

/// Locks what `fd` opened and checks that `path` still names it: a sweep may
/// have taken the name away between the creation and the lock.
bool lockAsNamed(int fd, const fs::path& path) {
    while (::flock(fd, LOCK_EX) != 0)
        if (errno != EINTR)
            return false;
    struct stat opened, named;
    return ::fstat(fd, &opened) == 0 && ::lstat(path.c_str(), &named) == 0 &&
           sameEntry(opened, named);
}

/// Creates a locked temporary file or directory in `directory`; the
/// descriptor, or -1.
int createTemporary(const fs::path& directory, bool isDirectory, fs::path& path) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        path = directory / newTemporaryName();
        int fd = -1;
        if (isDirectory) {
            if (::mkdir(path.c_str(), 0777) != 0) {
                if (errno == EEXIST)
                    continue;
                return -1;
            }
            fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        } else {
            // Made with the permissions the ordinary open of a new file gives.
            fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
            if (fd < 0 && errno == EEXIST)
                continue;
        }
        if (fd < 0)
            return -1;
        if (lockAsNamed(fd, path))
            return fd;
        ::close(fd);
    }
    errno = EEXIST;
    return -1;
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
        // A live run holds the lock of its temporary file or directory until
        // it is renamed or removed; one whose lock can be taken was left by a
        // run that ended. Nothing but a file or directory is even opened.
        struct stat seen;
        if (::lstat(stray.c_str(), &seen) != 0 || !(S_ISREG(seen.st_mode) || S_ISDIR(seen.st_mode)))
            continue;
        const int fd = ::open(stray.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat opened, named;
        if (::fstat(fd, &opened) == 0 && (S_ISREG(opened.st_mode) || S_ISDIR(opened.st_mode)) &&
            ::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::lstat(stray.c_str(), &named) == 0 &&
            sameEntry(opened, named)) {
            if (S_ISDIR(opened.st_mode))
                fs::remove_all(stray, error);
            else
                ::unlink(stray.c_str());
        }
        ::close(fd);
    }
}

CTemporaryDirectory::CTemporaryDirectory(const fs::path& target) {
    const fs::path parent = target.has_parent_path() ? target.parent_path() : fs::path(".");
    removeStrayTemporaries(parent);
    lock = createTemporary(parent, true, directory);
    if (lock < 0)
        directory.clear();
}

CTemporaryDirectory::~CTemporaryDirectory() {
    if (lock < 0)
        return;
    if (!kept) {
        boost::system::error_code ignored;
        fs::remove_all(directory, ignored);
    }
    ::close(lock);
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

/// Reads the open directory `dir` (whose path is `path`) to its end, sorted.
bool readEntries(DIR* dir, const std::string& path, std::vector<TDirectoryEntry>& entries,
                 TListingError& error) {
    entries.clear();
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
    const bool read = readEntries(dir, path, entries, error);
    ::closedir(dir);
    if (!read)
        entries.clear();
    return read;
}

namespace {

/// One directory on the current path of a walk.
struct TWalkLevel {
    DIR* dir;  // null once it is no longer needed, or closed to stay within the limit
    std::string path;
    std::vector<std::string> subdirectories;
    std::size_t next;
    std::pair<dev_t, ino_t> id;
};

class CTreeWalk {
public:
    CTreeWalk(const TDirectoryVisitor& visit_, TListingError& error_)
        : visit(visit_), error(error_) {}
    ~CTreeWalk() {
        for (TWalkLevel& level : levels)
            if (level.dir)
                ::closedir(level.dir);
    }
    CTreeWalk(const CTreeWalk&) = delete;
    CTreeWalk& operator=(const CTreeWalk&) = delete;

    bool run(const std::string& root) {
        const int fd = ::open(root.c_str(), DIRECTORY_OPEN_FLAGS);
        if (fd < 0) {
            setError(error, root, errno);
            return false;
        }
        if (!enter(fd, root))
            return false;
        while (!levels.empty()) {
            TWalkLevel& top = levels.back();
            if (top.next == top.subdirectories.size()) {
                closeTop();
                onPath.erase(top.id);
                levels.pop_back();
                continue;
            }
            if (!top.dir && !reopenTop())
                return false;
            const std::string path = joinName(top.path, top.subdirectories[top.next]);
            const int child = ::openat(::dirfd(top.dir), top.subdirectories[top.next].c_str(),
                                       DIRECTORY_OPEN_FLAGS);
            const int openError = errno;
            // The last subdirectory no longer needs its parent open: a chain
            // of single directories holds one descriptor, however deep.
            if (++top.next == top.subdirectories.size())
                closeTop();
            if (child < 0) {
                setError(error, path, openError);
                return false;
            }
            if (!enter(child, path))
                return false;
        }
        return true;
    }

private:
    /// Lists and visits the directory open as `fd`; it becomes the top level
    /// when it has subdirectories. A directory already on the path is
    /// skipped. False on a failure.
    bool enter(int fd, const std::string& path) {
        struct stat status;
        if (::fstat(fd, &status) != 0) {
            setError(error, path, errno);
            ::close(fd);
            return false;
        }
        const std::pair<dev_t, ino_t> id(status.st_dev, status.st_ino);
        if (onPath.count(id)) {
            ::close(fd);
            return true;
        }
        DIR* dir = ::fdopendir(fd);
        if (!dir) {
            setError(error, path, errno);
            ::close(fd);
            return false;
        }
        if (!readEntries(dir, path, entries, error)) {
            ::closedir(dir);
            return false;
        }
        TWalkLevel level{dir, path, {}, 0, id};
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

    void noteOpen() {
        open.push_back(levels.size() - 1);
        if (open.size() > MAX_OPEN_DIRECTORIES) {
            TWalkLevel& shallowest = levels[open.front()];
            ::closedir(shallowest.dir);
            shallowest.dir = nullptr;
            open.pop_front();
        }
    }

    /// The top level's stream is the deepest one open.
    void closeTop() {
        TWalkLevel& top = levels.back();
        if (!top.dir)
            return;
        ::closedir(top.dir);
        top.dir = nullptr;
        open.pop_back();
    }

    bool reopenTop() {
        TWalkLevel& top = levels.back();
        const int fd = ::open(top.path.c_str(), DIRECTORY_OPEN_FLAGS);
        if (fd < 0) {
            setError(error, top.path, errno);
            return false;
        }
        top.dir = ::fdopendir(fd);
        if (!top.dir) {
            setError(error, top.path, errno);
            ::close(fd);
            return false;
        }
        noteOpen();
        return true;
    }

    const TDirectoryVisitor& visit;
    TListingError& error;
    std::vector<TWalkLevel> levels;
    std::set<std::pair<dev_t, ino_t>> onPath;
    std::deque<std::size_t> open;  // levels whose stream is open, shallowest first
    std::vector<TDirectoryEntry> entries;
};

}  // namespace

bool walkDirectoryTree(const fs::path& root, const TDirectoryVisitor& visit, TListingError& error) {
    error = TListingError();
    CTreeWalk walk(visit, error);
    return walk.run(root.string());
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

bool writeFileReplacing(const fs::path& file, const std::function<bool(std::ostream&)>& writer) {
    CReplacingFile replacing(file);
    if (!replacing.open())
        return false;
    // A writer that throws leaves the temporary file to the destructor.
    if (!writer(replacing.stream()))
        return false;
    return replacing.commit();
}

bool writeFileReplacing(const fs::path& file, const std::string& content) {
    return writeFileReplacing(file, [&content](std::ostream& out) {
        out.write(content.data(), static_cast<std::streamsize>(content.size()));
        return static_cast<bool>(out);
    });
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

private:
    static constexpr std::size_t SPACE = 1 << 16;

    void reset() { setp(space.get(), space.get() + SPACE); }
    bool drain() {
        if (!failed && !writeAll(fd, pbase(), static_cast<std::size_t>(pptr() - pbase())))
            failed = true;
        reset();
        return !failed;
    }

    int fd;
    std::unique_ptr<char[]> space;
    bool failed = false;
};

}  // namespace

CReplacingFile::CReplacingFile(const fs::path& file_) : file(file_) {}

CReplacingFile::~CReplacingFile() { discard(); }

bool CReplacingFile::open() {
    if (descriptor >= 0)
        return true;
    // Only a file is replaced: a directory, FIFO or device in the file's place
    // is a file that cannot be opened for writing, before anything is written.
    boost::system::error_code error;
    const fs::file_status status = fs::status(file, error);
    if (fs::exists(status) && !fs::is_regular_file(status))
        return false;
    const fs::path directory = file.has_parent_path() ? file.parent_path() : fs::path(".");
    removeStrayTemporaries(directory);
    // The temporary name does not grow with the file's: a file whose name is
    // near the system's limit can be rewritten as well.
    descriptor = createTemporary(directory, false, temporary);
    if (descriptor < 0) {
        temporary.clear();
        return false;
    }
    buffer = std::make_unique<CDescriptorBuffer>(descriptor);
    out.rdbuf(buffer.get());
    out.clear();
    return true;
}

bool CReplacingFile::commit() {
    if (descriptor < 0)
        return false;
    out.flush();
    if (!out.fail()) {
        // Renamed while the lock is held, so that no sweep takes it first.
        boost::system::error_code error;
        fs::rename(temporary, file, error);
        if (!error) {
            temporary.clear();
            discard();
            return true;
        }
    }
    discard();
    return false;
}

void CReplacingFile::discard() {
    if (descriptor < 0)
        return;
    if (!temporary.empty())
        ::unlink(temporary.c_str());
    temporary.clear();
    out.rdbuf(nullptr);
    buffer.reset();
    ::close(descriptor);
    descriptor = -1;
}

}  // namespace NPlatform
