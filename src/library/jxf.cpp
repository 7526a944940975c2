#include "library/jxf.h"

#include "runtime/misc.h"

#include <boost/filesystem/operations.hpp>

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdlib>
#include <mutex>
#include <new>
#include <cstdint>
#include <cstring>
#include <memory>
#include <unordered_set>
#include <utility>

namespace zon_common {
namespace JXFHandler {

namespace {

using log4zon::ILogger;
using log4zon::LogLevels;

const char* const MSG_STREAM_NOT_VALID = "Input stream is not valid.";
const char* const MSG_ARGUMENT_WITHOUT_KEYWORD =
    "Inconsistency found (argument without keyword) at line: ";
const char* const MSG_GRANDCHILD_WITHOUT_PARENT = "Found a grandchild without a parent at line: ";
const char* const MSG_LINE_CONTENT = "Line content: ";
const char* const MSG_TOO_MANY_DOTS = "Inconsistency found (too many dots) at line: ";
const char* const MSG_CANNOT_OPEN = "Cannot open file for reading: ";
const char* const MSG_LINE_BREAK = "Keyword line would hold a line break, node not written: ";

void report(ILogger* logger, LogLevels level, const std::string& message) {
    if (logger)
        (*logger)(level, message);
}

bool keywordMatches(const std::string& name, const std::string& keyword, bool exact) {
    if (exact)
        return name == keyword;
    if (name.size() != keyword.size())
        return false;
    for (std::string::size_type i = 0; i < name.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(name[i])) !=
            std::tolower(static_cast<unsigned char>(keyword[i])))
            return false;
    return true;
}

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

std::size_t skipBlanks(std::string_view text, std::size_t from) {
    while (from < text.size() && isBlank(text[from]))
        ++from;
    return from;
}

bool fitsOnLines(const JXFNode& node) {
    if (!NComponent::isSingleLineValue(node.getName()))
        return false;
    for (const std::string_view value : node.getValues())
        if (!NComponent::isSingleLineValue(value))
            return false;
    return true;
}

// The next node of a pre-order walk below `top` that does not descend into
// `node`'s children.
const JXFNode* nextSkippingChildren(const JXFNode* node, const JXFNode* top) {
    while (node != top && node->getNextSibling() == nullptr)
        node = node->getParent();
    return node == top ? nullptr : node->getNextSibling();
}

}  // namespace

// ---- line reader -------------------------------------------------------------

CLineReader::CLineReader(std::istream& in_) : in(in_) {}

// A line read is queued only when the queue is empty and a pushed-back line
// goes in front, so the queue is kept as a stack whose top is its front.
bool CLineReader::readLine() {
    if (!queued.empty())
        return true;
    std::string line;
    if (!std::getline(in, line))
        return false;
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    queued.push_back(std::move(line));
    ++lineCount;
    return true;
}

std::string CLineReader::popLine() {
    if (queued.empty())
        return std::string();
    std::string line = std::move(queued.back());
    queued.pop_back();
    return line;
}

void CLineReader::ungetLine(std::string line) { queued.push_back(std::move(line)); }

// ---- node ----------------------------------------------------------------------

// ---- node pool -----------------------------------------------------------------

// What the node storage keeps to:
// - Slots: every node is a slot of SLOT bytes in a block of BLOCK bytes
//   aligned to BLOCK, so a slot finds its block by masking its address. A
//   block's slots are handed out from its free list first, then from its
//   untouched tail; a free slot holds only the link to the next free one.
//   Blocks with room are in the open list; a block whose last node goes is
//   given back unless it is the only open one.
// - The parent word (`JXFNode::up`): a node in a tree holds its parent
//   there; a node without a parent holds its tree's logger with the lowest
//   bit set (loggers and nodes are aligned, so that bit is free). Only a root
//   keeps a logger.
// - Values (`CValueStore`): 16 bytes in the node; a value of up to 14
//   characters is kept in place with its length in the last byte, a longer
//   one in a block of exactly its size, several in a vector; the last byte
//   tells which.
// Under the address sanitizer a slot that is not in use (free, or never
// handed out) is poisoned, so a node used after it went is still caught;
// the pool unpoisons a slot only to hand it out or to follow its free link.

#if defined(__SANITIZE_ADDRESS__)
#define ORB_JXF_POISON 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ORB_JXF_POISON 1
#endif
#endif
#ifdef ORB_JXF_POISON
#include <sanitizer/asan_interface.h>
#define ORB_POISON(address, size) ASAN_POISON_MEMORY_REGION(address, size)
#define ORB_UNPOISON(address, size) ASAN_UNPOISON_MEMORY_REGION(address, size)
#else
#define ORB_POISON(address, size) ((void)(address), (void)(size))
#define ORB_UNPOISON(address, size) ((void)(address), (void)(size))
#endif

namespace {

/// Equal slots for nodes in blocks of 1 MB, aligned to their size so that a
/// slot finds its block from its address. A block is given back once its
/// last node goes, unless it is the only one with room. One pool serves
/// every tree: nodes move between trees (detach, adopt) and must be freed
/// wherever they end up.
class CNodePool {
public:
    static CNodePool& instance() {
        static CNodePool pool;
        return pool;
    }

