/// Text, path and file utilities shared by every step: trimming and tokens,
/// the two command-line path forms, line files, directories, the tool-log
/// classifier, environment variables and system errors.
#pragma once

#include "platform/file_system.h"
#include "platform/line_reader.h"

#include <boost/filesystem/path.hpp>
#include <boost/regex.hpp>
#include <boost/system/error_code.hpp>

#include <functional>
#include <list>
#include <map>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace NComponent {

/// Blank, tab, line feed and carriage return.
extern const std::string WHITE_SPACE;

// ---- paths -------------------------------------------------------------

/// A path from a text in the generic form: every backslash becomes "/".
boost::filesystem::path toPath(const std::string& text);

/// `dir` joined with `name` as the old file-system library joined them: an
/// empty `dir` adds no separator, a `name` that begins with a separator is
/// appended rather than substituted. Backslashes of `name` become "/".
boost::filesystem::path joinPath(const boost::filesystem::path& dir, const std::string& name);

/// The value as written in a source file and the path it stands for.
struct TNamedPath {
    TNamedPath() = default;
    TNamedPath(const std::string& value, const boost::filesystem::path& path);
    std::string value;
    boost::filesystem::path path;
};
bool isEmptyStringPair(const TNamedPath& pair);

std::string toWindowsPath(std::string path, bool toBackslashes, bool stripQuotes);
std::string toUnquotedUnixPath(std::string path);
std::string joinUnixPaths(const std::string& first, const std::string& second);
/// A text of forward slashes with every run of "/" written as one "/", and
/// with `dropTrailing` no "/" at its end (a lone "/" stays): a directory that
/// a location map writes "lib/" or "lib//comps" then has the pieces of
/// "lib" and "lib/comps".
std::string withSingleSeparators(std::string path, bool dropTrailing);
/// Forward slashes; quoted when holding one of " ;#&()'=".
std::string toUnixPathQuoted(std::string path, bool quote);
/// Backslashes; quoted when holding one of " ;&,=".
std::string toWindowsPathQuoted(std::string path, bool quote);

std::string getCatalogsDir(const std::string& directory);
std::string getCatalogListFile(const std::string& directory);

// ---- text --------------------------------------------------------------

std::string trim(std::string text, bool left, bool right, const std::string& set);
std::string cutFirstToken(std::string& text, const std::string& delimiters);
bool isCommentLine(const std::string& line);
std::string dotIf(bool flag);
bool lessNoCase(const std::string& a, const std::string& b);
int compareNoCase(std::string a, std::string b);

/// The message of an error line (and with `withWarnings` of a warning line)
/// of a tool log; "" for any other line.
std::string extractToolMessage(const std::string& line, bool withWarnings);

/// "System error: <value> (<message>)" and "." when `dot`.

/// The variable's value in this process's environment; "" when unset or empty.
std::string getEnvironmentVariable(const std::string& name);

/// True when the text holds no CR, LF or NUL, so that it stays one line of a
/// line-oriented file or a converter script.
bool isSingleLineValue(std::string_view text);

/// True when a name may become a path component below a directory of ours:
/// not empty, not absolute, no ".." element.
bool isSafeRelativeName(const std::string& name);

/// Why a name read from the file system, a list file or the host cannot be
/// carried unchanged through every later step to the target library; empty
/// when it can. A backslash (every path the configuration gives turns it into
/// "/", so the name would lead elsewhere), a double quote (it would end a
/// quoted operand of a converter line), and a control character (C0 or DEL:
/// it would break a line file or a converter script) cannot.
std::string_view uncarriableNameReason(std::string_view name);

/// True for a name of the form "<letter>:<rest>": the converters read it as
/// a drive and refuse the whole file it stands in.
bool isDriveLikeName(std::string_view name);

/// The one message form of a name refused where it is listed:
/// "<what> <name> is skipped: <reason>." (the name shown as the log shows
/// outside text).
std::string skippedNameMessage(const std::string& what, const std::string& name,
                               std::string_view reason);

// ---- files ---------------------------------------------------------------

/// Appends every line of a text file (one trailing CR dropped); false when
/// the file cannot be opened or a line of it cannot be held.
bool readLines(const boost::filesystem::path& file, std::vector<std::string>& lines);
bool readLines(const boost::filesystem::path& file, std::list<std::string>& lines);

/// Hands every line of an opened tool log that holds a message (an error or
/// a warning line, as `extractToolMessage` finds them) to `write`, whole, as
/// a message shows outside text, and followed by "\n", in the log's order. A
/// line is judged by the bytes the reader keeps of it, where a tool's message
/// begins; a long line taken is passed on to its end as the file holds it, so
/// that no more of the log than the reader's buffer and the line at hand is
/// ever held. False when a read failed.
bool copyToolMessageLines(NPlatform::CLineReader& log,
                          const std::function<void(std::string_view)>& write);

/// Reads lines of "name value" into pairs, skipping empty and "//" lines.
bool readNameValueFile(const boost::filesystem::path& file,
                       std::list<std::pair<std::string, std::string>>& pairs);

bool ensureDirectory(const boost::filesystem::path& path);
bool removeFile(const boost::filesystem::path& path);

// ---- collections -----------------------------------------------------------

std::list<std::string> sortedCopy(const std::map<std::string, std::string>& map);

}  // namespace NComponent

namespace NMisc {

std::vector<std::string> splitByRegex(const std::string& text, const boost::regex& separator);

/// Iterates over one directory in ascending byte order of the names, yielding
/// entries whose leaf matches a pattern as a whole (case-sensitive),
/// directories and files only as asked (a link counts as what it names; one
/// that cannot be examined is neither). `directory` is a path from the
/// configuration or the host; the names are kept as the file system gives
/// them. A directory that cannot be read yields nothing and sets `error`:
/// the iterator never throws, and each caller reports the failure itself.
class CFilteredDirIterator {
public:
    CFilteredDirIterator(const std::string& directory, const std::string& pattern,
                         bool includeDirectories, bool includeFiles,
                         NPlatform::TListingError& error);
    bool skipUnmatched();
    CFilteredDirIterator& operator++();
    std::string getPath() const;
    bool atEnd() const;

private:
    struct TState;
    boost::filesystem::path directory;
    std::shared_ptr<TState> iterator;
    boost::regex pattern;
    bool includeDirectories;
    bool includeFiles;
};

/// Appends every directory below `directory` (a path from the configuration
/// or the host), at any depth, in pre-order with siblings in byte order; a
/// directory that is one of its own ancestors is neither listed nor entered.
/// False, with `error`, when a directory of the tree cannot be read.
bool getSubdirectories(std::list<std::string>& directories, const std::string& directory,
                       NPlatform::TListingError& error);

bool contains(const std::list<std::pair<std::string, std::string>>& list,
              const std::pair<std::string, std::string>& pair);
bool contains(const std::set<std::string>& set, const std::string& text);
bool contains(const std::map<std::string, std::string>& map, const std::string& key);
std::list<std::string> getKeys(const std::map<std::string, std::string>& map);

}  // namespace NMisc
