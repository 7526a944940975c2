// The file-system layer on a file system that behaves as NFS does: data
// refused at the close or at a write, no lock manager, an exclusive lock only
// through a descriptor open for writing. Each case runs one write in a probe
// process with the fault shim loaded, and looks at its answer and at what the
// directory holds afterwards.

#include "platform/file_system.h"
#include "support/files.h"

#include <gtest/gtest.h>

#include <boost/filesystem.hpp>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

namespace fs = boost::filesystem;
using orb_test::readFile;
using orb_test::setModificationAge;
using orb_test::writeFile;

using orb_test::TTempDir;

std::string singleQuoted(const std::string& text) {
    std::string quoted = "'";
    for (char c : text)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

struct TProbe {
    std::string output;
    int status = -1;
};

/// Runs the probe with the shim and `switches` (NAME=VALUE) in its
/// environment.
TProbe runProbe(const std::vector<std::string>& switches, const std::vector<std::string>& args) {
    std::string asan = "verify_asan_link_order=0";
    if (const char* options = std::getenv("ASAN_OPTIONS"))
        asan = std::string(options) + ":" + asan;
    std::string command = "env " + singleQuoted("LD_PRELOAD=" ORB_FAULT_SHIM) + " " +
                          singleQuoted("ASAN_OPTIONS=" + asan);
    for (const std::string& name : switches)
        command += " " + singleQuoted(name);
    command += " " + singleQuoted(ORB_FAULT_PROBE);
    for (const std::string& arg : args)
        command += " " + singleQuoted(arg);
    TProbe probe;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe)
        return probe;
    char buffer[512];
    for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        probe.output.append(buffer, got);
    const int status = ::pclose(pipe);
    probe.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return probe;
}

const char* const CLOSE_TEMPORARIES = "ORB_FAULT_CLOSE_PATH=*/.~orb*";
const char* const WRITE_TEMPORARIES = "ORB_FAULT_WRITE_PATH=*/.~orb*";
const char* const NO_LOCKS = "ORB_FAULT_FLOCK=ENOLCK";
const char* const NFS_LOCKS = "ORB_FAULT_FLOCK=NFS";

