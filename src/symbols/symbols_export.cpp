#include "symbols/symbols_export.h"

#include "library/config_symbol.h"
#include "library/symbol_list_files.h"
#include "runtime/command_line.h"
#include "runtime/layout.h"
#include "runtime/misc.h"
#include "runtime/run_program.h"
#include "runtime/tool_environment.h"
#include "symbols/symbols_config.h"
#include "symbols/symbols_names.h"
#include "symbols/symbols_partition_files.h"

#include <boost/filesystem/operations.hpp>

#include <fstream>
#include <map>
#include <set>

namespace NComponent {

const std::string DIVEZ2ER_NAME = "divez2er";
const std::string DIVEZ2ER_PROGRAM = "divez2er.exe";

namespace {

namespace fs = boost::filesystem;
using zon_common::symbol::CSymbolEntry;
using zon_common::symbol::CSymbolList;

const char* const STEP_NAME = "Writing neutral symbol data";
const char* const CONVERTER_LOG = SYMBOL_CONVERTER_INITIAL_LOG;

/// Appends one line end to the converter log so that the output of the next
/// run starts on a line of its own. Only a regular file (or none) is opened,
/// never through a link: anything else in its place is not ours to write to.
void separateRuns(const fs::path& converterLog) { appendToFile(converterLog, "\n"); }

}  // namespace

std::list<TDivezVariant> getDivezVariants(const CSymbolEntry& entry) {
    std::list<TDivezVariant> variants;
    for (CJxfSymbolIterator it = CJxfSymbolIterator::begin(entry, "*", "*", "*", "*");
         it.isValid(); CJxfSymbolIterator::next(it)) {
        const std::string postfix = it.getNamePostfix();
        if (!postfix.empty())
            variants.push_back(TDivezVariant{postfix, getJxfLogicPinMap(it)});
    }
    return variants;
}

bool areDivezVariantsSafe(const CSymbolEntry& entry) {
    for (const TDivezVariant& variant : getDivezVariants(entry)) {
        if (!isSingleLineValue(variant.postfix))
            return false;
        for (const auto& pin : variant.pinMap)
            if (!isSingleLineValue(pin.first) || !isSingleLineValue(pin.second))
                return false;
    }
    return true;
}

CRejectedSymbols::CRejectedSymbols(CStep& step_, const fs::path& logDir)
    : step(step_), file(joinPath(logDir, REJECTED_SYMBOLS_FILE).string()), writer(&step_.logger()) {}

void CRejectedSymbols::prepare() {
    if (state == UNTRIED)
        state = writer.open(file, true) ? OPENED : UNREADABLE;
    if (state == UNREADABLE)
        ORB_STEP_ERROR(step, "Unable to open rejected symbols file for append: "
                                 << nativeString(toPath(file)));
}

void CRejectedSymbols::add(const std::string& directory, const std::string& name) {
    if (state == OPENED)
        writer.getList().add(directory, name);
}

std::string makeDivezCommandLine(const fs::path& tool, const fs::path& converterLog) {
    CCommandLine line(CCommandLine::KSH);
    line.operand(nativeString(tool), CCommandLine::UNIX_PATH).text(" -").text("nostart");
    line.text(" >> ").operand(nativeString(converterLog), CCommandLine::UNIX_PATH).text(" 2>&1");
    return line.refused() ? std::string() : line.line();
}

EDivezOutcome runDivez2er(CStep& step, const TDivezRun& run, std::uint32_t& exitCode) {
    exitCode = 0;
    NMisc::CRunProgram starter(step.privateLog());
    if (run.environment) {
        starter.adopt(*run.environment);
    } else {
        starter.record();
        const bool obtained = starter.obtainCurrentEnvironment();
        if (!obtained)
            step.error(run.environmentError);
        if (!setKormTvxEnvironment(starter, step.host(), step.logger()))
            return EDivezOutcome::ENVIRONMENT_FAILED;
        for (const auto& variable : run.variables)
            starter.replaceVariable(variable.first, variable.second);
        // Without the host's environment each run tries again, as the
        // message of its failure says.
        if (obtained)
            run.environment = starter.prepared();
    }

    std::unique_ptr<NMisc::CRunProgram::TProcess> process =
        starter.createProcess(run.commandLine, DIVEZ2ER_INITIALIZATION_WAIT);
    if (!process) {
        step.error(DIVEZ2ER_NAME + " cannot be loaded.");
        return EDivezOutcome::NOT_LOADED;
    }
    unsigned long written = 0;
    const bool handedOver =
        starter.writeToProcess(process.get(), run.script.data(),
                               static_cast<unsigned long>(run.script.size()), &written) &&
        written == run.script.size();
    if (!handedOver)
        step.error(DIVEZ2ER_NAME + " cannot process commands passed to it.");
    // Also after a script that was cut short: the child reads the end of its
    // input and is waited for, so that no converter is left running.
    if (!starter.closeProcessInput(process.get()))
        step.error(DIVEZ2ER_NAME + " cannot process commands passed to it.");
    if (!starter.closeProcess(process.get(), NMisc::INFINITE_WAIT, 1))
        step.error(DIVEZ2ER_NAME + " cannot be closed properly.");
    process.reset();
    separateRuns(run.converterLog);
    if (!handedOver)
        return EDivezOutcome::NOT_HANDED_OVER;
    exitCode = starter.exitCode;
    return EDivezOutcome::RAN;
}

std::string makeExportScript(const std::string& tremixFile, const CSymbolEntry& entry,
                             const fs::path& neutralFile) {
    const std::string symbolPath = toUnixPathQuoted(entry.getPath(), true);
    const std::string neutral = nativeString(neutralFile);
    std::string script = "\n";
    script += "write_symbol off\n";
    script += "tremix_cfg_file " + toUnixPathQuoted(tremixFile, true) + "\n";
    script += "symbol begin\n";
    script += "qo_symbol_path " + symbolPath + "\n";
    script += "vy_symbol_neutral_path " + toUnixPathQuoted(neutral, true) + "\n";
    script += "symbol end\n";
    for (const TDivezVariant& variant : getDivezVariants(entry)) {
        script += "symbol begin\n";
        script += "qo_symbol_path " + symbolPath + "\n";
        script += "vy_symbol_neutral_path " + toUnixPathQuoted(neutral + variant.postfix, true) + "\n";
        for (const auto& pin : variant.pinMap)
            script += "pin_map " + pin.first + " " + pin.second + "\n";
        script += "symbol end\n";
    }
    script += "run\n";
    script += "exit\n";
    return script;
}

bool isExportScriptSafe(const std::string& tremixFile, const CSymbolEntry& entry,
                        const fs::path& neutralFile) {
    return isSingleLineValue(tremixFile) && isSingleLineValue(entry.getPath()) &&
           isSingleLineValue(nativeString(neutralFile)) && areDivezVariantsSafe(entry);
}

bool writeNeutralSymbolData(const std::string& locationMapFile, bool overwrite) {
    CStep step;
    if (!step.start() || !step.requireWdir() || !step.requireLibLoc())
        return false;
    step.open();
    step.info("Writing neutral symbol data.");

    TSymbolStepSetUp setUp;
    if (!setUpSymbolStep(step, {STEP_NAME, "cannot obtain path to the log directory: ",
                                "symbol list directory does not exist: ", false},
                         setUp))
        return false;
    const TPlatformServices& host = step.host();
    const int depth = setUp.depth;
    const fs::path& configDir = setUp.configDir;
    const fs::path& logDir = setUp.logDir;
    const fs::path& neutralDir = setUp.neutralDir;
    const fs::path symbolsRoot = getSymbolsPartName(neutralDir, depth);
    const fs::path converterLog = joinPath(logDir, CONVERTER_LOG);
    const fs::path tool = joinPath(getZonInstallBin(host), DIVEZ2ER_PROGRAM);
    for (const fs::path& path : {tool, converterLog}) {
        if (!CCommandLine::isPassable(nativeString(path))) {
            ORB_STEP_ERROR(step, "Writing neutral symbol data: a double quote, line end or NUL "
                                 "cannot go into the "
                                     << DIVEZ2ER_NAME << " command line: " << nativeString(path));
            return false;
        }
    }
    if (overwrite && isRegularFile(converterLog))
        removeFile(converterLog);

    zon_common::symbol::CSymbolListFileReader excluded(&step.logger());
    readExcludedSymbols(step, configDir, STEP_NAME, excluded);

    TDivezRun run;
    run.commandLine = makeDivezCommandLine(tool, converterLog);
    run.converterLog = converterLog;
    run.environmentError = "Writing neutral symbol data: cannot obtain the environment for current process.";
    run.variables.emplace_back("TVX_LOCATION_MAP",
                               toUnixPathQuoted(trim(locationMapFile, true, true, WHITE_SPACE), true));
    run.variables.emplace_back("TVX_WD",
                               toUnixPathQuoted(trim(nativeString(neutralDir), true, true, WHITE_SPACE), true));
    const std::string tremixFile = nativeString(joinPath(configDir, TREMIX_CONFIG_FILE));

    CRejectedSymbols rejected(step, logDir);

    bool environmentFailed = false;
    bool containerFailed = false;
    forEachPartitionList(step, setUp.listsDir, setUp.renames, STEP_NAME,
                         [&](const std::string& partition, const std::string&, const CSymbolList& list) {
        ORB_STEP_INFO(step, "Following number of symbols found for partition " << partition << ": "
                                                                                << list.size());
        for (const CSymbolEntry& entry : list) {
            const std::string directory = entry.getDirectory();
            const std::string name = entry.getName();
            if (isExcludedSymbol(step, excluded, directory, name,
                                 "Writing neutral symbol data: following symbol will be excluded "
                                 "from translation: "))
                continue;
            const fs::path neutral = getNeutralSymbolFile(symbolsRoot, depth, directory, name);
            if (!isExportScriptSafe(tremixFile, entry, neutral)) {
                ORB_STEP_ERROR(step, "Writing neutral symbol data: symbol not passed to "
                                         << DIVEZ2ER_NAME
                                         << ", a value of its command script holds a line end or "
                                            "NUL character: "
                                         << directory << "/" << name);
                continue;
            }
            const std::string container = makeNameFromPathLevels(directory, depth);
            if (!isUsableNameComponent(container)) {
                ORB_STEP_ERROR(step, "Writing neutral symbol data: neutral symbol container name "
                                     "would lead out of its directory: "
                                         << container << " (symbol " << directory << "/" << name
                                         << ")");
                continue;
            }
            const fs::path containerDir = neutral.parent_path();
            boost::system::error_code statusError;
            if (!fs::is_directory(containerDir, statusError) && !ensureDirectory(containerDir)) {
                ORB_STEP_ERROR(step, "Writing neutral symbol data: cannot create neutral symbol "
                                     "container directory: "
                                         << nativeString(containerDir));
                containerFailed = true;
                return false;
            }
            if (isRegularFile(neutral)) {
                if (!overwrite) {
                    ORB_STEP_DEBUG(step, "Writing neutral symbol data:  following neutral symbol "
                                         "file does exist and will not be overwritten: "
                                             << nativeString(neutral));
                    continue;
                }
                if (!removeFile(neutral)) {
                    ORB_STEP_ERROR(step, "Writing neutral symbol data: cannot remove following "
                                         "neutral symbol file: "
                                             << nativeString(neutral));
                    continue;
                }
            }
            rejected.prepare();

            run.script = makeExportScript(tremixFile, entry, neutral);
            std::uint32_t exitCode = 0;
            const EDivezOutcome outcome = runDivez2er(step, run, exitCode);
            if (outcome == EDivezOutcome::ENVIRONMENT_FAILED) {
                environmentFailed = true;
                return false;
            }
            if (outcome == EDivezOutcome::NOT_HANDED_OVER)
                return true;  // the rest of this partition's list is skipped
            if (outcome == EDivezOutcome::RAN && exitCode != 0) {
                ORB_STEP_ERROR(step, "Writing neutral symbol data: "
                                         << DIVEZ2ER_NAME
                                         << " found problem(s) during obtaining data from symbol: "
                                         << nativeString(joinPath(toPath(directory), name)));
                rejected.add(directory, name);
            }
        }
        return true;
    });
    return !environmentFailed && !containerFailed;
}

}  // namespace NComponent
