#include "symbols/symbols_depth.h"

#include "runtime/layout.h"
#include "runtime/misc.h"
#include "runtime/step.h"
#include "symbols/symbols_names.h"
#include "symbols/symbols_source.h"

#include <boost/filesystem/operations.hpp>

#include <algorithm>
#include <sstream>
#include <unordered_map>
#include <vector>

namespace fs = boost::filesystem;
using zon_common::symbol::CSymbolList;

namespace NOrb2RukHelpers {

namespace {

/// A symbol as the search sees it: the pieces of its directory split once,
/// so that each level only joins its last pieces.
struct TSearchSymbol {
    std::string directory;
    std::string name;
    std::vector<std::string> pieces;
};

std::string keyAt(const TSearchSymbol& symbol, int level) {
    const std::size_t count = symbol.pieces.size();
    const std::size_t taken = std::min<std::size_t>(level, count);
    std::string key;
    for (std::size_t i = count - taken; i < count; ++i) {
        if (i != count - taken)
            key += '_';
        key += symbol.pieces[i];
    }
    return key + symbol.name;
}

}  // namespace

int findUniqueSymbolPathDepth(std::list<TDepthLevelDuplicates>& levels, const CSymbolList& symbols) {
    std::vector<TSearchSymbol> search;
    search.reserve(symbols.size());
    std::size_t mostPieces = 0;
    for (const zon_common::symbol::CSymbolEntry& entry : symbols) {
        TSearchSymbol symbol{entry.getDirectory(), entry.getName(), {}};
        symbol.pieces = NComponent::splitPathPieces(symbol.directory);
        mostPieces = std::max(mostPieces, symbol.pieces.size());
        search.push_back(std::move(symbol));
    }
    for (int level = 1;; ++level) {
        TDepthLevelDuplicates record;
        record.level = level;
        std::unordered_map<std::string, std::size_t> holders;  // key to its first symbol
        holders.reserve(search.size());
        for (std::size_t i = 0; i < search.size(); ++i) {
            const auto inserted = holders.emplace(keyAt(search[i], level), i);
            if (inserted.second)
                continue;
            ++record.duplicateCount;
            const TSearchSymbol& first = search[inserted.first->second];
            record.duplicates.emplace(search[i].directory, search[i].name);
            record.duplicates.emplace(first.directory, first.name);
        }
        const bool collided = record.duplicateCount != 0;
        levels.push_back(std::move(record));
        // Beyond the longest directory every key stays what it was: a
        // collision left there is one no depth can resolve.
        if (!collided || static_cast<std::size_t>(level) > mostPieces)
            return level;
    }
}

int countDirectoryLevel(const std::string& path) {
    const std::string forward = NComponent::toUnixPathQuoted(path, false);
    int slashes = 0;
    for (std::size_t i = 0; i < forward.size(); ++i) {
        if (forward[i] != '/')
            continue;
        ++slashes;
        if (i + 1 < forward.size() && forward[i + 1] == '/')
            ++i;  // "//" counts once; the next character starts afresh
    }
    return slashes;
}

}  // namespace NOrb2RukHelpers

