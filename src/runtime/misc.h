/// Text, path and file utilities shared by every step: trimming and tokens,
/// the two command-line path forms, line files, directories, the tool-log
/// classifier, environment variables and system errors.
#pragma once

#include "platform/file_system.h"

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
/// Forward slashes; quoted when holding one of " ;#&()'=".
std::string toUnixPathQuoted(std::string path, bool quote);
/// Backslashes; quoted when holding one of " ;&,=".
std::string toWindowsPathQuoted(std::string path, bool quote);
/// A path operand of a command line in the quoted forward-slash (Unix) or
/// backslash (Windows) form, quoted also when it holds a bare | < > or ^ (an
/// operator to the line's reader) or a tab (a word break), so that it stays
/// one operand.
std::string toUnixPathOperand(const std::string& path);
std::string toWindowsPathOperand(const std::string& path);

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

/// True when the text may stand in a `cmd` or `ksh` command line: a single
/// line without a double quote, which would end a quoted operand and let the
/// rest of the text become further operands or redirections.
bool isCommandLineValue(const std::string& text);

/// True when `operand`, as written into a `cmd` or `ksh` command line, stays
/// one word that the line's reader takes literally: no CR, LF or NUL, and
/// either enclosed as a whole in one pair of double quotes with none inside,
/// or free of double quotes, blanks and the operators < > | & ^ ;.
bool isCommandLineOperand(const std::string& operand);

/// True when a name may become a path component below a directory of ours:
/// not empty, not absolute, no ".." element.
bool isSafeRelativeName(const std::string& name);

// ---- files ---------------------------------------------------------------

/// Appends every line of a text file (one trailing CR dropped); false when
/// the file cannot be opened.
bool readLines(const boost::filesystem::path& file, std::vector<std::string>& lines);
bool readLines(const boost::filesystem::path& file, std::list<std::string>& lines);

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
/// directories and files only as asked.
class CFilteredDirIterator {
public:
    CFilteredDirIterator(const std::string& directory, const std::string& pattern,
                         bool includeDirectories, bool includeFiles);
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

/// Appends every directory below `directory`, at any depth, in pre-order.
void getSubdirectories(std::list<std::string>& directories, const std::string& directory);

bool contains(const std::list<std::pair<std::string, std::string>>& list,
              const std::pair<std::string, std::string>& pair);
bool contains(const std::set<std::string>& set, const std::string& text);
bool contains(const std::map<std::string, std::string>& map, const std::string& key);
std::list<std::string> getKeys(const std::map<std::string, std::string>& map);

}  // namespace NMisc
