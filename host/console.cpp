#include "console.h"

#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <system_error>

namespace orb2ruk_host {

namespace {

// A block of about this size is written at once, whatever its age.
constexpr std::size_t BLOCK = 64 * 1024;
constexpr std::chrono::milliseconds LONGEST_WAIT(50);

// As an unbuffered stream writes: the whole text, through interruptions and
// short writes; a console that cannot take it loses it. False when nobody
// reads the console any more (a pipe whose reader went away), so that it is
// not written again.
bool writeAll(int fd, std::string_view text) {
    while (!text.empty()) {
        const ssize_t done = ::write(fd, text.data(), text.size());
        if (done < 0) {
            if (errno == EINTR)
                continue;
            return errno != EPIPE;
        }
        text.remove_prefix(static_cast<std::size_t>(done));
    }
    return true;
}

}  // namespace

CConsole::CConsole(int fd_) : fd(fd_) {
    if (::isatty(fd) == 1)
        return;
    try {
        writer = std::thread([this] { run(); });
        gathering = true;
    } catch (const std::system_error&) {
        // No thread to be had (a process limit): each line is written as it
        // comes, as on a terminal.
    }
}

CConsole::~CConsole() { stop(); }

void CConsole::line(std::string_view text) {
    std::unique_lock<std::mutex> lock(mutex);
    if (gone)
        return;
    if (!gathering) {
        gone = !writeAll(fd, text);
        return;
    }
    const bool first = gathered.empty();
    gathered.append(text.data(), text.size());
    // A writer that is gathering already writes this line with the others.
    if ((first && idle) || gathered.size() >= BLOCK)
        woken.notify_one();
}

void CConsole::flush() {
    std::unique_lock<std::mutex> lock(mutex);
    writeGathered();
}

void CConsole::stop() {
    {
        std::unique_lock<std::mutex> lock(mutex);
        if (!gathering)
            return;
        stopping = true;
    }
    woken.notify_one();
    writer.join();
    std::unique_lock<std::mutex> lock(mutex);
    writeGathered();
    gathering = false;
}

// The writer holds the mutex while it writes, so that a line given
// meanwhile, or a flush, never overtakes the block being written.
void CConsole::writeGathered() {
    if (!gone && !gathered.empty())
        gone = !writeAll(fd, gathered);
    gathered.clear();
}

void CConsole::run() {
    std::unique_lock<std::mutex> lock(mutex);
    while (!stopping) {
        idle = true;
        woken.wait(lock, [this] { return stopping || !gathered.empty(); });
        idle = false;
        woken.wait_for(lock, LONGEST_WAIT, [this] { return stopping || gathered.size() >= BLOCK; });
        writeGathered();
    }
}

}  // namespace orb2ruk_host
