#include "symbols/symbols_config.h"

#include "runtime/misc.h"
#include "runtime/step.h"

#include <boost/filesystem/operations.hpp>

namespace fs = boost::filesystem;
using NComponent::NConfig::NSymbol::CSymbolData;
using NComponent::NConfig::NSymbol::TPartitionData;

namespace {

const char* const CATALOG_SYMBOLS_ONLY = "catalog symbols only";

}  // namespace

namespace NComponent {

fs::path getSymbolDataFile(const std::string& wdir, const std::string& configDir) {
    return joinPath(joinPath(toPath(wdir), configDir), NConfig::NSymbol::SYMBOL_DATA_FILE);
}

// `file` is assigned only on success, so after false it still holds whatever the caller put there.
bool getStepSymbolDataFile(CStep& step, const std::string& stepName, fs::path& file) {
    const std::string configDir = getConfigDir(step.host());
    if (configDir.empty()) {
        step.error(stepName + ": cannot obtain path to the configuration directory.");
        return false;
    }
    file = getSymbolDataFile(getWdir(step.host()), configDir);
    return true;
}

bool parseStepSymbolData(CStep& step, const std::string& stepName, CSymbolData& document,
                         const fs::path& file) {
    // Set before parse() so that the document already has the step's private logger while it
    // reads.
    document.setLogger(step.privateLog());
    if (document.parse(file))
        return true;
    ORB_STEP_ERROR(step, stepName << ": cannot parse file: " << NPlatform::nativeString(file));
    return false;
}

bool getSymbolPathLevels(int& start, int& stop, int& depth) {
    // A call that ends before the file is read answers 0, 0, 0.
    start = stop = depth = 0;
    CStep step;
    if (!step.start() || !step.requireWdir() || !step.requireLibLoc())
        return false;
    step.open();
    step.debugPrivate("Obtaining symbol path levels");
    fs::path file;
    CSymbolData document;
    if (!getStepSymbolDataFile(step, "Obtaining symbol path levels", file) ||
        !parseStepSymbolData(step, "Obtaining symbol path levels", document, file))
        return false;
    // The results are handed over before they are checked: levels read as 2, -1, 3 reach the
    // caller as such, together with false.
    start = document.getStart();
    stop = document.getStop();
    depth = document.getDepth();
    if (start < 0 || stop < 0 || depth < 0) {
        ORB_STEP_ERROR(step,
                       "Obtaining symbol path levels: invalid content of file, or file is "
                       "incomplete: "
                           << NPlatform::nativeString(file));
        return false;
    }
    return true;
}

bool setSymbolPathLevels(int start, int stop, int depth) {
    const std::string prefix = "Setting symbol path levels";
    CStep step;
    if (!step.start() || !step.requireWdir() || !step.requireLibLoc())
        return false;
    step.open();
    step.debugPrivate(prefix);
    fs::path file;
    if (!getStepSymbolDataFile(step, prefix, file))
        return false;
    if (start < 0 || stop < 0 || depth < 0) {
        step.error(prefix + ": all levels should be positive numbers.");
        return false;
    }
    CSymbolData document;
    if (!parseStepSymbolData(step, prefix, document, file))
        return false;
    if (!document.setStart(start) || !document.setStop(stop) || !document.setDepth(depth)) {
        ORB_STEP_ERROR(step,
                       prefix << ": cannot set levels in file: " << NPlatform::nativeString(file));
        return false;
    }
    if (!document.write(file)) {
        ORB_STEP_ERROR(step, prefix << ": cannot save file: " << NPlatform::nativeString(file));
        return false;
    }
    return true;
}

// Needs only the working directory, not the library location, because no symbol data file is
// touched: the flag goes straight to the host.
bool setCatalogSymbolsOnly(bool only) {
    CStep step;
    if (!step.start() || !step.requireWdir())
        return false;
    step.open();
    step.debugPrivate(std::string("Setting catalog symbols only to: ") + (only ? "1" : "0"));
    step.host().setValue(CATALOG_SYMBOLS_ONLY, only ? "1" : "0");
    return true;
}

}  // namespace NComponent

namespace NOrb2RukHelpers {

// Unlike getSymbolPathLevels, this does not reset the levels first: when the step cannot start or
// the file is missing or does not parse, the caller's values stay as they were.
bool readSymbolConfigurationData(const fs::path& file, int& start, int& stop, int& depth,
                                 std::list<TPartitionData>* partitions) {
    const std::string prefix = "Loading symbols configuration file";
    NComponent::CStep step;
    if (!step.start() || !step.requireWdir())
        return false;
    step.open();

    // Only a regular file is opened: a directory of that name is no
    // configuration, and a pipe would hold the step until someone writes.
    if (!NPlatform::isRegularFile(file)) {
        ORB_STEP_ERROR(
            step, prefix << ": symbol data file does not exist: " << NPlatform::nativeString(file));
        return false;
    }
    CSymbolData document;
    document.setLogger(step.privateLog());
    if (!document.parse(file)) {
        ORB_STEP_ERROR(step, prefix << ": cannot parse file: " << NPlatform::nativeString(file));
        return false;
    }
    start = document.getStart();
    stop = document.getStop();
    depth = document.getDepth();
    // Appends without clearing, so a list used for two calls holds the partitions of both; a null
    // pointer skips this and only the levels are read.
    if (partitions)
        for (CSymbolData::iterator it = document.begin(), last = document.end(); it != last; ++it)
            partitions->push_back(*it);
    if (start < 0 || stop < 0 || depth < 0) {
        ORB_STEP_ERROR(step,
                       "Reading symbol configuration data: invalid content of file, or file is "
                       "incomplete: "
                           << NPlatform::nativeString(file));
        return false;
    }
    return true;
}

}  // namespace NOrb2RukHelpers