// A rewrite or copy over an older file: refused data leaves the older file
// and no temporary, and the answer names the system error; on a file system
// without locks, or with NFS's rule for them, it simply succeeds.
TEST(FileSystemFaults, RewritesAndCopiesKeepTheOldFileOrReplaceIt) {
    const std::string old = std::string(260, 'o') + "old\n";  // technology_list.xml had 268 bytes
    const struct {
        const char* name;
        std::vector<std::string> switches;
        const char* operation;
        const char* answer;
    } cases[] = {
        {"rewrite, quota at the close",
         {CLOSE_TEMPORARIES, "ORB_FAULT_CLOSE_ERRNO=EDQUOT"},
         "rewrite",
         "System error: 122 (Disk quota exceeded).\n"},
        {"written by a writer, server write lost at the close",
         {CLOSE_TEMPORARIES, "ORB_FAULT_CLOSE_ERRNO=EIO"},
         "stream",
         "System error: 5 (Input/output error).\n"},
        {"rewrite, disk full at a write",
         {WRITE_TEMPORARIES, "ORB_FAULT_WRITE_ERRNO=ENOSPC"},
         "rewrite",
         "System error: 28 (No space left on device).\n"},
        {"written by a writer, disk full at a write",
         {WRITE_TEMPORARIES, "ORB_FAULT_WRITE_ERRNO=ENOSPC"},
         "stream",
         "System error: 28 (No space left on device).\n"},
        {"copy, disk full at a write",
         {WRITE_TEMPORARIES, "ORB_FAULT_WRITE_ERRNO=ENOSPC"},
         "copy",
         "System error: 28 (No space left on device).\n"},
        {"copy, quota at the close",
         {CLOSE_TEMPORARIES, "ORB_FAULT_CLOSE_ERRNO=EDQUOT"},
         "copy",
         "System error: 122 (Disk quota exceeded).\n"},
        {"rewrite without a lock manager", {NO_LOCKS}, "rewrite", "ok\n"},
        {"written by a writer without a lock manager", {NO_LOCKS}, "stream", "ok\n"},
        {"copy without a lock manager", {NO_LOCKS}, "copy", "ok\n"},
        {"rewrite under NFS's lock rule", {NFS_LOCKS}, "rewrite", "ok\n"},
        // A lock that fails for another reason fails the write at once;
        // the temporary it made goes with it.
        {"rewrite, the lock fails",
         {"ORB_FAULT_FLOCK=EIO"},
         "rewrite",
         "System error: 5 (Input/output error).\n"},
        {"copy, the lock fails",
         {"ORB_FAULT_FLOCK=EIO"},
         "copy",
         "System error: 5 (Input/output error).\n"},
        {"copy under NFS's lock rule", {NFS_LOCKS}, "copy", "ok\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TTempDir dir;
        const fs::path file = dir.path / "technology_list.xml";
        const fs::path source = dir.path / "templates.xml";
        writeFile(file, old);
        writeFile(source, "new\n");
        const bool copy = std::string(c.operation) == "copy";
        const TProbe probe =
            runProbe(c.switches, {c.operation, copy ? source.string() : file.string(),
                                  copy ? file.string() : std::string("new\n")});
        EXPECT_EQ(probe.output, c.answer);
        const bool succeeds = std::string(c.answer) == "ok\n";
        EXPECT_EQ(probe.status, succeeds ? 0 : 1);
        EXPECT_EQ(readFile(file), succeeds ? "new\n" : old);
        EXPECT_EQ(orb_test::directoryNames(dir.path),
                  (std::vector<std::string>{"technology_list.xml", "templates.xml"}));
    }
}

// An append tells of data refused at the close, as the kept log of the
// converter runs does at its last close.
TEST(FileSystemFaults, AppendsReportARefusedClose) {
    for (const char* operation : {"append", "appended"}) {
        SCOPED_TRACE(operation);
        TTempDir dir;
        const fs::path log = dir.path / "symbol_converter.log";
        const TProbe probe = runProbe(
            {"ORB_FAULT_CLOSE_PATH=*/symbol_converter.log", "ORB_FAULT_CLOSE_ERRNO=EDQUOT"},
            {operation, log.string(), "\n"});
        EXPECT_EQ(probe.output, "System error: 122 (Disk quota exceeded).\n");
        EXPECT_EQ(probe.status, 1);
        const TProbe plain = runProbe({}, {operation, log.string(), "\n"});
        EXPECT_EQ(plain.output, "ok\n");
    }
}

// A temporary directory is made, filled and moved into place whatever the
// lock rule; nothing of it stays beside the target. A lock that fails for
// another reason fails at once, and the directory made for it goes.
TEST(FileSystemFaults, TemporaryDirectoryUnderEveryLockRule) {
    const struct {
        const char* rule;
        const char* answer;
    } cases[] = {
        {"", "ok\n"},
        {NO_LOCKS, "ok\n"},
        {NFS_LOCKS, "ok\n"},
        {"ORB_FAULT_FLOCK=EIO", "System error: 5 (Input/output error).\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rule);
        TTempDir dir;
        const fs::path target = dir.path / "Library";
        std::vector<std::string> switches;
        if (*c.rule)
            switches.push_back(c.rule);
        const TProbe probe = runProbe(switches, {"directory", target.string()});
        EXPECT_EQ(probe.output, c.answer);
        if (std::string(c.answer) == "ok\n") {
            EXPECT_EQ(orb_test::directoryNames(dir.path), std::vector<std::string>{"Library"});
            EXPECT_EQ(orb_test::directoryNames(target), std::vector<std::string>{"Library.qyc"});
        } else {
            EXPECT_EQ(orb_test::directoryNames(dir.path), std::vector<std::string>{});
        }
    }
}

// The strays of a killed run: under NFS's lock rule their locks can be
// taken, so they go at once. Without a lock manager nothing tells a live
// run's temporary from a dead one's: only one unchanged for a day goes.
TEST(FileSystemFaults, StraysUnderEveryLockRule) {
    const struct {
        const char* rule;
        long long age;
        bool removed;
    } cases[] = {
        {NFS_LOCKS, 0, true},
        {NO_LOCKS, 0, false},
        {NO_LOCKS, NPlatform::STRAY_AGE_SECONDS - 60, false},
        {NO_LOCKS, NPlatform::STRAY_AGE_SECONDS + 60, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.rule) + ", " + std::to_string(c.age) + " s old");
        TTempDir dir;
        writeFile(dir.path / ".~orbKilled", "half a file");
        writeFile(dir.path / ".~orbCopy01" / ".~orbLocker", "");
        writeFile(dir.path / ".~orbCopy01" / "Library.qyc", "half a copy");
        writeFile(dir.path / "catalog.list", "mine\n");
        if (c.age > 0) {
            setModificationAge(dir.path / ".~orbKilled", c.age);
            setModificationAge(dir.path / ".~orbCopy01", c.age);
        }
        const TProbe probe = runProbe({c.rule}, {"sweep", dir.path.string()});
        EXPECT_EQ(probe.output, "ok\n");
        EXPECT_EQ(orb_test::directoryNames(dir.path),
                  c.removed
                      ? std::vector<std::string>{"catalog.list"}
                      : (std::vector<std::string>{".~orbCopy01", ".~orbKilled", "catalog.list"}));
    }
}

}  // namespace
