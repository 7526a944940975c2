#include "symbols/symbols_default_config.h"

#include "library/config_symbol.h"
#include "runtime/misc.h"
#include "runtime/step.h"
#include "symbols/symbols_config.h"
#include "symbols/symbols_depth.h"
#include "symbols/symbols_source.h"

#include <boost/filesystem/operations.hpp>

namespace fs = boost::filesystem;

namespace NComponent {

bool saveDefaultSymbolConfig(const std::string& libraryName, const std::string& locationMapFile,
                             const std::string& libraryRoot) {
    const std::string prefix = "Saving symbols configuration file";
    CStep step;
    if (!step.start() || !step.requireWdir() || !step.requireLibLoc())
        return false;
    step.open();
    step.debugPrivate(prefix + ".");

    const std::string configDir = getConfigDir(step.host());
    if (configDir.empty()) {
        step.error(prefix +
                   ": cannot obtain path to the configuration "
                   "directory.");
        return false;
    }
    std::string neutralDir;
    if (!step.neutralDirName(neutralDir, prefix + ": cannot obtain path "
                                                  "to the neutral directory: "))
        return false;
    const std::string compsDir =
        NOrb2RukHelpers::getCompsDir(libraryName, locationMapFile, libraryRoot);
    if (compsDir.empty() || !NPlatform::isDirectoryPath(toPath(compsDir)))
        return false;
    zon_common::symbol::CSymbolList list(&step.logger());
    if (!NOrb2RukHelpers::buildSymbolListAux(list, libraryName, locationMapFile, libraryRoot)) {
        step.error(prefix + ": cannot merge symbol lists");
        return false;
    }
    // Counted on the directory as the symbol paths hold it (absolute and
    // normal, one slash between pieces, none at the end), so that the level
    // names the piece of the components directory whatever separators,
    // "." or ".." elements the location map put in it, or however relative.
    const int level = NOrb2RukHelpers::countDirectoryLevel(withSingleSeparators(
        toUnquotedUnixPath(
            NPlatform::nativeString(NOrb2RukHelpers::normalSymbolRoot(toPath(compsDir)))),
        true));
    const int depth = NOrb2RukHelpers::findUniqueSymbolPathDepth(list);

    NConfig::NSymbol::CSymbolData document;
    document.setLogger(step.privateLog());
    document.createEmpty();
    document.setStart(level);
    document.setStop(level);
    document.setDepth(depth);
    document.setDefault("file", NConfig::NSymbol::SYMBOL_DATA_MAPPING_FILE);
    document.setDefault("id", "default");
    const fs::path file = getSymbolDataFile(getWdir(step.host()), configDir);
    if (!document.write(file)) {
        ORB_STEP_ERROR(
            step, prefix << ": cannot open file for writing: " << NPlatform::nativeString(file));
        return false;
    }
    return true;
}

}  // namespace NComponent
