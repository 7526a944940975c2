/*
 * Reads a file through one buffer in which `begin` to `end` marks the bytes read but not yet
 * consumed. `fill` adds to that range and `scan` consumes from it, handing the bytes of a line to
 * a sink: `next` keeps them or discards a leftover rest, `copyRest` passes them to the caller.
 * `more` carries from one call to the next whether the line still has unconsumed bytes. A read
 * error stays set and stops further reading until `open` resets it.
 */
#include "platform/line_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>

namespace NPlatform {

namespace {
const std::size_t BUFFER_BYTES = 64 * 1024;
}  // namespace

CLineReader::CLineReader(std::size_t keptBytes) : kept(keptBytes) {}

CLineReader::~CLineReader() {
    if (fd >= 0)
        ::close(fd);
}

bool CLineReader::open(const boost::filesystem::path& file) {
    if (fd >= 0)
        ::close(fd);
    fd = -1;
    begin = end = 0;
    atEnd = false;
    readError = 0;
    current.clear();
    more = false;
    const int opened =
        ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW | O_NONBLOCK);
    if (opened < 0)
        return false;
    struct stat status;
    const int why = ::fstat(opened, &status) != 0 ? errno : S_ISREG(status.st_mode) ? 0 : EINVAL;
    if (why != 0) {
        ::close(opened);
        // `close` may change errno, so the reason is put back after it.
        errno = why;
        return false;
    }
    fd = opened;
    buffer.resize(BUFFER_BYTES);
    return true;
}

bool CLineReader::fill() {
    if (fd < 0 || atEnd || readError != 0)
        return false;
    // Moving the leftover to the front shifts every position, so pointers into the buffer taken
    // before a call are stale after it.
    if (begin > 0) {
        std::memmove(buffer.data(), buffer.data() + begin, end - begin);
        end -= begin;
        begin = 0;
    }
    for (;;) {
        // `scan` calls with at most one byte left over, so there is room to read and a result of 0
        // means the end of the file.
        const ssize_t got = ::read(fd, buffer.data() + end, buffer.size() - end);
        if (got > 0) {
            end += static_cast<std::size_t>(got);
            return true;
        }
        if (got == 0) {
            atEnd = true;
            return false;
        }
        if (errno != EINTR) {
            readError = errno;
            return false;
        }
    }
}

bool CLineReader::scan(std::size_t limit, const TSink& sink) {
    for (;;) {
        // True comes back after a read error too, so callers check `readError` before trusting it.
        if (begin == end && !fill())
            return true;
        const char* const from = buffer.data() + begin;
        const std::size_t available = end - begin;
        const char* const lineEnd = static_cast<const char*>(std::memchr(from, '\n', available));
        std::size_t content = lineEnd ? static_cast<std::size_t>(lineEnd - from) : available;
        // A carriage return last in what was read may be the one before the
        // line end: it stays unconsumed until the byte after it is known.
        const bool lastIsReturn = content > 0 && from[content - 1] == '\r';
        if (lastIsReturn)
            --content;
        const std::size_t given = std::min(content, limit);
        if (given > 0)
            sink(from, given);
        begin += given;
        limit -= given;
        // With a limit of 4, "abcde" stops here after "abcd", while "abcd" goes on to find its
        // line end and counts as whole.
        if (given < content)
            return false;
        if (lineEnd) {
            begin = static_cast<std::size_t>(lineEnd - buffer.data()) + 1;
            return true;
        }
        if (lastIsReturn) {
            // Only the carriage return is left: what follows decides.
            if (!fill()) {
                if (readError == 0)
                    ++begin;  // the last byte of the file
                return true;
            }
            if (buffer[begin + 1] != '\n') {
                // The carriage return is content but exceeds the limit; left unconsumed, it is the
                // first byte `copyRest` hands out.
                if (limit == 0)
                    return false;
                sink(buffer.data() + begin, 1);
                ++begin;
                --limit;
            }
        }
    }
}

bool CLineReader::next() {
    if (more)
        scan(std::numeric_limits<std::size_t>::max(), [](const char*, std::size_t) {});
    more = false;
    current.clear();
    if (readError != 0 || (begin == end && !fill()))
        return false;
    const bool ended =
        scan(kept, [this](const char* bytes, std::size_t size) { current.append(bytes, size); });
    // A line cut short by a read error is not reported as a line, though `current` may hold its
    // beginning.
    if (readError != 0)
        return false;
    more = !ended;
    return true;
}

bool CLineReader::copyRest(const std::function<void(const char*, std::size_t)>& write) {
    if (more)
        scan(std::numeric_limits<std::size_t>::max(), write);
    more = false;
    return readError == 0;
}

}  // namespace NPlatform
