#include "parts/pdb.h"

#include "parts/catalogs_mapping.h"
#include "runtime/misc.h"
#include "runtime/run_program.h"
#include "runtime/step.h"
#include "symbols/symbols_config.h"
#include "symbols/symbols_names.h"

#include <boost/algorithm/string/trim.hpp>
#include <boost/filesystem/operations.hpp>

#include <initializer_list>
#include <sstream>
#include <vector>

namespace fs = boost::filesystem;

namespace NComponent {

namespace {

const char* const CELL_PIN_NAME_CASE = "cell pin name case";
const char* const CONVERTER_LOG = "tvx2pdb.txt";
const char* const KEPT_LOGS_DIR = "tvx2pdb_logs";
const char* const IMPORT_TOOL = "jxf2partsdb";
const std::string REPORT_RULE(79, '-');

// Characters of extra options that the command interpreter or a shell would
// read as an operator, a variable or the end of a quoted operand.
const char* const OPERATOR_CHARACTERS = "&|<>^%!`$\"";

fs::path keptLogOf(const fs::path& keptLogs, const std::string& catalog) {
    return joinPath(keptLogs, "tvx2pdb_" + catalog + ".log");
}

fs::path libraryIndexOf(const fs::path& wdir) {
    return joinPath(joinPath(wdir, "Library"), "Library.qyc");
}

/// A path operand of the command interpreter's line.
std::string commandPath(const fs::path& path) { return toWindowsPathOperand(path.string()); }


/// False, after an error naming the first one, when a path holds what would
/// break the quoting of a command line.
bool acceptCommandLinePaths(CStep& step, const std::string& prefix,
                            std::initializer_list<fs::path> paths) {
    for (const fs::path& path : paths) {
        if (!isCommandLineValue(path.string())) {
            ORB_STEP_ERROR(step, prefix << ": path holds a double quote or a line end, so it "
                                           "cannot go into a command line: "
                                        << nativeString(path));
            return false;
        }
    }
    return true;
}

/// The options travel inside a command line: they may add words, never an
/// operator, a variable or a quote that the interpreter would act on.
bool acceptableExtraOptions(const std::string& options) {
    for (const char c : options) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7f || std::string(OPERATOR_CHARACTERS).find(c) != std::string::npos)
            return false;
    }
    return true;
}

std::string shownWithoutControls(std::string text) {
    for (char& c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            c = '?';
    return text;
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

/// "a.b/c" gives "a_b_c": the partition is one file below "PartsDBLibs".
std::string partitionNameOf(std::string catalog) {
    for (char& c : catalog)
        if (c == '.')
            c = '_';
    for (char& c : catalog)
        if (c == '/')
            c = '_';
    return catalog;
}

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
        if (isRegularFile(source) && isRegularFile(target))
            fs::remove(target);
        fs::rename(source, target);
        return true;
    } catch (const fs::filesystem_error&) {
        return false;
    }
}

