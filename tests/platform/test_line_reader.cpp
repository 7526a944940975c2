// The line reader: the lines and the carriage return rule of a whole-file
// split, at every kept length and across its buffer's boundaries, what it
// refuses to open, and the memory it holds over a large file.

#include "platform/line_reader.h"
#include "support/files.h"

#include <gtest/gtest.h>

#include <boost/filesystem.hpp>

#include <malloc.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstddef>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

namespace {

namespace fs = boost::filesystem;
using NPlatform::CLineReader;

class LineReaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / fs::unique_path("orb-lines-%%%%%%");
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    fs::path dir;
};

// The lines as splitting the whole text gives them: at each "\n", a last
// piece without one a line when not empty, one trailing CR of each dropped.
std::vector<std::string> splitWhole(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t from = 0;
    while (from < text.size()) {
        std::size_t end = text.find('\n', from);
        const bool last = end == std::string::npos;
        if (last)
            end = text.size();
        std::string line = text.substr(from, end - from);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
        from = last ? end : end + 1;
    }
    return lines;
}

// The buffer's size, where a read ends.
const std::size_t BUFFER = 64 * 1024;

TEST_F(LineReaderTest, LinesAsTheWholeSplitAtEveryKeptLength) {
    const std::string atEdge(BUFFER - 1, 'a');
    const struct {
        const char* name;
        std::string text;
    } cases[] = {
        {"empty file", ""},
        {"one line without a line end", "abc"},
        {"one line", "abc\n"},
        {"two lines, the last without a line end", "abc\ndef"},
        {"empty lines", "\n\n\n"},
        {"a CR before the line end", "abc\r\ndef\r\n"},
        {"a CR at the end of the file", "abc\r"},
        {"two CRs: one is dropped", "abc\r\r\n"},
        {"a lone CR line", "\r\n\r"},
        {"a CR inside a line stays", "a\rb\n\rc\n"},
        {"NUL bytes", std::string("x\0y\n\0", 5)},
        {"a CR last in the first read, the line end first in the next", atEdge + "\r\nnext\n"},
        {"a CR last in the first read, a byte after it", atEdge + "\rz\n"},
        {"a CR last in the first read and of the file", atEdge + "\r"},
        {"the line end last in the first read", atEdge + "\n\r\n"},
        {"lines longer than a read",
         std::string(3 * BUFFER + 7, 'b') + "\r\n" + std::string(BUFFER + 1, 'c') + "\r"},
    };
    const std::size_t keptLengths[] = {
        0, 1, 3, BUFFER - 1, BUFFER, BUFFER + 1, std::numeric_limits<std::size_t>::max()};
    for (const auto& c : cases) {
        const fs::path file = dir / "log.txt";
        orb_test::writeFile(file, c.text);
        const std::vector<std::string> expected = splitWhole(c.text);
        for (const std::size_t kept : keptLengths) {
            // Every line's rest is copied, or every other line's is passed
            // over: the lines after it are the same.
            for (const bool copyEvery : {true, false}) {
                const std::string label = std::string(c.name) + ", kept " + std::to_string(kept) +
                                          (copyEvery ? ", every rest copied" : "");
                CLineReader reader(kept);
                ASSERT_TRUE(reader.open(file)) << label;
                std::vector<std::string> lines;
                while (reader.next()) {
                    const std::size_t at = lines.size();
                    ASSERT_LT(at, expected.size()) << label;
                    const std::string& full = expected[at];
                    EXPECT_EQ(reader.line(), full.substr(0, kept)) << label << ", line " << at;
                    EXPECT_EQ(reader.whole(), full.size() <= kept) << label << ", line " << at;
                    std::string line = reader.line();
                    if (copyEvery || at % 2 == 0) {
                        EXPECT_TRUE(reader.copyRest([&](const char* bytes, std::size_t size) {
                            line.append(bytes, size);
                        })) << label;
                        EXPECT_EQ(line, full) << label << ", line " << at;
                        EXPECT_TRUE(reader.whole()) << label << ": the line is done";
                    }
                    lines.push_back(line);
                }
                EXPECT_FALSE(reader.failed()) << label;
                EXPECT_EQ(lines.size(), expected.size()) << label;
            }
        }
    }
}

// Only a regular file is read, never through a link, and a FIFO is not
// waited for.
TEST_F(LineReaderTest, OpensOnlyARegularFileItself) {
    orb_test::writeFile(dir / "file.log", "line\n");
    fs::create_symlink(dir / "file.log", dir / "link.log");
    ASSERT_EQ(::mkfifo((dir / "fifo.log").c_str(), 0600), 0);
    fs::create_directory(dir / "directory.log");
    const char* refused[] = {"link.log", "fifo.log", "directory.log", "missing.log"};
    for (const char* name : refused) {
        CLineReader reader;
        EXPECT_FALSE(reader.open(dir / name)) << name;
        EXPECT_FALSE(reader.next()) << name;
    }
    CLineReader reader;
    ASSERT_TRUE(reader.open(dir / "file.log"));
    ASSERT_TRUE(reader.next());
    EXPECT_EQ(reader.line(), "line");
    EXPECT_FALSE(reader.next());
}

// glibc's count of the bytes allocated and not freed; under the address
// sanitizer its own allocator stands in, and the count tells nothing.
#if defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__)
std::size_t bytesInUse() {
    const struct mallinfo2 info = ::mallinfo2();
    return info.uordblks + info.hblkhd;
}

// Over 20 MB of empty lines and over one line of 20 MB without a line end,
// what the reader holds at any line is its buffer and the kept bytes of the
// line: the same small amount whatever the file's length.
TEST_F(LineReaderTest, HoldsOnlyItsBufferAndTheKeptBytes) {
    const std::size_t size = 320 * BUFFER;  // about 20 MB
    const struct {
        const char* name;
        char fill;
        std::size_t lines;
    } cases[] = {{"empty lines", '\n', size}, {"one long line", 'x', 1}};
    for (const auto& c : cases) {
        const fs::path file = dir / "large.log";
        {
            std::ofstream out(file.string(), std::ios::binary);
            const std::string block(BUFFER, c.fill);
            for (std::size_t written = 0; written < size; written += block.size())
                out.write(block.data(), static_cast<std::streamsize>(block.size()));
        }
        const std::size_t before = bytesInUse();
        std::size_t most = 0;
        std::size_t lines = 0;
        {
            CLineReader reader;
            ASSERT_TRUE(reader.open(file)) << c.name;
            while (reader.next()) {
                ++lines;
                most = std::max(most, bytesInUse());
            }
            EXPECT_FALSE(reader.failed()) << c.name;
        }
        EXPECT_EQ(lines, c.lines) << c.name;
        EXPECT_LT(most - before, 4 * CLineReader::DEFAULT_KEPT_BYTES) << c.name;
        fs::remove(file);
    }
}
#endif

}  // namespace
