// The POSIX launcher: posix_spawn of the program that the command line names,
// with the redirections done here, the standard streams the child does not
// use pointed at /dev/null, and no other descriptor inherited.

#include "platform/process.h"

#include "platform/posix/command_line.h"
#include "platform/file_system.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

extern char** environ;

namespace NPlatform {

namespace {

std::string notAFileText(const std::string& path) {
    return "Redirection target is not a file: '" + path + "'.";
}

const char* const NULL_DEVICE = "/dev/null";

/// Closes a descriptor once, on every path.
class CDescriptor {
public:
    CDescriptor() = default;
    explicit CDescriptor(int fd_) : fd(fd_) {}
    ~CDescriptor() { reset(); }
    CDescriptor(const CDescriptor&) = delete;
    CDescriptor& operator=(const CDescriptor&) = delete;
    int get() const { return fd; }
    int release() {
        const int value = fd;
        fd = -1;
        return value;
    }
    void reset(int value = -1) {
        if (fd >= 0)
            ::close(fd);
        fd = value;
    }

private:
    int fd = -1;
};

/// The descriptor moved to a number of 3 or more (close-on-exec), so that
/// duplicating it onto 0, 1 or 2 in the child never is a no-op that would
/// leave it marked close-on-exec.
int aboveStandard(int fd) {
    if (fd < 0 || fd > 2)
        return fd;
    const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
    ::close(fd);
    return moved;
}

std::string_view pathValueOf(const TStartRequest& request) {
    if (request.inheritEnvironment) {
        const char* value = std::getenv("PATH");
        return value ? value : "";
    }
    if (!request.environment)
        return std::string_view();
    return request.environment->pathValue();
}

std::uint32_t exitCodeOf(int status) {
    if (WIFEXITED(status))
        return static_cast<std::uint32_t>(WEXITSTATUS(status));
    if (WIFSIGNALED(status))
        return 128u + static_cast<std::uint32_t>(WTERMSIG(status));
    return 1;
}

/// What stands at /dev/null when it is not the null device, for the message.
std::string notTheNullDevice(const struct stat& found) {
    const char* what = S_ISFIFO(found.st_mode)   ? "a FIFO"
                       : S_ISREG(found.st_mode)  ? "a regular file"
                       : S_ISDIR(found.st_mode)  ? "a directory"
                       : S_ISSOCK(found.st_mode) ? "a socket"
                       : S_ISBLK(found.st_mode)  ? "a block device"
                       : S_ISCHR(found.st_mode)  ? "another character device"
                                                 : "not a device";
    std::string text = "'";
    text += NULL_DEVICE;
    text += "' is not the null device (";
    text += what;
    if (S_ISCHR(found.st_mode) || S_ISBLK(found.st_mode))
        text +=
            " " + std::to_string(major(found.st_rdev)) + ":" + std::to_string(minor(found.st_rdev));
    text += "), so the program is not started.";
    return text;
}

/// /dev/null, opened once for the host's life (close-on-exec, above the
/// standard numbers) rather than once per child, and checked before each
/// use: should other code have closed it and got the number back for a file
/// of its own, that file must never become a child's input or output.
/// Only the null character device itself is taken: a FIFO in its place
/// would leave a converter waiting for the end of its input for ever, a
/// file or another device would feed it what it holds or keep its output,
/// so every start fails, naming /dev/null, until the device is back.
class CNullDevice {
public:
    /// The descriptor, or -1 with the reason in `errorText`.
    int get(std::string& errorText) {
        const std::lock_guard<std::mutex> lock(mutex);
        if (fd >= 0) {
            // The same device opened again for one way only (as a daemon
            // opens its input) would fail the child's reads or writes.
            struct stat info;
            if (::fstat(fd, &info) == 0 && S_ISCHR(info.st_mode) &&
                info.st_rdev == device.st_rdev && info.st_dev == device.st_dev &&
                info.st_ino == device.st_ino && (::fcntl(fd, F_GETFL) & O_ACCMODE) == O_RDWR)
                return fd;
            fd = -1;  // no longer ours to use or to close
        }
        // Neither a link followed nor a FIFO waited for: what is opened is
        // what stands at the name, and it is looked at before any use.
        CDescriptor opened(aboveStandard(
            ::open(NULL_DEVICE, O_RDWR | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW | O_NONBLOCK)));
        if (opened.get() < 0) {
            errorText =
                errno == ELOOP
                    ? "'" + std::string(NULL_DEVICE) + "' is a symbolic link, not the null device."
                    : formatSystemError(errno, true) + " Null device: '" + NULL_DEVICE + "'.";
            return -1;
        }
        struct stat found;
        if (::fstat(opened.get(), &found) != 0) {
            errorText = formatSystemError(errno, true) + " Null device: '" + NULL_DEVICE + "'.";
            return -1;
        }
        if (!S_ISCHR(found.st_mode) || major(found.st_rdev) != 1 || minor(found.st_rdev) != 3) {
            errorText = notTheNullDevice(found);
            return -1;
        }
        // The children share the open file's flags: theirs stay blocking.
        const int flags = ::fcntl(opened.get(), F_GETFL);
        if (flags < 0 || ::fcntl(opened.get(), F_SETFL, flags & ~O_NONBLOCK) != 0) {
            errorText = formatSystemError(errno, true) + " Null device: '" + NULL_DEVICE + "'.";
            return -1;
        }
        device = found;
        fd = opened.release();
        return fd;
    }

private:
    std::mutex mutex;
    int fd = -1;
    struct stat device {};
};

CNullDevice& nullDevice() {
    static CNullDevice device;
    return device;
}

/// The attributes of every start: the child's signal mask empty and SIGPIPE
/// back at its default. Made once; posix_spawn only reads them.
const posix_spawnattr_t* startAttributes() {
    struct TAttributes {
        TAttributes() {
            posix_spawnattr_init(&attributes);
            sigset_t noSignals, defaultSignals;
            sigemptyset(&noSignals);
            sigemptyset(&defaultSignals);
            sigaddset(&defaultSignals, SIGPIPE);
            posix_spawnattr_setsigmask(&attributes, &noSignals);
            posix_spawnattr_setsigdefault(&attributes, &defaultSignals);
            posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
        }
        posix_spawnattr_t attributes;
    };
    static const TAttributes made;
    return &made.attributes;
}

/// The file actions of a start: the three standard streams from the given
/// descriptors, every other one closed. The sets a thread made last are kept
/// and used again while the numbers are the same, as they are run after run:
/// the numbers come back once the previous run closed them, and a step's
/// piped converter and its waited-for one take turns. A set is kept only when
/// it is complete.
class CFileActions {
public:
    CFileActions() = default;
    CFileActions(const CFileActions&) = delete;
    CFileActions& operator=(const CFileActions&) = delete;
    ~CFileActions() {
        for (TSet& set : sets)
            set.reset();
    }

