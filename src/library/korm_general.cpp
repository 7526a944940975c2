/*
 * Reads a location map file line by line and gathers its soft prefixes with the pathnames that
 * follow them. Both readers pass each line through the same classifier and hold the current block
 * in local variables, storing it once the next prefix line or the end of the file shows that it is
 * complete. One keeps each block with its pathnames, the other a single value per prefix. Both add
 * to the caller's container without clearing it.
 */
#include "library/korm_general.h"

#include "runtime/misc.h"

#include <boost/filesystem/operations.hpp>
#include <boost/regex.hpp>

namespace fs = boost::filesystem;
using zon_common::log4zon::ILogger;

namespace NComponent {

namespace {

// What isspace() of the "C" locale takes for white space.
const std::string LOCATION_MAP_SPACE = " \t\n\v\f\r";

// TVX_LOCATION_MAP_1 force
const boost::regex HEADER_PATTERN("TVX_LOCATION_MAP_\\d+(?:\\s+force)?.*");
// $PREFIX anything (a pathname on the prefix line is not read)
const boost::regex PREFIX_PATTERN("(\\$\\S+).*");

enum class ELineKind { SKIPPED, PREFIX, PATHNAME };

/// Trims the line in place and tells what it is; for a prefix line `prefix`
/// receives the prefix.
ELineKind classifyLine(std::string& line, std::string& prefix) {
    line = trim(line, true, true, LOCATION_MAP_SPACE);
    // Tests the content rather than the length, so a blank line is caught whether or not trimming
    // left it empty; past this point line[0] exists.
    if (line.find_first_not_of(LOCATION_MAP_SPACE) == std::string::npos)
        return ELineKind::SKIPPED;
    if (line[0] == '#')
        return ELineKind::SKIPPED;
    if (boost::regex_match(line, HEADER_PATTERN))
        return ELineKind::SKIPPED;
    // From "$LIB /data/lib" the prefix is "$LIB" and the rest is dropped. A lone "$", or one
    // followed by a blank, does not match and counts as a pathname.
    boost::smatch match;
    if (boost::regex_match(line, match, PREFIX_PATTERN)) {
        prefix = match[1].str();
        return ELineKind::PREFIX;
    }
    return ELineKind::PATHNAME;
}

}  // namespace

namespace KormGeneral {

bool readLocationMap(TLocationMap& entries, const fs::path& file, bool verbose, ILogger& logger) {
    if (verbose)
        logger(zon_common::log4zon::LVL_INFO,
               "Reading location map file: " + NPlatform::nativeString(file));

    std::vector<std::string> lines;
    if (!readLines(file, lines)) {
        logger(zon_common::log4zon::LVL_ERROR,
               "Location map file: cannot read the file: " + NPlatform::nativeString(file));
        return false;
    }

    // An empty prefix means that no block is open. It cannot clash with a real one, since a
    // matched prefix has at least two characters.
    TLocationMapEntry pending;
    const auto flushPending = [&]() {
        if (pending.first.empty())
            return;
        entries.push_back(pending);
        if (verbose && pending.second.empty())
            logger(zon_common::log4zon::LVL_INFO,
                   "Location map file: no hard pathnames have been assigned to  the following "
                   "soft prefix: " +
                       pending.first);
    };

    for (std::string line : lines) {
        std::string prefix;
        switch (classifyLine(line, prefix)) {
        case ELineKind::SKIPPED:
            break;
        case ELineKind::PREFIX:
            // The finished block must be stored before pending is overwritten: for the lines $A,
            // /x, /y, $B this stores $A with both pathnames, then $B starts with none.
            flushPending();
            pending = TLocationMapEntry(prefix, {});
            break;
        case ELineKind::PATHNAME:
            if (pending.first.empty()) {
                if (verbose)
                    logger(zon_common::log4zon::LVL_WARN,
                           "Location map file: orphaned hard pathname: " + line);
                break;
            }
            // A place that cannot even be examined (a name too long, a link
            // loop) is reported as missing: a line of the file never throws.
            if (!NPlatform::pathExists(toPath(line)) && verbose)
                logger(
                    zon_common::log4zon::LVL_WARN,
                    "Location map file: for the soft prefix: " + pending.first +
                        " the following hard pathname does not exist in the filesystem: " + line);
            // Stored whether or not it exists; the check above only affects the log.
            pending.second.push_back(line);
            if (verbose && pending.second.size() > 1)
                logger(zon_common::log4zon::LVL_INFO,
                       "Location map file: more than one hard pathname assigned to  the "
                       "following soft prefix: " +
                           pending.first);
            break;
        }
    }
    // No prefix line follows the last block, so it has to be stored here.
    flushPending();
    return true;
}

}  // namespace KormGeneral

bool readLocationMapVariables(TLocationVariableMap& variables, const fs::path& file) {
    std::vector<std::string> lines;
    if (!readLines(file, lines))
        return false;
    std::string currentPrefix;
    std::string currentValue;
    for (std::string line : lines) {
        std::string prefix;
        switch (classifyLine(line, prefix)) {
        case ELineKind::SKIPPED:
            break;
        case ELineKind::PREFIX:
            // For the lines $A, /x, /y, $B the value stored for $A is /y, as each pathname
            // replaces the one before. Clearing the value keeps $B from inheriting it.
            if (!currentPrefix.empty())
                variables[currentPrefix] = currentValue;
            currentPrefix = prefix;
            currentValue.clear();
            break;
        case ELineKind::PATHNAME:
            if (!currentPrefix.empty())
                currentValue = line;
            break;
        }
    }
    if (!currentPrefix.empty())
        variables[currentPrefix] = currentValue;
    return true;
}

}  // namespace NComponent
