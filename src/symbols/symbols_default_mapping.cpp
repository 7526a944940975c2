#include "symbols/symbols_default_mapping.h"

#include "library/neutral_symbol.h"
#include "runtime/misc.h"
#include "runtime/step.h"
#include "symbols/symbols_config.h"
#include "symbols/symbols_names.h"
#include "symbols/symbols_partition_files.h"
#include "symbols/symbols_property_names.h"

#include <boost/filesystem/operations.hpp>

namespace NComponent {

namespace {

namespace fs = boost::filesystem;

const char* const STEP_NAME = "Creating default symbol data mapping file";
const char* const DEFAULT_DATA_MAP = "default";

const std::pair<const char*, const char*> DEFAULT_PIN_TYPES[] = {
    {"IN", "IN"},  {"OUT", "OUT"},    {"IO", "BI"}, {"IXO", "BI"},
    {"ENA", "IN"}, {"ANA", "ANALOG"}, {"PWR", "BI"},
};

void applyTable(std::map<std::string, std::string>& properties, const TDefaultPropertyTable& table) {
    for (auto& property : properties) {
        const auto row = table.find(property.first);
        if (row != table.end())
            property.second = row->second.vyName;
    }
}

/// Adds the names with an empty target, keeping a target already there.
void collect(std::map<std::string, std::string>& properties, const std::vector<std::string>& names) {
    for (const std::string& name : names)
        properties.emplace(name, std::string());
}

}  // namespace

void applyDefaultPropertyNames(NConfig::NSymbol::TDataMapping& mapping) {
    applyTable(mapping.bodyProperties, getDefaultBodyPropertyTable());
    applyTable(mapping.pinProperties, getDefaultPinPropertyTable());
}

void setDefaultPinTypes(NConfig::NSymbol::TDataMapping& mapping) {
    for (const auto& pair : DEFAULT_PIN_TYPES)
        mapping.pinTypes[pair.first] = pair.second;
}

bool createDefaultSymbolDataMapping() {
    CStep step;
    if (!step.start() || !step.requireWdir() || !step.requireLibLoc())
        return false;
    step.open();

    const TPlatformServices& host = step.host();
    const fs::path wdir = toPath(getWdir(host));
    const std::string configName = getConfigDir(host);
    if (configName.empty()) {
        step.error("Creating default symbol data mapping file: cannot obtain path to the "
                   "configuration directory.");
        return false;
    }
    std::string neutralName;
    if (!host.request("get neutral", nullptr, &neutralName)) {
        step.error("Creating default symbol data mapping file: cannot obtain path to the neutral "
                   "directory: ");
        return false;
    }
    const fs::path configDir = joinPath(wdir, configName);
    const fs::path neutralDir = joinPath(wdir, neutralName);

    const fs::path listsDir = getSymbolListsDir(neutralDir);
    boost::system::error_code statusError;
    if (!fs::is_directory(listsDir, statusError)) {
        ORB_STEP_ERROR(step, "Creating default symbol data mapping file: cannot find symbol lists "
                             "directory: "
                                 << nativeString(listsDir));
        return false;
    }
    int start = 0, stop = 0, depth = 0;
    std::list<NConfig::NSymbol::TPartitionData> partitions;
    if (!NOrb2RukHelpers::readSymbolConfigurationData(
            joinPath(configDir, NConfig::NSymbol::SYMBOL_DATA_FILE), start, stop, depth,
            &partitions))
        return false;

    NConfig::NSymbol::CSymbolDataMapping document;
    document.setLogger(step.privateLog());
    document.createEmpty();
    NConfig::NSymbol::TDataMapping mapping;
    mapping.id = DEFAULT_DATA_MAP;

    const fs::path symbolsRoot = getSymbolsPartName(neutralDir, depth);
    forEachPartitionList(
        step, listsDir, getPartitionRenames(partitions), STEP_NAME,
        [&](const std::string&, const std::string&, const zon_common::symbol::CSymbolList& list) {
            for (const zon_common::symbol::CSymbolEntry& entry : list) {
                const fs::path neutral =
                    getNeutralSymbolFile(symbolsRoot, depth, entry.getDirectory(), entry.getName());
                if (!isRegularFile(neutral)) {
                    ORB_STEP_WARN(step, "Creating default symbol data mapping file: following file "
                                        "referenced by symbol list file does not exist: "
                                            << nativeString(neutral));
                    continue;
                }
                zon_common::COrb2rukSymbolNeutralHandler symbol;
                if (!symbol.parse(neutral)) {
                    ORB_STEP_WARN(step, "Creating default symbol data mapping file: problem during "
                                        "parsing neutral symbol file: "
                                            << nativeString(neutral));
                    continue;
                }
                collect(mapping.bodyProperties, symbol.getBodyProperties());
                collect(mapping.pinProperties, symbol.getPinProperties());
                if (!symbol.getPinSpacing().empty() && !symbol.getUnitName().empty())
                    mapping.scaling.emplace(
                        NConfig::NSymbol::TPinSpacing(symbol.getPinSpacing(), symbol.getUnitName()),
                        std::string());
                else
                    ORB_STEP_WARN(step, "Creating default symbol data mapping file: either pin "
                                        "spacing or unit name is not valid for symbol: "
                                            << nativeString(neutral));
            }
            return true;
        });

    applyDefaultPropertyNames(mapping);
    setDefaultPinTypes(mapping);
    document.setDataMapping(mapping, true);

    const fs::path file = joinPath(configDir, NConfig::NSymbol::SYMBOL_DATA_MAPPING_FILE);
    if (!document.write(file)) {
        ORB_STEP_ERROR(step, "Creating default symbol data mapping file: cannot write file: "
                                 << nativeString(file));
        return false;
    }
    return true;
}

}  // namespace NComponent
