#include "parts/pdb.h"

#include "parts/catalogs_mapping.h"
#include "runtime/command_line.h"
#include "runtime/layout.h"
#include "runtime/misc.h"
#include "runtime/run_program.h"
#include "runtime/step.h"
#include "symbols/symbols_config.h"
#include "symbols/symbols_names.h"

#include <boost/algorithm/string/trim.hpp>
#include <boost/filesystem/operations.hpp>

#include <cerrno>

#include <initializer_list>
#include <vector>

namespace fs = boost::filesystem;

namespace NComponent {

namespace {

const char* const CELL_PIN_NAME_CASE = "cell pin name case";
const char* const CONVERTER_LOG = "tvx2pdb.txt";
const char* const KEPT_LOGS_DIR = "tvx2pdb_logs";
const char* const IMPORT_TOOL = "jxf2partsdb";
const std::string REPORT_RULE(79, '-');

fs::path keptLogOf(const fs::path& keptLogs, const std::string& catalog) {
    return joinPath(keptLogs, "tvx2pdb_" + catalog + ".log");
}

fs::path libraryIndexOf(const fs::path& wdir) {
    return joinPath(joinPath(wdir, TARGET_LIBRARY_DIR), LIBRARY_INDEX_FILE);
}

/// False, after an error naming the first one, when a path holds what would
/// break the quoting of a command line.
bool acceptCommandLinePaths(CStep& step, const std::string& prefix,
                            std::initializer_list<fs::path> paths) {
    for (const fs::path& path : paths) {
        if (!CCommandLine::isPassable(path.string())) {
            ORB_STEP_ERROR(step, prefix << ": path holds a double quote or a line end, so it "
                                           "cannot go into a command line: "
                                        << NPlatform::nativeString(path));
            return false;
        }
    }
    return true;
}

/// The process's current directory for one converter run: entered for the
/// run and given back on every way out of the scope, exceptions included.
class CCurrentDirectory {
public:
    CCurrentDirectory() {
        boost::system::error_code error;
        saved = fs::current_path(error);
        if (error)
            saved.clear();  // not known, so not restored
    }
    ~CCurrentDirectory() {
        if (!saved.empty()) {
            boost::system::error_code error;
            fs::current_path(saved, error);
        }
    }
    CCurrentDirectory(const CCurrentDirectory&) = delete;
    CCurrentDirectory& operator=(const CCurrentDirectory&) = delete;

    bool enter(const fs::path& directory) {
        boost::system::error_code error;
        fs::current_path(directory, error);
        return !error;
    }

private:
    fs::path saved;
};

/// The path as seen from the host's current directory. The converter runs
/// in the log directory, where a relative path would name another file.
fs::path fromHostDirectory(const fs::path& path) {
    if (path.empty() || path.is_absolute())
        return path;  // an empty one stays empty
    boost::system::error_code error;
    const fs::path here = fs::current_path(error);
    return error ? path : here / path;
}

}  // namespace

std::string getCellPinNameCase(const TPlatformServices& services) {
    const std::string value = boost::algorithm::trim_copy(services.getValue(CELL_PIN_NAME_CASE));
    if (value == "none" || value == "lower" || value == "upper")
        return value;
    return "none";
}

bool moveFile(const fs::path& source, const fs::path& target) {
    try {
        if (NPlatform::isRegularFile(source) && NPlatform::isRegularFile(target))
            fs::remove(target);
        boost::system::error_code error;
        fs::rename(source, target, error);
        if (!error)
            return true;
        // A rename cannot cross file systems (the logs' directory may be a
        // mount of its own): the file is copied, then removed.
        if (error.value() != EXDEV || !NPlatform::copyRegularFile(source, target, error))
            return false;
        fs::remove(source, error);
        return !error;
    } catch (const fs::filesystem_error&) {
        return false;
    }
}

namespace {

/// What the phases of one tvx2pdb call share: the directories, the options
/// and the operands every catalog's command line takes.
struct TTvx2pdbRun {
    explicit TTvx2pdbRun(const std::string& prefix_) : prefix(prefix_) {}

