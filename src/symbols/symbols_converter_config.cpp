#include "symbols/symbols_converter_config.h"

#include "platform/file_system.h"
#include "runtime/layout.h"
#include "runtime/misc.h"
#include "runtime/step.h"
#include "symbols/symbols_names.h"
#include "symbols/symbols_property_names.h"

#include "library/neutral_symbol.h"

#include <boost/filesystem/operations.hpp>

namespace fs = boost::filesystem;

namespace NComponent {

namespace {

/// The step these helpers serve, which every message names first.
const std::string STEP_NAME = "Converting symbols";

const std::string PACKAGE_ATTRIBUTES = "[PACKAGE ATTRIBUTES]";
const std::string PIN_ATTRIBUTES = "[PIN ATTRIBUTES]";
const std::string PIN_TYPES = "[PIN TYPES]";
const std::string DESIGN_SCALING = "[DESIGN SCALING]";
const std::string SCALE_KEY = "Scale";

const std::string CANNOT_GENERATE = ", hence cannot generate translation configuration file";

void setProperties(TremixConfigManager& config, const std::string& sectionName,
                   const TDefaultPropertyTable& table,
                   const std::map<std::string, std::string>& properties) {
    TremixConfigManager::TSection& section = config.findSection(sectionName);
    for (const auto& property : properties)
        config.setValue(section, property.first,
                        // A mapping that still holds the display name of the
                        // property's default row stands for that row's VY name.
                        storedPropertyName(table, property.first, property.second));
}

/// The partition's template for the next symbol: what a symbol sets is in
/// the scaling section only, which is set back to the template's.
TremixConfigManager& symbolConfig(const TPartitionConverterConfig& partitionConfig) {
    if (!partitionConfig.symbol) {
        partitionConfig.symbol = partitionConfig.filled;
        return *partitionConfig.symbol;
    }
    TremixConfigManager& config = *partitionConfig.symbol;
    TremixConfigManager::TSection& scaling = config.findSection(DESIGN_SCALING);
    for (const TremixConfigManager::TSection& section : partitionConfig.filled.sections)
        if (section.name == DESIGN_SCALING) {
            scaling.entries = section.entries;
            break;
        }
    return config;
}

}  // namespace

void fillTremixConfig(TremixConfigManager& config, const NConfig::NSymbol::TDataMapping& mapping,
                      const std::string& pinSpacing, const std::string& unitName) {
    fillPartitionTremixConfig(config, mapping);
    setTremixScale(config, mapping, pinSpacing, unitName);
}

void fillPartitionTremixConfig(TremixConfigManager& config,
                               const NConfig::NSymbol::TDataMapping& mapping) {
    // The default rows are the same for every symbol of every partition.
    static const TDefaultPropertyTable bodyTable = getDefaultBodyPropertyTable();
    static const TDefaultPropertyTable pinTable = getDefaultPinPropertyTable();
    setProperties(config, PACKAGE_ATTRIBUTES, bodyTable, mapping.bodyProperties);
    setProperties(config, PIN_ATTRIBUTES, pinTable, mapping.pinProperties);

    TremixConfigManager::TSection& pinTypes = config.findSection(PIN_TYPES);
    for (const auto& pinType : mapping.pinTypes)
        config.setValue(pinTypes, pinType.first, pinType.second);
}

void setTremixScale(TremixConfigManager& config, const NConfig::NSymbol::TDataMapping& mapping,
                    const std::string& pinSpacing, const std::string& unitName) {
    // The scaling keys treat numerically equal texts as one key, but the
    // converter is told a factor only for the very text the symbol carries.
    TremixConfigManager::TSection& scaling = config.findSection(DESIGN_SCALING);
    for (const auto& row : mapping.scaling)
        if (row.first.first == pinSpacing && row.first.second == unitName && !row.second.empty())
            config.setValue(scaling, SCALE_KEY, row.second);
}

TPartitionConverterConfig preparePartitionConverterConfig(
    const NConfig::NSymbol::TPartitionData& partition, const std::string& partitionName,
    const fs::path& configDir, CStep& step) {
    TPartitionConverterConfig result;
    // The document is named in "symbol_data.xml", which the user edits; it is
    // looked for in the configuration directory only. An empty name is left
    // to the parser, which reports it as a file that does not exist.
    if (!partition.file.empty() && !isSafeRelativeName(partition.file)) {
        ORB_STEP_ERROR(step, STEP_NAME << ": symbol data mapping file name leads out of the "
                                          "configuration directory: "
                                       << partition.file << CANNOT_GENERATE
                                       << " specific for given partition: " << partitionName);
        return result;
    }
    const fs::path mappingFile = joinPath(configDir, partition.file);
    NConfig::NSymbol::CSymbolDataMapping document;
    document.setLogger(step.privateLog());
    if (!document.parse(mappingFile)) {
        ORB_STEP_WARN(step, STEP_NAME << ": cannot parse symbol data mapping file: "
                                      << NPlatform::nativeString(mappingFile) << CANNOT_GENERATE
                                      << " specific for given partition: " << partitionName);
        return result;
    }
    result.mapping = document.findDataMapping(partition.id);
    if (result.mapping.id.empty()) {
        ORB_STEP_WARN(step, STEP_NAME << ": cannot find entry for symbol partition: "
                                      << partitionName << " in symbol data mapping file: "
                                      << NPlatform::nativeString(mappingFile));
        return result;
    }
    const fs::path templateFile = joinPath(configDir, TREMIX_CONFIG_FILE);
    if (!result.tremix.read(templateFile, step.logger())) {
        ORB_STEP_WARN(step, STEP_NAME << ": cannot load default Tremix configuration file: "
                                      << NPlatform::nativeString(templateFile) << CANNOT_GENERATE
                                      << " specific for given partition: " << partitionName);
        return result;
    }
    result.filled = result.tremix;
    fillPartitionTremixConfig(result.filled, result.mapping);
    result.present = true;
    return result;
}

fs::path getNeutralSymbolContainer(const fs::path& neutralDir, int depth, const std::string& key) {
    return joinPath(getSymbolsPartName(neutralDir, depth), key);
}

bool makeSymbolConverterConfig(const TPartitionConverterConfig& partitionConfig,
                               const fs::path& configDir, const fs::path& neutralDir, int depth,
                               const std::string& key, const std::string& name, CStep& step,
                               fs::path& file, NPlatform::CDirectoryAnchor* neutralAnchor) {
    file = joinPath(configDir, TREMIX_CONFIG_FILE);
    if (!partitionConfig.present) {
        // The converter opens the file itself: a FIFO or directory in its
        // place would hold the converter, and the step with it, for ever.
        boost::system::error_code error;
        const fs::file_status status = fs::status(file, error);
        if (fs::exists(status) && !fs::is_regular_file(status)) {
            ORB_STEP_ERROR(step, STEP_NAME << ": default Tremix configuration file is not a "
                                              "regular file: "
                                           << NPlatform::nativeString(file)
                                           << ", so following symbol will not be translated: "
                                           << key << "/" << name);
            return false;
        }
        return true;
    }

    const fs::path container = getNeutralSymbolContainer(neutralDir, depth, key);
    const fs::path neutralFile = joinPath(container, name + ".neut");
    zon_common::COrb2rukSymbolNeutralHandler neutral;
    NPlatform::CDirectoryAnchor none;
    std::string content;
    if (NPlatform::readRegularFile(neutralFile, content, neutralAnchor ? *neutralAnchor : none) !=
        NPlatform::EReadOutcome::READ) {
        ORB_STEP_WARN(step, STEP_NAME << ": problem during parsing neutral symbol file: "
                                      << NPlatform::nativeString(neutralFile));
        return false;
    }
    neutral.parseContent(content);
    std::string pinSpacing = neutral.getPinSpacing();
    std::string unitName = neutral.getUnitName();
    if (pinSpacing.empty() || unitName.empty()) {
        pinSpacing.clear();
        unitName.clear();
        ORB_STEP_WARN(step, STEP_NAME
                                << ": either pin spacing or unit name is not valid for symbol: "
                                << NPlatform::nativeString(neutralFile));
    }

    // Each symbol starts again from the partition's copy of the template,
    // its names and pin types already in.
    TremixConfigManager& config = symbolConfig(partitionConfig);
    setTremixScale(config, partitionConfig.mapping, pinSpacing, unitName);
    const fs::path symbolFile = joinPath(container, name + "_" + TREMIX_CONFIG_FILE);
    if (!config.write(symbolFile, step.logger(), neutralAnchor)) {
        ORB_STEP_WARN(step, STEP_NAME << ": cannot save Tremix configuration file: "
                                      << NPlatform::nativeString(symbolFile) << CANNOT_GENERATE
                                      << " specific for given symbol.");
        return true;
    }
    file = symbolFile;
    return true;
}

}  // namespace NComponent
