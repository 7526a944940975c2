// Real children through the process starter: this test program starts itself,
// and ORB_TEST_CHILD in the child's environment says what the child does
// before any test runs.

#include "runtime/run_program.h"
#include "support/capture.h"
#include "support/files.h"

#include <gtest/gtest.h>

#include <boost/filesystem.hpp>

#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

namespace fs = boost::filesystem;

const char* const CHILD_VARIABLE = "ORB_TEST_CHILD";
const int INHERITED_FD = 77;

bool isNullDevice(int fd) {
    struct stat stream, null;
    return ::fstat(fd, &stream) == 0 && ::stat("/dev/null", &null) == 0 &&
           S_ISCHR(stream.st_mode) && stream.st_rdev == null.st_rdev;
}

// What a child does, chosen by ORB_TEST_CHILD=<what>[:<detail>].
void actAsChild() {
    const char* value = std::getenv(CHILD_VARIABLE);
    if (!value)
        return;
    const std::string text(value);
    const std::string::size_type colon = text.find(':');
    const std::string what = text.substr(0, colon);
    const std::string detail = colon == std::string::npos ? "" : text.substr(colon + 1);
    if (what == "exit")
        std::_Exit(std::atoi(detail.c_str()));
    if (what == "print") {
        std::fputs("to stdout\n", stdout);
        std::fflush(stdout);
        std::fputs("to stderr\n", stderr);
        std::_Exit(0);
    }
    if (what == "environment") {
        for (char** entry = environ; *entry; ++entry)
            std::printf("%s\n", *entry);
        std::fflush(stdout);
        std::_Exit(0);
    }
    if (what == "chatty") {
        // Output nobody reads must not stop the child: it goes to /dev/null.
        const bool nowhere = isNullDevice(1) && isNullDevice(2) && isNullDevice(0);
        const std::string block(1 << 16, 'x');
        for (int i = 0; i < 64; ++i) {
            if (::write(1, block.data(), block.size()) < 0 ||
                ::write(2, block.data(), block.size()) < 0)
                std::_Exit(3);
        }
        std::_Exit(nowhere ? 0 : 2);
    }
    if (what == "null-streams") {
        // The unused streams as /dev/null opened for both ways answers them:
        // the input at its end, every byte of the outputs taken.
        char byte;
        const bool usable =
            ::read(0, &byte, 1) == 0 && ::write(1, "x", 1) == 1 && ::write(2, "x", 1) == 1;
        std::_Exit(usable ? 0 : 4);
    }
    if (what == "descriptors") {
        const bool standardOpen =
            ::fcntl(0, F_GETFD) >= 0 && ::fcntl(1, F_GETFD) >= 0 && ::fcntl(2, F_GETFD) >= 0;
        const bool othersClosed = ::fcntl(INHERITED_FD, F_GETFD) < 0;
        std::_Exit(standardOpen && othersClosed ? 0 : 1);
    }
    if (what == "copy-input") {
        std::ofstream out(detail, std::ios::binary);
        char buffer[4096];
        ssize_t count;
        while ((count = ::read(0, buffer, sizeof buffer)) > 0)
            out.write(buffer, count);
        out.close();
        std::_Exit(out ? 0 : 1);
    }
    if (what == "read-part") {
        // Reads the first bytes of its input and goes, as a converter does
        // that stops at an error in its command script.
        std::size_t left = static_cast<std::size_t>(std::atol(detail.c_str()));
        char buffer[4096];
        while (left > 0) {
            const ssize_t count = ::read(0, buffer, std::min(left, sizeof buffer));
            if (count <= 0)
                break;
            left -= static_cast<std::size_t>(count);
        }
        std::_Exit(7);
    }
    if (what == "stream-flags") {
        const int flags = ::fcntl(1, F_GETFL);
        std::printf("append=%d nonblock=%d\n", (flags & O_APPEND) != 0, (flags & O_NONBLOCK) != 0);
        std::fflush(stdout);
        std::_Exit(0);
    }
    if (what == "pipe-signal") {
        // A converter writing into a pipe whose reader went away ends as
        // any program does: SIGPIPE at its default, and not blocked.
        struct sigaction action;
        sigset_t mask;
        ::sigaction(SIGPIPE, nullptr, &action);
        pthread_sigmask(SIG_BLOCK, nullptr, &mask);
        std::_Exit(action.sa_handler == SIG_DFL && sigismember(&mask, SIGPIPE) == 0 ? 0 : 4);
    }
    if (what == "sleep") {
        std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(detail.c_str())));
        std::_Exit(0);
    }
    std::_Exit(99);
}

