/// Lets a test that runs as root meet file permissions as any user does: for
/// the object's lifetime the process's effective capabilities lack the two
/// that bypass read and search permissions.
#pragma once

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace orb_test {

class CFilePermissionsApply {
public:
    CFilePermissionsApply() {
        header.version = _LINUX_CAPABILITY_VERSION_3;
        header.pid = 0;
        if (::syscall(SYS_capget, &header, saved) != 0)
            return;
        __user_cap_data_struct reduced[2] = {saved[0], saved[1]};
        reduced[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
        dropped = ::syscall(SYS_capset, &header, reduced) == 0;
    }
    ~CFilePermissionsApply() {
        if (dropped)
            ::syscall(SYS_capset, &header, saved);
    }
    CFilePermissionsApply(const CFilePermissionsApply&) = delete;
    CFilePermissionsApply& operator=(const CFilePermissionsApply&) = delete;

private:
    __user_cap_header_struct header{};
    __user_cap_data_struct saved[2]{};
    bool dropped = false;
};

}  // namespace orb_test
