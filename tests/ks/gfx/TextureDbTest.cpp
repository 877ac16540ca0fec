// The texture database's instances: ids, the name index, uses raised by name look-ups, ids that
// name nothing, and releases with and without delayed disposal.
#include <gtest/gtest.h>

#include <memory>

#include "support/RegisteredPool.h"
#include "ks/archive/NameHash.h"
#include "ks/gfx/GfxFixture.h"
#include "ks/gfx/TextureDb.h"
#include "support/RenderDevice.h"

namespace ks::gfx {
namespace {

// Counts its destructions.
class ProbeTexture : public ks::fnd::IntrusiveRefCounter {
public:
    explicit ProbeTexture(int* deaths) : deaths(deaths) {}
    ~ProbeTexture() override { ++*deaths; }

private:
    int* deaths;
};

class TextureDbTest : public testing::Test {
protected:
    void SetUp() override {
        KIVO_SKIP_WITHOUT_RENDER_DEVICE(kivo::test::GfxCore::deviceReady()) << "no OpenGL 4.5 context";
        core = std::make_unique<kivo::test::GfxCore>();
        db = (*core)->getTextureDb();
        ASSERT_NE(db, nullptr);
    }

    // A probe only the database will hold.
    u32 add(const char* name, TextureResourceHolder holder = getDefaultResourceHolder()) {
        auto* probe = new ProbeTexture(&deaths);
        probe->addReference();
        const u32 id = db->addInstance(probe, name, holder);
        probe->releaseReference();
        return id;
    }

    std::unique_ptr<kivo::test::GfxCore> core;
    TextureDb* db = nullptr;
    int deaths = 0;
};

// Everything the database takes from its pool goes back at finalize, not later with the object:
// the pool may be gone by then.
TEST(TextureDbPoolTest, FinalizeGivesTheDatabaseBlocksBackToItsPool) {
    kivo::test::RegisteredPool pool(4u << 20, "texture-db-test");
    TextureDb db;
    const u32 start = pool->getAllocationCount();
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(db.initialize(pool.get()));
        EXPECT_GT(pool->getAllocationCount(), start);
        db.finalize();
        EXPECT_EQ(pool->getAllocationCount(), start) << round;
    }
}

TEST_F(TextureDbTest, EqualNamesGetTheirOwnIdsAndTheIndexKeepsTheFirst) {
    const u32 first = add("menu/cursor.btx");
    const u32 second = add("menu/cursor.btx");
    ASSERT_NE(first, kInvalidTextureId);
    ASSERT_NE(second, kInvalidTextureId);
    EXPECT_NE(first, second);
    EXPECT_EQ(db->findInstanceByName("menu/cursor.btx"), first);
    EXPECT_EQ(db->getInstance(first)->nameHash, ks::archive::calcNameHash("menu/cursor")) << "without the extension";
    // Releasing either takes the name out of the index.
    db->unrefInstance(second);
    EXPECT_EQ(db->findInstanceByName("menu/cursor.btx"), kInvalidTextureId);
    EXPECT_NE(db->getInstance(first), nullptr);
    db->unrefInstance(first);
    EXPECT_EQ(deaths, 2);

    // The lowest free id is handed out again.
    const u32 again = add("a");
    db->unrefInstance(again);
    EXPECT_EQ(add("b"), again);
}

TEST_F(TextureDbTest, ANameLookUpAddsAUseForItsGroupsAndGlobalInstances) {
    const u32 grouped = add("grouped", {7, 0});
    const u32 global = add("global", {3, 1});
    const i32 seven = 7;
    const TextureGroupList sevenOnly{1, &seven};
    auto request = [&](const char* name, const TextureGroupList* groups) {
        return TextureRequest{nullptr, core->pool.get(), name, 0, groups, {0, 0}, 0};
    };
    EXPECT_EQ(db->findOrCreate(request("grouped", &sevenOnly)), grouped);
    EXPECT_EQ(db->findOrCreate(request("grouped", nullptr)), kInvalidTextureId) << "not a group the request asks for";
    EXPECT_EQ(db->findOrCreate(request("global", nullptr)), global);
    // The raised use survives one release and goes with the second.
    EXPECT_FALSE(db->unrefInstance(grouped));
    EXPECT_NE(db->getInstance(grouped), nullptr);
    EXPECT_TRUE(db->unrefInstance(grouped));
    EXPECT_EQ(db->getInstance(grouped), nullptr);
    EXPECT_FALSE(db->unrefInstance(grouped)) << "already released";
    EXPECT_EQ(deaths, 1);
}

TEST_F(TextureDbTest, IdsThatNameNothingAnswerNoTexture) {
    const u32 live = add("live");
    const u32 freed = add("freed");
    db->unrefInstance(freed);
    const i32 ids[] = {-1, static_cast<i32>(freed), 64, 1000, 0x7FFFFFFF};
    for (const i32 id : ids) {
        const TextureInstance t = getTextureInstance(id);
        EXPECT_EQ(t.texture, nullptr) << id;
        EXPECT_FALSE(t.found) << id;
    }
    EXPECT_TRUE(getTextureInstance(static_cast<i32>(live)).found);
    i32 none = -1;
    releaseTextureInstanceAndReset(none, 0);
    EXPECT_EQ(none, -1);
    EXPECT_EQ(db->getInstance(live)->refCount, 1) << "releasing -1 touches nothing";
}

TEST_F(TextureDbTest, ADelayedReleaseDestroysTheTextureTwoTicksLater) {
    i32 now = static_cast<i32>(add("now"));
    releaseTextureInstanceAndReset(now, 0);
    EXPECT_EQ(now, -1);
    EXPECT_EQ(deaths, 1) << "flags 0: at once";

    i32 later = static_cast<i32>(add("later"));
    const u32 id = static_cast<u32>(later);
    releaseTextureInstanceHandle(later);
    EXPECT_EQ(later, -1);
    EXPECT_EQ(db->getInstance(id), nullptr) << "the id is free at once";
    EXPECT_EQ(deaths, 1);
    core->frame();
    EXPECT_EQ(deaths, 1) << "lives through the next tick";
    core->frame();
    EXPECT_EQ(deaths, 2);

    // A texture still held elsewhere is not destroyed by its release.
    auto* held = new ProbeTexture(&deaths);
    held->addReference();
    const i32 shared = static_cast<i32>(db->addInstance(held, "held", getDefaultResourceHolder()));
    releaseTextureInstance(shared, 1);
    core->frame();
    core->frame();
    EXPECT_EQ(deaths, 2);
    held->releaseReference();
    EXPECT_EQ(deaths, 3);
}

} // namespace
} // namespace ks::gfx