const bool g_childDone = (actAsChild(), true);

std::string self() { return fs::read_symlink("/proc/self/exe").string(); }

using orb_test::readFile;

class PosixProcessTest : public ::testing::Test {
protected:
    void SetUp() override {
        (void)g_childDone;
        logger = orb_test::makeCapturingLogger("starter", log);
        dir = fs::temp_directory_path() / fs::unique_path("orb-process-%%%%%%");
        fs::create_directories(dir / "out dir");
    }
    void TearDown() override { fs::remove_all(dir); }

    /// A starter with the host's environment and the child's part.
    NMisc::CRunProgram starter(const std::string& child) {
        NMisc::CRunProgram run(logger);
        run.obtainCurrentEnvironment();
        run.replaceVariable(CHILD_VARIABLE, child);
        return run;
    }

    std::vector<std::string> errors() const {
        std::vector<std::string> result;
        for (const auto& line : log)
            if (line.level == "ERROR")
                result.push_back(line.message);
        return result;
    }

    std::vector<orb_test::TLogLine> log;
    log4cxx::LoggerPtr logger;
    fs::path dir;
};

TEST_F(PosixProcessTest, ExitCodeOfTheChild) {
    NMisc::CRunProgram run = starter("exit:3");
    const std::string command = "cmd /c " + self();
    ASSERT_TRUE(run.runProgram(command, true, NMisc::CREATE_NO_WINDOW));
    EXPECT_EQ(run.exitCode, 3u);
    EXPECT_TRUE(errors().empty());
}

TEST_F(PosixProcessTest, RedirectionsOfTheToolLines) {
    const fs::path out = dir / "out dir" / "tool.log";
    std::ofstream(out.string()) << "old\n";
    NMisc::CRunProgram replace = starter("print");
    // As the Lorvane lines are written: backslashes, a quoted log, "2>>&1".
    std::string windowsOut = out.string();
    for (char& c : windowsOut)
        if (c == '/')
            c = '\\';
    ASSERT_TRUE(
        replace.runProgram("cmd /c " + self() + " > \"" + windowsOut + "\" 2>>&1", true, 0));
    EXPECT_EQ(readFile(out), "to stdout\nto stderr\n");

    NMisc::CRunProgram append = starter("print");
    ASSERT_TRUE(
        append.runProgram("ksh -c \"" + self() + " >> \"" + out.string() + "\" 2>&1\"", true, 0));
    EXPECT_EQ(readFile(out), "to stdout\nto stderr\nto stdout\nto stderr\n");
}

TEST_F(PosixProcessTest, EnvironmentListOrInheritance) {
    const fs::path out = dir / "environment.txt";
    NMisc::CRunProgram own(logger);
    own.replaceVariable(CHILD_VARIABLE, "environment");
    own.replaceVariable("ORB_ONLY_THIS", "1");
    ASSERT_TRUE(own.runProgram("cmd /c " + self() + " > " + out.string(), true, 0));
    EXPECT_EQ(readFile(out), "ORB_TEST_CHILD=environment\nORB_ONLY_THIS=1\n");

    // An empty list hands the host's own environment on.
    ::setenv("ORB_FROM_HOST", "inherited", 1);
    ::setenv(CHILD_VARIABLE, "environment", 1);
    NMisc::CRunProgram inherit(logger);
    const bool ran = inherit.runProgram("cmd /c " + self() + " > " + out.string(), true, 0);
    ::unsetenv(CHILD_VARIABLE);
    ::unsetenv("ORB_FROM_HOST");
    ASSERT_TRUE(ran);
    EXPECT_NE(readFile(out).find("ORB_FROM_HOST=inherited\n"), std::string::npos);
}

