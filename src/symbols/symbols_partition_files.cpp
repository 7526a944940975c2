#include "symbols/symbols_partition_files.h"

#include "library/symbol_list_files.h"
#include "runtime/misc.h"
#include "symbols/symbols_names.h"

namespace NComponent {

namespace {

const char* const SYMBOL_LIST_FILE_PATTERN = ".+\\.sym_list\\.caf";
const char* const NEUTRAL_SYMBOL_EXTENSION = ".neut";

}  // namespace

std::set<std::string> getPartitionRenames(
    const std::list<NConfig::NSymbol::TPartitionData>& partitions) {
    std::set<std::string> renames;
    for (const NConfig::NSymbol::TPartitionData& partition : partitions)
        renames.insert(partition.rename);
    return renames;
}

boost::filesystem::path getNeutralSymbolFile(const boost::filesystem::path& symbolsRoot,
                                             int depth, const std::string& directory,
                                             const std::string& name) {
    return joinPath(joinPath(symbolsRoot, makeNameFromPathLevels(directory, depth)),
                    name + NEUTRAL_SYMBOL_EXTENSION);
}

bool forEachPartitionList(CStep& step, const boost::filesystem::path& listsDir,
                          const std::set<std::string>& renames, const std::string& stepName,
                          const TPartitionListVisitor& visit) {
    for (NMisc::CFilteredDirIterator it(listsDir.string(), SYMBOL_LIST_FILE_PATTERN, false, true);
         !it.atEnd(); ++it) {
        const std::string file = it.getPath();
        const std::string partition = getSymbolListNameFromFile(file);
        if (!renames.count(partition)) {
            LOG4CXX_WARN(step.privateLog(),
                         stepName << ": following symbol partition is not listed in symbol data "
                                     "file so related symbols will not be translated: "
                                  << partition);
            continue;
        }
        zon_common::symbol::CSymbolListFileReader reader(&step.logger());
        if (!reader.getImpl().readFile(file)) {
            ORB_STEP_ERROR(step, stepName << ": cannot read symbol partition file: "
                                          << nativeString(toPath(file)));
            continue;
        }
        if (!visit(partition, file, reader.getList()))
            return false;
    }
    return true;
}

}  // namespace NComponent