    /// The actions for (input, output, error), or null with the reason in
    /// `errorText`.
    const posix_spawn_file_actions_t* forStreams(int input, int output, int error,
                                                 std::string& errorText) {
        const int streams[3] = {input, output, error};
        TSet* oldest = &sets[0];
        for (TSet& set : sets) {
            if (set.made && std::equal(streams, streams + 3, set.streams)) {
                set.used = ++uses;
                return &set.actions;
            }
            if (set.used < oldest->used)
                oldest = &set;
        }
        TSet& set = *oldest;
        set.reset();
        posix_spawn_file_actions_init(&set.actions);
        int failure = 0;
        for (int stream = 0; stream < 3 && failure == 0; ++stream)
            failure = posix_spawn_file_actions_adddup2(&set.actions, streams[stream], stream);
        if (failure == 0)
            failure = posix_spawn_file_actions_addclosefrom_np(&set.actions, 3);
        if (failure != 0) {
            posix_spawn_file_actions_destroy(&set.actions);
            errorText = formatSystemError(failure, true);
            return nullptr;
        }
        set.made = true;
        std::copy(streams, streams + 3, set.streams);
        set.used = ++uses;
        return &set.actions;
    }

private:
    struct TSet {
        void reset() {
            if (made)
                posix_spawn_file_actions_destroy(&actions);
            made = false;
            used = 0;
        }
        posix_spawn_file_actions_t actions;
        bool made = false;
        int streams[3] = {-1, -1, -1};
        std::uint64_t used = 0;
    };
    TSet sets[4];
    std::uint64_t uses = 0;
};

struct TSpawn {
    bool ok = false;
    pid_t pid = -1;
    std::string errorText;
};

/// Starts the command with `input` as its standard input (-1: /dev/null).
TSpawn spawn(const TStartRequest& request, int input) {
    TSpawn result;
    const std::string_view pathValue = pathValueOf(request);
    // A program that cmd's rule finds while the line is read is the one
    // started: it is looked up once per run, and again in the next run.
    NPosix::TReadResult read = NPosix::readCommandLine(
        request.commandLine, [&pathValue](const std::string& program, std::string& path) {
            return NPosix::isProgramFound(program, pathValue, true, &path);
        });
    if (!read.ok) {
        result.errorText = std::move(read.errorText);
        return result;
    }
    const NPosix::TCommand& command = read.command;
    std::string programPath = std::move(read.command.program);
    if (programPath.empty()) {
        NPosix::TProgramLookup program = NPosix::findProgram(
            command.words.front(), pathValue, command.interpreter == NPosix::TCommand::CMD);
        if (!program.found) {
            result.errorText = std::move(program.errorText);
            return result;
        }
        programPath = std::move(program.path);
    }

    const int nullFd = nullDevice().get(result.errorText);
    if (nullFd < 0)
        return result;
    // The files are opened here, in the host's current directory, as the
    // interpreter would open them before running the program.
    std::vector<CDescriptor> files(command.files.size());
    for (std::size_t i = 0; i < command.files.size(); ++i) {
        const NPosix::TOutputFile& file = command.files[i];
        // A FIFO in the log's place would block the open (and the step) until
        // some reader came along, and a link there would send the output
        // wherever it points: the log must be a file (or a device such as
        // /dev/null), and the open does not wait.
        bool notAFile = false;
        const int fd = aboveStandard(openWritable(file.path, file.append, true, notAFile));
        if (fd < 0) {
            result.errorText =
                notAFile ? notAFileText(file.path)
                         : formatSystemError(errno, true) + " Redirection: '" + file.path + "'.";
            return result;
        }
        files[i].reset(fd);
    }
    const auto target = [&](int index) {
        return index < 0 ? nullFd : files[static_cast<std::size_t>(index)].get();
    };

    thread_local CFileActions kept;
    const posix_spawn_file_actions_t* actions =
        kept.forStreams(input < 0 ? nullFd : input, target(command.standardOutput),
                        target(command.standardError), result.errorText);
    if (!actions)
        return result;

    std::vector<char*> argv;
    argv.reserve(command.words.size() + 1);
    for (const std::string& word : command.words)
        argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);
    char* noVariables[] = {nullptr};
    char* const* envp = request.inheritEnvironment ? environ
                        : request.environment      ? request.environment->pointers()
                                                   : noVariables;

