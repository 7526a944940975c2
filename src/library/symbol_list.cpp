#include "library/symbol_list.h"

#include "runtime/misc.h"

#include <cstdint>
#include <cstring>
#include <utility>

namespace zon_common {
namespace symbol {

using JXFHandler::JXFNode;

const TSymbolListKeyword QO_SYMBOL_PATH{1, "QO_SYMBOL_PATH"};
const TSymbolListKeyword CATALOG{2, "CATALOG"};
const TSymbolListKeyword TVX_PART{3, "TVX_PART"};
const TSymbolListKeyword TVX_COMP{4, "TVX_COMP"};
const TSymbolListKeyword TVX_SYMBOL{5, "TVX_SYMBOL"};
const TSymbolListKeyword LOGIC_PIN_MAP{6, "LOGIC_PIN_MAP"};
const TSymbolListKeyword NAME_POSTFIX{6, "NAME_POSTFIX"};
const TSymbolListKeyword QO_PIN{7, "QO_PIN"};
const TSymbolListKeyword VY_PIN{7, "VY_PIN"};

namespace {

const char* const MSG_ENTRY_NOT_WRITTEN =
    "Symbol list entry not written, a keyword or value holds a line break: ";

// Below this many children a walk is as quick as a look-up.
const std::size_t INDEXED_WIDTH = 32;

std::string_view firstValue(const JXFNode* node) { return node->getValues().front(); }

bool matches(const JXFNode* node, const std::string& name) {
    return node->hasValue() && (name == "*" || firstValue(node) == name);
}

/// The first child of `parent` with that keyword that matches `name`.
template <class Node>
Node* findMatching(Node* parent, const std::string& keyword, const std::string& name) {
    if (!parent)
        return nullptr;
    for (Node* child = parent->getFirstChild(); child; child = child->getNextSibling())
        if (child->getName() == keyword && matches(child, name))
            return child;
    return nullptr;
}

template <class Node>
Node* firstChildNamed(Node* parent, const std::string& keyword) {
    for (Node* child = parent->getFirstChild(); child; child = child->getNextSibling())
        if (child->getName() == keyword)
            return child;
    return nullptr;
}

const std::string* const CHAIN_KEYWORDS[4] = {&CATALOG.keyword, &TVX_PART.keyword,
                                              &TVX_COMP.keyword, &TVX_SYMBOL.keyword};

/// The keywords of the nodes an entry makes, each looked up once: a list
/// makes an entry per symbol and chain nodes per use.
struct TEntryKeywords {
    JXFNode::CKeyword path;
    JXFNode::CKeyword chain[4];
    JXFNode::CKeyword pinMap, qoPin, vyPin, postfix;

    static const TEntryKeywords& get() {
        static const TEntryKeywords keywords{
            JXFNode::CKeyword(QO_SYMBOL_PATH.keyword),
            {JXFNode::CKeyword(CATALOG.keyword), JXFNode::CKeyword(TVX_PART.keyword),
             JXFNode::CKeyword(TVX_COMP.keyword), JXFNode::CKeyword(TVX_SYMBOL.keyword)},
            JXFNode::CKeyword(LOGIC_PIN_MAP.keyword),
            JXFNode::CKeyword(QO_PIN.keyword),
            JXFNode::CKeyword(VY_PIN.keyword),
            JXFNode::CKeyword(NAME_POSTFIX.keyword)};
        return keywords;
    }
};

JXFNode* newPathNode(log4zon::ILogger* logger) {
    return JXFNode::create(logger, QO_SYMBOL_PATH.level, TEntryKeywords::get().path);
}

}  // namespace

// ---- search index ------------------------------------------------------------------

class CSymbolEntry::CChainIndex {
public:
    JXFNode* find(JXFNode* parent, const std::string& keyword, const std::string& name) {
        TChildren& children = parents[parent];
        if (children.keyword != keyword || !catchUp(children, parent))
            rebuild(children, parent, keyword);
        const auto found = children.first.find(name);
        return found == children.first.end() ? nullptr : found->second;
    }

private:
    struct TChildren {
        std::string keyword;
        JXFNode* last = nullptr;
        std::size_t count = 0;
        std::unordered_map<std::string, JXFNode*> first;  // value to its first child
    };

    static void add(TChildren& children, JXFNode* child) {
        if (child->getName() == children.keyword && child->hasValue())
            children.first.emplace(firstValue(child), child);
    }

    static void rebuild(TChildren& children, JXFNode* parent, const std::string& keyword) {
        children.keyword = keyword;
        children.first.clear();
        for (JXFNode* child = parent->getFirstChild(); child; child = child->getNextSibling())
            add(children, child);
        children.last = parent->getLastChild();
        children.count = parent->getChildCount();
    }

