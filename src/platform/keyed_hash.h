/// A keyed hash of 128 bits (SipHash-2-4 with its 128-bit output): the
/// fingerprint of a large content that is compared with an earlier one
/// instead of the content itself.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace NPlatform {

/// The hash of everything added, fed in pieces of any size; any split of a
/// text gives the hash of the whole text. With a key the inputs cannot see
/// (`randomHashKey`), two different inputs give the same value with a
/// chance of about 2^-128, whatever was done to choose them.
class CKeyedHash {
public:
    struct TKey {
        std::uint64_t k0 = 0, k1 = 0;
    };
    struct TValue {
        std::uint64_t low = 0, high = 0;
        bool operator==(const TValue& other) const {
            return low == other.low && high == other.high;
        }
        bool operator!=(const TValue& other) const { return !(*this == other); }
    };

    explicit CKeyedHash(const TKey& key);

    void add(const void* data, std::size_t size);
    void add(std::string_view text) { add(text.data(), text.size()); }
    /// A number as its eight bytes, lowest first.
    void addNumber(std::uint64_t value);
    /// The value of what was added; the hash can take no more after it.
    TValue finish();

private:
    void compress(std::uint64_t word);
    void rounds(int count);

    std::uint64_t v0, v1, v2, v3;
    std::uint64_t tail = 0;    // the bytes of an unfinished word, lowest first
    std::size_t tailSize = 0;  // how many
    std::uint64_t length = 0;  // every byte added
};

/// A key from the system's random source, the same for the whole process.
const CKeyedHash::TKey& randomHashKey();

}  // namespace NPlatform