TEST_F(PosixProcessTest, ChattyChildWithoutRedirectionDoesNotBlock) {
    NMisc::CRunProgram run = starter("chatty");
    ASSERT_TRUE(run.runProgram("cmd /c " + self(), true, 0));
    EXPECT_EQ(run.exitCode, 0u) << "2: output not going to /dev/null";
}

// A host that ignores SIGPIPE, or blocks it, for its console: the child
// starts with SIGPIPE at its default all the same.
TEST_F(PosixProcessTest, ChildStartsWithSigpipeAtItsDefault) {
    struct sigaction ignore {
    }, previous;
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ASSERT_EQ(::sigaction(SIGPIPE, &ignore, &previous), 0);
    sigset_t pipeSignal, previousMask;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipeSignal, &previousMask);
    NMisc::CRunProgram run = starter("pipe-signal");
    const bool ran = run.runProgram("cmd /c " + self(), true, 0);
    pthread_sigmask(SIG_SETMASK, &previousMask, nullptr);
    ::sigaction(SIGPIPE, &previous, nullptr);
    ASSERT_TRUE(ran);
    EXPECT_EQ(run.exitCode, 0u) << "4: SIGPIPE ignored or blocked in the child";
}

TEST_F(PosixProcessTest, OnlyTheStandardDescriptorsAreInherited) {
    const int fd = ::open("/dev/null", O_RDONLY);  // inheritable on purpose
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::dup2(fd, INHERITED_FD), INHERITED_FD);
    ::close(fd);
    NMisc::CRunProgram run = starter("descriptors");
    const bool ran = run.runProgram("cmd /c " + self(), true, 0);
    ::close(INHERITED_FD);
    ASSERT_TRUE(ran);
    EXPECT_EQ(run.exitCode, 0u);
}

TEST_F(PosixProcessTest, FailedStartsSayWhy) {
    struct {
        const char* name;
        std::string command;
        std::string error;
    } cases[] = {
        {"missing program", "cmd /c /nonexistent/lorvane.exe -CreateSeed",
         "Process starter: process cannot be created. System error: 2 (No such file or "
         "directory)."},
        {"missing program in PATH", "cmd /c no-such-tool-anywhere.exe",
         "Process starter: process cannot be created. System error: 2 (No such file or "
         "directory)."},
        {"refused operator", "cmd /c " + self() + " | more",
         "Process starter: process cannot be created. Unsupported operator '|' in the command line "
         "(commands run without a shell)."},
        {"redirection into a missing directory", "cmd /c " + self() + " > /nonexistent/dir/x.log",
         "Process starter: process cannot be created. System error: 2 (No such file or directory). "
         "Redirection: '/nonexistent/dir/x.log'."},
        {"empty command", "", "Process starter: process cannot be created - empty command"},
        // Opening a FIFO for writing would wait for a reader for ever.
        {"FIFO in the log's place", "cmd /c " + self() + " > " + (dir / "fifo.log").string(),
         "Process starter: process cannot be created. Redirection target is not a file: '" +
             (dir / "fifo.log").string() + "'."},
        {"directory in the log's place", "cmd /c " + self() + " >> " + (dir / "logs").string(),
         "Process starter: process cannot be created. Redirection target is not a file: '" +
             (dir / "logs").string() + "'."},
        // A link in the log's place would send the output wherever it points.
        {"link in place of an appended log",
         "ksh -c \"" + self() + " >> " + (dir / "link.log").string() + " 2>&1\"",
         "Process starter: process cannot be created. Redirection target is not a file: '" +
             (dir / "link.log").string() + "'."},
        {"link in place of a replaced log",
         "cmd /c " + self() + " > " + (dir / "link.log").string(),
         "Process starter: process cannot be created. Redirection target is not a file: '" +
             (dir / "link.log").string() + "'."},
        {"dangling link in the log's place",
         "cmd /c " + self() + " >> " + (dir / "dangling.log").string(),
         "Process starter: process cannot be created. Redirection target is not a file: '" +
             (dir / "dangling.log").string() + "'."},
    };
    ASSERT_EQ(::mkfifo((dir / "fifo.log").c_str(), 0600), 0);
    fs::create_directory(dir / "logs");
    orb_test::writeFile(dir / "outside.log", "outside\n");
    fs::create_symlink(dir / "outside.log", dir / "link.log");
    fs::create_symlink(dir / "nowhere.log", dir / "dangling.log");
    for (const auto& c : cases) {
        log.clear();
        NMisc::CRunProgram run = starter("exit:0");
        run.exitCode = 7;
        EXPECT_FALSE(run.runProgram(c.command, true, 0)) << c.name;
        EXPECT_EQ(run.exitCode, 0u) << c.name;
        EXPECT_EQ(errors(), std::vector<std::string>{c.error}) << c.name;
    }
    EXPECT_EQ(readFile(dir / "outside.log"), "outside\n");
    EXPECT_FALSE(fs::exists(dir / "nowhere.log"));
}

