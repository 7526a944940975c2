#include "symbols/symbols_depth.h"

#include "platform/keyed_hash.h"
#include "platform/memory.h"
#include "runtime/layout.h"
#include "runtime/misc.h"
#include "runtime/step.h"
#include "symbols/symbols_names.h"
#include "symbols/symbols_source.h"

#include <boost/filesystem/operations.hpp>

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <limits>
#include <sstream>
#include <unordered_map>
#include <vector>

namespace fs = boost::filesystem;
using zon_common::symbol::CSymbolList;

namespace NOrb2RukHelpers {

std::pair<std::string_view, std::string_view> splitSymbolPath(std::string_view path) {
    const std::string_view::size_type slash = path.rfind('/');
    if (slash == std::string_view::npos)
        return {path, path};
    return {path.substr(0, slash), path.substr(slash + 1)};
}

namespace {

/// A symbol as the search sees it: its key at a level is the text of its
/// directory from the start of the level's first piece, each "/" taken as
/// "_", followed by its name (the pieces joined as `splitPathPieces` gives
/// them). A level only adds the text of one more piece on the left, so the
/// key is never copied: the symbol keeps where its key starts and the hash
/// of the key read from its end, which each level extends.
struct TSearchSymbol {
    std::string_view directory;
    std::string_view name;
    std::string_view pieces() const { return directory.substr(0, piecesSize); }
    std::uint64_t hash;        // FNV-1a of the key read backwards
    std::uint32_t piecesSize;  // the directory without a "/" that ends it
    std::uint32_t start;       // where the key starts in `pieces()`
    std::uint16_t taken;       // pieces in the key
    std::uint16_t count;       // pieces of the directory
};

constexpr std::uint64_t FNV_OFFSET = 14695981039346656037ull;
constexpr std::uint64_t FNV_PRIME = 1099511628211ull;

inline std::uint64_t mix(std::uint64_t hash, char c) {
    return (hash ^ static_cast<unsigned char>(c)) * FNV_PRIME;
}

TSearchSymbol makeSearchSymbol(std::string_view path) {
    const auto split = NOrb2RukHelpers::splitSymbolPath(path);
    TSearchSymbol symbol{split.first, split.second, FNV_OFFSET, 0, 0, 0, 0};
    // Splitting keeps an empty piece before every "/" but none after a
    // last one.
    std::string_view pieces = symbol.directory;
    if (!pieces.empty()) {
        if (pieces.back() == '/')
            pieces.remove_suffix(1);
        std::size_t slashes = 0;
        for (char c : pieces)
            slashes += c == '/';
        symbol.count = static_cast<std::uint16_t>(
            std::min<std::size_t>(slashes + 1, std::numeric_limits<std::uint16_t>::max()));
    }
    symbol.piecesSize = static_cast<std::uint32_t>(pieces.size());
    symbol.start = symbol.piecesSize;
    for (auto c = symbol.name.rbegin(); c != symbol.name.rend(); ++c)
        symbol.hash = mix(symbol.hash, *c);
    return symbol;
}

/// Takes one more piece into the key, if the directory has one.
void extendKey(TSearchSymbol& symbol) {
    if (symbol.taken >= symbol.count)
        return;
    std::size_t at = symbol.start;
    if (symbol.taken > 0) {
        --at;  // the "/" before the key, joined as "_"
        symbol.hash = mix(symbol.hash, '_');
    }
    const std::string_view pieces = symbol.pieces();
    while (at > 0 && pieces[at - 1] != '/') {
        --at;
        symbol.hash = mix(symbol.hash, pieces[at]);
    }
    symbol.start = static_cast<std::uint32_t>(at);
    ++symbol.taken;
}

bool sameKey(const TSearchSymbol& a, const TSearchSymbol& b) {
    const std::string_view aPieces = a.pieces().substr(a.start);
    const std::string_view bPieces = b.pieces().substr(b.start);
    if (aPieces.size() + a.name.size() != bPieces.size() + b.name.size())
        return false;
    const auto at = [](std::string_view pieces, std::string_view name, std::size_t i) {
        if (i < pieces.size())
            return pieces[i] == '/' ? '_' : pieces[i];
        return name[i - pieces.size()];
    };
    const std::size_t length = aPieces.size() + a.name.size();
    for (std::size_t i = 0; i < length; ++i)
        if (at(aPieces, a.name, i) != at(bPieces, b.name, i))
            return false;
    return true;
}

/// The positions of the symbols in the order of (directory, name). A list
/// holds the symbols of a directory next to each other: the runs of one
/// directory are ordered among themselves, and only the names of each
/// directory among theirs, so no comparison goes through the long common
/// beginning of every path and the cost per symbol does not grow with the
/// list.
std::vector<std::uint32_t> sortedOrder(const std::vector<TSearchSymbol>& search) {
    struct TRun {
        std::uint32_t begin, end;
    };
    std::vector<TRun> runs;
    for (std::size_t i = 0; i < search.size(); ++i) {
        if (runs.empty() || search[i].directory != search[runs.back().begin].directory)
            runs.push_back(TRun{static_cast<std::uint32_t>(i), static_cast<std::uint32_t>(i)});
        runs.back().end = static_cast<std::uint32_t>(i + 1);
    }
    std::sort(runs.begin(), runs.end(), [&search](const TRun& a, const TRun& b) {
        return search[a.begin].directory < search[b.begin].directory;
    });
    std::vector<std::uint32_t> order;
    order.reserve(search.size());
    for (std::size_t r = 0; r < runs.size();) {
        // The runs of one directory form one group, sorted by name.
        const std::size_t first = order.size();
        const std::string_view directory = search[runs[r].begin].directory;
        for (; r < runs.size() && search[runs[r].begin].directory == directory; ++r)
            for (std::uint32_t i = runs[r].begin; i < runs[r].end; ++i)
                order.push_back(i);
        std::sort(order.begin() + first, order.end(), [&search](std::uint32_t a, std::uint32_t b) {
            return search[a].name < search[b].name;
        });
    }
    return order;
}

/// The search itself, every time.
int searchPathDepth(std::list<TDepthLevelDuplicates>& levels, const CSymbolList& symbols) {
    std::vector<TSearchSymbol> search;
    search.reserve(symbols.size());
    std::size_t mostPieces = 0;
    for (const zon_common::symbol::CSymbolEntry& entry : symbols) {
        search.push_back(makeSearchSymbol(entry.getPathView()));
        mostPieces = std::max<std::size_t>(mostPieces, search.back().count);
    }
    // An open table of symbol positions (plus one; none is empty), at most
    // half full.
    std::size_t capacity = 16;
    while (capacity < 2 * search.size())
        capacity *= 2;
    std::vector<std::uint32_t> table;
    std::vector<char> marked;
    // The symbols in the order of (directory, name), sorted once at the
    // first collision; every level reports its symbols in that order.
    std::vector<std::uint32_t> order;
    for (int level = 1;; ++level) {
        TDepthLevelDuplicates record;
        record.level = level;
        table.assign(capacity, 0);
        marked.assign(search.size(), 0);
        for (std::size_t i = 0; i < search.size(); ++i) {
            TSearchSymbol& symbol = search[i];
            extendKey(symbol);
            std::size_t slot = symbol.hash & (capacity - 1);
            for (; table[slot] != 0; slot = (slot + 1) & (capacity - 1)) {
                const std::uint32_t holder = table[slot] - 1;
                if (search[holder].hash == symbol.hash && sameKey(search[holder], symbol))
                    break;
            }
            if (table[slot] == 0) {
                table[slot] = static_cast<std::uint32_t>(i + 1);
                continue;
            }
            ++record.duplicateCount;
            marked[table[slot] - 1] = 1;
            marked[i] = 1;
        }
        if (record.duplicateCount != 0) {
            if (order.empty())
                order = sortedOrder(search);
            const TSearchSymbol* last = nullptr;
            for (const std::uint32_t i : order) {
                if (!marked[i])
                    continue;
                if (last && last->directory == search[i].directory && last->name == search[i].name)
                    continue;
                last = &search[i];
                record.duplicates.push_back(i);
            }
        }
        const bool collided = record.duplicateCount != 0;
        levels.push_back(std::move(record));
        // Beyond the longest directory every key stays what it was: a
        // collision left there is one no depth can resolve.
        if (!collided || static_cast<std::size_t>(level) > mostPieces)
            return level;
    }
}

}  // namespace

namespace {

/// What tells a list from another: its entries, the bytes of their paths,
/// and the keyed hash over every path with its length, in order (the
/// lengths make the text of the paths one that no other list gives).
struct TListFingerprint {
    std::uint64_t entries = 0;
    std::uint64_t bytes = 0;
    NPlatform::CKeyedHash::TValue hash;
    bool operator==(const TListFingerprint& other) const {
        return entries == other.entries && bytes == other.bytes && hash == other.hash;
    }
};

TListFingerprint fingerprintOf(const CSymbolList& symbols) {
    NPlatform::CKeyedHash hash(NPlatform::randomHashKey());
    TListFingerprint fingerprint;
    for (const zon_common::symbol::CSymbolEntry& entry : symbols) {
        const std::string_view path = entry.getPathView();
        hash.addNumber(path.size());
        hash.add(path);
        fingerprint.bytes += path.size();
        ++fingerprint.entries;
    }
    fingerprint.hash = hash.finish();
    return fingerprint;
}

void putNumber(std::vector<unsigned char>& out, std::uint64_t value) {
    for (; value >= 0x80; value >>= 7)
        out.push_back(static_cast<unsigned char>(value | 0x80));
    out.push_back(static_cast<unsigned char>(value));
}

std::uint64_t takeNumber(const unsigned char*& in) {
    std::uint64_t value = 0;
    for (int shift = 0;; shift += 7) {
        const unsigned char byte = *in++;
        value |= static_cast<std::uint64_t>(byte & 0x7f) << shift;
        if (!(byte & 0x80))
            return value;
    }
}

}  // namespace

struct CKeptPathDepthSearch::TState {
    struct TLevel {
        int level;
        int duplicateCount;
        std::size_t symbols;  // positions in `duplicates`
    };

