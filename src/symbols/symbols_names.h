/// How the symbol steps name things from a symbol's directory and the path
/// levels: partition names, level names, target symbol names, the symbol
/// list and neutral symbol directories, and the symbol path lookup.
#pragma once

#include "library/symbol_list.h"

#include <boost/filesystem/path.hpp>

#include <cstddef>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace NComponent {

/// The pieces of a path split at every "/": an empty piece before a leading
/// "/" and between two adjacent slashes, none after a trailing "/", none at
/// all for an empty text.
std::vector<std::string> splitPathPieces(const std::string& path);

/// The last `depth` pieces of `path` joined with "_"; "" for a depth below 1.
/// A depth beyond the piece count takes all pieces: the steps pass the
/// configured depth unchecked, and a deeper level can name nothing more.
std::string makeNameFromPathLevels(std::string_view path, int depth);

/// The partition name of a directory: its pieces `start` to `stop` joined
/// with "_" ("" when start is greater than stop). False, with `name`
/// untouched, when a number from start to stop is not below the piece count.
bool makePartitionNameFromPath(std::string_view directory, int start, int stop, std::string& name);

/// The level name of the directory for `depth`, "_" and the symbol name.
std::string makeTargetSymbolName(std::string_view directory, std::string_view name, int depth);

/// The target symbol name as the target library names a symbol: every "."
/// turned into "_".
std::string makeVySymbolName(const std::string& targetSymbolName);

/// True when a derived name (partition name, level name, target symbol
/// name, rename) may stand as one component of a path: no "/" or "\",
/// no control character, not "." or "..". The empty name passes: joining it
/// adds nothing; callers that need a name of their own test that themselves.
bool isUsableNameComponent(const std::string& name);

/// Why a partition rename cannot name a partition; empty when it can. A
/// rename names a list file, a partition directory of the target library
/// and a line of the converters' partition lists: it is not empty, not "."
/// or "..", holds no separator of either kind, no double quote and no
/// control character, and does not begin like a drive ("<letter>:"), which
/// the target library's converter would read as one and refuse the whole
/// list for.
std::string_view partitionRenameReason(std::string_view rename);

/// The VY form of two target symbol names is the same: they are equal once
/// every "." is taken as "_" (see `makeVySymbolName`).
bool sameVySymbolName(std::string_view a, std::string_view b);

/// A hash of the VY form of a target symbol name: names that
/// `sameVySymbolName` takes for one have the same hash.
std::size_t hashVySymbolName(std::string_view name);

/// `dir` joined with "symbol_lists".
boost::filesystem::path getSymbolListsDir(const boost::filesystem::path& dir);

/// `dir` joined with "symbols_" and the depth in decimal.
boost::filesystem::path getSymbolsPartName(const boost::filesystem::path& dir, int depth);

/// "<name>" of a file called "<name>.sym_list.caf"; "" for any other name.
std::string getSymbolListNameFromFile(const boost::filesystem::path& file);

/// Whether an entry of the list has exactly this symbol path (quotes removed,
/// backslashes made forward slashes first; case counts).
bool isPathInList(const zon_common::symbol::CSymbolList& list, const std::string& path);
/// The same for directory "/" name, also when one of them is empty.
bool isPathInList(const zon_common::symbol::CSymbolList& list, std::string_view directory,
                  std::string_view name);

}  // namespace NComponent

namespace NMisc {

/// Whether `map` holds `key`.
template <class T>
bool contains(const std::map<std::string, T>& map, const std::string& key) {
    return map.find(key) != map.end();
}

}  // namespace NMisc
