// Layout instances built from archives, the instance registry and the resource removal path.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>

#include "ks/lyt/Instance.h"
#include "ks/lyt/InstanceManager.h"
#include "ks/lyt/ListPane.h"
#include "ks/lyt/Pane.h"
#include "ks/lyt/ResourceManager.h"
#include "ks/lyt/Sys.h"
#include "support/RegisteredPool.h"
#include "writers/ArcWriter.h"
#include "writers/LayoutWriter.h"

namespace {

using namespace ks::lyt;
using kivo::tools::Bytes;
using kivo::tools::LayoutDesc;
using kivo::tools::LayoutPane;

LayoutPane pane(u32 kind, u32 id, const char* name, bool offsets = true) {
    LayoutPane p;
    p.kind = kind;
    p.id = id;
    p.name = name;
    p.subtreeOffsets = offsets;
    return p;
}

Bytes archiveOf(const LayoutDesc& desc) {
    kivo::tools::ArcWriter arc;
    arc.add("tex", 0, "logo.btx", Bytes(64, 7));
    arc.add("lyt", 1, "title.lyt", kivo::tools::buildLayoutEntry(desc));
    return arc.build();
}

Bytes threeChildren(bool offsets) {
    LayoutDesc desc;
    desc.root.subtreeOffsets = offsets;
    desc.root.children = {pane(4, 2, "a", offsets), pane(4, 3, "b", offsets), pane(4, 4, "c", offsets)};
    return archiveOf(desc);
}

class LayoutInstanceTest : public ::testing::Test {
protected:
    explicit LayoutInstanceTest(u64 poolBytes = 32u << 20) : pool{poolBytes, "lyt-inst"} {}
    void expectLayoutChainsStopAtTheRepeat();

    kivo::test::RegisteredPool pool;
    Sys sys;
    ResourceManager resources{pool.get()};
    InstanceManager manager{2, pool.get(), 0, nullptr};

    void SetUp() override { ASSERT_TRUE(sys.setup(2, 4096, pool.get())); }
    void TearDown() override { manager.clearAll(); }

