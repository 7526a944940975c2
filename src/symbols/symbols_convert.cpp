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
#include "symbols/symbols_depth.h"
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

/// `line` is the partition's vylib2qyc command line, the same for each of
/// its symbols.
void runVylib2qyc(CStep& step, const TVylibRun& run, const std::string& partition,
                  const std::string& line, NPlatform::CDirectoryAnchor& toolDirectory) {
    NMisc::CRunProgram starter(step.privateLog());
    // Looked for as it is after this symbol's converter, which may have
    // changed its directory.
    toolDirectory.refresh();
    if (!NPlatform::isRegularFile(run.tool, toolDirectory)) {
        ORB_STEP_ERROR(step, "Converting symbols: vylib2qyc tool does not exist at: "
                                 << NPlatform::nativeString(run.tool));
        return;
    }
    if (!starter.runProgram(line, true, NMisc::CREATE_NO_WINDOW)) {
        ORB_STEP_ERROR(step, NPlatform::nativeString(run.tool) << " cannot be loaded.");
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
    return partitionRenameReason(rename).empty() && CCommandLine::isPassable(rename);
}

}  // namespace

std::string makeConversionScript(const std::string& tremixFile, const std::string& partitionDir,
                                 const CSymbolEntry& entry, const std::string& vySymbolName,
                                 const std::list<TDivezVariant>& variants) {
    const std::string symbolPath = toUnixPathQuoted(entry.getPath(), true);
    std::string script = "\n";
    script += "tremix_cfg_file " + toUnixPathQuoted(tremixFile, true) + "\n";
    script += "vy_symbol_output_path " + toUnixPathQuoted(partitionDir, true) + "\n";
    script += "symbol begin\n";
    script += "qo_symbol_path " + symbolPath + "\n";
    script += "vy_symbol_name " + vySymbolName + "\n";
    script += "symbol end\n";
    for (const TDivezVariant& variant : variants) {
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
    line.operand(NPlatform::nativeString(tool), CCommandLine::WINDOWS_PATH)
        .text(" -CentralLib=")
        .operand(NPlatform::nativeString(indexFile), CCommandLine::AS_IS)
        .text(" -Partition=")
        .operand(partition, CCommandLine::AS_IS)
        .text(" -LogFile=")
        .operand(NPlatform::nativeString(vylibLog), CCommandLine::WINDOWS_PATH)
        .text(" >> ")
        .operand(NPlatform::nativeString(converterLog), CCommandLine::WINDOWS_PATH)
        .text(" 2>&1");
    return line.refused() ? std::string() : line.line();
}

namespace {

/// Where the conversion works and the tools it runs, found and checked once
/// per call.
struct TConversionSetUp {
    fs::path library;
    fs::path symbolLibs;
    TSymbolStepSetUp dirs;
    TVylibRun vylib;
    fs::path converterTool;
    /// By rename; of two partitions with the same rename the later one counts.
    std::map<std::string, TPartitionData> partitions;
};

/// What the phases share once the set-up has passed.
struct TConversion {
    TConversion(CStep& step_, TConversionSetUp& where_)
        : step(step_),
          where(where_),
          excluded(&step_.logger()),
          rejected(step_, where_.dirs.logDir) {}

    CStep& step;
    TConversionSetUp& where;
    fs::path nameMapFile;
    SymNameMapManager nameMap;
    /// False when the map exists but cannot be read: it is then left as it is.
    bool nameMapKept = true;
    zon_common::symbol::CSymbolListFileReader excluded;
    TDivezRun run;
    CRejectedSymbols rejected;
    /// The converter configuration of the partition being converted.
    TPartitionConverterConfig partitionConfig;
    /// Held for a partition's symbols: the neutral symbols' directory (their
    /// neutral and configuration files), the log directory (the converter
    /// log) and vylib2qyc's directory (the tool is looked for per symbol).
    NPlatform::CDirectoryAnchor neutralDirectory;
    NPlatform::CDirectoryAnchor logDirectory;
    NPlatform::CDirectoryAnchor toolDirectory;
    /// The converter log, kept open between the runs.
    NPlatform::CAppendedFile converterLog{where.vylib.converterLog, &logDirectory};
};

/// What the symbols of one admitted partition share.
struct TPartitionRun {
    TPartitionRun(const TConversion& conversion, const std::string& partition_)
        : partition(partition_),
          directory(joinPath(conversion.where.symbolLibs, partition_)),
          directoryText(NPlatform::nativeString(directory)),
          vylibLine(makeVylib2qycCommandLine(
              conversion.where.vylib.tool, conversion.where.vylib.indexFile, partition_,
              conversion.where.vylib.log, conversion.where.vylib.converterLog)) {}

    const std::string& partition;
    const fs::path directory;
    const std::string directoryText;
    const std::string vylibLine;
};

/// What became of one symbol, or of the partition it ends.
enum class EConversionOutcome {
    CONVERTED,        ///< the converter ran on it
    SKIPPED,          ///< reported, or excluded; the partition goes on
    PARTITION_ENDED,  ///< the rest of this partition's list is skipped
    STEP_FAILED       ///< the step ends without success
};

bool targetLibraryExists(CStep& step, const fs::path& symbolLibs) {
    boost::system::error_code error;
    if (fs::is_directory(symbolLibs, error))
        return true;
    ORB_STEP_INFO(step, "Converting symbols: CL symbol holder does not exist at: "
                            << NPlatform::nativeString(symbolLibs));
    return false;
}

/// The directories, the tools and the partitions; false after the message of
/// the first check that fails.
bool setUpConversion(CStep& step, TConversionSetUp& where) {
    const TPlatformServices& host = step.host();
    const fs::path wdir = toPath(getWdir(host));
    where.library = joinPath(wdir, TARGET_LIBRARY_DIR);
    where.symbolLibs = joinPath(where.library, SYMBOL_LIBS_DIR);
    TSymbolStepSetUpTexts texts;
    texts.stepName = STEP_NAME;
    texts.logRefused = " cannot obtain path to the log directory: ";
    texts.listsMissing = "cannot find symbol lists directory: ";
    texts.listsFirst = true;
    const fs::path& symbolLibs = where.symbolLibs;
    if (!setUpSymbolStep(step, texts, where.dirs,
                         [&step, &symbolLibs]() { return targetLibraryExists(step, symbolLibs); }))
        return false;
    const fs::path& configDir = where.dirs.configDir;
    const fs::path& logDir = where.dirs.logDir;
    const fs::path& neutralDir = where.dirs.neutralDir;
    boost::system::error_code error;

    // vylib2qyc lives in its own installation, named by NEB_HOME of this
    // process; without it the tool would be looked for relative to whatever
    // the current directory is.
    const std::string nebHome = getEnvironmentVariable("NEB_HOME");
    if (nebHome.empty()) {
        step.error(
            "Converting symbols: environment variable NEB_HOME is not set, so the "
            "vylib2qyc tool cannot be found.");
        return false;
    }
    TVylibRun& vylib = where.vylib;
    vylib.tool = joinPath(toPath(nebHome), VYLIB2QYC_RELATIVE_PATH);
    vylib.indexFile = joinPath(where.library, LIBRARY_INDEX_FILE);
    vylib.log = joinPath(logDir, VYLIB2QYC_LOG);
    vylib.converterLog = joinPath(logDir, CONVERTER_LOG);
    where.converterTool = joinPath(getZonInstallBin(host), DIVEZ2ER_PROGRAM);
    for (const fs::path& path :
         {where.converterTool, vylib.tool, vylib.indexFile, vylib.log, vylib.converterLog}) {
        if (!CCommandLine::isPassable(NPlatform::nativeString(path))) {
            ORB_STEP_ERROR(step,
                           "Converting symbols: a double quote, line end or NUL cannot go "
                           "into a command line: "
                               << NPlatform::nativeString(path));
            return false;
        }
    }
    // Every converter script names the default configuration or a file below
    // the neutral directory, one command a line: a line end in either
    // directory name would hand the converter commands nobody wrote.
    for (const fs::path& path : {joinPath(configDir, TREMIX_CONFIG_FILE), neutralDir}) {
        if (!isSingleLineValue(NPlatform::nativeString(path))) {
            ORB_STEP_ERROR(step,
                           "Converting symbols: a line end or NUL cannot go into the "
                           "converter's command script: "
                               << NPlatform::nativeString(path));
            return false;
        }
    }

    for (const TPartitionData& partition : where.dirs.partitions)
        where.partitions[partition.rename] = partition;

    const fs::path translationData = joinPath(where.library, TRANSLATION_DATA_DIR);
    if (!fs::is_directory(translationData, error) &&
        !NOrb2RukHelpers::createDirectory(translationData, step.privateLog())) {
        ORB_STEP_ERROR(step, "Converting symbols: cannot create directory: "
                                 << NPlatform::nativeString(translationData));
        return false;
    }
    return true;
}

/// The name map, the excluded symbols and the converter run of the call.
void prepareConversion(TConversion& conversion, const std::string& locationMapFile) {
    CStep& step = conversion.step;
    const TConversionSetUp& where = conversion.where;
    // Records of earlier runs stay in the map. When the map exists but
    // cannot be read, writing this run's records alone would lose them, so
    // the file is then left as it is.
    conversion.nameMapFile =
        joinPath(joinPath(where.library, TRANSLATION_DATA_DIR), SYMBOL_NAME_MAP_FILE);
    const fs::path& nameMapFile = conversion.nameMapFile;
    if (NPlatform::isRegularFile(nameMapFile))
        conversion.nameMapKept = conversion.nameMap.read(nameMapFile, step.translation(),
                                                         step.privateLog(), NAME_MAP_SEPARATOR);
    else if (NPlatform::pathExists(nameMapFile))
        conversion.nameMapKept = false;

    if (NPlatform::isRegularFile(where.vylib.converterLog))
        removeFile(where.vylib.converterLog);

    readExcludedSymbols(step, where.dirs.configDir, STEP_NAME, conversion.excluded);

    TDivezRun& run = conversion.run;
    run.commandLine = makeDivezCommandLine(where.converterTool, where.vylib.converterLog);
    run.converterLog = where.vylib.converterLog;
    run.converterLogFile = &conversion.converterLog;
    run.environmentError = "Cannot obtain the environment for current process.";
    run.variables.emplace_back(
        "TVX_LOCATION_MAP", toUnixPathQuoted(trim(locationMapFile, true, true, WHITE_SPACE), true));
    run.variables.emplace_back(
        "TVX_WD",
        toUnixPathQuoted(
            trim(NPlatform::nativeString(where.dirs.neutralDir), true, true, WHITE_SPACE), true));
}

/// True when the partition's symbols are converted; its converter
/// configuration is then the one of the call.
bool admitPartition(TConversion& conversion, const std::string& partition) {
    CStep& step = conversion.step;
    if (!isUsableRename(partition)) {
        ORB_STEP_ERROR(step,
                       "Converting symbols: symbol partition name cannot name a "
                       "directory of the Rodeziz Avazere, so related symbols will not "
                       "be translated: "
                           << partition);
        return false;
    }
    boost::system::error_code error;
    if (!fs::is_directory(joinPath(conversion.where.symbolLibs, partition), error)) {
        ORB_STEP_WARN(step,
                      "Converting symbols: following symbol partition is not in Rodeziz "
                      "Avazere so related symbols will not be translated: "
                          << partition);
        return false;
    }
    conversion.partitionConfig = preparePartitionConverterConfig(
        conversion.where.partitions[partition], partition, conversion.where.dirs.configDir, step);
    return true;
}

/// One symbol of a partition: checked, recorded in the name map, converted
/// and added to its partition of the target library.
EConversionOutcome convertSymbol(TConversion& conversion, const TPartitionRun& target,
                                 const CSymbolEntry& entry) {
    CStep& step = conversion.step;
    const std::string& partition = target.partition;
    const fs::path& configDir = conversion.where.dirs.configDir;
    const fs::path& neutralDir = conversion.where.dirs.neutralDir;
    const int depth = conversion.where.dirs.depth;
    // Most symbols of a large library may be excluded: they are asked for
    // in place, and only a symbol that goes on has its parts copied.
    const auto split = NOrb2RukHelpers::splitSymbolPath(entry.getPathView());
    if (isExcludedSymbol(step, conversion.excluded, split.first, split.second,
                         "Converting symbols: following symbol will be excluded from "
                         "translation: "))
        return EConversionOutcome::SKIPPED;
    const std::string directory(split.first);
    const std::string name(split.second);
    const std::string key = makeNameFromPathLevels(directory, depth);
    if (!isUsableNameComponent(key) || name.empty() || !isUsableNameComponent(name)) {
        ORB_STEP_ERROR(step,
                       "Converting symbols: neutral symbol container or file name "
                       "would lead out of its directory, so the symbol will not be "
                       "translated: "
                           << directory << "/" << name);
        return EConversionOutcome::SKIPPED;
    }
    const std::string vyName = makeVySymbolName(makeTargetSymbolName(directory, name, depth));
    // Made once: the check and the script read the same uses of the entry.
    const std::list<TDivezVariant> variants = getDivezVariants(entry);
    if (!isSingleLineValue(vyName) || !isSingleLineValue(entry.getPath()) ||
        !areDivezVariantsSafe(variants)) {
        ORB_STEP_ERROR(step, "Converting symbols: symbol not passed to "
                                 << DIVEZ2ER_NAME
                                 << ", a value of its command script holds a line end or "
                                    "NUL character: "
                                 << directory << "/" << name);
        return EConversionOutcome::SKIPPED;
    }
    conversion.nameMap.setEntry(
        toUnixPathQuoted(NPlatform::nativeString(joinPath(toPath(directory), name)), true),
        partition, vyName);

    // A directory removed, renamed away or replaced during the last
    // symbol's runs: this symbol's files are in what its path leads to now.
    conversion.neutralDirectory.refresh();
    fs::path tremixFile;
    if (!makeSymbolConverterConfig(conversion.partitionConfig, configDir, neutralDir, depth, key,
                                   name, step, tremixFile, &conversion.neutralDirectory))
        return EConversionOutcome::SKIPPED;

    conversion.rejected.prepare();

    TDivezRun& run = conversion.run;
    run.script = makeConversionScript(NPlatform::nativeString(tremixFile), target.directoryText,
                                      entry, vyName, variants);
    std::uint32_t exitCode = 0;
    const EDivezOutcome outcome = runDivez2er(step, run, exitCode);
    if (outcome == EDivezOutcome::ENVIRONMENT_FAILED)
        return EConversionOutcome::STEP_FAILED;
    if (outcome == EDivezOutcome::NOT_LOADED)
        return EConversionOutcome::SKIPPED;
    if (outcome == EDivezOutcome::NOT_HANDED_OVER)
        return EConversionOutcome::PARTITION_ENDED;
    if (exitCode != 0) {
        ORB_STEP_ERROR(step, DIVEZ2ER_NAME
                                 << " found problem(s) during converting symbol: "
                                 << NPlatform::nativeString(joinPath(toPath(directory), name)));
        conversion.rejected.add(directory, name);
    }
    runVylib2qyc(step, conversion.where.vylib, partition, target.vylibLine,
                 conversion.toolDirectory);
    return EConversionOutcome::CONVERTED;
}

/// The symbols of one admitted partition's list, until one ends the
/// partition or the step.
EConversionOutcome convertPartition(TConversion& conversion, const std::string& partition,
                                    const CSymbolList& list) {
    ORB_STEP_INFO(conversion.step, "Following number of symbols found for partition "
                                       << partition << ": " << list.size());
    const TPartitionRun target(conversion, partition);
    const TConversionSetUp& where = conversion.where;
    conversion.neutralDirectory.reset(getSymbolsPartName(where.dirs.neutralDir, where.dirs.depth));
    conversion.logDirectory.reset(where.dirs.logDir);
    conversion.toolDirectory.reset(where.vylib.tool.parent_path());
    for (const CSymbolEntry& entry : list) {
        const EConversionOutcome outcome = convertSymbol(conversion, target, entry);
        if (outcome == EConversionOutcome::PARTITION_ENDED ||
            outcome == EConversionOutcome::STEP_FAILED)
            return outcome;
    }
    return EConversionOutcome::CONVERTED;
}

}  // namespace

bool convertSymbols(const std::string& locationMapFile) {
    CStep step;
    if (!step.start() || !step.requireWdir() || !step.requireLibLoc())
        return false;
    step.open();
    step.info("Converting symbols.");

    TConversionSetUp where;
    if (!setUpConversion(step, where))
        return false;
    TConversion conversion(step, where);
    prepareConversion(conversion, locationMapFile);

    bool stepFailed = false;
    forEachPartitionList(
        step, where.dirs.listsDir, where.dirs.renames, STEP_NAME,
        [&conversion, &stepFailed](const std::string& partition, const std::string&,
                                   const CSymbolList& list) {
            stepFailed =
                convertPartition(conversion, partition, list) == EConversionOutcome::STEP_FAILED;
            return !stepFailed;
        },
        [&conversion](const std::string& partition) {
            return admitPartition(conversion, partition);
        });
    if (stepFailed)
        return false;

    if (!conversion.nameMapKept) {
        ORB_STEP_ERROR(step,
                       "Converting symbols: symbol name map file could not be read, so it "
                       "is left as it was and this run's records are not written: "
                           << NPlatform::nativeString(conversion.nameMapFile));
        return true;
    }
    conversion.nameMap.write(conversion.nameMapFile, step.translation(), step.privateLog(),
                             NAME_MAP_SEPARATOR);
    return true;
}

}  // namespace NComponent
