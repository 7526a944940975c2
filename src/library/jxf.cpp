#include "library/jxf.h"

#include "runtime/misc.h"

#include <boost/filesystem/operations.hpp>

#include <cctype>
#include <fstream>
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

std::string::size_type skipBlanks(const std::string& text, std::string::size_type from) {
    while (from < text.size() && isBlank(text[from]))
        ++from;
    return from;
}

std::string::size_type skipWord(const std::string& text, std::string::size_type from) {
    while (from < text.size() && !isBlank(text[from]))
        ++from;
    return from;
}

// Trims blanks, tabs, CR and LF at both ends in place. A line made only of
// those characters stays as it is: the keyword text reads it as a
// continuation line, and that reading is kept.
void trimLine(std::string& line) {
    const std::string::size_type first = skipBlanks(line, 0);
    if (first == line.size())
        return;
    std::string::size_type end = line.size();
    while (isBlank(line[end - 1]))
        --end;
    line.erase(end);
    line.erase(0, first);
}

bool fitsOnLines(const JXFNode& node) {
    if (!NComponent::isSingleLineValue(node.getName()))
        return false;
    for (const std::string& value : node.getValues())
        if (!NComponent::isSingleLineValue(value))
            return false;
    return true;
}

const std::string& dotRun() {
    static const std::string dots(4096, '.');
    return dots;
}

void writeDots(std::ostream& out, int count) {
    const std::string& dots = dotRun();
    while (count > 0) {
        const int chunk = count < static_cast<int>(dots.size()) ? count : static_cast<int>(dots.size());
        out.write(dots.data(), chunk);
        count -= chunk;
    }
}

