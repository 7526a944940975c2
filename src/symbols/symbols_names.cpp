#include "symbols/symbols_names.h"

#include "platform/xml_platform.h"
#include "runtime/misc.h"

#include <boost/regex.hpp>

#include <algorithm>
#include <cstdint>
#include <string_view>

namespace fs = boost::filesystem;

namespace NComponent {

namespace {

const char* const SYMBOL_LISTS_DIR = "symbol_lists";
const char* const SYMBOLS_DIR_PREFIX = "symbols_";
// <name>.sym_list.caf
const boost::regex SYMBOL_LIST_FILE_NAME("(.+)\\.sym_list\\.caf");

}  // namespace

std::vector<std::string> splitPathPieces(const std::string& path) {
    // The same pieces as splitting at the expression "/", without a regular
    // expression per symbol: the depth search splits every path per level.
    std::vector<std::string> pieces;
    if (path.empty())
        return pieces;
    std::string::size_type begin = 0;
    for (;;) {
        const std::string::size_type slash = path.find('/', begin);
        if (slash == std::string::npos) {
            if (begin < path.size())
                pieces.push_back(path.substr(begin));
            return pieces;
        }
        pieces.push_back(path.substr(begin, slash - begin));
        begin = slash + 1;
    }
}

namespace {

// The pieces of `splitPathPieces` read in place: pieces that follow each
// other are the text between them with each "/" taken as "_". A name is made
// per symbol of a step, so no piece is copied on the way.

/// How many pieces `splitPathPieces` gives: one after every "/" and one
/// before the first, but none after a "/" that ends the path.
std::size_t countPieces(std::string_view path) {
    if (path.empty())
        return 0;
    const std::size_t slashes = static_cast<std::size_t>(std::count(path.begin(), path.end(), '/'));
    return slashes + (path.back() == '/' ? 0 : 1);
}

/// Where piece `index` (below the count) begins.
std::size_t pieceStart(std::string_view path, std::size_t index) {
    std::size_t at = 0;
    for (std::size_t i = 0; i < index; ++i)
        at = path.find('/', at) + 1;
    return at;
}

/// The text [begin, end) of the path with each "/" as "_".
std::string joinedPieces(std::string_view path, std::size_t begin, std::size_t end) {
    std::string result(path.substr(begin, end - begin));
    for (char& c : result)
        if (c == '/')
            c = '_';
    return result;
}

}  // namespace

std::string makeNameFromPathLevels(std::string_view path, int depth) {
    if (depth < 1)
        return std::string();
    const std::size_t count = countPieces(path);
    const std::size_t taken = static_cast<std::size_t>(depth) < count ? depth : count;
    if (taken == 0)
        return std::string();
    const std::size_t end = path.size() - (path.back() == '/' ? 1 : 0);
    return joinedPieces(path, pieceStart(path, count - taken), end);
}

bool makePartitionNameFromPath(std::string_view directory, int start, int stop, std::string& name) {
    if (start > stop) {
        name.clear();
        return true;
    }
    if (start < 0 || static_cast<std::size_t>(stop) >= countPieces(directory))
        return false;
    const std::size_t begin = pieceStart(directory, static_cast<std::size_t>(start));
    std::size_t end = directory.find('/', pieceStart(directory, static_cast<std::size_t>(stop)));
    if (end == std::string_view::npos)
        end = directory.size();
    name = joinedPieces(directory, begin, end);
    return true;
}

std::string makeTargetSymbolName(std::string_view directory, std::string_view name, int depth) {
    std::string result = makeNameFromPathLevels(directory, depth);
    result += '_';
    result += name;
    return result;
}

std::string makeVySymbolName(const std::string& targetSymbolName) {
    std::string result = targetSymbolName;
    for (char& c : result)
        if (c == '.')
            c = '_';
    return result;
}

bool isUsableNameComponent(const std::string& name) {
    if (name == "." || name == "..")
        return false;
    for (const char c : name) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (c == '/' || c == '\\' || u < 0x20 || u == 0x7f)
            return false;
    }
    return true;
}

std::string_view partitionRenameReason(std::string_view rename) {
    if (rename.empty())
        return "it is empty";
    if (rename == "." || rename == "..")
        return "it is \".\" or \"..\", which every later path reads as a directory";
    if (rename.find('/') != std::string_view::npos)
        return "it holds a \"/\", which every later path reads as a directory separator";
    const std::string_view reason = uncarriableNameReason(rename);
    if (!reason.empty())
        return reason;
    if (isDriveLikeName(rename))
        return "it begins with a letter and \":\", which the converters read as a drive";
    if (!NXmlPlatform::isXmlText(std::string(rename)))
        return "it is not UTF-8 text, which the symbol configuration cannot hold";
    return {};
}

namespace {

inline char vyByte(char c) { return c == '.' ? '_' : c; }

}  // namespace

bool sameVySymbolName(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (vyByte(a[i]) != vyByte(b[i]))
            return false;
    return true;
}

std::size_t hashVySymbolName(std::string_view name) {
    std::uint64_t hash = 14695981039346656037ull;
    for (const char c : name)
        hash = (hash ^ static_cast<unsigned char>(vyByte(c))) * 1099511628211ull;
    return static_cast<std::size_t>(hash ^ (hash >> 29));
}

fs::path getSymbolListsDir(const fs::path& dir) { return joinPath(dir, SYMBOL_LISTS_DIR); }

fs::path getSymbolsPartName(const fs::path& dir, int depth) {
    return joinPath(dir, SYMBOLS_DIR_PREFIX + std::to_string(depth));
}

std::string getSymbolListNameFromFile(const fs::path& file) {
    // A path ending in a separator names a directory: it has no file name.
    const std::string text = file.generic_string();
    if (text.empty() || text.back() == '/')
        return std::string();
    const std::string leaf = file.filename().string();
    boost::smatch match;
    if (boost::regex_match(leaf, match, SYMBOL_LIST_FILE_NAME))
        return match[1].str();
    return std::string();
}

bool isPathInList(const zon_common::symbol::CSymbolList& list, const std::string& path) {
    return list.hasPath(toUnquotedUnixPath(path));
}

bool isPathInList(const zon_common::symbol::CSymbolList& list, std::string_view directory,
                  std::string_view name) {
    // Asked once per symbol of a step: the joined path is never made.
    return list.hasPath(directory, name);
}

}  // namespace NComponent
