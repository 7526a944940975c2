/*
 * Reads neutral catalog files into records keyed by part number. readTvxNeutralCatalog parses a
 * file into a node tree, then walks the part nodes and their children, removing quotes from values
 * and passing container and mapping file paths through expand. Records gather in the public map
 * "parts" over several calls: lists grow, while a later container or mapping file replaces the
 * earlier one. The location variables are copied in at construction and drive every expansion.
 */
#include "parts/neutral_catalog.h"

#include "library/jxf.h"
#include "runtime/log4zon.h"

#include <boost/filesystem/operations.hpp>

#include <algorithm>
#include <vector>

namespace fs = boost::filesystem;
using zon_common::JXFHandler::JXFManager;
using zon_common::JXFHandler::JXFNode;

namespace NComponent {

namespace {

const char* const READING = "Reading neutral catalog file:";
const char* const QUOTES = "'\"";
const char* const BLANK_SYMBOL = "ORBTRANSDELETEME";

const char* const TVX_PART = "TVX_PART";
const char* const TVX_PART_CONTAINER = "TVX_PART_CONTAINER";
const char* const TVX_MAP_FILE = "TVX_MAP_FILE";
const char* const TVX_GEOM = "TVX_GEOM";
const char* const TVX_COMP = "TVX_COMP";
const char* const TVX_SYMBOL = "TVX_SYMBOL";

// hasValue() is asked first, so getValue(0) is read only from a node that has a value.
bool isEmptyNode(const JXFNode& node) { return !node.hasValue() || node.getValue(0).empty(); }

std::string unquoted(const JXFNode& node) { return trim(node.getValue(0), true, true, QUOTES); }

std::string skippingEmpty(const char* keyword) {
    return std::string(READING) + " skipping empty " + keyword + " node";
}

std::string nextOccurence(const char* keyword) {
    return std::string(READING) + " next occurence of the " + keyword + " node found" +
           " for part: ";
}

/// Ascending byte order in which the end of a name sorts after every
/// character: "$LIB2" and "$LIBX" come before "$LIB".
bool expandsBefore(const std::string& a, const std::string& b) {
    // Compares the shared length first. "$LIB2" and "$LIB" agree in their first 4 characters, so
    // the longer one, 5 against 4, goes first; "$LIBA" and "$LIBB" differ there and keep byte
    // order. Equal names give false in both directions, as a sort predicate must.
    const std::string::size_type common = std::min(a.size(), b.size());
    const int order = a.compare(0, common, b, 0, common);
    if (order != 0)
        return order < 0;
    return a.size() > b.size();
}

/// The children of `parent` with that keyword, in document order.
template <class Visit>
void forEachChild(const JXFNode& parent, const char* keyword, Visit visit) {
    // Visits direct children only; deeper levels are reached by calling this again from inside the
    // visitor, as is done for the symbols of a component.
    for (const JXFNode* child = parent.getFirstChild(); child; child = child->getNextSibling())
        if (child->getName() == keyword)
            visit(*child);
}

}  // namespace

// Both pairs start out empty, which is how the reader tells a part without a container or mapping
// file from one that already has it.
NeutralCatalogs::TNeutralPart::TNeutralPart()
    : container(std::string(), fs::path(std::string())),
      mapFile(std::string(), fs::path(std::string())) {}

bool NeutralCatalogs::TNeutralPart::hasComp(const std::string& name) const {
    for (const TNeutralComp& comp : comps)
        if (comp.name == name)
            return true;
    return false;
}

// The map is copied, so later changes to the caller's map do not reach this object.
NeutralCatalogs::NeutralCatalogs(const TLocationVariableMap& variables)
    : locationVariables(variables) {}

std::string NeutralCatalogs::expand(const std::string& value) const {
    // "$LIB2/maps" must not become the path of "$LIB" followed by "2/maps":
    // a name is put in before every name it begins with. Names of which
    // none begins another keep plain ascending order, and so the result they
    // always gave.
    std::vector<const TLocationVariableMap::value_type*> order;
    // The vector holds pointers to the entries of the member map, which stays unchanged during
    // this const call, so only pointers are sorted.
    order.reserve(locationVariables.size());
    for (const auto& variable : locationVariables)
        order.push_back(&variable);
    std::stable_sort(order.begin(), order.end(), [](const auto* a, const auto* b) {
        return expandsBefore(a->first, b->first);
    });
    std::string text = value;
    // One pass per variable over the text left by the previous one, so a name inside an inserted
    // path is still replaced if its variable comes later in the order. With "$LIB2" as "/b" and
    // "$LIB" as "/a", "$LIB2/maps" becomes "/b/maps" in the first pass, and the second finds
    // nothing.
    for (const auto* variable : order) {
        const std::string& name = variable->first;
        if (name.empty())
            continue;  // an empty name matches everywhere and replaces nothing
        std::string::size_type at = 0;
        while ((at = text.find(name, at)) != std::string::npos) {
            text.replace(at, name.size(), variable->second);
            // The search resumes behind the inserted text. A variable whose path contains its own
            // name would otherwise be replaced in its own result without end.
            at += variable->second.size();
        }
    }
    return text;
}

bool NeutralCatalogs::readTvxNeutralCatalog(const fs::path& file, const std::string /*catalog*/,
                                            log4cxx::LoggerPtr first, log4cxx::LoggerPtr second) {
    zon_common::log4zon::Log4Cxx logger(first, second);
    logger(zon_common::log4zon::LVL_DEBUG,
           "Reading neutral catalog file: " + NPlatform::nativeString(file));

    JXFManager tree(&logger);
    // Parsing finishes before any record is touched, so a file that fails here adds nothing to
    // "parts".
    if (!tree.getRoot()->readFile(file)) {
        logger(zon_common::log4zon::LVL_ERROR,
               "Reading neutral catalog file: cannot parse neutral catalog file: " +
                   NPlatform::nativeString(file));
        return false;
    }

    auto warn = [&logger](const std::string& message) {
        logger(zon_common::log4zon::LVL_WARN, message);
    };
    // Stores one container or mapping file; a second one replaces the first.
    auto storePath = [&](const std::string& part, const JXFNode& node,
                         TNamedPath TNeutralPart::*field, const char* keyword,
                         const char* emptyTail) {
        if (isEmptyNode(node)) {
            warn(skippingEmpty(keyword) + emptyTail + part);
            return;
        }
        // find() is used because operator[] would create a record for the part just by looking.
        const auto existing = parts.find(part);
        if (existing != parts.end() && !isEmptyStringPair(existing->second.*field))
            warn(nextOccurence(keyword) + part);
        const std::string value = unquoted(node);
        // The pair keeps the value as written, without its quotes, next to the path with the
        // variables put in; the record is created here if the part is new.
        parts[part].*field = TNamedPath(value, toPath(expand(value)));
    };

    forEachChild(*tree.getRoot(), TVX_PART, [&](const JXFNode& partNode) {
        if (isEmptyNode(partNode)) {
            warn(std::string(READING) + " skipping " + TVX_PART + " node" + " without part number");
            return;
        }
        // No record is made for the part number alone: one appears with the first usable child, so
        // a part whose children are all empty stays out of "parts". Several nodes with the same
        // number share one record.
        const std::string part = unquoted(partNode);
        forEachChild(partNode, TVX_PART_CONTAINER, [&](const JXFNode& node) {
            storePath(part, node, &TNeutralPart::container, TVX_PART_CONTAINER, " for part: ");
        });
        forEachChild(partNode, TVX_MAP_FILE, [&](const JXFNode& node) {
            storePath(part, node, &TNeutralPart::mapFile, TVX_MAP_FILE, " for part:  ");
        });
        forEachChild(partNode, TVX_GEOM, [&](const JXFNode& node) {
            if (isEmptyNode(node))
                warn(skippingEmpty(TVX_GEOM) + " for part: " + part);
            else
                parts[part].geoms.push_back(unquoted(node));
        });
        forEachChild(partNode, TVX_COMP, [&](const JXFNode& compNode) {
            if (isEmptyNode(compNode)) {
                warn(skippingEmpty(TVX_COMP) + " for part: " + part);
                return;
            }
            std::list<TNeutralComp>& comps = parts[part].comps;
            // The component is stored before its symbols are read, so one without usable symbols
            // is still listed. A repeated name is not merged but gets a second entry.
            comps.push_back(TNeutralComp{unquoted(compNode), {}});
            // The reference stays valid while the symbols are added, because nothing is appended
            // to "comps" inside the inner loop.
            TNeutralComp& comp = comps.back();
            forEachChild(compNode, TVX_SYMBOL, [&](const JXFNode& node) {
                if (isEmptyNode(node)) {
                    warn(skippingEmpty(TVX_SYMBOL) + " for part:  " + part +
                         " , comp: " + comp.name);
                    return;
                }
                const std::string symbol = unquoted(node);
                // The comparison follows the removal of quotes, so a quoted placeholder is
                // recognised too. The placeholder is dropped with a warning and never reaches the
                // symbol list.
                if (symbol == BLANK_SYMBOL)
                    warn(std::string(READING) + " blank symbol found and will be skipped" +
                         " for part: " + part + " , comp: " + comp.name);
                else
                    comp.symbols.push_back(symbol);
            });
        });
    });
    // Skipped and repeated nodes were only warned about, so a file that parsed counts as read even
    // if it gave no record.
    return true;
}

}  // namespace NComponent
