/// A text file read line by line through one small buffer: only the line at
/// hand is held, and of a line longer than a bound only its beginning, so
/// that a log of any length is read in the same small memory.
#pragma once

#include <boost/filesystem/path.hpp>

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace NPlatform {

/// Lines end at "\n"; one carriage return before it (or before the end of
/// the file) is dropped, as a text written on Windows reads. A last line
/// without its line end is a line; an empty file holds none.
///
///     CLineReader reader;
///     if (!reader.open(file)) ...;
///     while (reader.next())
///         if (wanted(reader.line())) {
///             out << reader.line();
///             if (!reader.whole())
///                 reader.copyRest(write);   // the line's remaining bytes
///         }
///     if (reader.failed()) ...;
class CLineReader {
public:
    /// What is kept of one line unless told otherwise.
    static constexpr std::size_t DEFAULT_KEPT_BYTES = 64 * 1024;

    explicit CLineReader(std::size_t keptBytes = DEFAULT_KEPT_BYTES);
    ~CLineReader();
    CLineReader(const CLineReader&) = delete;
    CLineReader& operator=(const CLineReader&) = delete;

    /// Opens a regular file for reading, never through a final link and
    /// without waiting when a FIFO is in its place; false (errno set) for
    /// anything else or when it cannot be opened.
    bool open(const boost::filesystem::path& file);

    /// Reads the next line; false at the end of the file or when a read
    /// failed (`failed` tells which). The rest of a line that was not whole
    /// and not copied is passed over first.
    bool next();
    /// The line read, at most the kept bytes of it.
    const std::string& line() const { return current; }
    /// False when the line goes on beyond the kept bytes.
    bool whole() const { return !more; }

    /// Hands the bytes of the line beyond `line` to `write`, piece by piece,
    /// to its end; nothing when the line was whole. False when a read failed.
    bool copyRest(const std::function<void(const char*, std::size_t)>& write);

    /// True when a read failed; `error` is its errno value.
    bool failed() const { return readError != 0; }
    int error() const { return readError; }

private:
    using TSink = std::function<void(const char*, std::size_t)>;
    /// Passes at most `limit` further bytes of the line to `sink`; true when
    /// the line has ended (its line end consumed, or the end of the file).
    bool scan(std::size_t limit, const TSink& sink);
    /// Reads more after what is left unconsumed; false at the end of the file
    /// or on a read error.
    bool fill();

    std::size_t kept;
    int fd = -1;
    std::vector<char> buffer;
    std::size_t begin = 0;  // the first byte not yet consumed
    std::size_t end = 0;    // the end of what was read
    bool atEnd = false;
    int readError = 0;
    std::string current;
    bool more = false;
};

}  // namespace NPlatform
