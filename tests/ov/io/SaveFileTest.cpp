#include "ov/io/SaveFile.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "SaveTestSupport.h"
#include "ks/util/MD5.h"
#include "ov/io/SaveFileScrambler.h"

namespace {

using namespace Ov::IO;

TEST(SaveFilePath, GameAndSystemFiles) {
    EXPECT_STREQ(SaveFile::gamePath(12).text, "SAVE_DATA:/GAME-00000012.SAV");
    EXPECT_STREQ(SaveFile::gamePath(5).text, "SAVE_DATA:/GAME-00000005.SAV");
    EXPECT_STREQ(SaveFile::gamePath(101).text, "SAVE_DATA:/GAME-00000101.SAV");
    EXPECT_STREQ(SaveFile::systemPath().text, "SAVE_DATA:/SYSTEM-00000000.SAV");
}

TEST(SaveFilePath, GameFileNamesFromTheDirectory) {
    struct Case {
        const char* name;
        bool ok;
        u32 slot;
    };
    const Case cases[] = {
        {"GAME-7.SAV", true, 7},
        {"GAME-0007.SAV", true, 7},
        {"GAME-00000012.SAV", true, 12},
        {"GAME-102.SAV", true, 102},
        {"GAME-7", true, 7},
        {"GAME-7x.SAV", false, 0},
        {"GAME-.SAV", false, 0},
        {"GAME-", false, 0},
        {"SYSTEM-00000000.SAV", false, 0},
        {"game-7.SAV", false, 0},
        {"GAME--7.SAV", false, 0},
        {"GAME-99999999999.SAV", false, 0},
        {"GAME-4294967295.SAV", true, 4294967295u},
    };
    for (const Case& c : cases) {
        u32 slot = 12345;
        EXPECT_EQ(SaveFile::parseGameFileName(c.name, slot), c.ok) << c.name;
        if (c.ok) {
            EXPECT_EQ(slot, c.slot) << c.name;
        }
    }
}

TEST(SaveFileImage, EntryDistances) {
    const std::pair<u64, u64> cases[] = {{0, 84}, {1, 88}, {4, 88}, {5, 92}, {8, 92}, {9, 96}, {1000, 1084}};
    for (const auto& [size, distance] : cases)
        EXPECT_EQ(SaveFile::entryDistance(size), distance) << size;
}

TEST(SaveFileImage, BodyOnlyGameFileLayout) {
    std::vector<u8> work(4096, 0xEE);
    const std::string body = "the serialised state";
    GameSaveData game;
    game.body.data = const_cast<char*>(body.data());
    game.body.size = static_cast<u32>(body.size());
    u32 length = 0;
    ASSERT_EQ(assembleGameImage(work.data(), static_cast<u32>(work.size()), game, length), SaveIoError::Success);

    const u8* image = work.data();
    EXPECT_EQ(std::memcmp(image, "SAVEDATA\xCA\xE4\xD7\x3B\xA3\xEF\x66\xD0", 16), 0);
    EXPECT_EQ(ks::util::loadLE32(image + 16), 1u);
    for (u32 i = 20; i < 60; ++i)
        EXPECT_EQ(image[i], 0) << i;

    const u8* entry = image + 60;
    const u32 distance = (84 + 20 + 3) & ~3u;
    EXPECT_EQ(length, 60 + distance);
    EXPECT_EQ(ks::util::loadLE32(entry + 0), 0x10000001u);
    EXPECT_EQ(ks::util::loadLE32(entry + 4), 0u);
    EXPECT_EQ(ks::util::loadLE32(entry + 8), 3u); // written and digest present
    EXPECT_EQ(ks::util::loadLE32(entry + 12), body.size());
    EXPECT_EQ(ks::util::loadLE32(entry + 16), distance);
    u8 digest[16];
    ks::util::calcMD5(digest, body.data(), body.size());
    EXPECT_EQ(std::memcmp(entry + 20, digest, 16), 0);
    for (u32 i = 36; i < 84; ++i)
        EXPECT_EQ(entry[i], 0) << i;
    // Stored scrambled, not plain.
    EXPECT_NE(std::memcmp(entry + 84, body.data(), body.size()), 0);
}

TEST(SaveFileImage, GameFileKindsInWritingOrder) {
    std::vector<u8> work(4096);
    std::string i2 = "two", i3 = "three!", b = "body", i4 = "four";
    GameSaveData game;
    game.info2 = {i2.data(), 3, 0};
    game.info3 = {i3.data(), 6, 0};
    game.body = {b.data(), 4, 0};
    game.info4 = {i4.data(), 4, 0};
    u32 length = 0;
    ASSERT_EQ(assembleGameImage(work.data(), 4096, game, length), SaveIoError::Success);
    EXPECT_EQ(ks::util::loadLE32(work.data() + 16), 4u);
    std::vector<u32> types;
    for (u32 offset = 60; offset < length; offset += ks::util::loadLE32(work.data() + offset + 16))
        types.push_back(ks::util::loadLE32(work.data() + offset));
    EXPECT_EQ(types, (std::vector<u32>{0x10000002, 0x10000003, 0x10000001, 0x10000004}));
    EXPECT_EQ(length, 60 + 88 + 92 + 88 + 88);
    EXPECT_EQ(length % 4, 0u);

    // Info entries with null data are left out; the body is always written.
    GameSaveData bodyOnly;
    bodyOnly.info3 = {nullptr, 50, 0};
    ASSERT_EQ(assembleGameImage(work.data(), 4096, bodyOnly, length), SaveIoError::Success);
    EXPECT_EQ(ks::util::loadLE32(work.data() + 16), 1u);
    EXPECT_EQ(ks::util::loadLE32(work.data() + 60), 0x10000001u);
    EXPECT_EQ(length, 60u + 84u);
}

TEST(SaveFileScrambler, RoundTripAndChangesTheBytes) {
    for (u32 size = 0; size <= 41; ++size) {
        for (u32 offset : {0u, 1u, 36u, 200u, 255u}) {
            const std::vector<u8> plain = savetest::pattern(size, size * 7 + offset);
            std::vector<u8> data = plain;
            SaveFileScrambler::scramble(data.data(), size, offset);
            if (size > 0) {
                EXPECT_NE(data, plain) << size << "/" << offset;
            }
            SaveFileScrambler::unscramble(data.data(), size, offset);
            EXPECT_EQ(data, plain) << size << "/" << offset;
        }
    }
    // Trailing bytes past the last whole word are rotated too.
    std::vector<u8> zeros(7, 0);
    zeros[6] = 0xFF;
    SaveFileScrambler::scramble(zeros.data(), 7, 0);
    EXPECT_NE(zeros[4] | zeros[5], 0);
    // Different digests give different table offsets and so different stored bytes.
    const std::vector<u8> plain = savetest::pattern(64, 3);
    std::vector<u8> a = plain, b = plain;
    SaveFileScrambler::scramble(a.data(), 64, 10);
    SaveFileScrambler::scramble(b.data(), 64, 11);
    EXPECT_NE(a, b);
}

// Fixed bytes of a stored entry: the scrambler's tables and constants are part of the file
// format, and existing save files depend on them staying as they are.
TEST(SaveFileScrambler, StoredBytesAreStable) {
    const std::string plain = "Kivo save!";
    u8 digest[16];
    ks::util::calcMD5(digest, plain.data(), plain.size());
    const u8 expectedDigest[16] = {0xC6, 0x5B, 0x6C, 0xB0, 0x18, 0xED, 0xDF, 0x2B,
                                   0x66, 0x31, 0x6D, 0xA8, 0xA8, 0x29, 0x65, 0xE4};
    ASSERT_EQ(std::memcmp(digest, expectedDigest, 16), 0);
    const u32 offset = SaveFileScrambler::tableOffset(digest, true);
    EXPECT_EQ(offset, 109u);
    EXPECT_EQ(SaveFileScrambler::tableOffset(digest, false), SaveFileScrambler::OffsetWithoutDigest);

    std::vector<u8> data(plain.begin(), plain.end());
    SaveFileScrambler::scramble(data.data(), static_cast<u32>(data.size()), offset);
    EXPECT_EQ(data, (std::vector<u8>{0x22, 0x5C, 0xD8, 0x9E, 0x1F, 0xA0, 0x74, 0x42, 0xEC, 0xA4}));
}

class SaveFileParse : public ::testing::Test {
public:
    u32 assembleGame(GameSaveData game) {
        u32 length = 0;
        EXPECT_EQ(assembleGameImage(work.data(), static_cast<u32>(work.size()), game, length), SaveIoError::Success);
        return length;
    }
    u32 assembleFull() {
        GameSaveData game;
        game.info2 = {i2.data(), static_cast<u32>(i2.size()), 0};
        game.info3 = {i3.data(), static_cast<u32>(i3.size()), 0};
        game.body = {body.data(), static_cast<u32>(body.size()), 0};
        game.info4 = {i4.data(), static_cast<u32>(i4.size()), 0};
        return assembleGame(game);
    }
    // Offset of the entry of `kind` in the assembled image.
    u32 entryOffset(u32 kind) const {
        u32 offset = 60;
        while (ks::util::loadLE32(work.data() + offset) != 0x10000000 + kind)
            offset += ks::util::loadLE32(work.data() + offset + 16);
        return offset;
    }

