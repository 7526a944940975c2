/// The dot-levelled keyword tree (JXF): nodes, the owner of a tree, the line
/// source of a parse, and the reader and writer of the keyword text.
#pragma once

#include "runtime/log4zon.h"

#include <boost/filesystem/path.hpp>

#include <cstddef>
#include <istream>
#include <iterator>
#include <memory>
#include <ostream>
#include <string>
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

/// The values of a node, read-only, in order.
class CNodeValues {
public:
    class const_iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = std::string;
        using difference_type = std::ptrdiff_t;
        using pointer = const std::string*;
        using reference = const std::string&;

        const_iterator(const JXFNode* node_, std::size_t index_) : node(node_), index(index_) {}
        reference operator*() const;
        pointer operator->() const { return &**this; }
        const_iterator& operator++() {
            ++index;
            return *this;
        }
        bool operator==(const const_iterator& other) const { return index == other.index; }
        bool operator!=(const const_iterator& other) const { return index != other.index; }

    private:
        const JXFNode* node;
        std::size_t index;
    };

    explicit CNodeValues(const JXFNode* node_) : node(node_) {}
    std::size_t size() const;
    bool empty() const { return size() == 0; }
    const std::string& operator[](std::size_t index) const;
    const std::string& front() const { return (*this)[0]; }
    const std::string& back() const { return (*this)[size() - 1]; }
    const_iterator begin() const { return const_iterator(node, 0); }
    const_iterator end() const { return const_iterator(node, size()); }
    bool operator==(const CNodeValues& other) const;
    bool operator!=(const CNodeValues& other) const { return !(*this == other); }
    operator std::vector<std::string>() const { return std::vector<std::string>(begin(), end()); }

private:
    const JXFNode* node;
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

    const std::string& getName() const { return *name; }
    int getLevel() const { return level; }
    JXFNode* getParent() { return parent; }
    const JXFNode* getParent() const { return parent; }
    log4zon::ILogger* getLogger() const { return logger; }

    // ---- values ----------------------------------------------------------
    /// A copy of the value at `index`; the index must be below the count.
    std::string getValue(std::size_t index) const { return valueAt(index); }
    /// Replaces the value at `index`; the index must be below the count.
    void setValue(std::size_t index, const std::string& value) { valueAt(index) = value; }
    /// Appends a further value (as a continuation line gives one).
    void addValue(const std::string& value) { addValue(std::string(value)); }
    void addValue(std::string&& value);
    std::size_t getValueCount() const { return hasFirst ? 1 + (more ? more->size() : 0) : 0; }
    bool hasValue() const { return hasFirst; }
    CNodeValues getValues() const { return CNodeValues(this); }

    // ---- children --------------------------------------------------------
    // A constant node gives constant neighbours: a tree handed out for
    // reading cannot be changed through it.
    JXFNode* getFirstChild() { return firstChild; }
    const JXFNode* getFirstChild() const { return firstChild; }
    JXFNode* getLastChild() { return firstChild ? firstChild->previousSibling : nullptr; }
    const JXFNode* getLastChild() const { return firstChild ? firstChild->previousSibling : nullptr; }
    JXFNode* getNextSibling() { return nextSibling; }
    const JXFNode* getNextSibling() const { return nextSibling; }
    JXFNode* getPreviousSibling() { return parent && parent->firstChild != this ? previousSibling : nullptr; }
    const JXFNode* getPreviousSibling() const {
        return parent && parent->firstChild != this ? previousSibling : nullptr;
    }
    std::size_t getChildCount() const { return childCount; }

    /// A new last child with this node's logger and level plus 1; a non-empty
    /// `value` becomes its first value (an empty one adds no value).
    JXFNode* addChild(const std::string& keyword, const std::string& value);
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

    /// True when the keyword and every value of the node and of its
    /// descendants fit on one line each.
    bool isWritable() const;

private:
    class CParser;
    friend class CNodeValues;
    friend void deleteNode(JXFNode* node);

    static void* operator new(std::size_t size);
    static void operator delete(void* slot);

    JXFNode(log4zon::ILogger* logger, int level, const std::string* keyword);

    void unlinkChild(JXFNode* child);
    const std::string& valueAt(std::size_t index) const { return index == 0 ? first : (*more)[index - 1]; }
    std::string& valueAt(std::size_t index) { return index == 0 ? first : (*more)[index - 1]; }
    void copyValues(const JXFNode& from);

    JXFNode* parent = nullptr;
    JXFNode* firstChild = nullptr;
    JXFNode* nextSibling = nullptr;
    // The first child's previous link points at the last child: a node has
    // one link less than a list with both ends.
    JXFNode* previousSibling = nullptr;
    JXFNode* lastMatch = nullptr;
    log4zon::ILogger* logger;
    std::size_t childCount = 0;
    int level;
    bool hasFirst = false;
    // Keywords are few and repeat on every entry: each text is kept once for
    // the whole process and a node points at it.
    const std::string* name;
    std::string first;
    std::unique_ptr<std::vector<std::string>> more;  // the values after the first
};

inline std::size_t CNodeValues::size() const { return node->getValueCount(); }
inline const std::string& CNodeValues::operator[](std::size_t index) const { return node->valueAt(index); }
inline CNodeValues::const_iterator::reference CNodeValues::const_iterator::operator*() const {
    return node->valueAt(index);
}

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
