#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <functional>
#include <string>

#include "ks/archive/ArchiveAccessor.h"
#include "ks/archive/NameHash.h"
#include "writers/ArcWriter.h"
#include "ks/util/LittleEndian.h"

namespace {

using kivo::tools::ArcWriter;
using kivo::tools::Bytes;
using kivo::tools::fourCC;
using kivo::tools::toBytes;
using namespace ks::archive;

std::string payloadText(const FoundEntry& e) {
    return std::string(static_cast<const char*>(e.data), e.size);
}

TEST(ArchiveNameHash, MatchesTheEngineFormula) {
    struct {
        const char* name;
        u32 hash;
    } const cases[] = {{"", 0}, {"a", 100}, {"ab", 3402}, {"add", 112440}};
    for (auto c : cases) {
        EXPECT_EQ(calcNameHash(c.name), c.hash) << c.name;
        EXPECT_EQ(kivo::tools::arcNameHash(c.name), c.hash) << c.name;
    }
    // Long names wrap in 32 bits the same way in reader and writer.
    const std::string longName(200, 'z');
    EXPECT_EQ(calcNameHash(longName.c_str()), kivo::tools::arcNameHash(longName));
    EXPECT_EQ(recordSize(1), 32u);
    EXPECT_EQ(recordSize(13), 64u);
}

TEST(ArchiveAccessor, FindsByTypeAndIdAcrossRecordSizes) {
    ArcWriter w;
    w.add("bin", 1, "", toBytes("one-byte name"));
    w.add("bin", 2, "twelve_chars", toBytes("thirteen-byte name"));
    w.add("bin", 3, std::string(200, 'n'), toBytes("long name"));
    w.addLongId("bin", 70000, "long", toBytes("long id")).flag = 9;
    w.add("bin", 5, "short", toBytes("short id"));
    w.add("tex", 6, "grouped", toBytes("group 1")).group = 1;
    Bytes a = w.build();
    // With the long-id flag clear the long-id field is ignored, whatever it holds.
    const u64 shortRecord =
        ArcWriter::directoryAt(6) + recordSize(1) + recordSize(13) + recordSize(201) + recordSize(5);
    ASSERT_EQ(0, std::memcmp(a.data() + shortRecord + 20, "short", 6));
    kivo::tools::putU32(a, shortRecord + 16, 6);

    {
        const u64 size = a.size();
        FoundEntry e{};
        struct {
            u32 type, id;
            u8 group;
            const char* payload;
        } const cases[] = {
            {fourCC("bin"), 1, 0, "one-byte name"}, {fourCC("bin"), 2, 0, "thirteen-byte name"},
            {fourCC("bin"), 3, 0, "long name"},     {fourCC("bin"), 70000, 0, "long id"},
            {fourCC("bin"), 5, 0, "short id"},      {fourCC("tex"), 6, 1, "group 1"},
            {fourCC("bin"), 4, 0, nullptr},         {fourCC("tex"), 6, 0, nullptr},
            {fourCC("bin"), 6, 0, nullptr},         {fourCC("bin"), 70000 & 0xFFFF, 0, nullptr},
        };
        for (auto c : cases) {
            const void* p = findByTypeAndId(a.data(), e, c.type, c.id, c.group, size);
            if (c.payload == nullptr) {
                EXPECT_EQ(p, nullptr) << c.id;
                EXPECT_EQ(e.data, nullptr);
                EXPECT_EQ(e.name, nullptr);
                EXPECT_EQ(e.size, 0u);
                continue;
            }
            ASSERT_NE(p, nullptr) << c.id;
            EXPECT_EQ(p, e.data);
            EXPECT_EQ(payloadText(e), c.payload);
            EXPECT_EQ(e.id, c.id);
            EXPECT_EQ((static_cast<const u8*>(e.data) - a.data()) % 128, 0);
        }
        ASSERT_NE(findByTypeAndId(a.data(), e, fourCC("bin"), 70000, 0, size), nullptr);
        EXPECT_EQ(e.flag, 9);
        EXPECT_STREQ(e.name, "long");
    }
}

TEST(ArchiveAccessor, OnlyVersion0100WithEntriesIsRead) {
    ArcWriter w;
    w.add("bin", 1, "x", toBytes("x"));
    Bytes good = w.build();
    FoundEntry e{};
    EXPECT_NE(findByTypeAndId(good.data(), e, fourCC("bin"), 1, 0, good.size()), nullptr);

    w.setVersion(0x0101);
    Bytes v0101 = w.build();
    Traverser_counter count;
    EXPECT_EQ(ArchiveAccessor::find(v0101.data(), e, count, v0101.size()), nullptr);
    EXPECT_EQ(count.count, 0u);
    EXPECT_FALSE(isValidArchive(v0101.data(), v0101.size()));

    Bytes badMagic = good;
    badMagic[3] = '!';
    EXPECT_EQ(findByTypeAndId(badMagic.data(), e, fourCC("bin"), 1, 0, badMagic.size()), nullptr);

    const Bytes empty = ArcWriter().build();
    EXPECT_TRUE(isValidArchive(empty.data(), empty.size()));
    EXPECT_EQ(ArchiveAccessor::find(empty.data(), e, count, empty.size()), nullptr);
    EXPECT_EQ(count.count, 0u);

    const void* none = nullptr;
    EXPECT_EQ(ArchiveAccessor::find(none, e, count, 0), nullptr);
}

TEST(ArchiveAccessor, TypeIndexAndCounters) {
    ArcWriter w;
    w.add("A", 0, "a0", toBytes("first A"));
    w.add("B", 1, "b0", toBytes("the B"));
    w.add("A", 2, "a1", toBytes("second A"));
    w.add("A", 3, "a2", toBytes("third A"));
    const Bytes a = w.build();
    FoundEntry e{};

    const char* expected[] = {"first A", "second A", "third A", nullptr};
    for (u16 position = 0; position < 4; ++position) {
        Traverser_type_index t(fourCC("A"), position, 0);
        const void* p = ArchiveAccessor::find(a.data(), e, t, a.size());
        if (expected[position] == nullptr) {
            EXPECT_EQ(p, nullptr);
        } else {
            ASSERT_NE(p, nullptr) << position;
            EXPECT_EQ(payloadText(e), expected[position]);
        }
    }
    Traverser_type_index fourthRecord(fourCC("A"), 2, 0);
    ASSERT_NE(ArchiveAccessor::find(a.data(), e, fourthRecord, a.size()), nullptr);
    EXPECT_EQ(e.id, 3u);

    Traverser_counter_type countA(fourCC("A"), 0);
    EXPECT_EQ(ArchiveAccessor::find(a.data(), e, countA, a.size()), nullptr);
    EXPECT_EQ(countA.count, 3u);
    EXPECT_EQ(e.data, nullptr);
    Traverser_counter_type countOtherGroup(fourCC("A"), 1);
    ArchiveAccessor::find(a.data(), e, countOtherGroup, a.size());
    EXPECT_EQ(countOtherGroup.count, 0u);
    Traverser_counter all;
    ArchiveAccessor::find(a.data(), e, all, a.size());
    EXPECT_EQ(all.count, 4u);
}

TEST(ArchiveAccessor, NameSearches) {
    const char* names[] = {"add", "abc.tex", "a.tex", "abcd.tex", "abc.x.tex", "plain", "wrong_hash"};
    ArcWriter w;
    for (const char* n : names)
        w.add("tex", 0, n, toBytes(n));
    w.add("bin", 0, "typed", toBytes("bin typed"));
    w.add("tex", 0, "typed", toBytes("tex typed"));
    w.add("tex", 0, "grouped", toBytes("grouped")).group = 2;
    // A record whose stored hash is not its name's: exact searches compare the hash first.
    w.add("tex", 0, "hashless", toBytes("hashless")).hash = 1;
    const Bytes a = w.build();

    struct Case {
        const char* wanted;
        bool exact;
        u32 type;
        u8 group;
        const char* found; // payload, null when nothing matches
    };
    const u32 tex = fourCC("tex");
    const Case cases[] = {
        {"add", true, tex, 0, "add"},
        {"add.bin", false, tex, 0, "add"},
        {"add.bin", true, tex, 0, nullptr},
        {"abc", false, tex, 0, "abc.tex"},
        {"abc.dds", false, tex, 0, "abc.tex"},
        {"abc.tex", true, tex, 0, "abc.tex"},
        {"abc", true, tex, 0, nullptr},
        {"a", false, tex, 0, nullptr}, // a.tex: the second bytes differ
        {"a.dds", false, tex, 0, "a.tex"},
        {"abcd", false, tex, 0, "abcd.tex"},
        {"abc.x", false, tex, 0, "abc.tex"}, // both have a '.': stems "abc" and "abc"
        {"abc.x.dds", false, tex, 0, "abc.x.tex"},
        {"plain.png", false, tex, 0, "plain"},
        {"plai", false, tex, 0, nullptr},
        {"plainer", false, tex, 0, nullptr},
        {"typed", true, fourCC("bin"), 0, "bin typed"},
        {"typed", true, tex, 0, "tex typed"},
        {"grouped", true, tex, 0, nullptr},
        {"grouped", true, tex, 2, "grouped"},
        {"hashless", true, tex, 0, nullptr},
        {"hashless", false, tex, 0, "hashless"},
        {"", false, tex, 0, nullptr},
        {"", true, tex, 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.wanted) + (c.exact ? " exact" : " stem"));
        {
            FoundEntry e{};
            const void* p = findByName(a.data(), e, c.wanted, c.type, c.exact, c.group, a.size());
            if (c.found == nullptr) {
                EXPECT_EQ(p, nullptr);
            } else {
                ASSERT_NE(p, nullptr);
                EXPECT_EQ(payloadText(e), c.found);
            }
        }
    }

