#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "ks/archive/TestPool.h"
#include "ks/gfx/ShaderDb.h"
#include "ks/gfx/TextureDb.h"
#include "writers/ArcWriter.h"
#include "writers/CmpWriter.h"

namespace {

using kivo::test::TestPool;
using kivo::tools::ArcWriter;
using kivo::tools::Bytes;
using kivo::tools::toBytes;
using namespace ks::gfx;

std::string text(const void* p, u64 n) {
    return std::string(static_cast<const char*>(p), n);
}

// A texture that remembers the bytes it was made from; counts the live ones.
struct FakeTexture : ks::fnd::IntrusiveRefCounter {
    explicit FakeTexture(std::string b) : bytes(std::move(b)) { ++alive; }
    ~FakeTexture() override { --alive; }
    std::string bytes;
    static inline int alive = 0;
};

struct FactoryLog {
    static inline std::vector<std::string> made;
    static inline std::vector<std::pair<i32, i32>> sizes;
};

TextureRef* makeFake(const TextureDescription& d) {
    FactoryLog::made.push_back(text(d.resource->getData(), d.resource->getDataSize()));
    FactoryLog::sizes.emplace_back(d.size[0], d.size[1]);
    auto* t = new FakeTexture(FactoryLog::made.back());
    t->addReference(); // handed to the caller
    return t;
}
TextureRef* makeNothing(const TextureDescription&) {
    return nullptr;
}
bool onlyNamedRefused(const TextureDescription& d) {
    return std::strcmp(d.name, "refused") != 0;
}
bool never(const TextureDescription&) {
    return false;
}

class TextureLookup : public ::testing::Test {
protected:
    void SetUp() override {
        FactoryLog::made.clear();
        FactoryLog::sizes.clear();
        clearTextureFactories();
        ASSERT_TRUE(registerTextureFactory(makeNothing, never)); // never asked to create
        ASSERT_TRUE(registerTextureFactory(makeFake, onlyNamedRefused));
        ASSERT_TRUE(db.initialize(pool.get()));
    }
    void TearDown() override {
        db.finalize();
        clearTextureFactories();
        EXPECT_EQ(FakeTexture::alive, 0);
    }

    i32 group(const Bytes& archive, bool global = false) {
        const i32 id = db.addResource(archive.data(), archive.size(), global).id;
        EXPECT_NE(id, -1);
        return id;
    }

    u32 request(const char* name, std::vector<i32> groups, ks::archive::CompressibleData* res = nullptr) {
        refs = std::move(groups);
        list = {static_cast<u32>(refs.size()), refs.data()};
        TextureRequest r{res, pool.get(), name, 0, &list, {1, 1}, 0};
        return db.findOrCreate(r);
    }

    i32 uses(u32 id) const { return db.getInstance(id) != nullptr ? db.getInstance(id)->refCount : 0; }

