#include "platform/xml_platform.h"

#include "platform/file_system.h"

#include <pugixml.hpp>

#include <sstream>

namespace NXmlPlatform {

namespace {

using TNodes = std::vector<pugi::xml_node_struct*>;

// Expands `from` along the names: every child element of each name, level by
// level; the order of the result is document order.
TNodes collectPath(const TNodes& from, const std::vector<std::string>& names, size_t first) {
    // With no names left from `first` on, the start nodes themselves are the answer. A name
    // without a match empties the set, and the remaining rounds then do nothing.
    TNodes current = from;
    for (size_t i = first; i < names.size(); ++i) {
        TNodes next;
        for (pugi::xml_node_struct* parent : current)
            for (pugi::xml_node child : pugi::xml_node(parent).children(names[i].c_str()))
                if (child.type() == pugi::node_element)
                    next.push_back(child.internal_object());
        current.swap(next);
    }
    return current;
}

// The first child element called `name`, or an empty node.
pugi::xml_node firstChild(pugi::xml_node parent, const std::string& name) {
    // The type check matters because a processing instruction has a name too: `<?zon x?>` would
    // otherwise match the name "zon".
    for (pugi::xml_node child : parent.children(name.c_str()))
        if (child.type() == pugi::node_element)
            return child;
    return pugi::xml_node();
}

// An XML 1.0 character (surrogates never get here: they are no UTF-8).
bool isXmlChar(unsigned long c) {
    if (c < 0x20)
        return c == 0x09 || c == 0x0A || c == 0x0D;
    return c != 0xFFFE && c != 0xFFFF && c <= 0x10FFFF;
}

}  // namespace

// Decodes one UTF-8 sequence per pass and checks its value. For the bytes E2 82 AC the lead gives
// length 3 and c = 2, the next byte makes c = 0x82 and the last one 0x20AC, which is at least
// 0x800 and allowed. Empty text passes.
bool isXmlText(const std::string& text) {
    const std::size_t size = text.size();
    for (std::size_t i = 0; i < size;) {
        const unsigned char lead = static_cast<unsigned char>(text[i]);
        std::size_t length;
        unsigned long c;
        unsigned long least;  // the smallest value of that length: no overlong forms
        if (lead < 0x80) {
            length = 1, c = lead, least = 0;
        } else if ((lead & 0xE0) == 0xC0) {
            length = 2, c = lead & 0x1F, least = 0x80;
        } else if ((lead & 0xF0) == 0xE0) {
            length = 3, c = lead & 0x0F, least = 0x800;
        } else if ((lead & 0xF8) == 0xF0) {
            length = 4, c = lead & 0x07, least = 0x10000;
        } else {
            return false;
        }
        // Checked before the inner loop, so that a sequence cut off at the end of the text is
        // never read past it. Since i is below size here, the subtraction cannot wrap.
        if (size - i < length)
            return false;
        for (std::size_t k = 1; k < length; ++k) {
            const unsigned char next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80)
                return false;
            c = (c << 6) | (next & 0x3F);
        }
        // The bytes C0 80 decode to 0, which is below the least value 0x80 for two bytes, so they
        // fail as overlong. F5 80 80 80 gives 0x140000 and fails in isXmlChar as too large.
        if (c < least || (c >= 0xD800 && c <= 0xDFFF) || !isXmlChar(c))
            return false;
        i += length;
    }
    return true;
}

// ---- CXMLHierPath -----------------------------------------------------------

CXMLHierPath::CXMLHierPath(const std::string& name) : elements{name} {}

CXMLHierPath CXMLHierPath::operator/(const std::string& name) const {
    CXMLHierPath extended(*this);
    extended.elements.push_back(name);
    return extended;
}

std::string CXMLHierPath::get() const {
    std::string text;
    for (size_t i = 0; i < elements.size(); ++i)
        text += (i ? "/" : "") + elements[i];
    return text;
}

// ---- CXML_Parser ------------------------------------------------------------

std::string CXML_Parser::CDOMElement::getName() const {
    return node ? std::string(pugi::xml_node(node).name()) : std::string();
}

CXML_Parser::CXML_Parser() : document(new pugi::xml_document) {}

// Defined here because the header only declares pugi::xml_document, and the unique_ptr needs the
// complete type to delete it.
CXML_Parser::~CXML_Parser() = default;

void CXML_Parser::initialize() {
    forgetElements();
    document->reset();
}

