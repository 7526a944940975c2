#include "symbols/symbols_postfix.h"

#include "library/symbol_list_files.h"
#include "platform/file_system.h"
#include "runtime/misc.h"
#include "runtime/step.h"
#include "symbols/symbols_config.h"
#include "symbols/symbols_names.h"

#include <boost/filesystem/operations.hpp>

#include <list>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace fs = boost::filesystem;
namespace sym = zon_common::symbol;

namespace NComponent {

namespace {

const char* const ANY = "*";
const char* const SYMBOL_LIST_FILE_PATTERN = ".+\\.sym_list\\.caf";
const char* const MSG_UPDATING = "Updating partitioned symbol lists";

}  // namespace

bool updatePartitionedSymbolLists() {
    CStep step;
    if (!step.start() || !step.requireWdir())
        return false;
    step.open();
    step.info(std::string(MSG_UPDATING) + ".");

    const std::string configName = getConfigDir(step.host());
    if (configName.empty()) {
        step.error(std::string(MSG_UPDATING) +
                   ": cannot obtain path to the configuration directory.");
        return false;
    }
    std::string neutralName;
    if (!step.host().request("get neutral", nullptr, &neutralName)) {
        step.error(std::string(MSG_UPDATING) + ": cannot obtain path to the neutral directory: ");
        return false;
    }
    const fs::path wdir = toPath(getWdir(step.host()));
    const fs::path configDir = joinPath(wdir, configName);

    int start = 0, stop = 0, depth = 0;
    std::list<NConfig::NSymbol::TPartitionData> partitions;
    if (!NOrb2RukHelpers::readSymbolConfigurationData(
            joinPath(configDir, NConfig::NSymbol::SYMBOL_DATA_FILE), start, stop, depth,
            &partitions))
        return false;
    std::set<std::string> renames;
    for (const auto& partition : partitions)
        renames.insert(partition.rename);

    const fs::path listsDir = getSymbolListsDir(joinPath(wdir, neutralName));
    boost::system::error_code error;
    if (!fs::is_directory(listsDir, error)) {
        ORB_STEP_ERROR(step, MSG_UPDATING << ": symbol list directory does not exist: "
                                          << nativeString(listsDir));
        return false;
    }

    try {
        for (NMisc::CFilteredDirIterator it(listsDir.string(), SYMBOL_LIST_FILE_PATTERN, false, true);
             !it.atEnd(); ++it) {
            const fs::path file = toPath(it.getPath());
            // Only regular files are lists; a pipe of that name would hold
            // the step until someone writes to it.
            if (!fs::is_regular_file(file, error))
                continue;
            const std::string partition = getSymbolListNameFromFile(file);
            if (!NMisc::contains(renames, partition)) {
                if (const log4cxx::LoggerPtr privateLog = step.privateLog())
                    LOG4CXX_WARN(privateLog,
                             MSG_UPDATING << ": following symbol partition is not listed in symbol "
                                             "data file so related symbols will not be translated: "
                                          << partition);
                continue;
            }
            sym::CSymbolListFileReader reader(&step.logger());
            if (!reader.getImpl().readFile(file.string())) {
                ORB_STEP_ERROR(step, MSG_UPDATING << ": cannot read symbol partition file: "
                                                  << nativeString(file));
                continue;
            }
            // The writer fills its own list and writes it over the file when
            // it goes, through a temporary file, so a failed write leaves the
            // old list in place.
            sym::CSymbolListFileWriter writer(&step.logger());
            writer.open(file.string(), false);
            assignNamePostfixes(reader.getList(), depth, writer.getList());
        }
    } catch (const fs::filesystem_error& e) {
        ORB_STEP_ERROR(step, MSG_UPDATING << ": cannot read symbol list directory: "
                                          << nativeString(listsDir) << ": "
                                          << formatSystemError(e.code(), false));
        return false;
    }
    return true;
}

void assignNamePostfixes(const sym::CSymbolList& read, int depth, sym::CSymbolList& result) {
    // The names of the partition's own symbols are taken before any use is
    // numbered: a symbol called opamp_1 pushes the uses of opamp to _2.
    std::vector<std::string> baseNames;
    baseNames.reserve(read.size());
    std::unordered_set<std::string> symbolNames;
    symbolNames.reserve(read.size());
    for (const sym::CSymbolEntry& entry : read) {
        baseNames.push_back(
            makeVySymbolName(makeTargetSymbolName(entry.getDirectory(), entry.getName(), depth)));
        symbolNames.insert(baseNames.back());
    }

    // A use takes the first "<base>_<n>" that neither a symbol of the list
    // nor an earlier use has. A name of that form belongs to one base name
    // only (the number holds no "_"), so the uses of other base names never
    // take one of its numbers, and the earlier uses of this base name took
    // exactly the numbers below the one after the last given out. The search
    // therefore goes on from there and tests only the symbols' own names:
    // the same names as a search from 1 over all names given out, and every
    // number is passed over once.
    std::unordered_map<std::string, unsigned long> nextNumber;
    nextNumber.reserve(read.size());
    std::vector<std::string>::const_iterator baseName = baseNames.begin();
    for (const sym::CSymbolEntry& entry : read) {
        sym::CSymbolEntry copy(entry);
        unsigned long& next = nextNumber.emplace(*baseName, 1).first->second;
        for (CJxfSymbolIterator use = CJxfSymbolIterator::begin(entry, ANY, ANY, ANY, ANY);
             use.isValid(); CJxfSymbolIterator::next(use)) {
            unsigned long number = next;
            while (symbolNames.count(*baseName + "_" + std::to_string(number)))
                ++number;
            next = number + 1;
            addJxfSymbol(copy, use, "_" + std::to_string(number));
        }
        result.addEntry(copy);
        ++baseName;
    }
}

}  // namespace NComponent
