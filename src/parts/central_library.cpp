#include "parts/central_library.h"

#include "library/config_technology.h"
#include "parts/catalogs_mapping.h"
#include "platform/file_system.h"
#include "runtime/command_line.h"
#include "runtime/layout.h"
#include "runtime/misc.h"
#include "runtime/run_program.h"
#include "runtime/step.h"
#include "runtime/working_directory.h"

#include <boost/filesystem/operations.hpp>

#include <memory>
#include <string>
#include <vector>

namespace fs = boost::filesystem;

namespace {

using NComponent::CATALOG_LIST_FILE;
using NComponent::CCommandLine;
using NComponent::LIBRARY_INDEX_FILE;
using NComponent::LORVANE_INTERNAL_LOG;
using NComponent::LORVANE_LOG;
using NComponent::LORVANE_TOOL;
using NComponent::SEED_LIBRARY_DIR;
using NComponent::SYM_PARTITIONS_FILE;
using NComponent::TARGET_LIBRARY_DIR;

const char* const TYPE_CELL = "cell";
const char* const TYPE_SYMBOL = "symbol";
const char* const TYPE_PDB = "pdb";

const std::string PREPARING_STEP = "Preparing target Rodeziz Avazere";
const std::string PREPARING = PREPARING_STEP + ".";

fs::path targetIndexFile(const std::string& wdir) {
    return NComponent::joinPath(NComponent::joinPath(NComponent::toPath(wdir), TARGET_LIBRARY_DIR),
                                LIBRARY_INDEX_FILE);
}

const char* const PARTITION_FAILURE =
    "Cannot update library - following partition type cannot be created: ";
const char* const PARTITIONS_FAILURE =
    "Cannot update library - following partition(s) type cannot be created: ";

/// One Lorvane partition run: the checks, the private logger, the opening
/// message, the type and the log directory, then the command line between
/// its fixed pieces and the tool's run.
class CLorvaneRun {
public:
    /// `failure`: the run's message for a tool that did not run.
    explicit CLorvaneRun(const char* failure_) : failure(failure_) {}

    /// Everything before the command line; false when the step must stop.
    bool begin(const std::string& type_) {
        type = type_;
        if (!step.start() || !step.requireWdir() || !step.requireLibLoc())
            return false;
        step.open();
        step.debug(PREPARING);
        if (type != TYPE_CELL && type != TYPE_SYMBOL && type != TYPE_PDB) {
            ORB_STEP_ERROR(step, "Unknown partition type: " << type);
            return false;
        }
        std::string logName;
        if (!step.logDirName(logName, "Cannot obtain path to the log directory: "))
            return false;
        logDir =
            NComponent::joinPath(NComponent::toPath(NComponent::getWdir(step.host())), logName);
        return true;
    }

    /// "cmd /c <tool> -CreatePartition -qycpath=<index>".
    void addHead(const fs::path& indexFile) {
        const fs::path tool =
            NComponent::joinPath(NComponent::getZonInstallBin(step.host()), LORVANE_TOOL);
        line.operand(tool, CCommandLine::WINDOWS_PATH).text(" -CreatePartition");
        line.text(" -qycpath=").operand(indexFile, CCommandLine::UNIX_PATH);
    }

    /// Adds an option and its operand to the line.
    void add(const std::string& option, const std::string& value, CCommandLine::EForm form) {
        line.text(option).operand(value, form);
    }

    /// Completes the line with the logs and runs it; false when it did not
    /// run. A text that no quoting keeps one word is named and never
    /// reaches the tool.
    bool run(std::uint32_t& exitCode) {
        const fs::path internalLog = NComponent::joinPath(logDir, LORVANE_INTERNAL_LOG);
        const fs::path log = NComponent::joinPath(logDir, LORVANE_LOG);
        line.text(" -log=").operand(internalLog, CCommandLine::UNIX_PATH);
        line.text(" > ").operand(log, CCommandLine::WINDOWS_PATH).text(" 2>>&1");
        if (line.refused()) {
            ORB_STEP_ERROR(step,
                           "Cannot update library - text cannot be passed on the command line: "
                               << line.refusedValue());
        } else {
            NMisc::CRunProgram starter(step.privateLog());
            if (starter.runProgram(line.line(), true, NMisc::CREATE_NO_WINDOW)) {
                exitCode = starter.exitCode;
                return true;
            }
        }
        ORB_STEP_ERROR(step, failure << type);
        return false;
    }

    NComponent::CStep step;

private:
    const char* failure;
    std::string type;
    fs::path logDir;
    CCommandLine line{CCommandLine::CMD};
};

}  // namespace