TEST_F(PosixProcessTest, ProgramFoundThroughPath) {
    fs::create_directories(dir / "bin");
    fs::create_symlink(self(), dir / "bin" / "selfchild.exe");
    NMisc::CRunProgram run = starter("exit:4");
    run.replaceVariable("PATH", (dir / "bin").string());
    ASSERT_TRUE(run.runProgram("cmd /c selfchild -x", true, 0));
    EXPECT_EQ(run.exitCode, 4u);
}

TEST_F(PosixProcessTest, PipedChildReadsTheScript) {
    const fs::path copy = dir / "input.txt";
    NMisc::CRunProgram run = starter("copy-input:" + copy.string());
    auto process = run.createProcess("ksh -c \"" + self() + "\"", 10000);
    ASSERT_TRUE(process);
    const std::string script = "\nwrite_symbol off\nrun\nexit\n";
    unsigned long written = 0;
    ASSERT_TRUE(run.writeToProcess(process.get(), script.data(), script.size(), &written));
    EXPECT_EQ(written, script.size());
    EXPECT_TRUE(run.closeProcessInput(process.get()));
    EXPECT_TRUE(run.closeProcess(process.get(), NMisc::INFINITE_WAIT, 1));
    EXPECT_EQ(run.exitCode, 0u);
    EXPECT_EQ(readFile(copy), script);
    EXPECT_TRUE(errors().empty());
}

