#include "platform/file_system.h"

#include <boost/filesystem/operations.hpp>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <deque>
#include <fstream>
#include <set>
#include <sstream>
#include <utility>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = boost::filesystem;

namespace NComponent {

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
    CTreeWalk(const TDirectoryVisitor& visit_, TListingError& error_) : visit(visit_), error(error_) {}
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
    return formatSystemError(boost::system::error_code(errnoValue, boost::system::system_category()),
                             dot);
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

CReplacingFile::CReplacingFile(const fs::path& file_)
    : file(file_),
      temporary(file_.parent_path() / (file_.filename().string() + ".tmp" + std::to_string(::getpid()))) {}

CReplacingFile::~CReplacingFile() { discard(); }

bool CReplacingFile::open() {
    if (out.is_open())
        return true;
    // Only a file is replaced: a directory, FIFO or device in the file's place
    // is a file that cannot be opened for writing, before anything is written.
    if (pathExists(file) && !isRegularFile(file))
        return false;
    out.open(temporary.string(), std::ios::out | std::ios::trunc | std::ios::binary);
    return out.is_open();
}

bool CReplacingFile::commit() {
    if (!out.is_open())
        return false;
    out.close();
    if (!out.fail()) {
        boost::system::error_code error;
        fs::rename(temporary, file, error);
        if (!error)
            return true;
    }
    discard();
    return false;
}

void CReplacingFile::discard() {
    if (out.is_open())
        out.close();
    boost::system::error_code ignored;
    if (fs::exists(temporary, ignored))
        fs::remove(temporary, ignored);
}

}  // namespace NComponent