namespace NComponent {

namespace {

struct TFinderMessages {
    const char* opening;
    const char* noConfig;
    const char* noNeutral;
    const char* noList;
};

const TFinderMessages PATH_DEPTH{
    "Looking for symbol path depth.",
    "Looking for symbol path depth: cannot obtain path to the configuration directory.",
    "Looking for symbol path depth: cannot obtain path to the neutral directory: ",
    "Looking for symbol path depth: cannot merge symbol lists"};
const TFinderMessages MAX_PATH_DEPTH{
    "Looking for symbol max path depth.",
    "Looking for symbol max path depth: cannot obtain path to the configuration directory.",
    "Looking for symbol max path depth: cannot obtain path to the neutral directory: ",
    "Looking for symbol max path depth: cannot merge symbol lists"};

/// The common beginning of both finders, then `measure` over the built
/// symbol list; -1 on every failure.
template <class Measure>
int runFinder(const TFinderMessages& messages, const std::string& libraryName,
              const std::string& locationMapFile, const std::string& libraryRoot,
              Measure measure) {
    CStep step;
    if (!step.start() || !step.requireWdir() || !step.requireLibLoc())
        return -1;
    step.open();
    step.debugPrivate(messages.opening);
    if (getConfigDir(step.host()).empty()) {
        step.error(messages.noConfig);
        return -1;
    }
    std::string neutralDir;
    if (!step.neutralDirName(neutralDir, messages.noNeutral))
        return -1;
    const std::string compsDir =
        NOrb2RukHelpers::getCompsDir(libraryName, locationMapFile, libraryRoot);
    if (compsDir.empty() || !isDirectoryPath(toPath(compsDir)))
        return -1;
    CSymbolList list(&step.logger());
    if (!NOrb2RukHelpers::buildSymbolListAux(list, libraryName, locationMapFile, libraryRoot)) {
        step.error(messages.noList);
        return -1;
    }
    return measure(list);
}

}  // namespace

int findSymbolPathDepth(const std::string& libraryName, const std::string& locationMapFile,
                        const std::string& libraryRoot) {
    return runFinder(PATH_DEPTH, libraryName, locationMapFile, libraryRoot,
                     [](const CSymbolList& list) {
                         std::list<NOrb2RukHelpers::TDepthLevelDuplicates> levels;
                         return NOrb2RukHelpers::findUniqueSymbolPathDepth(levels, list);
                     });
}

int findSymbolMaxPathDepth(const std::string& libraryName, const std::string& locationMapFile,
                           const std::string& libraryRoot) {
    return runFinder(MAX_PATH_DEPTH, libraryName, locationMapFile, libraryRoot,
                     [](const CSymbolList& list) {
                         int deepest = 0;
                         for (const zon_common::symbol::CSymbolEntry& entry : list)
                             deepest = std::max(deepest, NOrb2RukHelpers::countDirectoryLevel(
                                                             entry.getDirectory()));
                         return deepest;
                     });
}

int findSymbolMaxDirectoryLevel(const std::string& libraryName, const std::string& locationMapFile,
                                const std::string& libraryRoot) {
    return findSymbolMaxPathDepth(libraryName, locationMapFile, libraryRoot);
}

bool reportSymbolDuplicatesFromPathDepth(const std::string& libraryName,
                                         const std::string& locationMapFile,
                                         const std::string& libraryRoot) {
    const std::string prefix = "Reporting symbol duplicates from path depth";
    CStep step;
    if (!step.start() || !step.requireWdir() || !step.requireLibLoc())
        return false;
    step.open();
    std::string logDir;
    if (!step.logDirName(logDir, prefix + ": cannot obtain "
                                 "path to the log directory."))
        return false;
    CSymbolList list(&step.logger());
    if (!NOrb2RukHelpers::buildSymbolListAux(list, libraryName, locationMapFile, libraryRoot)) {
        step.error(prefix + ": cannot merge symbol lists");
        return false;
    }
    std::list<NOrb2RukHelpers::TDepthLevelDuplicates> levels;
    NOrb2RukHelpers::findUniqueSymbolPathDepth(levels, list);

    const fs::path reportsDir = joinPath(joinPath(toPath(getWdir(step.host())), logDir), REPORTS_DIR);
    const fs::path file = joinPath(reportsDir, PATH_DEPTH_REPORT);
    const std::string cannotOpen =
        prefix + ": cannot open report file for writing:" +
        nativeString(file);
    // The reports directory belongs to the working directory; without it
    // there is nothing to write into, and the finders need not run.
    if (!isDirectoryPath(reportsDir)) {
        step.error(cannotOpen);
        return false;
    }
    std::ostringstream report;
    report << "Default path depth: " << findSymbolPathDepth(libraryName, locationMapFile, libraryRoot)
           << "\n";
    report << "Maximal path depth: "
           << findSymbolMaxPathDepth(libraryName, locationMapFile, libraryRoot) << "\n";
    report << "\n";
    for (auto level = levels.rbegin(); level != levels.rend(); ++level) {
        report << "Path depth: " << level->level << " - " << level->duplicateCount
               << " duplicates found.\n";
        for (const auto& symbol : level->duplicates)
            report << symbol.first << "\t" << symbol.second << "\n";
        report << "\n";
    }
    // Written through a file beside it and renamed: a report that cannot be
    // written whole fails the step and leaves the previous one in place.
    bool opened = false;
    const bool written = writeFileReplacing(file, [&report, &opened](std::ostream& out) {
        opened = true;
        out << report.str();
        return static_cast<bool>(out);
    });
    if (!written) {
        if (opened)
            ORB_STEP_ERROR(step, prefix << ": cannot write report "
                                 "file: "
                                     << nativeString(file));
        else
            step.error(cannotOpen);
        return false;
    }
    return true;
}

}  // namespace NComponent