    /// Takes in the children appended since the index was made; false when
    /// the list changed otherwise. Chain nodes are only ever appended while
    /// the index lives; removing them goes with dropping the index.
    static bool catchUp(TChildren& children, JXFNode* parent) {
        if (children.last == parent->getLastChild() && children.count == parent->getChildCount())
            return true;
        if (!children.last || children.last->getParent() != parent)
            return false;
        std::size_t count = children.count;
        for (JXFNode* child = children.last->getNextSibling(); child;
             child = child->getNextSibling()) {
            add(children, child);
            children.last = child;
            ++count;
        }
        children.count = count;
        return count == parent->getChildCount();
    }

    std::unordered_map<const JXFNode*, TChildren> parents;
};

// ---- entry ---------------------------------------------------------------------

CSymbolEntry::CSymbolEntry(log4zon::ILogger* logger_, const std::string& path) : logger(logger_) {
    if (path.empty())
        return;
    root = newPathNode(logger);
    root->addValue(NComponent::withSingleSeparators(NComponent::toUnquotedUnixPath(path), false));
}

CSymbolEntry CSymbolEntry::listed(log4zon::ILogger* logger, std::string_view path) {
    if (path.empty())
        return CSymbolEntry(logger, nullptr);
    JXFNode* root = newPathNode(logger);
    // A name holds no "/": a run of them comes from the configured root.
    // Nearly every listed path has none and goes into the tree uncopied.
    if (path.find("//") == std::string_view::npos)
        root->addValue(path);
    else
        root->addValue(NComponent::withSingleSeparators(std::string(path), false));
    return CSymbolEntry(logger, root);
}

CSymbolEntry::CSymbolEntry(log4zon::ILogger* logger_, const std::string& directory,
                           const std::string& name)
    : logger(logger_) {
    if (directory.empty() || name.empty())
        return;
    root = newPathNode(logger);
    root->addValue(
        NComponent::withSingleSeparators(NComponent::joinUnixPaths(directory, name), false));
}

CSymbolEntry::CSymbolEntry(log4zon::ILogger* logger_, JXFNode* root_)
    : root(root_), logger(logger_) {}

CSymbolEntry CSymbolEntry::adopt(log4zon::ILogger* logger, JXFNode* root) {
    if (root)
        root->detach();
    return CSymbolEntry(logger, root);
}

CSymbolEntry::CSymbolEntry(const CSymbolEntry& other)
    : root(other.root ? other.root->clone() : nullptr), logger(other.logger) {}

CSymbolEntry::CSymbolEntry(CSymbolEntry&& other) noexcept
    : root(other.root), logger(other.logger), chainIndex(std::move(other.chainIndex)) {
    other.root = nullptr;
}

CSymbolEntry& CSymbolEntry::operator=(const CSymbolEntry& other) {
    if (this != &other) {
        CSymbolEntry copy(other);
        *this = std::move(copy);
    }
    return *this;
}

CSymbolEntry& CSymbolEntry::operator=(CSymbolEntry&& other) noexcept {
    if (this != &other) {
        chainIndex = std::move(other.chainIndex);
        JXFHandler::deleteNode(root);
        root = other.root;
        logger = other.logger;
        other.root = nullptr;
    }
    return *this;
}

CSymbolEntry::~CSymbolEntry() {
    chainIndex.reset();
    JXFHandler::deleteNode(root);
}

std::string CSymbolEntry::getPath() const {
    return root && root->hasValue() ? std::string(firstValue(root)) : std::string();
}

std::string_view CSymbolEntry::getPathView() const {
    return root && root->hasValue() ? firstValue(root) : std::string_view();
}

std::string CSymbolEntry::getDirectory() const {
    const std::string path = getPath();
    const std::string::size_type slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(0, slash);
}

std::string CSymbolEntry::getName() const {
    const std::string path = getPath();
    const std::string::size_type slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

JXFNode* CSymbolEntry::getRoot() {
    dropIndex();
    return root;
}

void CSymbolEntry::dropIndex() const { chainIndex.reset(); }

JXFNode* CSymbolEntry::findChild(const JXFNode* parent, const std::string& keyword,
                                 const std::string& name, bool indexed) const {
    if (!parent)
        return nullptr;
    // The entry owns its tree; what it hands out is made constant by the
    // public searches.
    JXFNode* node = const_cast<JXFNode*>(parent);
    if (!indexed || name == "*" || node->getChildCount() < INDEXED_WIDTH)
        return findMatching(node, keyword, name);
    if (!chainIndex)
        chainIndex.reset(new CChainIndex);
    return chainIndex->find(node, keyword, name);
}

JXFNode* CSymbolEntry::locate(const std::string* const names[4], int depth, bool indexed) const {
    JXFNode* node = root;
    for (int level = 0; node && level < depth; ++level)
        node = findChild(node, *CHAIN_KEYWORDS[level], *names[level], indexed);
    return node;
}

JXFNode* CSymbolEntry::locatePinMap(const std::string* const names[4], const std::string& qoPin,
                                    bool indexed) const {
    JXFNode* symbolNode = locate(names, 4, indexed);
    if (!symbolNode)
        return nullptr;
    for (JXFNode* map = symbolNode->getFirstChild(); map; map = map->getNextSibling())
        if (map->getName() == LOGIC_PIN_MAP.keyword && findMatching(map, QO_PIN.keyword, qoPin))
            return map;
    return nullptr;
}

const JXFNode* CSymbolEntry::findCatalog(const std::string& catalog) const {
    const std::string* const names[4] = {&catalog, nullptr, nullptr, nullptr};
    return locate(names, 1, true);
}

const JXFNode* CSymbolEntry::findPart(const std::string& catalog, const std::string& part) const {
    const std::string* const names[4] = {&catalog, &part, nullptr, nullptr};
    return locate(names, 2, true);
}

const JXFNode* CSymbolEntry::findComp(const std::string& catalog, const std::string& part,
                                      const std::string& comp) const {
    const std::string* const names[4] = {&catalog, &part, &comp, nullptr};
    return locate(names, 3, true);
}

const JXFNode* CSymbolEntry::findSymbol(const std::string& catalog, const std::string& part,
                                        const std::string& comp, const std::string& symbol) const {
    const std::string* const names[4] = {&catalog, &part, &comp, &symbol};
    return locate(names, 4, true);
}

const JXFNode* CSymbolEntry::findLogicPinMap(const std::string& catalog, const std::string& part,
                                             const std::string& comp, const std::string& symbol,
                                             const std::string& qoPin) const {
    const std::string* const names[4] = {&catalog, &part, &comp, &symbol};
    return locatePinMap(names, qoPin, true);
}

JXFNode* CSymbolEntry::findCatalog(const std::string& catalog) {
    dropIndex();
    const std::string* const names[4] = {&catalog, nullptr, nullptr, nullptr};
    return locate(names, 1, false);
}

JXFNode* CSymbolEntry::findPart(const std::string& catalog, const std::string& part) {
    dropIndex();
    const std::string* const names[4] = {&catalog, &part, nullptr, nullptr};
    return locate(names, 2, false);
}

JXFNode* CSymbolEntry::findComp(const std::string& catalog, const std::string& part,
                                const std::string& comp) {
    dropIndex();
    const std::string* const names[4] = {&catalog, &part, &comp, nullptr};
    return locate(names, 3, false);
}

JXFNode* CSymbolEntry::findSymbol(const std::string& catalog, const std::string& part,
                                  const std::string& comp, const std::string& symbol) {
    dropIndex();
    const std::string* const names[4] = {&catalog, &part, &comp, &symbol};
    return locate(names, 4, false);
}

JXFNode* CSymbolEntry::findLogicPinMap(const std::string& catalog, const std::string& part,
                                       const std::string& comp, const std::string& symbol,
                                       const std::string& qoPin) {
    dropIndex();
    const std::string* const names[4] = {&catalog, &part, &comp, &symbol};
    return locatePinMap(names, qoPin, false);
}

JXFNode* CSymbolEntry::ensureSymbol(const std::string& catalog, const std::string& part,
                                    const std::string& comp, const std::string& symbol) {
    if (!root)
        return nullptr;
    // Searching below the node just found or made is what the searches from
    // the root would do: a new node has no children, and a node made for an
    // empty name is found by no search, so the symbol node of such a chain
    // is none.
    const std::string* const names[4] = {&catalog, &part, &comp, &symbol};
    JXFNode* node = root;
    bool found = true;
    for (int level = 0; level < 4; ++level) {
        JXFNode* child = findChild(node, *CHAIN_KEYWORDS[level], *names[level], true);
        if (!child) {
            child = node->addChild(TEntryKeywords::get().chain[level], *names[level]);
            found = found && !names[level]->empty();
        }
        node = child;
    }
    return found ? node : nullptr;
}

void CSymbolEntry::addSymbol(const std::string& catalog, const std::string& part,
                             const std::string& comp, const std::string& symbol) {
    ensureSymbol(catalog, part, comp, symbol);
}

void CSymbolEntry::addPinMapping(const std::string& catalog, const std::string& part,
                                 const std::string& comp, const std::string& symbol,
                                 const std::string& qoPin, const std::string& vyPin) {
    JXFNode* symbolNode = ensureSymbol(catalog, part, comp, symbol);
    const std::string* const names[4] = {&catalog, &part, &comp, &symbol};
    JXFNode* map = locatePinMap(names, qoPin, true);
    if (!map) {
        if (!symbolNode)
            return;
        map = symbolNode->addChild(TEntryKeywords::get().pinMap, std::string_view());
        map->addChild(TEntryKeywords::get().qoPin, qoPin);
    }
    JXFNode* vyNode = firstChildNamed(map, VY_PIN.keyword);
    if (!vyNode)
        map->addChild(TEntryKeywords::get().vyPin, vyPin);
    else if (!vyNode->hasValue())
        vyNode->addValue(vyPin);
    else
        vyNode->setValue(0, vyPin);
}

void CSymbolEntry::merge(const CSymbolEntry& other) {
    if (this == &other)
        return;
    if (getPath() != other.getPath()) {
        JXFNode* copy = other.root ? other.root->clone() : nullptr;
        dropIndex();
        JXFHandler::deleteNode(root);
        root = copy;
        return;
    }
    if (!root || !other.root)
        return;

    using NComponent::CJxfSymbolIterator;
    for (CJxfSymbolIterator slot = CJxfSymbolIterator::begin(other, "*", "*", "*", "*");
         slot.isValid(); CJxfSymbolIterator::next(slot)) {
        const std::string values[4] = {slot.catalog->getValue(0), slot.part->getValue(0),
                                       slot.comp->getValue(0), slot.symbol->getValue(0)};
        const std::string* const names[4] = {&values[0], &values[1], &values[2], &values[3]};
        if (JXFNode* target = locate(names, 4, true))
            mergePinMaps(target, slot.symbol, names);
        else
            joinChain(slot, names);
    }
}

void CSymbolEntry::mergePinMaps(JXFNode* target, const JXFNode* otherSymbol,
                                const std::string* const names[4]) {
    // The other entry's pin maps replace those of the same QO pin and are
    // otherwise added; both go last.
    for (const JXFNode* map = otherSymbol->getFirstChild(); map; map = map->getNextSibling()) {
        if (map->getName() != LOGIC_PIN_MAP.keyword)
            continue;
        for (const JXFNode* pin = map->getFirstChild(); pin; pin = pin->getNextSibling()) {
            if (pin->getName() != QO_PIN.keyword || !pin->hasValue())
                continue;
            if (JXFNode* old = locatePinMap(names, std::string(firstValue(pin)), true)) {
                JXFHandler::deleteNode(old);  // a pin map, never a chain node
                break;
            }
        }
        target->appendChild(map->clone());
    }
}

void CSymbolEntry::joinChain(const NComponent::CJxfSymbolIterator& slot,
                             const std::string* const names[4]) {
    // The slot is missing: join the other entry's chain at the deepest node
    // this tree already has for it. A second node of a value already present
    // would be found by no search.
    const JXFNode* const otherChain[4] = {slot.catalog, slot.part, slot.comp, slot.symbol};
    JXFNode* node = root;
    for (int level = 0; level < 4; ++level) {
        JXFNode* child = findChild(node, *CHAIN_KEYWORDS[level], *names[level], true);
        if (!child) {
            node->appendChild(otherChain[level]->clone());
            return;
        }
        node = child;
    }
}

bool CSymbolEntry::checkSymbolPath(const JXFNode* root) {
    // Taking the quotes out and turning backslashes into slashes, as the
    // path is used, leaves a slash wherever the text has either.
    return root && root->getName() == QO_SYMBOL_PATH.keyword && root->hasValue() &&
           firstValue(root).find_first_of("/\\") != std::string::npos;
}

// ---- list ------------------------------------------------------------------------

CSymbolList::CSymbolList(log4zon::ILogger* logger_) : logger(logger_) {}

CSymbolList::CSymbolList(const CSymbolList& other) : entries(other.entries), logger(other.logger) {
    rebuildIndex();
}

CSymbolList& CSymbolList::operator=(const CSymbolList& other) {
    if (this != &other) {
        entries = other.entries;
        logger = other.logger;
        rebuildIndex();
    }
    return *this;
}

namespace {

/// The entry's path as its tree holds it, without a copy.
std::string_view pathKey(const CSymbolEntry& entry) {
    const JXFNode* root = entry.getRoot();
    return root && root->hasValue() ? firstValue(root) : std::string_view();
}

/// Whether `NComponent::toUnquotedUnixPath` changes the text. One pass
/// without an early exit, which the compiler can do many bytes at a time.
bool needsUnquoting(std::string_view text) {
    bool found = false;
    for (const char c : text)
        found |= (c == '\'') | (c == '"') | (c == '\\');
    return found;
}

/// The hash of a path fed in pieces: the bytes are taken eight at a time by
/// their position in the whole text, so any split of a text gives the hash
/// of the text at once. A look-up of directory "/" name hashes the parts as
/// they come, with the changes the joining makes, and never builds the path.
class CPathHasher {
public:
    void add(std::string_view text) {
        std::size_t at = 0;
        // Eight bytes read at once are the eight taken one by one only where
        // the first byte is the lowest.
        if (filled == 0 && LITTLE_ENDIAN_WORDS)
            for (; at + 8 <= text.size(); at += 8) {
                std::uint64_t chunk;
                std::memcpy(&chunk, text.data() + at, sizeof chunk);
                mix(chunk);
            }
        for (; at < text.size(); ++at)
            addByte(static_cast<unsigned char>(text[at]));
        length += text.size();
    }
    /// The text as `NComponent::toUnquotedUnixPath` makes it: quotes left
    /// out, backslashes as slashes.
    void addUnquoted(std::string_view text) {
        if (!needsUnquoting(text)) {
            add(text);
            return;
        }
        for (const char c : text) {
            if (c == '\'' || c == '"')
                continue;
            addByte(static_cast<unsigned char>(c == '\\' ? '/' : c));
            ++length;
        }
    }
    void addSeparator() {
        addByte('/');
        ++length;
    }
    std::size_t finish() {
        std::uint64_t h = state ^ (word * MULTIPLIER) ^ (length * 0xff51afd7ed558ccdULL);
        h ^= h >> 33;
        h *= 0xc4ceb9fe1a85ec53ULL;
        h ^= h >> 29;
        h *= MULTIPLIER;
        h ^= h >> 32;
        return static_cast<std::size_t>(h);
    }

private:
    static const std::uint64_t MULTIPLIER = 0x9e3779b97f4a7c15ULL;
    static constexpr bool LITTLE_ENDIAN_WORDS = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__;

    void addByte(unsigned char c) {
        word |= static_cast<std::uint64_t>(c) << (8 * filled);
        if (++filled == 8) {
            mix(word);
            word = 0;
            filled = 0;
        }
    }
    void mix(std::uint64_t chunk) {
        state = (state ^ chunk) * MULTIPLIER;
        state ^= state >> 29;
    }

    std::uint64_t state = 0x243f6a8885a308d3ULL;
    std::uint64_t word = 0;
    unsigned filled = 0;
    std::uint64_t length = 0;
};

std::size_t hashPath(std::string_view path) {
    CPathHasher hasher;
    hasher.add(path);
    return hasher.finish();
}

/// Whether `text` begins with `part` as `toUnquotedUnixPath` makes it; moves
/// `at` past it.
bool matchesUnquoted(std::string_view text, std::size_t& at, std::string_view part) {
    if (!needsUnquoting(part)) {
        if (text.substr(at, part.size()) != part)
            return false;
        at += part.size();
        return true;
    }
    for (const char c : part) {
        if (c == '\'' || c == '"')
            continue;
        if (at == text.size() || text[at] != (c == '\\' ? '/' : c))
            return false;
        ++at;
    }
    return true;
}

}  // namespace

void CSymbolList::CPathIndex::clear() {
    // The slots go too: a list whose entries were taken out would otherwise
    // keep an index the size of what it held for as long as it lives.
    std::vector<TSlot>().swap(slots);
    used = 0;
}

void CSymbolList::CPathIndex::reserve(std::size_t count) {
    if (2 * count > slots.size())
        grow(2 * count);
}

std::size_t CSymbolList::CPathIndex::hashOf(std::string_view path) { return hashPath(path); }

CSymbolEntry* CSymbolList::CPathIndex::find(std::string_view path) const {
    return find(path, hashPath(path));
}

template <class Matches>
CSymbolEntry* CSymbolList::CPathIndex::probe(std::size_t hash, const Matches& matches) const {
    if (slots.empty())
        return nullptr;
    const std::size_t mask = slots.size() - 1;
    const std::uint32_t low = static_cast<std::uint32_t>(hash);
    for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
        const TSlot& slot = slots[at];
        if (!slot.entry)
            return nullptr;
        if (slot.hash == low && matches(std::string_view(slot.text, slot.size)))
            return slot.entry;
    }
}

CSymbolEntry* CSymbolList::CPathIndex::find(std::string_view path, std::size_t hash) const {
    return probe(hash, [path](std::string_view text) { return text == path; });
}

CSymbolEntry* CSymbolList::CPathIndex::findJoined(std::string_view directory,
                                                  std::string_view name) const {
    if (slots.empty())
        return nullptr;
    CPathHasher hasher;
    hasher.addUnquoted(directory);
    hasher.addSeparator();
    hasher.addUnquoted(name);
    return probe(hasher.finish(), [directory, name](std::string_view text) {
        std::size_t matched = 0;
        return matchesUnquoted(text, matched, directory) && matched < text.size() &&
               text[matched] == '/' && matchesUnquoted(text, ++matched, name) &&
               matched == text.size();
    });
}

std::size_t CSymbolList::CPathIndex::prefetch(std::string_view path) const {
    const std::size_t hash = hashPath(path);
    if (!slots.empty())
        __builtin_prefetch(&slots[hash & (slots.size() - 1)]);
    return hash;
}

void CSymbolList::CPathIndex::add(CSymbolEntry* entry) { add(entry, hashPath(pathKey(*entry))); }

void CSymbolList::CPathIndex::add(CSymbolEntry* entry, std::size_t hash) {
    if (2 * (used + 1) > slots.size())
        grow(2 * (used + 1));
    const std::string_view path = pathKey(*entry);
    const std::size_t mask = slots.size() - 1;
    const std::uint32_t low = static_cast<std::uint32_t>(hash);
    for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
        TSlot& slot = slots[at];
        if (!slot.entry) {
            slot = {low, static_cast<std::uint32_t>(path.size()), path.data(), entry};
            ++used;
            return;
        }
        if (slot.hash == low && slot.size == path.size() &&
            std::string_view(slot.text, slot.size) == path)
            return;  // an earlier entry of the path stays first
    }
}

void CSymbolList::CPathIndex::grow(std::size_t capacity) {
    std::size_t size = 16;
    while (size < capacity)
        size *= 2;
    if (size <= slots.size())
        return;
    std::vector<TSlot> old(size, TSlot{0, 0, nullptr, nullptr});
    old.swap(slots);
    const std::size_t mask = slots.size() - 1;
    for (const TSlot& slot : old) {
        if (!slot.entry)
            continue;
        // Only the low half of the hash is kept: the slot it starts from
        // stays the same as long as the table has at most 2^32 slots.
        std::size_t at = slot.hash & mask;
        while (slots[at].entry)
            at = (at + 1) & mask;
        slots[at] = slot;
    }
}

void CSymbolList::rebuildIndex() const {
    index.clear();
    index.reserve(entries.size());
    // The index hands out entries for merging into; the list owns them.
    for (const CSymbolEntry& entry : entries)
        index.add(const_cast<CSymbolEntry*>(&entry));
    indexed = true;
}

void CSymbolList::append(CSymbolEntry&& entry) {
    entries.push_back(std::move(entry));
    // An index still to be made takes the entry in with the others.
    if (indexed)
        index.add(&entries.back());
}

bool CSymbolList::load(std::istream& in) {
    JXFHandler::JXFManager tree(logger);
    JXFNode* top = tree.getRoot();
    if (!top->parseStream(in))
        return false;
    if (indexed)
        index.reserve(entries.size() + top->getChildCount());
    for (JXFNode* node = top->getFirstChild(); node;) {
        JXFNode* next = node->getNextSibling();
        node->detach();
        if (node->getName() != QO_SYMBOL_PATH.keyword) {
            JXFHandler::deleteNode(node);
        } else if (CSymbolEntry::checkSymbolPath(node)) {
            // A converter writes the directory of the location map as it
            // stands: its runs of slashes go, as in every path made here.
            if (firstValue(node).find("//") != std::string_view::npos)
                node->setValue(0, NComponent::withSingleSeparators(node->getValue(0), false));
            append(CSymbolEntry::adopt(logger, node));
        } else {
            JXFHandler::deleteNode(node);
            append(CSymbolEntry(logger, std::string()));
        }
        node = next;
    }
    return true;
}

bool CSymbolList::write(std::ostream& out) const {
    // The entries' lines go out in pieces, not in a stream call per line.
    std::string text;
    for (const CSymbolEntry& entry : entries) {
        const JXFNode* root = entry.getRoot();
        if (!root)
            continue;
        if (!root->isWritable()) {
            if (logger)
                (*logger)(log4zon::LVL_ERROR, MSG_ENTRY_NOT_WRITTEN + entry.getPath());
            continue;
        }
        root->appendWritableTree(text, &out);
    }
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    return true;
}

void CSymbolList::addEntry(const CSymbolEntry& entry) {
    ensureIndex();
    if (CSymbolEntry* const found = index.find(pathKey(entry))) {
        found->merge(entry);
        return;
    }
    CSymbolEntry added(logger, std::string());
    added.merge(entry);
    append(std::move(added));
}

const CSymbolEntry& CSymbolList::addEntry(CSymbolEntry&& entry) {
    ensureIndex();
    const std::string_view path = pathKey(entry);
    const std::size_t hash = CPathIndex::hashOf(path);
    if (CSymbolEntry* const found = index.find(path, hash)) {
        found->merge(entry);
        return *found;
    }
    // The path lies in the entry's tree, which moves along with it.
    entries.push_back(std::move(entry));
    index.add(&entries.back(), hash);
    return entries.back();
}

void CSymbolList::addListed(CSymbolEntry&& entry, std::string_view listed, std::size_t hash) {
    // A run of slashes taken out shortens the path and changes its hash;
    // otherwise the entry holds the listed text as it is.
    ensureIndex();
    const std::string_view path = pathKey(entry);
    if (path.size() != listed.size())
        hash = CPathIndex::hashOf(path);
    if (CSymbolEntry* const found = index.find(path, hash)) {
        found->merge(entry);
        return;
    }
    entries.push_back(std::move(entry));
    index.add(&entries.back(), hash);
}

std::list<CSymbolEntry> CSymbolList::takeEntries() {
    index.clear();
    indexed = true;
    return std::exchange(entries, std::list<CSymbolEntry>());
}

void CSymbolList::addEntries(const CSymbolList& other) {
    if (&other == this) {
        // Every entry would merge into the first of its path; copy first so
        // that no entry is merged while it is being read.
        const CSymbolList copy(other);
        addEntries(copy.entries);
        return;
    }
    addEntries(other.entries);
}

void CSymbolList::addEntries(const std::list<CSymbolEntry>& other) {
    if (&other == &entries) {
        const std::list<CSymbolEntry> copy(other);
        for (const CSymbolEntry& entry : copy)
            addEntry(entry);
        return;
    }
    for (const CSymbolEntry& entry : other)
        addEntry(entry);
}

bool CSymbolList::add(const std::string& directory, const std::string& name) {
    addEntry(CSymbolEntry(logger, directory, name));
    return true;
}

void CSymbolList::clear() {
    index.clear();
    indexed = true;
    entries.clear();
}

void CSymbolList::CListing::add(std::string_view path) {
    // The files of one symbol give its path one after the other.
    if (!entries.empty()) {
        const int order = path.compare(last);
        if (order == 0)
            return;
        if (order < 0)
            ordered = false;
    }
    last.assign(path.data(), path.size());
    entries.push_back(CSymbolEntry::listed(logger, path));
}

void CSymbolList::CListing::moveInto(CSymbolList& list) {
    if (!ordered) {
        // Sorted as the entries hold the paths: a run of slashes taken out
        // can only come from the root that every path begins with, which
        // changes neither their order nor which of them are equal.
        entries.sort(
            [](const CSymbolEntry& a, const CSymbolEntry& b) { return pathKey(a) < pathKey(b); });
        // Entries of one path hold nothing but the path: any one of them is
        // what merging them would give.
        entries.unique(
            [](const CSymbolEntry& a, const CSymbolEntry& b) { return pathKey(a) == pathKey(b); });
    }
    list.clear();
    list.entries = std::exchange(entries, std::list<CSymbolEntry>());
    list.indexed = list.entries.empty();
    ordered = true;
    last.clear();
}

}  // namespace symbol
}  // namespace zon_common