    // The module's memory goes back when a host unloads it: blocks without
    // a live node are freed. A node still live then is a leak the sanitizer
    // reports; its block stays, and a node freed after this (by an object
    // destroyed later still) is left where it is.
    ~CNodePool() {
        const std::lock_guard<std::mutex> lock(mutex);
        for (TBlock* block = open; block;) {
            TBlock* const next = block->next;
            if (block->live == 0) {
                unlink(block);
                ORB_UNPOISON(block, BLOCK);
                std::free(block);
            }
            block = next;
        }
        destroyed = true;
    }

    static bool isDestroyed() { return destroyed; }

    void* allocate() {
        const std::lock_guard<std::mutex> lock(mutex);
        if (!open)
            link(newBlock());
        TBlock* const block = open;
        void* slot;
        if (block->free) {
            slot = block->free;
            ORB_UNPOISON(slot, SLOT);
            block->free = block->free->next;
        } else {
            slot = block->unused;
            block->unused += SLOT;
            ORB_UNPOISON(slot, SLOT);
        }
        ++block->live;
        if (!block->free && block->unused + SLOT > blockEnd(block))
            unlink(block);  // full
        return slot;
    }

    void release(void* slot) {
        const std::lock_guard<std::mutex> lock(mutex);
        TBlock* const block =
            reinterpret_cast<TBlock*>(reinterpret_cast<std::uintptr_t>(slot) & ~(BLOCK - 1));
        const bool wasFull = !block->free && block->unused + SLOT > blockEnd(block);
        TFree* const freed = static_cast<TFree*>(slot);
        freed->next = block->free;
        block->free = freed;
        ORB_POISON(slot, SLOT);
        --block->live;
        if (wasFull)
            link(block);
        if (block->live == 0 && openCount > 1) {
            unlink(block);
            ORB_UNPOISON(block, BLOCK);
            std::free(block);
        }
    }

private:
    struct TFree {
        TFree* next;
    };
    struct alignas(std::max_align_t) TBlock {
        TFree* free;
        char* unused;
        std::size_t live;
        TBlock* previous;
        TBlock* next;
    };
    static const std::size_t BLOCK = 1024 * 1024;
    static const std::size_t SLOT =
        (sizeof(JXFNode) + alignof(JXFNode) - 1) / alignof(JXFNode) * alignof(JXFNode);

    static char* blockEnd(TBlock* block) { return reinterpret_cast<char*>(block) + BLOCK; }

