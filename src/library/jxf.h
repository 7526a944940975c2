/// The dot-levelled keyword tree (JXF): nodes, the owner of a tree, the line
/// source of a parse, and the reader and writer of the keyword text.
#pragma once

#include "runtime/log4zon.h"

#include <boost/filesystem/path.hpp>

#include <cstddef>
#include <istream>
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

/// One node of a keyword tree: a keyword, its values, and its children in
/// document order. Children are kept in an intrusive sibling list, so that
/// appending, detaching and walking on from the last match cost the same on a
/// node with a hundred thousand children as on one with two.
///
/// A node owns its children only through `deleteNode`; deleting a node with
/// `delete` unlinks it from its parent and leaves its children parentless.
class JXFNode {
public:
    JXFNode(log4zon::ILogger* logger, int level, const std::string& name);
    virtual ~JXFNode();
    JXFNode(const JXFNode&) = delete;
    JXFNode& operator=(const JXFNode&) = delete;

    static JXFNode* create(log4zon::ILogger* logger, int level, const std::string& name);

    const std::string& getName() const { return name; }
    int getLevel() const { return level; }
    JXFNode* getParent() { return parent; }
    const JXFNode* getParent() const { return parent; }
    log4zon::ILogger* getLogger() const { return logger; }

    // ---- values ----------------------------------------------------------
    /// A copy of the value at `index`; the index must be below the count.
    std::string getValue(std::size_t index) const { return values[index]; }
    /// Replaces the value at `index`; the index must be below the count.
    void setValue(std::size_t index, const std::string& value) { values[index] = value; }
    /// Appends a further value (as a continuation line gives one).
    void addValue(const std::string& value) { values.push_back(value); }
    std::size_t getValueCount() const { return values.size(); }
    bool hasValue() const { return !values.empty(); }
    const std::vector<std::string>& getValues() const { return values; }

    // ---- children --------------------------------------------------------
    // A constant node gives constant neighbours: a tree handed out for
    // reading cannot be changed through it.
    JXFNode* getFirstChild() { return firstChild; }
    const JXFNode* getFirstChild() const { return firstChild; }
    JXFNode* getLastChild() { return lastChild; }
    const JXFNode* getLastChild() const { return lastChild; }
    JXFNode* getNextSibling() { return nextSibling; }
    const JXFNode* getNextSibling() const { return nextSibling; }
    JXFNode* getPreviousSibling() { return previousSibling; }
    const JXFNode* getPreviousSibling() const { return previousSibling; }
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
    friend void deleteNode(JXFNode* node);
    void unlinkChild(JXFNode* child);

    JXFNode* parent = nullptr;
    int level;
    std::string name;
    JXFNode* firstChild = nullptr;
    JXFNode* lastChild = nullptr;
    JXFNode* nextSibling = nullptr;
    JXFNode* previousSibling = nullptr;
    std::size_t childCount = 0;
    std::vector<std::string> values;
    JXFNode* lastMatch = nullptr;
    log4zon::ILogger* logger;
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
