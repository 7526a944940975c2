/// The source library system's location map: soft prefixes with their hard
/// pathnames, read in file order or as a table of one path per prefix.
#pragma once

#include "runtime/log4zon.h"

#include <boost/filesystem/path.hpp>

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace NComponent {

namespace KormGeneral {

/// One block of the file: the soft prefix ("$" included) and its hard
/// pathnames in file order (possibly none). Blocks of the same prefix stay
/// separate entries.
using TLocationMapEntry = std::pair<std::string, std::vector<std::string>>;
using TLocationMap = std::vector<TLocationMapEntry>;

/// Appends every block of the file to `entries`. False only when the file
/// cannot be opened (after "Location map file: cannot read the file: ...");
/// the content is never an error. With `verbose` it reports orphaned,
/// missing and several hard pathnames and prefixes without one.
bool readLocationMap(TLocationMap& entries, const boost::filesystem::path& file, bool verbose,
                     zon_common::log4zon::ILogger& logger);

}  // namespace KormGeneral

/// Soft prefix to the last hard pathname of its last block ("" when that
/// block has none).
using TLocationVariableMap = std::map<std::string, std::string>;

/// Sets one key per prefix of the file; false, without a message, when the
/// file cannot be opened. No existence tests, no logging.
bool readLocationMapVariables(TLocationVariableMap& variables, const boost::filesystem::path& file);

}  // namespace NComponent
