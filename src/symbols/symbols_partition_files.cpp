/*
 * Prepares a symbol step and leads it from partition list files to neutral symbol files. The
 * set-up resolves the directories and reads the partitions, whose rename values the walk over the
 * list directory then uses to decide which files belong to the step. A visitor receives the
 * entries of a list together with its partition name. For a symbol in it, CNeutralSymbolFiles
 * gives the path of the neutral file and holds the directory anchor that parseNeutralSymbol takes
 * for reading it.
 */
#include "symbols/symbols_partition_files.h"

#include "runtime/layout.h"
#include "runtime/misc.h"
#include "symbols/symbols_config.h"
#include "symbols/symbols_names.h"

#include <boost/filesystem/operations.hpp>

namespace NComponent {

namespace {

// Must accept the same names as getSymbolListNameFromFile, which takes the partition name out of
// them again; a file let through here alone would count as partition "". The ".+" demands at least
// one character before the suffix.
const char* const SYMBOL_LIST_FILE_PATTERN = ".+\\.sym_list\\.caf";
const char* const NEUTRAL_SYMBOL_EXTENSION = ".neut";

bool listsDirExists(CStep& step, const TSymbolStepSetUpTexts& texts,
                    const TSymbolStepSetUp& setUp) {
    // With an error code the test does not throw, so a directory that cannot be queried is
    // reported as missing, just like one that is not there.
    boost::system::error_code error;
    if (boost::filesystem::is_directory(setUp.listsDir, error))
        return true;
    ORB_STEP_ERROR(step, texts.stepName << ": " << texts.listsMissing
                                        << NPlatform::nativeString(setUp.listsDir));
    return false;
}

// The reader also gives the start and stop levels, but these matter for making partition names,
// not for this set-up, so they are dropped. The renames are derived last because they need the
// partitions just read.
bool readConfiguration(TSymbolStepSetUp& setUp) {
    int start = 0, stop = 0;
    if (!NOrb2RukHelpers::readSymbolConfigurationData(
            joinPath(setUp.configDir, NConfig::NSymbol::SYMBOL_DATA_FILE), start, stop, setUp.depth,
            &setUp.partitions))
        return false;
    setUp.renames = getPartitionRenames(setUp.partitions);
    return true;
}

}  // namespace

// Fills `setUp` piece by piece, so after false it may hold some directories or partitions already
// and must not be used.
bool setUpSymbolStep(CStep& step, const TSymbolStepSetUpTexts& texts, TSymbolStepSetUp& setUp,
                     const TSymbolStepCheck& beforeConfiguration) {
    const TPlatformServices& host = step.host();
    const boost::filesystem::path wdir = toPath(getWdir(host));
    const std::string configName = getConfigDir(host);
    if (configName.empty()) {
        step.error(texts.stepName + ": cannot obtain path to the configuration directory.");
        return false;
    }
    std::string logName, neutralName;
    // The text doubles as a switch: when it is empty the host is not asked for a log directory,
    // and `logName` stays empty.
    if (!texts.logRefused.empty() &&
        !step.logDirName(logName, texts.stepName + ": " + texts.logRefused))
        return false;
    if (!step.neutralDirName(neutralName,
                             texts.stepName + ": cannot obtain path to the neutral directory: "))
        return false;
    setUp.configDir = joinPath(wdir, configName);
    setUp.logDir = joinPath(wdir, logName);
    setUp.neutralDir = joinPath(wdir, neutralName);
    setUp.listsDir = getSymbolListsDir(setUp.neutralDir);
    // The order decides which message the user sees when several things are wrong, since the first
    // failure ends the chain. `beforeConfiguration` is called in this branch alone.
    if (texts.listsFirst)
        return listsDirExists(step, texts, setUp) &&
               (!beforeConfiguration || beforeConfiguration()) && readConfiguration(setUp);
    return readConfiguration(setUp) && listsDirExists(step, texts, setUp);
}

void readExcludedSymbols(CStep& step, const boost::filesystem::path& configDir,
                         const std::string& stepName,
                         zon_common::symbol::CSymbolListFileReader& excluded) {
    const boost::filesystem::path file = joinPath(configDir, EXCLUDED_SYMBOLS_FILE);
    if (!excluded.getImpl().readFile(file.string()))
        ORB_STEP_WARN(step, stepName
                                << ": cannot read excluded symbols file, no symbol is excluded: "
                                << NPlatform::nativeString(file));
}

bool isExcludedSymbol(CStep& step, const zon_common::symbol::CSymbolListFileReader& excluded,
                      std::string_view directory, std::string_view name, std::string_view message) {
    if (!isPathInList(excluded.getList(), directory, name))
        return false;
    // Nothing is put between `message` and the directory, so the caller's text has to end with its
    // own separator.
    ORB_STEP_INFO(step, message << directory << "/" << name);
    return true;
}

// Partitions that share a rename give one entry, which is enough for the walk: it only asks
// whether a name is present.
std::set<std::string> getPartitionRenames(
    const std::list<NConfig::NSymbol::TPartitionData>& partitions) {
    std::set<std::string> renames;
    for (const NConfig::NSymbol::TPartitionData& partition : partitions)
        renames.insert(partition.rename);
    return renames;
}

// For depth 2, directory "lib/a/b" and name "R1" the level name is "a_b", so the file is
// "a_b/R1.neut" below `symbolsRoot`.
boost::filesystem::path getNeutralSymbolFile(const boost::filesystem::path& symbolsRoot, int depth,
                                             const std::string& directory,
                                             const std::string& name) {
    return getNeutralSymbolFileIn(getNeutralSymbolDirectory(symbolsRoot, depth, directory), name);
}

// Different directories can share a result: at depth 1 both "x/a" and "y/a" lead to "a".
boost::filesystem::path getNeutralSymbolDirectory(const boost::filesystem::path& symbolsRoot,
                                                  int depth, const std::string& directory) {
    return joinPath(symbolsRoot, makeNameFromPathLevels(directory, depth));
}

boost::filesystem::path getNeutralSymbolFileIn(const boost::filesystem::path& neutralDirectory,
                                               const std::string& name) {
    // The extension is appended as text, so a dot in the symbol name survives: "R1.v2" becomes
    // "R1.v2.neut".
    return joinPath(neutralDirectory, name + NEUTRAL_SYMBOL_EXTENSION);
}

// `root` is a reference to the caller's path, which must therefore outlive this object; do not
// pass a temporary.
CNeutralSymbolFiles::CNeutralSymbolFiles(const boost::filesystem::path& symbolsRoot, int depth_)
    : root(symbolsRoot), depth(depth_), anchor(symbolsRoot) {}

boost::filesystem::path CNeutralSymbolFiles::file(std::string_view directory,
                                                  std::string_view name) {
    // `inRun` marks the first call. Without it a first symbol with an empty directory would equal
    // the initial `runDirectory` and get a path built from an unset neutral directory. Only
    // neighbours share a run: directories a, a, b, a make three.
    if (!inRun || directory != runDirectory) {
        runDirectory = directory;
        runNeutralDirectory = getNeutralSymbolDirectory(root, depth, runDirectory);
        inRun = true;
        // The symbols' directory, made again since the last run began, or
        // made at all, is the one looked in from this run on.
        anchor.refresh();
    }
    return getNeutralSymbolFileIn(runNeutralDirectory, std::string(name));
}

bool parseNeutralSymbol(CStep& step, const std::string& stepName,
                        const boost::filesystem::path& file,
                        zon_common::COrb2rukSymbolNeutralHandler& symbol,
                        NPlatform::CDirectoryAnchor& anchor) {
    // One look-up answers both questions: whether a file is there, and what
    // it holds.
    std::string content;
    // Both failures are warnings and give false, so the caller decides whether to go on with other
    // symbols.
    switch (NPlatform::readRegularFile(file, content, anchor)) {
    case NPlatform::EReadOutcome::NOT_A_FILE:
        ORB_STEP_WARN(step, stepName << ": following file referenced by symbol list file does not "
                                        "exist: "
                                     << NPlatform::nativeString(file));
        return false;
    case NPlatform::EReadOutcome::FAILED:
        ORB_STEP_WARN(step, stepName << ": problem during parsing neutral symbol file: "
                                     << NPlatform::nativeString(file));
        return false;
    case NPlatform::EReadOutcome::READ:
        break;
    }
    // True says that the file was read, not how its content parsed.
    symbol.parseContent(content);
    return true;
}

bool forEachPartitionList(CStep& step, const boost::filesystem::path& listsDir,
                          const std::set<std::string>& renames, const std::string& stepName,
                          const TPartitionListVisitor& visit, const TPartitionAdmission& admit) {
    NPlatform::TListingError error;
    NMisc::CFilteredDirIterator it(listsDir.string(), SYMBOL_LIST_FILE_PATTERN, false, true, error);
    // The listing error has to be tested before the loop, or a directory that cannot be listed
    // could pass for one without list files.
    if (error) {
        ORB_STEP_ERROR(step, stepName
                                 << ": cannot read symbol lists directory: "
                                 << NPlatform::nativeString(boost::filesystem::path(error.path))
                                 << ": " << NPlatform::formatSystemError(error.code, true));
        return false;
    }
    for (; !it.atEnd(); ++it) {
        const std::string file = it.getPath();
        const std::string partition = getSymbolListNameFromFile(file);
        // The comparison is with renames, not partition names: if partition "lib_a" is renamed
        // "main", "main.sym_list.caf" is visited and "lib_a.sym_list.caf" is skipped, unless
        // another partition has that rename.
        if (!renames.count(partition)) {
            LOG4CXX_WARN(step.privateLog(),
                         stepName << ": following symbol partition is not listed in symbol data "
                                     "file so related symbols will not be translated: "
                                  << partition);
            continue;
        }
        if (admit && !admit(partition))
            continue;
        // A new reader per file keeps the entries of two partitions apart. The list passed to the
        // visitor belongs to it and is gone after this round, so a visitor must copy what it wants
        // to keep.
        zon_common::symbol::CSymbolListFileReader reader(&step.logger());
        if (!reader.getImpl().readFile(file)) {
            ORB_STEP_ERROR(step, stepName
                                     << ": cannot read symbol partition file: "
                                     << NPlatform::nativeString(boost::filesystem::path(file)));
            // An unreadable list costs only its own partition; the walk goes on and can still
            // answer true.
            continue;
        }
        if (!visit(partition, file, reader.getList()))
            return false;
    }
    return true;
}

}  // namespace NComponent
