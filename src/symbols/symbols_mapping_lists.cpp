#include "symbols/symbols_mapping_lists.h"

#include "platform/file_system.h"
#include "runtime/misc.h"
#include "runtime/orb2ruk_impl.h"
#include "runtime/step.h"
#include "symbols/symbols_property_names.h"

#include <boost/filesystem/path.hpp>

#include <functional>
#include <map>

namespace fs = boost::filesystem;

namespace NComponent {

using NConfig::NSymbol::CSymbolDataMapping;
using NConfig::NSymbol::lessPinSpacing;
using NConfig::NSymbol::TDataMapping;
using NConfig::NSymbol::TPinSpacing;

namespace {

const char* const DEFAULT_DATA_MAP_ID = "default";
const char* const BLANKS = " \t\n\r\v\f";

const char* const MSG_OBTAINING_PROPERTIES = "Obtaining symbol property mapping data";
const char* const MSG_SAVING_PROPERTIES = "Saving symbol property mapping data";
const char* const MSG_OBTAINING_TYPES = "Obtaining symbol type mapping data";
const char* const MSG_SAVING_TYPES = "Saving symbol type mapping data";
const char* const MSG_OBTAINING_SCALING = "Obtaining symbol scaling data";
const char* const MSG_SAVING_SCALING = "Saving symbol scaling data";

using TNameMap = std::map<std::string, std::string>;

/// One call's hold on the "default" data map of "symbol_data_mapping.xml":
/// the step frame, the parsed document and the data map read from it.
class CDefaultDataMap {
public:
    explicit CDefaultDataMap(const std::string& prefix_) : prefix(prefix_) {}

    /// The checks, the private logger, the parse and the "default" data map;
    /// false after logging why.
    bool load() {
        if (!step.start() || !step.requireWdir())
            return false;
        step.open();
        step.debugPrivate(prefix + ".");
        const std::string configName = getConfigDir(step.host());
        if (configName.empty()) {
            step.error(prefix + ": cannot obtain path to the configuration directory.");
            return false;
        }
        file = joinPath(joinPath(toPath(getWdir(step.host())), configName),
                        NConfig::NSymbol::SYMBOL_DATA_MAPPING_FILE);
        document.setLogger(step.privateLog());
        if (!document.parse(file)) {
            ORB_STEP_ERROR(step,
                           prefix << ": cannot parse file: " << NPlatform::nativeString(file));
            return false;
        }
        mapping = document.findDataMapping(DEFAULT_DATA_MAP_ID);
        if (mapping.id.empty()) {
            ORB_STEP_ERROR(step, prefix << ": cannot obtain default entry from file: "
                                        << NPlatform::nativeString(file));
            return false;
        }
        return true;
    }

    /// Puts the changed data map back as the document's last data map and
    /// writes the document over its file.
    bool store() {
        // Written, such an entry would make the file no XML.
        for (const std::string& entry : NConfig::NSymbol::takeUnwritableEntries(mapping))
            ORB_STEP_WARN(step, prefix << ": entry cannot be written to an XML file, so it will "
                                          "be skipped: "
                                       << entry);
        document.setDataMapping(mapping, true);
        if (!document.write(file)) {
            ORB_STEP_ERROR(step,
                           prefix << ": cannot write file: " << NPlatform::nativeString(file));
            return false;
        }
        return true;
    }