    TestPool pool;
    TextureDb db;
    std::vector<i32> refs;
    TextureGroupList list{};
};

TEST_F(TextureLookup, FindResPrefersDirectEntriesAndTakesTheFirstPackThatHoldsTheName) {
    ArcWriter packA, packB, packC;
    packA.add("tex", 0, "both.tex", toBytes("in pack A"));
    packA.add("tex", 0, "nested.tex", toBytes("nested A"));
    packB.add("tex", 0, "nested.tex", toBytes("nested B"));
    packB.add("tex", 0, "only-b.tex", toBytes("only in B"));
    packB.add("bin", 0, "typed", toBytes("a bin entry"));
    packC.add("tex", 0, "deep", toBytes("one level too deep"));
    ArcWriter packWithPack;
    packWithPack.addPack("pac", 0, "inner", packC);

    ArcWriter top;
    top.addPack("pac", 0, "a.pac", packA);
    top.add("tex", 0, "both.tex", toBytes("direct"));
    top.add("pac", 0, "not-an-archive", toBytes("plain bytes"));
    top.addArchive("pac", 0, "no-head", packB); // the archive where the head should be
    top.addPack("BMT", 0, "b.bmt", packB, 32);
    top.addPack("bin", 0, "c.bin", packA); // not a pack type
    top.addPack("pac", 0, "outer", packWithPack);
    top.add("tex", 0, "abc.tex", toBytes("stem match"));
    const Bytes archive = top.build();

    struct Case {
        const char* name;
        const char* found;
    };
    const Case cases[] = {
        {"both", "direct"},      {"nested", "nested A"}, {"nested.dds", "nested A"}, {"only-b", "only in B"},
        {"abc", "stem match"},   {"typed", nullptr},     {"deep", nullptr},          {"missing", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TextureDb::FindResult r = db.findRes({archive.data(), archive.size()}, c.name);
        EXPECT_EQ(r.found, c.found != nullptr);
        if (c.found != nullptr) {
            EXPECT_EQ(text(r.data, r.size), c.found);
        }
    }

    // With alignment 16 the nested archive starts at byte 16 of the pack's data.
    ArcWriter single;
    single.addPack("pac", 0, "p", packA, 16);
    const Bytes one = single.build();
    ks::archive::FoundEntry pack{};
    ASSERT_TRUE(ks::archive::findByName(one.data(), pack, "p", ks::archive::kTypePac, false, 0, one.size()));
    const u8* packData = static_cast<const u8*>(pack.data);
    EXPECT_EQ(std::memcmp(packData + 16, "ARC", 4), 0);
    const TextureDb::FindResult hit = db.findRes({one.data(), one.size()}, "nested");
    ASSERT_TRUE(hit.found);
    const u8* at = static_cast<const u8*>(hit.data);
    EXPECT_GT(at, packData + 16);
    EXPECT_LT(at, packData + pack.size);
    const Bytes notArchive = toBytes("ARC but no header");
    EXPECT_FALSE(db.findRes({notArchive.data(), notArchive.size()}, "both").found);
    EXPECT_FALSE(db.findRes({nullptr, 0}, "both").found);
}

TEST_F(TextureLookup, CreatesFromTheFirstGroupThatHoldsTheNameAndDecompresses) {
    ArcWriter g1, g2, extra;
    g1.add("tex", 0, "other", toBytes("other"));
    g2.add("tex", 0, "hero.tex", kivo::tools::cmpZlib(toBytes("hero pixels")));
    extra.add("tex", 0, "spare", toBytes("spare pixels"));
    const Bytes a1 = g1.build(), a2 = g2.build(), ax = extra.build();
    const i32 first = group(a1), second = group(a2), global = group(ax, true);
    const u32 before = pool->getAllocationCount();

    const u32 hero = request("hero", {first, second});
    ASSERT_NE(hero, kInvalidTextureId);
    ASSERT_EQ(FactoryLog::made.size(), 1u);
    EXPECT_EQ(FactoryLog::made[0], "hero pixels");
    const TextureDb::InstanceInfo* info = db.getInstance(hero);
    ASSERT_NE(info, nullptr);
    EXPECT_STREQ(info->name, "hero");
    EXPECT_EQ(info->groupId, second);
    EXPECT_EQ(info->refCount, 2) << "the caller's use and the group's";
    EXPECT_EQ(db.getResourceInstanceCount(second), 1u);

    // Not in the groups asked for: the global group has it.
    const u32 spare = request("spare", {first});
    ASSERT_NE(spare, kInvalidTextureId);
    EXPECT_NE(spare, hero);
    EXPECT_EQ(FactoryLog::made.back(), "spare pixels");
    EXPECT_EQ(db.getInstance(spare)->groupFlags & 1u, 1u);

    // No group holds it, or every group is skipped: nothing is created.
    EXPECT_EQ(request("missing", {first, second}), kInvalidTextureId);
    EXPECT_EQ(request("other", {-1, 999}), kInvalidTextureId);
    EXPECT_EQ(FactoryLog::made.size(), 2u);
    // The instance of group 2 is shared with a request naming that group, and a global one
    // with every request: one more use each, nothing created.
    EXPECT_EQ(request("hero", {second}), hero);
    EXPECT_EQ(request("spare", {}), spare);
    EXPECT_EQ(uses(hero), 3);
    EXPECT_EQ(FactoryLog::made.size(), 2u);
    // Asked by another group, the instance of group 2 is not shared: group 1 does not hold it.
    EXPECT_EQ(request("hero", {first}), kInvalidTextureId);

    db.unrefInstance(hero);
    db.unrefInstance(hero);
    db.unrefInstance(spare);
    db.unrefInstance(spare);
    EXPECT_EQ(FakeTexture::alive, 2) << "the groups' uses are left";
    db.releaseResource(second);
    db.releaseResource(global);
    db.releaseResource(first);
    EXPECT_EQ(FakeTexture::alive, 0);
    // The decompressed working data and the groups' id lists went back to the pool.
    EXPECT_EQ(pool->getAllocationCount(), before);
}

TEST_F(TextureLookup, AGroupReleasesOneUseOfEachInstanceItCreated) {
    ArcWriter g;
    g.add("tex", 0, "kept", toBytes("kept pixels"));
    g.add("tex", 0, "dropped", toBytes("dropped pixels"));
    const Bytes a = g.build();
    const i32 id = group(a);
    ASSERT_EQ(db.addResource(a.data(), a.size(), false).id, id) << "a second user of the archive";

    const u32 kept = request("kept", {id});     // held by a name look-up
    const u32 dropped = request("dropped", {id});
    db.unrefInstance(dropped);                // only the group holds it now
    EXPECT_EQ(uses(kept), 2);
    EXPECT_EQ(uses(dropped), 1);

    db.releaseResource(id);
    EXPECT_EQ(uses(dropped), 1) << "one user of the group is left";
    db.releaseResource(id);
    EXPECT_EQ(db.getInstance(dropped), nullptr);
    ASSERT_NE(db.getInstance(kept), nullptr) << "held elsewhere";
    EXPECT_EQ(uses(kept), 1);
    EXPECT_EQ(db.getResourceUseCount(id), 0u);
    db.releaseResource(id); // a free entry: nothing
    db.unrefInstance(kept);
    EXPECT_EQ(FakeTexture::alive, 0);

    // The entry is free again; the database's end releases the uses groups still hold.
    const i32 again = group(a);
    EXPECT_NE(request("kept", {again}), kInvalidTextureId);
    EXPECT_EQ(FakeTexture::alive, 1);
    db.finalize();
    EXPECT_EQ(FakeTexture::alive, 0);
}

TEST_F(TextureLookup, FactoriesAndHeldResources) {
    ArcWriter g;
    g.add("tex", 0, "refused", kivo::tools::cmpLzma(toBytes("refused pixels")));
    const Bytes a = g.build();
    const i32 id = group(a);
    const u32 before = pool->getAllocationCount();

    // Found and decompressed, but no factory takes it: nothing is registered or kept.
    EXPECT_EQ(request("refused", {id}), kInvalidTextureId);
    EXPECT_TRUE(FactoryLog::made.empty());
    EXPECT_EQ(pool->getAllocationCount(), before);

    // A resource the caller holds skips the search.
    const Bytes raw = toBytes("held bytes");
    ks::archive::CompressibleData held({raw.data(), raw.size()}, true, pool.get());
    const u32 made = request("anything", {}, &held);
    ASSERT_NE(made, kInvalidTextureId);
    EXPECT_EQ(db.getInstance(made)->groupId, -1);
    EXPECT_EQ(FactoryLog::made.back(), "held bytes");
    EXPECT_EQ(FactoryLog::sizes.back(), std::make_pair(1, 1));
}

// Archives registered as texture sources: one entry per archive with a use count, found again
// by id until its last use goes; what is not an archive is not registered.
TEST_F(TextureLookup, TextureSourcesAreCountedByArchiveAndFoundByTheirId) {
    ArcWriter w;
    w.add("tex", 0, "button.tex", toBytes("button pixels"));
    const Bytes a = w.build(), b = w.build();
    const auto first = db.addResource(a.data(), a.size(), false);
    ASSERT_GE(first.id, 0);
    EXPECT_EQ(first.flags & 1u, 0u);
    const auto again = db.addResource(a.data(), a.size(), true);
    EXPECT_EQ(again.id, first.id) << "the same archive gains a use";
    EXPECT_EQ(db.getResourceUseCount(first.id), 2u);
    const auto other = db.addResource(b.data(), b.size(), true);
    EXPECT_NE(other.id, first.id);
    EXPECT_EQ(other.flags & 1u, 1u);
    const Bytes junk = toBytes("not an archive");
    EXPECT_EQ(db.addResource(junk.data(), junk.size(), false).id, -1);

    TextureGroupInfo info{};
    ASSERT_TRUE(db.getResourceArchive(first.id, &info));
    EXPECT_EQ(info.archive, a.data());
    EXPECT_TRUE(db.findRes(info, "button").found);
    // A registered source serves a request through the bytes it holds.
    const TextureDb::FindResult hit = db.findRes(info, "button");
    ks::archive::CompressibleData held({hit.data, hit.size}, false, nullptr);
    ASSERT_NE(request("button", {}, &held), kInvalidTextureId);
    EXPECT_EQ(FactoryLog::made.back(), "button pixels");

    db.releaseResource(first.id);
    EXPECT_TRUE(db.getResourceArchive(first.id, &info)) << "one use left";
    db.releaseResource(first.id);
    EXPECT_FALSE(db.getResourceArchive(first.id, &info));
    EXPECT_EQ(db.getResourceUseCount(first.id), 0u);
    EXPECT_FALSE(db.getResourceArchive(-1, &info));
    db.releaseResource(other.id);
}

TEST(ShaderDb, RegistersArchivesUnderTheirGroupName) {
    TestPool pool;
    ShaderDb db;
    ASSERT_TRUE(db.initialize(pool.get(), 2));

    auto sarc = [](const char* group, u8 selector, std::size_t size = 300) {
        Bytes p(size, 0);
        std::memcpy(p.data(), group, std::strlen(group) + 1);
        if (size > 264) p[264] = selector;
        return p;
    };
    auto archiveWith = [](Bytes payload, u32 id = 0) {
        ArcWriter w;
        w.add("SHP", 0, "shader", toBytes("code"));
        w.add("SARC", id, "group", std::move(payload));
        return w.build();
    };
    const Bytes water = archiveWith(sarc("water", 1));
    const Bytes waterAgain = archiveWith(sarc("water", 1));
    const Bytes fire = archiveWith(sarc("fire", 2));
    const Bytes shortPayload = archiveWith(sarc("short", 0, 264));
    const Bytes noZero = archiveWith(Bytes(300, 'x'));
    const Bytes wrongId = archiveWith(sarc("wrong", 0), 1);
    const Bytes badSelector = archiveWith(sarc("far", 3));

    EXPECT_TRUE(db.registerArchive(1, water.data(), 11, false, water.size()));
    EXPECT_TRUE(db.registerArchive(1, waterAgain.data(), 22, false, waterAgain.size()));
    EXPECT_TRUE(db.registerArchive(0, fire.data(), 33, false, fire.size()));
    EXPECT_FALSE(db.registerArchive(0, shortPayload.data(), 1, false, shortPayload.size()));
    EXPECT_FALSE(db.registerArchive(0, noZero.data(), 1, false, noZero.size()));
    EXPECT_FALSE(db.registerArchive(0, wrongId.data(), 1, false, wrongId.size()));
    EXPECT_FALSE(db.registerArchive(1, badSelector.data(), 1, false, badSelector.size())); // map 6 of 6
    EXPECT_TRUE(db.registerArchive(0, badSelector.data(), 44, false, badSelector.size())); // map 3: kind 1's first

    const ShaderDb::ArchiveEntry* w = db.find(1, 1, "water");
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->value, 11u); // the first registration stays
    EXPECT_EQ(w->archive, water.data());
    EXPECT_STREQ(static_cast<const char*>(w->payload), "water");
    EXPECT_EQ(db.find(1, 0, "water"), nullptr);
    ASSERT_NE(db.find(0, 2, "fire"), nullptr);
    EXPECT_EQ(db.find(0, 2, "fire")->value, 33u);
    ASSERT_NE(db.find(1, 0, "far"), nullptr);
}

// An adopted archive whose selector points past its kind's maps lands in a later kind's map;
// the database keeps its bytes rather than freeing them under that entry.
TEST(ShaderDb, AnAdoptedArchiveFiledInALaterKindsMapIsKept) {
    TestPool pool;
    ShaderDb db;
    ASSERT_TRUE(db.initialize(pool.get(), 2));
    Bytes payload(300, 0);
    std::memcpy(payload.data(), "far", 4);
    payload[ShaderDb::kMapSelectorOffset] = 3;
    ArcWriter w;
    w.add("SHP", 0, "shader", toBytes("code"));
    w.add("SARC", 0, "group", std::move(payload));
    const Bytes archive = w.build();
    void* bytes = db.allocateArchive(archive.size());
    ASSERT_NE(bytes, nullptr);
    std::memcpy(bytes, archive.data(), archive.size());

    EXPECT_TRUE(db.adoptArchive(0, bytes, archive.size(), false));
    EXPECT_EQ(db.getAdoptedArchiveCount(), 1u);
    const ShaderDb::ArchiveEntry* e = db.find(1, 0, "far");
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->archive, bytes);
    db.finalize();
}

