#include "runtime/working_directory.h"

#include "runtime/command_line.h"
#include "runtime/misc.h"
#include "runtime/run_program.h"
#include "runtime/services.h"
#include "runtime/step.h"

#include <boost/filesystem/operations.hpp>
#include <boost/regex.hpp>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <set>
#include <vector>

namespace fs = boost::filesystem;

namespace NOrb2RukHelpers {

namespace {

// ---- copying -----------------------------------------------------------------

int errorNumber(const boost::system::error_code& error) {
    return error.value() ? error.value() : EIO;
}

bool hasWildcard(const std::string& name) { return name.find_first_of("*?") != std::string::npos; }

bool globMatch(const std::string& pattern, const std::string& name) {
    std::string::size_type p = 0, n = 0, star = std::string::npos, resume = 0;
    const auto same = [](char a, char b) {
        return std::tolower(static_cast<unsigned char>(a)) ==
               std::tolower(static_cast<unsigned char>(b));
    };
    while (n < name.size()) {
        if (p < pattern.size() && (pattern[p] == '?' || same(pattern[p], name[n]))) {
            ++p;
            ++n;
        } else if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            resume = n;
        } else if (star != std::string::npos) {
            p = star + 1;
            n = ++resume;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*')
        ++p;
    return p == pattern.size();
}

/// A name pattern as the Windows shell reads it: letter case does not count,
/// and an extension part ".*" also matches a name without any dot, so "*.*"
/// takes every name.
bool matchesPattern(const std::string& pattern, const std::string& name) {
    if (globMatch(pattern, name))
        return true;
    const std::string::size_type size = pattern.size();
    return size >= 2 && pattern.compare(size - 2, 2, ".*") == 0 &&
           name.find('.') == std::string::npos && globMatch(pattern.substr(0, size - 2), name);
}

/// True when `inner` is `outer` or lies below it; a copy of a directory into
/// itself would never end.
bool isWithin(const fs::path& inner, const fs::path& outer) {
    boost::system::error_code error;
    const fs::path a = fs::weakly_canonical(inner, error);
    if (error)
        return false;
    const fs::path b = fs::weakly_canonical(outer, error);
    if (error)
        return false;
    auto ai = a.begin();
    for (auto bi = b.begin(); bi != b.end(); ++bi, ++ai)
        if (ai == a.end() || *ai != *bi)
            return false;
    return true;
}

/// The directories being copied, outermost first, as their real paths: a
/// linked directory is copied with its content, and a link back to one of
/// them would be followed for ever.
using TAncestors = std::vector<fs::path>;

/// What one copy shares: the directories being copied and where it failed.
struct TCopy {
    TAncestors ancestors;
    fs::path* failed;

    /// Notes `path` as the place of the failure `value` and answers it.
    int fail(const fs::path& path, int value) {
        if (failed && failed->empty())
            *failed = path;
        return value;
    }
};

int copyEntry(const fs::path& from, const fs::path& to, TCopy& copy);

/// Everything below `from` into the directory `to`.
int copyContent(const fs::path& from, const fs::path& to, TCopy& copy) {
    if (isWithin(to, from))
        return copy.fail(to, EINVAL);
    boost::system::error_code error;
    const fs::path real = fs::canonical(from, error);
    if (error)
        return copy.fail(from, errorNumber(error));
    if (std::find(copy.ancestors.begin(), copy.ancestors.end(), real) != copy.ancestors.end())
        return copy.fail(from, ELOOP);
    if (!fs::is_directory(to, error)) {
        fs::create_directories(to, error);
        if (error)
            return copy.fail(to, errorNumber(error));
    }
    fs::directory_iterator it(from, error);
    if (error)
        return copy.fail(from, errorNumber(error));
    copy.ancestors.push_back(real);
    int result = 0;
    for (const fs::directory_iterator end; result == 0 && it != end; it.increment(error))
        result = copyEntry(it->path(), to / it->path().filename(), copy);
    copy.ancestors.pop_back();
    if (result != 0)
        return result;
    return error ? copy.fail(from, errorNumber(error)) : 0;
}

/// True when `to` is the entry `from` itself: copying a file onto itself
/// empties it (the destination is truncated before it is read), and
/// replacing a link by itself removes it.
bool isSameEntry(const fs::path& from, const fs::path& to) {
    boost::system::error_code error;
    if (!fs::exists(fs::symlink_status(to, error)))
        return false;
    const fs::path a = fs::weakly_canonical(from.parent_path(), error) / from.filename();
    if (error)
        return false;
    const fs::path b = fs::weakly_canonical(to.parent_path(), error) / to.filename();
    return !error && a == b;
}

int copyEntry(const fs::path& from, const fs::path& to, TCopy& copy) {
    // A temporary file or directory of a run that was stopped is no part of
    // what is copied (a seed library, the templates).
    if (NPlatform::isTemporaryName(from.filename().string()))
        return 0;
    boost::system::error_code error;
    fs::symlink_status(from, error);
    if (error)
        return copy.fail(from, errorNumber(error));
    if (isSameEntry(from, to))
        return copy.fail(from, EINVAL);
    const fs::file_status target = fs::status(from, error);
    // A linked directory is copied as its content: a relative link would
    // point nowhere from the working directory.
    if (fs::is_directory(target))
        return copyContent(from, to, copy);
    // A link to nothing, a FIFO or a device has no content to copy: the copy
    // would lack a file that every later step expects, so it fails there.
    if (!fs::exists(target))
        return copy.fail(from, ENOENT);
    if (!fs::is_regular_file(target))
        return copy.fail(from, EINVAL);
    if (fs::exists(to, error) && fs::equivalent(from, to, error))
        return copy.fail(from, EINVAL);  // the same file under another name: it would be emptied
    // The component's own copy: the library's copy gives up where the
    // kernel's in-place copy is refused, as between two file systems, and
    // truncates an older file before the copy, which loses it when the copy
    // fails half way.
    NPlatform::copyRegularFile(from, to, error);
    return error ? copy.fail(from, errorNumber(error)) : 0;
}

// ---- the property file ---------------------------------------------------------

const char* const VALUE_ORB_DEFINITION_TAIL =
    " CELL 132 \".*\" 1 \"VALUE_ORB\" 0.080in INVISIBLE SINGLE TEMPLATE \"engineering\" 6 3 3 1 1 "
    "1";

// The numbers the VALUE_ORB property may take, lowest first.
const int FREE_RANGES[][2] = {{221, 255}, {457, 511}, {1025, 2047}};
const int FIRST_BEYOND_RANGES = 2048;

/// The number of a text-property definition line; false for other lines and,
/// with `tooLarge`, for a definition whose number does not fit an int.
bool definitionNumber(const std::string& line, int& number, bool& tooLarge) {
    static const boost::regex definition("^\\*TEXTPROP\\s+(\\d+)\\s+.*");
    tooLarge = false;
    boost::smatch match;
    if (!boost::regex_match(line, match, definition))
        return false;
    long long value = 0;
    for (char digit : match[1].str()) {
        value = value * 10 + (digit - '0');
        if (value > INT_MAX) {
            tooLarge = true;
            return false;
        }
    }
    number = static_cast<int>(value);
    return true;
}

std::string backslashed(const fs::path& path) {
    return NComponent::toWindowsPath(path.string(), true, false);
}

}  // namespace

bool createDirectory(const fs::path& directory, const log4cxx::LoggerPtr& logger) {
    boost::system::error_code error;
    if (fs::is_directory(directory, error)) {
        LOG4CXX_DEBUG(logger, "Directory already exists at: "
                                  << "'" << NPlatform::nativeString(directory) << "'"
                                  << ", so will not be created.");
        return true;
    }
    LOG4CXX_DEBUG(logger, "Directory does not exist at: "
                              << "'" << NPlatform::nativeString(directory) << "'"
                              << ", so will be created.");
    return NComponent::ensureDirectory(directory);
}

int copyFiles(const fs::path& source, const fs::path& destination, fs::path* failedAt) {
    if (failedAt)
        failedAt->clear();
    TCopy copy{TAncestors(), failedAt};
    boost::system::error_code error;
    const std::string leaf = source.filename().string();
    if (hasWildcard(leaf)) {
        const fs::path directory =
            source.parent_path().empty() ? fs::path(".") : source.parent_path();
        if (!fs::is_directory(directory, error))
            return copy.fail(directory, ENOENT);
        if (!fs::is_directory(destination, error)) {
            fs::create_directories(destination, error);
            if (error)
                return copy.fail(destination, errorNumber(error));
        }
        fs::directory_iterator it(directory, error);
        if (error)
            return copy.fail(directory, errorNumber(error));
        for (const fs::directory_iterator end; it != end; it.increment(error)) {
            const fs::path entry = it->path();
            if (!matchesPattern(leaf, entry.filename().string()))
                continue;
            copy.ancestors.assign(1, fs::canonical(directory, error));
            const int result = copyEntry(entry, destination / entry.filename(), copy);
            if (result != 0)
                return result;
        }
        return error ? copy.fail(directory, errorNumber(error)) : 0;
    }
    if (!fs::exists(source, error))
        return copy.fail(source, ENOENT);
    if (fs::is_directory(source, error))
        return copyContent(source, destination, copy);
    if (fs::is_directory(destination, error))
        return copyEntry(source, destination / source.filename(), copy);
    if (destination.has_parent_path()) {
        fs::create_directories(destination.parent_path(), error);
        if (error)
            return copy.fail(destination.parent_path(), errorNumber(error));
    }
    return copyEntry(source, destination, copy);
}

bool addValueOrbProperty(const fs::path& propertyFile, const log4cxx::LoggerPtr& logger) {
    std::vector<std::string> lines;
    if (!NComponent::readLines(propertyFile, lines)) {
        LOG4CXX_ERROR(logger,
                      "Cannot read Rodeziz Avazere property file: " << backslashed(propertyFile));
        return false;
    }
    std::set<int> free;
    for (const auto& range : FREE_RANGES)
        for (int number = range[0]; number <= range[1]; ++number)
            free.insert(number);
    std::set<int> taken;
    for (const std::string& line : lines) {
        int number = 0;
        bool tooLarge = false;
        if (definitionNumber(line, number, tooLarge)) {
            free.erase(number);
            taken.insert(number);
        } else if (tooLarge) {
            LOG4CXX_WARN(logger, "Probably invalid property definition. Line: " << line);
        }
    }
    // With every number of the ranges in use, the first number above them
    // that no definition uses (two properties must never share a number).
    int chosen = FIRST_BEYOND_RANGES;
    if (!free.empty()) {
        chosen = *free.begin();
    } else {
        while (taken.count(chosen))
            ++chosen;
    }
    const std::string newLine = "*TEXTPROP " + std::to_string(chosen) + VALUE_ORB_DEFINITION_TAIL;

    // Runs once the replacement is open, so that a file that cannot be
    // opened gives its error alone.
    const auto writeLines = [&](std::ostream& out) {
        bool written = false;
        for (const std::string& line : lines) {
            int number = 0;
            bool tooLarge = false;
            if (!written && definitionNumber(line, number, tooLarge) && number > chosen) {
                LOG4CXX_DEBUG(logger, "VALUE_ORB property will have number: " << chosen);
                out << newLine << '\n';
                written = true;
            }
            out << line << '\n';
        }
        if (!written) {
            LOG4CXX_DEBUG(logger, "VALUE_ORB property will have number: " << chosen);
            out << newLine << '\n';
        }
        return static_cast<bool>(out);
    };
    boost::system::error_code error;
    if (!NPlatform::writeFileReplacing(propertyFile, writeLines, &error)) {
        LOG4CXX_ERROR(logger, "Cannot open Rodeziz Avazere property file for writing: "
                                  << backslashed(propertyFile) << ". "
                                  << NPlatform::formatSystemError(error, true));
        return false;
    }
    return true;
}

}  // namespace NOrb2RukHelpers

namespace NComponent {

const char* const LORVANE_TOOL = "lorvane.exe";
const char* const LORVANE_LOG = "lorvane.log";
const char* const LORVANE_INTERNAL_LOG = "lorvane_int.log";

namespace {

const char* const TEMPLATES_DIR = "templates";
const char* const ALL_FILES = "*.*";
const char* const LIBRARY_CONFIG_FILE = "Library.cfg";
const char* const PROPERTY_FILE = "CentLib.prp";

const char* const LIBRARY_CONFIG_TEXT =
    "SECTION Quillory\n"
    "KEY FlowType \"VY\"\n"
    "KEY FlowVersion \"JQ2007\"\n"
    "ENDSECTION\n";

std::string quoted(const fs::path& path) { return "'" + NPlatform::nativeString(path) + "'"; }

/// False, after an error naming it, for a path that would break the
/// quoting of a command line.
bool acceptCommandLinePath(const fs::path& path, const log4cxx::LoggerPtr& logger) {
    if (CCommandLine::isPassable(path.string()))
        return true;
    LOG4CXX_FATAL(logger,
                  "Path holds a double quote or a line end, so it cannot go into a command "
                  "line: "
                      << quoted(path));
    return false;
}

/// Makes a directory of the layout; when that fails, says so with `failure`
/// and the directory.
bool makeLayoutDirectory(const fs::path& directory, const char* failure,
                         const log4cxx::LoggerPtr& logger) {
    if (NOrb2RukHelpers::createDirectory(directory, logger))
        return true;
    LOG4CXX_FATAL(logger, failure << quoted(directory));
    return false;
}

/// What the phases of creating one working directory share. Each phase
/// answers false after its fatal message; the call then stops.
struct TWdirCreation {
    TWdirCreation(CStep& step_, const fs::path& wdir_)
        : step(step_), host(step_.host()), logger(step_.translation()), wdir(wdir_) {}

