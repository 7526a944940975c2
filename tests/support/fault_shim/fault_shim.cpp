// Faults of network file systems for the tests, loaded with LD_PRELOAD into
// a test program or the host (and so into the tools it starts). Each switch
// is read from the environment at every call, so that a test can turn one on
// and off between two calls:
//
//   ORB_FAULT_CLOSE_PATH, ORB_FAULT_CLOSE_ERRNO: close() of a descriptor whose
//     file's path matches the pattern (fnmatch, "*" crosses "/") closes it and
//     answers -1 with that error (a number or EIO, EDQUOT, ENOSPC): the data
//     a server refused at the close.
//   ORB_FAULT_WRITE_PATH, ORB_FAULT_WRITE_ERRNO: write() and copy_file_range()
//     into such a file fail with that error, nothing written.
//   ORB_FAULT_FLOCK: "NFS" refuses an exclusive flock() through a descriptor
//     not open for writing with EBADF, as an NFS client does; an error (ENOLCK
//     for a mount without a lock manager) makes every flock() answer it.
#include <dlfcn.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/file.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

int errorNumber(const char* text) {
    static const struct {
        const char* name;
        int value;
    } names[] = {{"EIO", EIO},       {"EDQUOT", EDQUOT}, {"ENOSPC", ENOSPC},
                 {"ENOLCK", ENOLCK}, {"EBADF", EBADF},   {"EFBIG", EFBIG}};
    for (size_t i = 0; i < sizeof names / sizeof names[0]; ++i)
        if (strcmp(text, names[i].name) == 0)
            return names[i].value;
    const int value = atoi(text);
    return value > 0 ? value : EIO;
}

/// The error the switch pair gives a descriptor, or 0.
int faultOf(int fd, const char* pathVariable, const char* errnoVariable) {
    const char* pattern = getenv(pathVariable);
    if (!pattern || !*pattern || fd < 0)
        return 0;
    const int saved = errno;
    char link[64];
    char path[4096];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t size = readlink(link, path, sizeof path - 1);
    errno = saved;
    if (size <= 0)
        return 0;
    path[size] = '\0';
    if (fnmatch(pattern, path, 0) != 0)
        return 0;
    const char* value = getenv(errnoVariable);
    return errorNumber(value && *value ? value : "EIO");
}

}  // namespace

extern "C" int close(int fd) {
    static int (*next)(int) = nullptr;
    if (!next)
        next = reinterpret_cast<int (*)(int)>(dlsym(RTLD_NEXT, "close"));
    const int fault = faultOf(fd, "ORB_FAULT_CLOSE_PATH", "ORB_FAULT_CLOSE_ERRNO");
    const int result = next(fd);
    if (fault && result == 0) {
        errno = fault;
        return -1;
    }
    return result;
}

extern "C" ssize_t write(int fd, const void* data, size_t size) {
    static ssize_t (*next)(int, const void*, size_t) = nullptr;
    if (!next)
        next = reinterpret_cast<ssize_t (*)(int, const void*, size_t)>(dlsym(RTLD_NEXT, "write"));
    const int fault = faultOf(fd, "ORB_FAULT_WRITE_PATH", "ORB_FAULT_WRITE_ERRNO");
    if (fault && size > 0) {
        errno = fault;
        return -1;
    }
    return next(fd, data, size);
}

extern "C" ssize_t copy_file_range(int in, loff_t* inOffset, int out, loff_t* outOffset,
                                   size_t size, unsigned int flags) {
    static ssize_t (*next)(int, loff_t*, int, loff_t*, size_t, unsigned int) = nullptr;
    if (!next)
        next = reinterpret_cast<ssize_t (*)(int, loff_t*, int, loff_t*, size_t, unsigned int)>(
            dlsym(RTLD_NEXT, "copy_file_range"));
    const int fault = faultOf(out, "ORB_FAULT_WRITE_PATH", "ORB_FAULT_WRITE_ERRNO");
    if (fault && size > 0) {
        errno = fault;
        return -1;
    }
    return next(in, inOffset, out, outOffset, size, flags);
}

extern "C" int flock(int fd, int operation) noexcept {
    static int (*next)(int, int) = nullptr;
    if (!next)
        next = reinterpret_cast<int (*)(int, int)>(dlsym(RTLD_NEXT, "flock"));
    const char* rule = getenv("ORB_FAULT_FLOCK");
    if (!rule || !*rule)
        return next(fd, operation);
    if (strcmp(rule, "NFS") != 0) {
        errno = errorNumber(rule);
        return -1;
    }
    if (operation & LOCK_EX) {
        const int mode = fcntl(fd, F_GETFL);
        if (mode >= 0 && (mode & O_ACCMODE) == O_RDONLY) {
            errno = EBADF;
            return -1;
        }
    }
    return next(fd, operation);
}
