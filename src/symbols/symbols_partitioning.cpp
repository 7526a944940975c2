#include "symbols/symbols_partitioning.h"

#include "library/config_symbol.h"
#include "library/symbol_list_files.h"
#include "platform/file_system.h"
#include "runtime/layout.h"
#include "runtime/misc.h"
#include "runtime/step.h"
#include "symbols/symbols_config.h"
#include "symbols/symbols_depth.h"
#include "symbols/symbols_names.h"
#include "symbols/symbols_source.h"

#include <boost/filesystem/operations.hpp>

#include <algorithm>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <set>
#include <string_view>
#include <vector>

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

/// The target symbol names with their symbols: a look-up per symbol, and
/// the names in byte order at the end. Names are looked up by their VY
/// form: two names that the target library takes for one share a slot,
/// which keeps the name that came first. A step makes one per symbol of the
/// library: the names lie in one text, found through an open table of
/// their numbers, so that no name is a piece of memory of its own.
class CTargetSymbols {
public:
    /// The slot of the name, made empty when the name is new.
    TTargetSymbol& slot(std::string_view name) {
        if (2 * (targets.size() + 1) > table.size())
            grow();
        const std::size_t mask = table.size() - 1;
        std::size_t at = hashVySymbolName(name) & mask;
        for (; table[at] != 0; at = (at + 1) & mask)
            if (sameVySymbolName(nameOf(targets[table[at] - 1]), name))
                return targets[table[at] - 1].symbol;
        targets.push_back(TTarget{names.size(), name.size(), {}});
        names.append(name);
        table[at] = targets.size();
        return targets.back().symbol;
    }

    /// Every name with its slot, in byte order of the names.
    template <class Visit>
    void forEachInOrder(Visit visit) const {
        std::vector<std::size_t> order(targets.size());
        for (std::size_t i = 0; i < order.size(); ++i)
            order[i] = i;
        std::sort(order.begin(), order.end(), [this](std::size_t a, std::size_t b) {
            return nameOf(targets[a]) < nameOf(targets[b]);
        });
        for (const std::size_t i : order)
            visit(nameOf(targets[i]), targets[i].symbol);
    }

private:
    struct TTarget {
        std::size_t begin, size;
        TTargetSymbol symbol;
    };

    std::string_view nameOf(const TTarget& target) const {
        return std::string_view(names).substr(target.begin, target.size);
    }

    void grow() {
        std::vector<std::size_t> larger(std::max<std::size_t>(16, 2 * table.size()), 0);
        const std::size_t mask = larger.size() - 1;
        for (std::size_t i = 0; i < targets.size(); ++i) {
            std::size_t at = hashVySymbolName(nameOf(targets[i])) & mask;
            while (larger[at] != 0)
                at = (at + 1) & mask;
            larger[at] = i + 1;
        }
        table.swap(larger);
    }

    std::string names;
    std::vector<TTarget> targets;
    std::vector<std::size_t> table;  // a target's number plus one; 0: empty
};

/// What the symbols of one directory share, worked out again whenever the
/// directory changes: in a list of a component tree the symbols of a
/// directory come next to each other.
struct TDirectoryRun {
    bool valid = false;
    std::string directory;
    std::string partitionName;
    const TPartitionData* partition = nullptr;  // none: not a usable partition
    std::string targetPrefix;                   // "<levels>_"
    sym::CSymbolListFileWriter* writer = nullptr;
};

/// What the phases of one call share.
struct TPartitioning {
    CStep step;
    fs::path configDir;
    fs::path listsDir;
    int start = 0, stop = 0, depth = 0;
    std::list<TPartitionData> partitions;
    /// The usable partitions by name, and the names whose last rename is not.
    std::map<std::string, TPartitionData> byName;
    std::set<std::string> skippedNames;
    bool partitionSkipped = false;
    CTargetSymbols targets;
    // Each writer writes its list when it goes, on every way out: a step that
    // fails on a later symbol still leaves the lists of the symbols before it.
    std::map<std::string, std::unique_ptr<sym::CSymbolListFileWriter>> writers;
    TDirectoryRun lastDirectory;
    std::string target;  // the target name of the symbol being placed
};