    // glibc's posix_spawn returns once the program has been executed (or
    // reports why it could not be), so a started child is past its exec.
    const int error = ::posix_spawn(&result.pid, programPath.c_str(), actions, startAttributes(),
                                    argv.data(), envp);
    if (error != 0) {
        result.errorText = formatSystemError(error, true);
        return result;
    }
    result.ok = true;
    return result;
}

bool waitFor(pid_t pid, int& status, int options, std::string& errorText, bool& ended) {
    for (;;) {
        const pid_t answer = ::waitpid(pid, &status, options);
        if (answer == pid) {
            ended = true;
            return true;
        }
        if (answer == 0) {
            ended = false;
            return true;
        }
        if (errno != EINTR) {
            errorText = formatSystemError(errno, true);
            return false;
        }
    }
}

class CPosixChild : public IChildProcess {
public:
    CPosixChild(pid_t pid_, int input_) : pid(pid_), input(input_) {}

    ~CPosixChild() override {
        input.reset();
        if (!reaped) {
            ::kill(pid, SIGKILL);
            int waitStatus = 0;
            while (::waitpid(pid, &waitStatus, 0) < 0 && errno == EINTR) {
            }
        }
    }

    EWait waitInitialized(std::uint32_t, std::string&) override {
        // A console program has no input-idle state; once exec has happened,
        // which posix_spawn waited for, the child reads its input itself.
        return EWait::Ready;
    }

    bool write(const char* data, std::size_t size, std::size_t& written,
               std::string& errorText) override {
        written = 0;
        if (input.get() < 0) {
            errorText = formatSystemError(EBADF, true);
            return false;
        }
        // A child that has gone raises SIGPIPE for this thread, whether the
        // write took nothing (EPIPE) or only part of the data. The signal is
        // held back while writing and, when the write raised it, taken away
        // again before the mask is restored, so that only the write fails and
        // the host's own handling of SIGPIPE stays as it was. One that was
        // pending before is not ours to take.
        sigset_t pipeSignal, previous, pending;
        sigemptyset(&pipeSignal);
        sigaddset(&pipeSignal, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipeSignal, &previous);
        sigemptyset(&pending);
        sigpending(&pending);
        const bool wasPending = sigismember(&pending, SIGPIPE) == 1;
        ssize_t count;
        do {
            count = ::write(input.get(), data, size);
        } while (count < 0 && errno == EINTR);
        const int error = errno;
        if (!wasPending) {
            sigemptyset(&pending);
            if (sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE) == 1) {
                const timespec noWait{0, 0};
                while (sigtimedwait(&pipeSignal, nullptr, &noWait) < 0 && errno == EINTR) {
                }
            }
        }
        pthread_sigmask(SIG_SETMASK, &previous, nullptr);
        if (count < 0) {
            errorText = formatSystemError(error, true);
            return false;
        }
        written = static_cast<std::size_t>(count);
        return true;
    }

    bool closeInput(std::string& errorText) override {
        if (input.get() < 0) {
            errorText = formatSystemError(EBADF, true);
            return false;
        }
        if (::close(input.release()) != 0 && errno != EINTR) {
            errorText = formatSystemError(errno, true);
            return false;
        }
        return true;
    }