TEST_F(PosixProcessTest, WritingToAChildThatExitedFailsWithoutKillingTheHost) {
    NMisc::CRunProgram run = starter("exit:5");
    auto process = run.createProcess("cmd /c " + self(), 10000);
    ASSERT_TRUE(process);
    const std::string block(1 << 16, 'x');
    bool failed = false;
    // The child does not read; once it has gone, a write reports the broken
    // pipe instead of raising SIGPIPE in the host.
    for (int i = 0; i < 1000 && !failed; ++i) {
        unsigned long written = 0;
        failed = !run.writeToProcess(process.get(), block.data(), block.size(), &written);
        if (!failed)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_TRUE(failed);
    EXPECT_TRUE(run.closeProcess(process.get(), NMisc::INFINITE_WAIT, 1));
    EXPECT_EQ(run.exitCode, 5u);
}

// The host's view of SIGPIPE: its disposition, whether the thread blocks
// it, whether one is pending.
struct TPipeSignalState {
    bool ignored = false;
    bool blocked = false;
    bool pending = false;

    static TPipeSignalState now() {
        TPipeSignalState state;
        struct sigaction action;
        ::sigaction(SIGPIPE, nullptr, &action);
        state.ignored = action.sa_handler == SIG_IGN;
        sigset_t mask, pending;
        pthread_sigmask(SIG_BLOCK, nullptr, &mask);
        state.blocked = sigismember(&mask, SIGPIPE) == 1;
        sigpending(&pending);
        state.pending = sigismember(&pending, SIGPIPE) == 1;
        return state;
    }
    bool operator==(const TPipeSignalState& other) const {
        return ignored == other.ignored && blocked == other.blocked && pending == other.pending;
    }
};

// A script larger than the pipe holds, and a child that reads only part of
// it and goes: the pipe breaks before anything is written, while a write is
// under way (a short write), or after a short write. Each write fails or
// comes short, the host lives on (SIGPIPE keeps its default action here, so
// a SIGPIPE left to it would end this test program), and the host's signal
// state is as it was.
TEST_F(PosixProcessTest, ChildThatStopsReadingNeverKillsTheHost) {
    struct TCase {
        const char* name;
        std::size_t read;    // what the child reads before it goes
        bool waitForTheEnd;  // the child has gone before the first write
    };
    const TCase cases[] = {
        {"child gone before the write", 0, true},
        {"pipe breaks during the write", 1000, false},
        {"child reads more than a pipe buffer", 200000, false},
    };
    struct sigaction previous;
    struct sigaction defaults {};
    defaults.sa_handler = SIG_DFL;
    ::sigaction(SIGPIPE, &defaults, &previous);
    const TPipeSignalState before = TPipeSignalState::now();
    const std::string script(1 << 20, 'p');
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        NMisc::CRunProgram run = starter("read-part:" + std::to_string(c.read));
        auto process = run.createProcess("ksh -c \"" + self() + "\"", 10000);
        ASSERT_TRUE(process);
        if (c.waitForTheEnd)
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
        unsigned long written = 0;
        const bool ok = run.writeToProcess(process.get(), script.data(), script.size(), &written);
        EXPECT_TRUE(!ok || written < script.size());
        EXPECT_LE(written, script.size());
        EXPECT_TRUE(TPipeSignalState::now() == before);
        // Writing on after the break fails too, and quietly.
        EXPECT_FALSE(run.writeToProcess(process.get(), script.data(), script.size(), &written));
        EXPECT_EQ(written, 0u);
        EXPECT_TRUE(TPipeSignalState::now() == before);
        run.closeProcessInput(process.get());
        EXPECT_TRUE(run.closeProcess(process.get(), NMisc::INFINITE_WAIT, 1));
        EXPECT_EQ(run.exitCode, 7u);
    }
    ::sigaction(SIGPIPE, &previous, nullptr);
}

TEST_F(PosixProcessTest, CloseTimeOutTerminatesWithTheGivenCode) {
    NMisc::CRunProgram run = starter("sleep:60000");
    auto process = run.createProcess("cmd /c " + self(), 10000);
    ASSERT_TRUE(process);
    EXPECT_FALSE(run.closeProcess(process.get(), 50, 9));
    EXPECT_EQ(run.exitCode, 9u);
    EXPECT_EQ(errors(), std::vector<std::string>{
                            "Piped process close: time-out interval elapsed: 50 milliseconds."});
}

TEST_F(PosixProcessTest, PipedStartThatCannotRun) {
    NMisc::CRunProgram run = starter("exit:0");
    EXPECT_FALSE(run.createProcess("ksh -c \"/nonexistent/divez2er.exe -nostart\"", 10000));
    EXPECT_EQ(errors(),
              std::vector<std::string>{"Piped process starter: process cannot be created. Reason: "
                                       "System error: 2 (No such file or directory)."});
}

