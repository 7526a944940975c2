#include "symbols/symbols_default_mapping.h"

#include "runtime/misc.h"
#include "runtime/step.h"
#include "symbols/symbols_config.h"
#include "symbols/symbols_depth.h"
#include "symbols/symbols_names.h"
#include "symbols/symbols_partition_files.h"
#include "symbols/symbols_property_names.h"

#include <boost/filesystem/operations.hpp>

namespace NComponent {

namespace {

namespace fs = boost::filesystem;

const char* const STEP_NAME = "Creating default symbol data mapping file";
const char* const DEFAULT_DATA_MAP = "default";

// Source type first, target second. Several sources may share a target, as IO, IXO and PWR do with
// BI, so the pairs cannot be reversed.
const std::pair<const char*, const char*> DEFAULT_PIN_TYPES[] = {
    {"IN", "IN"},  {"OUT", "OUT"},    {"IO", "BI"},  {"IXO", "BI"},
    {"ENA", "IN"}, {"ANA", "ANALOG"}, {"PWR", "BI"},
};

void applyTable(std::map<std::string, std::string>& properties,
                const TDefaultPropertyTable& table) {
    // Walks the collected properties and not the table, so a row for a property that no symbol has
    // adds nothing.
    for (auto& property : properties) {
        const auto row = table.find(property.first);
        if (row != table.end())
            property.second = row->second.vyName;
    }
}

/// Adds the names with an empty target, keeping a target already there.
void collect(std::map<std::string, std::string>& properties,
             const std::vector<std::string>& names) {
    // The emplace does nothing for a key already present, so a name met again in a later symbol is
    // harmless.
    for (const std::string& name : names)
        properties.emplace(name, std::string());
}

}  // namespace

void applyDefaultPropertyNames(NConfig::NSymbol::TDataMapping& mapping) {
    applyTable(mapping.bodyProperties, getDefaultBodyPropertyTable());
    applyTable(mapping.pinProperties, getDefaultPinPropertyTable());
}

void setDefaultPinTypes(NConfig::NSymbol::TDataMapping& mapping) {
    // Unlike the collecting above, this overwrites a target already set for one of these keys.
    for (const auto& pair : DEFAULT_PIN_TYPES)
        mapping.pinTypes[pair.first] = pair.second;
}

bool createDefaultSymbolDataMapping() {
    CStep step;
    if (!step.start() || !step.requireWdir() || !step.requireLibLoc())
        return false;
    step.open();

    TSymbolStepSetUp setUp;
    if (!setUpSymbolStep(step, {STEP_NAME, "", "cannot find symbol lists directory: ", true},
                         setUp))
        return false;
    const int depth = setUp.depth;

    NConfig::NSymbol::CSymbolDataMapping document;
    document.setLogger(step.privateLog());
    document.createEmpty();
    NConfig::NSymbol::TDataMapping mapping;
    mapping.id = DEFAULT_DATA_MAP;

    const fs::path symbolsRoot = getSymbolsPartName(setUp.neutralDir, depth);
    forEachPartitionList(
        step, setUp.listsDir, setUp.renames, STEP_NAME,
        [&](const std::string&, const std::string&, const zon_common::symbol::CSymbolList& list) {
            CNeutralSymbolFiles files(symbolsRoot, depth);
            for (const zon_common::symbol::CSymbolEntry& entry : list) {
                const auto split = NOrb2RukHelpers::splitSymbolPath(entry.getPathView());
                const fs::path neutral = files.file(split.first, split.second);
                zon_common::COrb2rukSymbolNeutralHandler symbol;
                if (!parseNeutralSymbol(step, STEP_NAME, neutral, symbol, files.anchor))
                    continue;
                collect(mapping.bodyProperties, symbol.getBodyProperties());
                collect(mapping.pinProperties, symbol.getPinProperties());
                if (!symbol.getPinSpacing().empty() && !symbol.getUnitName().empty())
                    mapping.scaling.emplace(
                        NConfig::NSymbol::TPinSpacing(symbol.getPinSpacing(), symbol.getUnitName()),
                        std::string());
                else
                    ORB_STEP_WARN(step, STEP_NAME
                                            << ": either pin "
                                               "spacing or unit name is not valid for symbol: "
                                            << NPlatform::nativeString(neutral));
            }
            return true;
        });

    applyDefaultPropertyNames(mapping);
    setDefaultPinTypes(mapping);
    // Names read from the neutral files that would make the file no XML.
    for (const std::string& entry : NConfig::NSymbol::takeUnwritableEntries(mapping))
        ORB_STEP_WARN(step, STEP_NAME << ": entry cannot be written to an XML file, so it will be "
                                         "skipped: "
                                      << entry);
    document.setDataMapping(mapping, true);

    const fs::path file = joinPath(setUp.configDir, NConfig::NSymbol::SYMBOL_DATA_MAPPING_FILE);
    if (!document.write(file)) {
        ORB_STEP_ERROR(step, STEP_NAME << ": cannot write file: " << NPlatform::nativeString(file));
        return false;
    }
    return true;
}

}  // namespace NComponent
