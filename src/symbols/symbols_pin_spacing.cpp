#include "symbols/symbols_pin_spacing.h"

#include "library/neutral_symbol.h"
#include "runtime/misc.h"
#include "runtime/step.h"
#include "symbols/symbols_config.h"
#include "symbols/symbols_names.h"
#include "symbols/symbols_partition_files.h"

#include <boost/filesystem/operations.hpp>

#include <map>
#include <vector>

namespace NComponent {

namespace {

namespace fs = boost::filesystem;

const char* const STEP_NAME = "Reporting symbol pin spacing map";
const char* const REPORT_FILE = "symbol_pin_spacing_report.txt";
const char* const REPORTS_DIR = "reports";

}  // namespace

bool reportSymbolPinSpacingMap() {
    CStep step;
    if (!step.start() || !step.requireWdir() || !step.requireLibLoc())
        return false;
    step.open();

    const TPlatformServices& host = step.host();
    const fs::path wdir = toPath(getWdir(host));
    const std::string configName = getConfigDir(host);
    if (configName.empty()) {
        step.error("Reporting symbol pin spacing map: cannot obtain path to the configuration "
                   "directory.");
        return false;
    }
    std::string logName, neutralName;
    if (!host.request("get log", nullptr, &logName)) {
        step.error("Reporting symbol pin spacing map: cannot obtain path to the log directory.");
        return false;
    }
    if (!host.request("get neutral", nullptr, &neutralName)) {
        step.error("Reporting symbol pin spacing map: cannot obtain path to the neutral directory: ");
        return false;
    }
    const fs::path configDir = joinPath(wdir, configName);
    const fs::path logDir = joinPath(wdir, logName);
    const fs::path neutralDir = joinPath(wdir, neutralName);

    const fs::path listsDir = getSymbolListsDir(neutralDir);
    boost::system::error_code statusError;
    if (!fs::is_directory(listsDir, statusError)) {
        ORB_STEP_ERROR(step, "Reporting symbol pin spacing map: cannot find symbol lists directory: "
                                 << nativeString(listsDir));
        return false;
    }
    int start = 0, stop = 0, depth = 0;
    std::list<NConfig::NSymbol::TPartitionData> partitions;
    if (!NOrb2RukHelpers::readSymbolConfigurationData(
            joinPath(configDir, NConfig::NSymbol::SYMBOL_DATA_FILE), start, stop, depth,
            &partitions))
        return false;

    // "<pin spacing> <unit>" to "<directory>\t<name>" lines in visiting order.
    std::map<std::string, std::vector<std::string>> groups;
    const fs::path symbolsRoot = getSymbolsPartName(neutralDir, depth);
    forEachPartitionList(
        step, listsDir, getPartitionRenames(partitions), STEP_NAME,
        [&](const std::string&, const std::string&, const zon_common::symbol::CSymbolList& list) {
            for (const zon_common::symbol::CSymbolEntry& entry : list) {
                const std::string directory = entry.getDirectory();
                const std::string name = entry.getName();
                const fs::path neutral = getNeutralSymbolFile(symbolsRoot, depth, directory, name);
                if (!isRegularFile(neutral)) {
                    ORB_STEP_WARN(step, "Reporting symbol pin spacing map: following file "
                                        "referenced by symbol list file does not exist: "
                                            << nativeString(neutral));
                    continue;
                }
                zon_common::COrb2rukSymbolNeutralHandler symbol;
                if (!symbol.parse(neutral)) {
                    ORB_STEP_WARN(step, "Reporting symbol pin spacing map: problem during parsing "
                                        "neutral symbol file: "
                                            << nativeString(neutral));
                    continue;
                }
                groups[symbol.getPinSpacing() + " " + symbol.getUnitName()].push_back(
                    directory + "\t" + name);
            }
            return true;
        });

    const fs::path report = joinPath(joinPath(logDir, REPORTS_DIR), REPORT_FILE);
    bool opened = false;
    const bool written = writeFileReplacing(report, [&](std::ostream& out) {
        opened = true;
        for (const auto& group : groups) {
            out << "Pin spacing: \"" << group.first << "\" - " << group.second.size()
                << " instances\n";
            for (const std::string& member : group.second)
                out << member << "\n";
            out << "\n";
        }
        return static_cast<bool>(out);
    });
    if (!opened) {
        ORB_STEP_ERROR(step, "Reporting symbol pin spacing map: cannot open report file for writing:"
                                 << nativeString(report));
        return false;
    }
    if (!written) {
        ORB_STEP_ERROR(step, "Reporting symbol pin spacing map: cannot write report file: "
                                 << nativeString(report));
        return false;
    }
    return true;
}

}  // namespace NComponent
