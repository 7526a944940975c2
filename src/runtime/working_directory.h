/// The working directory of a translation: its layout, the configuration
/// templates copied into it, and the seed Rodeziz Avazere made by Lorvane.
#pragma once

#include "platform/log_message.h"
#include "runtime/layout.h"

#include <boost/filesystem/path.hpp>

#include <string>

namespace NComponent {

/// The Lorvane tool, which makes the seed library, with the two logs that
/// every run of it writes in the log directory.
extern const char* const LORVANE_TOOL;          // "lorvane.exe"
extern const char* const LORVANE_LOG;           // "lorvane.log"
extern const char* const LORVANE_INTERNAL_LOG;  // "lorvane_int.log"

/// Lua `create_wdir`: lays out the working directory, copies the templates of
/// the component home into its configuration directory and makes the seed
/// library. Every message goes to the host's initialization logger.
bool CreateWDir(const std::string& workingDirectory);

}  // namespace NComponent

namespace NOrb2RukHelpers {

/// True when `directory` is a directory or could be made (with its parents).
bool createDirectory(const boost::filesystem::path& directory, const log4cxx::LoggerPtr& logger);

/// Copies into the directory `destination` (made when missing):
/// - for a source whose last element holds a wildcard ("*", "?"), every
///   matching entry of its directory ("*.*" matches names without a dot too),
///   directories with everything below them;
/// - for a directory, everything below it, so that the destination ends up
///   holding the same tree;
/// - for a file, that file (to `destination` itself when it is not a
///   directory).
/// Existing files are overwritten, each through a temporary file renamed over
/// it, so that a copy that fails keeps the older file; a copy has the
/// permissions a new file gets. An entry is never copied onto itself, nor a
/// directory into itself; an entry that is neither a file nor a directory (a
/// FIFO, a device, a link to nothing) cannot be copied. 0 on success,
/// otherwise the system's error number (never 0), with `failedAt`, when
/// given, naming the entry the copy stopped at. Logs nothing.
int copyFiles(const boost::filesystem::path& source, const boost::filesystem::path& destination,
              boost::filesystem::path* failedAt = nullptr);

/// Adds the VALUE_ORB text property to a Rodeziz Avazere property file under
/// the lowest free number of its ranges, before the first definition with a
/// higher number. The file is replaced only once the new text is complete.
bool addValueOrbProperty(const boost::filesystem::path& propertyFile,
                         const log4cxx::LoggerPtr& logger);

}  // namespace NOrb2RukHelpers