bool runTvx2pdb(const std::string& extraOptions) {
    const std::string prefix = "Running tvx2pdb tool";
    CStep step;
    TCatalogStepDirs dirs;
    if (!openCatalogStep(step, prefix, true) || !resolveCatalogStepDirs(step, prefix, " ", dirs))
        return false;
    for (fs::path* dir : {&dirs.wdir, &dirs.config, &dirs.log, &dirs.neutral, &dirs.catalogs})
        *dir = fromHostDirectory(*dir);

    // The reader leaves the depth as far as it got: 1 without a readable
    // file, otherwise what the file holds, however wrong.
    const fs::path symbolData = joinPath(dirs.config, "symbol_data.xml");
    int start = 0, stop = 0, depth = 1;
    if (!NOrb2RukHelpers::readSymbolConfigurationData(symbolData, start, stop, depth, nullptr))
        ORB_STEP_WARN(step, prefix << ": symbol configuration data cannot be obtained from:"
                                   << nativeString(symbolData));

    const std::string extra = boost::algorithm::trim_copy(extraOptions);
    if (!acceptableExtraOptions(extra)) {
        step.error(prefix + ": extra options hold a command interpreter operator, a quote or a "
                            "control character, which is not allowed: " +
                   shownWithoutControls(extra));
        return false;
    }
    std::string options = "-z -x -o";
    if (!extra.empty())
        options += " " + extra;
    const std::string pinNameCase = getCellPinNameCase(step.host());
    if (pinNameCase == "lower")
        options += " -a";
    else if (pinNameCase == "upper")
        options += " -b";

    // Without a directory the converter is looked up through PATH.
    const fs::path converter = joinPath(fromHostDirectory(getZonInstallBin(step.host())), "tvx2pdb.exe");
    const fs::path neutralSymbols = getSymbolsPartName(dirs.neutral, depth);
    const fs::path symbolLists = getSymbolListsDir(dirs.neutral);
    const fs::path library = libraryIndexOf(dirs.wdir);
    const fs::path rejectedParts = joinPath(dirs.log, "rejected_parts.caf");
    const fs::path symbolPartitions = joinPath(dirs.config, "symbol_partitions.caf");
    const fs::path propertyTranslation = joinPath(dirs.config, "tvx.caf");
    const fs::path geometryPinList = joinPath(dirs.config, "geomPinList.caf");
    const fs::path keptLogs = joinPath(dirs.log, KEPT_LOGS_DIR);
    const fs::path converterLog = joinPath(dirs.log, CONVERTER_LOG);
    if (!acceptCommandLinePaths(step, prefix,
                                {converter, dirs.catalogs, neutralSymbols, symbolLists, library,
                                 rejectedParts, symbolPartitions, propertyTranslation,
                                 geometryPinList}))
        return false;

    if (!isDirectoryPath(keptLogs) && !ensureDirectory(keptLogs)) {
        ORB_STEP_ERROR(step, prefix << ": cannot create log directory for tvx2pdb logs:"
                                    << nativeString(keptLogs));
        return false;
    }
    std::vector<std::string> lines;
    if (!readCatalogList(step, prefix, dirs, lines))
        return false;

    // Plain substring tests: a longer word that begins with the option counts.
    const bool withPinList = options.find("-p") != std::string::npos;
    const bool withGeometries = options.find("-g") != std::string::npos;
    for (const std::string& line : lines) {
        const std::string catalog = catalogNameOf(line);
        if (!acceptCatalogName(step, prefix, catalog, true))
            continue;
        const fs::path input = joinPath(dirs.catalogs, catalog + "_neut.jxf");
        const fs::path output = joinPath(dirs.catalogs, catalog + ".jxf");
        if (!isRegularFile(input)) {
            step.warn(prefix + ": neutral data have not been saved for the following catalog: " +
                      catalog);
            continue;
        }
        fs::path pinListOperand = library;
        std::string lastOperand = commandPath(library);
        if (withPinList) {
            if (withGeometries) {
                step.error(prefix + ": -p and -g options specified, which is not allowed, so "
                                    "following catalog will not be processed: " + catalog);
                continue;
            }
            pinListOperand = geometryPinList;
            if (!isRegularFile(geometryPinList)) {
                ORB_STEP_ERROR(step, prefix << ": unable to locate the geometry pin list file: "
                                            << nativeString(geometryPinList));
                continue;
            }
            lastOperand = "dummy";
        }
        step.info("Processing neutral data for catalog: " + catalog);

        // Whatever an earlier run left would be kept as this catalog's log.
        if (!removeFile(converterLog)) {
            ORB_STEP_ERROR(step, prefix << ": cannot remove the log of an earlier run, so "
                                           "following catalog will not be processed: "
                                        << nativeString(converterLog));
            continue;
        }
        NMisc::CRunProgram runner(step.privateLog());
        CCurrentDirectory currentDirectory;
        // The converter leaves its log in its current directory.
        if (!currentDirectory.enter(dirs.log)) {
            ORB_STEP_ERROR(step, prefix << ": cannot enter the log directory, so following "
                                           "catalog will not be processed: "
                                        << nativeString(dirs.log));
            continue;
        }
        std::ostringstream command;
        command << "cmd /c \"" << commandPath(converter) << ' ' << options << " -m "
                << commandPath(symbolLists) << ' ' << commandPath(propertyTranslation) << ' '
                << commandPath(input) << ' ' << commandPath(output) << ' ' << depth
                << " 0 dummy dummy " << commandPath(neutralSymbols) << ' '
                << commandPath(pinListOperand) << " dummy " << commandPath(rejectedParts) << ' '
                << commandPath(symbolPartitions) << ' ' << lastOperand << '"';
        if (!runner.runProgram(command.str(), true, NMisc::CREATE_NO_WINDOW))
            step.error(nativeString(converter) + " cannot be loaded.");
        if (runner.exitCode != 0)
            ORB_STEP_WARN(step, prefix << ": the tool found problem(s) during creating PDB JXF "
                                          "from: "
                                       << nativeString(input)
                                       << ". Returned code: " << runner.exitCode);
        if (!moveFile(converterLog, keptLogOf(keptLogs, catalog)))
            ORB_STEP_ERROR(step, prefix << ": cannot copy " << CONVERTER_LOG
                                        << " to final log file:" << nativeString(keptLogs));
    }
    return true;
}

