#include "symbols/symbols_postfix.h"

#include "library/symbol_list_files.h"
#include "platform/file_system.h"
#include "runtime/step.h"
#include "symbols/symbols_depth.h"
#include "symbols/symbols_names.h"
#include "symbols/symbols_partition_files.h"

#include <boost/filesystem/operations.hpp>

#include <charconv>
#include <string>
#include <string_view>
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
    // The sets look the names up in place: the vector is sized once, so its
    // strings never move.
    std::vector<std::string> baseNames;
    baseNames.reserve(read.size());
    for (const sym::CSymbolEntry& entry : read) {
        const auto split = NOrb2RukHelpers::splitSymbolPath(entry.getPathView());
        baseNames.push_back(
            makeVySymbolName(makeTargetSymbolName(split.first, split.second, depth)));
    }
    std::unordered_set<std::string_view> symbolNames(baseNames.begin(), baseNames.end(),
                                                     baseNames.size());

    // A use takes the first "<base>_<n>" that neither a symbol of the list
    // nor an earlier use has. A name of that form belongs to one base name
    // only (the number holds no "_"), so the uses of other base names never
    // take one of its numbers, and the earlier uses of this base name took
    // exactly the numbers below the one after the last given out. The search
    // therefore goes on from there and tests only the symbols' own names:
    // the same names as a search from 1 over all names given out, and every
    // number is passed over once.
    std::unordered_map<std::string_view, unsigned long> nextNumber;
    nextNumber.reserve(read.size());
    std::vector<std::string>::const_iterator baseName = baseNames.begin();
    // The names tried and the postfix given are made in the same two
    // buffers for every use.
    std::string candidate, postfix;
    const auto numbered = [](std::string& text, unsigned long number) {
        char digits[24];
        const auto end = std::to_chars(digits, digits + sizeof digits, number).ptr;
        text += '_';
        text.append(digits, end);
    };
    for (const sym::CSymbolEntry& entry : read) {
        sym::CSymbolEntry copy(entry);
        unsigned long& next = nextNumber.emplace(*baseName, 1).first->second;
        for (CJxfSymbolIterator use = CJxfSymbolIterator::begin(entry, ANY, ANY, ANY, ANY);
             use.isValid(); CJxfSymbolIterator::next(use)) {
            unsigned long number = next;
            for (;; ++number) {
                candidate.assign(*baseName);
                numbered(candidate, number);
                if (!symbolNames.count(candidate))
                    break;
            }
            next = number + 1;
            postfix.clear();
            numbered(postfix, number);
            addJxfSymbol(copy, use, postfix);
        }
        // The copy goes in as it is: merged, or appended without a second copy.
        result.addEntry(std::move(copy));
        ++baseName;
    }
}

}  // namespace NComponent
