/// The walk over the per-partition symbol list files that the export, its
/// reports and the default data mapping share, and where a symbol's neutral
/// symbol file lies.
#pragma once

#include "library/config_symbol.h"
#include "library/symbol_list.h"
#include "runtime/step.h"

#include <boost/filesystem/path.hpp>

#include <functional>
#include <list>
#include <set>
#include <string>

namespace NComponent {

/// The rename values of the partitions: the names the list files carry.
std::set<std::string> getPartitionRenames(
    const std::list<NConfig::NSymbol::TPartitionData>& partitions);

/// The neutral symbol file of a symbol: `symbolsRoot` (the neutral directory's
/// "symbols_<depth>"), the level name of `directory` for `depth`, and `name`
/// with ".neut".
boost::filesystem::path getNeutralSymbolFile(const boost::filesystem::path& symbolsRoot,
                                             int depth, const std::string& directory,
                                             const std::string& name);

/// Called per readable list file of a listed partition with the partition's
/// name, the file and its entries. Answers false to end the walk.
using TPartitionListVisitor =
    std::function<bool(const std::string& partition, const std::string& file,
                       const zon_common::symbol::CSymbolList& list)>;

/// Visits the files of `listsDir` named "<rename>.sym_list.caf" in the order
/// the directory lists them. A file named after no partition of `renames` is
/// skipped with "<stepName>: following symbol partition is not listed ..."
/// (a warning to the private logger only); one that cannot be read with
/// "<stepName>: cannot read symbol partition file: " and its path. False when
/// the visitor ended the walk.
bool forEachPartitionList(CStep& step, const boost::filesystem::path& listsDir,
                          const std::set<std::string>& renames, const std::string& stepName,
                          const TPartitionListVisitor& visit);

}  // namespace NComponent