// Elements handed out earlier go dead even when the new file cannot be read, because they are
// forgotten before loading starts.
bool CXML_Parser::parse(const boost::filesystem::path& file, log4cxx::LoggerPtr logger) {
    forgetElements();
    // Comments, processing instructions and the document type are kept, so
    // that rewriting a file the user or another tool annotated changes only
    // the elements a step touches. The declaration is not kept: the document
    // is always written as UTF-8, and an old encoding name would lie.
    const unsigned options =
        pugi::parse_default | pugi::parse_comments | pugi::parse_pi | pugi::parse_doctype;
    // Only a regular file is loaded: a FIFO would hold the step for ever.
    pugi::xml_parse_result result;
    // A path that is no regular file gets pugixml's own not-found status, so that both kinds of
    // failure share the report below; its offset is then 0.
    if (NPlatform::isRegularFile(file))
        result = document->load_file(file.string().c_str(), options, pugi::encoding_auto);
    else
        result.status = pugi::status_file_not_found;
    if (result)
        return true;
    // A failed load can leave the part read so far in the tree; the reset drops it.
    document->reset();
    LOG4CXX_ERROR(logger, "Cannot parse XML file '" << NPlatform::nativeString(file)
                                                    << "': " << result.description()
                                                    << " at offset " << result.offset << ".");
    return false;
}

bool CXML_Parser::write(const boost::filesystem::path& file, log4cxx::LoggerPtr logger) {
    boost::system::error_code error;
    const bool written = NPlatform::writeFileReplacing(
        file,
        [this](std::ostream& out) {
            document->save(out, "  ", pugi::format_default, pugi::encoding_utf8);
            return static_cast<bool>(out);
        },
        &error);
    if (!written)
        LOG4CXX_ERROR(logger, "Cannot write XML file '"
                                  << NPlatform::nativeString(file) << "'. "
                                  << NPlatform::formatSystemError(error, true));
    return written;
}

void CXML_Parser::createEmptyDocument(const std::string& rootName) {
    forgetElements();
    document->reset();
    document->append_child(rootName.c_str());
}

CXML_Parser::CDOMElement* CXML_Parser::addElement(const CXMLHierPath& path) {
    const std::vector<std::string>& names = path.names();
    if (names.empty())
        return nullptr;
    // A document has one root: a path that begins with another name than
    // the root of a document that has one adds nothing, so that no second
    // root makes the file something an XML reader refuses.
    pugi::xml_node root = firstChild(*document, names.front());
    if (!root) {
        for (pugi::xml_node child : document->children())
            if (child.type() == pugi::node_element)
                return nullptr;
    }
    answered.clear();
    pugi::xml_node parent = *document;
    for (size_t i = 0; i + 1 < names.size(); ++i) {
        pugi::xml_node child = firstChild(parent, names[i]);
        parent = child ? child : parent.append_child(names[i].c_str());
    }
    return wrap(parent.append_child(names.back().c_str()).internal_object());
}

CXML_Parser::CDOMElement* CXML_Parser::addElement(CDOMElement* element,
                                                  const CXMLHierPath& relativePath) {
    const std::vector<std::string>& names = relativePath.names();
    if (!element || !element->node || names.empty())
        return nullptr;
    answered.clear();
    pugi::xml_node parent(element->node);
    for (size_t i = 0; i + 1 < names.size(); ++i) {
        pugi::xml_node child = firstChild(parent, names[i]);
        parent = child ? child : parent.append_child(names[i].c_str());
    }
    return wrap(parent.append_child(names.back().c_str()).internal_object());
}

CXML_Parser::CDOMElement* CXML_Parser::getRootElement() {
    pugi::xml_node root;
    // Comments and processing instructions may stand beside the root, so only elements count here.
    for (pugi::xml_node child : document->children()) {
        if (child.type() != pugi::node_element)
            continue;
        if (root)
            return nullptr;
        root = child;
    }
    return wrap(root.internal_object());
}

CXML_Parser::CDOMElement* CXML_Parser::getDOMElement(const CXMLHierPath& path) {
    pugi::xml_node node = *document;
    for (const std::string& name : path.names()) {
        node = firstChild(node, name);
        if (!node)
            return nullptr;
    }
    // A path without names never leaves the document node, which is not an element and must not be
    // wrapped.
    return node == *document ? nullptr : wrap(node.internal_object());
}

CXML_Parser::CDOMElement* CXML_Parser::getDOMElement(const CDOMNodeList* list, int index) const {
    // The sign is tested before the cast, which would turn -1 into a huge index.
    if (!list || index < 0 || static_cast<size_t>(index) >= list->elements.size())
        return nullptr;
    CDOMElement* element = list->elements[static_cast<size_t>(index)];
    return element->node ? element : nullptr;
}

CXML_Parser::CDOMNodeList* CXML_Parser::getDomNodeList(const CXMLHierPath& path) {
    const TQuery query(0, document->internal_object(), path.names());
    auto known = answered.find(query);
    if (known != answered.end())
        return known->second;
    return cachedList(query, collectPath({document->internal_object()}, path.names(), 0));
}

CXML_Parser::CDOMNodeList* CXML_Parser::getDomNodeList(CDOMElement* element,
                                                       const CXMLHierPath& relativePath) {
    // A dead start element yields a fresh empty list rather than null, and it is not remembered,
    // as there is no node to key it by.
    if (!element || !element->node)
        return makeList({});
    const TQuery query(1, element->node, relativePath.names());
    auto known = answered.find(query);
    if (known != answered.end())
        return known->second;
    return cachedList(query, collectPath({element->node}, relativePath.names(), 0));
}

