#include "platform/memory.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace NPlatform {

bool releaseFreedMemory(std::size_t least) {
#if defined(__GLIBC__)
#if __GLIBC_PREREQ(2, 33)
    // The count walks the free lists only, far less than the trim itself.
    if (::mallinfo2().fordblks < least)
        return false;
#else
    (void)least;
#endif
    return ::malloc_trim(0) != 0;
#else
    (void)least;
    return false;
#endif
}

}  // namespace NPlatform