namespace NOrb2RukHelpers {

bool createCLPartition(const fs::path& indexFile, const std::string& partitionName,
                       const std::string& partitionType) {
    CLorvaneRun lorvane(PARTITION_FAILURE);
    if (!lorvane.begin(partitionType))
        return false;
    lorvane.addHead(indexFile);
    lorvane.add(" -partitiontype=", partitionType, CCommandLine::AS_IS);
    // A name that comes quoted as a whole (a cell partition in the quoted
    // forward-slash form) gets its quotes back from the builder, in that form.
    const std::string::size_type size = partitionName.size();
    const std::string inner = size >= 2 && partitionName[0] == '"' && partitionName[size - 1] == '"'
                                  ? partitionName.substr(1, size - 2)
                                  : std::string();
    if (!inner.empty() && CCommandLine::isPassable(inner))
        lorvane.add(" -partitionname=", inner, CCommandLine::UNIX_PATH);
    else
        lorvane.add(" -partitionname=", partitionName, CCommandLine::AS_IS);
    std::uint32_t exitCode = 0;
    if (!lorvane.run(exitCode))
        return false;
    if (exitCode != 0)
        ORB_STEP_WARN(lorvane.step, "Lorvane found problem(s) during adding partition of type: "
                                        << partitionType << ". Returned code: " << exitCode);
    return true;
}

bool createCLPartitionsFromFile(const fs::path& indexFile, const fs::path& listFile,
                                const std::string& partitionType) {
    CLorvaneRun lorvane(PARTITIONS_FAILURE);
    if (!lorvane.begin(partitionType))
        return false;
    const char* option = partitionType == TYPE_CELL     ? "-cellpartitionfile="
                         : partitionType == TYPE_SYMBOL ? "-sympartitionfile="
                                                        : "-pdbpartitionfile=";
    lorvane.addHead(indexFile);
    lorvane.add(std::string(" ") + option, listFile.string(), CCommandLine::UNIX_PATH);
    std::uint32_t exitCode = 0;
    if (!lorvane.run(exitCode))
        return false;
    if (exitCode != 0)
        ORB_STEP_WARN(lorvane.step, "Lorvane found problem(s) during adding partition from file: "
                                        << NPlatform::nativeString(listFile)
                                        << ". Returned code: " << exitCode);
    return true;
}

std::string cellPartitionName(const std::string& containerDirectory) {
    std::string name = NComponent::toUnixPathQuoted(containerDirectory, true);
    for (char& c : name)
        if (c == '/')
            c = '_';
    return name;
}

}  // namespace NOrb2RukHelpers

