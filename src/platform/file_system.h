/// The few file-system and error helpers the platform layer shares with the
/// component: paths as messages show them, system error texts, the
/// regular-file checks of every open, copies, appends and the
/// replace-by-rename rewrite of a file with its temporary names.
#pragma once

#include <boost/filesystem/path.hpp>
#include <boost/system/error_code.hpp>

#include <cstddef>
#include <fstream>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace NPlatform {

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

/// A directory held open for a run of calls on the paths below it. A path
/// whose text begins with the directory's path and a separator is reached
/// from the open directory by the rest of its text, so that the directory's
/// own path is not walked again for every file; any other path is used
/// whole. Every call looks its name up again, so a file or directory below
/// the held one that is replaced or removed between two calls is seen as it
/// is at the second. The held directory itself is the one opened: removed,
/// nothing is found below it any longer, and renamed away, what is found is
/// below it where it went, until `refresh` opens what its path leads to now
/// (one made again in its place, another renamed there, a link's target).
/// Hold one for a run of files of one step and refresh it where a run of
/// files of another directory begins, or something else may have changed the
/// tree (a converter's run), not for the life of the process. Without a
/// directory held (never set, or it could not be opened) every path is used
/// whole, exactly as without an anchor.
class CDirectoryAnchor {
public:
    CDirectoryAnchor() = default;
    explicit CDirectoryAnchor(const boost::filesystem::path& directory) { reset(directory); }
    ~CDirectoryAnchor() { close(); }
    CDirectoryAnchor(const CDirectoryAnchor&) = delete;
    CDirectoryAnchor& operator=(const CDirectoryAnchor&) = delete;

    /// Holds `directory` (a link is followed) in place of what was held;
    /// false, holding nothing, when it cannot be opened as a directory.
    bool reset(const boost::filesystem::path& directory);
    void close();
    bool held() const { return fd >= 0; }

    /// Where a call on `path` starts: the held directory's descriptor and the
    /// rest of the path's text, or AT_FDCWD and the whole text.
    struct TPlace {
        int fd;
        const char* name;
    };
    TPlace place(const std::string& path) const;
    /// Opens the directory again by its path when the path no longer leads
    /// to the one held (removed, renamed away, another or a link to another
    /// in its place), or it could not be opened then; one status call of the
    /// path otherwise. True when a directory is held.
    bool refresh();

private:
    bool open();

    int fd = -1;
    std::string prefix;  // the directory's path and one separator
    // What the descriptor has open.
    unsigned long long device = 0;
    unsigned long long inode = 0;
};

/// What reading a file came to: its content, nothing because no regular
/// file is at the path (nothing at all, a FIFO, a directory, a path that
/// cannot be examined), or nothing because the file could not be opened or
/// read.
enum class EReadOutcome { READ, NOT_A_FILE, FAILED };

/// isRegularFile and isDirectoryPath on a path below an anchor.
bool isRegularFile(const boost::filesystem::path& path, CDirectoryAnchor& anchor);
bool isDirectoryPath(const boost::filesystem::path& path, CDirectoryAnchor& anchor);

/// Opens a regular file for binary reading; false, with the stream closed,
/// for anything else.
bool openRegularFile(std::ifstream& in, const boost::filesystem::path& file);

/// The whole content of a regular file, read through one open; the size and
/// the kind of what was opened come from the open descriptor. False, with
/// `content` empty, for anything that is not a regular file or cannot be
/// read; a FIFO is never opened.
bool readRegularFile(const boost::filesystem::path& file, std::string& content);
/// The same read, telling why nothing was read; one status call, one open and
/// one status of the open descriptor, made from the anchor when it holds the
/// file's directory or one above it.
EReadOutcome readRegularFile(const boost::filesystem::path& file, std::string& content,
                             CDirectoryAnchor& anchor);

/// Opens a file for writing, created when missing, appended to or truncated,
/// without following a final link and without waiting for a reader when a
/// FIFO is in its place. Answers the descriptor (close-on-exec, blocking) of
/// a regular file, or with `devices` also of a character device such as
/// /dev/null; otherwise -1, with `notAFile` set when something else than a
/// regular file (a link, FIFO, directory) is there, else errno set.
int openWritable(const boost::filesystem::path& file, bool append, bool devices, bool& notAFile,
                 CDirectoryAnchor* anchor = nullptr);

