// orb2ruk-nfsfs: a FUSE pass-through of a backing directory that answers as a
// network file system does where the component's working directories live on
// one, so that the end-to-end test can run the whole flow there.
//
//   orb2ruk-nfsfs BACKING MOUNTPOINT [switches] [FUSE options]
//
// Switches:
//   --no-lock-manager   every flock and fcntl lock answers ENOLCK, as on a
//                       mount whose server runs no lock manager
//   --local-locks       flock as a local disk has it (the default is the
//                       network rule: flock is a byte-range lock there, so an
//                       exclusive one needs a descriptor open for writing and
//                       a shared one a descriptor open for reading, EBADF
//                       otherwise)
//   --edquot=PATTERN    a file whose path below the mount point matches the
//                       shell pattern (fnmatch, "*" crosses "/") and that was
//                       written through a descriptor has its data refused
//                       when that descriptor is synced or closed: the call
//                       answers EDQUOT and the file is left empty, as a server
//                       over its quota leaves it (repeatable)
//   --watch=PID         unmount when process PID has ended, so that a test
//                       killed half way leaves no mount behind
//   --pid-file=FILE     write the serving process's id there once mounted
//
// Locks on directories never reach a FUSE file system (the kernel keeps them
// itself), so only files follow the switches.
//
// Without -f the program returns once the file system is mounted and serves
// it in the background until `fusermount3 -u MOUNTPOINT`.

#define FUSE_USE_VERSION 31

#include <fuse.h>

#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <signal.h>
#include <spawn.h>
#include <stddef.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

// What the command line says; fuse_opt fills the fields in place.
struct TOptions {
    int noLockManager = 0;
    int localLocks = 0;
    int watched = 0;
    char* pidFile = nullptr;
    std::vector<std::string> paths;  // the backing directory, the mount point
};

struct TState {
    int backing = -1;  // the backing directory, opened
    bool noLockManager = false;
    bool flockRule = true;
    std::vector<std::string> refusedAtClose;
    pid_t watched = 0;
    std::string pidFile;
    std::string mountPoint;
};

TState g_state;

// An open file: its backing descriptor, how it was opened, whether data went
// through it since it was last synced or closed.
struct THandle {
    int fd;
    int accessMode;
    bool refuses;
    std::atomic<bool> written{false};
};

THandle* handleOf(const fuse_file_info* fi) { return reinterpret_cast<THandle*>(fi->fh); }

// A FUSE path ("/", "/a/b") as a name relative to the backing directory.
const char* relative(const char* path) {
    while (*path == '/')
        ++path;
    return *path ? path : ".";
}

int fail() { return -errno; }

bool refusedAtClose(const char* path) {
    const char* name = relative(path);
    for (const std::string& pattern : g_state.refusedAtClose)
        if (::fnmatch(pattern.c_str(), name, 0) == 0)
            return true;
    return false;
}

// Files made through the mount belong to whoever made them, not to the
// server process.
void ownToCaller(const char* name) {
    if (::geteuid() != 0)
        return;
    const fuse_context* context = fuse_get_context();
    if (::fchownat(g_state.backing, name, context->uid, context->gid, AT_SYMLINK_NOFOLLOW) != 0) {
        // The file stays the server's; the caller still reaches it.
    }
}

// The data written through `handle` is refused: the file is left as a
// server that took none of it leaves it.
int refuseWritten(THandle* handle) {
    if (!handle->refuses || !handle->written.exchange(false))
        return 0;
    if (::ftruncate(handle->fd, 0) != 0) {
        // EDQUOT all the same.
    }
    return -EDQUOT;
}

int opGetattr(const char* path, struct stat* st, fuse_file_info* fi) {
    if (fi)
        return ::fstat(handleOf(fi)->fd, st) == 0 ? 0 : fail();
    return ::fstatat(g_state.backing, relative(path), st, AT_SYMLINK_NOFOLLOW) == 0 ? 0 : fail();
}

int opAccess(const char* path, int mask) {
    return ::faccessat(g_state.backing, relative(path), mask, AT_SYMLINK_NOFOLLOW) == 0 ? 0
                                                                                        : fail();
}