    EWait wait(std::uint32_t milliseconds, std::string& errorText) override {
        if (reaped)
            return EWait::Ready;
        bool ended = false;
        if (milliseconds == WAIT_INFINITE) {
            if (!waitFor(pid, status, 0, errorText, ended))
                return EWait::Failed;
            reaped = true;
            return EWait::Ready;
        }
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
        auto pause = std::chrono::milliseconds(1);
        for (;;) {
            if (!waitFor(pid, status, WNOHANG, errorText, ended))
                return EWait::Failed;
            if (ended) {
                reaped = true;
                return EWait::Ready;
            }
            const auto now = std::chrono::steady_clock::now();
            if (now >= deadline)
                return EWait::TimedOut;
            std::this_thread::sleep_for(
                std::min<std::chrono::steady_clock::duration>(pause, deadline - now));
            pause = std::min(pause * 2, std::chrono::milliseconds(20));
        }
    }

    bool terminate(std::uint32_t code, std::string& errorText) override {
        if (reaped)
            return true;
        if (::kill(pid, SIGKILL) != 0) {
            errorText = formatSystemError(errno, true);
            return false;
        }
        bool ended = false;
        if (!waitFor(pid, status, 0, errorText, ended))
            return false;
        reaped = true;
        terminatedWith = code;
        terminated = true;
        return true;
    }

    bool exitCode(std::uint32_t& code, std::string& errorText) override {
        if (!reaped) {
            bool ended = false;
            if (!waitFor(pid, status, WNOHANG, errorText, ended))
                return false;
            if (!ended) {
                code = STILL_ACTIVE;
                return true;
            }
            reaped = true;
        }
        code = terminated ? terminatedWith : exitCodeOf(status);
        return true;
    }

private:
    pid_t pid;
    CDescriptor input;
    int status = 0;
    bool reaped = false;
    bool terminated = false;
    std::uint32_t terminatedWith = 0;
};

class CPosixLauncher : public IProcessLauncher {
public:
    bool currentEnvironment(std::vector<std::string>& texts, std::string& errorText) override {
        if (!environ) {
            errorText = formatSystemError(ENOENT, true);
            return false;
        }
        for (char** entry = environ; *entry; ++entry)
            texts.emplace_back(*entry);
        return true;
    }

    ~CPosixLauncher() override { reapEnded(); }

    TRunResult run(const TStartRequest& request, bool wait) override {
        reapEnded();
        TRunResult result;
        const TSpawn spawned = spawn(request, -1);
        if (!spawned.ok) {
            result.errorText = spawned.errorText;
            return result;
        }
        result.started = true;
        int status = 0;
        bool ended = false;
        if (!waitFor(spawned.pid, status, wait ? 0 : WNOHANG, result.errorText, ended))
            return result;
        if (!ended) {
            const std::lock_guard<std::mutex> lock(unwaitedMutex);
            unwaited.push_back(spawned.pid);
        }
        result.exitCodeRead = true;
        result.exitCode = ended ? exitCodeOf(status) : STILL_ACTIVE;
        return result;
    }

    TStartResult start(const TStartRequest& request) override {
        reapEnded();
        TStartResult result;
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC) != 0) {
            result.failure = TStartResult::INPUT_PIPE;
            result.errorText = formatSystemError(errno, true);
            return result;
        }
        CDescriptor readEnd(aboveStandard(ends[0]));
        CDescriptor writeEnd(ends[1]);
        if (readEnd.get() < 0) {
            result.failure = TStartResult::INPUT_PIPE;
            result.errorText = formatSystemError(errno, true);
            return result;
        }
        const TSpawn spawned = spawn(request, readEnd.get());
        if (!spawned.ok) {
            result.failure = TStartResult::PROCESS;
            result.errorText = spawned.errorText;
            return result;
        }
        result.child = std::make_unique<CPosixChild>(spawned.pid, writeEnd.release());
        return result;
    }

private:
    // Children of runs that were not waited for. Each is reaped once it has
    // ended, at the next start or when the launcher goes, so that none stays
    // behind as a zombie for the rest of the host's life.
    void reapEnded() {
        const std::lock_guard<std::mutex> lock(unwaitedMutex);
        for (std::vector<pid_t>::iterator pid = unwaited.begin(); pid != unwaited.end();) {
            int status = 0;
            const pid_t answer = ::waitpid(*pid, &status, WNOHANG);
            if (answer == *pid || (answer < 0 && errno == ECHILD))
                pid = unwaited.erase(pid);
            else
                ++pid;
        }
    }

    std::mutex unwaitedMutex;
    std::vector<pid_t> unwaited;
};

}  // namespace

IProcessLauncher& platformProcessLauncher() {
    static CPosixLauncher launcher;
    return launcher;
}

}  // namespace NPlatform