/// The directories and the partition configuration; false after the message
/// of the first that fails.
bool setUp(TPartitioning& run) {
    CStep& step = run.step;
    const std::string configName = getConfigDir(step.host());
    if (configName.empty()) {
        step.error(std::string(PREFIX) + ": cannot obtain path to the configuration directory.");
        return false;
    }
    std::string neutralName;
    if (!step.neutralDirName(
            neutralName, std::string(PREFIX) + ": cannot obtain path to the neutral directory: "))
        return false;
    const fs::path wdir = toPath(getWdir(step.host()));
    run.configDir = joinPath(wdir, configName);
    run.listsDir = getSymbolListsDir(joinPath(wdir, neutralName));
    boost::system::error_code error;
    if (!fs::is_directory(run.listsDir, error) && !ensureDirectory(run.listsDir)) {
        ORB_STEP_ERROR(step, PREFIX << ": cannot create symbol lists directory: "
                                    << NPlatform::nativeString(run.listsDir));
        return false;
    }
    return NOrb2RukHelpers::readSymbolConfigurationData(
        joinPath(run.configDir, NConfig::NSymbol::SYMBOL_DATA_FILE), run.start, run.stop, run.depth,
        &run.partitions);
}

/// One partition of the configuration: its rename written to the partitions
/// file and the partition taken, or reported and skipped.
//
// A rename names a list file here and a partition directory of the target
// library: one that could lead out of its directory, name none, or break
// a line of the partition files is reported and its partition skipped.
// The last element of a name counts, also when its rename is the bad one.
// The step goes on with the other partitions but does not succeed: the
// symbols of a skipped partition reach no list and no target library.
void takePartition(TPartitioning& run, const TPartitionData& partition, std::ostream& out) {
    const std::string_view reason = partitionRenameReason(partition.rename);
    if (!reason.empty()) {
        ORB_STEP_ERROR(run.step, PREFIX << ": partition rename cannot name a partition, "
                                           "partition skipped: "
                                        << partition.name << ": \"" << partition.rename
                                        << "\": " << reason);
        run.byName.erase(partition.name);
        run.skippedNames.insert(partition.name);
        run.partitionSkipped = true;
        return;
    }
    out << partition.rename << '\n';
    run.byName[partition.name] = partition;
    run.skippedNames.erase(partition.name);
}

/// What became of one symbol of the list.
enum class ESymbolPlacement {
    Placed,   ///< in the list of its partition
    Skipped,  ///< reported, the step goes on
    Failed,   ///< reported, the step stops
};

/// One symbol: its partition, its target name and its partition's list,
/// into which a placed entry moves.
ESymbolPlacement placeSymbol(TPartitioning& run, sym::CSymbolEntry& entry) {
    CStep& step = run.step;
    // Directory and name as `getDirectory` and `getName` give them, read in
    // place: the entry's text stays where it is when the entry moves.
    const auto split = NOrb2RukHelpers::splitSymbolPath(entry.getPathView());
    TDirectoryRun& same = run.lastDirectory;
    if (!same.valid || same.directory != split.first) {
        same.valid = false;
        same.directory.assign(split.first);
        if (!makePartitionNameFromPath(same.directory, run.start, run.stop, same.partitionName)) {
            step.error(std::string(PREFIX) +
                       ": partition start/stop depths do not match current comps directory "
                       "depth.");
            return ESymbolPlacement::Failed;
        }
        const auto found = run.byName.find(same.partitionName);
        same.partition = found == run.byName.end() ? nullptr : &found->second;
        same.targetPrefix = makeNameFromPathLevels(same.directory, run.depth) + "_";
        same.writer = nullptr;
        same.valid = true;
    }
    const std::string& partitionName = same.partitionName;
    if (!same.partition) {
        if (!NMisc::contains(run.skippedNames, partitionName))
            ORB_STEP_ERROR(step, PREFIX << ": following symbol partition does not exist in "
                                           "symbol partition list file: "
                                        << partitionName);
        return ESymbolPlacement::Skipped;
    }
    std::string& target = run.target;
    target.assign(same.targetPrefix);
    target.append(split.second.data(), split.second.size());
    if (!isSingleLineValue(target)) {
        ORB_STEP_ERROR(step, PREFIX << ": target symbol name holds a line end or NUL "
                                       "character, symbol skipped: "
                                    << entry.getPath());
        return ESymbolPlacement::Skipped;
    }
    const std::string& rename = same.partition->rename;
    // The target library names a symbol by the VY form of its target name:
    // a later symbol of the same form would be converted over the earlier
    // one's file and take its place in the partitions file. The first keeps
    // the name; the later one is reported and placed nowhere.
    TTargetSymbol& slot = run.targets.slot(target);
    if (slot.symbol) {
        ORB_STEP_ERROR(step, PREFIX << ": following symbols get the same target symbol name, "
                                       "the later one is skipped: "
                                    << makeVySymbolName(target) << ": " << slot.symbol->getPath()
                                    << ", " << entry.getPath());
        return ESymbolPlacement::Skipped;
    }

    if (!same.writer) {
        std::unique_ptr<sym::CSymbolListFileWriter>& writer = run.writers[rename];
        if (!writer) {
            writer.reset(new sym::CSymbolListFileWriter(&step.logger()));
            writer->open(joinPath(run.listsDir, rename + SYMBOL_LIST_SUFFIX).string(), false);
        }
        same.writer = writer.get();
    }
    slot = TTargetSymbol{&rename, &same.writer->getList().addEntry(std::move(entry))};
    return ESymbolPlacement::Placed;
}

}  // namespace