    FoundEntry e{};
    Traverser_filename anyType("typed", calcNameHash("typed"), 0, true);
    ASSERT_NE(ArchiveAccessor::find(a.data(), e, anyType, a.size()), nullptr);
    EXPECT_EQ(payloadText(e), "bin typed");
}

TEST(ArchiveAccessor, NestedArchiveIsAnOrdinaryPayload) {
    ArcWriter inner("inner");
    inner.add("tex", 4, "deep", toBytes("inside"));
    ArcWriter outer("outer");
    outer.add("bin", 1, "before", toBytes("x"));
    outer.addArchive("pac", 2, "pack", inner);
    const Bytes a = outer.build();

    FoundEntry pack{};
    ASSERT_NE(findByTypeAndId(a.data(), pack, kTypePac, 2, 0, a.size()), nullptr);
    EXPECT_TRUE(isValidArchive(pack.data, pack.size));
    FoundEntry deep{};
    ASSERT_NE(findByName(pack.data, deep, "deep", kTypeTex, true, 0, pack.size), nullptr);
    EXPECT_EQ(payloadText(deep), "inside");
    EXPECT_EQ((static_cast<const u8*>(deep.data) - static_cast<const u8*>(pack.data)) % 128, 0);
}

// Damaged archives with a known size give no entry and read nothing outside it.
TEST(ArchiveAccessor, DamagedSizedArchivesFailCleanly) {
    ArcWriter w;
    w.add("bin", 1, "one", toBytes("payload one"));
    w.add("bin", 2, "two", toBytes("payload two"));
    const Bytes good = w.build();
    const u64 dir = ArcWriter::directoryAt(2);
    const u64 second = dir + 32;
    const u64 t = ArcWriter::offsetTableAt(1);
    const u32 secondHeader = ks::util::loadLE32(&good[t]);

    auto with = [&](std::function<void(Bytes&)> edit) {
        Bytes b = good;
        edit(b);
        return b;
    };
    using kivo::tools::putU16;
    using kivo::tools::putU32;
    struct Case {
        const char* what;
        Bytes bytes;
        bool firstFound;
        bool secondFound;
    };
    const Case cases[] = {
        // The walk runs into the entry headers and stops at the end; both real records stay.
        {"entry count far above the records", with([](Bytes& b) { putU16(b, 6, 0xFFFF); }), true, true},
        {"offset-table count past the end", with([](Bytes& b) { putU16(b, 8, 0xFFFF); }), false, false},
        {"entry header offset past the end", with([](Bytes& b) { putU32(b, ArcWriter::offsetTableAt(1), 0xFFFFFFF0); }),
         true, false},
        {"entry header offset at the last 4 bytes",
         with([&](Bytes& b) { putU32(b, ArcWriter::offsetTableAt(1), static_cast<u32>(b.size() - 4)); }), true, false},
        {"payload size past the end", with([&](Bytes& b) { putU32(b, secondHeader, 0xFFFFFFFF); }), true, false},
        {"alignment pushes the payload past the end", with([&](Bytes& b) { putU16(b, secondHeader + 4, 0x8000); }),
         true, false},
        {"offset-table index past the table", with([&](Bytes& b) { putU16(b, second + 6, 7); }), true, false},
        {"name not terminated in its length", with([&](Bytes& b) { b[second + 14] = 2; }), true, false},
        {"name length zero", with([&](Bytes& b) { b[second + 14] = 0; }), true, false},
        // Cut before the first payload too.
        {"name length past the end", with([&](Bytes& b) {
             b[second + 14] = 0xFF;
             b.resize(second + 40);
         }),
         false, false},
        {"cut inside the directory", Bytes(good.begin(), good.begin() + static_cast<long>(second + 10)), false, false},
        {"cut inside the header", Bytes(good.begin(), good.begin() + 40), false, false},
        {"cut inside the second payload", Bytes(good.begin(), good.end() - 1), true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Bytes exact(c.bytes);
        const char* payloads[] = {"payload one", "payload two"};
        const bool found[] = {c.firstFound, c.secondFound};
        for (u32 id = 1; id <= 2; ++id) {
            FoundEntry e{};
            const void* p = findByTypeAndId(exact.data(), e, fourCC("bin"), id, 0, exact.size());
            if (found[id - 1]) {
                ASSERT_NE(p, nullptr) << id;
                EXPECT_EQ(payloadText(e), payloads[id - 1]);
            } else {
                EXPECT_EQ(p, nullptr) << id;
                EXPECT_EQ(e.data, nullptr);
            }
        }
        FoundEntry e{};
        Traverser_counter count;
        EXPECT_EQ(ArchiveAccessor::find(exact.data(), e, count, exact.size()), nullptr);
    }

    // Every prefix of a valid archive is either searched within its size or refused.
    for (u64 n = 0; n < good.size(); ++n) {
        const Bytes prefix(good.begin(), good.begin() + static_cast<long>(n));
        FoundEntry e{};
        Traverser_counter count;
        ArchiveAccessor::find(prefix.data(), e, count, n);
        if (findByTypeAndId(prefix.data(), e, fourCC("bin"), 2, 0, n) != nullptr) {
            EXPECT_LE(static_cast<const u8*>(e.data) + e.size, prefix.data() + n);
        }
    }
}

// An archive that went through a file: written by the writer, read back whole, searched with
// the size the file had.
TEST(ArchiveAccessor, ArchiveReadBackFromAFile) {
    std::string pattern = (std::filesystem::temp_directory_path() / "kivo-arc-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    const std::filesystem::path dir(pattern);
    ArcWriter inner;
    inner.add("tex", 0, "face.tex", toBytes("face pixels"));
    ArcWriter w("file");
    w.add("bin", 3, "data.bin", toBytes("some data"));
    w.addArchive("BMT", 4, "faces", inner);
    const std::string path = (dir / "sample.arc").string();
    ASSERT_TRUE(kivo::tools::writeFile(path, w.build()));

    std::ifstream in(path, std::ios::binary);
    const Bytes loaded((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::filesystem::remove_all(dir);
    ASSERT_FALSE(loaded.empty());

    FoundEntry e{};
    ASSERT_NE(findByName(loaded.data(), e, "data", fourCC("bin"), false, 0, loaded.size()), nullptr);
    EXPECT_EQ(payloadText(e), "some data");
    EXPECT_EQ(e.id, 3u);
    ASSERT_NE(findByTypeAndId(loaded.data(), e, kTypeBMT, 4, 0, loaded.size()), nullptr);
    FoundEntry face{};
    ASSERT_NE(findByName(e.data, face, "face", kTypeTex, false, 0, e.size), nullptr);
    EXPECT_EQ(payloadText(face), "face pixels");
}

} // namespace