// The number of leading dots, compared a block at a time: a deep file has
// lines of many thousand dots.
std::string::size_type countDots(const std::string& line) {
    const std::string& dots = dotRun();
    std::string::size_type count = 0;
    const std::string::size_type size = line.size();
    for (std::string::size_type block = dots.size(); block >= 16; block /= 16)
        while (size - count >= block && line.compare(count, block, dots, 0, block) == 0)
            count += block;
    while (count < size && line[count] == '.')
        ++count;
    return count;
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

JXFNode::JXFNode(ILogger* logger_, int level_, const std::string& name_)
    : level(level_), name(name_), logger(logger_) {}

JXFNode::~JXFNode() {
    if (parent)
        parent->unlinkChild(this);
    for (JXFNode* child = firstChild; child;) {
        JXFNode* next = child->nextSibling;
        child->parent = nullptr;
        child->nextSibling = nullptr;
        child->previousSibling = nullptr;
        child = next;
    }
}

JXFNode* JXFNode::create(ILogger* logger, int level, const std::string& name) {
    return new JXFNode(logger, level, name);
}

void JXFNode::unlinkChild(JXFNode* child) {
    if (child->previousSibling)
        child->previousSibling->nextSibling = child->nextSibling;
    else
        firstChild = child->nextSibling;
    if (child->nextSibling)
        child->nextSibling->previousSibling = child->previousSibling;
    else
        lastChild = child->previousSibling;
    child->parent = nullptr;
    child->nextSibling = nullptr;
    child->previousSibling = nullptr;
    --childCount;
    // A search must never walk on from a node that has left the list.
    if (lastMatch == child)
        lastMatch = nullptr;
}

void JXFNode::appendChild(JXFNode* child) {
    if (child->parent)
        child->detach();
    child->parent = this;
    child->previousSibling = lastChild;
    child->nextSibling = nullptr;
    if (lastChild)
        lastChild->nextSibling = child;
    else
        firstChild = child;
    lastChild = child;
    ++childCount;
}

JXFNode* JXFNode::addChild(const std::string& keyword, const std::string& value) {
    JXFNode* child = new JXFNode(logger, level + 1, keyword);
    if (!value.empty())
        child->values.push_back(value);
    appendChild(child);
    return child;
}

JXFNode* JXFNode::findFirstChild(const std::string& keyword, bool exact) {
    lastMatch = nullptr;
    for (JXFNode* child = firstChild; child; child = child->nextSibling)
        if (keywordMatches(child->name, keyword, exact)) {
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
        if (keywordMatches(child->name, keyword, exact)) {
            lastMatch = child;
            return child;
        }
    lastMatch = nullptr;
    return nullptr;
}

JXFNode* JXFNode::detach() {
    if (parent)
        parent->unlinkChild(this);
    return this;
}

JXFNode* JXFNode::clone() const {
    JXFNode* copy = new JXFNode(logger, level, name);
    copy->values = values;
    try {
        // An explicit work list instead of recursion: a tree may be as deep
        // as the file that it was read from.
        std::vector<std::pair<const JXFNode*, JXFNode*>> pending{{this, copy}};
        while (!pending.empty()) {
            const std::pair<const JXFNode*, JXFNode*> item = pending.back();
            pending.pop_back();
            for (const JXFNode* child = item.first->firstChild; child; child = child->nextSibling) {
                JXFNode* childCopy = new JXFNode(child->logger, child->level, child->name);
                childCopy->values = child->values;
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
    std::vector<JXFNode*> pending{node};
    while (!pending.empty()) {
        JXFNode* current = pending.back();
        pending.pop_back();
        for (JXFNode* child = current->firstChild; child;) {
            JXFNode* next = child->nextSibling;
            child->parent = nullptr;
            child->nextSibling = nullptr;
            child->previousSibling = nullptr;
            pending.push_back(child);
            child = next;
        }
        current->firstChild = nullptr;
        current->lastChild = nullptr;
        current->childCount = 0;
        current->lastMatch = nullptr;
        delete current;
    }
}

// ---- parsing -------------------------------------------------------------------

bool JXFNode::parse(CLineReader& reader) {
    // One frame per level being read, in place of one call per level: the
    // levels of a file may climb to any depth.
    struct TFrame {
        JXFNode* node;
        JXFNode* current;     // the node the frame's latest keyword line created
        bool keywordSeen;     // the frame's latest keyword is not empty
    };

    if (reader.getStream().fail()) {
        report(logger, log4zon::LVL_ERROR, MSG_STREAM_NOT_VALID);
        return false;
    }
    if (!reader.readLine())
        return true;

    std::vector<TFrame> frames{{this, nullptr, false}};
    for (;;) {
        std::string line = reader.popLine();
        trimLine(line);
        while (line.empty() || line[0] == '!') {
            if (!reader.readLine())
                return true;
            line = reader.popLine();
            trimLine(line);
        }

        TFrame& frame = frames.back();
        JXFNode* const node = frame.node;
        ILogger* const nodeLogger = node->logger;

        if (line[0] != '.') {
            // A line without dots: a further value of the latest keyword line.
            if (!frame.keywordSeen) {
                report(nodeLogger, log4zon::LVL_ERROR,
                       MSG_ARGUMENT_WITHOUT_KEYWORD + std::to_string(reader.getLineCount()));
                return false;
            }
            frame.current->values.push_back(std::move(line));
        } else {
            // ..KEYWORD value
            const std::string::size_type depth = countDots(line);
            std::string keyword;
            std::string::size_type keywordEnd = line.size();
            const std::string::size_type keywordStart = skipBlanks(line, depth);
            if (keywordStart < line.size()) {
                keywordEnd = skipWord(line, keywordStart);
                keyword.assign(line, keywordStart, keywordEnd - keywordStart);
            }
            frame.keywordSeen = !keyword.empty();

            const long nodeLevel = node->level;
            const long lineLevel = static_cast<long>(depth);
            if (lineLevel == nodeLevel + 1) {
                JXFNode* child = new JXFNode(nodeLogger, static_cast<int>(lineLevel), keyword);
                child->values.emplace_back();
                // The trimmed line ends in a character that is not blank. The
                // value takes over the line's buffer: one allocation less a line.
                if (keywordEnd < line.size()) {
                    line.erase(0, skipBlanks(line, keywordEnd));
                    child->values.back().swap(line);
                }
                node->appendChild(child);
                frame.current = child;
            } else if (lineLevel == nodeLevel + 2) {
                if (!frame.current) {
                    report(nodeLogger, log4zon::LVL_ERROR,
                           MSG_GRANDCHILD_WITHOUT_PARENT + std::to_string(reader.getLineCount()));
                    report(nodeLogger, log4zon::LVL_DEBUG, MSG_LINE_CONTENT + line);
                    return false;
                }
                reader.ungetLine(std::move(line));
                JXFNode* const child = frame.current;
                if (reader.getStream().fail()) {
                    report(child->logger, log4zon::LVL_ERROR, MSG_STREAM_NOT_VALID);
                    return false;
                }
                frames.push_back({child, nullptr, false});
            } else if (lineLevel <= nodeLevel) {
                // The line belongs to a level above: hand it back up.
                reader.ungetLine(std::move(line));
                frames.pop_back();
                if (frames.empty())
                    return true;
            } else {
                report(nodeLogger, log4zon::LVL_ERROR,
                       MSG_TOO_MANY_DOTS + std::to_string(reader.getLineCount()));
                return false;
            }
        }

        if (!reader.readLine())
            return true;
    }
}

bool JXFNode::parseStream(std::istream& in) {
    CLineReader reader(in);
    return parse(reader);
}

bool JXFNode::readFile(const boost::filesystem::path& file) {
    std::ifstream in;
    if (!NComponent::openRegularFile(in, file)) {
        report(logger, log4zon::LVL_ERROR, MSG_CANNOT_OPEN + file.string());
        return false;
    }
    return parseStream(in);
}

// ---- writing -------------------------------------------------------------------

bool JXFNode::write(std::ostream& out, const JXFNode& node) {
    if (!fitsOnLines(node)) {
        report(node.logger, log4zon::LVL_ERROR, MSG_LINE_BREAK + node.name);
        return false;
    }
    writeDots(out, node.level);
    // A keyword that begins with a dot keeps a blank before it, or its dots
    // would count as further levels on the next read.
    if (!node.name.empty() && node.name[0] == '.')
        out << ' ';
    out << node.name << ' ';
    if (node.values.size() > 1) {
        // Further values stand on lines of their own; the blanks go after
        // each value, where the reader's trimming takes them off again. A
        // value made only of blanks is not trimmed by the reader: padding it
        // would make it grow on every write-back.
        const std::string padding(static_cast<std::size_t>(node.level) + node.name.size() + 1, ' ');
        for (const std::string& value : node.values)
            out << value << (!value.empty() && skipBlanks(value, 0) == value.size() ? "" : padding)
                << '\n';
    } else if (!node.values.empty()) {
        out << node.values.front();
    }
    out << '\n';
    return true;
}

bool JXFNode::writeChildren(std::ostream& out) const {
    bool complete = true;
    const JXFNode* node = firstChild;
    while (node) {
        const bool written = write(out, *node);
        complete = complete && written;
        if (written && node->firstChild)
            node = node->firstChild;
        else
            node = nextSkippingChildren(node, this);
    }
    return complete;
}

bool JXFNode::writeTree(std::ostream& out) const {
    if (level != 0 && !write(out, *this))
        return false;
    return writeChildren(out);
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

JXFManager::JXFManager(ILogger* logger) : root(new JXFNode(logger, 0, std::string())) {}

JXFManager::~JXFManager() { deleteNode(root); }

}  // namespace JXFHandler
}  // namespace zon_common
