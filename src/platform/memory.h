/// What the allocator keeps of freed memory, given back to the system.
#pragma once

#include <cstddef>

namespace NPlatform {

/// The least freed memory worth the pass over the heap that gives it back.
constexpr std::size_t FREED_MEMORY_WORTH_RELEASING = 1024 * 1024;

/// Hands the freed memory the allocator keeps back to the system when it
/// holds at least `least` bytes of it. A step over a large library frees at
/// its end most of what it built, in pieces spread over the whole heap that
/// the allocator would otherwise keep resident until the host ends. True
/// when memory went back; false where the allocator cannot tell or give it
/// (outside glibc).
bool releaseFreedMemory(std::size_t least = FREED_MEMORY_WORTH_RELEASING);

}  // namespace NPlatform
