#include "kivo/framework/MenuLoadGroup.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include "FileLayerTestSupport.h"
#include "kivo/framework/MenuChipTexture.h"
#include "kivo/framework/MenuResourceSlot.h"
#include "kivo/framework/MenuWindow.h"
#include "support/RegisteredPool.h"
#include "writers/PartsDataWriter.h"
#include "writers/ZipWriter.h"

using namespace Kivo::Framework;
using namespace filelayer_test;
using kivo::tools::FileTableFile;
using kivo::tools::FileTableRange;

namespace {

class Owner : public MenuWindowWrap {
public:
    u64 Procedure(const WindowMsg& msg) override {
        if (msg.id == MenuLoadGroupDoneMsg) ++done;
        return 0;
    }
    int done = 0;
};

constexpr int WithChips = 21;
constexpr int WithoutChips = 22;
constexpr int Short = 23;
constexpr u32 ChipA = 500u << 16 | 1000;
constexpr u32 ChipB = 500u << 16 | 1001;

std::vector<u8> Package(bool chips) {
    kivo::tools::PartsDataDesc d;
    d.packId = 500;
    if (chips) {
        d.chips = {{1, 1000}, {2, 1001}};
        d.sprites[1][0] = {{0, 0, 4, 4, 0}};
    }
    kivo::tools::PartsWindowDesc w;
    w.w = 40;
    w.h = 20;
    d.windows.push_back(w);
    return kivo::tools::partsDataBlock(d);
}

// Game files are stored as packed entries.
std::vector<u8> Packed(const std::vector<u8>& bytes) {
    return kivo::tools::scrambledZipLocalEntry(bytes, kivo::tools::ZipMethod::Deflate);
}

std::vector<u8> Chip(u8 seed) {
    std::vector<u8> b = {'b', 't', 'x', 0};
    for (int i = 0; i < 60; ++i)
        b.push_back(static_cast<u8>(seed + i));
    return b;
}

class MenuLoadGroupTest : public FileLayerTest {
protected:
    void SetUp() override {
        FileLayerTest::SetUp();
        savedPool = ks::memory::GetMemoryAreaTable()[Ov::Memory::MS_MENU].pool;
        ks::memory::GetMemoryAreaTable()[Ov::Memory::MS_MENU].pool = pool.get();
        ReleaseMenuTables();
        FileTableFile f;
        f.fileId = 500;
        FileTableRange layouts;
        layouts.first = WithChips;
        layouts.elements.push_back(Add("menu/21.bin", Packed(Package(true))));
        layouts.elements.push_back(Add("menu/22.bin", Packed(Package(false))));
        layouts.elements.push_back(Add("menu/23.bin", Packed(Package(false)), 4000)); // shorter than listed
        FileTableRange chips;
        chips.first = 1000;
        chips.elements.push_back(Add("menu/1000.bin", Packed(Chip(1))));
        chips.elements.push_back(Add("menu/1001.bin", Packed(Chip(2))));
        f.ranges = {layouts, chips};
        WriteTable({f});
        MountLayer();
        owner.Initialize(0, &MenuWindowWrap::DefaultProcedure, nullptr);
    }
    void TearDown() override {
        ReleaseMenuTables();
        DestroyLayer();
        ks::memory::GetMemoryAreaTable()[Ov::Memory::MS_MENU].pool = savedPool;
        FileLayerTest::TearDown();
    }
    void Pump(const MenuLoadGroup& g) {
        for (int i = 0; i < 5000 && g.completed != g.issued; ++i) {
            fs->Update();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    kivo::test::RegisteredPool pool{1u << 20, "menu load group test"};
    ks::memory::MemoryPool* savedPool = nullptr;
    Owner owner;
};

TEST_F(MenuLoadGroupTest, ALayoutWithItsTexturesCompletesTheClosedGroupOnce) {
    MenuLoadGroup g;
    g.Begin(&owner);
    ASSERT_NE(g.RequestLayout(WithChips, true, 7), nullptr);
    g.Close();
    EXPECT_EQ(owner.done, 0); // still reading
    Pump(g);
    EXPECT_EQ(owner.done, 1);
    EXPECT_FALSE(g.IsActive());
    EXPECT_EQ(g.issued, 3); // the package and the two chips of its list
    EXPECT_EQ(g.completed, 3);

    PartsPack* pack = FindPartsPack(WithChips);
    ASSERT_TRUE(pack->IsUsed());
    EXPECT_EQ(pack->flags, PartsPack::InUse | PartsPack::HasChips | PartsPack::HasSprites);
    EXPECT_TRUE(pack->parts.IsValid());
    EXPECT_EQ(pack->refCount, 0);
    EXPECT_EQ(pack->chipUseCount, 1);
    for (u32 code : {ChipA, ChipB}) {
        ChipTexture* chip = FindChipTexture(code);
        ASSERT_NE(chip, &EmptyChipTexture()) << code;
        EXPECT_EQ(chip->flags & ChipTexture::LoadPending, 0);
        ASSERT_NE(chip->buffer, nullptr);
        EXPECT_EQ(chip->bufferSize, 64u);
        EXPECT_EQ(chip->buffer[4], code == ChipA ? 1 : 2);
    }
    // A request for the cached package finishes in the same call and counts its user.
    MenuLoadGroup again;
    again.Begin(&owner);
    EXPECT_EQ(again.RequestLayout(WithChips, true, 0), nullptr);
    EXPECT_EQ(again.issued, 3);
    EXPECT_EQ(again.completed, 3);
    EXPECT_EQ(pack->refCount, 1);
    EXPECT_EQ(FindChipTexture(ChipA)->refCount, 1);
    again.Close();
    EXPECT_EQ(owner.done, 2);
    // Released as often as asked for, the package and its chips are gone.
    EXPECT_FALSE(ReleasePartsPack(*pack));
    EXPECT_TRUE(ReleasePartsPack(*pack));
    EXPECT_EQ(FindPartsPack(WithChips), &EmptyPartsPack());
    EXPECT_EQ(FindChipTexture(ChipA), &EmptyChipTexture());
}

TEST_F(MenuLoadGroupTest, ASecondRequestWhileReadingFinishesWithThatReadNotBefore) {
    MenuLoadGroup g;
    g.Begin(&owner);
    Owner other;
    other.Initialize(0, &MenuWindowWrap::DefaultProcedure, nullptr);
    MenuLoadGroup second;
    second.Begin(&other);
    ASSERT_NE(g.RequestLayout(WithoutChips, true, 0), nullptr);
    // The other group's request waits for the first read: its group does not complete before
    // the package is there.
    EXPECT_NE(second.RequestLayout(WithoutChips, false, 0), nullptr);
    second.Close();
    EXPECT_EQ(second.completed, 0);
    EXPECT_EQ(other.done, 0);
    Pump(g);
    EXPECT_EQ(second.completed, 1);
    EXPECT_EQ(other.done, 1);
    EXPECT_EQ(owner.done, 0); // not closed yet
    g.Close();
    EXPECT_EQ(owner.done, 1);
    PartsPack* pack = FindPartsPack(WithoutChips);
    EXPECT_TRUE(pack->parts.IsValid());
    EXPECT_EQ(pack->flags, PartsPack::InUse); // no chip list: no texture was asked for
    EXPECT_EQ(pack->refCount, 1);
}

TEST_F(MenuLoadGroupTest, RequestsThatCannotBeMadeOrReadLeaveNothingBehind) {
    MenuLoadGroup idle;
    EXPECT_EQ(idle.RequestLayout(WithChips, false, 0), nullptr); // not begun
    EXPECT_EQ(idle.RequestTexture(ChipA), nullptr);
    EXPECT_EQ(idle.issued, 0);

    MenuLoadGroup g;
    g.Begin(&owner);
    EXPECT_EQ(g.RequestLayout(40, false, 0), nullptr); // no table lists it
    EXPECT_EQ(g.issued, 0);

    // A read that fails drops the entry, and the group still completes.
    ASSERT_NE(g.RequestLayout(Short, false, 0), nullptr);
    g.Close();
    Pump(g);
    EXPECT_EQ(owner.done, 1);
    EXPECT_EQ(FindPartsPack(Short), &EmptyPartsPack());

    // With every slot taken the request gets none, and its cache entry is not kept either.
    std::vector<MenuLoadRequest*> held;
    for (int i = 0; i < MenuLoadRequestCount; ++i)
        held.push_back(AllocMenuLoadRequest(nullptr));
    ASSERT_NE(held.back(), nullptr);
    EXPECT_EQ(AllocMenuLoadRequest(nullptr), nullptr);
    MenuLoadGroup full;
    full.Begin(&owner);
    EXPECT_EQ(full.RequestTexture(ChipA), nullptr);
    EXPECT_EQ(full.RequestLayout(WithChips, false, 0), nullptr);
    EXPECT_EQ(full.issued, 0);
    EXPECT_EQ(FindChipTexture(ChipA), &EmptyChipTexture());
    EXPECT_EQ(FindPartsPack(WithChips), &EmptyPartsPack());
    for (MenuLoadRequest* r : held)
        r->Finish();
    EXPECT_NE(AllocMenuLoadRequest(nullptr), nullptr);
}

TEST(MenuLoadCacheTest, EntriesAreCountedPerIdentifierUntilTheTableIsFull) {
    ReleaseMenuTables();
    PartsPack* first = FindLayoutCacheEntry(5);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->refCount, 0);
    EXPECT_EQ(FindLayoutCacheEntry(5), first);
    EXPECT_EQ(first->refCount, 1);
    for (int id = 100; id < 100 + PartsPackCount - 1; ++id)
        ASSERT_NE(FindLayoutCacheEntry(id), nullptr);
    EXPECT_EQ(FindLayoutCacheEntry(999), nullptr);
    EXPECT_EQ(FindLayoutCacheEntry(5), first);

    ChipTexture* chip = FindTextureCacheEntry(ChipA);
    ASSERT_NE(chip, nullptr);
    EXPECT_EQ(FindTextureCacheEntry(ChipA), chip);
    EXPECT_EQ(chip->refCount, 1);
    EXPECT_NE(FindTextureCacheEntry(ChipB), chip);
    ReleaseMenuTables();
}

} // namespace

namespace {

constexpr u32 TitleId = 0x904818C3u;
constexpr u32 ExtraId = 0x80990FB7u;
constexpr u32 BrokenId = 0x11110001u;
constexpr u32 UnlistedId = 0x22220002u;

// The resource pool over a file 500 whose table lists three resources by id.
class MenuResourceGroupTest : public FileLayerTest {
protected:
    void SetUp() override {
        FileLayerTest::SetUp();
        savedPool = ks::memory::GetMemoryAreaTable()[Ov::Memory::MS_MENU].pool;
        ks::memory::GetMemoryAreaTable()[Ov::Memory::MS_MENU].pool = pool.get();
        ReleaseAllMenuResources();
        FileTableFile f;
        f.fileId = 500;
        FileTableRange r;
        r.first = 3000;
        r.elements.push_back(Add("menu/3000.bin", Packed(Bytes(40, 0x31))));
        r.elements.push_back(Add("menu/3001.bin", Packed(Bytes(24, 0x32))));
        r.elements.push_back(Add("menu/3002.bin", Packed(Bytes(16, 0x33)), 9000)); // shorter than listed
        f.ranges = {r};
        f.names = {{TitleId, 3000}, {ExtraId, 3001}, {BrokenId, 3002}};
        WriteTable({f});
        MountLayer();
        owner.Initialize(0, &MenuWindowWrap::DefaultProcedure, nullptr);
    }
    void TearDown() override {
        MenuLoadGroup::ForgetOwner(&owner);
        ReleaseAllMenuResources();
        DestroyLayer();
        ks::memory::GetMemoryAreaTable()[Ov::Memory::MS_MENU].pool = savedPool;
        FileLayerTest::TearDown();
    }
    static std::vector<u8> Bytes(size_t n, u8 v) { return std::vector<u8>(n, v); }
    void Pump(const MenuLoadGroup* g) {
        for (int i = 0; i < 5000 && g->completed != g->issued; ++i) {
            fs->Update();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    kivo::test::RegisteredPool pool{1u << 20, "menu resource group test"};
    ks::memory::MemoryPool* savedPool = nullptr;
    Owner owner;
};

TEST_F(MenuResourceGroupTest, ListedResourcesAreReadKeptAndCountedAndTheOwnerHearsOnce) {
    Kivo::Platform::FileTable::HashRecord where;
    ASSERT_TRUE(FindMenuResourceEntry(fs, 500, ExtraId, &where));
    EXPECT_EQ(where.index, 3001);
    EXPECT_FALSE(FindMenuResourceEntry(fs, 501, ExtraId, &where)) << "the id belongs to file 500";
    EXPECT_FALSE(FindMenuResourceEntry(fs, 500, UnlistedId, &where));

    MenuLoadGroup* g = MenuLoadGroup::Acquire(&owner);
    ASSERT_NE(g, nullptr);
    EXPECT_TRUE(g->IsActive());
    MenuLoadGroup::AddResource(g, TitleId, true, Ov::Memory::MS_MENU);
    MenuLoadGroup::AddResource(g, ExtraId, true, Ov::Memory::MS_MENU);
    MenuLoadGroup::AddResource(g, UnlistedId, true, Ov::Memory::MS_MENU);
    EXPECT_EQ(g->issued, 2) << "an id the tables do not list adds nothing";
    MenuLoadGroup::Start(g);
    EXPECT_EQ(owner.done, 0) << "still reading";
    Pump(g);
    EXPECT_EQ(owner.done, 1);
    EXPECT_FALSE(g->IsActive()) << "the record is free again";
    const MenuResourceSlot* title = FindLoadedMenuResource(TitleId);
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->useCount, 1);
    ASSERT_EQ(title->size, 40u);
    EXPECT_EQ(static_cast<const u8*>(title->data)[39], 0x31);
    ASSERT_NE(FindLoadedMenuResource(ExtraId), nullptr);

    // A second group finds them loaded: it completes in Start, and each resource counts a use.
    MenuLoadGroup* again = MenuLoadGroup::Acquire(&owner);
    MenuLoadGroup::AddResource(again, TitleId, true, Ov::Memory::MS_MENU);
    EXPECT_EQ(again->completed, 1);
    MenuLoadGroup::Start(again);
    EXPECT_EQ(owner.done, 2);
    EXPECT_EQ(title->useCount, 2);
    ReleaseMenuResource(TitleId);
    ASSERT_NE(FindLoadedMenuResource(TitleId), nullptr);
    ReleaseMenuResource(TitleId);
    EXPECT_EQ(FindLoadedMenuResource(TitleId), nullptr) << "the last release frees it";
    ReleaseMenuResource(TitleId); // nothing left: harmless
}

TEST_F(MenuResourceGroupTest, FailedReadsUnkeptResourcesAndEmptyGroupsStillComplete) {
    // A group with nothing to load completes as soon as it is started.
    MenuLoadGroup* empty = MenuLoadGroup::Acquire(&owner);
    MenuLoadGroup::AddResource(empty, UnlistedId, true, Ov::Memory::MS_MENU);
    MenuLoadGroup::Start(empty);
    EXPECT_EQ(owner.done, 1);

    MenuLoadGroup* g = MenuLoadGroup::Acquire(&owner);
    MenuLoadGroup::AddResource(g, BrokenId, true, Ov::Memory::MS_MENU);
    MenuLoadGroup::AddResource(g, ExtraId, false, Ov::Memory::MS_MENU);
    EXPECT_EQ(g->issued, 2);
    MenuLoadGroup::Start(g);
    Pump(g);
    EXPECT_EQ(owner.done, 2);
    EXPECT_EQ(FindLoadedMenuResource(BrokenId), nullptr) << "a failed read leaves nothing behind";
    EXPECT_EQ(FindLoadedMenuResource(ExtraId), nullptr) << "without keep the bytes are not held";
    // Neither holds a slot: every slot can still be claimed.
    for (u32 id = 1; id <= static_cast<u32>(MenuResourceSlotCount); ++id)
        ASSERT_NE(GetMenuResourceSlot(id), nullptr) << id;
    EXPECT_EQ(GetMenuResourceSlot(999), nullptr);
    EXPECT_EQ(GetMenuResourceSlot(0), nullptr);
}

TEST_F(MenuResourceGroupTest, AGoneOwnerHearsNothingAndAnEarlyReleaseTakesNothingAway) {
    MenuLoadGroup* g = MenuLoadGroup::Acquire(&owner);
    MenuLoadGroup::AddResource(g, TitleId, true, Ov::Memory::MS_MENU);
    MenuLoadGroup::Start(g);
    MenuLoadGroup::ForgetOwner(&owner);
    ReleaseMenuResource(TitleId); // before the bytes arrived
    Pump(g);
    EXPECT_EQ(owner.done, 0);
    EXPECT_FALSE(g->IsActive());
    const MenuResourceSlot* title = FindLoadedMenuResource(TitleId);
    ASSERT_NE(title, nullptr) << "the read still fills the slot it was started for";
    EXPECT_EQ(title->id, TitleId);
    EXPECT_EQ(title->useCount, 1);
}

TEST_F(MenuResourceGroupTest, FifteenRecordsThenTheSpareWhichCompletesAtOnce) {
    std::vector<MenuLoadGroup*> held;
    for (int i = 0; i < MenuLoadGroup::PoolSize; ++i) {
        held.push_back(MenuLoadGroup::Acquire(&owner));
        EXPECT_EQ(held.back(), MenuLoadGroup::PoolRecord(i)) << "the first free record, in order";
        EXPECT_TRUE(held.back()->IsActive());
    }
    MenuLoadGroup* spare = MenuLoadGroup::Acquire(&owner);
    EXPECT_EQ(spare, MenuLoadGroup::PoolRecord(MenuLoadGroup::PoolSize));
    EXPECT_FALSE(spare->IsActive()) << "the spare is not marked";
    EXPECT_EQ(MenuLoadGroup::Acquire(&owner), spare);
    MenuLoadGroup::AddResource(spare, TitleId, true, Ov::Memory::MS_MENU);
    EXPECT_EQ(spare->issued, 0);
    MenuLoadGroup::Start(spare);
    EXPECT_EQ(owner.done, 1) << "its owner does not wait for ever";
    EXPECT_EQ(FindLoadedMenuResource(TitleId), nullptr);
    // A record given back is the next one taken.
    MenuLoadGroup::Start(held[3]);
    EXPECT_EQ(owner.done, 2);
    EXPECT_EQ(MenuLoadGroup::Acquire(&owner), held[3]);
    for (MenuLoadGroup* g : held)
        MenuLoadGroup::Start(g);
}

} // namespace
