#include <gtest/gtest.h>

#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "ks/savedata/SaveDataBody.h"
#include "ks/savedata/SaveDataTestSupport.h"

namespace ks::savedata {
namespace {

using savedatatest::TestPool;

const SaveDataFileDesc kFile{"slot.bin", {'F', 'M', 'T', '1'}};

class SaveDataBodyTest : public ::testing::Test {
protected:
    void SetUp() override { nn::time::Initialize(); }
    void TearDown() override { nn::time::Finalize(); }

    // A written body's image as bytes.
    std::vector<u8> image(const std::string& payload, bool withSource = true) {
        SaveDataBody* b = SaveDataBody::createForWrite(
            kFile, SaveDataSource{withSource ? payload.data() : nullptr, payload.size()}, pool.get());
        EXPECT_NE(b, nullptr);
        if (b == nullptr) return {};
        const u8* p = static_cast<const u8*>(b->getImage());
        std::vector<u8> out(p, p + b->getImageSize());
        b->releaseReference();
        return out;
    }

    // The validation answer of a body read from these bytes.
    u32 validateBytes(const std::vector<u8>& bytes, const SaveDataFileDesc& file = kFile) {
        SaveDataBody* b = SaveDataBody::createForRead(file, bytes.size(), pool.get());
        EXPECT_NE(b, nullptr);
        if (b == nullptr) return 0xFFFFFFFFu;
        if (!bytes.empty()) std::memcpy(b->getImage(), bytes.data(), bytes.size());
        const u32 r = b->validate();
        b->releaseReference();
        return r;
    }

    TestPool pool;
};

TEST(Crc16Test, KnownVectors) {
    struct Case {
        const char* text;
        u16 crc;
    } cases[] = {
        {"", 0x0000},
        {"a", 0xE8C1},
        {"abc", 0x9738},
        {"123456789", 0xBB3D},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(computeCrc16(c.text, std::strlen(c.text)), c.crc);
    }
}

TEST_F(SaveDataBodyTest, HeaderFieldsAndPayloadAreWritten) {
    const std::time_t before = std::time(nullptr);
    const std::vector<u8> img = image("abc");
    const std::time_t after = std::time(nullptr);
    ASSERT_EQ(img.size(), 51u);
    EXPECT_EQ(std::string(img.begin(), img.begin() + 4), "KSSV");
    EXPECT_EQ(std::string(img.begin() + 4, img.begin() + 8), "FMT1");
    EXPECT_EQ(ks::util::loadLE32(&img[8]), 3u);
    EXPECT_EQ(ks::util::loadLE32(&img[12]), 0x9738u);
    EXPECT_EQ(std::string(img.begin() + 48, img.end()), "abc");
    for (u32 i = 26; i < 48; ++i)
        EXPECT_EQ(img[i], 0) << "reserved byte " << i;

    // The time stamp is the local time of the write.
    struct tm lo, hi;
    localtime_r(&before, &lo);
    localtime_r(&after, &hi);
    const u32 year = ks::util::loadLE16(img.data() + 16);
    EXPECT_TRUE(year == u32(lo.tm_year + 1900) || year == u32(hi.tm_year + 1900));
    EXPECT_TRUE(img[18] == lo.tm_mon + 1 || img[18] == hi.tm_mon + 1);
    EXPECT_TRUE(img[19] == lo.tm_mday || img[19] == hi.tm_mday);
    EXPECT_TRUE(img[23] == lo.tm_wday || img[23] == hi.tm_wday);
    EXPECT_LE(img[22], 59);
    EXPECT_EQ(u32(ks::util::loadLE16(img.data() + 24)), u32(img[22]) * 1000u);
    EXPECT_EQ(img[23], u8(nn::time::GetDayOfWeek(year, img[18], img[19])));

    SaveDataBody* b = SaveDataBody::createForWrite(kFile, SaveDataSource{"abc", 3}, pool.get());
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->getReferenceCount(), 1);
    SaveDataHeader h;
    ASSERT_TRUE(b->readHeader(&h));
    EXPECT_EQ(h.payloadSize, 3u);
    EXPECT_EQ(b->getPayloadSize(), 3u);
    EXPECT_EQ(std::memcmp(b->getPayload(), "abc", 3), 0);
    EXPECT_EQ(b->validate(), 0u);
    b->releaseReference();
    EXPECT_EQ(pool->getAllocationCount(), 0u);
}

TEST_F(SaveDataBodyTest, EmptyPayloadAndMissingSource) {
    const std::vector<u8> empty = image("");
    ASSERT_EQ(empty.size(), 48u);
    EXPECT_EQ(ks::util::loadLE32(&empty[8]), 0u);
    EXPECT_EQ(ks::util::loadLE32(&empty[12]), 0u);
    EXPECT_EQ(validateBytes(empty), 0u);

    // Without a source the caller fills the payload and no CRC is stored.
    SaveDataBody* b = SaveDataBody::createForWrite(kFile, SaveDataSource{nullptr, 5}, pool.get());
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->getImageSize(), 53u);
    EXPECT_EQ(ks::util::loadLE32(static_cast<const u8*>(b->getImage()) + 12), 0u);
    std::memcpy(b->getPayload(), "hello", 5);
    EXPECT_EQ(b->validate(), 0u);
    b->releaseReference();
}

