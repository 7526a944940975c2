#include "runtime/working_directory_lock.h"

#include "platform/file_system.h"

#include <sys/stat.h>

namespace NComponent {

const char* const WDIR_LOCK_FILE = ".orb2ruk.lock";

namespace {

std::string holder(const NPlatform::TLockOwner& owner) {
    return " (process " + std::to_string(owner.pid) + " on " + owner.host + ")";
}

}  // namespace

bool CWorkingDirectoryLocks::lock(const boost::filesystem::path& wdir,
                                  const log4cxx::LoggerPtr& logger) {
    struct stat directory {};
    if (::stat(wdir.c_str(), &directory) != 0 || !S_ISDIR(directory.st_mode))
        return true;
    const auto key = std::make_pair(static_cast<unsigned long long>(directory.st_dev),
                                    static_cast<unsigned long long>(directory.st_ino));
    const auto known = held.find(key);
    // Still ours unless the directory was removed and made again meanwhile.
    if (known != held.end() && known->second->held())
        return true;

    const std::string where = NPlatform::nativeString(wdir);
    const boost::filesystem::path file = wdir / WDIR_LOCK_FILE;
    auto lockFile = std::make_unique<NPlatform::CLockFile>(system);
    const NPlatform::TLockResult result = lockFile->lock(file);
    switch (result.outcome) {
    case NPlatform::ELockOutcome::TAKEN:
        break;
    case NPlatform::ELockOutcome::TAKEN_OVER:
        LOG4CXX_WARN(logger, "Taking over working directory from a translation that ended"
                                 << holder(result.owner) << ": " << where);
        break;
    case NPlatform::ELockOutcome::HELD:
        LOG4CXX_ERROR(logger, "Working directory is in use by another translation"
                                  << (result.owner.known() ? holder(result.owner) : "") << ": "
                                  << where);
        return false;
    case NPlatform::ELockOutcome::HELD_UNCHECKED:
        LOG4CXX_ERROR(logger, "Working directory may be in use by another translation"
                                  << (result.owner.known() ? holder(result.owner) : "")
                                  << "; if it has ended, remove " << NPlatform::nativeString(file));
        return false;
    case NPlatform::ELockOutcome::FAILED:
        LOG4CXX_ERROR(logger, "Cannot lock working directory: "
                                  << where << ". "
                                  << NPlatform::formatSystemError(result.error, true));
        return false;
    }
    held[key] = std::move(lockFile);
    return true;
}

}  // namespace NComponent