bool partitionSymbolList(const std::string& libraryName, const std::string& locationMapFile,
                         const std::string& libraryRoot) {
    TPartitioning run;
    CStep& step = run.step;
    if (!step.start() || !step.requireWdir() || !step.requireLibLoc())
        return false;
    step.open();
    step.debugPrivate("Saving symbols partition list:");
    if (!setUp(run))
        return false;

    const fs::path symPartitionsFile = joinPath(run.configDir, SYM_PARTITIONS_FILE);
    const bool renamesWritten =
        NPlatform::writeFileReplacing(symPartitionsFile, [&](std::ostream& out) {
            for (const TPartitionData& partition : run.partitions)
                takePartition(run, partition, out);
            return static_cast<bool>(out);
        });
    if (!renamesWritten) {
        ORB_STEP_ERROR(step, PREFIX << ": cannot save symbol partitions to file: "
                                    << NPlatform::nativeString(symPartitionsFile));
        return false;
    }

    sym::CSymbolList list(&step.logger());
    if (!NOrb2RukHelpers::buildSymbolListAux(list, libraryName, locationMapFile, libraryRoot)) {
        step.error(std::string(PREFIX) + ": cannot merge symbol lists.");
        return false;
    }
    // The entries move into their partitions' lists one by one, so that no
    // symbol is held twice.
    std::list<sym::CSymbolEntry> entries = list.takeEntries();
    for (; !entries.empty(); entries.pop_front())
        if (placeSymbol(run, entries.front()) == ESymbolPlacement::Failed)
            return false;

    const fs::path symbolPartitionsFile = joinPath(run.configDir, SYMBOL_PARTITIONS_FILE);
    const bool targetsWritten =
        NPlatform::writeFileReplacing(symbolPartitionsFile, [&](std::ostream& out) {
            // The lines go out in pieces, not in a stream call each.
            std::string text;
            run.targets.forEachInOrder(
                [&out, &text](std::string_view name, const TTargetSymbol& symbol) {
                    text.append(name);
                    text += ' ';
                    text += *symbol.rename;
                    text += '\n';
                    if (text.size() >= 64 * 1024) {
                        out.write(text.data(), static_cast<std::streamsize>(text.size()));
                        text.clear();
                    }
                });
            out.write(text.data(), static_cast<std::streamsize>(text.size()));
            return static_cast<bool>(out);
        });
    if (!targetsWritten) {
        ORB_STEP_ERROR(step, PREFIX << ": cannot save symbol partitions to file: "
                                    << NPlatform::nativeString(symbolPartitionsFile));
        return false;
    }
    // A list that cannot be written (its name too long for a file, say) has
    // its error logged by the writer; the step did not do its work then.
    bool listsWritten = true;
    for (auto& writer : run.writers)
        if (writer.second && !writer.second->close())
            listsWritten = false;
    return listsWritten && !run.partitionSkipped;
}

}  // namespace NComponent