/// Appends `text` to a regular file (created when missing) through
/// openWritable; false, with nothing written, for a link, FIFO or anything
/// else in its place, and false when a write or the close failed (a network
/// file system tells of data it refused only at the close). `error`, when
/// given, receives the system error of a failure (EINVAL for something else
/// than a file in its place).
bool appendToFile(const boost::filesystem::path& file, const std::string& text,
                  CDirectoryAnchor* anchor = nullptr, boost::system::error_code* error = nullptr);

/// appendToFile for a file appended to again and again (a log between the
/// runs of a converter that appends to it by its name): the file stays open
/// from one append to the next for as long as one status call of the name (a
/// link not followed) finds the very file opened before. A file replaced or
/// removed in between is opened, or created, anew; a link, FIFO or anything
/// else in its place is refused, with nothing written. The anchor, when
/// given, is refreshed at each append. Closed when the object goes; a writer
/// that must know whether every append reached the file calls `close` and
/// looks at its answer.
class CAppendedFile {
public:
    explicit CAppendedFile(const boost::filesystem::path& file, CDirectoryAnchor* anchor = nullptr);
    ~CAppendedFile();
    CAppendedFile(const CAppendedFile&) = delete;
    CAppendedFile& operator=(const CAppendedFile&) = delete;

    bool append(const std::string& text);
    /// False when a write or a close since the object was made (or since the
    /// last call of `close`) failed, the close of the descriptor it held
    /// included; `error` then tells the first of those failures' system
    /// error.
    bool close();
    const boost::system::error_code& error() const { return firstError; }

private:
    void fail(int value);
    void release();

    boost::filesystem::path file;
    CDirectoryAnchor* anchor;
    int fd = -1;
    bool failed = false;
    boost::system::error_code firstError;
    // What the descriptor has open; unique while it is held open.
    unsigned long long device = 0;
    unsigned long long inode = 0;
};

/// Copies the content of the regular file `from` (a link is followed) to
/// `to` through a temporary file beside `to` that is renamed over it once
/// every byte was written and the temporary closed cleanly: a copy that fails
/// half way leaves what was at `to` as it was, and nothing else. The copy is
/// a file of the user's own, with the permissions a new file gets (the
/// source's are not carried over: a read-only template would give a copy
/// that no later run could replace). A link at `to` is replaced, never
/// written through. The kernel's in-place copy is tried first; where it is
/// refused (between two file systems, or by the file system) the bytes are
/// read and written. False, with `error` set, when the copy failed.
bool copyRegularFile(const boost::filesystem::path& from, const boost::filesystem::path& to,
                     boost::system::error_code& error);

/// True for a name the component gives its temporary files and directories
/// (".~orb" and six letters or digits): short whatever the name of the file
/// they stand in for, and never the name of a file of a library.
bool isTemporaryName(const std::string& name);

/// Removes from `directory` the temporary files and directories that a run
/// which ended before it could remove them left behind; one still held by a
/// live run and every other name are left alone. A live run holds a lock on
/// its temporary file, or on the lock file inside its temporary directory,
/// through a descriptor open for writing (network file systems grant an
/// exclusive lock through no other); a stray whose lock can be taken is
/// removed at once. Where the file system keeps no locks at all, nothing
/// tells a live run's temporary from a dead one's, and a stray goes only once
/// it has not changed for `STRAY_AGE_SECONDS`. A temporary directory without
/// its lock file (a run stopped between making the two) goes once it had no
/// entry added for a minute. Each directory is looked at once a process.
void removeStrayTemporaries(const boost::filesystem::path& directory);

/// How long a temporary on a file system without locks must have stood
/// unchanged before a sweep takes it as a stray.
constexpr long long STRAY_AGE_SECONDS = 24 * 60 * 60;

/// A temporary directory beside `target` (in its parent), locked for as long
/// as the object holds it and removed with its content when it goes, unless
/// `moveTo` put it into place. The lock is held on a lock file inside it,
/// under a temporary name, so that copies out of it pass over it.
class CTemporaryDirectory {
public:
    explicit CTemporaryDirectory(const boost::filesystem::path& target);
    ~CTemporaryDirectory();
    CTemporaryDirectory(const CTemporaryDirectory&) = delete;
    CTemporaryDirectory& operator=(const CTemporaryDirectory&) = delete;