    // Blocks of a megabyte: the heap's slack for aligning a block is then
    // small against what the block holds.
    static TBlock* newBlock() {
        void* const memory = std::aligned_alloc(BLOCK, BLOCK);
        if (!memory)
            throw std::bad_alloc();
        TBlock* const block = static_cast<TBlock*>(memory);
        block->free = nullptr;
        block->unused = reinterpret_cast<char*>(block + 1);
        block->live = 0;
        block->previous = block->next = nullptr;
        ORB_POISON(block->unused, blockEnd(block) - block->unused);
        return block;
    }

    // The blocks with room, newest first.
    void link(TBlock* block) {
        block->previous = nullptr;
        block->next = open;
        if (open)
            open->previous = block;
        open = block;
        ++openCount;
    }
    void unlink(TBlock* block) {
        if (block->previous)
            block->previous->next = block->next;
        else
            open = block->next;
        if (block->next)
            block->next->previous = block->previous;
        block->previous = block->next = nullptr;
        --openCount;
    }

    std::mutex mutex;
    TBlock* open = nullptr;
    std::size_t openCount = 0;
    static bool destroyed;
};

bool CNodePool::destroyed = false;

}  // namespace

void* JXFNode::operator new(std::size_t) { return CNodePool::instance().allocate(); }

void JXFNode::operator delete(void* slot) {
    if (slot && !CNodePool::isDestroyed())
        CNodePool::instance().release(slot);
}

// ---- values --------------------------------------------------------------------

void CValueStore::setOne(std::string_view value) {
    if (value.size() <= SMALL_MAX) {
        std::memcpy(raw, value.data(), value.size());
        raw[KIND] = static_cast<unsigned char>(value.size());
    } else if (value.size() <= UINT32_MAX) {
        char* const text = new char[value.size()];
        std::memcpy(text, value.data(), value.size());
        const std::uint32_t size = static_cast<std::uint32_t>(value.size());
        std::memcpy(raw, &text, sizeof text);
        std::memcpy(raw + sizeof text, &size, sizeof size);
        raw[KIND] = ONE;
    } else {
        auto* const values = new std::vector<std::string>(1, std::string(value));
        std::memcpy(raw, &values, sizeof values);
        raw[KIND] = MANY;
    }
}

void CValueStore::clear() {
    if (raw[KIND] == ONE)
        delete[] heapText();
    else if (raw[KIND] == MANY)
        delete many();
    raw[KIND] = NONE;
}

void CValueStore::set(std::size_t index, std::string_view value) {
    if (raw[KIND] == MANY) {
        (*many())[index].assign(value.data(), value.size());
        return;
    }
    // The new text may be part of the old one.
    const std::string copy(value);
    clear();
    setOne(copy);
}

void CValueStore::add(std::string_view value) {
    const unsigned char kind = raw[KIND];
    if (kind == NONE) {
        setOne(value);
        return;
    }
    if (kind == MANY) {
        many()->emplace_back(value);
        return;
    }
    std::unique_ptr<std::vector<std::string>> values(new std::vector<std::string>);
    values->reserve(2);
    values->emplace_back(at(0));
    values->emplace_back(value);
    clear();
    std::vector<std::string>* const held = values.release();
    std::memcpy(raw, &held, sizeof held);
    raw[KIND] = MANY;
}

void CValueStore::assign(const CValueStore& other) {
    if (&other == this)
        return;
    clear();
    if (other.raw[KIND] == MANY) {
        std::vector<std::string>* const values = new std::vector<std::string>(*other.many());
        std::memcpy(raw, &values, sizeof values);
        raw[KIND] = MANY;
    } else if (other.raw[KIND] != NONE) {
        setOne(other.at(0));
    }
}

bool CNodeValues::operator==(const CNodeValues& other) const {
    if (size() != other.size())
        return false;
    for (std::size_t i = 0; i < size(); ++i)
        if ((*this)[i] != other[i])
            return false;
    return true;
}

// ---- node ----------------------------------------------------------------------

namespace {

// The one copy of each keyword text; the set is as small as the number of
// distinct keywords. It goes with the module: a host that unloads the module
// gets its memory back (no tree outlives the module, and freeing a node never
// reads its keyword).
const std::string* internKeyword(std::string&& keyword) {
    static std::mutex mutex;
    static std::unordered_set<std::string> keywords;
    const std::lock_guard<std::mutex> lock(mutex);
    return &*keywords.insert(std::move(keyword)).first;
}

}  // namespace

JXFNode::CKeyword::CKeyword(const std::string& text) : shared(internKeyword(std::string(text))) {}

JXFNode::JXFNode(ILogger* logger_, int level_, std::string name_)
    : JXFNode(logger_, level_, internKeyword(std::move(name_))) {}

JXFNode::JXFNode(ILogger* logger_, int level_, const std::string* keyword)
    : up(loggerWord(logger_)), name(keyword), level(level_) {}

JXFNode::~JXFNode() {
    if (JXFNode* const parent = parentNode())
        parent->unlinkChild(this);
    // The children become roots of their own, with this tree's logger.
    for (JXFNode* child = firstChild; child;) {
        JXFNode* next = child->nextSibling;
        child->up = up;
        child->nextSibling = nullptr;
        child->previousSibling = nullptr;
        child = next;
    }
}

JXFNode* JXFNode::create(ILogger* logger, int level, const std::string& name) {
    return new JXFNode(logger, level, name);
}

JXFNode* JXFNode::create(ILogger* logger, int level, const CKeyword& keyword) {
    return new JXFNode(logger, level, keyword.shared);
}

std::uintptr_t JXFNode::rootLoggerWord() const {
    const JXFNode* node = this;
    while (!(node->up & 1))
        node = reinterpret_cast<const JXFNode*>(node->up);
    return node->up;
}

ILogger* JXFNode::getLogger() const {
    return reinterpret_cast<ILogger*>(rootLoggerWord() & ~std::uintptr_t(1));
}

void JXFNode::unlinkChild(JXFNode* child) {
    if (child == firstChild) {
        firstChild = child->nextSibling;
        if (firstChild)
            firstChild->previousSibling = child->previousSibling;  // the last child
    } else {
        child->previousSibling->nextSibling = child->nextSibling;
        if (child->nextSibling)
            child->nextSibling->previousSibling = child->previousSibling;
        else
            firstChild->previousSibling = child->previousSibling;  // the new last child
    }
    child->up = rootLoggerWord();
    child->nextSibling = nullptr;
    child->previousSibling = nullptr;
    --childCount;
    // A search must never walk on from a node that has left the list.
    if (lastMatch == child)
        lastMatch = nullptr;
}

void JXFNode::appendChild(JXFNode* child) {
    if (child->parentNode())
        child->detach();
    child->setParent(this);
    child->nextSibling = nullptr;
    if (firstChild) {
        JXFNode* const last = firstChild->previousSibling;
        last->nextSibling = child;
        child->previousSibling = last;
    } else {
        firstChild = child;
    }
    firstChild->previousSibling = child;
    ++childCount;
}

JXFNode* JXFNode::addChild(const std::string& keyword, const std::string& value) {
    JXFNode* child = new JXFNode(nullptr, level + 1, keyword);
    if (!value.empty())
        child->addValue(value);
    appendChild(child);
    return child;
}

JXFNode* JXFNode::addChild(const CKeyword& keyword, std::string_view value) {
    JXFNode* child = new JXFNode(nullptr, level + 1, keyword.shared);
    if (!value.empty())
        child->addValue(value);
    appendChild(child);
    return child;
}

JXFNode* JXFNode::findFirstChild(const std::string& keyword, bool exact) {
    lastMatch = nullptr;
    for (JXFNode* child = firstChild; child; child = child->nextSibling)
        if (keywordMatches(*child->name, keyword, exact)) {
            lastMatch = child;
            return child;
        }
    return nullptr;
}

JXFNode* JXFNode::findNextChild(const std::string& keyword, bool exact) {
    if (!lastMatch)
        return nullptr;
    // The last match is always still a child here: unlinking clears it.
    for (JXFNode* child = lastMatch->nextSibling; child; child = child->nextSibling)
        if (keywordMatches(*child->name, keyword, exact)) {
            lastMatch = child;
            return child;
        }
    lastMatch = nullptr;
    return nullptr;
}

JXFNode* JXFNode::detach() {
    if (JXFNode* const parent = parentNode())
        parent->unlinkChild(this);
    return this;
}

JXFNode* JXFNode::clone() const {
    JXFNode* copy = new JXFNode(getLogger(), level, name);
    copy->values.assign(values);
    try {
        // An explicit work list instead of recursion: a tree may be as deep
        // as the file that it was read from.
        std::vector<std::pair<const JXFNode*, JXFNode*>> pending{{this, copy}};
        while (!pending.empty()) {
            const std::pair<const JXFNode*, JXFNode*> item = pending.back();
            pending.pop_back();
            for (const JXFNode* child = item.first->firstChild; child; child = child->nextSibling) {
                JXFNode* childCopy = new JXFNode(nullptr, child->level, child->name);
                childCopy->values.assign(child->values);
                item.second->appendChild(childCopy);
                if (child->firstChild)
                    pending.emplace_back(child, childCopy);
            }
        }
    } catch (...) {
        deleteNode(copy);
        throw;
    }
    return copy;
}

void deleteNode(JXFNode* node) {
    if (!node)
        return;
    node->detach();
    // Leftmost leaf first, walking the parent links: no work list, so that
    // freeing a tree of any depth allocates nothing.
    JXFNode* current = node;
    while (current) {
        if (current->firstChild) {
            current = current->firstChild;
            continue;
        }
        JXFNode* const parent = current == node ? nullptr : current->parentNode();
        if (parent) {
            // Always the first child of its parent here.
            parent->firstChild = current->nextSibling;
            if (current->nextSibling)
                current->nextSibling->previousSibling = current->previousSibling;  // the last child
            --parent->childCount;
            parent->lastMatch = nullptr;
            current->up = JXFNode::loggerWord(nullptr);
        }
        JXFNode* const next =
            parent ? (current->nextSibling ? current->nextSibling : parent) : nullptr;
        current->nextSibling = nullptr;
        delete current;
        current = next;
    }
}

// ---- parsing -------------------------------------------------------------------

namespace {

// The span of a trimmed line, as trimLine leaves it: blanks, tabs, CR and LF
// off both ends unless the line holds nothing else.
void trimSpan(const char*& first, const char*& last) {
    const char* begin = first;
    while (begin < last && isBlank(*begin))
        ++begin;
    if (begin == last)
        return;
    while (isBlank(last[-1]))
        --last;
    first = begin;
}

// The number of leading dots of a span, a word at a time: a deep file has
// lines of many thousand dots.
std::size_t countDots(const char* first, const char* last) {
    const char* at = first;
    std::uint64_t dots;
    std::memset(&dots, '.', sizeof dots);
    while (last - at >= 8) {
        std::uint64_t word;
        std::memcpy(&word, at, sizeof word);
        if (word != dots)
            break;
        at += 8;
    }
    while (at < last && *at == '.')
        ++at;
    return static_cast<std::size_t>(at - first);
}

}  // namespace

/// The reading of keyword lines into a node, one trimmed line at a time. One
/// frame per level being read, in place of one call per level: the levels of
/// a file may climb to any depth. A line is looked at once; moving up or down
/// the levels walks the frames, never reads the line again.
class JXFNode::CParser {
public:
    enum EResult { NEXT, STOP, FAILED };

