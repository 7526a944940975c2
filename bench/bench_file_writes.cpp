// What a rewrite by temporary file and rename costs against a plain write of
// the same file, and what it would cost to sync the temporary to the disk
// before the rename: 100 and 1,000 files of 2 KiB (the size of a symbol's
// converter configuration, the file the symbol steps write most often) are
// written in each iteration, over files written before. The paired plain
// write opens the file with truncation, writes and closes it. The synced
// variant is the rewrite's own sequence (exclusive creation, lock, write,
// close, rename) with an fsync of the temporary before its close. The
// per-file counters must not grow with the count; the ratio is the cost of
// each way over a plain write. The scratch directory is below TMPDIR (or
// /tmp): point it at the file system to measure.

#include "platform/file_system.h"

#include "bench_paired.h"

#include <benchmark/benchmark.h>

#include <boost/filesystem.hpp>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace fs = boost::filesystem;

namespace {

const std::size_t FILE_SIZE = 2048;

struct TFiles {
    explicit TFiles(int count)
        : dir(fs::temp_directory_path() / fs::unique_path("orb-bench-writes-%%%%-%%%%")),
          content(FILE_SIZE, 'x') {
        fs::create_directories(dir / "rewritten");
        fs::create_directories(dir / "plain");
        for (int i = 0; i < count; ++i) {
            const std::string name = "symbol_" + std::to_string(i) + "_qo2vy_symbols_only.cfg";
            rewritten.push_back(dir / "rewritten" / name);
            plain.push_back(dir / "plain" / name);
        }
        content.back() = '\n';
        writePlain();
        for (const fs::path& file : rewritten)
            NPlatform::writeFileReplacing(file, content);
    }
    ~TFiles() {
        boost::system::error_code ignored;
        fs::remove_all(dir, ignored);
    }

    void writePlain() const {
        for (const fs::path& file : plain) {
            const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
            if (fd < 0 || ::write(fd, content.data(), content.size()) < 0 || ::close(fd) != 0)
                throw std::runtime_error("plain write failed");
        }
    }

    fs::path dir;
    std::string content;
    std::vector<fs::path> rewritten;
    std::vector<fs::path> plain;
};

void BM_RewriteByRename(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    const TFiles files(count);
    orb_bench::timePaired(
        state, count, "file",
        [&] {
            for (const fs::path& file : files.rewritten)
                if (!NPlatform::writeFileReplacing(file, files.content))
                    state.SkipWithError("rewrite failed");
        },
        [&] { files.writePlain(); });
}
BENCHMARK(BM_RewriteByRename)->Arg(100)->Arg(1000)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_RewriteByRenameSynced(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    const TFiles files(count);
    const auto rewrite = [&](const fs::path& file) {
        const fs::path temporary = file.parent_path() / ".~orbBench1";
        const int fd =
            ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0)
            return false;
        const bool written = ::flock(fd, LOCK_EX) == 0 &&
                             ::write(fd, files.content.data(), files.content.size()) ==
                                 static_cast<ssize_t>(files.content.size()) &&
                             ::fsync(fd) == 0;
        const int holder = ::dup(fd);
        const bool closed = ::close(fd) == 0;
        const bool renamed = written && closed && ::rename(temporary.c_str(), file.c_str()) == 0;
        ::close(holder);
        if (!renamed)
            ::unlink(temporary.c_str());
        return renamed;
    };
    orb_bench::timePaired(
        state, count, "file",
        [&] {
            for (const fs::path& file : files.rewritten)
                if (!rewrite(file))
                    state.SkipWithError("synced rewrite failed");
        },
        [&] { files.writePlain(); });
}
BENCHMARK(BM_RewriteByRenameSynced)
    ->Arg(100)
    ->Arg(1000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
