/// The dot-levelled keyword tree (JXF): nodes, the owner of a tree, the line
/// source of a parse, and the reader and writer of the keyword text.
#pragma once

#include "runtime/log4zon.h"

#include <boost/filesystem/path.hpp>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <istream>
#include <iterator>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace zon_common {
namespace JXFHandler {

/// The line source of one parse: reads a stream line by line and lets the
/// parser push a line back to be taken again before the next read.
class CLineReader {
public:
    explicit CLineReader(std::istream& in);

    /// True at once when a pushed-back line waits; otherwise reads the next
    /// line (one trailing CR dropped, as a text-mode read would) and queues it.
    /// False when the stream has no further line.
    bool readLine();
    /// The first queued line; "" when none is queued.
    std::string popLine();
    /// Queues a line so that it is taken again before anything else is read.
    void ungetLine(std::string line);

    /// Number of the line last read from the stream, counting from 1.
    long getLineCount() const { return lineCount; }
    std::istream& getStream() { return in; }

private:
    std::istream& in;
    long lineCount = 0;
    std::vector<std::string> queued;  // front of the queue last
};

class JXFNode;

/// The values of one node in sixteen bytes: none; one of up to fourteen
/// characters held in place; one longer value in a block of exactly its
/// size; or several in a vector. Most nodes of a list hold one short value,
/// and a list of a hundred thousand entries is more than a million nodes.
class CValueStore {
public:
    CValueStore() { raw[KIND] = NONE; }
    ~CValueStore() { clear(); }
    CValueStore(const CValueStore&) = delete;
    CValueStore& operator=(const CValueStore&) = delete;

    std::size_t size() const {
        const unsigned char kind = raw[KIND];
        return kind == NONE ? 0 : kind == MANY ? many()->size() : 1;
    }
    /// The value at `index`; the index must be below the count.
    std::string_view at(std::size_t index) const {
        const unsigned char kind = raw[KIND];
        if (kind <= SMALL_MAX)
            return std::string_view(reinterpret_cast<const char*>(raw), kind);
        if (kind == ONE)
            return std::string_view(heapText(), heapSize());
        return (*many())[index];
    }
    void set(std::size_t index, std::string_view value);
    void add(std::string_view value);
    void assign(const CValueStore& other);
    void clear();

private:
    // raw[KIND] is the length of a value held in place, or one of the kinds
    // above SMALL_MAX; the other bytes hold the text, or a pointer (and for
    // ONE the 32-bit length after it).
    static const std::size_t KIND = 15;
    static const unsigned char SMALL_MAX = 14;
    static const unsigned char NONE = 0x10;
    static const unsigned char ONE = 0x11;
    static const unsigned char MANY = 0x12;

    void setOne(std::string_view value);
    const char* heapText() const {
        const char* text;
        std::memcpy(&text, raw, sizeof text);
        return text;
    }
    std::uint32_t heapSize() const {
        std::uint32_t size;
        std::memcpy(&size, raw + sizeof(char*), sizeof size);
        return size;
    }
    std::vector<std::string>* many() const {
        std::vector<std::string>* values;
        std::memcpy(&values, raw, sizeof values);
        return values;
    }

    alignas(void*) unsigned char raw[16];
};

/// The values of a node, read-only, in order.
class CNodeValues {
public:
    class const_iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = std::string_view;
        using difference_type = std::ptrdiff_t;
        using pointer = const std::string_view*;
        using reference = std::string_view;

        const_iterator(const CValueStore* values_, std::size_t index_)
            : values(values_), index(index_) {}
        reference operator*() const { return values->at(index); }
        const_iterator& operator++() {
            ++index;
            return *this;
        }
        bool operator==(const const_iterator& other) const { return index == other.index; }
        bool operator!=(const const_iterator& other) const { return index != other.index; }

    private:
        const CValueStore* values;
        std::size_t index;
    };

