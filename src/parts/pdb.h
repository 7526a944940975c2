/// The parts database: the tvx2pdb run per catalog, the report on its
/// outputs and logs, and the import of its JXF files into the target library.
#pragma once

#include "runtime/services.h"

#include <boost/filesystem/path.hpp>

#include <string>

namespace NComponent {

/// The host setting "cell pin name case", trimmed: "none", "lower" or
/// "upper"; any other text counts as "none".
std::string getCellPinNameCase(const TPlatformServices& services);

/// Moves `source` over `target`, replacing a regular file there. False,
/// without a message, on any file-system error (a missing source included).
bool moveFile(const boost::filesystem::path& source, const boost::filesystem::path& target);

/// run_tvx_to_pdb(extraOptions): the neutral catalog of every catalog of
/// "catalog.list" through tvx2pdb into its parts-database JXF file, keeping
/// each run's log. False when the set-up failed.
bool runTvx2pdb(const std::string& extraOptions);

/// verify_tvx2pdb(): writes "verify_pdb.txt" on the outputs and kept logs.
/// False when the report could not be made, and, as verify_catalogs
/// answers, when a catalog name of "catalog.list" was refused or met another
/// catalog's files (the report is written all the same).
bool verifyTvx2pdb();

/// import_pdb_to_qyc(): each catalog's JXF file through jxf2partsdb into a
/// partition file of the target library. False when the set-up failed.
bool importPdbToQyc();

}  // namespace NComponent