namespace NComponent {

namespace {

/// Puts a complete copy of the seed in place of `target`. The index file is
/// what every later step takes as "the library is complete", so it arrives
/// last: a new target is a finished copy renamed into place; into an existing
/// directory without an index the copy is merged and the index moved in at
/// the end. On failure the index is never there. The copy is made in a
/// temporary directory on the target's file system (beside a new target,
/// inside an existing one, which may be another mount), which a later run
/// removes when this one is stopped half-way. 0, or the system error number
/// of the failure with `failedAt` naming where it happened.
int copySeed(const fs::path& seed, const fs::path& target, fs::path& failedAt) {
    failedAt.clear();
    const auto fail = [&failedAt](const fs::path& path, int value) {
        failedAt = path;
        return value ? value : EIO;
    };
    boost::system::error_code error;
    if (!fs::is_directory(seed, error))
        return fail(seed, error ? error.value() : ENOENT);
    const bool existing = fs::exists(fs::symlink_status(target, error));
    if (existing && !fs::is_directory(target, error))
        return fail(target, ENOTDIR);
    NPlatform::CTemporaryDirectory copy(existing ? target / LIBRARY_INDEX_FILE : target);
    if (!copy.made())
        return fail(existing ? target : target.parent_path(), copy.error().value());
    if (const int result = NOrb2RukHelpers::copyFiles(seed, copy.path(), &failedAt))
        return result;
    if (!existing)
        return copy.moveTo(target) ? 0 : fail(target, copy.error().value());
    // The index waits inside the copy under a name of the component's
    // temporary files, which the merge passes over.
    const fs::path copiedIndex = copy.path() / LIBRARY_INDEX_FILE;
    const fs::path waitingIndex = copy.path() / ".~orbLibqyc";
    const bool hasIndex = fs::exists(fs::symlink_status(copiedIndex, error));
    if (hasIndex) {
        fs::rename(copiedIndex, waitingIndex, error);
        if (error)
            return fail(copiedIndex, error.value());
    }
    if (const int result = NOrb2RukHelpers::copyFiles(copy.path(), target, &failedAt))
        return result;
    if (hasIndex) {
        fs::rename(waitingIndex, target / LIBRARY_INDEX_FILE, error);
        if (error)
            return fail(target / LIBRARY_INDEX_FILE, error.value());
    }
    return 0;
}

/// The catalog list as Lorvane is to read it: each line judged as every
/// catalog step judges it, so that a name the other steps skip makes no
/// partition either ("c:x" would even make Lorvane refuse the whole list).
/// Answers the list to hand over, `listFile` itself when every line is
/// carried, else a copy without the skipped lines in `copy`, with `allKept`
/// false; empty after an error.
fs::path carriedCatalogList(NComponent::CStep& step, const std::string& prefix,
                            const fs::path& listFile,
                            std::unique_ptr<NPlatform::CTemporaryDirectory>& copy, bool& allKept) {
    NComponent::TCatalogStepDirs dirs;
    dirs.config = listFile.parent_path();
    std::vector<std::string> lines;
    if (!NComponent::readCatalogList(step, prefix, dirs, lines, &allKept))
        return fs::path();
    std::string carried;
    for (const std::string& line : lines) {
        if (!NComponent::acceptCatalogName(step, prefix, NComponent::catalogNameOf(line), false)) {
            allKept = false;
            continue;
        }
        carried += line;
        carried += '\n';
    }
    if (allKept)
        return listFile;
    copy = std::make_unique<NPlatform::CTemporaryDirectory>(listFile);
    const fs::path file = copy->path() / CATALOG_LIST_FILE;
    if (!copy->made() || !NPlatform::writeFileReplacing(file, carried)) {
        ORB_STEP_ERROR(step, prefix << ": cannot write the list of the catalogs carried beside: "
                                    << NPlatform::nativeString(listFile));
        return fs::path();
    }
    return file;
}

/// Steps shared by the PDB and symbol partition steps; `what` names the
/// partitions in the messages.
bool addPartitionsFromList(const std::string& what, const std::string& type,
                           const std::string& listName) {
    CStep step;
    if (!step.start() || !step.requireWdir() || !step.requireLibLoc())
        return false;
    step.open();
    step.debugPrivate("Adding " + what + " partitions.");
    const std::string configName = getConfigDir(step.host());
    if (configName.empty()) {
        step.error("Adding " + what +
                   " partitions: cannot obtain path to the configuration directory.");
        return false;
    }
    const std::string wdir = getWdir(step.host());
    const fs::path indexFile = targetIndexFile(wdir);
    if (!NPlatform::isRegularFile(indexFile)) {
        ORB_STEP_ERROR(step, "Adding " << what
                                       << " partitions: target QYC index file does not exist: "
                                       << NPlatform::nativeString(indexFile));
        return false;
    }
    const fs::path listFile = joinPath(joinPath(toPath(wdir), configName), listName);
    // Lorvane opens the list itself: a FIFO in its place would hold the tool,
    // and the translation with it, until someone writes to it. A missing list
    // is the tool's to report.
    if (NPlatform::pathExists(listFile) && !NPlatform::isRegularFile(listFile)) {
        ORB_STEP_ERROR(step, "Adding " << what
                                       << " partitions: partition list file is not a regular "
                                          "file: "
                                       << NPlatform::nativeString(listFile));
        return false;
    }
    if (type != TYPE_PDB || !NPlatform::isRegularFile(listFile))
        return NOrb2RukHelpers::createCLPartitionsFromFile(indexFile, listFile, type);
    // A catalog skipped by the other steps gets no partition: the others
    // get theirs, and the step says that not every listed one did.
    std::unique_ptr<NPlatform::CTemporaryDirectory> copy;
    bool allKept = true;
    const fs::path carried =
        carriedCatalogList(step, "Adding " + what + " partitions", listFile, copy, allKept);
    if (carried.empty())
        return false;
    return NOrb2RukHelpers::createCLPartitionsFromFile(indexFile, carried, type) && allKept;
}

}  // namespace

bool prepareTargetCL() {
    CStep step;
    if (!step.start() || !step.requireWdir() || !step.requireLibLoc())
        return false;
    step.open();
    step.debug(PREPARING);
    const fs::path wdir = toPath(getWdir(step.host()));
    const fs::path target = joinPath(wdir, TARGET_LIBRARY_DIR);
    const fs::path indexFile = joinPath(target, LIBRARY_INDEX_FILE);
    // A run stopped after it moved the index in, but before it removed its
    // copy, left that copy in the target: a later run takes the target as
    // complete and would never come to it otherwise.
    NPlatform::removeStrayTemporaries(target);
    if (NPlatform::isRegularFile(indexFile)) {
        ORB_STEP_INFO(step, PREPARING_STEP
                                << ": QYC index file exists, so we will skipping this step: "
                                << NPlatform::nativeString(indexFile));
        return true;
    }
    const fs::path seed = joinPath(wdir, SEED_LIBRARY_DIR);
    fs::path failedAt;
    const int result = copySeed(seed, target, failedAt);
    if (result == 0)
        return true;
    ORB_STEP_ERROR(step, PREPARING_STEP
                             << ": Cannot copy seed library from: " << NPlatform::nativeString(seed)
                             << " to: " << NPlatform::nativeString(target)
                             << ". Not copied: " << NPlatform::nativeString(failedAt) << ". "
                             << NPlatform::formatSystemError(result, true));
    return false;
}

bool addPDBPartitions() { return addPartitionsFromList("PDB", TYPE_PDB, CATALOG_LIST_FILE); }

bool addSymbolPartitions() {
    return addPartitionsFromList("symbol", TYPE_SYMBOL, SYM_PARTITIONS_FILE);
}

bool addCellPartitions(const std::string&) {
    const std::string prefix = "Adding cell partitions";
    using namespace NConfig::NGeom::NTechnology;
    CStep step;
    if (!step.start() || !step.requireWdir() || !step.requireLibLoc())
        return false;
    step.open();
    const std::string configName = getConfigDir(step.host());
    if (configName.empty()) {
        step.error(prefix + ": cannot obtain path to the configuration directory.");
        return false;
    }
    const fs::path wdir = toPath(getWdir(step.host()));
    const fs::path configDir = joinPath(wdir, configName);
    const fs::path indexFile = targetIndexFile(wdir.string());
    if (!NPlatform::isRegularFile(indexFile)) {
        ORB_STEP_ERROR(step, prefix << ": target QYC index file does not exist: "
                                    << NPlatform::nativeString(indexFile));
        return false;
    }
    CTechnologyParser technologies;
    technologies.setLogger(step.privateLog());
    const fs::path technologyFile = getTechnologyListFile(configDir);
    if (!technologies.parse(technologyFile)) {
        ORB_STEP_LOG(
            step, zon_common::log4zon::LVL_FATAL,
            "Cannot load the technology file: " << NPlatform::nativeString(technologyFile));
        return false;
    }
    // The runs' own results are not the step's, but one that could not even
    // start leaves a container without its partition: the step must say so.
    bool allStarted = true;
    for (CTechnologyParser::iterator it = technologies.begin(), end = technologies.end(); it != end;
         ++it) {
        const TTechnology technology = *it;
        LOG4CXX_DEBUG(step.privateLog(), prefix << " for technology: " << technology.id << ".");
        if (technology.id.empty()) {
            ORB_STEP_ERROR(step,
                           "Cannot obtain data for technology id: \"" << technology.id << "\"");
            return false;
        }
        const fs::path containerFile = getContainerFile(configDir, technology.container_def_file);
        boost::system::error_code error;
        if (!fs::exists(containerFile, error)) {
            ORB_STEP_ERROR(step, "Technology container file does not exist: \""
                                     << NPlatform::nativeString(containerFile) << "\"");
            return false;
        }
        CTechnologyContainerParser containers;
        containers.setLogger(step.privateLog());
        if (!containers.parse(containerFile)) {
            ORB_STEP_ERROR(step, "Cannot load technology containers file: '"
                                     << NPlatform::nativeString(containerFile) << "'.");
            return false;
        }
        const TTechnologyContainer container = containers.find(technology.id);
        if (container.id.empty()) {
            ORB_STEP_LOG(step, zon_common::log4zon::LVL_FATAL,
                         "Technology container '" << technology.id << "' not found in file: '"
                                                  << NPlatform::nativeString(containerFile) << "'");
            return false;
        }
        for (TTechnologyContainer::iterator entry = container.begin(), last = container.end();
             entry != last; ++entry)
            if (!NOrb2RukHelpers::createCLPartition(
                    indexFile, NOrb2RukHelpers::cellPartitionName((*entry).directory), TYPE_CELL))
                allStarted = false;
    }
    return allStarted;
}

std::string GetLibraryUnit() {
    CStep step;
    if (!step.start() || !step.requireWdir())
        return std::string();
    step.open();
    step.debugPrivate("Getting library unit");
    const std::string unit = step.host().getValue("krl design unit");
    if (unit.empty())
        step.warn("Library unit was not set.");
    step.debugPrivate("Unit was set to: " + unit);
    return unit;
}

void SetLibraryUnit(const std::string& unit) {
    CStep step;
    if (!step.start() || !step.requireWdir())
        return;
    step.open();
    step.debugPrivate("Setting library unit");
    step.host().setValue("krl design unit", unit);
    step.debugPrivate("Unit was set to: " + unit);
}

}  // namespace NComponent
