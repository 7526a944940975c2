/*
 * Parses library definition files into named, typed blocks of entries, and works out from one
 * block which directories hold components, geometries and catalogs. The parser keeps going over
 * lines it cannot use. The evaluation reads the location map and the definition file, picks a
 * block by name, sorts its entries by option into three sets of paths and derives one common
 * directory from each set. A table of member pointers lets the same loops serve the three kinds.
 * The dump flag adds log output and leaves the results unchanged.
 */
#include "library/orb_library_cfg.h"

#include "runtime/misc.h"

#include <boost/filesystem/operations.hpp>
#include <boost/regex.hpp>

#include <algorithm>
#include <cctype>
#include <climits>

namespace fs = boost::filesystem;
using zon_common::log4zon::ILogger;
using zon_common::log4zon::LVL_DEBUG;
using zon_common::log4zon::LVL_ERROR;
using zon_common::log4zon::LVL_INFO;
using zon_common::log4zon::LVL_WARN;

namespace NOrb2RukHelpers {

const std::string ORB_LIBRARY_DEFINITION_FILE_NAME = "orb_library_definition.library_definition";

namespace {

// Blanks, tabs, line ends, vertical tabs and form feeds do not count at the
// ends of a definition file line.
const std::string DEFINITION_SPACE = " \t\r\n\v\f";

// source "My Library" {
const boost::regex HEADER_PATTERN("(source|development|released|sandbox)\\s+\"(.+)\"(.*)",
                                  boost::regex::perl | boost::regex::icase);
// <index label> <path to data> -option ...
const boost::regex ENTRY_PATTERN("(\".*\"|\\S+)\\s+(\".*\"|\\S+)(.*)");
// -option rest
const boost::regex OPTION_PATTERN("-(\\S+)(.*)");

/// Both ends trimmed; a text of white space only becomes empty.
std::string trimSpace(const std::string& text) {
    const std::string::size_type first = text.find_first_not_of(DEFINITION_SPACE);
    if (first == std::string::npos)
        return std::string();
    const std::string::size_type last = text.find_last_not_of(DEFINITION_SPACE);
    return text.substr(first, last - first + 1);
}

bool beginsWith(const std::string& text, char c) { return !text.empty() && text[0] == c; }

}  // namespace

// Each double quote flips the state, so the // in "a//b" stays while one after the closing quote
// cuts the line. After an unpaired quote the rest of the line counts as quoted and is kept.
std::string stripLineComment(std::string line) {
    bool insideQuotes = false;
    for (std::string::size_type i = 0; i < line.size(); ++i) {
        if (line[i] == '"')
            insideQuotes = !insideQuotes;
        else if (!insideQuotes && line.compare(i, 2, "//") == 0)
            return line.substr(0, i);
    }
    return line;
}

void parseORBLibraryDefinition(TORBLibraryDefinitionFileLibraries& libraries,
                               const std::vector<std::string>& lines, bool dump, ILogger& logger) {
    // libraryOpen is set by a header line and cleared by the closing bracket. braceSeen tells that
    // the opening bracket has been found, on the header line or a later one. entrySeen tells that
    // current has at least one entry, which the option loop relies on.
    bool libraryOpen = false;
    bool braceSeen = false;
    bool entrySeen = false;
    TORBLibraryDefinitionFileLibrary current;
    unsigned long lineNumber = 0;

    for (const std::string& fileLine : lines) {
        ++lineNumber;
        // The text before a comment is not trimmed again: it may end in blanks.
        std::string line = stripLineComment(trimSpace(fileLine));
        if (line.empty())
            continue;

        boost::smatch match;
        // Tested before the flags, so a header counts in any state. In the line source "My
        // Library" { the type is source, the name is My Library, and the rest starts with the
        // bracket once trimmed. The keyword may be in any case, and type keeps the file's
        // spelling.
        if (boost::regex_match(line, match, HEADER_PATTERN)) {
            // A header inside a block that never closed drops that block
            // silently; stored files may rely on a later block replacing it.
            current = TORBLibraryDefinitionFileLibrary();
            current.type = match[1].str();
            current.name = match[2].str();
            libraryOpen = true;
            braceSeen = beginsWith(trimSpace(match[3].str()), '{');
            entrySeen = false;
            continue;
        }
        if (!libraryOpen) {
            if (dump)
                logger(LVL_WARN, "ORB library definition file: unknown entry - skipping line #" +
                                     std::to_string(lineNumber) + ": " + line);
            continue;
        }
        if (!braceSeen) {
            if (!beginsWith(line, '{')) {
                if (dump)
                    logger(LVL_WARN,
                           "ORB library definition file: opening bracket not found for "
                           "library: " +
                               current.name + "; still looking for it and skipping line #" +
                               std::to_string(lineNumber) + ": " + line);
                continue;
            }
            braceSeen = true;
            // The rest of the line goes on to the entry test, so the first entry may follow the
            // bracket directly.
            line.erase(0, 1);
        }

        // For "lib1 $LIB/parts -tvx_component" the label is lib1, the path is $LIB/parts and the
        // rest holds the option. A single word such as -tvx_geom or } does not match; once there
        // is an entry it goes on to the tests below, so an option can stand on its own line under
        // its entry.
        if (boost::regex_match(line, match, ENTRY_PATTERN)) {
            TORBLibraryDefinitionFileEntry entry;
            entry.indexLabel = match[1].str();
            entry.pathToData = match[2].str();
            current.entries.push_back(entry);
            entrySeen = true;
            // match refers to positions in line, so label and path must be copied before line is
            // replaced.
            line = match[3].str();
        } else if (!entrySeen) {
            if (dump)
                logger(LVL_WARN, "ORB library definition file: invalid entry found in library: " +
                                     current.name +
                                     "; still looking for first entry in the definition block, "
                                     "skipping line #" +
                                     std::to_string(lineNumber) + ": " + line);
            continue;
        }

        line = trimSpace(line);
        // Each round takes one option off the front, at least two characters, so the loop ends.
        // "-tvx_component -tvx_geom }" adds two options and leaves "}" for the bracket test.
        while (boost::regex_match(line, match, OPTION_PATTERN)) {
            current.entries.back().options.insert(match[1].str());
            line = trimSpace(match[2].str());
        }
        if (beginsWith(line, '}')) {
            libraries.push_back(current);
            libraryOpen = false;
            braceSeen = false;
            entrySeen = false;
        }
        // Any other text left on the line is ignored.
    }

    // A file that ends inside a block still yields that block; dump only decides whether this is
    // logged.
    if (libraryOpen) {
        libraries.push_back(current);
        if (dump)
            logger(LVL_WARN,
                   "ORB library definition file: closing bracket not found for last "
                   "library definition. Assume it should be there.");
    }
}

void dumpORBLibraryDefinition(const TORBLibraryDefinitionFileLibraries& libraries,
                              const fs::path& file, ILogger& logger) {
    logger(LVL_DEBUG,
           "Dumping parsed content of library definition file: " + NPlatform::nativeString(file));
    for (const TORBLibraryDefinitionFileLibrary& library : libraries) {
        logger(LVL_DEBUG, "**Library name: '" + library.name + "' library type: " + library.type);
        for (const TORBLibraryDefinitionFileEntry& entry : library.entries) {
            logger(LVL_DEBUG,
                   "    Index label: '" + entry.indexLabel + "' path to data: " + entry.pathToData);
            for (const std::string& option : entry.options)
                logger(LVL_DEBUG, "      : " + option);
        }
        logger(LVL_DEBUG, "");
    }
}

bool readORBLibraryDefinition(TORBLibraryDefinitionFileLibraries& libraries, const fs::path& file,
                              bool dump, ILogger& logger) {
    if (dump)
        logger(LVL_INFO, "Reading ORB library definition file: " + NPlatform::nativeString(file));
    std::vector<std::string> lines;
    if (!NComponent::readLines(file, lines)) {
        logger(LVL_ERROR, "ORB library definition file: cannot read the file: " +
                              NPlatform::nativeString(file));
        return false;
    }
    parseORBLibraryDefinition(libraries, lines, dump, logger);
    // libraries is added to and not cleared, so the dump also lists blocks it held before the
    // call.
    if (dump)
        dumpORBLibraryDefinition(libraries, file, logger);
    return true;
}

// ---- evaluation ----------------------------------------------------------

namespace {

/// The three kinds of directory an entry may be marked with.
struct TKind {
    const char* option;  // the entry option that marks it
    const char* plural;  // the word of the messages
    std::set<std::string> TORBLibrary::*hardPaths;
    std::string TORBLibrary::*commonPath;
};

// The loops of evaluateORBLibrary run over this table, but dumpEvaluation names the members
// itself, so a new kind has to be added in both places.
const TKind KINDS[] = {
    {"tvx_component", "components", &TORBLibrary::componentHardPaths,
     &TORBLibrary::componentCommonPath},
    {"tvx_geom", "geometries", &TORBLibrary::geomHardPaths, &TORBLibrary::geomCommonPath},
    {"tvx_catalog", "catalogs", &TORBLibrary::catalogHardPaths, &TORBLibrary::catalogCommonPath},
};

const boost::regex PATH_SEPARATOR("/");

/// Backslashes to "/". Paths to data and directories that hold blanks or
/// other quoting characters must still resolve and compare, so this is the
/// plain form, never the quoted one of the command lines.
std::string toForwardSlashes(const std::string& path) {
    return NComponent::toUnixPathQuoted(path, false);
}

void dumpEvaluation(const TORBLibrary& library, const fs::path& definitionFile, ILogger& logger) {
    logger(LVL_DEBUG, "Dumping evaluated content of library definition file: " +
                          NPlatform::nativeString(definitionFile));
    const auto dumpSet = [&logger](const char* title, const std::set<std::string>& paths) {
        logger(LVL_DEBUG, title);
        for (const std::string& path : paths)
            logger(LVL_DEBUG, "    " + path);
    };
    dumpSet("  Component hard path list:", library.componentHardPaths);
    dumpSet("  Geom hard path list:", library.geomHardPaths);
    dumpSet("  Catalog hard path list:", library.catalogHardPaths);
    logger(LVL_DEBUG, "  Component common path: " + library.componentCommonPath);
    logger(LVL_DEBUG, "  Geom common path: " + library.geomCommonPath);
    logger(LVL_DEBUG, "  Catalog common path: " + library.catalogCommonPath);
}

}  // namespace

// Replaces the first part of the path by a hard pathname: with $LIB mapped to /data/lib,
// $LIB/parts/a splits into $LIB and /parts/a and becomes /data/lib/parts/a. The label must match
// exactly, case included. Blocks without pathnames are passed over; the first matching block that
// has one supplies its first pathname. The result is empty when nothing matches.
std::string resolveLocationMapPath(const NComponent::KormGeneral::TLocationMap& locationMap,
                                   const std::string& path) {
    const std::string generic = toForwardSlashes(path);
    const std::string::size_type slash = generic.find('/');
    const std::string label = generic.substr(0, slash);
    const std::string rest = slash == std::string::npos ? std::string() : generic.substr(slash);
    for (const auto& entry : locationMap)
        if (entry.first == label && !entry.second.empty())
            return entry.second.front() + rest;
    return std::string();
}

std::string toLowerCopy(std::string text) {
    // tolower needs a value in the range of unsigned char, and a plain char may be negative.
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Finds the leading path parts that all paths share. Whole parts are compared with case ignored,
// and the spelling comes from the first path in set order. For d:/Lib/comp and d:/lib/geom the
// result is d:/Lib; for d:/lib1 and d:/lib2 it is d:, since a part cannot match halfway. A single
// path comes back whole, with forward slashes.
std::string getCommonPath(const std::set<std::string>& paths) {
    if (paths.empty())
        return std::string();
    if (paths.size() == 1)
        return toForwardSlashes(*paths.begin());

    auto it = paths.begin();
    const std::vector<std::string> reference =
        NMisc::splitByRegex(toForwardSlashes(*it), PATH_SEPARATOR);
    std::vector<std::string> lowerReference;
    for (const std::string& piece : reference)
        lowerReference.push_back(toLowerCopy(piece));

    // Starts as an upper bound. With two or more paths the loop runs at least once and brings it
    // down to the size of reference or less, which keeps the indexing below in range.
    std::size_t count = INT_MAX;
    for (++it; it != paths.end(); ++it) {
        const std::vector<std::string> pieces =
            NMisc::splitByRegex(toForwardSlashes(*it), PATH_SEPARATOR);
        const std::size_t n = std::min(reference.size(), pieces.size());
        std::size_t same = 0;
        while (same < n && lowerReference[same] == toLowerCopy(pieces[same]))
            ++same;
        count = std::min(count, same);
    }
    if (count == 0)
        return std::string();
    std::string result = reference[0];
    for (std::size_t i = 1; i < count; ++i)
        result += "/" + reference[i];
    return result;
}

// Fails only when a file cannot be read or the name is not found; missing directories and empty
// common paths still count as success. Paths already in library are kept and take part in the
// common paths.
bool evaluateORBLibrary(TORBLibrary& library, const fs::path& locationMapFile,
                        const fs::path& definitionFile, const std::string& libraryName, bool dump,
                        const fs::path& libraryRoot, ILogger& logger) {
    if (dump)
        logger(LVL_INFO, "Evaluating ORB library: " + libraryName +
                             " defined in: " + definitionFile.generic_string());

    NComponent::KormGeneral::TLocationMap locationMap;
    if (!NComponent::KormGeneral::readLocationMap(locationMap, locationMapFile, false, logger)) {
        logger(LVL_ERROR,
               "Errors found while reading location map file: " + locationMapFile.generic_string());
        return false;
    }

    TORBLibraryDefinitionFileLibraries libraries;
    if (!readORBLibraryDefinition(libraries, definitionFile, false, logger)) {
        logger(LVL_ERROR,
               "Evaluating ORB Library: errors found while reading ORB library "
               "definition file: " +
                   definitionFile.generic_string());
        return false;
    }

    // The name must match exactly, case included; of several blocks with one name the first is
    // used.
    const auto found = std::find_if(libraries.begin(), libraries.end(),
                                    [&libraryName](const TORBLibraryDefinitionFileLibrary& l) {
                                        return l.name == libraryName;
                                    });
    if (found == libraries.end()) {
        logger(LVL_ERROR, "Evaluating ORB Library: library not found: " + libraryName);
        return false;
    }

    for (const TORBLibraryDefinitionFileEntry& entry : found->entries) {
        for (const TKind& kind : KINDS) {
            if (!NMisc::contains(entry.options, kind.option))
                continue;
            const fs::path directory =
                NComponent::toPath(resolveLocationMapPath(locationMap, entry.pathToData));
            // A path to data that cannot even be examined (a name too long,
            // a link loop) is one that does not exist: a line never throws.
            boost::system::error_code error;
            // A path that no soft prefix resolves is empty here and thus no directory. The set
            // keeps the path as the entry has it, soft prefix included. The parentheses are needed
            // because a member call binds tighter than .* does.
            if (fs::is_directory(directory, error))
                (library.*kind.hardPaths).insert(entry.pathToData);
            else if (dump)
                logger(LVL_WARN, std::string("Evaluating ORB Library: following paths to ") +
                                     kind.plural +
                                     " directory does not exist hence will not be processed: " +
                                     entry.pathToData);
        }
    }

    for (const TKind& kind : KINDS) {
        // The hard path sets hold unresolved paths, so these are resolved again before they are
        // compared. Entries that resolve to the same text merge, and a single one gives its full
        // directory as the common path.
        std::set<std::string> resolved;
        for (const std::string& path : library.*kind.hardPaths)
            resolved.insert(resolveLocationMapPath(locationMap, path));
        library.*kind.commonPath = getCommonPath(resolved);
    }

    // What follows only writes to the log.
    if (!dump)
        return true;

    for (const TKind& kind : KINDS)
        if ((library.*kind.commonPath).empty())
            logger(LVL_WARN, std::string("Evaluating ORB Library: invalid (empty) common ") +
                                 kind.plural + " directory.");

    for (const TKind& kind : KINDS) {
        // A directory under the root shares the whole root with it: d:/lib/comp and d:/lib give
        // d:/lib, which equals the root. d:/other and d:/lib give d:, which differs and is
        // reported.
        const std::set<std::string> both = {library.*kind.commonPath,
                                            NPlatform::nativeString(libraryRoot)};
        if (NComponent::toPath(getCommonPath(both)) != libraryRoot)
            logger(LVL_WARN, std::string("Evaluating ORB Library: ") + kind.plural +
                                 " directory does not lie underneath the ORB Library Root.");
    }

    dumpEvaluation(library, definitionFile, logger);
    return true;
}

}  // namespace NOrb2RukHelpers