int opReadlink(const char* path, char* buffer, size_t size) {
    const ssize_t length = ::readlinkat(g_state.backing, relative(path), buffer, size - 1);
    if (length < 0)
        return fail();
    buffer[length] = '\0';
    return 0;
}

int opMknod(const char* path, mode_t mode, dev_t device) {
    if (::mknodat(g_state.backing, relative(path), mode, device) != 0)
        return fail();
    ownToCaller(relative(path));
    return 0;
}

int opMkdir(const char* path, mode_t mode) {
    if (::mkdirat(g_state.backing, relative(path), mode) != 0)
        return fail();
    ownToCaller(relative(path));
    return 0;
}

int opUnlink(const char* path) {
    return ::unlinkat(g_state.backing, relative(path), 0) == 0 ? 0 : fail();
}

int opRmdir(const char* path) {
    return ::unlinkat(g_state.backing, relative(path), AT_REMOVEDIR) == 0 ? 0 : fail();
}

int opSymlink(const char* target, const char* path) {
    if (::symlinkat(target, g_state.backing, relative(path)) != 0)
        return fail();
    ownToCaller(relative(path));
    return 0;
}

int opRename(const char* from, const char* to, unsigned int flags) {
    return ::renameat2(g_state.backing, relative(from), g_state.backing, relative(to), flags) == 0
               ? 0
               : fail();
}

int opLink(const char* from, const char* to) {
    return ::linkat(g_state.backing, relative(from), g_state.backing, relative(to), 0) == 0
               ? 0
               : fail();
}

int opChmod(const char* path, mode_t mode, fuse_file_info* fi) {
    if (fi)
        return ::fchmod(handleOf(fi)->fd, mode) == 0 ? 0 : fail();
    return ::fchmodat(g_state.backing, relative(path), mode, 0) == 0 ? 0 : fail();
}

int opChown(const char* path, uid_t uid, gid_t gid, fuse_file_info* fi) {
    if (fi)
        return ::fchown(handleOf(fi)->fd, uid, gid) == 0 ? 0 : fail();
    return ::fchownat(g_state.backing, relative(path), uid, gid, AT_SYMLINK_NOFOLLOW) == 0 ? 0
                                                                                           : fail();
}

