/// The few file-system and error helpers the platform layer shares with the
/// component: paths as messages show them, system error texts and the
/// replace-by-rename rewrite of a file.
#pragma once

#include <boost/filesystem/path.hpp>
#include <boost/system/error_code.hpp>

#include <fstream>
#include <functional>
#include <ostream>
#include <string>

namespace NComponent {

/// A path as messages show it (the platform's native form).
std::string nativeString(const boost::filesystem::path& path);

/// True when the path names a regular file (a link is followed); never throws.
/// Readers test this before opening: opening a FIFO waits for a writer for
/// ever, and a directory or device is no text to read.
bool isRegularFile(const boost::filesystem::path& path);
/// True when the path is a directory (a link is followed); false also when
/// it cannot be examined.
bool isDirectoryPath(const boost::filesystem::path& path);

/// True when something exists at the path (a link is followed). A path that
/// cannot be examined (a name too long, a link loop, no permission) counts as
/// missing: the content of a file must never turn
/// into an exception.
bool pathExists(const boost::filesystem::path& path);

/// Opens a regular file for binary reading; false, with the stream closed,
/// for anything else.
bool openRegularFile(std::ifstream& in, const boost::filesystem::path& file);

/// The whole content of a regular file, read through one open; the size and
/// the kind of what was opened come from the open descriptor. False, with
/// `content` empty, for anything that is not a regular file or cannot be
/// read; a FIFO is never opened.
bool readRegularFile(const boost::filesystem::path& file, std::string& content);

/// "System error: <code> (<message>)", with a full stop when `dot`.
std::string formatSystemError(const boost::system::error_code& error, bool dot);
std::string formatSystemError(int errnoValue, bool dot);

/// Rewrites a file through a temporary file beside it that is renamed over
/// the target once the writer succeeded and the stream closed cleanly; on any
/// failure the old file survives and the answer is false.
bool writeFileReplacing(const boost::filesystem::path& file,
                        const std::function<bool(std::ostream&)>& writer);
bool writeFileReplacing(const boost::filesystem::path& file, const std::string& content);

/// The same rewrite in two stages, for a writer that must know early whether
/// it can write at all and fills the file over several steps: `open` creates
/// the temporary file, `commit` closes it and renames it over the target. A
/// file not committed is removed when the object goes; the target keeps its
/// old content in every case but a successful commit.
class CReplacingFile {
public:
    explicit CReplacingFile(const boost::filesystem::path& file);
    ~CReplacingFile();
    CReplacingFile(const CReplacingFile&) = delete;
    CReplacingFile& operator=(const CReplacingFile&) = delete;

    bool open();
    std::ostream& stream() { return out; }
    /// False when the file was not open, a write failed or the rename failed.
    bool commit();

private:
    void discard();

    boost::filesystem::path file;
    boost::filesystem::path temporary;
    std::ofstream out;
};

}  // namespace NComponent