    /// False when the directory could not be made; `error` tells why.
    bool made() const { return lock >= 0 || kept; }
    const boost::system::error_code& error() const { return failure; }
    const boost::filesystem::path& path() const { return directory; }
    /// Renames the directory to `destination` (nothing may be there but an
    /// empty directory) and takes its lock file out of it; from then on it is
    /// no longer removed. False, with `error` set, when the rename failed.
    bool moveTo(const boost::filesystem::path& destination);

private:
    boost::filesystem::path directory;
    int lock = -1;
    bool kept = false;
    boost::system::error_code failure;
};

/// The path made absolute against the current directory; never throws (a
/// relative path stays as it is when the current directory cannot be named).
boost::filesystem::path absolutePath(const boost::filesystem::path& path);

/// What a directory listing found at one name: a regular file, a directory
/// (a link to one counts as one), or anything else, a name that cannot be
/// examined included (a link to nothing or into a loop of links).
enum class EEntryKind { FILE, DIRECTORY, OTHER };

struct TDirectoryEntry {
    std::string name;  // as the file system gives it, byte for byte
    EEntryKind kind;
};

/// Where a listing or walk stopped: the path that could not be read and why.
struct TListingError {
    std::string path;
    boost::system::error_code code;
    explicit operator bool() const { return static_cast<bool>(code); }
};

/// Reads one directory to its end: every entry but "." and "..", in
/// ascending byte order of the names. The kinds come from the listing's own
/// entry types; only a link or an entry of unknown type costs a status call.
/// False, with `error` naming the path, when the directory cannot be opened
/// or read, or an entry's path would be longer than the system takes (no
/// step could open it by that path); never throws.
bool listDirectory(const boost::filesystem::path& directory, std::vector<TDirectoryEntry>& entries,
                   TListingError& error);

/// Called once per directory of a walk: its path (the root as given, then
/// the names as listed, joined by "/"), its depth (0 for the root) and its
/// entries as `listDirectory` gives them.
using TDirectoryVisitor = std::function<void(const std::string& directory, std::size_t depth,
                                             const std::vector<TDirectoryEntry>& entries)>;

/// Visits `root` and every directory below it in pre-order (a directory
/// before everything below it, siblings in byte order of their names), each
/// read once. A directory that is one of the directories it lies in (reached
/// through a link to a parent, or a mount of one) is neither visited nor
/// entered. Directories are opened relative to their parent, so the cost of
/// a directory does not grow with its depth. False, with `error`, at the
/// first directory that cannot be read; never throws.
bool walkDirectoryTree(const boost::filesystem::path& root, const TDirectoryVisitor& visit,
                       TListingError& error);

/// What one walk of a kept tree did: the directories it listed from the file
/// system and those it served from a listing kept by an earlier walk.
struct TKeptWalkCounts {
    std::size_t read = 0;
    std::size_t served = 0;
};

/// The walk of `walkDirectoryTree` for a tree that is walked again and again
/// in one process while it rarely changes: it keeps what it read of the tree
/// and, on the next walk of the same root, re-reads only the directories that
/// may have changed. The visits, their order and every failure are those of
/// `walkDirectoryTree` on the tree as it is at that moment.
///
/// A kept listing is served only when one status call of the directory (a
/// link followed) gives the same mount, device, inode, link count, size, and
/// modification and change times as when it was read, and when both times
/// were at least `margin` older than the moment just before it was read:
/// the file system's clock ticks coarsely, and two changes within one tick
/// leave the same times, so a directory changed within the margin is read
/// again by every walk. Never kept: a listing that needed a status call for
/// an entry (a link, or an entry of unknown type: what a link names changes
/// without its directory changing) and a listing that failed. The stamps
/// cannot tell a change whose times were set back by hand to their old
/// values within the margin, nor one on a file system whose clock runs more
/// than the margin behind this machine's, nor, on a system that does not
/// name each mount for good, a file system mounted again in its place with
/// the same stamps (an image, an overlay).
///
/// One root is kept at a time: the steps walk one tree, and a host that
/// walks many would otherwise keep them all. The tree lives in memory pages
/// of its own, so that it never holds heap pages that a step has freed. Walks from several threads
/// are safe; one that finds the tree taken by another walks without it. Never throws but what the
/// visitor throws.
class CKeptDirectoryTree {
public:
    explicit CKeptDirectoryTree(long long marginNanoseconds = 2000000000LL);
    ~CKeptDirectoryTree();
    CKeptDirectoryTree(const CKeptDirectoryTree&) = delete;
    CKeptDirectoryTree& operator=(const CKeptDirectoryTree&) = delete;

