/// The converter configuration of the symbol conversion: the Tremix
/// configuration of a partition from its symbol data map, and the file each
/// symbol gets beside its neutral symbol file.
#pragma once

#include "library/cfg_file_managers.h"
#include "library/config_symbol.h"
#include "platform/file_system.h"

#include <boost/filesystem/path.hpp>

#include <optional>
#include <string>

namespace NComponent {

class CStep;

/// Completes `config` with the names, pin types and the scaling factor of
/// `mapping` for a symbol of that pin spacing and unit. Keys go only into the
/// sections the configuration already has; nothing is logged.
void fillTremixConfig(TremixConfigManager& config, const NConfig::NSymbol::TDataMapping& mapping,
                      const std::string& pinSpacing, const std::string& unitName);

/// The part of fillTremixConfig that is the same for every symbol of a
/// partition: the names and the pin types.
void fillPartitionTremixConfig(TremixConfigManager& config,
                               const NConfig::NSymbol::TDataMapping& mapping);

/// The rest of it: the scaling factor for a symbol of that pin spacing and
/// unit. The two touch different sections, so their order does not matter.
void setTremixScale(TremixConfigManager& config, const NConfig::NSymbol::TDataMapping& mapping,
                    const std::string& pinSpacing, const std::string& unitName);

/// What one partition's symbols are configured from: its data map and the
/// default configuration read into memory. Without it (`present` false) the
/// partition's symbols are converted with the default file itself.
struct TPartitionConverterConfig {
    bool present = false;
    TremixConfigManager tremix;
    NConfig::NSymbol::TDataMapping mapping;
    /// The template with the partition's names and pin types: what the file
    /// of each of its symbols starts from.
    TremixConfigManager filled;
    /// The configuration of the symbol being made: `filled` copied once, and
    /// only its scaling section set back to `filled`'s for each symbol (the
    /// one section a symbol changes), in place of a copy of the whole per
    /// symbol.
    mutable std::optional<TremixConfigManager> symbol;
};

/// Reads the partition's symbol data mapping document and the default
/// configuration; every problem is a warning to both loggers of the step
/// and leaves the result not present.
TPartitionConverterConfig preparePartitionConverterConfig(
    const NConfig::NSymbol::TPartitionData& partition, const std::string& partitionName,
    const boost::filesystem::path& configDir, CStep& step);

/// The neutral container of a symbol: neutral / "symbols_<depth>" / key.
boost::filesystem::path getNeutralSymbolContainer(const boost::filesystem::path& neutralDir,
                                                  int depth, const std::string& key);

/// Makes the configuration file of one symbol and puts into `file` the path
/// the converter's command script names: the symbol's own file, or the
/// default one when the partition has no configuration or the file cannot be
/// written. False when the symbol is to be skipped: the partition has a
/// configuration and the symbol's neutral symbol file cannot be read. The
/// neutral file is read, and the symbol's file written, from `neutralAnchor`
/// when it holds one of their directories.
bool makeSymbolConverterConfig(const TPartitionConverterConfig& partitionConfig,
                               const boost::filesystem::path& configDir,
                               const boost::filesystem::path& neutralDir, int depth,
                               const std::string& key, const std::string& name, CStep& step,
                               boost::filesystem::path& file,
                               NPlatform::CDirectoryAnchor* neutralAnchor = nullptr);

}  // namespace NComponent
