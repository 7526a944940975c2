/// Symbol lists: per source symbol, the catalog uses, pin maps and name
/// postfix kept as a keyword tree; the list with its merge, and the
/// iteration over the symbol slots of an entry.
#pragma once

#include "library/jxf.h"
#include "runtime/log4zon.h"

#include <cstddef>
#include <cstdint>
#include <istream>
#include <iterator>
#include <list>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

namespace zon_common {
namespace symbol {
class CSymbolEntry;
}  // namespace symbol
}  // namespace zon_common

namespace NComponent {
class CJxfSymbolIterator;
void addJxfSymbol(zon_common::symbol::CSymbolEntry& entry, const CJxfSymbolIterator& iterator,
                  const std::string& postfix);
}  // namespace NComponent

namespace zon_common {
namespace symbol {

/// A keyword of the symbol list tree with the level it stands at.
struct TSymbolListKeyword {
    int level;
    std::string keyword;
};

extern const TSymbolListKeyword QO_SYMBOL_PATH;  // 1: path of the source symbol
extern const TSymbolListKeyword CATALOG;         // 2
extern const TSymbolListKeyword TVX_PART;        // 3
extern const TSymbolListKeyword TVX_COMP;        // 4
extern const TSymbolListKeyword TVX_SYMBOL;      // 5
extern const TSymbolListKeyword LOGIC_PIN_MAP;   // 6, no value
extern const TSymbolListKeyword NAME_POSTFIX;    // 6
extern const TSymbolListKeyword QO_PIN;          // 7
extern const TSymbolListKeyword VY_PIN;          // 7

/// One entry: a QO_SYMBOL_PATH tree owned by the entry, or no tree at all.
class CSymbolEntry {
public:
    /// An empty path gives an entry without tree; otherwise the path with its
    /// quotes removed and forward slashes, a run of slashes as one: the
    /// pieces of a symbol path are its levels and partitions, so "lib//x"
    /// of a location map ending in "/" must not add an empty one.
    CSymbolEntry(log4zon::ILogger* logger, const std::string& path);
    /// An entry without tree when either is empty; otherwise directory "/"
    /// name, cleaned as above.
    CSymbolEntry(log4zon::ILogger* logger, const std::string& directory, const std::string& name);
    /// The path of a symbol found in a directory listing, kept byte for byte:
    /// a quote or a backslash there is part of a name, and taking it away
    /// would name another file; only a run of slashes, which no name holds,
    /// is written as one (an empty path gives an entry without tree).
    static CSymbolEntry listed(log4zon::ILogger* logger, std::string_view path);
    /// Takes over a detached QO_SYMBOL_PATH node (none gives an entry without tree).
    static CSymbolEntry adopt(log4zon::ILogger* logger, JXFHandler::JXFNode* root);

    CSymbolEntry(const CSymbolEntry& other);
    CSymbolEntry(CSymbolEntry&& other) noexcept;
    CSymbolEntry& operator=(const CSymbolEntry& other);
    CSymbolEntry& operator=(CSymbolEntry&& other) noexcept;
    ~CSymbolEntry();

    std::string getPath() const;
    /// The path as the tree holds it, valid while the entry is unchanged and
    /// in place: for a pass over a whole list without a copy per entry.
    std::string_view getPathView() const;
    std::string getDirectory() const;
    std::string getName() const;

    /// The tree for changes of the caller's own.
    JXFHandler::JXFNode* getRoot();
    const JXFHandler::JXFNode* getRoot() const { return root; }
    log4zon::ILogger* getLogger() const { return logger; }

    // A name matches a node with a value whose first value equals it, and
    // "*" matches any node with a value. Each level takes the first match
    // below the node found for the level above. The constant searches answer
    // from an index on wide nodes; the others hand out nodes for changing.
    const JXFHandler::JXFNode* findCatalog(const std::string& catalog) const;
    const JXFHandler::JXFNode* findPart(const std::string& catalog, const std::string& part) const;
    const JXFHandler::JXFNode* findComp(const std::string& catalog, const std::string& part,
                                        const std::string& comp) const;
    const JXFHandler::JXFNode* findSymbol(const std::string& catalog, const std::string& part,
                                          const std::string& comp, const std::string& symbol) const;
    /// The first LOGIC_PIN_MAP of the symbol with a QO_PIN child matching `qoPin`.
    const JXFHandler::JXFNode* findLogicPinMap(const std::string& catalog, const std::string& part,
                                               const std::string& comp, const std::string& symbol,
                                               const std::string& qoPin) const;
    JXFHandler::JXFNode* findCatalog(const std::string& catalog);
    JXFHandler::JXFNode* findPart(const std::string& catalog, const std::string& part);
    JXFHandler::JXFNode* findComp(const std::string& catalog, const std::string& part,
                                  const std::string& comp);
    JXFHandler::JXFNode* findSymbol(const std::string& catalog, const std::string& part,
                                    const std::string& comp, const std::string& symbol);
    JXFHandler::JXFNode* findLogicPinMap(const std::string& catalog, const std::string& part,
                                         const std::string& comp, const std::string& symbol,
                                         const std::string& qoPin);