    bool walk(const boost::filesystem::path& root, const TDirectoryVisitor& visit,
              TListingError& error);

    /// What the last walk that ended did.
    TKeptWalkCounts lastWalk() const;
    /// The bytes the kept tree holds (names, kinds and bookkeeping).
    std::size_t keptBytes() const;
    /// Drops what is kept.
    void clear();

    struct TNode;
    struct TNodeDeleter {
        void operator()(TNode* node) const;
    };
    using TNodePointer = std::unique_ptr<TNode, TNodeDeleter>;

private:
    struct TArena;
    struct TState;
    std::unique_ptr<TState> state;
};

/// The process's kept tree for the component tree walk of the symbol steps,
/// with a margin of two seconds.
CKeptDirectoryTree& componentTreeCache();

/// "System error: <code> (<message>)", with a full stop when `dot`.
std::string formatSystemError(const boost::system::error_code& error, bool dot);
std::string formatSystemError(int errnoValue, bool dot);

/// Rewrites a file through a temporary file beside it that is renamed over
/// the target once the writer succeeded and the temporary closed cleanly; on
/// any failure the old file survives, the temporary is gone and the answer
/// is false, with the system error in `error` when given (EINVAL for a
/// directory or FIFO in the file's place, EIO for a writer that gave up
/// without one).
bool writeFileReplacing(const boost::filesystem::path& file,
                        const std::function<bool(std::ostream&)>& writer,
                        boost::system::error_code* error = nullptr);
bool writeFileReplacing(const boost::filesystem::path& file, const std::string& content,
                        CDirectoryAnchor* anchor = nullptr,
                        boost::system::error_code* error = nullptr);

/// The same rewrite in two stages, for a writer that must know early whether
/// it can write at all and fills the file over several steps: `open` creates
/// the temporary file, `commit` closes it and renames it over the target. A
/// file not committed is removed when the object goes; the target keeps its
/// old content in every case but a successful commit. With an anchor that
/// holds the file's directory or one above it, every call on the file and
/// its temporary name starts from the anchor; it must outlive the object.
class CReplacingFile {
public:
    explicit CReplacingFile(const boost::filesystem::path& file,
                            CDirectoryAnchor* anchor = nullptr);
    ~CReplacingFile();
    CReplacingFile(const CReplacingFile&) = delete;
    CReplacingFile& operator=(const CReplacingFile&) = delete;

    bool open();
    /// The stream over the temporary file, made at the first call: a file
    /// written in one piece through `write` never pays for one.
    std::ostream& stream();
    /// Writes the bytes straight to the temporary file, after what the
    /// stream holds; false, and so is the commit, when a write failed.
    bool write(const char* data, std::size_t size);
    /// False when the file was not open, a write failed, the close failed
    /// (data a file system refused at the last moment) or the rename failed.
    bool commit();
    /// The system error of the first failure of `open`, a write or `commit`.
    boost::system::error_code error() const;

private:
    friend bool copyRegularFile(const boost::filesystem::path&, const boost::filesystem::path&,
                                boost::system::error_code&);

    void discard();
    bool flushStream();
    void fail(int value);

    boost::system::error_code failure;

    boost::filesystem::path file;
    boost::filesystem::path temporary;
    CDirectoryAnchor* anchor;
    // The descriptor of the temporary file holds its lock until the rename
    // (through a second descriptor of the same open file once the first was
    // closed to learn whether the data arrived); the stream writes through
    // it.
    int descriptor = -1;
    bool failed = false;
    std::unique_ptr<std::streambuf> buffer;
    std::unique_ptr<std::ostream> out;
};

}  // namespace NPlatform
