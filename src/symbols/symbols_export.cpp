#include "symbols/symbols_export.h"

#include "library/config_symbol.h"
#include "library/symbol_list_files.h"
#include "runtime/command_line.h"
#include "runtime/layout.h"
#include "runtime/misc.h"
#include "runtime/run_program.h"
#include "runtime/tool_environment.h"
#include "symbols/symbols_config.h"
#include "symbols/symbols_depth.h"
#include "symbols/symbols_names.h"
#include "symbols/symbols_partition_files.h"

#include <boost/filesystem/operations.hpp>

#include <fstream>
#include <sstream>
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
void separateRuns(const TDivezRun& run) {
    if (run.converterLogFile)
        run.converterLogFile->append("\n");
    else
        NPlatform::appendToFile(run.converterLog, "\n");
}

}  // namespace

std::list<TDivezVariant> getDivezVariants(const CSymbolEntry& entry) {
    std::list<TDivezVariant> variants;
    for (CJxfSymbolIterator it = CJxfSymbolIterator::begin(entry, "*", "*", "*", "*"); it.isValid();
         CJxfSymbolIterator::next(it)) {
        const std::string postfix = it.getNamePostfix();
        if (!postfix.empty())
            variants.push_back(TDivezVariant{postfix, getJxfLogicPinMap(it)});
    }
    return variants;
}

bool areDivezVariantsSafe(const std::list<TDivezVariant>& variants) {
    for (const TDivezVariant& variant : variants) {
        if (!isSingleLineValue(variant.postfix))
            return false;
        for (const auto& pin : variant.pinMap)
            if (!isSingleLineValue(pin.first) || !isSingleLineValue(pin.second))
                return false;
    }
    return true;
}

CRejectedSymbols::CRejectedSymbols(CStep& step_, const fs::path& logDir)
    : step(step_),
      file(joinPath(logDir, REJECTED_SYMBOLS_FILE).string()),
      writer(&step_.logger()) {}

void CRejectedSymbols::prepare() {
    if (state == UNTRIED) {
        state = writer.open(file, true) ? OPENED : UNREADABLE;
        // The list is there from the first converter run on, as it will be
        // at the end, even when the step is killed before it ends.
        if (state == OPENED && !NPlatform::pathExists(toPath(file)))
            NPlatform::appendToFile(toPath(file), std::string());
    }
    if (state == UNREADABLE)
        ORB_STEP_ERROR(step, "Unable to open rejected symbols file for append: "
                                 << NPlatform::nativeString(toPath(file)));
}

void CRejectedSymbols::add(const std::string& directory, const std::string& name) {
    if (state != OPENED)
        return;
    CSymbolList& list = writer.getList();
    const std::size_t before = list.size();
    list.add(directory, name);
    if (list.size() == before)
        return;  // listed already: the file holds it
    // On disk as soon as the converter run is over, so that a step killed
    // later, and a rerun that keeps the symbol's neutral file, still know
    // the rejection. The first one rewrites the list as read, each later
    // one appends its own entry: the writer's rewrite at the end is the
    // only other pass over the whole list.
    std::ostringstream text;
    bool written;
    if (!appended) {
        list.write(text);
        written = NPlatform::writeFileReplacing(toPath(file), text.str());
    } else {
        CSymbolList one(nullptr);
        one.add(directory, name);
        one.write(text);
        written = NPlatform::appendToFile(toPath(file), text.str());
    }
    appended = appended || written;
    if (!written)
        ORB_STEP_ERROR(step, "Unable to open rejected symbols file for append: "
                                 << NPlatform::nativeString(toPath(file)));
}

std::string makeDivezCommandLine(const fs::path& tool, const fs::path& converterLog) {
    CCommandLine line(CCommandLine::KSH);
    line.operand(NPlatform::nativeString(tool), CCommandLine::UNIX_PATH).text(" -").text("nostart");
    line.text(" >> ")
        .operand(NPlatform::nativeString(converterLog), CCommandLine::UNIX_PATH)
        .text(" 2>&1");
    return line.refused() ? std::string() : line.line();
}