CXML_Parser::CDOMNodeList* CXML_Parser::getDomNodeList(CDOMElement* element,
                                                       const std::string& name) {
    if (!element || !element->node)
        return makeList({});
    // The leading number keeps the kinds of query apart. From the same element, the one-name path
    // "a" (kind 1) finds only children, while the name "a" (kind 2) finds matches at any depth.
    const TQuery query(2, element->node, std::vector<std::string>{name});
    auto known = answered.find(query);
    if (known != answered.end())
        return known->second;
    TNodes found;
    // Depth first, parents before children: document order.
    struct CWalker : pugi::xml_tree_walker {
        CWalker(const std::string& wanted, TNodes& nodes) : name(wanted), found(nodes) {}
        bool for_each(pugi::xml_node& node) override {
            if (node.type() == pugi::node_element && name == node.name())
                found.push_back(node.internal_object());
            return true;
        }
        const std::string& name;
        TNodes& found;
    } walker(name, found);
    // traverse visits what lies below the element but not the element itself, so a start element
    // called `name` is not in its own result.
    pugi::xml_node(element->node).traverse(walker);
    return cachedList(query, found);
}

// Elements that died since the query still count, so indexes stay stable while a loop removes what
// it visits.
int CXML_Parser::getDomNodeListLength(const CDOMNodeList* list) const {
    return list ? static_cast<int>(list->elements.size()) : 0;
}

std::string CXML_Parser::getAttribute(const CDOMElement* element, const std::string& name) const {
    if (!element || !element->node)
        return std::string();
    return pugi::xml_node(element->node).attribute(name.c_str()).value();
}

// Remembered lists stay valid here, because queries look at element names and never at attributes.
void CXML_Parser::addAttribute(CDOMElement* element, const std::string& name,
                               const std::string& value) {
    if (!element || !element->node)
        return;
    pugi::xml_node node(element->node);
    pugi::xml_attribute attribute = node.attribute(name.c_str());
    if (!attribute)
        attribute = node.append_attribute(name.c_str());
    attribute.set_value(value.c_str());
}

bool CXML_Parser::remove(const CXMLHierPath& path) { return remove(getDOMElement(path)); }

bool CXML_Parser::remove(CDOMElement* element) {
    if (!element || !element->node)
        return false;
    // The node is copied first, because forgetSubtree sets element->node to null.
    pugi::xml_node node(element->node);
    pugi::xml_node parent = node.parent();
    if (!parent)
        return false;
    // The node's memory goes back to the document: every wrapper of it or of
    // anything below it must stop pointing there first.
    forgetSubtree(element->node);
    // Besides listing removed elements, the remembered queries are keyed by node address, and a
    // node created later may get the same address.
    answered.clear();
    return parent.remove_child(node);
}

// Gives each live node exactly one wrapper, so two queries that reach the same node return the
// same pointer, and clearing that one wrapper is enough to make the element dead everywhere.
CXML_Parser::CDOMElement* CXML_Parser::wrap(pugi::xml_node_struct* node) {
    if (!node)
        return nullptr;
    auto known = live.find(node);
    if (known != live.end())
        return known->second;
    elements.emplace_back(new CDOMElement(node));
    live.emplace(node, elements.back().get());
    return elements.back().get();
}

CXML_Parser::CDOMNodeList* CXML_Parser::cachedList(const TQuery& query, const TNodes& nodes) {
    CDOMNodeList* list = makeList(nodes);
    answered.emplace(query, list);
    return list;
}

// The parser keeps each list until it is destroyed, so every call adds memory; cachedList keeps
// repeated queries from doing so.
CXML_Parser::CDOMNodeList* CXML_Parser::makeList(const TNodes& nodes) {
    lists.emplace_back(new CDOMNodeList);
    CDOMNodeList* list = lists.back().get();
    list->elements.reserve(nodes.size());
    for (pugi::xml_node_struct* node : nodes)
        list->elements.push_back(wrap(node));
    return list;
}

// Only the links are cut. The wrappers and lists stay owned by the parser, since callers may still
// hold pointers to them.
void CXML_Parser::forgetElements() {
    for (auto& element : elements)
        element->node = nullptr;
    live.clear();
    answered.clear();
}

// Has to run while the subtree is still attached, because it walks the nodes' children. The
// explicit stack keeps deep nesting from using up the call stack.
void CXML_Parser::forgetSubtree(pugi::xml_node_struct* root) {
    if (live.empty())
        return;
    TNodes pending{root};
    while (!pending.empty()) {
        pugi::xml_node node(pending.back());
        pending.pop_back();
        auto known = live.find(node.internal_object());
        // Nodes that no caller ever asked for have no wrapper, but their children may have one, so
        // the walk goes on below them.
        if (known != live.end()) {
            known->second->node = nullptr;
            live.erase(known);
        }
        for (pugi::xml_node child : node.children())
            pending.push_back(child.internal_object());
    }
}

}  // namespace NXmlPlatform