    Instance* make(const Bytes& archive, int variant = 0) {
        InstanceDesc d;
        d.data = archive.data();
        d.size = archive.size();
        return Instance::create(d, variant);
    }
    static std::vector<std::string> childNames(const Instance& inst) {
        std::vector<std::string> names;
        for (PaneBase* c = inst.getRootPane()->getFirstChild(); c != nullptr; c = c->getNext())
            names.push_back(c->getParam()->getData().name);
        return names;
    }
};

TEST_F(LayoutInstanceTest, ANullDescGivesNoTreeAndNoUpdateOrDraw) {
    Instance* inst = Instance::create(InstanceDesc{}, 0);
    ASSERT_NE(inst, nullptr);
    EXPECT_EQ(inst->getRootPane(), nullptr);
    EXPECT_EQ(inst->getResource(), nullptr);
    inst->input.active = 1;
    inst->run();
    EXPECT_EQ(inst->pointerEvents.count, 0u) << "no update without a root pane";
    const InstanceHandle h = manager.registerInstance(inst);
    EXPECT_FALSE(manager.drawSlot(h.slot));
    EXPECT_TRUE(manager.releaseInstance(h));
}

TEST_F(LayoutInstanceTest, VariantsKeepOneRootChild) {
    struct Case {
        bool offsets;
        int variant;
        std::vector<std::string> kept;
    };
    const Case cases[] = {
        {false, 1, {"b"}},
        {true, 1, {"b"}},
        {false, 5, {"a", "b", "c"}},
        {true, 0, {"a"}},
    };
    for (const Case& c : cases) {
        const Bytes archive = threeChildren(c.offsets);
        Instance* inst = make(archive, c.variant);
        ASSERT_NE(inst->getRootPane(), nullptr);
        EXPECT_EQ(childNames(*inst), c.kept) << "offsets " << c.offsets << " variant " << c.variant;
        delete inst;
    }
    LayoutDesc one;
    one.root.children = {pane(4, 2, "only", false)};
    const Bytes single = archiveOf(one);
    Instance* inst = make(single, 3);
    EXPECT_EQ(childNames(*inst), std::vector<std::string>{"only"}) << "a single child stays";
    delete inst;

    // The second form keeps every child.
    const Bytes archive = threeChildren(false);
    InstanceDesc d;
    d.data = archive.data();
    d.size = archive.size();
    Instance all(d);
    EXPECT_EQ(childNames(all).size(), 3u);
}

TEST_F(LayoutInstanceTest, RunStepsByLayerSpeedAndSkipsWhileSuspended) {
    const Bytes archive = threeChildren(false);
    Instance* inst = make(archive);
    ASSERT_NE(inst->getRootPane(), nullptr);
    EXPECT_EQ(inst->layer, 12);
    inst->stepScale = 2.0f;
    inst->speed = 1.5f;
    InstanceStep step = inst->stepFor(inst->stepScale);
    EXPECT_EQ(step.frames, 3.0f) << "exactly stepScale x speed on the default table";
    EXPECT_FLOAT_EQ(inst->stepFor(1.0f).seconds / 1.5f, 0.016666668f);
    sys.setLayerSpeed(12, 0.5f);
    EXPECT_EQ(inst->stepFor(inst->stepScale).frames, 1.5f);
    inst->layer = 13;
    EXPECT_EQ(inst->stepFor(inst->stepScale).frames, 3.0f);

    inst->input.active = 1;
    inst->input.held = 1;
    inst->input.pressedNow = 1;
    inst->input.x = 40.0f;
    inst->input.y = 50.0f;
    inst->flags = Instance::FlagUpdateSuspended;
    inst->run();
    EXPECT_EQ(inst->getRootPane()->pointerEvents.count, 0u) << "suspended";
    inst->update(1.0f);
    EXPECT_EQ(inst->getRootPane()->pointerEvents.count, 1u) << "a direct update still works";
    const PointerEvent& e = inst->pointerEvents.events[0];
    EXPECT_EQ(e.id, 0);
    EXPECT_EQ(e.source, 1);
    EXPECT_EQ(e.isHeld, 1);
    EXPECT_EQ(e.isPressedNow, 1);
    EXPECT_EQ(e.pressPos[0], 40.0f);

    inst->flags = 0;
    inst->input = PointerInput{};
    inst->run();
    EXPECT_EQ(inst->pointerEvents.count, 0u) << "no pointer";
    delete inst;
}

TEST_F(LayoutInstanceTest, SpeedsOfExactlyOneLeaveTheStepAsItIs) {
    const Bytes archive = threeChildren(false);
    Instance* inst = make(archive);
    ASSERT_NE(inst->getRootPane(), nullptr);
    // A signalling NaN stays a NaN. Whether it comes back quiet is the compiler's choice: it may
    // fold a skipped factor of one into a multiplication by one, which is exact for every other
    // value.
    const f32 signalling = std::bit_cast<f32>(0x7F800001u);
    const f32 tiny = std::bit_cast<f32>(0x00000003u);
    struct Case {
        f32 layerSpeed, speed, dt;
        u32 expected; // bits of the step in frames
    };
    const Case cases[] = {
        {1.0f, 1.0f, tiny, 0x00000003u},
        {1.0f, 1.0f, 0.1f, std::bit_cast<u32>(0.1f)},  {2.0f, 1.0f, 0.25f, std::bit_cast<u32>(0.5f)},
        {1.0f, 4.0f, 0.25f, std::bit_cast<u32>(1.0f)}, {0.0f, 1.0f, 3.0f, 0u},
    };
    for (const Case& c : cases) {
        sys.setLayerSpeed(12, c.layerSpeed);
        inst->speed = c.speed;
        EXPECT_EQ(std::bit_cast<u32>(inst->stepFor(c.dt).frames), c.expected)
            << "layer " << c.layerSpeed << " speed " << c.speed << " dt " << c.dt;
    }
    sys.setLayerSpeed(12, 1.0f);
    inst->speed = 1.0f;
    EXPECT_TRUE(std::isnan(inst->stepFor(signalling).frames));
    sys.setLayerSpeed(12, 1.0f);
    delete inst;
}

TEST_F(LayoutInstanceTest, ASpeedOfZeroFreezesAnimationsButTheTreeIsStillWalked) {
    LayoutDesc desc;
    LayoutPane p = pane(4, 2, "p");
    kivo::tools::LayoutAnimation a;
    a.name = "slide";
    a.key = 1;
    a.length = 10.0f;
    a.autoPlay = 1;
    kivo::tools::LayoutTrack t;
    t.target = 7; // position x
    t.addKey(0.0f, 0.0f);
    t.addKey(1.0f, 100.0f);
    a.tracks = {t};
    p.animations = {a};
    desc.root.children = {p};
    const Bytes archive = archiveOf(desc);
    Instance* inst = make(archive);
    ASSERT_NE(inst->getRootPane(), nullptr);
    PaneBase* moving = inst->getRootPane()->getChildPaneAll("p");
    ASSERT_NE(moving, nullptr);
    ASSERT_EQ(moving->animState.getCount(), 1u);
    inst->speed = 0.0f;
    moving->getParam()->getData().position[1] = 30.0f;
    for (int i = 0; i < 5; ++i)
        inst->update(1.0f);
    EXPECT_EQ(moving->animState.getEntry(0)->elapsed, 0.0f) << "no time passed";
    EXPECT_FLOAT_EQ(moving->getParam()->globalPosition[1], 30.0f) << "the transform is composed";
    EXPECT_TRUE(moving->isTransformValid());
    inst->speed = 1.0f;
    inst->update(1.0f);
    EXPECT_GT(moving->animState.getEntry(0)->elapsed, 0.0f);
    delete inst;
}

TEST_F(LayoutInstanceTest, SlotsSerialsAndStaleHandles) {
    Instance* a = Instance::create(InstanceDesc{}, 0);
    Instance* b = Instance::create(InstanceDesc{}, 0);
    const InstanceHandle ha = manager.registerInstance(a);
    const InstanceHandle hb = manager.registerInstance(b);
    EXPECT_EQ(ha, (InstanceHandle{0, 0}));
    EXPECT_EQ(hb, (InstanceHandle{1, 1}));
    // The slot limit refuses one more and leaves nothing behind.
    EXPECT_EQ(Instance::createRegistered(InstanceDesc{}, 0).slot, -1);
    EXPECT_EQ(manager.getRegisteredCount(), 2);

    EXPECT_TRUE(manager.releaseInstance(ha));
    EXPECT_FALSE(manager.releaseInstance(ha)) << "released twice";
    Instance* again = nullptr;
    const InstanceHandle hc = Instance::createRegistered(InstanceDesc{}, 0, &again);
    EXPECT_EQ(hc, (InstanceHandle{0, 2})) << "the slot is taken again with the next serial";
    EXPECT_EQ(again->handle, hc);
    EXPECT_FALSE(manager.unregisterInstance(ha)) << "a stale serial";
    EXPECT_EQ(manager.find(hc), again);

    const u8 position[2] = {20, 7};
    manager.setLayer(position, 1);
    EXPECT_EQ(b->layer, 20);
    EXPECT_EQ(b->subLayer, 7);
    manager.setLayer(position, 5);
    EXPECT_EQ(again->layer, 12) << "an unregistered slot changes nothing";

    manager.clearAll();
    EXPECT_EQ(manager.getRegisteredCount(), 0);
    EXPECT_EQ(manager.registerInstance(b), (InstanceHandle{0, 3})) << "serials are not reset";
    manager.clearAll();
    delete again;
    delete b;
}

// A new instance manager tells the common channel's listeners, then listens there itself
// until it goes.
TEST_F(LayoutInstanceTest, ANewManagerNotifiesTheCommonChannelAndJoinsIt) {
    struct Waiter : LytCommonEventHandler {
        void onInstanceManagerCreated() override { ++created; }
        int created = 0;
    } waiter;
    LytCommonEventTransactor& common = LytCommonEventTransactor::getInstance();
    EXPECT_TRUE(common.hasListener(&manager));
    ASSERT_TRUE(common.addListener(&waiter));
    {
        InstanceManager second{1, pool.get(), 0, nullptr};
        EXPECT_EQ(waiter.created, 1);
        EXPECT_TRUE(common.hasListener(&second));
    }
    EXPECT_EQ(common.getListenerCount(), 2u) << "the fixture's manager and the waiter";
    common.removeListener(&waiter);
}

TEST_F(LayoutInstanceTest, RemovingTheArchiveDropsRootPanesAndKeepsSlots) {
    const Bytes archive = threeChildren(false);
    const Bytes other = threeChildren(false);
    Instance* inst = nullptr;
    Instance* kept = nullptr;
    const InstanceHandle h = Instance::createRegistered({archive.data(), archive.size()}, 0, &inst);
    Instance::createRegistered({other.data(), other.size()}, 0, &kept);
    ASSERT_NE(inst, nullptr);
    ASSERT_NE(inst->getRootPane(), nullptr);
    EXPECT_TRUE(manager.drawSlot(h.slot));

    ASSERT_TRUE(resources.addInstanceResource(archive.data(), archive.size()));
    resources.addInstanceResource(archive.data(), archive.size());
    resources.removeInstanceResources(archive.data(), archive.size());
    EXPECT_EQ(resources.getInstanceResourceCount(), 0u) << "every registration of the archive";
    EXPECT_EQ(inst->getRootPane(), nullptr) << "the event names a layout entry inside the archive";
    EXPECT_NE(kept->getRootPane(), nullptr);
    EXPECT_EQ(manager.find(h), inst) << "the instance stays registered";
    EXPECT_FALSE(manager.drawSlot(h.slot));
    EXPECT_TRUE(manager.releaseInstance(h));

    // An archive no instance was built from changes nothing.
    const Bytes stray = threeChildren(true);
    resources.removeInstanceResources(stray.data(), stray.size());
    EXPECT_NE(kept->getRootPane(), nullptr);
    manager.clearAll();
    EXPECT_EQ(kept->getRootPane(), nullptr) << "clear-all drops the trees";
    delete kept;
}

} // namespace