// ---- symbol slots ----------------------------------------------------------------

namespace NComponent {

using zon_common::JXFHandler::JXFNode;
namespace sym = zon_common::symbol;

namespace {

const std::string* const SLOT_KEYWORDS[4] = {&sym::CATALOG.keyword, &sym::TVX_PART.keyword,
                                             &sym::TVX_COMP.keyword, &sym::TVX_SYMBOL.keyword};

/// Whether the node holds a value: a keyword line with nothing after its
/// keyword gives its node one empty value, which is no value.
bool holdsValue(const JXFNode* node) {
    return node->hasValue() && !node->getValues().front().empty();
}

/// The first node from `node` on (itself included) along its siblings that
/// has the keyword, a value, and matches the key.
const JXFNode* firstSlotNode(const JXFNode* node, const std::string& keyword,
                             const std::string& key) {
    for (; node; node = node->getNextSibling())
        if (node->getName() == keyword && holdsValue(node) &&
            (key == "*" || node->getValues().front() == key))
            return node;
    return nullptr;
}

const JXFNode* firstNamedChild(const JXFNode* parent, const std::string& keyword) {
    for (const JXFNode* child = parent->getFirstChild(); child; child = child->getNextSibling())
        if (child->getName() == keyword)
            return child;
    return nullptr;
}

}  // namespace

void CJxfSymbolIterator::settle(const JXFNode* nodes[4], int level) {
    const std::string* const keys[4] = {&catalogKey, &partKey, &compKey, &symbolKey};
    while (level >= 0) {
        if (!nodes[level]) {
            if (level == 0)
                break;
            --level;
            nodes[level] =
                firstSlotNode(nodes[level]->getNextSibling(), *SLOT_KEYWORDS[level], *keys[level]);
            continue;
        }
        if (level == 3) {
            catalog = nodes[0];
            part = nodes[1];
            comp = nodes[2];
            symbol = nodes[3];
            return;
        }
        nodes[level + 1] = firstSlotNode(nodes[level]->getFirstChild(), *SLOT_KEYWORDS[level + 1],
                                         *keys[level + 1]);
        ++level;
    }
    root = catalog = part = comp = symbol = nullptr;
}

CJxfSymbolIterator CJxfSymbolIterator::begin(const sym::CSymbolEntry& entry,
                                             const std::string& catalogKey,
                                             const std::string& partKey, const std::string& compKey,
                                             const std::string& symbolKey) {
    CJxfSymbolIterator iterator;
    iterator.catalogKey = catalogKey;
    iterator.partKey = partKey;
    iterator.compKey = compKey;
    iterator.symbolKey = symbolKey;
    iterator.root = entry.getRoot();
    if (!iterator.root)
        return iterator;
    const JXFNode* nodes[4] = {
        firstSlotNode(iterator.root->getFirstChild(), *SLOT_KEYWORDS[0], catalogKey), nullptr,
        nullptr, nullptr};
    iterator.settle(nodes, 0);
    return iterator;
}

CJxfSymbolIterator CJxfSymbolIterator::next(CJxfSymbolIterator& iterator) {
    if (iterator.isValid()) {
        const JXFNode* nodes[4] = {iterator.catalog, iterator.part, iterator.comp,
                                   firstSlotNode(iterator.symbol->getNextSibling(),
                                                 *SLOT_KEYWORDS[3], iterator.symbolKey)};
        iterator.settle(nodes, 3);
    }
    return iterator;
}

std::string CJxfSymbolIterator::getNamePostfix() const {
    if (!symbol)
        return std::string();
    const JXFNode* postfix = firstNamedChild(symbol, sym::NAME_POSTFIX.keyword);
    return postfix && postfix->hasValue() ? postfix->getValue(0) : std::string();
}

void addJxfSymbol(sym::CSymbolEntry& entry, const CJxfSymbolIterator& iterator,
                  const std::string& postfix) {
    if (!entry.root || !iterator.isValid())
        return;
    JXFNode* symbolNode =
        entry.ensureSymbol(iterator.catalog->getValue(0), iterator.part->getValue(0),
                           iterator.comp->getValue(0), iterator.symbol->getValue(0));
    if (!symbolNode)
        return;
    JXFNode* postfixNode = nullptr;
    for (JXFNode* child = symbolNode->getFirstChild(); child && !postfixNode;
         child = child->getNextSibling())
        if (child->getName() == sym::NAME_POSTFIX.keyword)
            postfixNode = child;
    if (!postfixNode) {
        postfixNode = symbolNode->addChild(sym::TEntryKeywords::get().postfix, std::string_view());
        postfixNode->addValue(postfix);
    } else if (!postfixNode->hasValue()) {
        // A postfix line without value read from a file has no value to
        // replace; the postfix becomes its first value.
        postfixNode->addValue(postfix);
    } else {
        postfixNode->setValue(0, postfix);
    }
}

std::map<std::string, std::string> getJxfLogicPinMap(const CJxfSymbolIterator& iterator) {
    std::map<std::string, std::string> pins;
    if (!iterator.isValid())
        return pins;
    const JXFNode* postfix = firstNamedChild(iterator.symbol, sym::NAME_POSTFIX.keyword);
    if (!postfix || !holdsValue(postfix))
        return pins;
    for (const JXFNode* map = iterator.symbol->getFirstChild(); map; map = map->getNextSibling()) {
        if (map->getName() != sym::LOGIC_PIN_MAP.keyword)
            continue;
        const JXFNode* qo = firstNamedChild(map, sym::QO_PIN.keyword);
        const JXFNode* vy = firstNamedChild(map, sym::VY_PIN.keyword);
        if (qo && vy && holdsValue(qo) && holdsValue(vy))
            pins[qo->getValue(0)] = vy->getValue(0);
    }
    return pins;
}

}  // namespace NComponent