    explicit CNodeValues(const CValueStore* values_) : values(values_) {}
    std::size_t size() const { return values->size(); }
    bool empty() const { return size() == 0; }
    std::string_view operator[](std::size_t index) const { return values->at(index); }
    std::string_view front() const { return (*this)[0]; }
    std::string_view back() const { return (*this)[size() - 1]; }
    const_iterator begin() const { return const_iterator(values, 0); }
    const_iterator end() const { return const_iterator(values, size()); }
    bool operator==(const CNodeValues& other) const;
    bool operator!=(const CNodeValues& other) const { return !(*this == other); }
    operator std::vector<std::string>() const { return std::vector<std::string>(begin(), end()); }

private:
    const CValueStore* values;
};

/// One node of a keyword tree: a keyword, its values, and its children in
/// document order. Children are kept in an intrusive sibling list, so that
/// appending, detaching and walking on from the last match cost the same on a
/// node with a hundred thousand children as on one with two.
///
/// A node owns its children only through `deleteNode`; destroying a node
/// otherwise unlinks it from its parent and leaves its children parentless.
/// Nodes made with `create` and by the tree's own operations come from a
/// pool of equal slots, not one allocation each, and the first value is kept
/// in the node itself: a list of a hundred thousand entries is more than a
/// million nodes.
class JXFNode {
public:
    JXFNode(log4zon::ILogger* logger, int level, std::string name);
    ~JXFNode();
    JXFNode(const JXFNode&) = delete;
    JXFNode& operator=(const JXFNode&) = delete;

    static JXFNode* create(log4zon::ILogger* logger, int level, const std::string& name);

    /// The one shared text of a keyword, looked up once: a caller that makes
    /// nodes of a fixed keyword over and over (an entry per symbol of a
    /// list) makes them without the look-up and its lock each time.
    class CKeyword {
    public:
        explicit CKeyword(const std::string& text);
        const std::string& text() const { return *shared; }

    private:
        friend class JXFNode;
        const std::string* shared;
    };
    static JXFNode* create(log4zon::ILogger* logger, int level, const CKeyword& keyword);

    const std::string& getName() const { return *name; }
    int getLevel() const { return level; }
    JXFNode* getParent() { return parentNode(); }
    const JXFNode* getParent() const { return parentNode(); }
    /// The logger of the tree's root: a node in a tree reports through the
    /// logger of the tree it is in.
    log4zon::ILogger* getLogger() const;

    // ---- values ----------------------------------------------------------
    /// A copy of the value at `index`; the index must be below the count.
    std::string getValue(std::size_t index) const { return std::string(values.at(index)); }
    /// Replaces the value at `index`; the index must be below the count.
    void setValue(std::size_t index, const std::string& value) { values.set(index, value); }
    /// Appends a further value (as a continuation line gives one).
    void addValue(std::string_view value) { values.add(value); }
    std::size_t getValueCount() const { return values.size(); }
    bool hasValue() const { return values.size() != 0; }
    CNodeValues getValues() const { return CNodeValues(&values); }

    // ---- children --------------------------------------------------------
    // A constant node gives constant neighbours: a tree handed out for
    // reading cannot be changed through it.
    JXFNode* getFirstChild() { return firstChild; }
    const JXFNode* getFirstChild() const { return firstChild; }
    JXFNode* getLastChild() { return firstChild ? firstChild->previousSibling : nullptr; }
    const JXFNode* getLastChild() const {
        return firstChild ? firstChild->previousSibling : nullptr;
    }
    JXFNode* getNextSibling() { return nextSibling; }
    const JXFNode* getNextSibling() const { return nextSibling; }
    JXFNode* getPreviousSibling() {
        const JXFNode* const parent = parentNode();
        return parent && parent->firstChild != this ? previousSibling : nullptr;
    }
    const JXFNode* getPreviousSibling() const {
        const JXFNode* const parent = parentNode();
        return parent && parent->firstChild != this ? previousSibling : nullptr;
    }
    std::size_t getChildCount() const { return childCount; }

    /// A new last child with this node's logger and level plus 1; a non-empty
    /// `value` becomes its first value (an empty one adds no value).
    JXFNode* addChild(const std::string& keyword, const std::string& value);
    JXFNode* addChild(const CKeyword& keyword, std::string_view value);
    /// Appends a node that has no parent (a detached node or a clone) at the
    /// end of the child list. Its level is left as it is.
    void appendChild(JXFNode* child);