    std::vector<u8> work = std::vector<u8>(8192, 0);
    std::string i2 = "slot summary", i3 = "thumbnail bytes", body = "the whole game state, 33 bytes..", i4 = "extra";
    savetest::LoadPool pool;
};

TEST_F(SaveFileParse, GameImageRoundTrip) {
    const u32 length = assembleFull();
    GameSaveData loaded;
    ASSERT_EQ(parseGameImage(work.data(), length, loaded, pool.get()), SaveIoError::Success);
    EXPECT_EQ(savetest::text(loaded.body), body);
    EXPECT_EQ(savetest::text(loaded.info2), i2);
    EXPECT_EQ(savetest::text(loaded.info3), i3);
    EXPECT_EQ(loaded.body.owned, 1);
    EXPECT_EQ(loaded.info2.owned, 1);
    EXPECT_EQ(loaded.info4.data, nullptr); // not read by game loads
    EXPECT_EQ(reinterpret_cast<uintptr_t>(loaded.body.data) % 16, 0u);
    EXPECT_TRUE(pool.get()->contains(loaded.body.data));
    for (SaveEntryBuffer* b : {&loaded.body, &loaded.info2, &loaded.info3})
        savetest::release(*b);

    // The info load returns kinds 2, 3 and 4, and frees on failure.
    SaveEntryBuffer storage[3];
    LoadGameInfoResult info;
    ASSERT_EQ(parseGameInfoImage(work.data(), length, storage, info, pool.get()), SaveIoError::Success);
    ASSERT_NE(info.info2, nullptr);
    ASSERT_NE(info.info3, nullptr);
    ASSERT_NE(info.info4, nullptr);
    EXPECT_EQ(savetest::text(*info.info2), i2);
    EXPECT_EQ(savetest::text(*info.info3), i3);
    EXPECT_EQ(savetest::text(*info.info4), i4);
    releaseGameInfo(storage);
    EXPECT_EQ(pool.allocations(), 0u);
}

TEST_F(SaveFileParse, OptionalEntriesMayBeAbsent) {
    GameSaveData game;
    game.info3 = {i3.data(), static_cast<u32>(i3.size()), 0};
    game.body = {body.data(), static_cast<u32>(body.size()), 0};
    const u32 length = assembleGame(game);

    GameSaveData loaded;
    ASSERT_EQ(parseGameImage(work.data(), length, loaded, pool.get()), SaveIoError::Success);
    EXPECT_EQ(loaded.info2.data, nullptr);
    EXPECT_EQ(loaded.info2.owned, 0);
    EXPECT_EQ(savetest::text(loaded.info3), i3);
    savetest::release(loaded.body);
    savetest::release(loaded.info3);

    SaveEntryBuffer storage[3];
    LoadGameInfoResult info;
    ASSERT_EQ(parseGameInfoImage(work.data(), length, storage, info, pool.get()), SaveIoError::Success);
    EXPECT_EQ(info.info2, nullptr);
    EXPECT_NE(info.info3, nullptr);
    EXPECT_EQ(info.info4, nullptr);
    releaseGameInfo(storage);

    // An empty body round-trips as a zero-sized entry.
    GameSaveData empty;
    const u32 emptyLength = assembleGame(empty);
    GameSaveData loadedEmpty;
    ASSERT_EQ(parseGameImage(work.data(), emptyLength, loadedEmpty, pool.get()), SaveIoError::Success);
    EXPECT_EQ(loadedEmpty.body.size, 0u);
    savetest::release(loadedEmpty.body);
    EXPECT_EQ(pool.allocations(), 0u);
}

// Each damage turns a good image into a broken one (3), never a crash or a read past it, and
// names the check that failed.
TEST_F(SaveFileParse, DamagedImagesAreBroken) {
    struct Damage {
        const char* what;
        void (*apply)(SaveFileParse& t, u32& length);
        const char* why; // null: the image still reads
    };
    const char* const mark = "the file does not start with a save file's mark";
    const char* const sum = "an entry's check sum does not match its bytes";
    const char* const past = "an entry's bytes run past the end of the file";
    const Damage damages[] = {
        {"magic", [](SaveFileParse& t, u32&) { t.work[3] ^= 0x20; }, mark},
        {"magic tail", [](SaveFileParse& t, u32&) { t.work[15] ^= 1; }, mark},
        {"body data", [](SaveFileParse& t, u32&) { t.work[t.entryOffset(1) + 84 + 5] ^= 0x40; }, sum},
        {"body digest", [](SaveFileParse& t, u32&) { t.work[t.entryOffset(1) + 20] ^= 1; }, sum},
        {"info3 data", [](SaveFileParse& t, u32&) { t.work[t.entryOffset(3) + 84] ^= 1; }, sum},
        {"cut inside the body", [](SaveFileParse& t, u32& length) { length = t.entryOffset(1) + 84 + 3; }, past},
        {"cut inside a header", [](SaveFileParse& t, u32& length) { length = t.entryOffset(3) + 10; },
         "an entry's header lies past the end of the file"},
        {"shorter than the header", [](SaveFileParse&, u32& length) { length = 40; },
         "the file is shorter than a save file's header"},
        {"empty", [](SaveFileParse&, u32& length) { length = 0; }, "the file is empty"},
        {"size past the end",
         [](SaveFileParse& t, u32&) { ks::util::storeLE32(&t.work[t.entryOffset(1) + 12], 5u << 20); }, past},
        {"zero distance", [](SaveFileParse& t, u32&) { ks::util::storeLE32(&t.work[t.entryOffset(2) + 16], 0); },
         "an entry does not lead to the next one"},
        {"foreign type before the body",
         [](SaveFileParse& t, u32&) { ks::util::storeLE32(&t.work[t.entryOffset(3)], 0x20000003); },
         "the file holds no game entry"},
        {"count of 0", [](SaveFileParse& t, u32&) { ks::util::storeLE32(&t.work[16], 0); },
         "the file holds no game entry"},
        // The entries sought come before the walk would leave the image.
        {"huge count", [](SaveFileParse& t, u32&) { ks::util::storeLE32(&t.work[16], 0xFFFFFFFF); }, nullptr},
        {"info4 damaged (not read)", [](SaveFileParse& t, u32&) { t.work[t.entryOffset(4) + 84] ^= 1; }, nullptr},
    };
    for (const Damage& d : damages) {
        SCOPED_TRACE(d.what);
        std::fill(work.begin(), work.end(), 0);
        u32 length = assembleFull();
        d.apply(*this, length);
        GameSaveData loaded;
        const char* why = nullptr;
        EXPECT_EQ(parseGameImage(work.data(), length, loaded, pool.get(), &why),
                  d.why != nullptr ? SaveIoError::Broken : SaveIoError::Success);
        EXPECT_STREQ(why, d.why);
        for (SaveEntryBuffer* b : {&loaded.body, &loaded.info2, &loaded.info3})
            savetest::release(*b);
    }
    EXPECT_EQ(pool.allocations(), 0u);
}

TEST_F(SaveFileParse, LaterFailureKeepsEarlierBuffersForTheRequester) {
    u32 length = assembleFull();
    work[entryOffset(2) + 84] ^= 1; // info2 is read after the body
    GameSaveData loaded;
    EXPECT_EQ(parseGameImage(work.data(), length, loaded, pool.get()), SaveIoError::Broken);
    EXPECT_EQ(savetest::text(loaded.body), body);
    EXPECT_EQ(loaded.body.owned, 1);
    EXPECT_EQ(loaded.info2.owned, 1);
    savetest::release(loaded.body);
    savetest::release(loaded.info2);
    EXPECT_EQ(pool.allocations(), 0u);

    // The info load frees everything and answers no entries.
    SaveEntryBuffer storage[3];
    LoadGameInfoResult info;
    info.info2 = &storage[0];
    EXPECT_EQ(parseGameInfoImage(work.data(), length, storage, info, pool.get()), SaveIoError::Broken);
    EXPECT_EQ(info.info2, nullptr);
    EXPECT_EQ(info.info3, nullptr);
    EXPECT_EQ(info.info4, nullptr);
    EXPECT_EQ(pool.allocations(), 0u);
}

TEST_F(SaveFileParse, SystemImage) {
    const std::string settings = "volume=7;lang=2";
    SystemSaveData system;
    system.version = 0x01020304;
    system.data = settings.data();
    system.size = static_cast<u32>(settings.size());
    u32 length = 0;
    ASSERT_EQ(assembleSystemImage(work.data(), static_cast<u32>(work.size()), system, length), SaveIoError::Success);
    EXPECT_EQ(ks::util::loadLE32(work.data() + 16), 2u);
    EXPECT_EQ(ks::util::loadLE32(work.data() + 60), 0x10000000u);
    EXPECT_EQ(ks::util::loadLE32(work.data() + 60 + 12), 4u);
    EXPECT_EQ(length, 60u + 88u + ((84u + settings.size() + 3) & ~3u));

    SystemLoadData loaded;
    ASSERT_EQ(parseSystemImage(work.data(), length, loaded, pool.get()), SaveIoError::Success);
    EXPECT_EQ(savetest::text(loaded.body), settings);
    EXPECT_EQ(loaded.body.owned, 1);
    savetest::release(loaded.body);

    // The version entry must exist, be four bytes and decode.
    struct Damage {
        const char* what;
        u32 offset;
        u32 value;
    };
    const Damage damages[] = {
        {"version missing", 60, 0x10000002}, {"version of 5 bytes", 60 + 12, 5}, {"version digest", 60 + 20, 0}};
    for (const Damage& d : damages) {
        std::vector<u8> copy(work.begin(), work.begin() + length);
        ks::util::storeLE32(&copy[d.offset], d.value);
        SystemLoadData broken;
        EXPECT_EQ(parseSystemImage(copy.data(), length, broken, pool.get()), SaveIoError::Broken) << d.what;
        savetest::release(broken.body);
    }
    // A game image has no version entry.
    GameSaveData game;
    game.body = {body.data(), static_cast<u32>(body.size()), 0};
    const u32 gameLength = assembleGame(game);
    SystemLoadData fromGame;
    EXPECT_EQ(parseSystemImage(work.data(), gameLength, fromGame, pool.get()), SaveIoError::Broken);
    EXPECT_EQ(pool.allocations(), 0u);
}

TEST(SaveFileImage, ImagesLargerThanTheWorkBufferAreRefused) {
    std::vector<u8> work(SaveFile::WorkBufferSize);
    // Fits as data but not with the header and the entry header.
    std::vector<u8> big(SaveFile::WorkBufferSize - 100);
    GameSaveData game;
    game.body = {big.data(), static_cast<u32>(big.size()), 0};
    u32 length = 123;
    EXPECT_EQ(assembleGameImage(work.data(), SaveFile::WorkBufferSize, game, length), SaveIoError::Other);
    EXPECT_EQ(length, 0u);

    // An entry of 4 MiB or more is refused whatever the buffer.
    std::vector<u8> huge(SaveFile::EntrySizeLimit);
    std::vector<u8> roomy(SaveFile::EntrySizeLimit + 4096);
    game.body = {huge.data(), static_cast<u32>(huge.size()), 0};
    EXPECT_EQ(assembleGameImage(roomy.data(), static_cast<u32>(roomy.size()), game, length), SaveIoError::Other);

    SystemSaveData system;
    system.data = big.data();
    system.size = static_cast<u32>(big.size());
    EXPECT_EQ(assembleSystemImage(work.data(), SaveFile::WorkBufferSize, system, length), SaveIoError::Other);

    // Just fitting works.
    std::vector<u8> fits(SaveFile::WorkBufferSize - 60 - 84);
    game.body = {fits.data(), static_cast<u32>(fits.size()), 0};
    EXPECT_EQ(assembleGameImage(work.data(), SaveFile::WorkBufferSize, game, length), SaveIoError::Success);
    EXPECT_EQ(length, SaveFile::WorkBufferSize);
}

TEST(SaveFileWriter, RefusesEntriesThatDoNotFit) {
    std::vector<u8> buffer(60 + 92 + 3);
    SaveFileWriter writer(buffer.data(), static_cast<u32>(buffer.size()));
    ASSERT_TRUE(writer.begin());
    const u8 five[5] = {1, 2, 3, 4, 5};
    EXPECT_TRUE(writer.addEntry(SaveEntryKind_Body, five, 5));
    EXPECT_EQ(writer.getSize(), 152u);
    EXPECT_FALSE(writer.addEntry(SaveEntryKind_Info2, nullptr, 0)); // 84 more bytes do not fit
    EXPECT_EQ(writer.getEntryCount(), 1u);
    EXPECT_EQ(writer.getSize(), 152u);
    EXPECT_TRUE(writer.failed());

    SaveFileWriter tooSmall(buffer.data(), 59);
    EXPECT_FALSE(tooSmall.begin());
    SaveFileWriter kinds(buffer.data(), static_cast<u32>(buffer.size()));
    ASSERT_TRUE(kinds.begin());
    EXPECT_FALSE(kinds.addEntry(5, five, 5));
}

} // namespace