int opTruncate(const char* path, off_t size, fuse_file_info* fi) {
    if (fi)
        return ::ftruncate(handleOf(fi)->fd, size) == 0 ? 0 : fail();
    const int fd = ::openat(g_state.backing, relative(path), O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return fail();
    const int result = ::ftruncate(fd, size) == 0 ? 0 : fail();
    ::close(fd);
    return result;
}

int opUtimens(const char* path, const struct timespec times[2], fuse_file_info* fi) {
    if (fi)
        return ::futimens(handleOf(fi)->fd, times) == 0 ? 0 : fail();
    return ::utimensat(g_state.backing, relative(path), times, AT_SYMLINK_NOFOLLOW) == 0 ? 0
                                                                                         : fail();
}

int openHandle(const char* path, int fd, fuse_file_info* fi) {
    THandle* handle = new THandle;
    handle->fd = fd;
    handle->accessMode = fi->flags & O_ACCMODE;
    handle->refuses = refusedAtClose(path);
    fi->fh = reinterpret_cast<uint64_t>(handle);
    return 0;
}

int opOpen(const char* path, fuse_file_info* fi) {
    const int fd = ::openat(g_state.backing, relative(path), fi->flags | O_CLOEXEC);
    if (fd < 0)
        return fail();
    return openHandle(path, fd, fi);
}

int opCreate(const char* path, mode_t mode, fuse_file_info* fi) {
    const int fd = ::openat(g_state.backing, relative(path), fi->flags | O_CREAT | O_CLOEXEC, mode);
    if (fd < 0)
        return fail();
    ownToCaller(relative(path));
    return openHandle(path, fd, fi);
}

int opRead(const char*, char* buffer, size_t size, off_t offset, fuse_file_info* fi) {
    const ssize_t done = ::pread(handleOf(fi)->fd, buffer, size, offset);
    return done < 0 ? fail() : static_cast<int>(done);
}

int opWrite(const char*, const char* buffer, size_t size, off_t offset, fuse_file_info* fi) {
    THandle* handle = handleOf(fi);
    const ssize_t done = ::pwrite(handle->fd, buffer, size, offset);
    if (done < 0)
        return fail();
    if (done > 0)
        handle->written = true;
    return static_cast<int>(done);
}

int opStatfs(const char*, struct statvfs* st) {
    return ::fstatvfs(g_state.backing, st) == 0 ? 0 : fail();
}

// Every close of a descriptor (a duplicate's too) comes here first.
int opFlush(const char*, fuse_file_info* fi) { return refuseWritten(handleOf(fi)); }

int opFsync(const char*, int dataOnly, fuse_file_info* fi) {
    THandle* handle = handleOf(fi);
    if (const int refused = refuseWritten(handle))
        return refused;
    return (dataOnly ? ::fdatasync(handle->fd) : ::fsync(handle->fd)) == 0 ? 0 : fail();
}

int opRelease(const char*, fuse_file_info* fi) {
    THandle* handle = handleOf(fi);
    ::close(handle->fd);
    delete handle;
    return 0;
}

int opFlock(const char*, fuse_file_info* fi, int operation) {
    THandle* handle = handleOf(fi);
    const int kind = operation & (LOCK_SH | LOCK_EX | LOCK_UN);
    if (g_state.noLockManager)
        return kind == LOCK_UN ? 0 : -ENOLCK;
    // A flock is a lock of the whole file here, as a write or read lock is.
    if (g_state.flockRule && ((kind == LOCK_EX && handle->accessMode == O_RDONLY) ||
                              (kind == LOCK_SH && handle->accessMode == O_WRONLY)))
        return -EBADF;
    while (::flock(handle->fd, operation) != 0)
        if (errno != EINTR)
            return fail();
    return 0;
}

int opLock(const char*, fuse_file_info*, int command, struct flock* lock) {
    if (command == F_SETLK || command == F_SETLKW)
        if (lock->l_type == F_UNLCK)
            return 0;
    return -ENOLCK;
}

int opOpendir(const char* path, fuse_file_info* fi) {
    const int fd =
        ::openat(g_state.backing, relative(path), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return fail();
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        const int error = errno;
        ::close(fd);
        return -error;
    }
    fi->fh = reinterpret_cast<uint64_t>(dir);
    return 0;
}

int opReaddir(const char*, void* buffer, fuse_fill_dir_t fill, off_t, fuse_file_info* fi,
              fuse_readdir_flags) {
    DIR* dir = reinterpret_cast<DIR*>(fi->fh);
    ::rewinddir(dir);
    errno = 0;
    while (const dirent* entry = ::readdir(dir)) {
        struct stat st {};
        st.st_ino = entry->d_ino;
        st.st_mode = static_cast<mode_t>(DTTOIF(entry->d_type));
        if (fill(buffer, entry->d_name, &st, 0, static_cast<fuse_fill_dir_flags>(0)) != 0)
            break;
    }
    return errno ? fail() : 0;
}

int opReleasedir(const char*, fuse_file_info* fi) {
    ::closedir(reinterpret_cast<DIR*>(fi->fh));
    return 0;
}

// Unmounts once the watched process has gone; the serving loop then ends.
void watch(pid_t pid, std::string mountPoint) {
    while (::kill(pid, 0) == 0 || errno == EPERM)
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    char* argv[] = {const_cast<char*>("fusermount3"), const_cast<char*>("-u"),
                    const_cast<char*>("-z"), const_cast<char*>(mountPoint.c_str()), nullptr};
    pid_t child;
    if (::posix_spawnp(&child, "fusermount3", nullptr, nullptr, argv, environ) == 0)
        ::waitpid(child, nullptr, 0);
}

void* opInit(fuse_conn_info*, fuse_config* config) {
    // Inode numbers as the backing directory has them, so that a file seen
    // twice is known as the same; a removed open file goes at once, as on a
    // local disk, rather than into a hidden file of the mount's own.
    config->use_ino = 1;
    config->hard_remove = 1;
    config->nullpath_ok = 1;
    // Names and attributes are cached for a second, as a network client
    // caches them; every change goes through this mount, so the cache never
    // holds what the backing directory no longer has.
    config->entry_timeout = 1;
    config->attr_timeout = 1;
    config->negative_timeout = 0;
    ::umask(0);
    if (!g_state.pidFile.empty()) {
        if (FILE* out = std::fopen(g_state.pidFile.c_str(), "w")) {
            std::fprintf(out, "%ld\n", static_cast<long>(::getpid()));
            std::fclose(out);
        }
    }
    if (g_state.watched > 0)
        std::thread(watch, g_state.watched, g_state.mountPoint).detach();
    return nullptr;
}

int parseOption(void* data, const char* arg, int key, fuse_args*) {
    TOptions* options = static_cast<TOptions*>(data);
    if (key == FUSE_OPT_KEY_NONOPT && options->paths.size() < 2) {
        options->paths.push_back(arg);
        // The mount point goes on to FUSE; the backing directory does not.
        return options->paths.size() == 1 ? 0 : 1;
    }
    if (key == 1) {
        g_state.refusedAtClose.push_back(arg + std::strlen("--edquot="));
        return 0;
    }
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    fuse_args args = FUSE_ARGS_INIT(argc, argv);
    TOptions options;
    const fuse_opt switches[] = {{"--no-lock-manager", offsetof(TOptions, noLockManager), 1},
                                 {"--local-locks", offsetof(TOptions, localLocks), 1},
                                 {"--watch=%d", offsetof(TOptions, watched), 0},
                                 {"--pid-file=%s", offsetof(TOptions, pidFile), 0},
                                 FUSE_OPT_KEY("--edquot=", 1),
                                 FUSE_OPT_END};
    if (fuse_opt_parse(&args, &options, switches, parseOption) != 0)
        return 2;
    if (options.paths.size() != 2) {
        std::fprintf(stderr,
                     "usage: orb2ruk-nfsfs BACKING MOUNTPOINT [--no-lock-manager] [--local-locks] "
                     "[--edquot=PATTERN]... [--watch=PID] [--pid-file=FILE] [FUSE options]\n");
        return 2;
    }
    g_state.noLockManager = options.noLockManager != 0;
    g_state.flockRule = options.localLocks == 0;
    g_state.watched = options.watched;
    g_state.pidFile = options.pidFile ? options.pidFile : "";
    char* mountPoint = ::realpath(options.paths[1].c_str(), nullptr);
    g_state.mountPoint = mountPoint ? mountPoint : options.paths[1];
    std::free(mountPoint);
    std::free(options.pidFile);
    g_state.backing = ::open(options.paths[0].c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (g_state.backing < 0) {
        std::fprintf(stderr, "orb2ruk-nfsfs: cannot open %s: %s\n", options.paths[0].c_str(),
                     std::strerror(errno));
        return 2;
    }
    // The serving process leaves the current directory.
    if (!g_state.pidFile.empty() && g_state.pidFile[0] != '/') {
        char* here = ::getcwd(nullptr, 0);
        if (here) {
            g_state.pidFile = std::string(here) + "/" + g_state.pidFile;
            std::free(here);
        }
    }

    fuse_operations operations{};
    operations.getattr = opGetattr;
    operations.readlink = opReadlink;
    operations.mknod = opMknod;
    operations.mkdir = opMkdir;
    operations.unlink = opUnlink;
    operations.rmdir = opRmdir;
    operations.symlink = opSymlink;
    operations.rename = opRename;
    operations.link = opLink;
    operations.chmod = opChmod;
    operations.chown = opChown;
    operations.truncate = opTruncate;
    operations.open = opOpen;
    operations.read = opRead;
    operations.write = opWrite;
    operations.statfs = opStatfs;
    operations.flush = opFlush;
    operations.release = opRelease;
    operations.fsync = opFsync;
    operations.opendir = opOpendir;
    operations.readdir = opReaddir;
    operations.releasedir = opReleasedir;
    operations.init = opInit;
    operations.access = opAccess;
    operations.create = opCreate;
    operations.utimens = opUtimens;
    operations.flock = opFlock;
    // Without a lock manager fcntl locks are refused too; with one the
    // kernel's own locks answer as the server's would.
    if (g_state.noLockManager)
        operations.lock = opLock;
    const int status = fuse_main(args.argc, args.argv, &operations, nullptr);
    fuse_opt_free_args(&args);
    return status;
}