namespace {

// A parts layout that embeds itself, directly or through another, builds its instance with the
// repeated content left empty and says so once; the rest of the tree is built.
TEST_F(LayoutInstanceTest, PartsLayoutsThatEmbedThemselvesStopAtTheRepeat) {
    expectLayoutChainsStopAtTheRepeat();
}

// The same in a pool of the program's layout area: there an unbounded chain would overflow the
// stack long before the pool ran out (the sanitizer passes see it).
class LayoutAreaTest : public LayoutInstanceTest {
protected:
    LayoutAreaTest() : LayoutInstanceTest(360u << 20) {}
};

TEST_F(LayoutAreaTest, LayoutChainsStopAtTheRepeatInTheProgramsLayoutArea) {
    expectLayoutChainsStopAtTheRepeat();
}

void LayoutInstanceTest::expectLayoutChainsStopAtTheRepeat() {
    auto archive = [](const char* name, const char* text) {
        LayoutDesc d;
        std::string error;
        EXPECT_TRUE(kivo::tools::parseLayoutText(text, d, error)) << error;
        return kivo::tools::buildLayoutArchive(name, d);
    };
    const Bytes self = archive("loop", "root 1 r size 40 40\n  parts 2 inner parts loop\n  group 3 after\n");
    const Bytes a = archive("ping", "root 1 r size 40 40\n  parts 2 to_pong parts pong\n");
    const Bytes b = archive("pong", "root 1 r size 40 40\n  parts 2 to_ping parts ping\n  group 3 tail\n");
    // A list whose scroll group's layout holds the list again, and one that goes through a parts
    // layout to come back to itself.
    const Bytes list = archive("rows", "root 1 r size 40 40\n  list 2 l size 40 40 scrolllayout 0 rows\n");
    const Bytes viaParts = archive("cols", "root 1 r size 40 40\n  list 2 l size 40 40 scrolllayout 1 wrap\n");
    const Bytes wrap = archive("wrap", "root 1 r size 40 40\n  parts 2 back parts cols\n");
    for (const Bytes* arc : {&self, &a, &b, &list, &viaParts, &wrap})
        ASSERT_TRUE(resources.addLayoutPartsResource(arc->data(), arc->size()));

    struct Case {
        const Bytes* archive;
        int depth; // parts panes with content before the refused one
        const char* line;
    } cases[] = {
        {&self, 1, "parts layout chain loop > loop embeds itself"},
        {&a, 2, "parts layout chain pong > ping > pong embeds itself"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        testing::internal::CaptureStderr();
        Instance* inst = make(*c.archive);
        const std::string log = testing::internal::GetCapturedStderr();
        ASSERT_NE(inst->getRootPane(), nullptr);
        EXPECT_NE(log.find(c.line), std::string::npos) << log;
        EXPECT_EQ(log.find("chain"), log.rfind("chain")) << "one line: " << log;
        PaneBase* at = inst->getRootPane();
        for (int level = 0; level <= c.depth; ++level) {
            auto* parts = dynamic_cast<PartsPane*>(at->getFirstChild());
            ASSERT_NE(parts, nullptr) << "level " << level;
            if (level == c.depth) {
                EXPECT_EQ(parts->getContent(), nullptr) << "the repeat builds nothing";
                break;
            }
            ASSERT_NE(parts->getContent(), nullptr) << "level " << level;
            at = parts->getContent();
        }
        if (c.archive == &self) {
            EXPECT_NE(inst->getRootPane()->getChildPaneAll("after"), nullptr);
        }
        delete inst;
    }

    struct ListCase {
        const Bytes* archive;
        u32 group;
        const char* line;
    } listCases[] = {
        {&list, 0, "list layout chain rows > rows embeds itself"},
        {&viaParts, 1, "list layout chain wrap > cols > wrap embeds itself"},
    };
    for (const ListCase& c : listCases) {
        SCOPED_TRACE(c.line);
        testing::internal::CaptureStderr();
        Instance* inst = make(*c.archive);
        const std::string log = testing::internal::GetCapturedStderr();
        ASSERT_NE(inst->getRootPane(), nullptr);
        EXPECT_NE(log.find(c.line), std::string::npos) << log;
        EXPECT_EQ(log.find("chain"), log.rfind("chain")) << "one line: " << log;
        // The outer list builds its scroll group from the layout; the repeat inside it does not.
        auto* outer = dynamic_cast<ListPane*>(inst->getRootPane()->getFirstChild());
        ASSERT_NE(outer, nullptr);
        RootPane* group = outer->getScrollRoot(c.group);
        ASSERT_NE(group, nullptr);
        if (c.archive == &list) {
            auto* inner = dynamic_cast<ListPane*>(group->getFirstChild());
            ASSERT_NE(inner, nullptr);
            RootPane* repeat = inner->getScrollRoot(0);
            EXPECT_TRUE(repeat == nullptr || repeat->getFirstChild() == nullptr) << "the repeat holds no list";
        }
        delete inst;
    }
}

// A layout that does not load says which archive it came from.
TEST_F(LayoutInstanceTest, AFailedLoadNamesTheArchive) {
    LayoutDesc desc;
    desc.root.children = {pane(4, 2, "a")};
    Bytes entry = kivo::tools::buildLayoutEntry(desc);
    entry.resize(16 + 704 + 100);
    kivo::tools::ArcWriter arc;
    arc.add("lyt", 0, "cut.lyt", entry);
    const Bytes archive = arc.build();
    InstanceDesc d;
    d.data = archive.data();
    d.size = archive.size();
    d.archiveName = "layout/cut.arc";
    testing::internal::CaptureStderr();
    Instance* inst = Instance::create(d, 0);
    const std::string log = testing::internal::GetCapturedStderr();
    ASSERT_NE(inst, nullptr);
    EXPECT_EQ(inst->getRootPane(), nullptr);
    EXPECT_NE(log.find("layout \"cut.lyt\" of archive layout/cut.arc"), std::string::npos) << log;
    delete inst;
}

// One update and one draw of a built instance show in the layout profiler's counters, and the
// next frame starts them again.
TEST_F(LayoutInstanceTest, AnUpdateAndADrawAreCountedByTheProfiler) {
    const Bytes archive = threeChildren(true);
    Instance* inst = make(archive, -1); // no variant: all three children
    ASSERT_NE(inst->getRootPane(), nullptr);
    ASSERT_EQ(childNames(*inst).size(), 3u);
    const InstanceHandle h = manager.registerInstance(inst);
    ASSERT_NE(h.slot, -1);
    sys.profiler.nextFrame();
    inst->run();
    EXPECT_EQ(sys.profiler.current.instancesUpdated, 1u);
    ASSERT_TRUE(manager.drawSlot(h.slot));
    EXPECT_EQ(sys.profiler.current.panesDrawn, 4u) << "the root and its three groups";
    EXPECT_EQ(sys.profiler.current.drawCalls, 0u) << "groups make no batches";
    sys.profiler.nextFrame();
    EXPECT_EQ(sys.profiler.last.instancesUpdated, 1u);
    EXPECT_EQ(sys.profiler.current.panesDrawn, 0u);
    EXPECT_TRUE(manager.releaseInstance(h));
}

TEST(LayoutResourceCacheTest, CommonTexturesOnceByNameAndPresetsByStem) {
    kivo::test::RegisteredPool pool{8u << 20, "lyt-cache"};
    ks::lyt::ResourceManager resources{pool.get()};
    kivo::tools::ArcWriter common;
    common.add("tex", 0, "frame.btx", Bytes(16, 1));
    common.add("tex", 1, "cursor.btx", Bytes(16, 2));
    const Bytes archive = common.build();
    EXPECT_EQ(resources.addCommonTextureResource(archive.data(), archive.size()), 2u);
    EXPECT_EQ(resources.addCommonTextureResource(archive.data(), archive.size()), 0u);
    EXPECT_EQ(resources.getCommonTextureCount(), 2u);
    EXPECT_EQ(resources.getCommonArchiveCount(), 2u) << "listed twice";
    auto* frame = resources.findCommonTexture("frame.btx");
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->useCount, 1) << "the second registration counts as a use";
    EXPECT_EQ(resources.findCommonTexture("cursor.btx")->useCount, 1);
    EXPECT_EQ(frame->textureId, -1);

    // A texture of an archive by its whole file name and type; the manager's lists play no part.
    common.add("bin", 2, "other.btx", Bytes(8, 3));
    const Bytes mixed = common.build();
    struct Lookup {
        const void* data;
        u64 size;
        const char* name;
        u32 expected; // payload size, 0 for none
    } lookups[] = {{mixed.data(), mixed.size(), "cursor.btx", 16},
                   {mixed.data(), mixed.size(), "other.btx", 0},
                   {mixed.data(), mixed.size(), "cursor", 0},
                   {mixed.data(), 8, "cursor.btx", 0},
                   {nullptr, 0, "cursor.btx", 0},
                   {mixed.data(), mixed.size(), nullptr, 0}};
    for (const Lookup& l : lookups) {
        u32 size = 99;
        const void* p = ks::lyt::ResourceManager::findArchiveTexture(l.data, l.size, l.name, &size);
        EXPECT_EQ(size, l.expected) << (l.name != nullptr ? l.name : "null");
        EXPECT_EQ(p != nullptr, l.expected != 0);
        if (p != nullptr) {
            EXPECT_EQ(static_cast<const u8*>(p)[0], 2);
        }
    }

    // The last use gives the instance back; releases beyond the uses change nothing.
    frame->useCount = 2;
    frame->textureId = 7;
    EXPECT_EQ(frame->releaseUse(), -1);
    EXPECT_EQ(frame->textureId, 7);
    EXPECT_EQ(frame->releaseUse(), 7);
    EXPECT_EQ(frame->textureId, -1);
    EXPECT_EQ(frame->releaseUse(), -1);
    EXPECT_EQ(frame->useCount, 0);

    kivo::tools::ArcWriter inner;
    inner.add("lpj", 0, "a.lpj", Bytes(8, 5));
    const Bytes innerArc = inner.build();
    kivo::tools::ArcWriter presets;
    presets.add("bin", 0, "a.txt", innerArc);
    presets.add("bin", 1, "a.bin", Bytes(4, 3));
    presets.add("bin", 2, "b.x.bin", Bytes(4, 4));
    const Bytes presetArc = presets.build();
    ASSERT_TRUE(resources.addTextPresetResource(presetArc.data(), presetArc.size()));
    const auto* info = resources.getTextPreset(0);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->byName.getCount(), 2u);
    const auto* a = info->find("a");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->size, innerArc.size()) << "the first of the name";
    EXPECT_NE(a->layout, nullptr);
    EXPECT_EQ(a->layoutSize, 8u);
    ASSERT_NE(info->find("b.x"), nullptr) << "only the last extension goes";
    EXPECT_EQ(info->find("b.x")->layout, nullptr);

    const u8 notAnArchive[4] = {1, 2, 3, 4};
    EXPECT_TRUE(resources.addTextPresetResource(notAnArchive, 4)) << "listed with no presets";
    EXPECT_EQ(resources.getTextPreset(1)->byName.getCount(), 0u);
}

} // namespace

