#include "symbols/symbols_partitioning.h"

#include "library/config_symbol.h"
#include "library/symbol_list_files.h"
#include "platform/file_system.h"
#include "runtime/layout.h"
#include "runtime/misc.h"
#include "runtime/step.h"
#include "symbols/symbols_config.h"
#include "symbols/symbols_names.h"
#include "symbols/symbols_source.h"

#include <boost/filesystem/operations.hpp>

#include <list>
#include <map>
#include <memory>
#include <set>

namespace fs = boost::filesystem;
namespace sym = zon_common::symbol;
using NComponent::NConfig::NSymbol::TPartitionData;

namespace NComponent {

namespace {

const char* const PREFIX = "Saving symbols partition file";

/// The partition a target symbol name went to, and the symbol that gave it.
struct TTargetSymbol {
    const std::string* rename = nullptr;
    const sym::CSymbolEntry* symbol = nullptr;  // in its partition's list
};

}  // namespace

bool partitionSymbolList(const std::string& libraryName, const std::string& locationMapFile,
                         const std::string& libraryRoot) {
    CStep step;
    if (!step.start() || !step.requireWdir() || !step.requireLibLoc())
        return false;
    step.open();
    step.debugPrivate("Saving symbols partition list:");

    const std::string configName = getConfigDir(step.host());
    if (configName.empty()) {
        step.error(std::string(PREFIX) + ": cannot obtain path to the configuration directory.");
        return false;
    }
    std::string neutralName;
    if (!step.neutralDirName(neutralName, std::string(PREFIX) +
                                              ": cannot obtain path to the neutral directory: "))
        return false;
    const fs::path wdir = toPath(getWdir(step.host()));
    const fs::path configDir = joinPath(wdir, configName);
    const fs::path listsDir = getSymbolListsDir(joinPath(wdir, neutralName));
    boost::system::error_code error;
    if (!fs::is_directory(listsDir, error) && !ensureDirectory(listsDir)) {
        ORB_STEP_ERROR(step, PREFIX << ": cannot create symbol lists directory: "
                                    << nativeString(listsDir));
        return false;
    }

    int start = 0, stop = 0, depth = 0;
    std::list<TPartitionData> partitions;
    if (!NOrb2RukHelpers::readSymbolConfigurationData(
            joinPath(configDir, NConfig::NSymbol::SYMBOL_DATA_FILE), start, stop, depth,
            &partitions))
        return false;

    // A rename names a list file here and a partition directory of the target
    // library: one that could lead out of its directory, name none, or break
    // a line of the partition files is reported and its partition skipped.
    // The last element of a name counts, also when its rename is the bad one.
    // The step goes on with the other partitions but does not succeed: the
    // symbols of a skipped partition reach no list and no target library.
    std::map<std::string, TPartitionData> byName;
    bool partitionSkipped = false;
    std::set<std::string> skippedNames;
    const fs::path symPartitionsFile = joinPath(configDir, SYM_PARTITIONS_FILE);
    const bool renamesWritten = writeFileReplacing(symPartitionsFile, [&](std::ostream& out) {
        for (const TPartitionData& partition : partitions) {
            if (partition.rename.empty() || !isUsableNameComponent(partition.rename)) {
                ORB_STEP_ERROR(step, PREFIX << ": partition rename cannot name a partition, "
                                               "partition skipped: "
                                            << partition.name << ": \""
                                            << partition.rename << "\"");
                byName.erase(partition.name);
                skippedNames.insert(partition.name);
                partitionSkipped = true;
                continue;
            }
            out << partition.rename << '\n';
            byName[partition.name] = partition;
            skippedNames.erase(partition.name);
        }
        return static_cast<bool>(out);
    });
    if (!renamesWritten) {
        ORB_STEP_ERROR(step, PREFIX << ": cannot save symbol partitions to file: "
                                    << nativeString(symPartitionsFile));
        return false;
    }

    sym::CSymbolList list(&step.logger());
    if (!NOrb2RukHelpers::buildSymbolListAux(list, libraryName, locationMapFile, libraryRoot)) {
        step.error(std::string(PREFIX) + ": cannot merge symbol lists.");
        return false;
    }

    // Each writer writes its list when it goes, on every way out: a step that
    // fails on a later symbol still leaves the lists of the symbols before it.
    std::map<std::string, std::unique_ptr<sym::CSymbolListFileWriter>> writers;
    std::map<std::string, TTargetSymbol> targets;
    // The entries move into their partitions' lists one by one, so that no
    // symbol is held twice.
    std::list<sym::CSymbolEntry> entries = list.takeEntries();
    for (; !entries.empty(); entries.pop_front()) {
        sym::CSymbolEntry& entry = entries.front();
        const std::string directory = entry.getDirectory();
        std::string partitionName;
        if (!makePartitionNameFromPath(directory, start, stop, partitionName)) {
            step.error(std::string(PREFIX) +
                       ": partition start/stop depths do not match current comps directory "
                       "depth.");
            return false;
        }
        const std::string target = makeTargetSymbolName(directory, entry.getName(), depth);
        const auto partition = byName.find(partitionName);
        if (partition == byName.end()) {
            if (!NMisc::contains(skippedNames, partitionName))
                ORB_STEP_ERROR(step, PREFIX << ": following symbol partition does not exist in "
                                               "symbol partition list file: "
                                            << partitionName);
            continue;
        }
        if (!isSingleLineValue(target)) {
            ORB_STEP_ERROR(step, PREFIX << ": target symbol name holds a line end or NUL "
                                           "character, symbol skipped: "
                                        << entry.getPath());
            continue;
        }
        const std::string& rename = partition->second.rename;
        TTargetSymbol& slot = targets[target];
        if (slot.symbol)
            ORB_STEP_WARN(step, PREFIX << ": following symbols get the same target symbol name, "
                                          "the later one replaces the earlier: "
                                       << target << ": " << slot.symbol->getPath() << ", "
                                       << entry.getPath());

        std::unique_ptr<sym::CSymbolListFileWriter>& writer = writers[rename];
        if (!writer) {
            writer.reset(new sym::CSymbolListFileWriter(&step.logger()));
            writer->open(joinPath(listsDir, rename + SYMBOL_LIST_SUFFIX).string(), false);
        }
        slot = TTargetSymbol{&rename, &writer->getList().addEntry(std::move(entry))};
    }

    const fs::path symbolPartitionsFile = joinPath(configDir, SYMBOL_PARTITIONS_FILE);
    const bool targetsWritten = writeFileReplacing(symbolPartitionsFile, [&](std::ostream& out) {
        for (const auto& target : targets)
            out << target.first << ' ' << *target.second.rename << '\n';
        return static_cast<bool>(out);
    });
    if (!targetsWritten) {
        ORB_STEP_ERROR(step, PREFIX << ": cannot save symbol partitions to file: "
                                    << nativeString(symbolPartitionsFile));
        return false;
    }
    return !partitionSkipped;
}

}  // namespace NComponent
