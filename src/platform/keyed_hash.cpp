/*
 * Turns a stream of bytes into a 128-bit value under a 128-bit key, and makes one such key per
 * process. Input gathers into eight-byte little-endian words, each mixed into four state words
 * that start from the key. Bytes short of a word wait between calls, so the way input is split
 * does not change the result. Finishing mixes in the leftover bytes with the length and alters the
 * state, so it comes once, last.
 */
#include "platform/keyed_hash.h"

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <exception>
#include <random>

#include <sys/random.h>
#include <unistd.h>

namespace NPlatform {

namespace {

// `bits` must lie between 1 and 63: with 0 the right shift would be by 64, which is undefined.
inline std::uint64_t rotate(std::uint64_t x, int bits) { return (x << bits) | (x >> (64 - bits)); }

inline std::uint64_t littleEndianWord(const unsigned char* bytes) {
    std::uint64_t word = 0;
    if constexpr (__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__) {
        // A copy, not a cast, because `bytes` may be unaligned.
        std::memcpy(&word, bytes, sizeof word);
        return word;
    }
    for (int i = 7; i >= 0; --i)
        word = (word << 8) | bytes[i];
    return word;
}

}  // namespace

CKeyedHash::CKeyedHash(const TKey& key)
    : v0(key.k0 ^ 0x736f6d6570736575ULL),
      v1(key.k1 ^ 0x646f72616e646f6dULL ^ 0xee),
      v2(key.k0 ^ 0x6c7967656e657261ULL),
      v3(key.k1 ^ 0x7465646279746573ULL) {}

void CKeyedHash::rounds(int count) {
    for (int i = 0; i < count; ++i) {
        v0 += v1;
        v1 = rotate(v1, 13);
        v1 ^= v0;
        v0 = rotate(v0, 32);
        v2 += v3;
        v3 = rotate(v3, 16);
        v3 ^= v2;
        v0 += v3;
        v3 = rotate(v3, 21);
        v3 ^= v0;
        v2 += v1;
        v1 = rotate(v1, 17);
        v1 ^= v2;
        v2 = rotate(v2, 32);
    }
}

void CKeyedHash::compress(std::uint64_t word) {
    v3 ^= word;
    rounds(2);
    v0 ^= word;
}

void CKeyedHash::add(const void* data, std::size_t size) {
    const unsigned char* bytes = static_cast<const unsigned char*>(data);
    length += size;
    // The unfinished word first, then whole words read in place.
    while (tailSize != 0 && size != 0) {
        // With three bytes waiting, the next one is shifted by 24 and lands just above them.
        tail |= static_cast<std::uint64_t>(*bytes++) << (8 * tailSize);
        --size;
        if (++tailSize == 8) {
            compress(tail);
            tail = 0;
            tailSize = 0;
        }
    }
    // Whole words remain only if the loop above emptied the tail, so none can overtake waiting
    // bytes.
    for (; size >= 8; bytes += 8, size -= 8)
        compress(littleEndianWord(bytes));
    // At most seven bytes are left, which keeps the top byte of `tail` zero for the length in
    // `finish`.
    for (; size != 0; --size)
        tail |= static_cast<std::uint64_t>(*bytes++) << (8 * tailSize++);
}

void CKeyedHash::addNumber(std::uint64_t value) {
    unsigned char bytes[8];
    // Shifting, unlike copying the number's memory, gives the same bytes on every host: 0x0102
    // becomes 02 01 and six zeros.
    for (int i = 0; i < 8; ++i)
        bytes[i] = static_cast<unsigned char>(value >> (8 * i));
    add(bytes, sizeof bytes);
}

CKeyedHash::TValue CKeyedHash::finish() {
    // Only the length modulo 256 survives the shift: after 300 bytes the top byte is 44, above the
    // four bytes left over.
    compress(tail | (length << 56));
    TValue value;
    v2 ^= 0xee;
    rounds(4);
    value.low = v0 ^ v1 ^ v2 ^ v3;
    v1 ^= 0xdd;
    rounds(4);
    value.high = v0 ^ v1 ^ v2 ^ v3;
    return value;
}

const CKeyedHash::TKey& randomHashKey() {
    // Initialised once, even when threads race here; values made with this key are comparable only
    // within this process.
    static const CKeyedHash::TKey key = [] {
        CKeyedHash::TKey made;
        unsigned char bytes[16];
        std::size_t got = 0;
        while (got < sizeof bytes) {
            // The call may deliver fewer bytes than asked, so each turn requests just the rest.
            const ssize_t read = ::getrandom(bytes + got, sizeof bytes - got, 0);
            if (read < 0 && errno == EINTR)
                continue;
            if (read <= 0)
                break;
            got += static_cast<std::size_t>(read);
        }
        if (got < sizeof bytes) {
            // A system without the call still has a random device; one
            // without either still gets a key no list can be made for in
            // advance: the clock and the process, hashed.
            try {
                std::random_device device;
                for (unsigned char& byte : bytes)
                    byte = static_cast<unsigned char>(device());
            } catch (const std::exception&) {
                const std::uint64_t seed[2] = {
                    static_cast<std::uint64_t>(
                        std::chrono::steady_clock::now().time_since_epoch().count()),
                    static_cast<std::uint64_t>(::getpid()) ^
                        reinterpret_cast<std::uintptr_t>(&got)};
                std::memcpy(bytes, seed, sizeof bytes);
            }
        }
        made.k0 = littleEndianWord(bytes);
        made.k1 = littleEndianWord(bytes + 8);
        return made;
    }();
    return key;
}

}  // namespace NPlatform