TEST_F(SaveDataBodyTest, DamagedImagesFailInOrder) {
    const std::vector<u8> good = image("payload bytes");
    ASSERT_EQ(validateBytes(good), 0u);
    auto with = [&](auto change) {
        std::vector<u8> v = good;
        change(v);
        return v;
    };
    struct Case {
        const char* what;
        std::vector<u8> bytes;
        u32 expected;
    } cases[] = {
        {"bad magic", with([](std::vector<u8>& v) { v[0] = 'X'; }), 1},
        // Another kind of file is rejected before any CRC work, whatever else is wrong.
        {"bad magic and CRC", with([](std::vector<u8>& v) { v[1] = 'x', v[50] ^= 1; }), 1},
        {"payload byte changed", with([](std::vector<u8>& v) { v[50] ^= 0x40; }), 2},
        {"payload changed, no CRC stored",
         with([](std::vector<u8>& v) { v[50] ^= 0x40, ks::util::storeLE32(&v[12], 0); }), 0},
        {"wrong format", with([](std::vector<u8>& v) { v[7] = '2'; }), 3},
        // The CRC comes before the format.
        {"wrong CRC and format", with([](std::vector<u8>& v) { v[7] = '2', v[48] ^= 1; }), 2},
        {"wrong format, no CRC", with([](std::vector<u8>& v) { v[4] = 'G', ks::util::storeLE32(&v[12], 0); }), 3},
        {"CRC high bits set", with([](std::vector<u8>& v) { v[14] = 1; }), 2},
        {"payload size beyond image", with([](std::vector<u8>& v) { ks::util::storeLE32(&v[8], 14); }), 1},
        {"payload size huge, no CRC",
         with([](std::vector<u8>& v) { ks::util::storeLE32(&v[8], 0xFFFFFFF0u), ks::util::storeLE32(&v[12], 0); }), 1},
        {"truncated payload", with([](std::vector<u8>& v) { v.pop_back(); }), 1},
        {"truncated header", with([](std::vector<u8>& v) { v.resize(47); }), 1},
        {"empty file", {}, 1},
        // Extra bytes behind the payload are not part of it.
        {"trailing bytes", with([](std::vector<u8>& v) { v.push_back(0xAA); }), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(validateBytes(c.bytes), c.expected);
    }
    EXPECT_EQ(pool->getAllocationCount(), 0u);
}

TEST_F(SaveDataBodyTest, ExhaustedPoolGivesNoBody) {
    TestPool small(64u << 10, "savedata-small");
    EXPECT_EQ(SaveDataBody::createForRead(kFile, 1u << 20, small.get()), nullptr);
    const std::vector<u8> big(1u << 20, 7);
    EXPECT_EQ(SaveDataBody::createForWrite(kFile, SaveDataSource{big.data(), big.size()}, small.get()), nullptr);
    EXPECT_EQ(SaveDataBody::createForWrite(kFile, SaveDataSource{nullptr, 0xFFFFFFFFull}, pool.get()), nullptr);
    EXPECT_EQ(SaveDataBody::createForRead(kFile, 16, nullptr), nullptr);
    EXPECT_EQ(small->getAllocationCount(), 0u);
}

} // namespace
} // namespace ks::savedata