    /// Finds or creates the chain CATALOG, TVX_PART, TVX_COMP, TVX_SYMBOL.
    void addSymbol(const std::string& catalog, const std::string& part, const std::string& comp,
                   const std::string& symbol);
    /// Finds or creates the chain and sets the VY pin of the QO pin's map.
    void addPinMapping(const std::string& catalog, const std::string& part, const std::string& comp,
                       const std::string& symbol, const std::string& qoPin,
                       const std::string& vyPin);
    /// Takes over `other`: a different path replaces this entry's tree by a
    /// copy of the other's; the same path joins the other's chains into this
    /// tree, its pin maps replacing those of the same QO pin.
    void merge(const CSymbolEntry& other);

    /// A loaded top-level node is an entry when it is a QO_SYMBOL_PATH node
    /// whose path holds a "/".
    static bool checkSymbolPath(const JXFHandler::JXFNode* root);

private:
    friend void NComponent::addJxfSymbol(CSymbolEntry& entry,
                                         const NComponent::CJxfSymbolIterator& iterator,
                                         const std::string& postfix);
    class CChainIndex;

    CSymbolEntry(log4zon::ILogger* logger, JXFHandler::JXFNode* root);

    /// The first child of `parent` with the keyword matching `name`.
    JXFHandler::JXFNode* findChild(const JXFHandler::JXFNode* parent, const std::string& keyword,
                                   const std::string& name, bool indexed) const;
    /// The node of the first `depth` names (catalog, part, comp, symbol).
    JXFHandler::JXFNode* locate(const std::string* const names[4], int depth, bool indexed) const;
    JXFHandler::JXFNode* locatePinMap(const std::string* const names[4], const std::string& qoPin,
                                      bool indexed) const;
    /// The symbol node of the chain, made where missing; none without tree.
    JXFHandler::JXFNode* ensureSymbol(const std::string& catalog, const std::string& part,
                                      const std::string& comp, const std::string& symbol);
    /// Nodes are handed out for changing: the index can no longer be trusted.
    void dropIndex() const;
    /// The pin maps of the other entry's symbol node into `target`, the
    /// same slot of this tree (`names`).
    void mergePinMaps(JXFHandler::JXFNode* target, const JXFHandler::JXFNode* otherSymbol,
                      const std::string* const names[4]);
    /// The other entry's chain of `slot`, missing here, joined into this tree.
    void joinChain(const NComponent::CJxfSymbolIterator& slot, const std::string* const names[4]);

    JXFHandler::JXFNode* root = nullptr;
    log4zon::ILogger* logger = nullptr;
    // Wide chain nodes (a symbol used by thousands of parts) are searched
    // through a first-match index by value. It follows the children that the
    // entry's own operations append, and it is dropped whenever a node is
    // handed out that the caller may change.
    mutable std::unique_ptr<CChainIndex> chainIndex;
};

/// An ordered list of entries. An index by symbol path keeps `addEntry` from
/// walking the whole list; the entries are handed out read-only so that no
/// path can change behind the index's back.
class CSymbolList {
public:
    using const_iterator = std::list<CSymbolEntry>::const_iterator;

    explicit CSymbolList(log4zon::ILogger* logger);
    CSymbolList(const CSymbolList& other);
    CSymbolList(CSymbolList&& other) = default;
    CSymbolList& operator=(const CSymbolList& other);
    CSymbolList& operator=(CSymbolList&& other) = default;

    log4zon::ILogger* getLogger() const { return logger; }

    const std::list<CSymbolEntry>& getEntries() const { return entries; }
    const_iterator begin() const { return entries.begin(); }
    const_iterator end() const { return entries.end(); }
    std::size_t size() const { return entries.size(); }
    bool empty() const { return entries.empty(); }

    /// Parses keyword text and appends one entry per top-level QO_SYMBOL_PATH
    /// node, in order and without merging, a run of slashes in its path read
    /// as one; false when the text does not parse.
    bool load(std::istream& in);
    /// Writes every entry with a tree. An entry holding a line break in a
    /// keyword or value is reported and left out. Always true.
    bool write(std::ostream& out) const;