    TDataMapping mapping;

private:
    std::string prefix;
    CStep step;
    CSymbolDataMapping document;
    fs::path file;
};

/// A cell with white space removed at both ends; a cell of blanks only is
/// empty (the general `trim` leaves such a text as it is).
std::string cell(const std::string& rid, int row, int column) {
    const std::string text = get2DListItem(rid, row, column);
    const std::string::size_type first = text.find_first_not_of(BLANKS);
    if (first == std::string::npos)
        return std::string();
    return text.substr(first, text.find_last_not_of(BLANKS) + 1 - first);
}

/// Visits every row of a list; the row count is read again after each row,
/// and an unregistered RID (-1) reads none.
void forEachRow(const std::string& rid, const std::function<void(int)>& visit) {
    for (int row = 0; row < get2DListSize(rid); ++row)
        visit(row);
}

std::string getPropertyList(const std::string& prefix, TNameMap TDataMapping::*field,
                            const TDefaultPropertyTable& table) {
    CDefaultDataMap data(prefix);
    if (!data.load())
        return std::string();
    const TNameMap& pairs = data.mapping.*field;
    const std::string rid = new2DList();
    for (const auto& pair : pairs)
        addTwoColItemTo2DList(rid, pair.first, shownPropertyName(table, pair.first, pair.second));
    return rid;
}

bool savePropertyList(const std::string& prefix, const std::string& rid,
                      TNameMap TDataMapping::*field, const TDefaultPropertyTable& table) {
    CDefaultDataMap data(prefix);
    if (!data.load())
        return false;
    TNameMap& pairs = data.mapping.*field;
    forEachRow(rid, [&](int row) {
        const std::string qoName = cell(rid, row, 0);
        if (!qoName.empty())
            pairs[qoName] = storedPropertyName(table, qoName, cell(rid, row, 1));
    });
    return data.store();
}

}  // namespace

std::string getSymbolPropertyList() {
    return getPropertyList(MSG_OBTAINING_PROPERTIES, &TDataMapping::bodyProperties,
                           getDefaultBodyPropertyTable());
}

bool saveSymbolPropertyList(const std::string& rid) {
    return savePropertyList(MSG_SAVING_PROPERTIES, rid, &TDataMapping::bodyProperties,
                            getDefaultBodyPropertyTable());
}

std::string getSymbolPinPropertyList() {
    return getPropertyList(MSG_OBTAINING_PROPERTIES, &TDataMapping::pinProperties,
                           getDefaultPinPropertyTable());
}

bool saveSymbolPinPropertyList(const std::string& rid) {
    return savePropertyList(MSG_SAVING_PROPERTIES, rid, &TDataMapping::pinProperties,
                            getDefaultPinPropertyTable());
}

std::string getSymbolPinTypeList() {
    // No table has pin types: every name is shown as stored.
    return getPropertyList(MSG_OBTAINING_TYPES, &TDataMapping::pinTypes, TDefaultPropertyTable());
}

bool saveSymbolPinTypeList(const std::string& rid) {
    return savePropertyList(MSG_SAVING_TYPES, rid, &TDataMapping::pinTypes,
                            TDefaultPropertyTable());
}

std::string getSymbolScalingList() {
    CDefaultDataMap data(MSG_OBTAINING_SCALING);
    if (!data.load())
        return std::string();
    const std::string rid = new2DList();
    for (const TPinSpacing& key : sortedCopy(data.mapping.scaling)) {
        addRowTo2DList(rid);
        addRowItemTo2DList(rid, key.second);
        addRowItemTo2DList(rid, key.first);
        addRowItemTo2DList(rid, data.mapping.scaling[key]);
    }
    return rid;
}

bool saveSymbolScalingList(const std::string& rid) {
    CDefaultDataMap data(MSG_SAVING_SCALING);
    if (!data.load())
        return false;
    forEachRow(rid, [&](int row) {
        // Every row counts, empty cells included. A value numerically equal
        // to a stored one (10.0 and 10 in one unit) is that entry: it keeps
        // its own text and takes the new factor.
        const TPinSpacing key(cell(rid, row, 1), cell(rid, row, 0));
        data.mapping.scaling[key] = cell(rid, row, 2);
    });
    return data.store();
}

std::list<TPinSpacing> sortedCopy(const TScalingMap& scaling) {
    std::list<TPinSpacing> keys = NMisc::getKeys(scaling);
    keys.sort(lessPinSpacing);
    return keys;
}

}  // namespace NComponent

namespace NMisc {

std::list<NComponent::NConfig::NSymbol::TPinSpacing> getKeys(
    const NComponent::TScalingMap& scaling) {
    std::list<NComponent::NConfig::NSymbol::TPinSpacing> keys;
    for (const auto& entry : scaling)
        keys.push_back(entry.first);
    return keys;
}

}  // namespace NMisc
