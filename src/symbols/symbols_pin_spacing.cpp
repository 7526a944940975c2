/*
 * Reads the neutral file of each symbol in the per-partition lists and writes a text report of the
 * symbols grouped by pin spacing and unit. The set-up supplies the directories, the renames and
 * the depth; the walk over the lists then fills one map in memory, and the report is written from
 * that map once the walk is over. A symbol whose neutral file does not parse is left out of the
 * groups and does not stop the step.
 */
#include "symbols/symbols_pin_spacing.h"

#include "runtime/layout.h"
#include "runtime/misc.h"
#include "runtime/step.h"
#include "symbols/symbols_config.h"
#include "symbols/symbols_depth.h"
#include "symbols/symbols_names.h"
#include "symbols/symbols_partition_files.h"

#include <boost/filesystem/operations.hpp>

#include <map>
#include <vector>

namespace NComponent {

namespace {

namespace fs = boost::filesystem;

const char* const STEP_NAME = "Reporting symbol pin spacing map";

}  // namespace

bool reportSymbolPinSpacingMap() {
    CStep step;
    if (!step.start() || !step.requireWdir() || !step.requireLibLoc())
        return false;
    step.open();

    TSymbolStepSetUp setUp;
    if (!setUpSymbolStep(step,
                         {STEP_NAME, "cannot obtain path to the log directory.",
                          "cannot find symbol lists directory: ", true},
                         setUp))
        return false;
    const int depth = setUp.depth;

    // "<pin spacing> <unit>" to "<directory>\t<name>" lines in visiting order.
    std::map<std::string, std::vector<std::string>> groups;
    // The depth that picks this directory is also given to the file lookup below, so both follow
    // the same layout of neutral symbols.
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
                // The tab keeps directory and name apart: "/lib/a" and "res" give "/lib/a", a tab,
                // "res".
                std::string member(split.first);
                member += '\t';
                member += split.second;
                // Spacing and unit together form the key, so equal numbers in different units stay
                // in separate groups. The map orders groups by the text of the key, not by number:
                // "10 X" comes before "2 X". Nothing removes duplicates, so a symbol met twice is
                // listed and counted twice.
                groups[symbol.getPinSpacing() + " " + symbol.getUnitName()].push_back(
                    std::move(member));
            }
            return true;
        });

    const fs::path report = joinPath(joinPath(setUp.logDir, REPORTS_DIR), PIN_SPACING_REPORT);
    boost::system::error_code writeError;
    // Set only once the writer calls back with a stream, which tells a report that never opened
    // from one that failed later.
    bool opened = false;
    // A directory in the report's place cannot be opened as the report; the
    // replacing write would only find that out when it renames.
    const bool written = (!NPlatform::pathExists(report) || NPlatform::isRegularFile(report)) &&
                         NPlatform::writeFileReplacing(
                             report,
                             [&](std::ostream& out) {
                                 opened = true;
                                 for (const auto& group : groups) {
                                     out << "Pin spacing: \"";
                                     zon_common::log4zon::writeShown(out, group.first);
                                     out << "\" - " << group.second.size() << " instances\n";
                                     for (const std::string& member : group.second) {
                                         zon_common::log4zon::writeShown(out, member);
                                         out << "\n";
                                     }
                                     out << "\n";
                                 }
                                 // A failed output leaves the stream false, so its state stands
                                 // for all the lines above.
                                 return static_cast<bool>(out);
                             },
                             &writeError);
    // Tested before `written`, which is false in this case too; `writeError` may hold nothing
    // here, since the path check can end the expression before any write.
    if (!opened) {
        ORB_STEP_ERROR(step, STEP_NAME << ": cannot open report file for writing:"
                                       << NPlatform::nativeString(report));
        return false;
    }
    if (!written) {
        ORB_STEP_ERROR(
            step, STEP_NAME << ": cannot write report file: " << NPlatform::nativeString(report)
                            << ". " << NPlatform::formatSystemError(writeError, true));
        return false;
    }
    return true;
}

}  // namespace NComponent
