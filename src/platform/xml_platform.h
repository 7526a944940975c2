/// The XML layer of the configuration documents: one parser object per
/// document, element paths from the root, node lists and attributes over pugixml.
#pragma once

#include "platform/log_message.h"

#include <boost/filesystem/path.hpp>

#include <deque>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <unordered_map>
#include <vector>

namespace pugi {
class xml_document;
struct xml_node_struct;
}  // namespace pugi

namespace NXmlPlatform {

/// Whether a document can hold `text` as an attribute value and give it back
/// when read: well-formed UTF-8 of XML 1.0 characters only (no control
/// character but tab, line feed and carriage return, no U+FFFE or U+FFFF).
bool isXmlText(const std::string& text);

/// An element path: a sequence of element names. Absolute paths start at the
/// root element ("zon"); relative paths start at the children of an element.
class CXMLHierPath {
public:
    /// A path of one element name.
    explicit CXMLHierPath(const std::string& name);

    /// This path extended by one child name.
    CXMLHierPath operator/(const std::string& name) const;

    /// The names joined with "/", as messages show the path.
    std::string get() const;

    const std::vector<std::string>& names() const { return elements; }

private:
    std::vector<std::string> elements;
};

/// One XML document. Elements and node lists handed out belong to the parser
/// and stay valid (as objects) until the parser is destroyed; an element
/// taken out of the document, or left behind by a new document, turns into a
/// dead element that every operation treats like a null element.
class CXML_Parser {
public:
    /// An element of the document; opaque to callers.
    class CDOMElement {
    public:
        /// The element's name; "" for a dead element.
        std::string getName() const;

    private:
        friend class CXML_Parser;
        explicit CDOMElement(pugi::xml_node_struct* element) : node(element) {}
        pugi::xml_node_struct* node;  // null once the element left the document
    };

    /// Elements found by one query, in document order.
    class CDOMNodeList {
    private:
        friend class CXML_Parser;
        std::vector<CDOMElement*> elements;
    };

    CXML_Parser();
    ~CXML_Parser();
    CXML_Parser(const CXML_Parser&) = delete;
    CXML_Parser& operator=(const CXML_Parser&) = delete;

    /// Empties the document; called once before `parse`.
    void initialize();

    /// Reads and parses `file`, replacing the document; comments, processing
    /// instructions and the document type stay for `write`. On failure the
    /// document is empty, the answer is false and one error naming the file,
    /// the parser's description and the byte offset goes to `logger`.
    bool parse(const boost::filesystem::path& file, log4cxx::LoggerPtr logger);

    /// Writes the document (UTF-8, declaration, two-blank indentation) through
    /// a temporary file renamed over `file`; on failure the old file survives,
    /// the answer is false and an error goes to `logger`.
    bool write(const boost::filesystem::path& file, log4cxx::LoggerPtr logger);

    /// Replaces the document by one that holds only the root element `rootName`.
    void createEmptyDocument(const std::string& rootName);

    /// Adds a new element named by the path's last name as the last child of
    /// the element that the rest of the path names (first match at each
    /// level), creating every missing element of that rest. Null for an
    /// empty path or a dead start element, and for an absolute path whose
    /// first name is not the root of a document that has one: a document
    /// never gets a second root.
    CDOMElement* addElement(const CXMLHierPath& path);
    CDOMElement* addElement(CDOMElement* element, const CXMLHierPath& relativePath);

    /// The document's root: its one top-level element; null when it has none
    /// or, as the reader lets through, more than one side by side.
    CDOMElement* getRootElement();
    /// The first element at the path, or null.
    CDOMElement* getDOMElement(const CXMLHierPath& path);
    /// Element `index` (from 0) of a list; null outside the list, for a null
    /// list, and for an element that has left the document since.
    CDOMElement* getDOMElement(const CDOMNodeList* list, int index) const;

