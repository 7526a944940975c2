/*
 * Turns symbol directories into partition names and keeps the partitions of the symbol
 * configuration file in step with them and with the user's renames. Creating replaces the whole
 * set of partitions with one per derived name; saving merges the rows of a two-column list into
 * the partitions already there, and getting produces such a list. Each of the three steps starts
 * its own step object, checks its directories, and then works on a parsed document in memory. The
 * file changes only at the write that ends creating or saving, so an earlier failure leaves it as
 * it was.
 */
#include "symbols/symbols_partition_list.h"

#include "library/config_symbol.h"
#include "runtime/misc.h"
#include "runtime/orb2ruk_impl.h"
#include "runtime/step.h"
#include "symbols/symbols_config.h"
#include "symbols/symbols_names.h"
#include "symbols/symbols_source.h"

#include <map>
#include <set>
#include <string_view>
#include <vector>
#include <unordered_map>

namespace fs = boost::filesystem;
using NComponent::NConfig::NSymbol::CSymbolData;
using NComponent::NConfig::NSymbol::TPartitionData;

namespace NComponent {

namespace {

const char* const DEFAULT_ID = "default";

/// Adds the partitions to the document, leaving out, with a warning, each
/// whose name or rename the document cannot hold: written, it would make the
/// file no XML. False, after an error, when the document takes not all the
/// others (its root is another element).
bool addWritablePartitions(CStep& step, const std::string& prefix, CSymbolData& document,
                           std::vector<TPartitionData>& partitions, const fs::path& file) {
    // The accepted elements are moved out of `partitions`, so a caller must not read that vector
    // afterwards. A left-out partition alone does not make the result false: the rest is still
    // added and the step can succeed.
    std::vector<TPartitionData> writable;
    writable.reserve(partitions.size());
    for (TPartitionData& partition : partitions) {
        if (NXmlPlatform::isXmlText(partition.name) && NXmlPlatform::isXmlText(partition.rename))
            writable.push_back(std::move(partition));
        else
            ORB_STEP_WARN(step, prefix << ": partition name cannot be written to an XML file, so "
                                          "following partition will be skipped: "
                                       << partition.name << " -> " << partition.rename);
    }
    // The count is compared with the writable partitions, not with those passed in, so the ones
    // skipped above are no failure here. Both callers pass each name once, from a set or a map.
    if (document.addPartitions(writable, true) != writable.size()) {
        ORB_STEP_ERROR(
            step, prefix << ": cannot add partitions to file: " << NPlatform::nativeString(file));
        return false;
    }
    return true;
}
// Space, tab, line feed, carriage return, vertical tab and form feed.
const std::string CELL_WHITE_SPACE = " \t\n\r\v\f";

/// A cell without white space at either end; a blank cell becomes empty.
std::string trimCell(const std::string& cell) {
    // Inner white space is kept: " a b " has its first other character at 1 and its last at 3, so
    // 3 - 1 + 1 = 3 characters are taken, "a b".
    const std::string::size_type first = cell.find_first_not_of(CELL_WHITE_SPACE);
    if (first == std::string::npos)
        return std::string();
    return cell.substr(first, cell.find_last_not_of(CELL_WHITE_SPACE) - first + 1);
}

// The mapping file and id are the defaults, because a derived name or a list row supplies no more
// than a name and a rename.
TPartitionData newPartition(const std::string& name, const std::string& rename) {
    return {name, rename, NConfig::NSymbol::SYMBOL_DATA_MAPPING_FILE, DEFAULT_ID};
}

}  // namespace

bool makePartitionNamesFromPath(std::list<std::string>& names,
                                const std::list<zon_common::symbol::CSymbolEntry>& symbols,
                                int start, int stop) {
    // The set removes repeats that the run check below cannot see: with start 0 and stop 1 the
    // directories "a/b/c" and "a/b/d" both give "a_b". It also gives the byte order, and holds the
    // names back until every directory has succeeded.
    std::set<std::string> distinct;
    // The name depends on the directory alone, and a list holds the symbols
    // of a directory next to each other: a symbol in the directory of the
    // one before it adds nothing, so the pieces are split once a directory.
    std::string_view previous;
    // Tells "no directory yet" from an empty directory, which a path such as "/x" has; without it
    // that directory would equal the initial `previous` and pass unchecked.
    bool named = false;
    for (const zon_common::symbol::CSymbolEntry& entry : symbols) {
        const std::string_view path = entry.getPathView();
        const std::string_view::size_type slash = path.rfind('/');
        // A path without a slash is taken whole as the directory.
        const std::string_view directory =
            slash == std::string_view::npos ? path : path.substr(0, slash);
        if (named && directory == previous)
            continue;
        std::string name;
        if (!makePartitionNameFromPath(std::string(directory), start, stop, name))
            return false;
        distinct.insert(std::move(name));
        // The view points into the entry's own text, which stays valid because `symbols` is not
        // changed during the loop.
        previous = directory;
        named = true;
    }
    names.insert(names.end(), distinct.begin(), distinct.end());
    return true;
}

bool createSymbolPartitionList(const std::string& libraryName, const std::string& locationMapFile,
                               const std::string& libraryRoot, bool update) {
    const std::string prefix = "Saving symbols partition file";
    CStep step;
    if (!step.start() || !step.requireWdir() || !step.requireLibLoc())
        return false;
    step.open();
    step.debugPrivate(prefix + ":");

    const std::string configDir = getConfigDir(step.host());
    if (configDir.empty()) {
        step.error(prefix +
                   ": cannot obtain path to the configuration "
                   "directory.");
        return false;
    }
    std::string neutralDir;
    if (!step.neutralDirName(neutralDir, prefix + ": cannot obtain path to "
                                                  "the neutral directory: "))
        return false;
    const fs::path file = getSymbolDataFile(getWdir(step.host()), configDir);
    int start = -1, stop = -1, depth = -1;
    if (!NOrb2RukHelpers::readSymbolConfigurationData(file, start, stop, depth, nullptr))
        return false;
    zon_common::symbol::CSymbolList list(&step.logger());
    if (!NOrb2RukHelpers::buildSymbolListAux(list, libraryName, locationMapFile, libraryRoot)) {
        step.error(prefix + ": cannot merge symbol lists.");
        return false;
    }
    std::list<std::string> names;
    if (!makePartitionNamesFromPath(names, list.getEntries(), start, stop)) {
        step.error(prefix +
                   ": cannot create partition names from symbols cfg "
                   "files and data.");
        return false;
    }
    const std::string cannotParse =
        "Loading symbols configuration file: cannot parse file: " + NPlatform::nativeString(file);
    // The settings the user gave partitions before; the first partition of
    // a name counts, as a look-up by name would find it.
    std::unordered_map<std::string, TPartitionData> previous;
    // Without `update` the map stays empty, so every partition below gets its own name as rename
    // and the default mapping.
    if (update) {
        CSymbolData old;
        old.setLogger(step.privateLog());
        if (!old.parse(file)) {
            step.error(cannotParse);
            return false;
        }
        for (CSymbolData::iterator it = old.begin(), last = old.end(); it != last; ++it) {
            TPartitionData partition = *it;
            // `emplace` leaves an existing key alone, which is what makes the first one count. The
            // map holds copies, so they outlast `old`.
            previous.emplace(partition.name, partition);
        }
    }
    CSymbolData document;
    document.setLogger(step.privateLog());
    if (!document.parse(file)) {
        step.error(cannotParse);
        return false;
    }
    // Old partitions whose names no current symbol yields are dropped here, also with `update`;
    // the rest of the parsed document is kept for the write.
    document.removePartitions();
    std::vector<TPartitionData> partitions;
    for (const std::string& name : names) {
        const auto found = previous.find(name);
        partitions.push_back(found != previous.end() ? found->second : newPartition(name, name));
    }
    if (!addWritablePartitions(step, "Saving symbols configuration file", document, partitions,
                               file))
        return false;
    if (!document.write(file)) {
        ORB_STEP_ERROR(step, "Saving symbols configuration file: cannot open file for writing: "
                                 << NPlatform::nativeString(file));
        return false;
    }
    return true;
}

std::string getSymbolPartitionList() {
    CStep step;
    if (!step.start() || !step.requireWdir())
        return std::string();
    step.open();
    step.debugPrivate("Obtaining symbol partition list.");
    fs::path file;
    CSymbolData document;
    if (!getStepSymbolDataFile(step, "Obtaining symbol partition list", file) ||
        !parseStepSymbolData(step, "Obtaining symbol partition list", document, file))
        return std::string();
    // The list is made only after the file has been parsed, so a failure leaves no list behind
    // without a caller to know its RID.
    const std::string rid = new2DList();
    for (CSymbolData::iterator it = document.begin(), last = document.end(); it != last; ++it) {
        const TPartitionData partition = *it;
        addTwoColItemTo2DList(rid, partition.name, partition.rename);
    }
    return rid;
}

bool saveSymbolPartitionList(const std::string& rid) {
    const std::string prefix = "Saving symbol partition list";
    CStep step;
    if (!step.start() || !step.requireWdir())
        return false;
    step.open();
    step.debugPrivate(prefix + ".");
    fs::path file;
    CSymbolData document;
    if (!getStepSymbolDataFile(step, prefix, file) ||
        !parseStepSymbolData(step, prefix, document, file))
        return false;
    std::map<std::string, std::string> renames;  // a later row of a name wins
    bool refused = false;
    // Rows with a blank name are passed over without affecting the result. A refused row does not
    // stop the loop and leaves an earlier valid row of the same name in force.
    for (int row = 0; row < get2DListSize(rid); ++row) {
        const std::string name = trimCell(get2DListItem(rid, row, 0));
        if (name.empty())
            continue;
        std::string rename = trimCell(get2DListItem(rid, row, 1));
        if (rename.empty())
            rename = name;
        // A rename enters here from the flow: one that cannot name a
        // partition is refused now, not by the steps that would use it.
        const std::string_view reason = partitionRenameReason(rename);
        if (!reason.empty()) {
            ORB_STEP_ERROR(step, prefix << ": partition rename cannot name a partition, row "
                                           "skipped: "
                                        << name << ": \"" << rename << "\": " << reason);
            refused = true;
            continue;
        }
        renames[name] = rename;
    }
    std::vector<TPartitionData> partitions;
    for (const auto& row : renames)
        partitions.push_back(newPartition(row.first, row.second));
    // There is no `removePartitions` before this, unlike in `createSymbolPartitionList`: the rows
    // are merged into the parsed partitions.
    if (!addWritablePartitions(step, prefix, document, partitions, file))
        return false;
    if (!document.write(file)) {
        ORB_STEP_ERROR(step, prefix << ": cannot write symbol configuration "
                                       "file: "
                                    << NPlatform::nativeString(file));
        return false;
    }
    // False here can mean that the file was written with the valid rows and only the refused ones
    // are missing.
    return !refused;
}

}  // namespace NComponent
