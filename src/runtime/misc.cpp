#include "runtime/misc.h"

#include "runtime/layout.h"

#include "platform/log_message.h"

#include <algorithm>
#include <boost/filesystem/fstream.hpp>
#include <boost/filesystem/operations.hpp>

#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <utility>
#include <unistd.h>

namespace fs = boost::filesystem;

namespace NComponent {

const std::string WHITE_SPACE = " \t\n\r";

namespace {
const std::string QUOTES = "'\"";

void replaceAll(std::string& text, char from, char to) {
    for (char& c : text)
        if (c == from)
            c = to;
}
}  // namespace

// ---- paths -------------------------------------------------------------

fs::path toPath(const std::string& text) {
    std::string generic = text;
    replaceAll(generic, '\\', '/');
    return fs::path(generic);
}

fs::path joinPath(const fs::path& dir, const std::string& name) {
    // Boost's version-3 append already keeps the old rules: no separator after
    // an empty first part, and an absolute second part is appended.
    return dir / toPath(name);
}

TNamedPath::TNamedPath(const std::string& value_, const fs::path& path_)
    : value(toWindowsPath(value_, false, true)),
      path(toPath(toWindowsPath(path_.string(), false, true))) {}

bool isEmptyStringPair(const TNamedPath& pair) {
    return pair.value.empty() && pair.path.string().empty();
}

std::string toWindowsPath(std::string path, bool toBackslashes, bool stripQuotes) {
    if (toBackslashes)
        replaceAll(path, '/', '\\');
    if (stripQuotes)
        path = trim(path, true, true, QUOTES);
    return path;
}

std::string toUnquotedUnixPath(std::string path) {
    std::string result;
    result.reserve(path.size());
    for (char c : path)
        if (c != '\'' && c != '"')
            result += (c == '\\') ? '/' : c;
    return result;
}

std::string joinUnixPaths(const std::string& first, const std::string& second) {
    return toUnquotedUnixPath(first) + "/" + toUnquotedUnixPath(second);
}

std::string withSingleSeparators(std::string path, bool dropTrailing) {
    // In place: a path without a run of slashes (nearly every one) is handed
    // back as it came.
    std::size_t kept = 0;
    for (std::size_t i = 0; i < path.size(); ++i)
        if (path[i] != '/' || kept == 0 || path[kept - 1] != '/')
            path[kept++] = path[i];
    path.resize(kept);
    if (dropTrailing && path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

std::string toUnixPathQuoted(std::string path, bool quote) {
    replaceAll(path, '\\', '/');
    if (quote && path.find_first_of(" ;#&()'=") != std::string::npos)
        return "\"" + path + "\"";
    return path;
}

std::string toWindowsPathQuoted(std::string path, bool quote) {
    replaceAll(path, '/', '\\');
    if (quote && path.find_first_of(" ;&,=") != std::string::npos)
        return "\"" + path + "\"";
    return path;
}

std::string getCatalogsDir(const std::string& directory) {
    return joinPath(toPath(directory), CATALOGS_DIR).string();
}

std::string getCatalogListFile(const std::string& directory) {
    return joinPath(toPath(directory), CATALOG_LIST_FILE).string();
}

// ---- text --------------------------------------------------------------

std::string trim(std::string text, bool left, bool right, const std::string& set) {
    if (left) {
        const std::string::size_type first = text.find_first_not_of(set);
        if (first == std::string::npos)
            return text;  // only characters of the set: left unchanged
        text.erase(0, first);
        if (right)
            text.erase(text.find_last_not_of(set) + 1);
        return text;
    }
    if (right) {
        const std::string::size_type last = text.find_last_not_of(set);
        text.erase(last == std::string::npos ? 0 : last + 1);
    }
    return text;
}

std::string cutFirstToken(std::string& text, const std::string& delimiters) {
    text = trim(text, true, true, delimiters);
    const std::string::size_type pos = text.find_first_of(delimiters);
    if (pos == std::string::npos) {
        std::string token;
        token.swap(text);
        return token;
    }
    std::string token = text.substr(0, pos);
    text.erase(0, pos);
    return token;
}

bool isCommentLine(const std::string& line) {
    const std::string trimmed = trim(line, true, true, WHITE_SPACE);
    return !trimmed.empty() && trimmed[0] == '!';
}

std::string dotIf(bool flag) { return flag ? "." : ""; }

bool lessNoCase(const std::string& a, const std::string& b) {
    std::string ua(a), ub(b);
    for (char& c : ua)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    for (char& c : ub)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return ua < ub;
}

int compareNoCase(std::string a, std::string b) {
    for (char& c : a)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (char& c : b)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return a.compare(b);
}

std::string extractToolMessage(const std::string& line, bool withWarnings) {
    static const boost::regex errorsOnly("\\s*(?:err)\\S*\\s*:*\\s*(.*)", boost::regex::icase);
    static const boost::regex withWarn("\\s*(?:err|warn)\\S*\\s*:*\\s*(.*)", boost::regex::icase);
    boost::smatch match;
    if (!boost::regex_match(line, match, withWarnings ? withWarn : errorsOnly))
        return std::string();
    return match[match.size() - 1].str();
}

std::string getEnvironmentVariable(const std::string& name) {
    const char* value = std::getenv(name.c_str());
    return value ? std::string(value) : std::string();
}

bool isSingleLineValue(std::string_view text) {
    // Every keyword and value of a written list comes here: eight bytes are
    // tested at a time (`find_first_of` searches the set once per byte). A
    // word holds a zero byte exactly when (w - 0x01..) & ~w & 0x80.. is not
    // zero; a byte equal to c is a zero byte of w ^ (c in every byte).
    const std::uint64_t ones = 0x0101010101010101ULL;
    const std::uint64_t highs = 0x8080808080808080ULL;
    const auto hasZeroByte = [&](std::uint64_t w) { return ((w - ones) & ~w & highs) != 0; };
    std::size_t at = 0;
    for (; at + 8 <= text.size(); at += 8) {
        std::uint64_t word;
        std::memcpy(&word, text.data() + at, sizeof word);
        if (hasZeroByte(word) || hasZeroByte(word ^ (ones * '\n')) ||
            hasZeroByte(word ^ (ones * '\r')))
            return false;
    }
    for (; at < text.size(); ++at) {
        const char c = text[at];
        if (c == '\n' || c == '\r' || c == '\0')
            return false;
    }
    return true;
}

bool isSafeRelativeName(const std::string& name) {
    if (name.empty())
        return false;
    const fs::path path = toPath(name);
    if (path.has_root_directory() || path.has_root_name())
        return false;
    for (const fs::path& element : path)
        if (element == "..")
            return false;
    return true;
}

std::string_view uncarriableNameReason(std::string_view name) {
    for (const char c : name) {
        if (c == '\\')
            return "it holds a backslash, which every later path reads as a directory separator";
        if (c == '"')
            return "it holds a double quote, which no converter line can carry";
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7f)
            return "it holds a control character, which no line file or converter script can "
                   "carry";
    }
    return {};
}

bool isDriveLikeName(std::string_view name) {
    return name.size() >= 2 && name[1] == ':' &&
           ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z'));
}

std::string skippedNameMessage(const std::string& what, const std::string& name,
                               std::string_view reason) {
    std::string message = what;
    message += " \"";
    message += name;
    message += "\" is skipped: ";
    message += reason;
    message += ".";
    return message;
}

// ---- files ---------------------------------------------------------------

namespace {
template <class Container>
bool readLinesInto(const fs::path& file, Container& lines) {
    std::ifstream in;
    if (!NPlatform::openRegularFile(in, file))
        return false;
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // Moved, not copied; the moved-from string is emptied for the next read.
        lines.push_back(std::move(line));
        line.clear();
    }
    // A line that could not be held (the stream takes the allocation's
    // failure as its own) ends the reading: the lines read so far are not
    // the file.
    return !in.bad();
}
}  // namespace

bool readLines(const fs::path& file, std::vector<std::string>& lines) {
    return readLinesInto(file, lines);
}

bool readLines(const fs::path& file, std::list<std::string>& lines) {
    return readLinesInto(file, lines);
}

namespace {

// How many bytes at the end of `text` begin a UTF-8 character that the text
// does not finish: a long line comes in pieces, and a character cut between
// two must be shown whole, not as bytes that are no character.
std::size_t unfinishedCharacter(std::string_view text) {
    for (std::size_t back = 1; back <= 3 && back <= text.size(); ++back) {
        const auto byte = static_cast<unsigned char>(text[text.size() - back]);
        if ((byte & 0xc0) == 0x80)
            continue;
        const std::size_t length = byte >= 0xf0 ? 4 : byte >= 0xe0 ? 3 : byte >= 0xc0 ? 2 : 1;
        return length > back ? back : 0;
    }
    return 0;
}

}  // namespace

bool copyToolMessageLines(NPlatform::CLineReader& log,
                          const std::function<void(std::string_view)>& write) {
    std::string pending, shown;
    // The line goes out as a message shows outside text, so that a report
    // line can neither end early nor start one of its own.
    const auto show = [&](std::string_view piece, bool last) {
        pending.append(piece.data(), piece.size());
        const std::size_t keep = last ? 0 : unfinishedCharacter(pending);
        shown.clear();
        zon_common::log4zon::appendShown(
            shown, std::string_view(pending).substr(0, pending.size() - keep));
        pending.erase(0, pending.size() - keep);
        if (!shown.empty())
            write(shown);
    };
    while (log.next()) {
        // Most lines of a long log are empty or begin with a printable
        // character that no keyword begins with: passed over without the
        // classifier's match.
        const std::string& line = log.line();
        if (line.empty())
            continue;
        const char first = line.front();
        if (first > ' ' && first < 0x7f && first != 'e' && first != 'E' && first != 'w' &&
            first != 'W')
            continue;
        if (extractToolMessage(line, true).empty())
            continue;
        pending.clear();
        show(log.line(), log.whole());
        if (!log.whole()) {
            if (!log.copyRest([&](const char* bytes, std::size_t size) {
                    show({bytes, size}, false);
                }))
                return false;
            show({}, true);
        }
        write("\n");
    }
    return !log.failed();
}

bool readNameValueFile(const fs::path& file,
                       std::list<std::pair<std::string, std::string>>& pairs) {
    std::vector<std::string> lines;
    if (!readLines(file, lines))
        return false;
    for (const std::string& raw : lines) {
        std::string line = trim(raw, true, true, WHITE_SPACE);
        if (line.empty() || line.compare(0, 2, "//") == 0)
            continue;
        const std::string name = cutFirstToken(line, " \t\r\n");
        const std::string value = trim(line, true, true, WHITE_SPACE);
        if (!name.empty() && !value.empty())
            pairs.emplace_back(name, value);
    }
    return true;
}

bool ensureDirectory(const fs::path& path) {
    if (path.empty())
        return false;
    try {
        if (fs::exists(path))
            return fs::is_directory(path);
        fs::create_directories(path);
        return true;
    } catch (const fs::filesystem_error&) {
        return false;
    }
}

bool removeFile(const fs::path& path) {
    try {
        fs::remove(path);
        return true;
    } catch (const fs::filesystem_error&) {
        return false;
    }
}

std::list<std::string> sortedCopy(const std::map<std::string, std::string>& map) {
    std::list<std::string> keys;
    for (const auto& entry : map)
        keys.push_back(entry.first);
    keys.sort();
    return keys;
}

}  // namespace NComponent