    /// Merges the entry into the first entry of the same path, or appends a
    /// copy of it.
    void addEntry(const CSymbolEntry& entry);
    /// The same with the entry taken over: merged into the first entry of its
    /// path, or appended as it is (with its logger). The entry it went into.
    const CSymbolEntry& addEntry(CSymbolEntry&& entry);
    /// Hands out every entry for the caller to take apart, the list left
    /// empty: a step that moves a large list's entries elsewhere holds each
    /// of them once.
    std::list<CSymbolEntry> takeEntries();
    void addEntries(const CSymbolList& other);
    void addEntries(const std::list<CSymbolEntry>& other);

    /// Replaces the content by one entry per path of the range (quotes
    /// removed, forward slashes), added in order with `addEntry`; an empty
    /// path gives an entry without tree.
    template <class Iterator>
    void assign(Iterator first, Iterator last) {
        clear();
        // Sized once where the range can tell: a growing index holds its
        // old table beside the new one at every doubling.
        if constexpr (std::is_base_of_v<std::forward_iterator_tag,
                                        typename std::iterator_traits<Iterator>::iterator_category>)
            index.reserve(static_cast<std::size_t>(std::distance(first, last)));
        for (; first != last; ++first)
            addEntry(CSymbolEntry(logger, std::string(*first)));
    }
    /// The same with the paths of a directory listing, kept as listed.
    template <class Iterator>
    void assignListed(Iterator first, Iterator last) {
        assignListed(first, last, [](const auto&) {});
    }
    /// The same, handing each path to `taken` once its entry holds a copy of
    /// it: a caller may give the path's memory back there, so that a large
    /// listing and the list made of it do not stand side by side.
    template <class Iterator, class Taken>
    void assignListed(Iterator first, Iterator last, Taken taken) {
        clear();
        if constexpr (std::is_base_of_v<
                          std::forward_iterator_tag,
                          typename std::iterator_traits<Iterator>::iterator_category>) {
            index.reserve(static_cast<std::size_t>(std::distance(first, last)));
            // The index of a large list is far larger than the cache: the
            // slot of a path some entries on is fetched ahead, so that
            // adding it does not wait for it; its hash is kept for then.
            std::size_t hashes[PREFETCH_DISTANCE];
            Iterator ahead = first;
            for (std::size_t i = 0; i < PREFETCH_DISTANCE && ahead != last; ++i, ++ahead)
                hashes[i] = index.prefetch(std::string_view(*ahead));
            for (std::size_t at = 0; first != last; ++first, ++at) {
                const std::string_view path(*first);
                const std::size_t hash = hashes[at % PREFETCH_DISTANCE];
                if (ahead != last) {
                    hashes[at % PREFETCH_DISTANCE] = index.prefetch(std::string_view(*ahead));
                    ++ahead;
                }
                addListed(CSymbolEntry::listed(logger, path), path, hash);
                taken(*first);
            }
        } else {
            for (; first != last; ++first) {
                addEntry(CSymbolEntry::listed(logger, std::string_view(*first)));
                taken(*first);
            }
        }
    }
    /// Adds the symbol directory "/" name (no tree when either is empty).
    /// Always true.
    bool add(const std::string& directory, const std::string& name);
    /// Whether an entry has exactly this symbol path; from the index, so a
    /// look-up per symbol keeps a step over two lists linear.
    bool hasPath(const std::string& path) const {
        ensureIndex();
        return index.find(path) != nullptr;
    }
    /// Whether an entry has the path directory "/" name, both with their
    /// quotes removed and forward slashes, as `NComponent::joinUnixPaths`
    /// joins them; the joined text is never made.
    bool hasPath(std::string_view directory, std::string_view name) const {
        ensureIndex();
        return index.findJoined(directory, name) != nullptr;
    }
    void clear();

    /// The content of a list made of the paths of a directory walk as the
    /// walk finds them, one at a time, so that no list of all the paths
    /// stands beside the entries: the result of `assignListed` over the
    /// paths sorted in byte order, each once. A walk gives them in that
    /// order as a rule; they are sorted only where it did not.
    class CListing {
    public:
        explicit CListing(log4zon::ILogger* logger_) : logger(logger_) {}
        void add(std::string_view path);
        /// The paths added so far become the list's whole content; the
        /// listing is left empty.
        void moveInto(CSymbolList& list);

    private:
        log4zon::ILogger* logger;
        std::list<CSymbolEntry> entries;
        std::string last;     // the path added last, as given
        bool ordered = true;  // each path above the one before it
    };

private:
    /// Path to the first entry of that path: an open table of the paths'
    /// hashes and texts with their entries, probed in turn. The texts are the
    /// paths in the entries' own trees: list elements and tree nodes never
    /// move, and the entries are handed out read-only, so no path changes
    /// under its key and the table keeps no text of its own. A slot points at
    /// the text itself, so that a look-up reads the slot and the text, not
    /// the entry and its tree on the way.
    class CPathIndex {
    public:
        CPathIndex() = default;
        CPathIndex(const CPathIndex&) = delete;
        CPathIndex& operator=(const CPathIndex&) = delete;
        // What is moved from is left empty.
        CPathIndex(CPathIndex&& other) noexcept
            : slots(std::move(other.slots)), used(std::exchange(other.used, 0)) {
            other.slots.clear();
        }
        CPathIndex& operator=(CPathIndex&& other) noexcept {
            slots = std::move(other.slots);
            other.slots.clear();
            used = std::exchange(other.used, 0);
            return *this;
        }

