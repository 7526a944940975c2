/// How many directory levels tell the symbols of a library apart: the
/// unique path depth search, the deepest directory level, and the report of
/// the symbols that collide at each level.
#pragma once

#include "library/symbol_list.h"

#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace NOrb2RukHelpers {

/// One level of the unique path depth search.
struct TDepthLevelDuplicates {
    int level = 0;
    /// Symbols whose key an earlier symbol held already (k - 1 for a group of k).
    int duplicateCount = 0;
    /// Every symbol of a collision, its first holder included, as its
    /// position in the searched list, in the order of (directory, name) and
    /// each (directory, name) once.
    std::vector<std::uint32_t> duplicates;
};

/// (directory, name) of a symbol path as `CSymbolEntry::getDirectory` and
/// `getName` give them, as views into the path.
std::pair<std::string_view, std::string_view> splitSymbolPath(std::string_view path);

/// The result of the unique path depth search kept for the list it was
/// found for. The symbol steps of a translation search the list of one
/// component tree again and again; a search over a list of the same paths
/// in the same order gives the same records, and is answered from here.
///
/// A list is known again by its fingerprint: the number of its entries, the
/// bytes of their paths, and a keyed hash of 128 bits over every path with
/// its length, in order, whose key is drawn at random per process. Keeping
/// the paths themselves for an exact comparison would keep a copy of the
/// whole list for as long as the host runs; with the hash, two different
/// lists are taken for one with a chance of about 2^-128, and no choice of
/// paths can make that likelier, since the key is never seen outside.
///
/// The records are kept compactly (runs of consecutive list positions), up
/// to `recordBytes`; a list whose records take more keeps only its depth,
/// and a search that wants the records searches again.
class CKeptPathDepthSearch {
public:
    static const std::size_t KEPT_RECORD_BYTES = 1024 * 1024;

    explicit CKeptPathDepthSearch(std::size_t recordBytes = KEPT_RECORD_BYTES);
    ~CKeptPathDepthSearch();
    CKeptPathDepthSearch(const CKeptPathDepthSearch&) = delete;
    CKeptPathDepthSearch& operator=(const CKeptPathDepthSearch&) = delete;

    /// Whether the last search through it was answered from what it kept.
    bool lastAnswered() const;
    /// Drops what is kept.
    void clear();

    struct TState;
    TState& state() const { return *kept; }

private:
    std::unique_ptr<TState> kept;
};

/// The process's kept search of the symbol steps.
CKeptPathDepthSearch& pathDepthSearchCache();

/// The first level, from 1, at which no two symbols share the key "level
/// name of the directory" + "name"; one record per level tried is appended.
/// Where keys stay equal at every level (a directory "/lib/ab" with "c" and
/// "/lib/a" with "bc"), the search ends at the first level beyond the
/// largest piece count of a directory and returns it, its record holding
/// the collisions that remain. The search goes through `kept` (the
/// process's unless told), or searches every time when it is null.
int findUniqueSymbolPathDepth(std::list<TDepthLevelDuplicates>& levels,
                              const zon_common::symbol::CSymbolList& symbols,
                              CKeptPathDepthSearch* kept = &pathDepthSearchCache());
/// The depth alone, for a caller that would discard the records: a kept
/// search without its records answers it too.
int findUniqueSymbolPathDepth(const zon_common::symbol::CSymbolList& symbols,
                              CKeptPathDepthSearch* kept = &pathDepthSearchCache());

/// The number of "/" of a path in forward-slash form once every "//" was
/// made "/" (from the left, without overlap): the level of a directory.
int countDirectoryLevel(std::string_view path);

}  // namespace NOrb2RukHelpers

namespace NComponent {

/// find_symbol_path_depth(library, location map, library root): the unique
/// path depth of the library's symbols; -1 on failure.
int findSymbolPathDepth(const std::string& libraryName, const std::string& locationMapFile,
                        const std::string& libraryRoot);

/// find_symbol_max_path_depth(...): the largest directory level of a symbol,
/// 0 without symbols; -1 on failure.
int findSymbolMaxPathDepth(const std::string& libraryName, const std::string& locationMapFile,
                           const std::string& libraryRoot);

/// find_symbol_max_directory_level(...): the same as find_symbol_max_path_depth.
int findSymbolMaxDirectoryLevel(const std::string& libraryName, const std::string& locationMapFile,
                                const std::string& libraryRoot);

/// report_symbol_duplicates_from_path_depth(...): writes
/// "symbol_path_depth_report.txt" in the reports directory of the log
/// directory: both depths, then the collisions of every level tried,
/// deepest first.
bool reportSymbolDuplicatesFromPathDepth(const std::string& libraryName,
                                         const std::string& locationMapFile,
                                         const std::string& libraryRoot);

}  // namespace NComponent
