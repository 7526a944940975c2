/// The target Rodeziz Avazere: the seed copy put in place, its PDB, symbol and
/// cell partitions made by Lorvane, and the library unit setting.
#pragma once

#include <boost/filesystem/path.hpp>

#include <string>

namespace NOrb2RukHelpers {

/// One Lorvane run that adds the partition `partitionName` of the type
/// "cell", "symbol" or "pdb" to the library of `indexFile`. The name reaches
/// the tool as one word: it goes on the command line as it stands unless it
/// would not stay one word there; one that comes quoted as a whole (as
/// `cellPartitionName` gives it) is written in the quoted forward-slash form.
/// True when the tool ran to its end, whatever its exit code.
bool createCLPartition(const boost::filesystem::path& indexFile, const std::string& partitionName,
                       const std::string& partitionType);

/// One Lorvane run that adds every partition named in `listFile` (one a
/// line). True when the tool ran to its end, whatever its exit code.
bool createCLPartitionsFromFile(const boost::filesystem::path& indexFile,
                                const boost::filesystem::path& listFile,
                                const std::string& partitionType);

/// The partition name of a geometry container directory: the forward-slash
/// form (quoted when it holds one of " ;#&()'=") with "/" turned into "_".
std::string cellPartitionName(const std::string& containerDirectory);

}  // namespace NOrb2RukHelpers

namespace NComponent {

/// prepare_target_cl(): copies wdir/"seed_library" to wdir/"Library" unless
/// its index file "Library.qyc" is there already.
bool prepareTargetCL();

/// add_pdb_partitions(): one PDB partition per line of "catalog.list".
bool addPDBPartitions();

/// add_symbol_partitions(): one symbol partition per line of "sym_partitions.caf".
bool addSymbolPartitions();

/// add_cell_partitions(unused): one cell partition per geometry container of
/// every technology of the technology list.
bool addCellPartitions(const std::string& unused);

/// get_lib_unit(): the host setting "krl design unit".
std::string GetLibraryUnit();

/// set_lib_unit(unit): stores the unit unchanged as "krl design unit".
void SetLibraryUnit(const std::string& unit);

}  // namespace NComponent
