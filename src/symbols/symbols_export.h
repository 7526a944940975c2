/// The neutral symbol export: per listed symbol one divez2er run, fed a
/// command script on its standard input, that writes the symbol's neutral
/// symbol file and one variant per postfixed catalog use. The run itself is
/// shared with the symbol conversion.
#pragma once

#include "library/symbol_list.h"
#include "library/symbol_list_files.h"
#include "platform/file_system.h"
#include "runtime/run_program.h"
#include "runtime/step.h"

#include <boost/filesystem/path.hpp>

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <utility>

namespace NComponent {

/// The converter's name in messages, and its program in the tool directory.
extern const std::string DIVEZ2ER_NAME;     // "divez2er"
extern const std::string DIVEZ2ER_PROGRAM;  // "divez2er.exe"

/// How long a started converter may take to get ready for its script.
const std::uint32_t DIVEZ2ER_INITIALIZATION_WAIT = 10000;

/// ksh -c "<tool> -nostart >> <log> 2>&1", both paths in the quoted
/// forward-slash form; empty when a path cannot go into a command line.
std::string makeDivezCommandLine(const boost::filesystem::path& tool,
                                 const boost::filesystem::path& converterLog);

/// What one converter run is started with.
struct TDivezRun {
    std::string commandLine;
    std::string script;
    /// Gets one line end after the converter has ended.
    boost::filesystem::path converterLog;
    /// The log as the step keeps it between its runs, or none: then it is
    /// opened for each line end.
    NPlatform::CAppendedFile* converterLogFile = nullptr;
    /// Logged when the host's environment cannot be loaded (the run goes on).
    std::string environmentError;
    /// Set, in order, after the source-system variables.
    std::list<std::pair<std::string, std::string>> variables;
    /// The environment the first run made, kept for the step's other runs:
    /// they would make the same one again (filled in by runDivez2er).
    mutable std::shared_ptr<const NMisc::CRunProgram::TPrepared> environment;
};

enum class EDivezOutcome {
    ENVIRONMENT_FAILED,  // the source-system variables could not be set; nothing started
    NOT_LOADED,          // not started, or not ready in time
    NOT_HANDED_OVER,     // the script was not taken in full; the child was closed
    RAN                  // the script was handed over and the child has ended
};

/// A catalog use of a symbol that gets a block of its own in the converter's
/// script: its name postfix and its logic pin map.
struct TDivezVariant {
    std::string postfix;
    std::map<std::string, std::string> pinMap;
};

/// The uses of the entry with a name postfix, in visiting order.
std::list<TDivezVariant> getDivezVariants(const zon_common::symbol::CSymbolEntry& entry);

/// True when the postfixes and pin maps of those uses stay on one line each.
bool areDivezVariantsSafe(const std::list<TDivezVariant>& variants);

/// The rejected symbols list "rejected_symbols.caf" of the log directory as a
/// converting step keeps it: read once, when the first symbol gets that far
/// (the file made then when missing), each new rejection on disk when its
/// converter run is over, and written back once when the step ends, on
/// whatever way; the file a rewrite after every symbol would leave, without
/// reading or writing a growing list once per symbol.
class CRejectedSymbols {
public:
    CRejectedSymbols(CStep& step, const boost::filesystem::path& logDir);
    /// Before a symbol's converter run: opens the list the first time, and
    /// logs "Unable to open rejected symbols file for append: " with its path
    /// for every symbol while it cannot be opened.
    void prepare();
    /// Adds the symbol and puts it into the file at once; nothing when the
    /// list could not be opened.
    void add(const std::string& directory, const std::string& name);

private:
    CStep& step;
    std::string file;
    zon_common::symbol::CSymbolListFileWriter writer;
    enum { UNTRIED, OPENED, UNREADABLE } state = UNTRIED;
    bool appended = false;  // the file holds the list read and every addition
};

/// One converter run: a fresh starter with the host's environment, the
/// source-system variables and `run.variables`; the piped start; the whole
/// script in one write; the input closed; the end waited for without limit.
/// `exitCode` is the starter's exit code after a run (0 when none was read).
/// Every failure is logged to both loggers of the step.
EDivezOutcome runDivez2er(CStep& step, const TDivezRun& run, std::uint32_t& exitCode);

/// The export script of one symbol: the plain block, then one block per
/// catalog use with a name postfix (its variant file and pin map), then
/// "run" and "exit". Paths in the quoted forward-slash form. `variants` are
/// the entry's, as getDivezVariants gives them.
std::string makeExportScript(const std::string& tremixFile,
                             const zon_common::symbol::CSymbolEntry& entry,
                             const boost::filesystem::path& neutralFile,
                             const std::list<TDivezVariant>& variants);

/// True when every text the export script of the entry carries stays on one
/// line: a line break would hand the converter commands of its own.
bool isExportScriptSafe(const std::string& tremixFile,
                        const zon_common::symbol::CSymbolEntry& entry,
                        const boost::filesystem::path& neutralFile,
                        const std::list<TDivezVariant>& variants);

/// write_neutral_symbol_data(locationMapFile, overwrite): exports every
/// listed symbol that is not excluded. `overwrite` converts symbols whose
/// neutral file exists again and starts a fresh converter log.
bool writeNeutralSymbolData(const std::string& locationMapFile, bool overwrite);

}  // namespace NComponent