struct FakeGroup : ks::fnd::IntrusiveRefCounter {
    FakeGroup() { ++alive; }
    ~FakeGroup() override { --alive; }
    static inline int alive = 0;
};
// Hands over one reference, as the graphics system's instantiation does.
ShaderGroupRef* makeGroup(void* context, u32, const void*, u64) {
    ++*static_cast<int*>(context);
    auto* g = new FakeGroup;
    g->addReference();
    return g;
}
int releasedThroughHook = 0;
void releaseGroup(ShaderGroupRef* g) {
    ++releasedThroughHook;
    g->releaseReference();
}

TEST(ShaderDb, GroupsAreTheDatabasesOwnBuiltOnceAndReleasedThroughItsHook) {
    TestPool pool;
    auto archive = [](const char* name) {
        Bytes payload(300, 0);
        std::memcpy(payload.data(), name, std::strlen(name) + 1);
        payload[ShaderDb::kMapSelectorOffset] = 1;
        ArcWriter w;
        w.add("SARC", 0, "g", payload);
        return w.build();
    };
    const Bytes a = archive("grp");
    const Bytes lazy = archive("lazy");
    int built = 0;
    releasedThroughHook = 0;
    {
        ShaderDb db;
        ASSERT_TRUE(db.initialize(pool.get(), 2));
        db.setInstantiateGroup(makeGroup, &built);
        db.setReleaseGroup(releaseGroup);
        EXPECT_TRUE(db.registerArchive(0, a.data(), 1, true, a.size()));
        EXPECT_TRUE(db.registerArchive(0, a.data(), 2, true, a.size())); // the name is taken: nothing built
        EXPECT_EQ(built, 1);
        EXPECT_EQ(FakeGroup::alive, 1);
        ASSERT_NE(db.find(0, 1, "grp"), nullptr);
        EXPECT_EQ(db.find(0, 1, "grp")->value, 1u);
        EXPECT_EQ(db.find(0, 1, "grp")->group->getReferenceCount(), 1);
        EXPECT_EQ(db.findGroup(0, "grp", 1), db.find(0, 1, "grp")->group);

        // Registered without a group: built on the first request, then the same group.
        EXPECT_TRUE(db.registerArchive(1, lazy.data(), 3, false, lazy.size()));
        EXPECT_EQ(built, 1);
        ShaderGroupRef* g = db.findGroup(1, "lazy", 1);
        ASSERT_NE(g, nullptr);
        EXPECT_EQ(built, 2);
        EXPECT_EQ(db.findGroup(1, "lazy", 1), g);
        EXPECT_EQ(built, 2);
        EXPECT_EQ(g->getReferenceCount(), 1);

        // Another variant, kind or name finds nothing and builds nothing.
        EXPECT_EQ(db.findGroup(1, "lazy", 0), nullptr);
        EXPECT_EQ(db.findGroup(1, "lazy", 3), nullptr);
        EXPECT_EQ(db.findGroup(2, "lazy", 1), nullptr);
        EXPECT_EQ(db.findGroup(0, "nope", 1), nullptr);
        EXPECT_EQ(db.findGroup(0, nullptr, 1), nullptr);
        EXPECT_EQ(built, 2);
    }
    EXPECT_EQ(FakeGroup::alive, 0);
    EXPECT_EQ(releasedThroughHook, 2);
}