EDivezOutcome runDivez2er(CStep& step, const TDivezRun& run, std::uint32_t& exitCode) {
    exitCode = 0;
    NMisc::CRunProgram starter(step.privateLog());
    if (run.environment) {
        starter.adopt(run.environment);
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
    separateRuns(run);
    if (!handedOver)
        return EDivezOutcome::NOT_HANDED_OVER;
    exitCode = starter.exitCode;
    return EDivezOutcome::RAN;
}

std::string makeExportScript(const std::string& tremixFile, const CSymbolEntry& entry,
                             const fs::path& neutralFile,
                             const std::list<TDivezVariant>& variants) {
    const std::string symbolPath = toUnixPathQuoted(entry.getPath(), true);
    const std::string neutral = NPlatform::nativeString(neutralFile);
    std::string script = "\n";
    script += "write_symbol off\n";
    script += "tremix_cfg_file " + toUnixPathQuoted(tremixFile, true) + "\n";
    script += "symbol begin\n";
    script += "qo_symbol_path " + symbolPath + "\n";
    script += "vy_symbol_neutral_path " + toUnixPathQuoted(neutral, true) + "\n";
    script += "symbol end\n";
    for (const TDivezVariant& variant : variants) {
        script += "symbol begin\n";
        script += "qo_symbol_path " + symbolPath + "\n";
        script +=
            "vy_symbol_neutral_path " + toUnixPathQuoted(neutral + variant.postfix, true) + "\n";
        for (const auto& pin : variant.pinMap)
            script += "pin_map " + pin.first + " " + pin.second + "\n";
        script += "symbol end\n";
    }
    script += "run\n";
    script += "exit\n";
    return script;
}

bool isExportScriptSafe(const std::string& tremixFile, const CSymbolEntry& entry,
                        const fs::path& neutralFile, const std::list<TDivezVariant>& variants) {
    return isSingleLineValue(tremixFile) && isSingleLineValue(entry.getPath()) &&
           isSingleLineValue(NPlatform::nativeString(neutralFile)) &&
           areDivezVariantsSafe(variants);
}

namespace {

/// Where the export works and the converter it runs, found and checked once
/// per call.
struct TExportSetUp {
    TSymbolStepSetUp dirs;
    fs::path symbolsRoot;
    fs::path converterLog;
    fs::path tool;
};

/// What the phases share once the set-up has passed.
struct TExport {
    TExport(CStep& step_, const TExportSetUp& where_, bool overwrite_)
        : step(step_),
          where(where_),
          overwrite(overwrite_),
          excluded(&step_.logger()),
          rejected(step_, where_.dirs.logDir) {}

    CStep& step;
    const TExportSetUp& where;
    /// Symbols whose neutral file exists are exported again.
    const bool overwrite;
    zon_common::symbol::CSymbolListFileReader excluded;
    TDivezRun run;
    std::string tremixFile;
    CRejectedSymbols rejected;
    /// The container directory last found or made: the symbols of a list
    /// come by directory, and each container is examined once for its run.
    fs::path readyContainer;
    /// The log directory, held for a partition's runs, and the converter log
    /// kept open between them.
    NPlatform::CDirectoryAnchor logDirectory;
    NPlatform::CAppendedFile converterLog{where.converterLog, &logDirectory};
};

/// What became of one symbol, or of the partition it ends.
enum class EExportOutcome {
    EXPORTED,         ///< the converter was run for it
    SKIPPED,          ///< reported, excluded or kept; the partition goes on
    PARTITION_ENDED,  ///< the rest of this partition's list is skipped
    STEP_FAILED       ///< the walk ends and the step does not succeed
};

/// The directories and the converter; false after the message of the first
/// check that fails.
bool setUpExport(CStep& step, TExportSetUp& where) {
    if (!setUpSymbolStep(step,
                         {STEP_NAME, "cannot obtain path to the log directory: ",
                          "symbol list directory does not exist: ", false},
                         where.dirs))
        return false;
    where.symbolsRoot = getSymbolsPartName(where.dirs.neutralDir, where.dirs.depth);
    where.converterLog = joinPath(where.dirs.logDir, CONVERTER_LOG);
    where.tool = joinPath(getZonInstallBin(step.host()), DIVEZ2ER_PROGRAM);
    for (const fs::path& path : {where.tool, where.converterLog}) {
        if (!CCommandLine::isPassable(NPlatform::nativeString(path))) {
            ORB_STEP_ERROR(step,
                           "Writing neutral symbol data: a double quote, line end or NUL "
                           "cannot go into the "
                               << DIVEZ2ER_NAME
                               << " command line: " << NPlatform::nativeString(path));
            return false;
        }
    }
    return true;
}

/// The excluded symbols and the converter run of the call.
void prepareExport(TExport& exporting, const std::string& locationMapFile) {
    const TExportSetUp& where = exporting.where;
    readExcludedSymbols(exporting.step, where.dirs.configDir, STEP_NAME, exporting.excluded);

    TDivezRun& run = exporting.run;
    run.commandLine = makeDivezCommandLine(where.tool, where.converterLog);
    run.converterLog = where.converterLog;
    run.converterLogFile = &exporting.converterLog;
    run.environmentError =
        "Writing neutral symbol data: cannot obtain the environment for current process.";
    run.variables.emplace_back(
        "TVX_LOCATION_MAP", toUnixPathQuoted(trim(locationMapFile, true, true, WHITE_SPACE), true));
    run.variables.emplace_back(
        "TVX_WD",
        toUnixPathQuoted(
            trim(NPlatform::nativeString(where.dirs.neutralDir), true, true, WHITE_SPACE), true));
    exporting.tremixFile =
        NPlatform::nativeString(joinPath(where.dirs.configDir, TREMIX_CONFIG_FILE));
}

/// One symbol: checked, its container made, and its neutral file written by
/// the converter unless it is kept.
EExportOutcome exportSymbol(TExport& exporting, CNeutralSymbolFiles& files,
                            const CSymbolEntry& entry) {
    CStep& step = exporting.step;
    const int depth = exporting.where.dirs.depth;
    // Most symbols of a large library may be excluded: they are asked for
    // in place, and only a symbol that goes on has its parts copied.
    const auto split = NOrb2RukHelpers::splitSymbolPath(entry.getPathView());
    if (isExcludedSymbol(step, exporting.excluded, split.first, split.second,
                         "Writing neutral symbol data: following symbol will be excluded "
                         "from translation: "))
        return EExportOutcome::SKIPPED;
    const std::string directory(split.first);
    const std::string name(split.second);
    const fs::path neutral = files.file(directory, name);
    // Made once: the check and the script read the same uses of the entry.
    const std::list<TDivezVariant> variants = getDivezVariants(entry);
    if (!isExportScriptSafe(exporting.tremixFile, entry, neutral, variants)) {
        ORB_STEP_ERROR(step, "Writing neutral symbol data: symbol not passed to "
                                 << DIVEZ2ER_NAME
                                 << ", a value of its command script holds a line end or "
                                    "NUL character: "
                                 << directory << "/" << name);
        return EExportOutcome::SKIPPED;
    }
    // The neutral file is named after the symbol inside its container: a
    // name that the join would read as more than one file name (a
    // separator of either kind, "." or "..") would lead elsewhere, and an
    // existing file there would be removed before the converter ran.
    const std::string container = makeNameFromPathLevels(directory, depth);
    if (!isUsableNameComponent(container)) {
        ORB_STEP_ERROR(step,
                       "Writing neutral symbol data: neutral symbol container name "
                       "would lead out of its directory: "
                           << container << " (symbol " << directory << "/" << name << ")");
        return EExportOutcome::SKIPPED;
    }
    if (name.empty() || !isUsableNameComponent(name)) {
        ORB_STEP_ERROR(step,
                       "Writing neutral symbol data: neutral symbol file name "
                       "would lead out of its directory: "
                           << name << " (symbol " << directory << "/" << name << ")");
        return EExportOutcome::SKIPPED;
    }
    fs::path containerDir = neutral.parent_path();
    if (containerDir.native() != exporting.readyContainer.native()) {
        if (!NPlatform::isDirectoryPath(containerDir, files.anchor) &&
            !ensureDirectory(containerDir)) {
            ORB_STEP_ERROR(step,
                           "Writing neutral symbol data: cannot create neutral symbol "
                           "container directory: "
                               << NPlatform::nativeString(containerDir));
            return EExportOutcome::STEP_FAILED;
        }
        exporting.readyContainer = std::move(containerDir);
    }
    if (NPlatform::isRegularFile(neutral, files.anchor)) {
        if (!exporting.overwrite) {
            ORB_STEP_DEBUG(step,
                           "Writing neutral symbol data:  following neutral symbol "
                           "file does exist and will not be overwritten: "
                               << NPlatform::nativeString(neutral));
            return EExportOutcome::SKIPPED;
        }
        if (!removeFile(neutral)) {
            ORB_STEP_ERROR(step,
                           "Writing neutral symbol data: cannot remove following "
                           "neutral symbol file: "
                               << NPlatform::nativeString(neutral));
            return EExportOutcome::SKIPPED;
        }
    }
    exporting.rejected.prepare();

    TDivezRun& run = exporting.run;
    run.script = makeExportScript(exporting.tremixFile, entry, neutral, variants);
    std::uint32_t exitCode = 0;
    const EDivezOutcome outcome = runDivez2er(step, run, exitCode);
    // The converter may have changed the symbols' directory itself: the next
    // symbol, of this directory's run too, looks in what the path leads to.
    files.anchor.refresh();
    if (outcome == EDivezOutcome::ENVIRONMENT_FAILED)
        return EExportOutcome::STEP_FAILED;
    if (outcome == EDivezOutcome::NOT_HANDED_OVER)
        return EExportOutcome::PARTITION_ENDED;
    if (outcome == EDivezOutcome::RAN && exitCode != 0) {
        ORB_STEP_ERROR(step, "Writing neutral symbol data: "
                                 << DIVEZ2ER_NAME
                                 << " found problem(s) during obtaining data from symbol: "
                                 << NPlatform::nativeString(joinPath(toPath(directory), name)));
        exporting.rejected.add(directory, name);
    }
    return outcome == EDivezOutcome::RAN ? EExportOutcome::EXPORTED : EExportOutcome::SKIPPED;
}

/// The symbols of one partition's list, until one ends the partition or the
/// step.
EExportOutcome exportPartition(TExport& exporting, const std::string& partition,
                               const CSymbolList& list) {
    ORB_STEP_INFO(exporting.step, "Following number of symbols found for partition "
                                      << partition << ": " << list.size());
    CNeutralSymbolFiles files(exporting.where.symbolsRoot, exporting.where.dirs.depth);
    exporting.logDirectory.reset(exporting.where.dirs.logDir);
    for (const CSymbolEntry& entry : list) {
        const EExportOutcome outcome = exportSymbol(exporting, files, entry);
        if (outcome == EExportOutcome::PARTITION_ENDED || outcome == EExportOutcome::STEP_FAILED)
            return outcome;
    }
    return EExportOutcome::EXPORTED;
}

}  // namespace

bool writeNeutralSymbolData(const std::string& locationMapFile, bool overwrite) {
    CStep step;
    if (!step.start() || !step.requireWdir() || !step.requireLibLoc())
        return false;
    step.open();
    step.info("Writing neutral symbol data.");

    TExportSetUp where;
    if (!setUpExport(step, where))
        return false;
    if (overwrite && NPlatform::isRegularFile(where.converterLog))
        removeFile(where.converterLog);

    TExport exporting(step, where, overwrite);
    prepareExport(exporting, locationMapFile);

    bool stepFailed = false;
    forEachPartitionList(step, where.dirs.listsDir, where.dirs.renames, STEP_NAME,
                         [&exporting, &stepFailed](const std::string& partition, const std::string&,
                                                   const CSymbolList& list) {
                             stepFailed = exportPartition(exporting, partition, list) ==
                                          EExportOutcome::STEP_FAILED;
                             return !stepFailed;
                         });
    return !stepFailed;
}

}  // namespace NComponent