    explicit TState(std::size_t recordBytes_) : recordBytes(recordBytes_) {}

    const std::size_t recordBytes;
    mutable std::mutex mutex;
    bool valid = false;
    bool withRecords = false;
    TListFingerprint fingerprint;
    int depth = 0;
    std::vector<TLevel> levels;
    // Per level its positions as runs of consecutive ones: the start's
    // distance from the end of the run before (as a signed number, its sign
    // in the lowest bit), then the run's length. The symbols of a colliding
    // level are mostly neighbours in the list, so a level takes a few bytes
    // where its positions would take four each.
    std::vector<unsigned char> duplicates;
    bool lastAnswered = false;

    void keep(const TListFingerprint& list, int found,
              const std::list<TDepthLevelDuplicates>& records) {
        std::vector<TLevel> keptLevels;
        std::vector<unsigned char> keptDuplicates;
        bool complete = true;
        for (const TDepthLevelDuplicates& record : records) {
            keptLevels.push_back(
                TLevel{record.level, record.duplicateCount, record.duplicates.size()});
            std::int64_t end = 0;
            for (std::size_t i = 0; i < record.duplicates.size();) {
                const std::int64_t start = record.duplicates[i];
                std::size_t length = 1;
                while (i + length < record.duplicates.size() &&
                       record.duplicates[i + length] == start + static_cast<std::int64_t>(length))
                    ++length;
                const std::int64_t distance = start - end;
                putNumber(keptDuplicates, distance < 0
                                              ? (static_cast<std::uint64_t>(-distance) << 1) | 1
                                              : static_cast<std::uint64_t>(distance) << 1);
                putNumber(keptDuplicates, length);
                end = start + static_cast<std::int64_t>(length);
                i += length;
            }
            if (keptDuplicates.size() > recordBytes) {
                complete = false;
                break;
            }
        }
        if (!complete) {
            keptLevels.clear();
            keptDuplicates.clear();
        }
        keptLevels.shrink_to_fit();
        keptDuplicates.shrink_to_fit();
        const std::lock_guard<std::mutex> lock(mutex);
        valid = true;
        withRecords = complete;
        fingerprint = list;
        depth = found;
        levels.swap(keptLevels);
        duplicates.swap(keptDuplicates);
    }