namespace NMisc {

std::vector<std::string> splitByRegex(const std::string& text, const boost::regex& separator) {
    std::vector<std::string> pieces;
    boost::sregex_token_iterator it(text.begin(), text.end(), separator, -1), end;
    for (; it != end; ++it)
        pieces.push_back(it->str());
    return pieces;
}

// The entries in ascending byte order of their names. Windows lists a
// directory in the order of its names; the Linux file systems list it in an
// order of their own that changes from one disk to the next, and every step
// that visits files one by one writes what it finds in that order.
struct CFilteredDirIterator::TState {
    std::vector<NPlatform::TDirectoryEntry> entries;
    std::size_t next = 0;
};

CFilteredDirIterator::CFilteredDirIterator(const std::string& directory_,
                                           const std::string& pattern_, bool includeDirectories_,
                                           bool includeFiles_, NPlatform::TListingError& error)
    : directory(NPlatform::absolutePath(NComponent::toPath(directory_))),
      iterator(std::make_shared<TState>()),
      pattern(pattern_),
      includeDirectories(includeDirectories_),
      includeFiles(includeFiles_) {
    if (!NPlatform::listDirectory(directory, iterator->entries, error))
        iterator.reset();
    skipUnmatched();
}

bool CFilteredDirIterator::skipUnmatched() {
    while (iterator) {
        if (iterator->next >= iterator->entries.size()) {
            iterator.reset();
            return false;
        }
        const NPlatform::TDirectoryEntry& entry = iterator->entries[iterator->next];
        // Only what was asked for: a pipe or device is neither a file nor a
        // directory to a caller.
        const bool wanted = (includeFiles && entry.kind == NPlatform::EEntryKind::FILE) ||
                            (includeDirectories && entry.kind == NPlatform::EEntryKind::DIRECTORY);
        if (wanted && boost::regex_match(entry.name, pattern))
            return true;
        ++iterator->next;
    }
    return false;
}

CFilteredDirIterator& CFilteredDirIterator::operator++() {
    if (iterator) {
        ++iterator->next;
        skipUnmatched();
    }
    return *this;
}

std::string CFilteredDirIterator::getPath() const {
    if (!iterator)
        return std::string();
    return (directory / iterator->entries[iterator->next].name).string();
}

bool CFilteredDirIterator::atEnd() const { return !iterator; }

bool getSubdirectories(std::list<std::string>& directories, const std::string& directory,
                       NPlatform::TListingError& error) {
    // The walk lists each directory once, on the entry types of the listing,
    // and knows a directory met again below itself by its device and inode:
    // its cost follows the number of entries, not their depth.
    return NPlatform::walkDirectoryTree(
        NPlatform::absolutePath(NComponent::toPath(directory)),
        [&directories](const std::string& path, std::size_t depth,
                       const std::vector<NPlatform::TDirectoryEntry>&) {
            if (depth > 0)
                directories.push_back(path);
        },
        error);
}

bool contains(const std::list<std::pair<std::string, std::string>>& list,
              const std::pair<std::string, std::string>& pair) {
    for (const auto& element : list)
        if (element == pair)
            return true;
    return false;
}

bool contains(const std::set<std::string>& set, const std::string& text) {
    return set.count(text) != 0;
}

bool contains(const std::map<std::string, std::string>& map, const std::string& key) {
    return map.count(key) != 0;
}

std::list<std::string> getKeys(const std::map<std::string, std::string>& map) {
    std::list<std::string> keys;
    for (const auto& entry : map)
        keys.push_back(entry.first);
    return keys;
}

}  // namespace NMisc