    /// The first child with that keyword (case ignored unless `exact`); it
    /// becomes the last match. None clears the last match.
    JXFNode* findFirstChild(const std::string& keyword, bool exact);
    /// The next child with that keyword after the last match. None when there
    /// was no last match or it has left this node's child list.
    JXFNode* findNextChild(const std::string& keyword, bool exact);

    /// Removes this node from its parent's child list; it keeps its subtree.
    JXFNode* detach();
    /// A deep copy without parent and without last match, owned by the caller.
    JXFNode* clone() const;

    // ---- keyword text ----------------------------------------------------
    /// Reads keyword text into this node: lines one level deeper than this
    /// node become its children, deeper lines their descendants. Stops at a
    /// line at this node's level or above, which stays queued in the reader.
    bool parse(CLineReader& reader);
    /// The same over the rest of a stream or a whole file, read at once.
    bool parseStream(std::istream& in);
    bool readFile(const boost::filesystem::path& file);
    /// The same over keyword text in memory.
    bool parseText(const char* text, std::size_t size);

    /// Writes the node's own lines. A keyword or value holding a line break
    /// would turn into further keyword lines of the file: such a node is
    /// reported through its logger and not written (false).
    static bool write(std::ostream& out, const JXFNode& node);
    /// Writes every descendant in pre-order; the subtree of a node that
    /// cannot be written is left out (false).
    bool writeChildren(std::ostream& out) const;
    /// The node's own lines unless it is a root (level 0), then its
    /// descendants.
    bool writeTree(std::ostream& out) const;
    /// The lines `writeTree` writes, appended to `text`; with `out`, the
    /// text goes there whenever it has grown to some size, so that a large
    /// tree is never held twice.
    bool appendTree(std::string& text, std::ostream* out) const;
    /// The same for a tree that `isWritable` has passed: nothing is
    /// checked again.
    void appendWritableTree(std::string& text, std::ostream* out) const;
    /// The size `appendTree` lets the text grow to before it writes it.
    static const std::size_t WRITE_PIECE = 64 * 1024;

    /// True when the keyword and every value of the node and of its
    /// descendants fit on one line each.
    bool isWritable() const;

private:
    class CParser;
    friend void deleteNode(JXFNode* node);

    /// The node's own lines appended to `text`; the node fits on lines.
    static void appendLines(std::string& text, const JXFNode& node);
    /// With `checked`, every node is known to fit on lines.
    bool appendChildren(std::string& text, std::ostream* out, bool checked) const;

    static void* operator new(std::size_t size);
    static void operator delete(void* slot);

    JXFNode(log4zon::ILogger* logger, int level, const std::string* keyword);

    void unlinkChild(JXFNode* child);
    JXFNode* parentNode() const { return up & 1 ? nullptr : reinterpret_cast<JXFNode*>(up); }
    void setParent(JXFNode* node) { up = reinterpret_cast<std::uintptr_t>(node); }
    static std::uintptr_t loggerWord(log4zon::ILogger* logger) {
        return reinterpret_cast<std::uintptr_t>(logger) | 1;
    }
    /// The logger word of the tree's root.
    std::uintptr_t rootLoggerWord() const;

    // The parent, or for a node without one the logger of its tree with the
    // lowest bit set: only a root keeps a logger.
    std::uintptr_t up;
    JXFNode* firstChild = nullptr;
    JXFNode* nextSibling = nullptr;
    // The first child's previous link points at the last child: a node has
    // one link less than a list with both ends.
    JXFNode* previousSibling = nullptr;
    JXFNode* lastMatch = nullptr;
    // Keywords are few and repeat on every entry: each text is kept once for
    // the whole process and a node points at it.
    const std::string* name;
    CValueStore values;
    std::uint32_t childCount = 0;
    int level;
};

/// Deletes the node with its whole subtree and removes it from its parent's
/// child list. Works without recursion, so a tree of any depth can go.
void deleteNode(JXFNode* node);

/// Owner of one tree: a root of level 0 with an empty keyword.
class JXFManager {
public:
    explicit JXFManager(log4zon::ILogger* logger);
    virtual ~JXFManager();
    JXFManager(const JXFManager&) = delete;
    JXFManager& operator=(const JXFManager&) = delete;

    JXFNode* getRoot() const { return root; }

private:
    JXFNode* root;
};

}  // namespace JXFHandler
}  // namespace zon_common
