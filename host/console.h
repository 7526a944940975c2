/// The stand-in host's console: its standard error as a person reads it, one
/// line per message. On a terminal each line is written as it comes. Into a
/// file or a pipe the lines are gathered and written in blocks by a thread of
/// the console's own, at most a twentieth of a second after they came, so
/// that a large translation does not pay a system call per message. A reader
/// that went away ends the console: later lines are dropped (the trace file
/// still gets each), the translation goes on.
#pragma once

#include <condition_variable>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

namespace orb2ruk_host {

class CConsole {
public:
    /// Writes to `fd`; gathers lines unless `fd` is a terminal.
    explicit CConsole(int fd);
    CConsole(const CConsole&) = delete;
    CConsole& operator=(const CConsole&) = delete;
    ~CConsole();

    /// One line, its line end included.
    void line(std::string_view text);
    /// Everything given so far, written before this returns: before the host
    /// writes anything else to the same stream, and where a call of the
    /// component ends.
    void flush();
    /// Writes what is left and stops the writer; later lines are written as
    /// they come.
    void stop();

private:
    void writeGathered();  // with `mutex` held
    void run();

    const int fd;
    std::mutex mutex;
    std::condition_variable woken;
    std::string gathered;
    bool gathering = false;
    bool stopping = false;
    bool idle = false;  // the writer waits for a first line
    bool gone = false;  // the reader went away (EPIPE)
    std::thread writer;
};

}  // namespace orb2ruk_host