    explicit CParser(JXFNode* top) { frames.push_back({top, nullptr, false}); }

    // `line` is trimmed and not empty; `number` counts from 1.
    EResult take(const char* first, const char* last, long number) {
        TFrame* frame = &frames.back();
        if (*first != '.') {
            // A line without dots: a further value of the latest keyword line.
            if (!frame->keywordSeen) {
                report(frame->node->getLogger(), log4zon::LVL_ERROR,
                       MSG_ARGUMENT_WITHOUT_KEYWORD + std::to_string(number));
                return FAILED;
            }
            frame->current->values.add(
                std::string_view(first, static_cast<std::size_t>(last - first)));
            return NEXT;
        }

        // ..KEYWORD value
        const std::size_t depth = countDots(first, last);
        const char* keywordStart = first + depth;
        while (keywordStart < last && isBlank(*keywordStart))
            ++keywordStart;
        const char* keywordEnd = keywordStart;
        while (keywordEnd < last && !isBlank(*keywordEnd))
            ++keywordEnd;
        const bool keywordSeen = keywordEnd != keywordStart;
        const long lineLevel = static_cast<long>(depth);

        // The line belongs to a level above: hand it back up.
        while (lineLevel <= frame->node->level) {
            frames.pop_back();
            if (frames.empty())
                return STOP;
            frame = &frames.back();
        }
        frame->keywordSeen = keywordSeen;
        const long nodeLevel = frame->node->level;
        if (lineLevel == nodeLevel + 2) {
            if (!frame->current) {
                ILogger* const nodeLogger = frame->node->getLogger();
                report(nodeLogger, log4zon::LVL_ERROR,
                       MSG_GRANDCHILD_WITHOUT_PARENT + std::to_string(number));
                report(nodeLogger, log4zon::LVL_DEBUG, MSG_LINE_CONTENT + std::string(first, last));
                return FAILED;
            }
            frames.push_back({frame->current, nullptr, keywordSeen});
            frame = &frames.back();
        } else if (lineLevel != nodeLevel + 1) {
            report(frame->node->getLogger(), log4zon::LVL_ERROR,
                   MSG_TOO_MANY_DOTS + std::to_string(number));
            return FAILED;
        }

        JXFNode* const node = frame->node;
        JXFNode* child =
            new JXFNode(nullptr, static_cast<int>(lineLevel), keyword(keywordStart, keywordEnd));
        // Every keyword line gives its node a first value, an empty one when
        // the line has none. The trimmed line ends in a character that is not
        // blank, so the value does too.
        const char* valueStart = keywordEnd;
        while (valueStart < last && isBlank(*valueStart))
            ++valueStart;
        child->values.add(
            std::string_view(valueStart, static_cast<std::size_t>(last - valueStart)));
        node->appendChild(child);
        frame->current = child;
        return NEXT;
    }