namespace {

TEST(LayoutRootStreamTest, ARootOnlyStreamAndANamedRecordWithTwoEntries) {
    kivo::test::RegisteredPool pool{8u << 20, "lyt-root"};
    ks::lyt::Sys sys;
    ASSERT_TRUE(sys.setup(1, 64, pool.get()));
    ks::lyt::ResourceManager resources{pool.get()};
    ks::lyt::InstanceManager manager{1, pool.get(), 0, nullptr};
    const Bytes rootOnly = kivo::tools::buildLayoutEntry(LayoutDesc{});
    LayoutDesc named;
    named.groups.push_back({5, "group", 2});
    const Bytes withGroup = kivo::tools::buildLayoutEntry(named);
    EXPECT_EQ(rootOnly.size(), 832u) << "the root-only entry";
    EXPECT_EQ(withGroup.size() - rootOnly.size(), 528u) << "a named record with two entries";

    kivo::tools::ArcWriter arc;
    arc.add("lyt", 0, "root.lyt", rootOnly);
    const Bytes archive = arc.build();
    ks::lyt::Instance* inst = ks::lyt::Instance::create({archive.data(), archive.size()}, 0);
    ASSERT_NE(inst, nullptr);
    ASSERT_NE(inst->getRootPane(), nullptr) << rootOnly.size() << "-byte root-only entry";
    EXPECT_EQ(inst->getRootPane()->getChildCount(), 0u);
    delete inst;
}

} // namespace