TEST(ShaderClock, AdvancesAndWrapsAt100000) {
    struct Case {
        f32 start, delta, scale, expected;
    };
    const Case cases[] = {
        {0.0f, 0.5f, 1.0f, 0.5f},          {10.0f, 1.0f, 2.0f, 12.0f},
        {99999.0f, 1.0f, 1.0f, 100000.0f},                                  // exactly 100000 stays
        {100000.0f, 0.5f, 1.0f, 0.5f},     {0.0f, 0.25f, -1.0f, 99999.75f}, // running backwards wraps from 0
        {5.0f, 1.0f, -300000.0f, 5.0f},                                     // several wraps at once
    };
    for (const Case& c : cases) {
        ShaderClock clock{c.start, 0.0f};
        clock.advance(c.delta, c.scale);
        EXPECT_FLOAT_EQ(clock.clock, c.expected) << c.start << " + " << c.delta << " * " << c.scale;
        EXPECT_FLOAT_EQ(clock.lastDelta, c.delta);
        EXPECT_GE(clock.clock, 0.0f);
        EXPECT_LE(clock.clock, 100000.0f);
    }
    ShaderClock broken{1.0f, 0.0f};
    broken.advance(1.0f, std::numeric_limits<f32>::infinity());
    EXPECT_EQ(broken.clock, 0.0f);
    broken.advance(1e30f, 1.0f);
    EXPECT_GE(broken.clock, 0.0f);
    EXPECT_LE(broken.clock, 100000.0f);
}

} // namespace