    const std::string& prefix;
    CStep step;
    TCatalogStepDirs dirs;
    int depth = 1;
    std::string options;
    bool withPinList = false;
    bool withGeometries = false;
    fs::path converter, neutralSymbols, symbolLists, library, rejectedParts, symbolPartitions,
        propertyTranslation, geometryPinList, keptLogs, converterLog;
};

/// The directories, the depth, the options and the shared operands, checked;
/// false after the message of the first that fails.
bool setUpTvx2pdb(TTvx2pdbRun& run, const std::string& extraOptions) {
    CStep& step = run.step;
    const std::string& prefix = run.prefix;
    TCatalogStepDirs& dirs = run.dirs;
    for (fs::path* dir : {&dirs.wdir, &dirs.config, &dirs.log, &dirs.neutral, &dirs.catalogs})
        *dir = fromHostDirectory(*dir);

    // The reader leaves the depth as far as it got: 1 without a readable
    // file, otherwise what the file holds, however wrong.
    const fs::path symbolData = joinPath(dirs.config, NConfig::NSymbol::SYMBOL_DATA_FILE);
    int start = 0, stop = 0;
    if (!NOrb2RukHelpers::readSymbolConfigurationData(symbolData, start, stop, run.depth, nullptr))
        ORB_STEP_WARN(step, prefix << ": symbol configuration data cannot be obtained from:"
                                   << NPlatform::nativeString(symbolData));

    const std::string extra = boost::algorithm::trim_copy(extraOptions);
    // The options travel inside the command line: they may add words, never
    // an operator or a quote that the line's reader would act on. The
    // message shows them as every message shows outside text.
    if (!CCommandLine::areWords(extra)) {
        step.error(prefix +
                   ": extra options hold a command interpreter operator, a quote or a "
                   "control character, which is not allowed: " +
                   extra);
        return false;
    }
    std::string& options = run.options;
    options = "-z -x -o";
    if (!extra.empty())
        options += " " + extra;
    const std::string pinNameCase = getCellPinNameCase(step.host());
    if (pinNameCase == "lower")
        options += " -a";
    else if (pinNameCase == "upper")
        options += " -b";
    // Plain substring tests: a longer word that begins with the option counts.
    run.withPinList = options.find("-p") != std::string::npos;
    run.withGeometries = options.find("-g") != std::string::npos;

    // Without a directory the converter is looked up through PATH.
    run.converter = joinPath(fromHostDirectory(getZonInstallBin(step.host())), "tvx2pdb.exe");
    run.neutralSymbols = getSymbolsPartName(dirs.neutral, run.depth);
    run.symbolLists = getSymbolListsDir(dirs.neutral);
    run.library = libraryIndexOf(dirs.wdir);
    run.rejectedParts = joinPath(dirs.log, REJECTED_PARTS_FILE);
    run.symbolPartitions = joinPath(dirs.config, SYMBOL_PARTITIONS_FILE);
    run.propertyTranslation = joinPath(dirs.config, PROPERTY_TRANSLATION_FILE);
    run.geometryPinList = joinPath(dirs.config, "geomPinList.caf");
    run.keptLogs = joinPath(dirs.log, KEPT_LOGS_DIR);
    run.converterLog = joinPath(dirs.log, CONVERTER_LOG);
    if (!acceptCommandLinePaths(step, prefix,
                                {run.converter, dirs.catalogs, run.neutralSymbols, run.symbolLists,
                                 run.library, run.rejectedParts, run.symbolPartitions,
                                 run.propertyTranslation, run.geometryPinList}))
        return false;

    if (!NPlatform::isDirectoryPath(run.keptLogs) && !ensureDirectory(run.keptLogs)) {
        ORB_STEP_ERROR(step, prefix << ": cannot create log directory for tvx2pdb logs:"
                                    << NPlatform::nativeString(run.keptLogs));
        return false;
    }
    return true;
}

/// What became of one catalog of the list.
enum class ECatalogRun {
    Ran,      ///< the converter ran (whatever it answered)
    Skipped,  ///< reported, the step goes on with the next catalog
};

/// One catalog: its earlier results removed, the converter run in the log
/// directory and its log kept under the catalog's name.
ECatalogRun convertCatalog(TTvx2pdbRun& run, const std::string& line) {
    CStep& step = run.step;
    const std::string& prefix = run.prefix;
    const TCatalogStepDirs& dirs = run.dirs;
    const std::string catalog = catalogNameOf(line);
    if (!acceptCatalogName(step, prefix, catalog, true))
        return ECatalogRun::Skipped;
    const fs::path input = joinPath(dirs.catalogs, catalog + NEUTRAL_CATALOG_SUFFIX);
    const fs::path output = joinPath(dirs.catalogs, catalog + PARTS_DB_CATALOG_SUFFIX);
    const fs::path keptLog = keptLogOf(run.keptLogs, catalog);
    if (!NPlatform::isRegularFile(input)) {
        step.warn(prefix +
                  ": neutral data have not been saved for the following catalog: " + catalog);
        return ECatalogRun::Skipped;
    }
    fs::path pinListOperand = run.library;
    bool lastIsLibrary = true;
    if (run.withPinList) {
        if (run.withGeometries) {
            step.error(prefix +
                       ": -p and -g options specified, which is not allowed, so "
                       "following catalog will not be processed: " +
                       catalog);
            return ECatalogRun::Skipped;
        }
        pinListOperand = run.geometryPinList;
        if (!NPlatform::isRegularFile(run.geometryPinList)) {
            ORB_STEP_ERROR(step, prefix << ": unable to locate the geometry pin list file: "
                                        << NPlatform::nativeString(run.geometryPinList));
            return ECatalogRun::Skipped;
        }
        lastIsLibrary = false;
    }
    // Right before the run: a run that ends before it writes them may not
    // leave the output and the kept log of an earlier call to be verified
    // and imported as this call's, while a catalog skipped above keeps the
    // results it has.
    if (!removeEarlierResults(step, prefix, {output, keptLog}))
        return ECatalogRun::Skipped;
    step.info("Processing neutral data for catalog: " + catalog);

    // Whatever an earlier run left would be kept as this catalog's log.
    if (!removeFile(run.converterLog)) {
        ORB_STEP_ERROR(step, prefix << ": cannot remove the log of an earlier run, so "
                                       "following catalog will not be processed: "
                                    << NPlatform::nativeString(run.converterLog));
        return ECatalogRun::Skipped;
    }
    NMisc::CRunProgram runner(step.privateLog());
    CCurrentDirectory currentDirectory;
    // The converter leaves its log in its current directory.
    if (!currentDirectory.enter(dirs.log)) {
        ORB_STEP_ERROR(step, prefix << ": cannot enter the log directory, so following "
                                       "catalog will not be processed: "
                                    << NPlatform::nativeString(dirs.log));
        return ECatalogRun::Skipped;
    }
    const CCommandLine::EForm path = CCommandLine::WINDOWS_PATH;
    CCommandLine command(CCommandLine::CMD_WRAPPED);
    command.operand(run.converter, path)
        .text(" ")
        .words(run.options)
        .text(" -m ")
        .operand(run.symbolLists, path)
        .text(" ")
        .operand(run.propertyTranslation, path)
        .text(" ")
        .operand(input, path)
        .text(" ")
        .operand(output, path)
        .text(" " + std::to_string(run.depth))
        .text(" 0")
        .text(" dummy")
        .text(" dummy")
        .text(" ")
        .operand(run.neutralSymbols, path)
        .text(" ")
        .operand(pinListOperand, path)
        .text(" dummy")
        .text(" ")
        .operand(run.rejectedParts, path)
        .text(" ")
        .operand(run.symbolPartitions, path)
        .text(" ");
    if (lastIsLibrary)
        command.operand(run.library, path);
    else
        command.text("dummy");
    if (command.refused()) {
        ORB_STEP_ERROR(step, prefix << ": path holds a double quote or a line end, so it "
                                       "cannot go into a command line: "
                                    << command.refusedValue());
        return ECatalogRun::Skipped;
    }
    if (!runner.runProgram(command.line(), true, NMisc::CREATE_NO_WINDOW))
        step.error(NPlatform::nativeString(run.converter) + " cannot be loaded.");
    if (runner.exitCode != 0)
        ORB_STEP_WARN(step, prefix << ": the tool found problem(s) during creating PDB JXF "
                                      "from: "
                                   << NPlatform::nativeString(input)
                                   << ". Returned code: " << runner.exitCode);
    // A catalog name with "/" keeps its log in a directory of that name
    // below the kept logs directory, made here when the kept logs
    // directory is still there; one that cannot be made shows as the
    // failed move.
    boost::system::error_code error;
    if (keptLog.parent_path() != run.keptLogs && fs::is_directory(run.keptLogs, error))
        ensureDirectory(keptLog.parent_path());
    if (!moveFile(run.converterLog, keptLog))
        ORB_STEP_ERROR(step, prefix << ": cannot copy " << CONVERTER_LOG << " to final log file:"
                                    << NPlatform::nativeString(run.keptLogs));
    return ECatalogRun::Ran;
}

}  // namespace

bool runTvx2pdb(const std::string& extraOptions) {
    const std::string prefix = "Running tvx2pdb tool";
    TTvx2pdbRun run(prefix);
    if (!openCatalogStep(run.step, prefix, true) ||
        !resolveCatalogStepDirs(run.step, prefix, " ", run.dirs) ||
        !setUpTvx2pdb(run, extraOptions))
        return false;
    std::vector<std::string> lines;
    if (!readCatalogList(run.step, prefix, run.dirs, lines))
        return false;
    for (const std::string& line : lines)
        convertCatalog(run, line);
    return true;
}

bool verifyTvx2pdb() {
    const std::string prefix = "Verifying tvx2pdb data";
    CStep step;
    TCatalogStepDirs dirs;
    if (!openCatalogStep(step, prefix, true) || !resolveCatalogStepDirs(step, prefix, "  ", dirs))
        return false;
    const fs::path keptLogs = joinPath(dirs.log, KEPT_LOGS_DIR);
    if (!NPlatform::isDirectoryPath(keptLogs)) {
        ORB_STEP_ERROR(step, prefix << ": cannot locate the log directory for tvx2pdb logs:"
                                    << NPlatform::nativeString(keptLogs));
        return false;
    }
    const fs::path report = joinPath(joinPath(dirs.log, REPORTS_DIR), VERIFY_PDB_REPORT);
    const std::string cannotOpen = prefix + ": cannot open report file for writing: ";
    // The report is made before the catalog list is read: a list that cannot
    // be read leaves an empty report, never the previous one to read as this.
    NPlatform::CReplacingFile replacing(report);
    if (!replacing.open()) {
        step.error(cannotOpen + NPlatform::nativeString(report));
        return false;
    }
    const auto finish = [&](bool result) {
        if (replacing.commit())
            return result;
        ORB_STEP_ERROR(step,
                       prefix << ": cannot write report file: " << NPlatform::nativeString(report)
                              << ". " << NPlatform::formatSystemError(replacing.error(), true));
        return false;
    };
    std::vector<std::string> lines;
    bool allAccepted = true;
    if (!readCatalogList(step, prefix, dirs, lines, &allAccepted))
        return finish(false);

    std::string missingFiles, toolProblems;
    for (const std::string& line : lines) {
        const std::string catalog = catalogNameOf(line);
        if (!acceptCatalogName(step, prefix, catalog, false)) {
            allAccepted = false;
            continue;
        }
        // Outside text shows in the report as in the messages.
        using zon_common::log4zon::appendShown;
        if (!NPlatform::isRegularFile(joinPath(dirs.catalogs, catalog + PARTS_DB_CATALOG_SUFFIX))) {
            missingFiles +=
                "ERROR: neutral PDB JXF file does not exist for the following "
                "catalog: ";
            appendShown(missingFiles, catalog);
            missingFiles += "\n";
        }
        const fs::path keptLog = keptLogOf(keptLogs, catalog);
        NPlatform::CLineReader log;
        if (!log.open(keptLog)) {
            missingFiles += "ERROR:  cannot read the log file produced by tvx2pdb tool: ";
            appendShown(missingFiles, NPlatform::nativeString(keptLog));
            missingFiles += "\n";
            continue;
        }
        // A log that fails part way keeps in the report what was read of it.
        toolProblems += "--- Catalog: ";
        appendShown(toolProblems, catalog);
        toolProblems += "\n";
        if (!copyToolMessageLines(log, [&](std::string_view piece) { toolProblems += piece; })) {
            missingFiles += "ERROR:  cannot read the log file produced by tvx2pdb tool: ";
            appendShown(missingFiles, NPlatform::nativeString(keptLog));
            missingFiles += "\n";
        }
    }

    replacing.stream() << REPORT_RULE << "\n"
                       << " Problems related due to absence of files produced by tvx2pdb\n"
                       << REPORT_RULE << "\n"
                       << missingFiles << "\n"
                       << REPORT_RULE << "\n"
                       << " Problems found by tvx2pdb\n"
                       << REPORT_RULE << "\n"
                       << toolProblems;
    return finish(allAccepted);
}

bool importPdbToQyc() {
    const std::string prefix = "Importing PDB to QYC";
    CStep step;
    TCatalogStepDirs dirs;
    if (!openCatalogStep(step, prefix, true) || !resolveCatalogStepDirs(step, prefix, " ", dirs))
        return false;
    std::vector<std::string> lines;
    if (!readCatalogList(step, prefix, dirs, lines))
        return false;
    const fs::path importLog = joinPath(dirs.log, "jxf2partsdb.log");
    const fs::path library = libraryIndexOf(dirs.wdir);
    const fs::path partitions =
        joinPath(joinPath(dirs.wdir, TARGET_LIBRARY_DIR), PARTS_DB_LIBS_DIR);
    if (!acceptCommandLinePaths(step, prefix, {dirs.catalogs, importLog, library, partitions}))
        return false;
    if (NPlatform::isRegularFile(importLog))
        removeFile(importLog);

    for (const std::string& line : lines) {
        const std::string catalog = catalogNameOf(line);
        if (!acceptCatalogName(step, prefix, catalog, true))
            continue;
        const fs::path jxf = joinPath(dirs.catalogs, catalog + PARTS_DB_CATALOG_SUFFIX);
        if (!NPlatform::isRegularFile(jxf)) {
            ORB_STEP_ERROR(step, prefix << ": following PDB JXF does not exist:"
                                        << NPlatform::nativeString(jxf));
            continue;
        }
        NMisc::CRunProgram runner(step.privateLog());
        const fs::path partition = joinPath(partitions, catalogPartitionName(catalog) + ".pdb");
        const CCommandLine::EForm path = CCommandLine::WINDOWS_PATH;
        CCommandLine command(CCommandLine::CMD);
        command.text(IMPORT_TOOL)
            .text(" -w")
            .text(" -i ")
            .operand(jxf, path)
            .text(" -o ")
            .operand(partition, path)
            .text(" -l ")
            .operand(importLog, path)
            .text(" -c ")
            .operand(library, path);
        if (command.refused()) {
            ORB_STEP_ERROR(step, prefix << ": path holds a double quote or a line end, so it "
                                           "cannot go into a command line: "
                                        << command.refusedValue());
            continue;
        }
        if (!runner.runProgram(command.line(), true, NMisc::CREATE_NO_WINDOW))
            step.error(std::string(IMPORT_TOOL) + " cannot be loaded.");
        if (runner.exitCode != 0)
            ORB_STEP_WARN(step, IMPORT_TOOL << " found problem(s) during importing PDB: "
                                            << NPlatform::nativeString(jxf)
                                            << ". Returned code: " << runner.exitCode);
    }
    return true;
}

}  // namespace NComponent