    // Feeds every line of [text, end) to `take`; `number` counts on from the
    // lines before.
    EResult takeLines(const char* text, const char* end, long& number);

private:
    // The shared keyword text, through a few recent ones: the same keywords
    // come back on every entry, and most lines then need no lock.
    const std::string* keyword(const char* first, const char* last) {
        const std::size_t size = static_cast<std::size_t>(last - first);
        const std::size_t slot = (size + (size ? static_cast<unsigned char>(first[0]) * 7u +
                                                     static_cast<unsigned char>(last[-1]) * 31u
                                               : 0u)) %
                                 RECENT;
        const std::string*& known = recent[slot];
        if (!known || known->size() != size || std::memcmp(known->data(), first, size) != 0)
            known = internKeyword(std::string(first, last));
        return known;
    }

    static const std::size_t RECENT = 32;
    const std::string* recent[RECENT] = {};
    struct TFrame {
        JXFNode* node;
        JXFNode* current;  // the node the frame's latest keyword line created
        bool keywordSeen;  // the frame's latest keyword is not empty
    };
    std::vector<TFrame> frames;
};

// A comment or empty line is skipped before it reaches the parser.
inline bool isSkipped(const char* first, const char* last) {
    return first == last || *first == '!';
}

bool JXFNode::parse(CLineReader& reader) {
    if (reader.getStream().fail()) {
        report(getLogger(), log4zon::LVL_ERROR, MSG_STREAM_NOT_VALID);
        return false;
    }
    CParser parser(this);
    while (reader.readLine()) {
        std::string line = reader.popLine();
        const char* first = line.data();
        const char* last = first + line.size();
        trimSpan(first, last);
        if (isSkipped(first, last))
            continue;
        switch (parser.take(first, last, reader.getLineCount())) {
        case CParser::NEXT:
            break;
        case CParser::STOP:
            // The line stays queued for the caller, trimmed.
            reader.ungetLine(std::string(first, last));
            return true;
        case CParser::FAILED:
            return false;
        }
    }
    return true;
}

// The text ends at a line end, or is the last of the input.
JXFNode::CParser::EResult JXFNode::CParser::takeLines(const char* text, const char* end,
                                                      long& number) {
    const char* next = text;
    while (next < end) {
        const char* lineEnd =
            static_cast<const char*>(std::memchr(next, '\n', static_cast<std::size_t>(end - next)));
        if (!lineEnd)
            lineEnd = end;
        const char* first = next;
        const char* last = lineEnd;
        next = lineEnd + 1;
        ++number;
        // One CR of a CRLF line end goes before the trimming, as a text-mode
        // read would drop it.
        if (last > first && last[-1] == '\r')
            --last;
        trimSpan(first, last);
        if (isSkipped(first, last))
            continue;
        const EResult result = take(first, last, number);
        if (result != NEXT)
            return result;
    }
    return NEXT;
}

bool JXFNode::parseText(const char* text, std::size_t size) {
    CParser parser(this);
    long number = 0;
    return parser.takeLines(text, text + size, number) != CParser::FAILED;
}

bool JXFNode::parseStream(std::istream& in) {
    if (in.fail()) {
        report(getLogger(), log4zon::LVL_ERROR, MSG_STREAM_NOT_VALID);
        return false;
    }
    // The stream goes through a window of a fixed size, its complete lines
    // parsed as they come: the text of a large list is as large as the file,
    // and would otherwise be held next to the whole tree. A line longer than
    // the window grows the window until its end is in.
    static const std::size_t WINDOW = 1 << 20;
    std::streambuf* const buffer = in.rdbuf();
    CParser parser(this);
    long number = 0;
    // Not filled beforehand: only what a read put in is looked at, and a
    // small list touches no more of the window than its own size.
    std::unique_ptr<char[]> window;
    std::size_t capacity = 0;
    std::size_t kept = 0;  // the incomplete line carried over
    for (;;) {
        if (capacity < kept + WINDOW) {
            const std::size_t grown = std::max(capacity * 2, kept + WINDOW);
            std::unique_ptr<char[]> larger(new char[grown]);
            if (kept)
                std::memcpy(larger.get(), window.get(), kept);
            window = std::move(larger);
            capacity = grown;
        }
        char* const data = window.get();
        const std::streamsize got =
            buffer->sgetn(data + kept, static_cast<std::streamsize>(WINDOW));
        const std::size_t size = kept + static_cast<std::size_t>(got > 0 ? got : 0);
        const bool last = got <= 0;
        // Only the new part is searched for the last line end, so a long
        // line is looked through once.
        const char* complete = data + size;
        if (!last) {
            const char* newline = nullptr;
            for (const char* at = data + size; at > data + kept;)
                if (*--at == '\n') {
                    newline = at;
                    break;
                }
            if (!newline) {
                kept = size;
                continue;
            }
            complete = newline + 1;
        }
        const CParser::EResult result = parser.takeLines(data, complete, number);
        if (result != CParser::NEXT || last) {
            // What a parse leaves unread is no one's: the stream is read to
            // its end, as when it was taken in one piece.
            char rest[1 << 16];
            while (!last && buffer->sgetn(rest, sizeof rest) > 0) {
            }
            return result != CParser::FAILED;
        }
        kept = static_cast<std::size_t>(data + size - complete);
        std::memmove(data, complete, kept);
    }
}

bool JXFNode::readFile(const boost::filesystem::path& file) {
    std::string text;
    if (!NPlatform::readRegularFile(file, text)) {
        report(getLogger(), log4zon::LVL_ERROR, MSG_CANNOT_OPEN + file.string());
        return false;
    }
    return parseText(text.data(), text.size());
}

// ---- writing -------------------------------------------------------------------

void JXFNode::appendLines(std::string& text, const JXFNode& node) {
    if (node.level > 0)
        text.append(static_cast<std::size_t>(node.level), '.');
    // A keyword that begins with a dot keeps a blank before it, or its dots
    // would count as further levels on the next read.
    if (!node.name->empty() && (*node.name)[0] == '.')
        text += ' ';
    text += *node.name;
    text += ' ';
    if (node.getValueCount() > 1) {
        // Further values stand on lines of their own; the blanks go after
        // each value, where the reader's trimming takes them off again. A
        // value made only of blanks is not trimmed by the reader: padding it
        // would make it grow on every write-back.
        const std::size_t padding =
            static_cast<std::size_t>(node.level > 0 ? node.level : 0) + node.name->size() + 1;
        for (const std::string_view value : node.getValues()) {
            text += value;
            if (value.empty() || skipBlanks(value, 0) != value.size())
                text.append(padding, ' ');
            text += '\n';
        }
    } else if (node.hasValue()) {
        text += node.values.at(0);
    }
    text += '\n';
}

bool JXFNode::write(std::ostream& out, const JXFNode& node) {
    if (!fitsOnLines(node)) {
        report(node.getLogger(), log4zon::LVL_ERROR, MSG_LINE_BREAK + *node.name);
        return false;
    }
    std::string text;
    appendLines(text, node);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    return true;
}

bool JXFNode::appendChildren(std::string& text, std::ostream* out, bool checked) const {
    bool complete = true;
    const JXFNode* node = firstChild;
    while (node) {
        const bool written = checked || fitsOnLines(*node);
        if (written)
            appendLines(text, *node);
        else
            report(node->getLogger(), log4zon::LVL_ERROR, MSG_LINE_BREAK + *node->name);
        complete = complete && written;
        if (out && text.size() >= WRITE_PIECE) {
            out->write(text.data(), static_cast<std::streamsize>(text.size()));
            text.clear();
        }
        if (written && node->firstChild)
            node = node->firstChild;
        else
            node = nextSkippingChildren(node, this);
    }
    return complete;
}

bool JXFNode::writeChildren(std::ostream& out) const {
    // The lines go out in pieces: a stream call per keyword and value costs
    // more than making the text.
    std::string text;
    const bool complete = appendChildren(text, &out, false);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    return complete;
}

bool JXFNode::writeTree(std::ostream& out) const {
    std::string text;
    const bool complete = appendTree(text, &out);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    return complete;
}

bool JXFNode::appendTree(std::string& text, std::ostream* out) const {
    if (level != 0) {
        if (!fitsOnLines(*this)) {
            report(getLogger(), log4zon::LVL_ERROR, MSG_LINE_BREAK + *name);
            return false;
        }
        appendLines(text, *this);
    }
    return appendChildren(text, out, false);
}

void JXFNode::appendWritableTree(std::string& text, std::ostream* out) const {
    if (level != 0)
        appendLines(text, *this);
    appendChildren(text, out, true);
}

bool JXFNode::isWritable() const {
    for (const JXFNode* node = this; node;) {
        if (!fitsOnLines(*node))
            return false;
        node = node->firstChild ? node->firstChild : nextSkippingChildren(node, this);
    }
    return true;
}

// ---- manager -------------------------------------------------------------------

JXFManager::JXFManager(ILogger* logger) : root(JXFNode::create(logger, 0, std::string())) {}

JXFManager::~JXFManager() { deleteNode(root); }

}  // namespace JXFHandler
}  // namespace zon_common