        void clear();
        void reserve(std::size_t count);
        CSymbolEntry* find(std::string_view path) const;
        /// Adds the entry unless an entry of its path is in already.
        void add(CSymbolEntry* entry);
        // The same with the path's hash known: a look-up followed by an
        // add hashes the path once.
        static std::size_t hashOf(std::string_view path);
        CSymbolEntry* find(std::string_view path, std::size_t hash) const;
        void add(CSymbolEntry* entry, std::size_t hash);
        /// The entry of the path `directory` "/" `name` as `hasPath` of two
        /// parts reads it.
        CSymbolEntry* findJoined(std::string_view directory, std::string_view name) const;
        /// Asks the processor for the slot where the path's probe starts;
        /// the path's hash.
        std::size_t prefetch(std::string_view path) const;

    private:
        struct TSlot {
            std::uint32_t hash;  // the low half of the path's hash
            std::uint32_t size;
            const char* text;
            CSymbolEntry* entry;  // none: an empty slot
        };
        void grow(std::size_t capacity);
        /// The entry of the first slot from the hash's place on whose path
        /// `matches`, up to the first empty slot.
        template <class Matches>
        CSymbolEntry* probe(std::size_t hash, const Matches& matches) const;

        std::vector<TSlot> slots;  // a power of two in size, at most half full
        std::size_t used = 0;
    };

    static const std::size_t PREFETCH_DISTANCE = 8;

    /// `addEntry` of an entry made of the listed path with that hash.
    void addListed(CSymbolEntry&& entry, std::string_view listed, std::size_t hash);
    void append(CSymbolEntry&& entry);
    void rebuildIndex() const;
    /// A list made of a walk (`CListing`) has its index made at its first
    /// look-up: the steps that only go through such a list never need it,
    /// and it is a third of the list's memory. Such a list is read from one
    /// thread until then, as every list of a step is.
    void ensureIndex() const {
        if (!indexed)
            rebuildIndex();
    }

    std::list<CSymbolEntry> entries;
    log4zon::ILogger* logger;
    // Made again from the entries at any time, so a constant list may make it.
    mutable CPathIndex index;
    mutable bool indexed = true;  // false: `index` is empty and waits to be made
};

}  // namespace symbol
}  // namespace zon_common

namespace NComponent {

/// Walks the symbol slots of an entry: chains CATALOG, TVX_PART, TVX_COMP,
/// TVX_SYMBOL whose four nodes have a value and match the four keys ("*"
/// takes any), depth-first in document order.
class CJxfSymbolIterator {
public:
    static CJxfSymbolIterator begin(const zon_common::symbol::CSymbolEntry& entry,
                                    const std::string& catalogKey, const std::string& partKey,
                                    const std::string& compKey, const std::string& symbolKey);
    /// Moves `iterator` to the following slot and returns a copy of it.
    static CJxfSymbolIterator next(CJxfSymbolIterator& iterator);

    bool isValid() const { return root && catalog && part && comp && symbol; }
    /// Value 0 of the current symbol's first NAME_POSTFIX child, or "".
    std::string getNamePostfix() const;

    const zon_common::JXFHandler::JXFNode* root = nullptr;
    const zon_common::JXFHandler::JXFNode* catalog = nullptr;
    const zon_common::JXFHandler::JXFNode* part = nullptr;
    const zon_common::JXFHandler::JXFNode* comp = nullptr;
    const zon_common::JXFHandler::JXFNode* symbol = nullptr;

private:
    /// Settles on the first slot at or after the candidates of `nodes`, whose
    /// entries up to `level` are set (a none at `level` means that level is
    /// used up).
    void settle(const zon_common::JXFHandler::JXFNode* nodes[4], int level);

    std::string catalogKey, partKey, compKey, symbolKey;
};

/// Finds or creates in `entry` the chain of the iterator's slot and sets its
/// name postfix. Nothing happens for an entry without tree.
void addJxfSymbol(zon_common::symbol::CSymbolEntry& entry, const CJxfSymbolIterator& iterator,
                  const std::string& postfix);

/// QO pin to VY pin of the iterator's slot; empty unless the slot's symbol
/// has a NAME_POSTFIX with a value.
std::map<std::string, std::string> getJxfLogicPinMap(const CJxfSymbolIterator& iterator);

}  // namespace NComponent