    void answer(std::list<TDepthLevelDuplicates>& records) const {
        const unsigned char* in = duplicates.data();
        for (const TLevel& level : levels) {
            TDepthLevelDuplicates record;
            record.level = level.level;
            record.duplicateCount = level.duplicateCount;
            record.duplicates.reserve(level.symbols);
            std::int64_t end = 0;
            while (record.duplicates.size() < level.symbols) {
                const std::uint64_t coded = takeNumber(in);
                const std::int64_t distance = (coded & 1) ? -static_cast<std::int64_t>(coded >> 1)
                                                          : static_cast<std::int64_t>(coded >> 1);
                const std::uint64_t length = takeNumber(in);
                const std::int64_t start = end + distance;
                for (std::uint64_t k = 0; k < length; ++k)
                    record.duplicates.push_back(static_cast<std::uint32_t>(start + k));
                end = start + static_cast<std::int64_t>(length);
            }
            records.push_back(std::move(record));
        }
    }
};

CKeptPathDepthSearch::CKeptPathDepthSearch(std::size_t recordBytes)
    : kept(std::make_unique<TState>(recordBytes)) {}

CKeptPathDepthSearch::~CKeptPathDepthSearch() = default;

bool CKeptPathDepthSearch::lastAnswered() const {
    const std::lock_guard<std::mutex> lock(kept->mutex);
    return kept->lastAnswered;
}

void CKeptPathDepthSearch::clear() {
    const std::lock_guard<std::mutex> lock(kept->mutex);
    kept->valid = kept->withRecords = kept->lastAnswered = false;
    std::vector<TState::TLevel>().swap(kept->levels);
    std::vector<unsigned char>().swap(kept->duplicates);
}

CKeptPathDepthSearch& pathDepthSearchCache() {
    static CKeptPathDepthSearch instance;
    return instance;
}

int findUniqueSymbolPathDepth(std::list<TDepthLevelDuplicates>& levels, const CSymbolList& symbols,
                              CKeptPathDepthSearch* kept) {
    if (!kept)
        return searchPathDepth(levels, symbols);
    CKeptPathDepthSearch::TState& state = kept->state();
    const TListFingerprint fingerprint = fingerprintOf(symbols);
    {
        const std::lock_guard<std::mutex> lock(state.mutex);
        state.lastAnswered = state.valid && state.withRecords && state.fingerprint == fingerprint;
        if (state.lastAnswered) {
            state.answer(levels);
            return state.depth;
        }
    }
    std::list<TDepthLevelDuplicates> found;
    const int depth = searchPathDepth(found, symbols);
    state.keep(fingerprint, depth, found);
    levels.splice(levels.end(), found);
    return depth;
}

int findUniqueSymbolPathDepth(const CSymbolList& symbols, CKeptPathDepthSearch* kept) {
    if (kept) {
        CKeptPathDepthSearch::TState& state = kept->state();
        const TListFingerprint fingerprint = fingerprintOf(symbols);
        {
            const std::lock_guard<std::mutex> lock(state.mutex);
            state.lastAnswered = state.valid && state.fingerprint == fingerprint;
            if (state.lastAnswered)
                return state.depth;
        }
        std::list<TDepthLevelDuplicates> found;
        const int depth = searchPathDepth(found, symbols);
        state.keep(fingerprint, depth, found);
        return depth;
    }
    std::list<TDepthLevelDuplicates> found;
    return searchPathDepth(found, symbols);
}

int countDirectoryLevel(std::string_view path) {
    // A backslash counts as the "/" it stands for, without a forward copy
    // of the path: the maximal depth asks this of every symbol.
    const auto isSlash = [](char c) { return c == '/' || c == '\\'; };
    int slashes = 0;
    for (std::size_t i = 0; i < path.size(); ++i) {
        if (!isSlash(path[i]))
            continue;
        ++slashes;
        if (i + 1 < path.size() && isSlash(path[i + 1]))
            ++i;  // "//" counts once; the next character starts afresh
    }
    return slashes;
}

}  // namespace NOrb2RukHelpers