    /// Every element at the path (all matches at each level), in document order.
    CDOMNodeList* getDomNodeList(const CXMLHierPath& path);
    /// The same below `element`, the path relative to its children.
    CDOMNodeList* getDomNodeList(CDOMElement* element, const CXMLHierPath& relativePath);
    /// Every element called `name` below `element`, at any depth, in document order.
    CDOMNodeList* getDomNodeList(CDOMElement* element, const std::string& name);
    /// The number of elements of a list; 0 for a null list.
    int getDomNodeListLength(const CDOMNodeList* list) const;

    /// The attribute's value; "" when absent or for a null element.
    std::string getAttribute(const CDOMElement* element, const std::string& name) const;
    /// Sets the attribute: an existing one keeps its place and takes the
    /// value, a new one is appended. Nothing happens for a null element.
    void addAttribute(CDOMElement* element, const std::string& name, const std::string& value);

    /// Takes the (first) element with everything it contains out of the
    /// document; false when there was none.
    bool remove(const CXMLHierPath& path);
    bool remove(CDOMElement* element);

private:
    // A query: its kind, the element it starts from and the names it follows.
    using TQuery = std::tuple<int, pugi::xml_node_struct*, std::vector<std::string>>;

    CDOMElement* wrap(pugi::xml_node_struct* node);
    CDOMNodeList* makeList(const std::vector<pugi::xml_node_struct*>& nodes);
    CDOMNodeList* cachedList(const TQuery& query, const std::vector<pugi::xml_node_struct*>& nodes);
    void forgetElements();
    void forgetSubtree(pugi::xml_node_struct* node);

    std::unique_ptr<pugi::xml_document> document;
    std::deque<std::unique_ptr<CDOMElement>> elements;
    std::deque<std::unique_ptr<CDOMNodeList>> lists;
    std::unordered_map<pugi::xml_node_struct*, CDOMElement*> live;
    // Lists answered since the last change of the tree: a reading loop that
    // asks for its end on every pass gets the same list instead of a new one.
    std::map<TQuery, CDOMNodeList*> answered;
};

/// The iterator of a document class over one node list: an index into the
/// list, each element read by the owner's member `Read`(list, index) giving a
/// `Value`. Iterators compare by index only; without an owner an element
/// reads as an empty value.
template <class Owner, class Value, auto Read>
struct TNodeListIterator {
    Owner* owner;
    CXML_Parser::CDOMNodeList* nodes;
    int count;
    int index;

    /// The first place of `list`, its length as `parser` counts it.
    static TNodeListIterator first(Owner* listOwner, const CXML_Parser& parser,
                                   CXML_Parser::CDOMNodeList* list) {
        return {listOwner, list, parser.getDomNodeListLength(list), 0};
    }
    /// The place past the last element of the same list.
    TNodeListIterator last() const { return {owner, nodes, count, count}; }

    Value operator*() const { return owner ? (owner->*Read)(nodes, index) : Value(); }
    TNodeListIterator& operator++() {
        ++index;
        return *this;
    }
    bool operator==(const TNodeListIterator& other) const { return index == other.index; }
    bool operator!=(const TNodeListIterator& other) const { return index != other.index; }
};

/// The elements of one node list for a range-for: null in the place of an
/// element that has left the document since the list was read, so that a
/// loop may remove the elements it visits.
class CDOMElements {
public:
    using TRead = CXML_Parser::CDOMElement* (CXML_Parser::*)(const CXML_Parser::CDOMNodeList*,
                                                             int) const;
    using iterator = TNodeListIterator<const CXML_Parser, CXML_Parser::CDOMElement*,
                                       static_cast<TRead>(&CXML_Parser::getDOMElement)>;

    CDOMElements(const CXML_Parser& parser, CXML_Parser::CDOMNodeList* list)
        : first(iterator::first(&parser, parser, list)) {}

    iterator begin() const { return first; }
    iterator end() const { return first.last(); }

private:
    iterator first;
};

}  // namespace NXmlPlatform
