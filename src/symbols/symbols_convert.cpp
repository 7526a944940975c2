#include "symbols/symbols_convert.h"

#include "library/cfg_file_managers.h"
#include "library/config_symbol.h"
#include "library/symbol_list_files.h"
#include "platform/file_system.h"
#include "runtime/command_line.h"
#include "runtime/layout.h"
#include "runtime/misc.h"
#include "runtime/run_program.h"
#include "runtime/step.h"
#include "runtime/working_directory.h"
#include "symbols/symbols_config.h"
#include "symbols/symbols_converter_config.h"
#include "symbols/symbols_export.h"
#include "symbols/symbols_names.h"
#include "symbols/symbols_partition_files.h"

#include <boost/filesystem/operations.hpp>

#include <map>

namespace NComponent {

const std::string VYLIB2QYC_RELATIVE_PATH = "qy/win32/bin/vylib2qyc.exe";

namespace {

namespace fs = boost::filesystem;
using NConfig::NSymbol::TPartitionData;
using zon_common::symbol::CSymbolEntry;
using zon_common::symbol::CSymbolList;

const char* const STEP_NAME = "Converting symbols";
const char* const CONVERTER_LOG = "symbol_converter.log";
const char* const VYLIB2QYC_LOG = "vylib2qyc.log";
const char* const VYLIB2QYC_NAME = "vylib2qyc";
const char* const NAME_MAP_SEPARATOR = "\t";

/// What the vylib2qyc run of every symbol of the call shares.
struct TVylibRun {
    fs::path tool;
    fs::path indexFile;
    fs::path log;
    fs::path converterLog;
};

void runVylib2qyc(CStep& step, const TVylibRun& run, const std::string& partition) {
    NMisc::CRunProgram starter(step.privateLog());
    if (!isRegularFile(run.tool)) {
        ORB_STEP_ERROR(step, "Converting symbols: vylib2qyc tool does not exist at: "
                                 << nativeString(run.tool));
        return;
    }
    const std::string line =
        makeVylib2qycCommandLine(run.tool, run.indexFile, partition, run.log, run.converterLog);
    if (!starter.runProgram(line, true, NMisc::CREATE_NO_WINDOW)) {
        ORB_STEP_ERROR(step, nativeString(run.tool) << " cannot be loaded.");
        return;
    }
    if (starter.exitCode != 0)
        ORB_STEP_WARN(step, VYLIB2QYC_NAME
                                << " found problem(s) during updating following symbol partition: "
                                << partition << ". Returned code: " << starter.exitCode);
}

/// A rename names the partition's directory below "SymbolLibs" and is an
/// operand of the vylib2qyc line: one directory name of its own, and text
/// that cannot end the line's quoting.
bool isUsableRename(const std::string& rename) {
    return !rename.empty() && isUsableNameComponent(rename) && CCommandLine::isPassable(rename);
}

}  // namespace

std::string makeConversionScript(const std::string& tremixFile, const std::string& partitionDir,
                                 const CSymbolEntry& entry, const std::string& vySymbolName) {
    const std::string symbolPath = toUnixPathQuoted(entry.getPath(), true);
    std::string script = "\n";
    script += "tremix_cfg_file " + toUnixPathQuoted(tremixFile, true) + "\n";
    script += "vy_symbol_output_path " + toUnixPathQuoted(partitionDir, true) + "\n";
    script += "symbol begin\n";
    script += "qo_symbol_path " + symbolPath + "\n";
    script += "vy_symbol_name " + vySymbolName + "\n";
    script += "symbol end\n";
    for (const TDivezVariant& variant : getDivezVariants(entry)) {
        script += "symbol begin\n";
        script += "qo_symbol_path " + symbolPath + "\n";
        script += "vy_symbol_name " + vySymbolName + variant.postfix + "\n";
        for (const auto& pin : variant.pinMap)
            script += "pin_map " + pin.first + " " + pin.second + "\n";
        script += "symbol end\n";
    }
    script += "run\n";
    script += "exit\n";
    return script;
}

std::string makeVylib2qycCommandLine(const fs::path& tool, const fs::path& indexFile,
                                     const std::string& partition, const fs::path& vylibLog,
                                     const fs::path& converterLog) {
    CCommandLine line(CCommandLine::CMD_WRAPPED);
    line.operand(nativeString(tool), CCommandLine::WINDOWS_PATH)
        .text(" -CentralLib=").operand(nativeString(indexFile), CCommandLine::AS_IS)
        .text(" -Partition=").operand(partition, CCommandLine::AS_IS)
        .text(" -LogFile=").operand(nativeString(vylibLog), CCommandLine::WINDOWS_PATH)
        .text(" >> ").operand(nativeString(converterLog), CCommandLine::WINDOWS_PATH)
        .text(" 2>&1");
    return line.refused() ? std::string() : line.line();
}

bool convertSymbols(const std::string& locationMapFile) {
    CStep step;
    if (!step.start() || !step.requireWdir() || !step.requireLibLoc())
        return false;
    step.open();
    step.info("Converting symbols.");

    const TPlatformServices& host = step.host();
    const fs::path wdir = toPath(getWdir(host));
    const fs::path library = joinPath(wdir, TARGET_LIBRARY_DIR);
    const fs::path symbolLibs = joinPath(library, SYMBOL_LIBS_DIR);
    TSymbolStepSetUpTexts texts;
    texts.stepName = STEP_NAME;
    texts.logRefused = " cannot obtain path to the log directory: ";
    texts.listsMissing = "cannot find symbol lists directory: ";
    texts.listsFirst = true;
    const auto targetLibraryExists = [&]() {
        boost::system::error_code error;
        if (fs::is_directory(symbolLibs, error))
            return true;
        ORB_STEP_INFO(step, "Converting symbols: CL symbol holder does not exist at: "
                                << nativeString(symbolLibs));
        return false;
    };
    TSymbolStepSetUp setUp;
    if (!setUpSymbolStep(step, texts, setUp, targetLibraryExists))
        return false;
    const fs::path& configDir = setUp.configDir;
    const fs::path& logDir = setUp.logDir;
    const fs::path& neutralDir = setUp.neutralDir;
    const int depth = setUp.depth;
    boost::system::error_code error;

    // vylib2qyc lives in its own installation, named by NEB_HOME of this
    // process; without it the tool would be looked for relative to whatever
    // the current directory is.
    const std::string nebHome = getEnvironmentVariable("NEB_HOME");
    if (nebHome.empty()) {
        step.error("Converting symbols: environment variable NEB_HOME is not set, so the "
                   "vylib2qyc tool cannot be found.");
        return false;
    }
    TVylibRun vylib;
    vylib.tool = joinPath(toPath(nebHome), VYLIB2QYC_RELATIVE_PATH);
    vylib.indexFile = joinPath(library, LIBRARY_INDEX_FILE);
    vylib.log = joinPath(logDir, VYLIB2QYC_LOG);
    vylib.converterLog = joinPath(logDir, CONVERTER_LOG);
    const fs::path converterTool = joinPath(getZonInstallBin(host), DIVEZ2ER_PROGRAM);
    for (const fs::path& path : {converterTool, vylib.tool, vylib.indexFile, vylib.log, vylib.converterLog}) {
        if (!CCommandLine::isPassable(nativeString(path))) {
            ORB_STEP_ERROR(step, "Converting symbols: a double quote, line end or NUL cannot go "
                                 "into a command line: "
                                     << nativeString(path));
            return false;
        }
    }
    // Every converter script names the default configuration or a file below
    // the neutral directory, one command a line: a line end in either
    // directory name would hand the converter commands nobody wrote.
    for (const fs::path& path : {joinPath(configDir, TREMIX_CONFIG_FILE), neutralDir}) {
        if (!isSingleLineValue(nativeString(path))) {
            ORB_STEP_ERROR(step, "Converting symbols: a line end or NUL cannot go into the "
                                 "converter's command script: "
                                     << nativeString(path));
            return false;
        }
    }

    // Of two partitions with the same rename the later one counts.
    std::map<std::string, TPartitionData> partitions;
    for (const TPartitionData& partition : setUp.partitions)
        partitions[partition.rename] = partition;

    const fs::path translationData = joinPath(library, TRANSLATION_DATA_DIR);
    if (!fs::is_directory(translationData, error) &&
        !NOrb2RukHelpers::createDirectory(translationData, step.privateLog())) {
        ORB_STEP_ERROR(step, "Converting symbols: cannot create directory: "
                                 << nativeString(translationData));
        return false;
    }

    // Records of earlier runs stay in the map. When the map exists but
    // cannot be read, writing this run's records alone would lose them, so
    // the file is then left as it is.
    const fs::path nameMapFile = joinPath(translationData, SYMBOL_NAME_MAP_FILE);
    SymNameMapManager nameMap;
    bool nameMapKept = true;
    if (isRegularFile(nameMapFile))
        nameMapKept = nameMap.read(nameMapFile, step.translation(), step.privateLog(),
                                   NAME_MAP_SEPARATOR);
    else if (pathExists(nameMapFile))
        nameMapKept = false;

    if (isRegularFile(vylib.converterLog))
        removeFile(vylib.converterLog);

    zon_common::symbol::CSymbolListFileReader excluded(&step.logger());
    readExcludedSymbols(step, configDir, STEP_NAME, excluded);

    TDivezRun run;
    run.commandLine = makeDivezCommandLine(converterTool, vylib.converterLog);
    run.converterLog = vylib.converterLog;
    run.environmentError = "Cannot obtain the environment for current process.";
    run.variables.emplace_back("TVX_LOCATION_MAP",
                               toUnixPathQuoted(trim(locationMapFile, true, true, WHITE_SPACE), true));
    run.variables.emplace_back("TVX_WD",
                               toUnixPathQuoted(trim(nativeString(neutralDir), true, true, WHITE_SPACE), true));

    CRejectedSymbols rejected(step, logDir);

    bool environmentFailed = false;
    TPartitionConverterConfig partitionConfig;
    const auto admit = [&](const std::string& partition) {
        if (!isUsableRename(partition)) {
            ORB_STEP_ERROR(step, "Converting symbols: symbol partition name cannot name a "
                                 "directory of the Rodeziz Avazere, so related symbols will not "
                                 "be translated: "
                                     << partition);
            return false;
        }
        if (!fs::is_directory(joinPath(symbolLibs, partition), error)) {
            ORB_STEP_WARN(step, "Converting symbols: following symbol partition is not in Rodeziz "
                                "Avazere so related symbols will not be translated: "
                                    << partition);
            return false;
        }
        partitionConfig = preparePartitionConverterConfig(partitions[partition], partition,
                                                          configDir, step);
        return true;
    };
    const auto convert = [&](const std::string& partition, const std::string&,
                             const CSymbolList& list) {
        ORB_STEP_INFO(step, "Following number of symbols found for partition " << partition << ": "
                                                                                << list.size());
        const fs::path partitionDir = joinPath(symbolLibs, partition);
        for (const CSymbolEntry& entry : list) {
            const std::string directory = entry.getDirectory();
            const std::string name = entry.getName();
            if (isExcludedSymbol(step, excluded, directory, name,
                                 "Converting symbols: following symbol will be excluded from "
                                 "translation: "))
                continue;
            const std::string key = makeNameFromPathLevels(directory, depth);
            if (!isUsableNameComponent(key) || name.empty() || !isUsableNameComponent(name)) {
                ORB_STEP_ERROR(step, "Converting symbols: neutral symbol container or file name "
                                     "would lead out of its directory, so the symbol will not be "
                                     "translated: "
                                         << directory << "/" << name);
                continue;
            }
            const std::string vyName = makeVySymbolName(makeTargetSymbolName(directory, name, depth));
            if (!isSingleLineValue(vyName) || !isSingleLineValue(entry.getPath()) ||
                !areDivezVariantsSafe(entry)) {
                ORB_STEP_ERROR(step, "Converting symbols: symbol not passed to "
                                         << DIVEZ2ER_NAME
                                         << ", a value of its command script holds a line end or "
                                            "NUL character: "
                                         << directory << "/" << name);
                continue;
            }
            nameMap.setEntry(toUnixPathQuoted(nativeString(joinPath(toPath(directory), name)), true),
                             partition, vyName);

            fs::path tremixFile;
            if (!makeSymbolConverterConfig(partitionConfig, configDir, neutralDir, depth, key, name,
                                           step, tremixFile))
                continue;

            rejected.prepare();

            run.script = makeConversionScript(nativeString(tremixFile), nativeString(partitionDir),
                                              entry, vyName);
            std::uint32_t exitCode = 0;
            const EDivezOutcome outcome = runDivez2er(step, run, exitCode);
            if (outcome == EDivezOutcome::ENVIRONMENT_FAILED) {
                environmentFailed = true;
                return false;
            }
            if (outcome == EDivezOutcome::NOT_LOADED)
                continue;
            if (outcome == EDivezOutcome::NOT_HANDED_OVER)
                return true;  // the rest of this partition's list is skipped
            if (exitCode != 0) {
                ORB_STEP_ERROR(step, DIVEZ2ER_NAME << " found problem(s) during converting symbol: "
                                                   << nativeString(joinPath(toPath(directory), name)));
                rejected.add(directory, name);
            }
            runVylib2qyc(step, vylib, partition);
        }
        return true;
    };
    forEachPartitionList(step, setUp.listsDir, setUp.renames, STEP_NAME, convert, admit);
    if (environmentFailed)
        return false;

    if (!nameMapKept) {
        ORB_STEP_ERROR(step, "Converting symbols: symbol name map file could not be read, so it "
                             "is left as it was and this run's records are not written: "
                                 << nativeString(nameMapFile));
        return true;
    }
    nameMap.write(nameMapFile, step.translation(), step.privateLog(), NAME_MAP_SEPARATOR);
    return true;
}

}  // namespace NComponent
