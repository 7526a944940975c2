#include "symbols/symbols_postfix.h"

#include "library/symbol_list_files.h"
#include "platform/file_system.h"
#include "runtime/step.h"
#include "symbols/symbols_names.h"
#include "symbols/symbols_partition_files.h"

#include <boost/filesystem/operations.hpp>

#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace fs = boost::filesystem;
namespace sym = zon_common::symbol;

namespace NComponent {

namespace {

const char* const ANY = "*";
const char* const STEP_NAME = "Updating partitioned symbol lists";

}  // namespace

bool updatePartitionedSymbolLists() {
    CStep step;
    if (!step.start() || !step.requireWdir())
        return false;
    step.open();
    step.info(std::string(STEP_NAME) + ".");

    TSymbolStepSetUp setUp;
    if (!setUpSymbolStep(step, {STEP_NAME, "", "symbol list directory does not exist: ", false},
                         setUp))
        return false;
    try {
        forEachPartitionList(
            step, setUp.listsDir, setUp.renames, STEP_NAME,
            [&](const std::string&, const std::string& file, const sym::CSymbolList& list) {
                // The writer fills its own list and writes it over the
                // file when it goes, through a temporary file, so a
                // failed write leaves the old list in place.
                sym::CSymbolListFileWriter writer(&step.logger());
                writer.open(file, false);
                assignNamePostfixes(list, setUp.depth, writer.getList());
                return true;
            });
    } catch (const fs::filesystem_error& e) {
        ORB_STEP_ERROR(step, STEP_NAME << ": cannot read symbol list directory: "
                                       << NPlatform::nativeString(setUp.listsDir) << ": "
                                       << NPlatform::formatSystemError(e.code(), false));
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
        // The copy goes in as it is: merged, or appended without a second copy.
        result.addEntry(std::move(copy));
        ++baseName;
    }
}

}  // namespace NComponent
