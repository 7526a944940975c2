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
#include <sys/wait.h>
#include <unistd.h>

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

std::string pathValueOf(const TStartRequest& request) {
    if (request.inheritEnvironment) {
        const char* value = std::getenv("PATH");
        return value ? value : "";
    }
    if (!request.environment)
        return std::string();
    for (const std::string& text : request.environment->texts())
        if (text.compare(0, 5, "PATH=") == 0)
            return text.substr(5);
    return std::string();
}

std::uint32_t exitCodeOf(int status) {
    if (WIFEXITED(status))
        return static_cast<std::uint32_t>(WEXITSTATUS(status));
    if (WIFSIGNALED(status))
        return 128u + static_cast<std::uint32_t>(WTERMSIG(status));
    return 1;
}

struct TSpawn {
    bool ok = false;
    pid_t pid = -1;
    std::string errorText;
};

/// Starts the command with `input` as its standard input (-1: /dev/null).
TSpawn spawn(const TStartRequest& request, int input) {
    TSpawn result;
    const std::string pathValue = pathValueOf(request);
    const NPosix::TReadResult read =
        NPosix::readCommandLine(request.commandLine, [&pathValue](const std::string& program) {
            return NPosix::isProgramFound(program, pathValue, true);
        });
    if (!read.ok) {
        result.errorText = read.errorText;
        return result;
    }
    const NPosix::TCommand& command = read.command;
    const NPosix::TProgramLookup program = NPosix::findProgram(
        command.words.front(), pathValue, command.interpreter == NPosix::TCommand::CMD);
    if (!program.found) {
        result.errorText = program.errorText;
        return result;
    }

    CDescriptor nullDevice(aboveStandard(::open(NULL_DEVICE, O_RDWR | O_CLOEXEC)));
    if (nullDevice.get() < 0) {
        result.errorText = formatSystemError(errno, true);
        return result;
    }
    // The files are opened here, in the host's current directory, as the
    // interpreter would open them before running the program.
    std::vector<std::unique_ptr<CDescriptor>> files;
    for (const NPosix::TOutputFile& file : command.files) {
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
        files.push_back(std::make_unique<CDescriptor>(fd));
    }
    const auto target = [&](int index) {
        return index < 0 ? nullDevice.get() : files[static_cast<std::size_t>(index)]->get();
    };

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input < 0 ? nullDevice.get() : input, 0);
    posix_spawn_file_actions_adddup2(&actions, target(command.standardOutput), 1);
    posix_spawn_file_actions_adddup2(&actions, target(command.standardError), 2);
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);

    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t noSignals, defaultSignals;
    sigemptyset(&noSignals);
    sigemptyset(&defaultSignals);
    sigaddset(&defaultSignals, SIGPIPE);
    posix_spawnattr_setsigmask(&attributes, &noSignals);
    posix_spawnattr_setsigdefault(&attributes, &defaultSignals);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    std::vector<char*> argv;
    for (const std::string& word : command.words)
        argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);
    char* noVariables[] = {nullptr};
    char* const* envp = request.inheritEnvironment ? environ
                        : request.environment      ? request.environment->pointers()
                                                   : noVariables;

    // glibc's posix_spawn returns once the program has been executed (or
    // reports why it could not be), so a started child is past its exec.
    const int error =
        ::posix_spawn(&result.pid, program.path.c_str(), &actions, &attributes, argv.data(), envp);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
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