namespace NComponent {

namespace {

struct TFinderMessages {
    const char* opening;
    const char* noConfig;
    const char* noNeutral;
    const char* noList;
    const char* noComps;
};

const TFinderMessages PATH_DEPTH{
    "Looking for symbol path depth.",
    "Looking for symbol path depth: cannot obtain path to the configuration directory.",
    "Looking for symbol path depth: cannot obtain path to the neutral directory: ",
    "Looking for symbol path depth: cannot merge symbol lists",
    "Looking for symbol path depth: components directory of the library does not exist, so the "
    "depth is not known: "};
const TFinderMessages MAX_PATH_DEPTH{
    "Looking for symbol max path depth.",
    "Looking for symbol max path depth: cannot obtain path to the configuration directory.",
    "Looking for symbol max path depth: cannot obtain path to the neutral directory: ",
    "Looking for symbol max path depth: cannot merge symbol lists",
    "Looking for symbol max path depth: components directory of the library does not exist, so "
    "the depth is not known: "};

/// The directory of a symbol path as `CSymbolEntry::getDirectory` gives it
/// (the whole path without a "/"), without its copies.
std::string_view directoryOf(std::string_view path) {
    const std::string_view::size_type slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(0, slash);
}

/// The report's collisions without the list they were found in: every
/// directory once, the names in one text, and per level the symbols as
/// numbers into those. A large library collides at its lower levels in
/// nearly every symbol, so the text of the report would be several times
/// the size of this.
class TCollisions {
public:
    void take(const CSymbolList& list,
              const std::list<NOrb2RukHelpers::TDepthLevelDuplicates>& found) {
        std::vector<std::string_view> paths;
        paths.reserve(list.size());
        for (const zon_common::symbol::CSymbolEntry& entry : list)
            paths.push_back(entry.getPathView());
        constexpr std::uint32_t NONE = std::numeric_limits<std::uint32_t>::max();
        std::vector<std::uint32_t> numbers(paths.size(), NONE);  // list position to symbol
        std::unordered_map<std::string_view, std::uint32_t> directoryNumbers;
        for (const NOrb2RukHelpers::TDepthLevelDuplicates& atLevel : found) {
            TLevel level{atLevel.level, atLevel.duplicateCount, {}};
            level.symbols.reserve(atLevel.duplicates.size());
            for (const std::uint32_t position : atLevel.duplicates) {
                std::uint32_t& number = numbers[position];
                if (number == NONE) {
                    const auto split = NOrb2RukHelpers::splitSymbolPath(paths[position]);
                    const auto directory = directoryNumbers.emplace(
                        split.first, static_cast<std::uint32_t>(directories.size()));
                    if (directory.second)
                        directories.emplace_back(split.first);
                    number = static_cast<std::uint32_t>(symbols.size());
                    symbols.push_back(TSymbol{directory.first->second,
                                              static_cast<std::uint32_t>(names.size()),
                                              static_cast<std::uint32_t>(split.second.size())});
                    names.append(split.second);
                }
                level.symbols.push_back(number);
            }
            levels.push_back(std::move(level));
        }
    }

