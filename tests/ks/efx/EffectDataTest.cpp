// What the effect runtime reads: timeline blocks, archives of effects and assets, the resource
// lists and name tables, the payload loader, and the shared support routines.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ks/efx/ByteLoad.h"
#include "ks/efx/Curve.h"
#include "ks/efx/EffectLoader.h"
#include "ks/efx/EfxTestSupport.h"
#include "ks/efx/NameTable.h"
#include "ks/efx/ResourceManager.h"
#include "ks/efx/Support.h"
#include "ks/efx/Sys.h"
#include "ks/efx/TextureUnit.h"
#include "ks/fw/FwTestSupport.h"
#include "ks/timeline/Timeline.h"
#include "writers/ArcWriter.h"

namespace ks::efx {
namespace {

using kivo::tools::Bytes;
using kivo::tools::EfxCue;
using kivo::tools::efxTimelineBlock;
using kivo::tools::EfxTrack;
using ks::fw::test::TestPool;

struct Delivered {
    u32 code;
    bool span;
};

class Recorder : public ks::timeline::TimelineListener {
public:
    void onTimelinePoint(const ks::timeline::TimelineEvent& e) override { got.push_back({e.code, false}); }
    void onTimelineSpan(const ks::timeline::TimelineEvent& e) override { got.push_back({e.code, true}); }
    std::vector<u32> codes() const {
        std::vector<u32> c;
        for (const Delivered& d : got)
            c.push_back(d.code);
        return c;
    }
    std::vector<Delivered> got;
};

class TimelineTest : public ::testing::Test {
protected:
    ks::timeline::TimelineSet* load(const std::vector<EfxTrack>& tracks) {
        block = efxTimelineBlock(tracks);
        set = std::make_unique<ks::timeline::TimelineSet>(pool.get());
        if (!set->load(block.data(), static_cast<u32>(block.size()), 1)) return nullptr;
        set->setListener(&rec);
        return set.get();
    }
    TestPool pool{1u << 20, "timeline"};
    std::vector<u8> block;
    std::unique_ptr<ks::timeline::TimelineSet> set;
    Recorder rec;
};

TEST_F(TimelineTest, APointCueArrivesWhenItsFrameIsReachedAndAgainAfterASeekToIt) {
    ks::timeline::TimelineSet* s = load({EfxTrack{{EfxCue{10, 0, 1}, EfxCue{10, 0, 2, false, true}}}});
    ASSERT_NE(s, nullptr);
    ks::timeline::TrackPlayer& p = *s->getPlayer(0);
    for (f32 t : {0.0f, 5.0f, 9.9f})
        p.advance(t);
    EXPECT_TRUE(rec.got.empty());
    p.advance(10.0f);
    EXPECT_EQ(rec.codes(), (std::vector<u32>{1, 2}));
    p.advance(12.0f);
    p.seek(10.0f);
    EXPECT_EQ(rec.codes(), (std::vector<u32>{1, 2, 1})) << "only the cue that is not once-only";
}

TEST_F(TimelineTest, SpanCuesTriggerAtTheirEndAndTheMaskKeepsThemOut) {
    ks::timeline::TimelineSet* s = load({EfxTrack{{EfxCue{5, 3, 7, true}, EfxCue{9, 0, 8}}}});
    ASSERT_NE(s, nullptr);
    ks::timeline::TrackPlayer& p = *s->getPlayer(0);
    EXPECT_EQ(p.getItem(0)->triggerTime(), 8);
    EXPECT_EQ(p.getItem(0)->type, 1u);
    for (int t = 0; t <= 20; ++t)
        p.advance(static_cast<f32>(t));
    EXPECT_EQ(rec.codes(), (std::vector<u32>{8}));
}

TEST_F(TimelineTest, TheEndMarkerFinishesThePlayer) {
    ks::timeline::TimelineSet* s =
        load({EfxTrack{{EfxCue{4, 0, 1}, EfxCue{6, 0, ks::timeline::EndMarkerCode}, EfxCue{8, 0, 2}}}});
    ASSERT_NE(s, nullptr);
    s->advance(20.0f);
    EXPECT_EQ(rec.codes(), (std::vector<u32>{1, ks::timeline::EndMarkerCode}));
    EXPECT_EQ(s->getPlayer(0)->finished, 1);
    s->advance(30.0f);
    s->advance(8.0f);
    EXPECT_EQ(rec.got.size(), 2u);
}

TEST_F(TimelineTest, GoingBackDeliversOnlyThePointCuesAtExactlyTheNewTime) {
    ks::timeline::TimelineSet* s =
        load({EfxTrack{{EfxCue{3, 0, 3}, EfxCue{4, 0, 4}, EfxCue{4, 0, 5}, EfxCue{1, 3, 6, true}, EfxCue{5, 0, 7}}}});
    ASSERT_NE(s, nullptr);
    ks::timeline::TrackPlayer& p = *s->getPlayer(0);
    for (int t = 0; t <= 12; ++t)
        p.advance(static_cast<f32>(t));
    rec.got.clear();
    p.advance(4.0f);
    EXPECT_EQ(rec.codes(), (std::vector<u32>{4, 5}));
}

TEST_F(TimelineTest, BlocksWithCountsOrOffsetsOutsideThemFailToLoad) {
    const Bytes good = efxTimelineBlock({EfxTrack{{EfxCue{1, 0, 1}, EfxCue{2, 0, 2}}}, EfxTrack{}});
    ks::timeline::TimelineSet s(pool.get());
    ASSERT_TRUE(s.load(good.data(), static_cast<u32>(good.size()), 1));
    EXPECT_EQ(s.getPlayerCount(), 2u);
    EXPECT_EQ(s.getPlayer(1)->itemCount, 0u) << "an empty track loads";
    struct Case {
        const char* what;
        u64 at;
        u32 value;
    };
    const u64 cueTable = 24 + 16 * 2;
    const Case cases[] = {
        {"cue record past the end", cueTable + 8 + 4, 0x1000},
        {"track's cues past the cue table", 24 + 12, 8},
        {"more tracks than the block holds", 4, 1000},
        {"more cues than the block holds", 8, 1000},
        {"not BTL", 0, 0x4C544243},
    };
    for (const Case& c : cases) {
        Bytes bad = good;
        kivo::tools::putU32(bad, c.at, c.value);
        EXPECT_FALSE(s.load(bad.data(), static_cast<u32>(bad.size()), 1)) << c.what;
    }
    EXPECT_FALSE(s.load(good.data(), static_cast<u32>(good.size()) - 4, 1)) << "the last cue record cut short";
}

class ResourceTest : public ::testing::Test {
protected:
    TestPool pool{8u << 20, "efx-resources"};
    Sys sys;
};

class RemovalRecorder : public ResourceEventHandler {
public:
    void onResourceRemoved(const void* payload) override { removed.push_back(payload); }
    std::vector<const void*> removed;
};

TEST_F(ResourceTest, RemovingAnArchiveRaisesOneEventPerEffectInDirectoryOrder) {
    test::EffectArchive archive =
        test::buildArchive("effect a\nend\ntexture t.tex 1 1 FFFFFFFF\neffect b\nend\neffect c\nend\n");
    ResourceManager resources(pool.get());
    RemovalRecorder listener;
    resources.getTransactor().addListener(&listener);
    EXPECT_EQ(resources.addInstanceResources(archive.buffer()), 3u);
    EXPECT_EQ(resources.addAssetCaches(archive.buffer()), 1u);
    const std::vector<const void*> payloads = {resources.findPayloadByName("a"), resources.findPayloadByName("b"),
                                               resources.findPayloadByName("c")};
    EXPECT_EQ(resources.getInstanceResourceMap().getSize(), 3u);
    resources.removeAssetCaches(archive.buffer());
    EXPECT_TRUE(listener.removed.empty()) << "the asset caches raise no effect events";
    EXPECT_EQ(resources.getTextureTable().getSize(), 0u);
    resources.removeInstanceResources(archive.buffer());
    EXPECT_EQ(listener.removed, payloads);
    EXPECT_EQ(resources.getInstanceResourceMap().getSize(), 0u);
    EXPECT_EQ(resources.getInstanceResourceCount(), 0u);
    resources.getTransactor().removeListener(&listener);
}

TEST_F(ResourceTest, APayloadStartsPastTheEntryHeaderAtItsAlignment) {
    kivo::tools::ArcWriter w;
    for (u16 a : {16, 4, 8, 32})
        w.add("efx", a, "e" + std::to_string(a), kivo::tools::Bytes(24, 0)).alignment = a;
    Bytes bytes = w.build();
    std::vector<u64> offsets;
    walkArchiveEntries(
        ks::fnd::DataBuf<void*>{bytes.data(), bytes.size()},
        [](void* user, u32, const char*, const u8* data, u8* payload, u32) {
            static_cast<std::vector<u64>*>(user)->push_back(static_cast<u64>(payload - data));
        },
        &offsets);
    EXPECT_EQ(offsets, (std::vector<u64>{16, 8, 8, 32}));
}

TEST_F(ResourceTest, ResourceEntriesComeFromTheDirectTableOrTheList) {
    test::EffectArchive archive = test::buildArchive("effect e\n resources 1 4 n0 n1 n2 n3 n4 n5\nend\n");
    ResourceManager resources(pool.get());
    ASSERT_EQ(resources.addInstanceResources(archive.buffer()), 1u);
    const EffectRecord* effect = resources.findEffect(resources.findPayloadByName("e"))->effect;
    const ResourceList* lists = effect->resourceLists();
    auto nameOf = [](const void* entry) {
        const char* n;
        std::memcpy(&n, static_cast<const u8*>(entry) + 40, 8);
        return std::string(n);
    };
    const void* fifth = findResourceEntry(lists, EffectRecord::ResourceListCount, {1, 5, 1});
    ASSERT_NE(fifth, nullptr);
    EXPECT_EQ(nameOf(fifth), "n5") << "walked down the list";
    EXPECT_EQ(findResourceEntry(lists, EffectRecord::ResourceListCount, {1, 0, 1}), lists[1].direct[0]);
    EXPECT_EQ(findResourceEntry(lists, EffectRecord::ResourceListCount, {1, 6, 1}), nullptr);
    EXPECT_EQ(findResourceEntry(lists, EffectRecord::ResourceListCount, {1, -1, 1}), nullptr);
    EXPECT_EQ(findResourceEntry(lists, EffectRecord::ResourceListCount, {4, 0, 1}), nullptr) << "no such list";
    EXPECT_EQ(findResourceEntry(lists, EffectRecord::ResourceListCount, {0, 0, 1}), nullptr) << "an empty list";
}

TEST_F(ResourceTest, NameTablesHashTellApartAndCountUses) {
    EXPECT_EQ(nameTableHash("abc"), 112371u);
    EXPECT_EQ(nameTableHash("abc") % 1024, 755u);
    // Bytes of 0x80 and above: unsigned here, signed in the container's symbol hash.
    EXPECT_EQ(nameTableHash("\xC3\xA9"), 6810u);
    EXPECT_EQ(containerNameHash("\xC3\xA9"), 134215562u);
    EXPECT_EQ(containerNameHash("s_SphereTbl"), 0xC95A8544u);

    NameTable table;
    table.reserve(1024, pool.get());
    ASSERT_EQ(nameTableHash("Ez"), nameTableHash("FY"));
    NamedAsset* ez = NamedAsset::create(pool.get(), "Ez");
    NamedAsset* fy = NamedAsset::create(pool.get(), "FY");
    ez->useCount = 2;
    fy->useCount = 1;
    ASSERT_TRUE(table.insert(ez->name, ez));
    ASSERT_TRUE(table.insert(fy->name, fy));
    EXPECT_EQ(table.find("Ez").node->value, ez);
    EXPECT_EQ(table.find("FY").node->value, fy);
    EXPECT_EQ(table.find("Ez").bucket->count, 2u);
    // Erasing the bucket's last node moves its last-node pointer back.
    const NameTable::Position next = table.erase("FY");
    const NameTable::Bucket* b = table.getBucket(nameTableHash("Ez") % 1024);
    EXPECT_EQ(b->last, b->first);
    EXPECT_EQ(next.node, nullptr) << "nothing follows in the table";
    table.releaseByName("Ez");
    ASSERT_NE(table.find("Ez").node, nullptr) << "one use is left";
    EXPECT_EQ(ez->useCount, 1u);
    table.releaseByName("Ez");
    EXPECT_EQ(table.find("Ez").node, nullptr);
    table.releaseByName("absent");
    EXPECT_EQ(table.getSize(), 0u);
    table.destroy();
    EXPECT_EQ(pool->getAllocationCount(), 0u);
}

TEST_F(ResourceTest, DamagedArchivesAndPayloadsRegisterNothingAndReadNothingOutside) {
    test::EffectArchive archive = test::buildArchive(
        "effect burst\n timeline\n  track\n   cue 3 point 1\n  end\n end\n node group g\n  delay 4\n end\nend\n");
    const std::vector<u8> whole = archive.bytes;
    u32 payloadAt = 0, payloadSize = 0;
    {
        std::pair<u8*, u32> where{nullptr, 0};
        walkArchiveEntries(
            ks::fnd::DataBuf<void*>{archive.bytes.data(), archive.bytes.size()},
            [](void* user, u32, const char*, const u8*, u8* payload, u32 size) {
                *static_cast<std::pair<u8*, u32>*>(user) = {payload, size};
            },
            &where);
        payloadAt = static_cast<u32>(where.first - archive.bytes.data());
        payloadSize = where.second;
    }
    ASSERT_GT(payloadSize, 0u);
    ResourceManager resources(pool.get());
    // Every cut that reaches into the payload registers nothing.
    for (u32 cut = 0; cut < payloadAt + payloadSize; cut += 7) {
        std::vector<u8> part(whole.begin(), whole.begin() + cut);
        EXPECT_EQ(resources.addInstanceResources(ks::fnd::DataBuf<void*>{part.data(), part.size()}), 0u) << cut;
        resources.removeInstanceResources(ks::fnd::DataBuf<void*>{part.data(), part.size()});
    }
    // Damaged references and counts inside the payload are refused.
    struct Case {
        const char* what;
        u32 offset; // in the data chunk, which starts 64 bytes into the payload
        u64 value;
    };
    const Case cases[] = {
        {"child count larger than the list", 72, 2},
        {"negative child count", 72, 0xFFFFFFFF},
        {"header reference far away", 24, 0x7FFFFFFF},
        {"resource list count without entries", 1040 + 24, 3},
    };
    for (const Case& c : cases) {
        std::vector<u8> bad = whole;
        const u32 at = payloadAt + 64 + c.offset;
        if (c.offset == 24)
            std::memcpy(bad.data() + at, &c.value, 8);
        else
            std::memcpy(bad.data() + at, &c.value, 4);
        EXPECT_EQ(resources.addInstanceResources(ks::fnd::DataBuf<void*>{bad.data(), bad.size()}), 0u) << c.what;
        resources.removeInstanceResources(ks::fnd::DataBuf<void*>{bad.data(), bad.size()});
    }
    // The untouched archive registers, and again after it was removed (it is relocated once).
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(resources.addInstanceResources(archive.buffer()), 1u);
        resources.removeInstanceResources(archive.buffer());
    }
}

// The writer's texture slots land where the engine reads them, and the loader refuses blocks
// whose slot records are not inside their record.
TEST_F(ResourceTest, TextureLayerBlocksAreReadAndCheckedAgainstTheirRecord) {
    test::EffectArchive archive = test::buildArchive("effect e\n node emitter m\n  texture-flip 1 0\n"
                                                     "  texture-slot emissive scroll 60 -30\n"
                                                     "  texture-slot base pattern 4 2 3 30 blend\n"
                                                     "  texture-slot base sequence 7 6 5\n"
                                                     "  texture-slot base scale 2\n  texture-slot base pivot 0 1\n"
                                                     " end\nend\n");
    std::pair<u8*, u32> where{nullptr, 0};
    walkArchiveEntries(
        archive.buffer(),
        [](void* user, u32, const char*, const u8*, u8* payload, u32 size) {
            *static_cast<std::pair<u8*, u32>*>(user) = {payload, size};
        },
        &where);
    ASSERT_NE(where.first, nullptr);
    const std::vector<u8> good(where.first, where.first + where.second);
    // The emitter record: its kind and size words, 8-aligned in the payload.
    u32 emitterAt = 0;
    const u32 wantSize = EmitterRecordSize + 2 * TextureSlotRecordSize;
    for (u32 at = 64; emitterAt == 0 && at + 8 <= good.size(); at += 8)
        if (load32(good.data() + at) == KindEmitterId && load32(good.data() + at + 4) == wantSize) emitterAt = at;
    ASSERT_NE(emitterAt, 0u);
    {
        std::vector<u8> copy = good;
        const LoadResult loaded = loadEffectPayload(copy.data(), copy.size(), nullptr);
        ASSERT_EQ(loaded.error, nullptr) << loaded.error;
        TextureLayers layers;
        layers.read(loaded.effect->firstChild()->bytes(), EmitterTextureLayerOffset);
        ASSERT_EQ(layers.count, 2u);
        EXPECT_EQ(layers.slots[0], 0);
        EXPECT_EQ(layers.slots[1], 13);
        EXPECT_EQ(layers.source.flipU, 1);
        const TextureSlotRecord& base = *layers.source.slots[0];
        EXPECT_EQ(base.flags, TextureSlotRecord::FlagScale | TextureSlotRecord::FlagOneScale);
        EXPECT_EQ(base.pattern.divisionsU, 4u);
        EXPECT_EQ(base.pattern.divisionsV, 2u);
        EXPECT_EQ(base.pattern.mode, 3);
        EXPECT_EQ(base.pattern.blend, 1);
        EXPECT_EQ(base.pattern.frameRate, 30);
        EXPECT_EQ(base.pattern.sequenceLength, 3);
        EXPECT_EQ(base.pattern.sequence[2], 5);
        EXPECT_EQ(base.scaleV, 2.0f);
        EXPECT_EQ(base.pivotV, 1.0f);
        EXPECT_EQ(base.applyToVertices, 1u);
        const TextureSlotRecord& emissive = *layers.source.slots[13];
        EXPECT_EQ(emissive.flags, TextureSlotRecord::FlagScroll);
        EXPECT_EQ(emissive.scrollV, -30.0f);
        EXPECT_EQ(emissive.scaleU, 1.0f) << "slot defaults";
        EXPECT_EQ(emissive.pivotU, 0.5f);
    }
    struct Case {
        const char* what;
        u32 offset; // in the texture-layer block
        u32 value;
    };
    const Case cases[] = {
        {"the nameless last slot", 0, (1u << 15) | 1u},
        {"more slots than records", 0, 0x7u | (1u << 13)},
        {"records over the block", 12, EmitterTextureLayerOffset + 8},
        {"records off their alignment", 12, EmitterRecordSize + 2},
        {"records past the record", 12, EmitterRecordSize + TextureSlotRecordSize + 4},
    };
    for (const Case& c : cases) {
        std::vector<u8> bad = good;
        std::memcpy(bad.data() + emitterAt + EmitterTextureLayerOffset + c.offset, &c.value, 4);
        EXPECT_NE(loadEffectPayload(bad.data(), bad.size(), nullptr).error, nullptr) << c.what;
    }
}

// Curves of emitter records: written with their keys, found through the table the loader
// builds, and refused when their keys or samples are not inside the payload.
TEST_F(ResourceTest, CurveBlocksAreTabledAndChecked) {
    test::EffectArchive archive = test::buildArchive("effect e\n node emitter m\n  curve 256 0:1 1:4\n"
                                                     "  curve 512 slot=3 mode=2 period=30 0:0 0.5:10:2 1:20\n"
                                                     " end\nend\n");
    std::pair<u8*, u32> where{nullptr, 0};
    walkArchiveEntries(
        archive.buffer(),
        [](void* user, u32, const char*, const u8*, u8* payload, u32 size) {
            *static_cast<std::pair<u8*, u32>*>(user) = {payload, size};
        },
        &where);
    ASSERT_NE(where.first, nullptr);
    const std::vector<u8> good(where.first, where.first + where.second);
    u32 emitterAt = 0;
    for (u32 at = 64; emitterAt == 0 && at + 8 <= good.size(); at += 8)
        if (load32(good.data() + at) == KindEmitterId && load32(good.data() + at + 4) == EmitterRecordSize)
            emitterAt = at;
    ASSERT_NE(emitterAt, 0u);
    // Before relocation a reference is an offset from the payload's start.
    const u64 blockAt = load64(good.data() + emitterAt + EmitterCurveOffset);
    ASSERT_NE(blockAt, 0u);
    {
        std::vector<u8> copy = good;
        const LoadResult loaded = loadEffectPayload(copy.data(), copy.size(), nullptr);
        ASSERT_EQ(loaded.error, nullptr) << loaded.error;
        const auto* block =
            reinterpret_cast<const CurveBlock*>(load64(loaded.effect->firstChild()->bytes() + EmitterCurveOffset));
        ASSERT_EQ(block->count, 2u);
        EXPECT_TRUE(hasCurve(block->table.groupMasks, 256));
        EXPECT_FALSE(hasCurve(block->table.groupMasks, 257));
        const Curve* size = findCurve(block->table, 256, 0);
        ASSERT_NE(size, nullptr);
        EXPECT_FLOAT_EQ(evaluate(*size, 0.5f), 2.5f);
        EXPECT_EQ(findCurve(block->table, 512, 0), nullptr) << "its slot is 3";
        const Curve* scroll = findCurve(block->table, 512, 3);
        ASSERT_NE(scroll, nullptr);
        EXPECT_EQ(scroll->keyCount(), 3u);
        EXPECT_EQ(scroll->timeMode, CurveLoopedPeriod);
        EXPECT_EQ(scroll->period, 30.0f);
        EXPECT_EQ(scroll->keysBegin[1].easing, 2u);
        EXPECT_FLOAT_EQ(curveTime(*scroll, 45.0f, 100.0f), 0.5f);
    }
    struct Case {
        const char* what;
        u64 offset; // from the block
        u64 value;
        u32 bytes;
    };
    const u64 first = 272;
    const Case cases[] = {
        {"more curves than the payload holds", 264, 1000, 4},
        {"keys that end before they begin", first + 32, blockAt, 8},
        {"keys outside the payload", first + 24, 0x7FFFFFF0, 8},
        {"a negative sample count", first + 40, 0xFFFFFFFF, 4},
        {"samples outside the payload", first + 40, 4, 4},
    };
    for (const Case& c : cases) {
        std::vector<u8> bad = good;
        std::memcpy(bad.data() + blockAt + c.offset, &c.value, c.bytes);
        EXPECT_NE(loadEffectPayload(bad.data(), bad.size(), nullptr).error, nullptr) << c.what;
    }
}

TEST(EffectSupportTest, TheSpeedClampDampedSumSplineAndLayers) {
    f32 out[3];
    const f32 fast[3] = {3, 4, 0};
    clampLength(out, fast, 2.0f);
    EXPECT_FLOAT_EQ(out[0], 1.2f);
    EXPECT_FLOAT_EQ(out[1], 1.6f);
    EXPECT_EQ(out[2], 0.0f);
    const f32 slow[3] = {1, 0, 0};
    clampLength(out, slow, 2.0f);
    EXPECT_EQ(out[0], 1.0f);
    EXPECT_FLOAT_EQ(dampedSum(2.0f, 0.5f, 1.0f, 1.0f, 3), 2.0f);
    EXPECT_FLOAT_EQ(dampedSum(2.0f, 1.0f, 1.0f, 1.0f, 3), 5.0f);
    EXPECT_FLOAT_EQ(dampedSum(2.0f, 0.5f, 0.0f, 1.0f, 3), 0.25f);

    // The emission offset: less the movement when facing the travel, else the carried z axis.
    EmissionFrame travel;
    travel.orientationMode = 1;
    travel.movement[0] = 1.0f;
    const f32 at[3] = {5, 5, 5};
    emissionOffset(out, travel, at);
    EXPECT_EQ(out[0], 4.0f);
    EmissionFrame axis;
    const f32 turned[16] = {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 7, 8, 9, 1};
    axis.nodeMatrix = turned;
    axis.velocityLength = true;
    axis.velocity[1] = 3.0f;
    emissionOffset(out, axis, at);
    EXPECT_NEAR(out[2], 3.0f, 1e-5f) << "z of the velocity's length";
    EXPECT_NEAR(out[0], 0.0f, 1e-5f);

    const f32 p0[3] = {0, 0, 0}, p1[3] = {1, 2, 3}, p2[3] = {4, 5, 6}, p3[3] = {9, 9, 9};
    splinePoint(out, p0, p1, p2, p3, 0.0f);
    EXPECT_FLOAT_EQ(out[1], 2.0f);
    splinePoint(out, p0, p1, p2, p3, 1.0f);
    EXPECT_FLOAT_EQ(out[1], 5.0f);

    struct Case {
        i32 blendMode, rendererType, decalIndex;
        u8 renderByte, byte3;
        i32 material, requested, expected;
    };
    const Case cases[] = {
        {0, 0, -1, 0, 0, 0, 3, 3}, {0, 0, -1, 0, 0, 0, 11, 11}, {0, 0, -1, 0, 0, 0, 6, 4},    {1, 7, -1, 0, 0, 0, 6, 5},
        {3, 0, -1, 0, 0, 0, 4, 9}, {4, 0, -1, 0, 0, 0, 4, 10},  {2, 0, -1, 0x20, 0, 0, 4, 9}, {2, 0, -1, 0, 2, 0, 4, 8},
        {2, 0, -1, 0, 2, 1, 4, 7}, {2, 7, 0, 0, 2, 0, 4, 7},    {5, 0, -1, 0, 0, 0, 6, 6},
    };
    for (const Case& c : cases) {
        DrawSettings s;
        s.blendMode = c.blendMode;
        s.rendererType = c.rendererType;
        s.decalIndex = c.decalIndex;
        s.renderByte = c.renderByte;
        s.headerByte3 = c.byte3;
        s.materialIndex = c.material;
        EXPECT_EQ(drawLayer(s, LayerPair{c.requested, 3}).layer, c.expected)
            << "mode " << c.blendMode << " layer " << c.requested;
        EXPECT_EQ(drawLayer(s, LayerPair{c.requested, 3}).subLayer, 3);
    }
    DrawSettings additive;
    additive.blendMode = 2;
    EXPECT_EQ(blendWord(additive), 0xFF000100u);
    EXPECT_EQ(blendMask(additive), 0xFFFFFFFFFF00FFFFull);
    EXPECT_EQ(particleVertexLayoutA().stride, 12u + 9 * 16 + 4);
    EXPECT_EQ(particleVertexLayoutA().word, 0x40F002241ull);
    EXPECT_EQ(particleVertexLayoutB().stride, 12u * 16);
    EXPECT_EQ(particleVertexLayoutB().attributes[11].offset, 11u * 16);
}

TEST(EffectSupportTest, TheEmissionShapeTableHasTwelveRows) {
    ASSERT_NE(emissionShape(0), nullptr);
    EXPECT_STREQ(emissionShape(0)->name, "point");
    EXPECT_EQ(emissionShape(0)->parameterCount, 0u);
    EXPECT_STREQ(emissionShape(3)->name, "box");
    EXPECT_EQ(emissionShape(3)->parameterCount, 3u);
    EXPECT_EQ(emissionShape(8)->flags, 0x1B7u);
    EXPECT_STREQ(emissionShape(11)->name, "moving_sphere");
    EXPECT_EQ(emissionShape(11)->flags, 0x10011u);
    EXPECT_EQ(emissionShape(12), nullptr);
}

} // namespace
} // namespace ks::efx
