/*
 * Reads the list of geometry technologies and reads or edits the container definitions that map a
 * source directory to a cell partition, both held as XML documents. Attribute values are trimmed
 * when read but stored exactly as passed when written. Iterators build a fresh record at each
 * dereference, through technologyAt, containersAt or readEntry. A TTechnologyContainer is
 * different: it keeps pointers to its parser and node list, so it must not outlive that parser. To
 * replace the containers of an id, call removeContainers, then addContainers, then addContainer
 * for each entry.
 */
#include "library/config_technology.h"

#include "runtime/layout.h"
#include "runtime/misc.h"

namespace NComponent {
namespace NConfig {
namespace NGeom {
namespace NTechnology {

namespace {

using NXmlPlatform::CXMLHierPath;
using CDOMElement = NXmlPlatform::CXML_Parser::CDOMElement;
using CDOMNodeList = NXmlPlatform::CXML_Parser::CDOMNodeList;

// The other two paths extend this one, and hasRoot compares its single name with the root element,
// so a change here moves them all together.
const CXMLHierPath ROOT_PATH("zon");
const CXMLHierPath TECHNOLOGIES_PATH = ROOT_PATH / "geom_data" / "technologies";
const CXMLHierPath CONTAINERS_PATH = TECHNOLOGIES_PATH / "containers";

// White space off both ends; a value of white space only becomes "".
std::string trimmed(const std::string& text) {
    const std::string::size_type first = text.find_first_not_of(WHITE_SPACE);
    if (first == std::string::npos)
        return std::string();
    // A kept character exists at this point, so find_last_not_of cannot fail. For "  a b " first
    // is 2 and the last kept index is 4, so 4 - 2 + 1 = 3 characters remain: "a b".
    return text.substr(first, text.find_last_not_of(WHITE_SPACE) - first + 1);
}

}  // namespace

boost::filesystem::path getTechnologyListFile(const boost::filesystem::path& configDir) {
    return configDir / GEOM_TECHNOLOGY_DIR / TECHNOLOGY_LIST_FILE;
}

boost::filesystem::path getContainerFile(const boost::filesystem::path& configDir,
                                         const std::string& fileName) {
    const boost::filesystem::path file = toPath(fileName);
    // Without the test for an empty name, "" would be joined to the directory and come back as a
    // path to the directory itself. "a.xml" is placed in the technology directory, while
    // "sub/a.xml" and "./a.xml" both have a parent path and are returned unchanged.
    if (!fileName.empty() && !file.has_parent_path())
        return configDir / GEOM_TECHNOLOGY_DIR / file;
    return file;
}

// ---- CTechnologyParser ----------------------------------------------------------

CDOMNodeList* CTechnologyParser::getDataNodeList(const std::string& name) {
    CDOMElement* root = parser.getDOMElement(ROOT_PATH);
    if (!root)
        return nullptr;
    CDOMNodeList* list = parser.getDomNodeList(root, name);
    // An empty list is turned into null, so a caller needs only one test for both a missing root
    // and no match.
    return parser.getDomNodeListLength(list) > 0 ? list : nullptr;
}

CDOMNodeList* CTechnologyParser::getTechnologyNodeList() {
    // Children only, level by level: an element of the same name elsewhere
    // in the document (a note, a copy kept aside) is no technology.
    CDOMElement* technologies = parser.getDOMElement(TECHNOLOGIES_PATH);
    if (!technologies)
        return nullptr;
    CDOMNodeList* list = parser.getDomNodeList(technologies, CXMLHierPath("list") / "technology");
    return parser.getDomNodeListLength(list) > 0 ? list : nullptr;
}

CTechnologyParser::iterator CTechnologyParser::begin() {
    return iterator::first(this, parser, getTechnologyNodeList());
}

// Calls begin() again, which repeats the lookup in the document, so loops should keep the result
// as findTechnology does.
CTechnologyParser::iterator CTechnologyParser::end() { return begin().last(); }

TTechnology CTechnologyParser::technologyAt(const CDOMNodeList* nodes, int index) {
    TTechnology technology;
    if (CDOMElement* element = elementAt(nodes, index)) {
        technology.id = trimmed(parser.getAttribute(element, "id"));
        technology.container_def_file = trimmed(parser.getAttribute(element, "container_def_file"));
        technology.translated_cells_file =
            trimmed(parser.getAttribute(element, "translated_cells_file"));
        technology.padstack_name = trimmed(parser.getAttribute(element, "padstack_name"));
    }
    return technology;
}

// The document stays loaded in the caller's parser afterwards. Only the stored id is trimmed: a
// file value of " a " matches the argument "a", but an argument of " a " matches nothing. With
// duplicate ids the first one wins.
TTechnology findTechnology(CTechnologyParser& parser, const boost::filesystem::path& file,
                           const std::string& id) {
    if (!parser.parse(file))
        return TTechnology();
    for (CTechnologyParser::iterator it = parser.begin(), last = parser.end(); it != last; ++it) {
        TTechnology technology = *it;
        if (technology.id == id)
            return technology;
    }
    return TTechnology();
}

// ---- TTechnologyContainer -------------------------------------------------------

TTechnologyContainer::iterator TTechnologyContainer::begin() const {
    // A default record has no parser to take the document from, so its iterator is built directly
    // with both numbers zero instead of dereferencing null.
    return parser ? iterator::first(parser, parser->parser, nodes) : iterator{nullptr, nodes, 0, 0};
}

TTechnologyContainer::iterator TTechnologyContainer::end() const { return begin().last(); }

// ---- CTechnologyContainerParser -------------------------------------------------

TContainerEntry CTechnologyContainerParser::readEntry(const CDOMNodeList* nodes, int index) {
    TContainerEntry entry;
    // Asks the document directly rather than through elementAt, which is why a missing entry gives
    // an empty record without an error being reported.
    if (CDOMElement* element = parser.getDOMElement(nodes, index)) {
        entry.directory = trimmed(parser.getAttribute(element, "directory"));
        entry.cell_partition = trimmed(parser.getAttribute(element, "cell_partition"));
    }
    return entry;
}

TTechnologyContainer CTechnologyContainerParser::makeContainer(CDOMElement* containers) {
    TTechnologyContainer container;
    container.id = trimmed(parser.getAttribute(containers, "id"));
    container.parser = this;
    // The list is looked up once, relative to this element, so the record covers the entries of
    // this one element and not those of another with the same id.
    container.nodes = parser.getDomNodeList(containers, CXMLHierPath("container"));
    return container;
}

CTechnologyContainerParser::iterator CTechnologyContainerParser::begin() {
    return iterator::first(this, parser, parser.getDomNodeList(CONTAINERS_PATH));
}

CTechnologyContainerParser::iterator CTechnologyContainerParser::end() { return begin().last(); }

TTechnologyContainer CTechnologyContainerParser::containersAt(const CDOMNodeList* nodes,
                                                              int index) {
    CDOMElement* element = elementAt(nodes, index);
    return element ? makeContainer(element) : TTechnologyContainer();
}

// Only the root is made here; addContainers creates the levels below it when they are first
// needed.
void CTechnologyContainerParser::createEmpty() { parser.createEmptyDocument("zon"); }

bool CTechnologyContainerParser::hasRoot() {
    CDOMElement* root = parser.getRootElement();
    return root && root->getName() == ROOT_PATH.names().front();
}

bool CTechnologyContainerParser::addContainers(const std::string& id) {
    // An existing technologies element is reused, and only without one is the full path created.
    // No check is made for an element that already has this id: after two calls with "a",
    // addContainer fills the first element while find returns the second.
    CDOMElement* technologies = parser.getDOMElement(TECHNOLOGIES_PATH);
    CDOMElement* containers = technologies
                                  ? parser.addElement(technologies, CXMLHierPath("containers"))
                                  : parser.addElement(CONTAINERS_PATH);
    if (!containers)
        return false;
    parser.addAttribute(containers, "id", id);
    return true;
}

// Takes out duplicates as well, so a following addContainers leaves exactly one element with the
// id.
void CTechnologyContainerParser::removeContainers(const std::string& id) {
    // One list read before removing: a removed element stays in it as an
    // empty place, so no later element is skipped.
    for (CDOMElement* element : CDOMElements(parser, parser.getDomNodeList(CONTAINERS_PATH)))
        if (element && trimmed(parser.getAttribute(element, "id")) == id)
            parser.remove(element);
}

bool CTechnologyContainerParser::addContainer(const std::string& id, const std::string& directory,
                                              const std::string& cellPartition) {
    for (CDOMElement* element : CDOMElements(parser, parser.getDomNodeList(CONTAINERS_PATH))) {
        if (element && trimmed(parser.getAttribute(element, "id")) == id) {
            // Each call appends, even when the directory is already listed, so repeating a call
            // gives two entries.
            CDOMElement* container = parser.addElement(element, CXMLHierPath("container"));
            if (!container)
                return false;
            parser.addAttribute(container, "directory", directory);
            parser.addAttribute(container, "cell_partition", cellPartition);
            return true;
        }
    }
    // The parent element is not created on demand, so an id that addContainers has not added, or
    // the document does not already hold, ends here with nothing written.
    return false;
}

TTechnologyContainer CTechnologyContainerParser::find(const std::string& id) {
    TTechnologyContainer found;
    CDOMElement* technologies = parser.getDOMElement(TECHNOLOGIES_PATH);
    // Leaves before the list lookup, which needs an element to start from; the default record
    // returned has a null parser, the case that TTechnologyContainer::begin handles.
    if (!technologies)
        return found;
    CDOMNodeList* nodes = parser.getDomNodeList(technologies, CXMLHierPath("containers"));
    // The last match is kept (addContainer writes to the first one).
    for (CDOMElement* element : CDOMElements(parser, nodes))
        if (element && trimmed(parser.getAttribute(element, "id")) == id)
            found = makeContainer(element);
    return found;
}

}  // namespace NTechnology
}  // namespace NGeom
}  // namespace NConfig
}  // namespace NComponent