    CStep& step;
    const TPlatformServices& host;
    const log4cxx::LoggerPtr& logger;
    const fs::path wdir;
    fs::path configDir;
    fs::path logDir;
};

/// The working directory and its configuration, log, report and neutral
/// directories.
bool makeLayout(TWdirCreation& run) {
    const log4cxx::LoggerPtr& logger = run.logger;
    const fs::path& wdir = run.wdir;
    // The directory goes into Lorvane's command line: a quote there would
    // end the operand and turn the rest into redirections of the tool's output.
    if (!acceptCommandLinePath(wdir, logger))
        return false;
    if (!makeLayoutDirectory(wdir, "Working directory cannot be created at: ", logger))
        return false;
    // Before anything is written there: another host translating in it would
    // interleave its files with these.
    if (!run.step.lockWdir(wdir))
        return false;

    std::string configName;
    if (!run.step.configDirName(configName, "Cannot obtain path to the configuration directory: ",
                                zon_common::log4zon::LVL_FATAL))
        return false;
    run.configDir = joinPath(wdir, configName);
    if (!makeLayoutDirectory(
            run.configDir, "Config directory cannot be created in the working directory: ", logger))
        return false;

    std::string logName;
    if (!run.step.logDirName(
            logName, "Cannot obtain path to the log directory: ", zon_common::log4zon::LVL_FATAL))
        return false;
    const fs::path logDir = joinPath(wdir, logName);
    if (!makeLayoutDirectory(logDir,
                             "Log directory cannot be created in the working directory: ", logger))
        return false;
    const fs::path reportDir = joinPath(logDir, REPORTS_DIR);
    if (!makeLayoutDirectory(
            reportDir, "Report directory cannot be created in the working directory: ", logger))
        return false;

    std::string neutralName;
    if (!run.step.neutralDirName(neutralName, "Cannot obtain path to the neutral directory: ",
                                 zon_common::log4zon::LVL_FATAL))
        return false;
    const fs::path neutralDir = joinPath(wdir, neutralName);
    return makeLayoutDirectory(
        neutralDir, "Neutral directory cannot be created in the working directory: ", logger);
}

/// The component's configuration templates, copied into the configuration
/// directory.
bool copyTemplates(TWdirCreation& run) {
    const log4cxx::LoggerPtr& logger = run.logger;
    const fs::path templates = joinPath(toPath(run.host.componentHome), TEMPLATES_DIR);
    boost::system::error_code error;
    if (!fs::is_directory(templates, error)) {
        LOG4CXX_FATAL(logger,
                      "Template configuration directory does not exist: " << quoted(templates));
        return false;
    }
    const fs::path templateFiles = joinPath(templates, ALL_FILES);
    fs::path failedAt;
    const int result = NOrb2RukHelpers::copyFiles(templateFiles, run.configDir, &failedAt);
    if (result != 0) {
        LOG4CXX_FATAL(logger, "Cannot copy configuration files from: "
                                  << quoted(templateFiles) << " to: " << quoted(run.configDir)
                                  << ". Not copied: " << quoted(failedAt) << ". "
                                  << NPlatform::formatSystemError(result, true));
        return false;
    }
    return true;
}

/// The seed library, made by Lorvane; its logs go to the log directory as
/// the host names it now.
bool createSeedLibrary(TWdirCreation& run) {
    const TPlatformServices& host = run.host;
    const log4cxx::LoggerPtr& logger = run.logger;
    const fs::path& wdir = run.wdir;
    std::string logName;
    if (!run.step.logDirName(logName, "Cannot obtain path to the log directory: "))
        return false;
    run.logDir = joinPath(wdir, logName);

    const fs::path tool = joinPath(getZonInstallBin(host), LORVANE_TOOL);
    const fs::path toolLog = joinPath(run.logDir, LORVANE_LOG);
    const fs::path internalLog = joinPath(run.logDir, LORVANE_INTERNAL_LOG);
    const fs::path seedDir = joinPath(wdir, SEED_LIBRARY_DIR);
    const fs::path indexFile = joinPath(seedDir, LIBRARY_INDEX_FILE);

    if (!NOrb2RukHelpers::createDirectory(seedDir, logger)) {
        LOG4CXX_FATAL(logger, "Seed library directory cannot be created at: " << quoted(wdir));
        return false;
    }

    for (const fs::path& path : {tool, indexFile, internalLog, toolLog})
        if (!acceptCommandLinePath(path, logger))
            return false;

    NMisc::CRunProgram starter(logger);
    CCommandLine command(CCommandLine::CMD);
    command.operand(tool, CCommandLine::WINDOWS_PATH)
        .text(" -CreateSeed")
        .text(" -qycpath=")
        .operand(indexFile, CCommandLine::UNIX_PATH)
        .text(" -log=")
        .operand(internalLog, CCommandLine::UNIX_PATH)
        .text(" > ")
        .operand(toolLog, CCommandLine::WINDOWS_PATH)
        .text(" 2>>&1");
    if (command.refused()) {
        acceptCommandLinePath(command.refusedValue(), logger);
        return false;
    }
    if (!starter.runProgram(command.line(), true, NMisc::CREATE_NO_WINDOW)) {
        LOG4CXX_ERROR(logger,
                      "Cannot create seed library at: " << NPlatform::nativeString(seedDir));
        return false;
    }
    if (starter.exitCode != 0)
        LOG4CXX_WARN(logger, "Lorvane found problem(s) during creating seed CL: "
                                 << NPlatform::nativeString(seedDir)
                                 << ". Returned code: " << starter.exitCode);
    return true;
}

/// The seed library's configuration and its VALUE_ORB property.
bool configureSeedLibrary(TWdirCreation& run) {
    const log4cxx::LoggerPtr& logger = run.logger;
    const fs::path seedDir = joinPath(run.wdir, SEED_LIBRARY_DIR);
    const fs::path configFile = joinPath(seedDir, LIBRARY_CONFIG_FILE);
    boost::system::error_code error;
    if (!NPlatform::writeFileReplacing(configFile, LIBRARY_CONFIG_TEXT, nullptr, &error)) {
        LOG4CXX_ERROR(logger, "Cannot open Library.cfg file for writing: '"
                                  << toWindowsPath(configFile.string(), true, false) << "'. "
                                  << NPlatform::formatSystemError(error, true));
        return false;
    }
    return NOrb2RukHelpers::addValueOrbProperty(joinPath(seedDir, PROPERTY_FILE), logger);
}

}  // namespace

bool CreateWDir(const std::string& workingDirectory) {
    CStep step;
    if (!step.startInitialization())
        return false;
    const log4cxx::LoggerPtr& logger = step.translation();

    TWdirCreation run(step, toPath(workingDirectory));
    LOG4CXX_INFO(logger, "Creating working directory at: " << NPlatform::nativeString(run.wdir));
    if (!makeLayout(run) || !copyTemplates(run) || !createSeedLibrary(run) ||
        !configureSeedLibrary(run))
        return false;

    LOG4CXX_INFO(
        logger, "Working directory successfully created at: " << NPlatform::nativeString(run.wdir));
    return true;
}

}  // namespace NComponent