    /// Every level tried, deepest first: its count, then its symbols.
    void write(std::ostream& out) const {
        for (auto level = levels.rbegin(); level != levels.rend(); ++level) {
            out << "Path depth: " << level->number << " - " << level->duplicateCount
                << " duplicates found.\n";
            for (const std::uint32_t number : level->symbols) {
                const TSymbol& symbol = symbols[number];
                zon_common::log4zon::writeShown(out, directories[symbol.directory]);
                out << '\t';
                zon_common::log4zon::writeShown(
                    out, std::string_view(names.data() + symbol.nameBegin, symbol.nameSize));
                out << '\n';
            }
            out << "\n";
        }
    }

private:
    struct TSymbol {
        std::uint32_t directory, nameBegin, nameSize;
    };
    struct TLevel {
        int number;
        int duplicateCount;
        std::vector<std::uint32_t> symbols;
    };
    std::vector<std::string> directories;
    std::string names;
    std::vector<TSymbol> symbols;
    std::vector<TLevel> levels;
};

/// The common beginning of both finders, then `measure` over the built
/// symbol list; -1 on every failure.
template <class Measure>
int runFinder(const TFinderMessages& messages, const std::string& libraryName,
              const std::string& locationMapFile, const std::string& libraryRoot, Measure measure) {
    CStep step;
    if (!step.start() || !step.requireWdir() || !step.requireLibLoc())
        return -1;
    step.open();
    step.debugPrivate(messages.opening);
    if (getConfigDir(step.host()).empty()) {
        step.error(messages.noConfig);
        return -1;
    }
    std::string neutralDir;
    if (!step.neutralDirName(neutralDir, messages.noNeutral))
        return -1;
    const std::string compsDir =
        NOrb2RukHelpers::getCompsDir(libraryName, locationMapFile, libraryRoot);
    if (compsDir.empty() || !NPlatform::isDirectoryPath(toPath(compsDir))) {
        // -1 is an answer a report prints: the user learns here why.
        step.warn(messages.noComps + libraryName);
        return -1;
    }
    int measured = -1;
    {
        CSymbolList list(&step.logger());
        if (!NOrb2RukHelpers::buildSymbolListAux(list, libraryName, locationMapFile, libraryRoot)) {
            step.error(messages.noList);
            return -1;
        }
        // What the walk held besides the list goes back before the search
        // adds its own: freed pieces the allocator kept would stay resident
        // beside it.
        NPlatform::releaseFreedMemory();
        measured = measure(list);
    }
    // The list's memory stays with the allocator: where the report runs the
    // finder, the next list is made of the same pieces, which would
    // otherwise be given back and taken again page by page. The call's end
    // gives it back.
    return measured;
}

}  // namespace

int findSymbolPathDepth(const std::string& libraryName, const std::string& locationMapFile,
                        const std::string& libraryRoot) {
    return runFinder(
        PATH_DEPTH, libraryName, locationMapFile, libraryRoot,
        [](const CSymbolList& list) { return NOrb2RukHelpers::findUniqueSymbolPathDepth(list); });
}

int findSymbolMaxPathDepth(const std::string& libraryName, const std::string& locationMapFile,
                           const std::string& libraryRoot) {
    return runFinder(MAX_PATH_DEPTH, libraryName, locationMapFile, libraryRoot,
                     [](const CSymbolList& list) {
                         int deepest = 0;
                         for (const zon_common::symbol::CSymbolEntry& entry : list)
                             deepest = std::max(deepest, NOrb2RukHelpers::countDirectoryLevel(
                                                             directoryOf(entry.getPathView())));
                         return deepest;
                     });
}

int findSymbolMaxDirectoryLevel(const std::string& libraryName, const std::string& locationMapFile,
                                const std::string& libraryRoot) {
    return findSymbolMaxPathDepth(libraryName, locationMapFile, libraryRoot);
}

bool reportSymbolDuplicatesFromPathDepth(const std::string& libraryName,
                                         const std::string& locationMapFile,
                                         const std::string& libraryRoot) {
    const std::string prefix = "Reporting symbol duplicates from path depth";
    CStep step;
    if (!step.start() || !step.requireWdir() || !step.requireLibLoc())
        return false;
    step.open();
    std::string logDir;
    if (!step.logDirName(logDir, prefix + ": cannot obtain "
                                          "path to the log directory."))
        return false;
    // The collisions of every level, taken out of this step's list before
    // the finders run, so that the list is gone before each of them builds
    // its own.
    TCollisions collisions;
    {
        CSymbolList list(&step.logger());
        if (!NOrb2RukHelpers::buildSymbolListAux(list, libraryName, locationMapFile, libraryRoot)) {
            step.error(prefix + ": cannot merge symbol lists");
            return false;
        }
        NPlatform::releaseFreedMemory();
        std::list<NOrb2RukHelpers::TDepthLevelDuplicates> levels;
        NOrb2RukHelpers::findUniqueSymbolPathDepth(levels, list);
        collisions.take(list, levels);
    }
    // The finders' lists are made of the pieces this list leaves; what is
    // left at the end goes back as the call returns.

    const fs::path reportsDir =
        joinPath(joinPath(toPath(getWdir(step.host())), logDir), REPORTS_DIR);
    const fs::path file = joinPath(reportsDir, PATH_DEPTH_REPORT);
    const std::string cannotOpen =
        prefix + ": cannot open report file for writing:" + NPlatform::nativeString(file);
    // The reports directory belongs to the working directory; without it
    // there is nothing to write into, and the finders need not run.
    if (!NPlatform::isDirectoryPath(reportsDir)) {
        step.error(cannotOpen);
        return false;
    }
    std::ostringstream head;
    head << "Default path depth: " << findSymbolPathDepth(libraryName, locationMapFile, libraryRoot)
         << "\n";
    head << "Maximal path depth: "
         << findSymbolMaxPathDepth(libraryName, locationMapFile, libraryRoot) << "\n";
    head << "\n";
    // Written through a file beside it and renamed: a report that cannot be
    // written whole fails the step and leaves the previous one in place.
    boost::system::error_code writeError;
    bool opened = false;
    const bool written = NPlatform::writeFileReplacing(
        file,
        [&head, &collisions, &opened](std::ostream& out) {
            opened = true;
            out << head.str();
            collisions.write(out);
            return static_cast<bool>(out);
        },
        &writeError);
    if (!written) {
        if (opened)
            ORB_STEP_ERROR(step, prefix << ": cannot write report "
                                           "file: "
                                        << NPlatform::nativeString(file) << ". "
                                        << NPlatform::formatSystemError(writeError, true));
        else
            step.error(cannotOpen);
        return false;
    }
    return true;
}

}  // namespace NComponent