TEST_F(PosixProcessTest, ChildNotWaitedForLeavesNoZombie) {
    NMisc::CRunProgram run = starter("exit:0");
    ASSERT_TRUE(run.runProgram("cmd /c " + self(), false, 0));
    // Give the child time to end, then start another: the first is reaped
    // on the way, and the second is waited for.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    ASSERT_TRUE(run.runProgram("cmd /c " + self(), true, 0));
    int status = 0;
    EXPECT_EQ(::waitpid(-1, &status, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
}

// The program of a line is looked up in each run, so a program put in, taken
// away or changed between runs is found or missed as the run finds it; a
// program that cmd's rule finds in two quotes is the one started.
TEST_F(PosixProcessTest, EachRunFindsTheProgramAsItIsThen) {
    const fs::path first = dir / "first bin";
    const fs::path second = dir / "second";
    fs::create_directories(first);
    fs::create_directories(second);
    const auto script = [](const fs::path& file, const std::string& text) {
        orb_test::writeFile(file, text);
        ::chmod(file.c_str(), 0755);
    };
    const std::string noFile =
        "Process starter: process cannot be created. System error: 2 (No such file or directory).";
    const std::string notRunnable =
        "Process starter: process cannot be created. System error: 8 (Exec format error).";
    struct {
        const char* name;
        std::function<void()> change;
        std::string line;
        int exitCode;       // when it runs
        std::string error;  // when it does not
    } steps[] = {
        {"in the second entry", [&] { script(second / "tool.exe", "#!/bin/sh\nexit 4\n"); },
         "cmd /c tool -x", 4, ""},
        {"alone in two quotes", [] {}, "cmd /c \"tool\" -x", 4, ""},
        {"an earlier entry gets one", [&] { script(first / "tool", "#!/bin/sh\nexit 5\n"); },
         "cmd /c \"tool\" -x", 5, ""},
        {"the same, unquoted", [] {}, "cmd /c tool -x", 5, ""},
        {"text right after the quote names another program", [] {}, "cmd /c \"tool\"x", 0, noFile},
        {"the earlier one taken away", [&] { fs::remove(first / "tool"); }, "cmd /c \"tool\"", 4,
         ""},
        {"found but no longer a program",
         [&] {
             script(second / "tool.exe",
                    "\x7f"
                    "ELF broken\n");
         },
         "cmd /c \"tool\" -x", 0, notRunnable},
        {"gone", [&] { fs::remove(second / "tool.exe"); }, "cmd /c \"tool\" -x", 0, noFile},
        {"gone, unquoted", [] {}, "cmd /c tool -x", 0, noFile},
    };
    for (const auto& step : steps) {
        step.change();
        log.clear();
        NMisc::CRunProgram run = starter("exit:0");
        run.replaceVariable("PATH", first.string() + ":" + second.string());
        const bool ran = run.runProgram(step.line, true, 0);
        EXPECT_EQ(ran, step.error.empty()) << step.name;
        if (step.error.empty()) {
            EXPECT_EQ(run.exitCode, static_cast<std::uint32_t>(step.exitCode)) << step.name;
        }
        EXPECT_EQ(errors(), step.error.empty() ? std::vector<std::string>{}
                                               : std::vector<std::string>{step.error})
            << step.name;
    }
}

// The descriptors of /dev/null that this process holds open now.
std::vector<int> nullDescriptors() {
    std::vector<int> found;
    for (const fs::directory_entry& entry : fs::directory_iterator("/proc/self/fd")) {
        boost::system::error_code error;
        if (fs::read_symlink(entry.path(), error) == "/dev/null")
            found.push_back(std::atoi(entry.path().filename().c_str()));
    }
    return found;
}

// The starter keeps /dev/null open for the children's unused streams. Should
// other code close that descriptor and get its number back for a file, the
// next child must still get /dev/null, and the file nothing.
TEST_F(PosixProcessTest, KeptNullDeviceIsCheckedBeforeEachRun) {
    NMisc::CRunProgram warmUp = starter("exit:0");
    ASSERT_TRUE(warmUp.runProgram("cmd /c " + self(), true, 0));
    const std::vector<int> kept = nullDescriptors();
    ASSERT_FALSE(kept.empty());
    const fs::path stranger = dir / "stranger.txt";
    const int fd = ::open(stranger.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    for (int number : kept)
        ASSERT_EQ(::dup3(fd, number, O_CLOEXEC), number);
    ::close(fd);

    NMisc::CRunProgram run = starter("chatty");
    const bool ran = run.runProgram("cmd /c " + self(), true, 0);
    for (int number : kept)
        ::close(number);
    ASSERT_TRUE(ran);
    EXPECT_EQ(run.exitCode, 0u) << "2: a stream not on /dev/null";
    EXPECT_EQ(fs::file_size(stranger), 0u);
}

// Should the kept /dev/null be closed and its number reopened on /dev/null for
// one way only (as a daemon opens its input), the child still gets a
// /dev/null it can both read and write.
TEST_F(PosixProcessTest, KeptNullDeviceTakenForOneWayIsOpenedAgain) {
    struct {
        const char* name;
        int flags;
    } cases[] = {
        {"read only", O_RDONLY},
        {"write only", O_WRONLY},
    };
    for (const auto& c : cases) {
        NMisc::CRunProgram warmUp = starter("exit:0");
        ASSERT_TRUE(warmUp.runProgram("cmd /c " + self(), true, 0)) << c.name;
        std::vector<int> kept;
        for (int number : nullDescriptors())
            if (number > 2)
                kept.push_back(number);
        ASSERT_FALSE(kept.empty()) << c.name;
        const int fd = ::open("/dev/null", c.flags | O_CLOEXEC);
        ASSERT_GE(fd, 0) << c.name;
        for (int number : kept)
            ASSERT_EQ(::dup3(fd, number, O_CLOEXEC), number) << c.name;
        ::close(fd);

        NMisc::CRunProgram run = starter("null-streams");
        const bool ran = run.runProgram("cmd /c " + self(), true, 0);
        for (int number : kept)
            ::close(number);
        ASSERT_TRUE(ran) << c.name;
        EXPECT_EQ(run.exitCode, 0u) << c.name << ": 4: a stream that refuses its use";
    }
}

// The descriptors this process holds open now.
std::size_t openDescriptors() {
    std::size_t count = 0;
    for (fs::directory_iterator entry("/proc/self/fd"), end; entry != end; ++entry)
        ++count;
    return count;
}

// Anything but the null device in /dev/null's place fails every start with
// an error naming /dev/null, and leaves no descriptor behind: a FIFO there
// would leave a converter waiting for the end of its input for ever, a file
// or another device would give it input or keep its output. Tried in a mount
// namespace of a child of the test, where /dev/null can be covered (an alarm
// ends a child that hangs); skipped where one cannot be made.
TEST_F(PosixProcessTest, AnythingButTheNullDeviceInItsPlaceFailsEveryStart) {
    const fs::path file = dir / "null file";
    const fs::path fifo = dir / "null fifo";
    orb_test::writeFile(file, "input a converter would read\n");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string prefix =
        "Process starter: process cannot be created. '/dev/null' is not the "
        "null device (";
    const struct {
        const char* name;
        std::string standIn;
        std::string error;
    } cases[] = {
        {"a file", file.string(), prefix + "a regular file), so the program is not started."},
        {"a FIFO", fifo.string(), prefix + "a FIFO), so the program is not started."},
        {"another device", "/dev/zero",
         prefix + "another character device 1:5), so the program is not started."},
    };
    for (const auto& c : cases) {
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            ::alarm(30);
            // The device an earlier test's run kept open is let go: what
            // stands at /dev/null is opened again.
            for (int number : nullDescriptors())
                if (number > 2)
                    ::close(number);
            if (::unshare(CLONE_NEWNS) != 0 ||
                ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
                ::mount(c.standIn.c_str(), "/dev/null", nullptr, MS_BIND, nullptr) != 0)
                std::_Exit(77);
            std::size_t before = 0;
            for (int i = 0; i < 3; ++i) {
                log.clear();
                NMisc::CRunProgram run = starter("null-streams");
                if (run.runProgram("cmd /c " + self(), true, 0))
                    std::_Exit(1);
                if (errors() != std::vector<std::string>{c.error})
                    std::_Exit(2);
                if (i == 0)
                    before = openDescriptors();
                else if (openDescriptors() != before)
                    std::_Exit(3);
            }
            std::_Exit(0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status)) << c.name << ": the child hung or was killed";
        if (WEXITSTATUS(status) == 77)
            GTEST_SKIP() << "no mount namespace to cover /dev/null in";
        EXPECT_EQ(WEXITSTATUS(status), 0)
            << c.name << ": 1: a run started; 2: not the error expected; 3: descriptors left open";
    }
}

// Each run's streams are its own, whatever the run before redirected.
TEST_F(PosixProcessTest, StreamsFollowEachRunsRedirections) {
    const fs::path a = dir / "a.log";
    const fs::path b = dir / "b.log";
    const fs::path c = dir / "c.log";
    NMisc::CRunProgram first = starter("print");
    ASSERT_TRUE(first.runProgram("cmd /c " + self() + " > " + a.string(), true, 0));
    NMisc::CRunProgram second = starter("print");
    ASSERT_TRUE(second.runProgram("ksh -c \"" + self() + " >> " + b.string() + " 2>&1\"", true, 0));
    NMisc::CRunProgram third = starter("print");
    ASSERT_TRUE(third.runProgram("cmd /c " + self(), true, 0));
    NMisc::CRunProgram piped = starter("print");
    auto process = piped.createProcess("ksh -c \"" + self() + " > " + c.string() + "\"", 10000);
    ASSERT_TRUE(process);
    EXPECT_TRUE(piped.closeProcessInput(process.get()));
    EXPECT_TRUE(piped.closeProcess(process.get(), NMisc::INFINITE_WAIT, 1));
    NMisc::CRunProgram fourth = starter("print");
    ASSERT_TRUE(fourth.runProgram("ksh -c \"" + self() + " >> " + b.string() + "\"", true, 0));
    EXPECT_EQ(readFile(a), "to stdout\n");
    EXPECT_EQ(readFile(b), "to stdout\nto stderr\nto stdout\n");
    EXPECT_EQ(readFile(c), "to stdout\n");
}

// A log opened for a child is written as a shell would leave it: appended to
// with ">>", never without waiting (its open did not wait for a reader).
TEST_F(PosixProcessTest, RedirectedOutputIsBlockingAndAppendsAsAsked) {
    const fs::path out = dir / "flags.log";
    struct {
        const char* name;
        const char* redirection;
        std::string written;
    } cases[] = {
        {"replaced", " > ", "append=0 nonblock=0\n"},
        {"appended", " >> ", "append=1 nonblock=0\n"},
    };
    for (const auto& c : cases) {
        fs::remove(out);
        NMisc::CRunProgram run = starter("stream-flags");
        ASSERT_TRUE(run.runProgram("cmd /c " + self() + c.redirection + out.string(), true, 0))
            << c.name;
        EXPECT_EQ(readFile(out), c.written) << c.name;
    }
}

// The search path of a child's own environment is its first "PATH=" text.
TEST(EnvironmentBlock, PathValueIsTheFirstPathText) {
    struct {
        const char* name;
        std::vector<std::string> texts;
        std::string path;
    } cases[] = {
        {"none", {"HOME=/h", "PATHS=/p"}, ""},
        {"the first of two", {"A=1", "PATH=/a:/b", "PATH=/c"}, "/a:/b"},
        {"an empty first one", {"PATH=", "PATH=/c"}, ""},
        {"another case is another name", {"Path=/w", "PATH=/u"}, "/u"},
        {"no texts", {}, ""},
    };
    for (const auto& c : cases) {
        const NPlatform::CEnvironmentBlock block(c.texts);
        EXPECT_EQ(std::string(block.pathValue()), c.path) << c.name;
    }
}

}  // namespace
