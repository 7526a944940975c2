/*
 * Checks the symbols of the partition lists against the neutral symbol files on disk and writes
 * one report with two sections: symbols without a neutral file, then the lines copied from the
 * converter's log. The pass over the lists comes first and only gathers text in a string; the
 * report is opened afterwards, in a single replacing write. Flags set inside that write's callback
 * tell the code after it how far the writing got, and so which error to log.
 */
#include "symbols/symbols_verify.h"

#include "library/symbol_list_files.h"
#include "runtime/layout.h"
#include "runtime/misc.h"
#include "runtime/step.h"
#include "symbols/symbols_config.h"
#include "symbols/symbols_depth.h"
#include "symbols/symbols_names.h"
#include "symbols/symbols_partition_files.h"

#include <boost/filesystem/operations.hpp>

#include <string>
#include <string_view>
#include <vector>

namespace NComponent {

namespace {

namespace fs = boost::filesystem;

const char* const STEP_NAME = "Verifying symbol data";
const char* const MSG_EXCLUDED =
    "Verifying symbol data:  following symbol will be excluded from verification: ";
// Parentheses are needed here: with braces the two values would be taken as a list of characters,
// giving a string of length two instead of 79 dashes.
const std::string RULE_LINE(79, '-');

}  // namespace

bool verifySymbols(const std::string&) {
    CStep step;
    // Checked from left to right: the first check that fails ends the step, and the ones after it
    // are not run.
    if (!step.start() || !step.requireWdir() || !step.requireLibLoc())
        return false;
    step.open();
    step.debugPrivate(std::string(STEP_NAME) + ".");

    TSymbolStepSetUp setUp;
    // The directories, the depth and the renames are read from `setUp` only after this call has
    // succeeded.
    if (!setUpSymbolStep(step,
                         {STEP_NAME, "cannot obtain path to the log directory: ",
                          "symbol list directory does not exist: ", false},
                         setUp))
        return false;
    const int depth = setUp.depth;
    zon_common::symbol::CSymbolListFileReader excluded(&step.logger());
    readExcludedSymbols(step, setUp.configDir, STEP_NAME, excluded);

    const fs::path symbolsRoot = getSymbolsPartName(setUp.neutralDir, depth);
    // Collects the lines of all partitions, since the report is written only once the whole pass
    // is over.
    std::string missing;
    forEachPartitionList(
        step, setUp.listsDir, setUp.renames, STEP_NAME,
        [&](const std::string& partition, const std::string&,
            const zon_common::symbol::CSymbolList& list) {
            // The size of the list as read, so symbols excluded further down are counted too.
            ORB_STEP_INFO(step, STEP_NAME << ": following number of symbols found for "
                                             "partition "
                                          << partition << ": " << list.size());
            CNeutralSymbolFiles files(symbolsRoot, depth);
            for (const zon_common::symbol::CSymbolEntry& entry : list) {
                // Both from one reading of the path in place, as
                // `getDirectory` and `getName` give them; views into the
                // list, which stays unchanged for the pass.
                const auto split = NOrb2RukHelpers::splitSymbolPath(entry.getPathView());
                const std::string_view directory = split.first;
                const std::string_view name = split.second;
                // Exclusion comes before the file test, so an excluded symbol never appears in the
                // report, whether its file exists or not.
                if (isExcludedSymbol(step, excluded, directory, name, MSG_EXCLUDED))
                    continue;
                const fs::path neutral = files.file(directory, name);
                // A directory standing under the symbol's file name counts as missing too.
                if (!NPlatform::isRegularFile(neutral, files.anchor)) {
                    missing += "ERROR: neutral symbol file does not exist: ";
                    zon_common::log4zon::appendShown(missing, neutral.string());
                    missing += "\n";
                }
            }
            // The answer is the same whether or not files were missing; those are findings for the
            // report, not failures of the pass.
            return true;
        });

    // The first section stands also when the converter log cannot be read:
    // it tells which symbols have no neutral file whatever the log says.
    const fs::path report = joinPath(joinPath(setUp.logDir, REPORTS_DIR), VERIFY_SYMBOLS_REPORT);
    const fs::path converterLog = joinPath(setUp.logDir, SYMBOL_CONVERTER_INITIAL_LOG);
    boost::system::error_code writeError;
    // Stays false when the callback below never runs, which is also the case when a directory
    // stands in the report's place. That separates "cannot open" from "cannot write".
    bool opened = false;
    bool logRead = false;
    // A directory in the report's place cannot be opened as the report; the
    // replacing write would only find that out when it renames.
    const bool written =
        (!NPlatform::pathExists(report) || NPlatform::isRegularFile(report)) &&
        NPlatform::writeFileReplacing(
            report,
            [&](std::ostream& out) {
                opened = true;
                out << RULE_LINE << "\n"
                    << " Problems related due to absence of neutral symbol data files\n"
                    << RULE_LINE << "\n"
                    << missing << "\n";
                NPlatform::CLineReader log;
                // Leaving here keeps `logRead` false but returns the stream's state, so the first
                // section is still written.
                if (!log.open(converterLog))
                    return static_cast<bool>(out);
                out << RULE_LINE << "\n"
                    << " Problems found by the symbol_convert tool\n"
                    << RULE_LINE << "\n";
                // Written by pointer and length, since a string view need not end in a zero
                // character.
                logRead = copyToolMessageLines(log, [&](std::string_view piece) {
                    out.write(piece.data(), static_cast<std::streamsize>(piece.size()));
                });
                return static_cast<bool>(out);
            },
            &writeError);
    // Tested first because `logRead` is false as well when the callback never ran; without this
    // return the converter log would be blamed for a report that was not opened.
    if (!opened) {
        ORB_STEP_ERROR(step, STEP_NAME << ": cannot open report file for writing: "
                                       << NPlatform::nativeString(report));
        return false;
    }
    // No return here: if the write failed too, both errors are logged.
    if (!logRead)
        ORB_STEP_ERROR(step, STEP_NAME << ": cannot read symbol converter log file: "
                                       << NPlatform::nativeString(converterLog));
    if (!written) {
        ORB_STEP_ERROR(
            step, STEP_NAME << ": cannot write report file: " << NPlatform::nativeString(report)
                            << ". " << NPlatform::formatSystemError(writeError, true));
        return false;
    }
    // Missing symbols do not make the step fail: with three of them and a readable log the result
    // is still true.
    return logRead;
}

}  // namespace NComponent
