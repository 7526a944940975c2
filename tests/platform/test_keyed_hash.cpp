// The keyed hash against the published vectors of its algorithm (key 00 01
// .. 0f, message 00 01 .. n-1), whole and fed in pieces.

#include "platform/keyed_hash.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using NPlatform::CKeyedHash;

// The tests hash known input and compare the result with a fixed table or with a second way of
// feeding the same bytes. Small helpers build the key and message from their byte patterns and
// flatten a finished value into a byte list, so a mismatch prints in the same order as the table.
// Each computation gets its own CKeyedHash, fed through add or addNumber and then read once
// through finish.
CKeyedHash::TKey vectorKey() {
    CKeyedHash::TKey key;
    // Counting down leaves the smallest byte lowest: k0 ends as 0x0706050403020100 and k1 as
    // 0x0f0e0d0c0b0a0908.
    for (int i = 7; i >= 0; --i) {
        key.k0 = (key.k0 << 8) | static_cast<std::uint64_t>(i);
        key.k1 = (key.k1 << 8) | static_cast<std::uint64_t>(i + 8);
    }
    return key;
}

std::string vectorMessage(std::size_t size) {
    std::string message;
    for (std::size_t i = 0; i < size; ++i)
        message.push_back(static_cast<char>(i));
    return message;
}

/// The 16 bytes of a value, lowest first, as the vectors print them.
std::vector<int> bytesOf(const CKeyedHash::TValue& value) {
    std::vector<int> bytes;
    // The low half goes first. For the empty message low is 0xe6a825ba047f81a3, which gives a3 81
    // 7f and so on up to e6.
    for (const std::uint64_t half : {value.low, value.high})
        for (int i = 0; i < 8; ++i)
            bytes.push_back(static_cast<int>((half >> (8 * i)) & 0xff));
    return bytes;
}

TEST(KeyedHash, PublishedVectors) {
    const struct {
        // The sizes lie on or next to multiples of eight, so messages end both with a full group
        // of eight bytes and with a partial one.
        std::size_t size;
        std::vector<int> bytes;
    } cases[] = {
        {0,
         {0xa3, 0x81, 0x7f, 0x04, 0xba, 0x25, 0xa8, 0xe6, 0x6d, 0xf6, 0x72, 0x14, 0xc7, 0x55, 0x02,
          0x93}},
        {1,
         {0xda, 0x87, 0xc1, 0xd8, 0x6b, 0x99, 0xaf, 0x44, 0x34, 0x76, 0x59, 0x11, 0x9b, 0x22, 0xfc,
          0x45}},
        {7,
         {0xa1, 0xf1, 0xeb, 0xbe, 0xd8, 0xdb, 0xc1, 0x53, 0xc0, 0xb8, 0x4a, 0xa6, 0x1f, 0xf0, 0x82,
          0x39}},
        {8,
         {0x3b, 0x62, 0xa9, 0xba, 0x62, 0x58, 0xf5, 0x61, 0x0f, 0x83, 0xe2, 0x64, 0xf3, 0x14, 0x97,
          0xb4}},
        {15,
         {0x54, 0x93, 0xe9, 0x99, 0x33, 0xb0, 0xa8, 0x11, 0x7e, 0x08, 0xec, 0x0f, 0x97, 0xcf, 0xc3,
          0xd9}},
        {16,
         {0x6e, 0xe2, 0xa4, 0xca, 0x67, 0xb0, 0x54, 0xbb, 0xfd, 0x33, 0x15, 0xbf, 0x85, 0x23, 0x05,
          0x77}},
        {63,
         {0x51, 0x50, 0xd1, 0x77, 0x2f, 0x50, 0x83, 0x4a, 0x50, 0x3e, 0x06, 0x9a, 0x97, 0x3f, 0xbd,
          0x7c}},
    };
    for (const auto& c : cases) {
        const std::string message = vectorMessage(c.size);
        CKeyedHash whole(vectorKey());
        whole.add(message);
        EXPECT_EQ(c.bytes, bytesOf(whole.finish())) << c.size << " bytes";
        // Any split gives the same value.
        for (std::size_t first = 0; first <= c.size; ++first) {
            // Size 8 split at 3 is fed as 3, 3 and 2 bytes, since substr shortens the last piece.
            // A split at 0 begins with an empty add, which must change nothing.
            CKeyedHash pieces(vectorKey());
            pieces.add(std::string_view(message).substr(0, first));
            for (std::size_t at = first; at < c.size; at += 3)
                pieces.add(std::string_view(message).substr(at, 3));
            EXPECT_EQ(c.bytes, bytesOf(pieces.finish())) << c.size << " bytes split at " << first;
        }
    }
}

TEST(KeyedHash, ANumberIsItsBytesLowestFirst) {
    CKeyedHash number(vectorKey());
    // Lowest byte first, this number is 00 01 .. 07, the same eight bytes as vectorMessage(8).
    number.addNumber(0x0706050403020100ULL);
    CKeyedHash bytes(vectorKey());
    bytes.add(vectorMessage(8));
    EXPECT_EQ(bytes.finish(), number.finish());
}

TEST(KeyedHash, TheProcessKeyIsRandomAndStaysTheSame) {
    const CKeyedHash::TKey& key = NPlatform::randomHashKey();
    EXPECT_FALSE(key.k0 == 0 && key.k1 == 0);
    // Comparing addresses shows that both calls give one object, not merely equal keys.
    EXPECT_EQ(&key, &NPlatform::randomHashKey());
}

}  // namespace
