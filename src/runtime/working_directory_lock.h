/// One translation per working directory: the lock each host process takes
/// on the working directory it writes into, held until the component is torn
/// down or the process ends.
#pragma once

#include "platform/lock_file.h"
#include "platform/log_message.h"

#include <boost/filesystem/path.hpp>

#include <map>
#include <memory>
#include <utility>

namespace NComponent {

/// The lock file in the working directory: present while a translation
/// writes there, and after a translation that was killed.
extern const char* const WDIR_LOCK_FILE;  // ".orb2ruk.lock"

/// The working directories this process holds, one lock each, so that every
/// later step of the same process goes ahead without locking again.
class CWorkingDirectoryLocks {
public:
    explicit CWorkingDirectoryLocks(
        const NPlatform::TLockSystem& system_ = NPlatform::posixLockSystem())
        : system(system_) {}

    /// Locks `wdir` for this process unless it holds it already. A lock left
    /// by a translation that ended is taken over with a warning; a
    /// working directory another translation holds, or one that cannot be
    /// locked, is an error to `logger` and false. A working directory that is
    /// not there yet holds nothing to protect: true, nothing logged.
    bool lock(const boost::filesystem::path& wdir, const log4cxx::LoggerPtr& logger);

private:
    const NPlatform::TLockSystem& system;
    // By device and inode, so that two spellings of one directory share a
    // lock: a second descriptor of the process on the lock file would give
    // the process's lock up when it closes.
    std::map<std::pair<unsigned long long, unsigned long long>,
             std::unique_ptr<NPlatform::CLockFile>>
        held;
};

}  // namespace NComponent