bool verifyTvx2pdb() {
    const std::string prefix = "Verifying tvx2pdb data";
    CStep step;
    TCatalogStepDirs dirs;
    if (!openCatalogStep(step, prefix, true) || !resolveCatalogStepDirs(step, prefix, "  ", dirs))
        return false;
    const fs::path keptLogs = joinPath(dirs.log, KEPT_LOGS_DIR);
    if (!isDirectoryPath(keptLogs)) {
        ORB_STEP_ERROR(step, prefix << ": cannot locate the log directory for tvx2pdb logs:"
                                    << nativeString(keptLogs));
        return false;
    }
    const fs::path report = joinPath(joinPath(dirs.log, "reports"), "verify_pdb.txt");
    const std::string cannotOpen = prefix + ": cannot open report file for writing: ";
    if (!isDirectoryPath(report.parent_path())) {
        step.error(cannotOpen + nativeString(report));
        return false;
    }
    std::vector<std::string> lines;
    if (!readCatalogList(step, prefix, dirs, lines))
        return false;

    std::string missingFiles, toolProblems;
    for (const std::string& line : lines) {
        const std::string catalog = catalogNameOf(line);
        if (!acceptCatalogName(step, prefix, catalog, false))
            continue;
        if (!isRegularFile(joinPath(dirs.catalogs, catalog + ".jxf")))
            missingFiles += "ERROR: neutral PDB JXF file does not exist for the following "
                            "catalog: " + catalog + "\n";
        const fs::path keptLog = keptLogOf(keptLogs, catalog);
        std::vector<std::string> logLines;
        if (!readLines(keptLog, logLines)) {
            missingFiles += "ERROR:  cannot read the log file produced by tvx2pdb tool: " +
                            nativeString(keptLog) + "\n";
            continue;
        }
        toolProblems += "--- Catalog: " + catalog + "\n";
        for (const std::string& logLine : logLines)
            if (!extractToolMessage(logLine, true).empty())
                toolProblems += logLine + "\n";
    }

    bool opened = false;
    const bool written = writeFileReplacing(report, [&](std::ostream& out) {
        opened = true;
        out << REPORT_RULE << "\n"
            << " Problems related due to absence of files produced by tvx2pdb\n"
            << REPORT_RULE << "\n"
            << missingFiles << "\n"
            << REPORT_RULE << "\n"
            << " Problems found by tvx2pdb\n"
            << REPORT_RULE << "\n"
            << toolProblems;
        return static_cast<bool>(out);
    });
    if (!written) {
        if (!opened)
            step.error(cannotOpen + nativeString(report));
        else
            ORB_STEP_ERROR(step, prefix << ": cannot write report file: " << nativeString(report));
        return false;
    }
    return true;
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
    const fs::path partitions = joinPath(joinPath(dirs.wdir, "Library"), "PartsDBLibs");
    if (!acceptCommandLinePaths(step, prefix, {dirs.catalogs, importLog, library, partitions}))
        return false;
    if (isRegularFile(importLog))
        removeFile(importLog);

    for (const std::string& line : lines) {
        const std::string catalog = catalogNameOf(line);
        if (!acceptCatalogName(step, prefix, catalog, true))
            continue;
        const fs::path jxf = joinPath(dirs.catalogs, catalog + ".jxf");
        if (!isRegularFile(jxf)) {
            ORB_STEP_ERROR(step, prefix << ": following PDB JXF does not exist:" << nativeString(jxf));
            continue;
        }
        NMisc::CRunProgram runner(step.privateLog());
        const fs::path partition = joinPath(partitions, partitionNameOf(catalog) + ".pdb");
        const std::string command = std::string("cmd /c ") + IMPORT_TOOL + " -w -i " +
                                    commandPath(jxf) + " -o " + commandPath(partition) + " -l " +
                                    commandPath(importLog) + " -c " + commandPath(library);
        if (!runner.runProgram(command, true, NMisc::CREATE_NO_WINDOW))
            step.error(std::string(IMPORT_TOOL) + " cannot be loaded.");
        if (runner.exitCode != 0)
            ORB_STEP_WARN(step, IMPORT_TOOL << " found problem(s) during importing PDB: "
                                            << nativeString(jxf)
                                            << ". Returned code: " << runner.exitCode);
    }
    return true;
}

}  // namespace NComponent
