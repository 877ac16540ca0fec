#include "ks/util/MD5.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::string hexDigest(const void* data, u64 length) {
    unsigned char digest[16];
    ks::util::calcMD5(digest, data, length);
    static const char* hex = "0123456789abcdef";
    std::string s;
    for (unsigned char b : digest) {
        s += hex[b >> 4];
        s += hex[b & 15];
    }
    return s;
}

struct Vector {
    std::string input;
    const char* digest;
};

TEST(MD5, ReferenceSuite) {
    const Vector vectors[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const Vector& v : vectors)
        EXPECT_EQ(hexDigest(v.input.data(), v.input.size()), v.digest) << v.input;
}

// Lengths around the final-block split: 55 bytes fit one final block, 56 need a second,
// 64 is one data block followed by a final block of padding only.
TEST(MD5, BlockBoundaries) {
    std::vector<u8> counting(64);
    for (int i = 0; i < 64; ++i)
        counting[i] = static_cast<u8>(i);
    const std::string a55(55, 'a'), a56(56, 'a'), x1000(1000, 'x');
    EXPECT_EQ(hexDigest(a55.data(), a55.size()), "ef1772b6dff9a122358552954ad0df65");
    EXPECT_EQ(hexDigest(a56.data(), a56.size()), "3b0c8ac703f828b04c6c197006d17218");
    EXPECT_EQ(hexDigest(counting.data(), counting.size()), "b2d3f56bc197fd985d5965079b5e7148");
    EXPECT_EQ(hexDigest(x1000.data(), x1000.size()), "398533d48111e9f664b1f64cb10c4b63");
}

} // namespace
