// The problem lines of a converter log of 10 and 100 MB (empty lines, one
// error line in every 10,000), as the verification steps take them: each
// iteration timed beside its baseline, a plain read of the same file
// through the same buffer size that only counts its line ends. "ratio" is
// the reading timed over the baseline; "held_KiB" the most the reading held
// at any line (glibc's count of bytes in use, taken in a pass of its own),
// which stays the same whatever the log's length.
//
//   BM_ToolLogProblemLines  copyToolMessageLines over the log

#include "runtime/misc.h"

#include "bench_paired.h"

#include <benchmark/benchmark.h>

#include <boost/filesystem.hpp>

#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = boost::filesystem;

std::size_t g_seen = 0;  // so that nothing is optimised away

fs::path makeLog(int megabytes) {
    const fs::path file = fs::temp_directory_path() / fs::unique_path("orb-bench-log-%%%%%%.log");
    std::ofstream out(file.string(), std::ios::binary);
    std::string block(10000, '\n');
    const std::string error = "Error: a problem line among the empty ones";
    block.replace(0, error.size(), error);
    const std::size_t size = static_cast<std::size_t>(megabytes) * 1000 * 1000;
    for (std::size_t written = 0; written < size; written += block.size())
        out.write(block.data(), static_cast<std::streamsize>(block.size()));
    return file;
}

std::size_t bytesInUse() {
    const struct mallinfo2 info = ::mallinfo2();
    return info.uordblks + info.hblkhd;
}

void BM_ToolLogProblemLines(benchmark::State& state) {
    const int megabytes = static_cast<int>(state.range(0));
    const fs::path file = makeLog(megabytes);
    const auto read = [&] {
        NPlatform::CLineReader log;
        if (!log.open(file))
            return;
        NComponent::copyToolMessageLines(log,
                                         [](std::string_view piece) { g_seen += piece.size(); });
    };
    const auto plain = [&] {
        const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return;
        std::vector<char> buffer(NPlatform::CLineReader::DEFAULT_KEPT_BYTES);
        ssize_t got;
        while ((got = ::read(fd, buffer.data(), buffer.size())) > 0)
            g_seen +=
                static_cast<std::size_t>(std::count(buffer.data(), buffer.data() + got, '\n'));
        ::close(fd);
    };
    orb_bench::timePaired(state, megabytes, "MB", read, plain);

    const std::size_t before = bytesInUse();
    std::size_t most = before;
    {
        NPlatform::CLineReader log;
        if (log.open(file))
            while (log.next())
                most = std::max(most, bytesInUse());
    }
    state.counters["held_KiB"] = static_cast<double>(most - before) / 1024;
    fs::remove(file);
}
BENCHMARK(BM_ToolLogProblemLines)
    ->Arg(10)
    ->Arg(100)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
