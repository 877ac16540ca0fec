// Layouts read from archives the layout writer builds.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "ks/archive/ArchiveAccessor.h"
#include "ks/gfx/TextureDb.h"
#include "ks/lyt/Resource.h"
#include "ks/lyt/ResourceManager.h"
#include "support/RegisteredPool.h"
#include "writers/ArcWriter.h"
#include "writers/LayoutWriter.h"

namespace {

using namespace ks::lyt;
using kivo::tools::Bytes;
using kivo::tools::LayoutDesc;
using kivo::tools::LayoutPane;

LayoutPane pane(u32 kind, u32 id, const char* name) {
    LayoutPane p;
    p.kind = kind;
    p.id = id;
    p.name = name;
    return p;
}

Bytes archiveOf(const Bytes& entry, const char* name = "title.lyt") {
    kivo::tools::ArcWriter arc;
    arc.add("tex", 0, "logo.btx", Bytes(64, 7));
    arc.add("lyt", 1, name, entry);
    arc.add("tex", 2, "logo.btx", Bytes(32, 9));
    return arc.build();
}

class LayoutResourceTest : public ::testing::Test {
protected:
    kivo::test::RegisteredPool pool{32u << 20, "lyt-test"};
    ResourceManager manager{pool.get()};
    ks::gfx::TextureDb db;

    void SetUp() override {
        ASSERT_TRUE(db.initialize(pool.get()));
        manager.setTextureDb(&db);
    }

    Resource* load(const Bytes& archive, const char* entryName = nullptr) {
        ResourceLoadDesc d;
        d.archive = archive.data();
        d.archiveSize = archive.size();
        d.allocator = pool.get();
        d.rootTag = 7;
        d.entryName = entryName;
        d.archiveName = "test.arc";
        return new (pool.get()->allocate(sizeof(Resource), 16)) Resource(&manager, d);
    }
};

TEST_F(LayoutResourceTest, LoadsTheTreeWithItsTailAndRegistersTheArchive) {
    LayoutDesc desc;
    LayoutPane image = pane(1, 3, "logo");
    image.position[0] = 10.0f;
    image.position[1] = 20.0f;
    image.size[0] = 300.0f;
    image.textureList = 0;
    image.textureIndex = 0;
    image.texturePatterns = {{{5, 6}}, {{7, 8}}, {{9, 10}}};
    kivo::tools::LayoutAnimation anim;
    anim.name = "in";
    anim.length = 30.0f;
    anim.key = 4;
    anim.autoPlay = 1;
    kivo::tools::LayoutTrack track;
    track.target = 2;
    track.keys.resize(3);
    anim.tracks.push_back(track);
    image.animations.push_back(anim);
    LayoutPane group = pane(4, 2, "body");
    group.children.push_back(image);
    desc.root.children.push_back(group);
    desc.root.children.push_back(pane(2, 5, "caption"));
    desc.textureAssets[0] = {"logo"};
    desc.groups.push_back({9, "all", 2});
    desc.tables.push_back({11, 0.5f, 2, "press", {100, 200}});
    const Bytes arc = archiveOf(kivo::tools::buildLayoutEntry(desc));

    Resource* r = load(arc);
    RootParam* root = r->getRootParam();
    ASSERT_NE(root, nullptr);
    EXPECT_FALSE(r->isTruncated());
    ASSERT_EQ(root->getChildCount(), 2u);
    PaneParamBase* body = root->getFirstChild();
    EXPECT_EQ(body->getType(), PaneType::Group);
    EXPECT_EQ(body->getParent(), nullptr); // the root's children get their parent with the panes
    EXPECT_EQ(body->getNext()->getType(), PaneType::Text);
    auto* img = static_cast<ImageParam*>(body->getFirstChild());
    ASSERT_NE(img, nullptr);
    EXPECT_EQ(img->getParent(), body);
    EXPECT_EQ(img->getData().serial, 3u);
    EXPECT_STREQ(img->getData().name, "logo");
    EXPECT_FLOAT_EQ(img->getData().position[1], 20.0f);
    EXPECT_FLOAT_EQ(img->getData().size[0], 300.0f);
    EXPECT_EQ(img->getImageBlock().textureIndex, 0);
    ASSERT_EQ(img->getTexturePatternCount(), 3u);
    EXPECT_EQ(img->getTexturePatterns()[2].words[1], 10u);
    ASSERT_EQ(img->getAnimationCount(), 1u);
    EXPECT_STREQ(img->getFirstAnimation()->getName(), "in");
    EXPECT_EQ(img->getFirstAnimation()->autoPlay, 1);
    EXPECT_EQ(img->getFirstAnimation()->firstTrack->keyCount, 3u);

    ASSERT_EQ(root->getAssetCount(0), 1u);
    EXPECT_STREQ(root->getAsset(0, 0)->name, "logo");
    ASSERT_EQ(root->getGroupCount(), 1u);
    EXPECT_STREQ(root->getGroup(0)->name, "all");
    ASSERT_EQ(root->getAnimTableCount(), 1u);
    EXPECT_STREQ(root->getAnimTable(0)->getName(), "press");
    ASSERT_EQ(root->getAnimTable(0)->valueCount, 2u);
    EXPECT_EQ(root->getAnimTable(0)->values[1], 200u);
    EXPECT_EQ(root->rootTag, 7u);
    EXPECT_EQ(root->archive, arc.data());

    // The archive is the layout's texture source, named in the root's list.
    ASSERT_NE(r->getTextureResourceId(), -1);
    ASSERT_EQ(root->textureSourceCount, 1u);
    EXPECT_EQ(root->textureSources[0].resourceId, r->getTextureResourceId());
    Resource* again = load(arc);
    EXPECT_EQ(again->getTextureResourceId(), r->getTextureResourceId());
    EXPECT_EQ(db.getResourceUseCount(r->getTextureResourceId()), 2u);
    const i32 id = r->getTextureResourceId();
    again->addReference();
    again->releaseReference();
    EXPECT_EQ(db.getResourceUseCount(id), 1u);
    r->addReference();
    r->releaseReference();
    EXPECT_EQ(db.getResourceUseCount(id), 0u);
}

// A damaged archive or layout header is named on stderr; an entry that is not there is not damage.
TEST_F(LayoutResourceTest, WrongVersionOrMissingEntryGivesAnEmptyLayout) {
    LayoutDesc desc;
    desc.root.children.push_back(pane(4, 2, "a"));
    desc.version = {0x01, 0x03, 0x0D, 0x01};
    const Bytes arc = archiveOf(kivo::tools::buildLayoutEntry(desc));
    testing::internal::CaptureStderr();
    Resource* r = load(arc);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "kivo: layout \"title.lyt\" of archive test.arc is damaged (no layout header); not loaded\n");
    ASSERT_NE(r->getRootParam(), nullptr);
    EXPECT_EQ(r->getRootParam()->getChildCount(), 0u);

    testing::internal::CaptureStderr();
    Resource* missing = load(arc, "other");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(missing->getRootParam(), nullptr);
    const Bytes junk(100, 1);
    testing::internal::CaptureStderr();
    EXPECT_EQ(load(junk)->getRootParam(), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "kivo: layout archive test.arc is damaged (100 bytes, not an archive); not loaded\n");
}

TEST_F(LayoutResourceTest, NameLookupIgnoresExtensions) {
    LayoutDesc desc;
    desc.root.children.push_back(pane(4, 2, "a"));
    kivo::tools::ArcWriter arc;
    LayoutDesc longer;
    arc.add("lyt", 0, "title1.lyt", kivo::tools::buildLayoutEntry(longer));
    arc.add("lyt", 1, "title.bin", kivo::tools::buildLayoutEntry(desc));
    arc.add("lyt", 2, "title.lyt", kivo::tools::buildLayoutEntry(longer));
    const Bytes bytes = arc.build();
    for (const char* name : {"title", "title.lyt", "title.xyz"}) {
        Resource* r = load(bytes, name);
        ASSERT_NE(r->getRootParam(), nullptr) << name;
        EXPECT_EQ(r->getRootParam()->getChildCount(), 1u) << name;
    }
}

TEST_F(LayoutResourceTest, EveryKindIsReadAtItsRecordSize) {
    const u32 sizes[] = {704, 1760, 1584, 1648, 608, 1056, 3520, 3152, 800, 1248, 1088, 2096, 1904};
    for (u32 kind = 0; kind < 13; ++kind)
        EXPECT_EQ(getRecordSize(kind), sizes[kind]);
    EXPECT_EQ(getRecordSize(13), 0u);
    // One child of each kind followed by a marker pane: the marker is found only when every
    // record before it was stepped over at exactly its size.
    LayoutDesc desc;
    for (u32 kind = 1; kind < 13; ++kind)
        desc.root.children.push_back(pane(kind, 10 + kind, "k"));
    desc.root.children.push_back(pane(4, 99, "marker"));
    const Bytes arc = archiveOf(kivo::tools::buildLayoutEntry(desc));
    RootParam* root = load(arc)->getRootParam();
    ASSERT_EQ(root->getChildCount(), 13u);
    u32 kind = 1;
    for (PaneParamBase* c = root->getFirstChild(); c != nullptr && kind < 13; c = c->getNext(), ++kind) {
        EXPECT_EQ(static_cast<u32>(c->getType()), kind);
        EXPECT_EQ(c->getRecordSize(), sizes[kind]);
        EXPECT_STREQ(c->getTypeName(), getPaneTypeName(kind));
    }
    PaneParamBase* last = root->getDescendantByIndex(12);
    ASSERT_NE(last, nullptr);
    EXPECT_STREQ(last->getData().name, "marker");
    EXPECT_EQ(last->getData().serial, 99u);
}

TEST_F(LayoutResourceTest, SelectiveLoadingBuildsOnlyTheChosenChild) {
    LayoutDesc desc;
    for (u32 i = 0; i < 3; ++i) {
        LayoutPane c = pane(4, 2 + i, "c");
        c.children.push_back(pane(1, 20 + i, "inner"));
        desc.root.children.push_back(c);
    }
    const Bytes arc = archiveOf(kivo::tools::buildLayoutEntry(desc));
    ResourceLoadDesc d;
    d.archive = arc.data();
    d.archiveSize = arc.size();
    d.allocator = pool.get();
    d.selectFlag = 1;
    d.selectedChild = 1;
    Resource selected(&manager, d);
    ASSERT_EQ(selected.getRootParam()->getChildCount(), 1u);
    EXPECT_EQ(selected.getRootParam()->getFirstChild()->getData().serial, 3u);
    EXPECT_EQ(selected.getRootParam()->getAssetCount(0), 0u);
    EXPECT_FALSE(selected.isTruncated());
    d.selectFlag = 0;
    Resource all(&manager, d);
    EXPECT_EQ(all.getRootParam()->getChildCount(), 3u);
}

TEST_F(LayoutResourceTest, StateOffsetsBuildTheStateMask) {
    LayoutDesc desc;
    LayoutPane c = pane(4, 2, "c");
    kivo::tools::LayoutStateOffset off;
    off.state = 35;
    off.enabled = 0;
    off.sizeDelta[0] = 5.0f;
    c.states = {off, off};
    c.states[1].state = 4;
    c.states[1].enabled = 1;
    desc.root.children.push_back(c);
    const Bytes arc = archiveOf(kivo::tools::buildLayoutEntry(desc));
    PaneParamBase* block = load(arc)->getRootParam()->getFirstChild();
    EXPECT_EQ(block->getStateOverrideCount(), 2u);
    EXPECT_EQ(block->getStateMask(), ~(1u << 3));
    ASSERT_NE(block->findStateOverride(35), nullptr);
    EXPECT_FLOAT_EQ(block->findStateOverride(35)->sizeDelta[0], 5.0f);
}

TEST_F(LayoutResourceTest, DamagedStreamsStopWithoutReadingPastTheEntry) {
    LayoutDesc desc;
    LayoutPane a = pane(4, 2, "a");
    a.kindOverride = 40; // unknown kind: stepped over by its subtree size
    a.children.push_back(pane(1, 7, "inside"));
    desc.root.children.push_back(a);
    desc.root.children.push_back(pane(4, 3, "b"));
    Bytes entry = kivo::tools::buildLayoutEntry(desc);
    {
        const Bytes arc = archiveOf(entry);
        Resource* r = load(arc);
        ASSERT_EQ(r->getRootParam()->getChildCount(), 1u);
        EXPECT_EQ(r->getRootParam()->getFirstChild()->getData().serial, 3u);
        EXPECT_FALSE(r->isTruncated());
    }
    // Cut inside the second child's record: nothing is loaded, and the log names the entry.
    desc.root.children[0].kindOverride = -1;
    entry = kivo::tools::buildLayoutEntry(desc);
    entry.resize(16 + 704 + 608 + 1760 + 100);
    const Bytes arc = archiveOf(entry, "cut.lyt");
    testing::internal::CaptureStderr();
    Resource* r = load(arc);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(r->isTruncated());
    EXPECT_NE(log.find("cut.lyt"), std::string::npos) << log;
    EXPECT_NE(log.find("test.arc"), std::string::npos) << log;
    EXPECT_EQ(r->getRootParam(), nullptr);
    EXPECT_EQ(r->getArchive(), nullptr);

    // Counts that run past the entry anywhere fail the same way.
    struct Damage {
        u64 at;
        u32 value;
    };
    const u64 child = 16 + 704;
    for (const Damage& d : {Damage{child + 192, 3}, Damage{child + 196, 0x7FFFFFFF}, Damage{child + 464, 1000},
                            Damage{16 + 196, 9}, Damage{child + 500, 0xFFFFFF00u}}) {
        Bytes bad = kivo::tools::buildLayoutEntry(desc);
        kivo::tools::putU32(bad, d.at, d.value);
        const Bytes badArc = archiveOf(bad);
        testing::internal::CaptureStderr();
        Resource* broken = load(badArc);
        const std::string line = testing::internal::GetCapturedStderr();
        if (d.at == child + 500) {
            // A damaged offset only matters when the reader jumps by it.
            EXPECT_NE(broken->getRootParam(), nullptr);
            continue;
        }
        EXPECT_EQ(broken->getRootParam(), nullptr) << d.at;
        EXPECT_TRUE(broken->isTruncated());
        EXPECT_NE(line.find("not loaded"), std::string::npos) << line;
    }
}

TEST_F(LayoutResourceTest, FullTextureSourceListReleasesTheRegistration) {
    LayoutDesc desc;
    const Bytes arc = archiveOf(kivo::tools::buildLayoutEntry(desc));
    ResourceLoadDesc d;
    d.archive = arc.data();
    d.archiveSize = arc.size();
    d.allocator = pool.get();
    d.textureSourceCount = 8;
    for (u32 i = 0; i < 8; ++i)
        d.textureSources[i] = {static_cast<i32>(20 + i), 0};
    Resource r(&manager, d);
    EXPECT_EQ(r.getTextureResourceId(), -1);
    EXPECT_EQ(r.getRootParam()->textureSourceCount, 8u);
    EXPECT_EQ(r.getRootParam()->textureSources[7].resourceId, 27);
    EXPECT_EQ(db.getResourceUseCount(0), 0u);
}

TEST_F(LayoutResourceTest, OwnTexturesBecomePartsTexturesOnce) {
    LayoutDesc desc;
    const Bytes arc = archiveOf(kivo::tools::buildLayoutEntry(desc));
    ResourceLoadDesc d;
    d.archive = arc.data();
    d.archiveSize = arc.size();
    d.allocator = pool.get();
    d.registerTextures = 1;
    Resource r(&manager, d);
    EXPECT_EQ(r.getTextureResourceId(), -1);
    EXPECT_EQ(manager.getPartsTextureCount(), 1u);
    ASSERT_NE(manager.findPartsTexture("logo.btx"), nullptr);
    EXPECT_EQ(manager.findPartsTexture("logo.btx")->size, 64u); // the first of the two
    EXPECT_EQ(manager.findPartsTexture("logo.btx")->useCount, 1) << "the second of the name counts as a use";
}

class PayloadListener : public ResourceEventHandler {
public:
    void onResourceRemoved(const void* data) override { removed.push_back(data); }
    std::vector<const void*> removed;
};

// A layout archive registered as layout resource keeps its entries and one texture handle;
// removal (and the manager's end) gives both back.
TEST_F(LayoutResourceTest, LayoutArchivesShareOneTextureHandleUntilRemoved) {
    const Bytes arc = archiveOf(kivo::tools::buildLayoutEntry(LayoutDesc{}));
    ks::archive::Traverser_type_index firstLyt(ks::archive::makeTypeTag('l', 'y', 't', 0), 0, 0);
    ks::archive::FoundEntry entry;
    ASSERT_NE(ks::archive::ArchiveAccessor::find(arc.data(), entry, firstLyt, arc.size()), nullptr);
    PayloadListener listener;
    manager.getEvents().addListener(&listener);

    ASSERT_TRUE(manager.addInstanceResource(arc.data(), arc.size()));
    ASSERT_TRUE(manager.addInstanceResource(arc.data(), arc.size()));
    const TextureSource* handle = manager.findArchiveTextures(arc.data());
    ASSERT_NE(handle, nullptr);
    const i32 id = handle->resourceId;
    EXPECT_EQ(db.getResourceUseCount(id), 1u) << "one handle however often the archive is registered";
    ASSERT_NE(manager.findLayoutEntry(entry.data), nullptr);
    EXPECT_EQ(manager.findLayoutEntry(entry.data)->data, arc.data());
    EXPECT_EQ(manager.findArchiveTextures(entry.data), nullptr) << "keyed by the archive, not its entries";

    manager.removeInstanceResources(arc.data(), arc.size());
    EXPECT_EQ(listener.removed, (std::vector<const void*>{entry.data}));
    EXPECT_EQ(manager.getInstanceResourceCount(), 0u) << "both registrations go";
    EXPECT_EQ(manager.findLayoutEntry(entry.data), nullptr);
    EXPECT_EQ(manager.findArchiveTextures(arc.data()), nullptr);
    EXPECT_EQ(db.getResourceUseCount(id), 0u);
    manager.getEvents().removeListener(&listener);

    {
        ResourceManager later(pool.get());
        later.setTextureDb(&db);
        ASSERT_TRUE(later.addInstanceResource(arc.data(), arc.size()));
        ASSERT_NE(later.findArchiveTextures(arc.data()), nullptr);
        EXPECT_EQ(db.getResourceUseCount(later.findArchiveTextures(arc.data())->resourceId), 1u);
    }
    EXPECT_EQ(db.getResourceUseCount(id), 0u) << "the manager's end removes what is still registered";
}

// The fixed lists refuse the archive past their capacity and say which one.
TEST_F(LayoutResourceTest, FullListsRefuseTheNextArchiveByName) {
    std::vector<Bytes> archives;
    for (u32 i = 0; i <= ResourceManager::PartsCapacity; ++i)
        archives.push_back(archiveOf(kivo::tools::buildLayoutEntry(LayoutDesc{}), ("p" + std::to_string(i) + ".lyt").c_str()));
    struct Case {
        const char* what;
        u32 capacity;
        bool (ResourceManager::*add)(const void*, u64);
    } cases[] = {
        {"text preset archive", ResourceManager::PresetCapacity, &ResourceManager::addTextPresetResource},
        {"parts layout archive", ResourceManager::PartsCapacity, &ResourceManager::addLayoutPartsResource},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ResourceManager fresh(pool.get());
        for (u32 i = 0; i < c.capacity; ++i)
            ASSERT_TRUE((fresh.*c.add)(archives[i].data(), archives[i].size())) << i;
        testing::internal::CaptureStderr();
        EXPECT_FALSE((fresh.*c.add)(archives[c.capacity].data(), archives[c.capacity].size()));
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_NE(log.find(std::string(c.what) + " p" + std::to_string(c.capacity) + ".lyt refused"), std::string::npos)
            << log;
    }
}

// A parts archive is registered under its first "lyt" entry of the lowest type index: here
// index 2, after the searches for 0 and 1 found none.
TEST_F(LayoutResourceTest, APartsArchiveIsRegisteredUnderItsFirstLayoutByTypeIndex) {
    kivo::tools::ArcWriter arc;
    arc.add("tex", 0, "logo.btx", Bytes(64, 7));
    arc.add("lyt", 1, "late.lyt", kivo::tools::buildLayoutEntry(LayoutDesc{})).group = 3;
    arc.add("lyt", 2, "parts.lyt", kivo::tools::buildLayoutEntry(LayoutDesc{})).group = 2;
    const Bytes parts = arc.build();
    ASSERT_TRUE(manager.addLayoutPartsResource(parts.data(), parts.size()));
    ASSERT_EQ(manager.getPartsDataCount(), 1u);
    EXPECT_STREQ(manager.getPartsData(0)->name, "parts.lyt");

    kivo::tools::ArcWriter none;
    none.add("tex", 0, "logo.btx", Bytes(64, 7));
    const Bytes noLayout = none.build();
    EXPECT_FALSE(manager.addLayoutPartsResource(noLayout.data(), noLayout.size()));
    EXPECT_EQ(manager.getPartsDataCount(), 1u);
}

// The root answers for the textures its panes use, and a save names each asset after the file
// it came from.
TEST_F(LayoutResourceTest, TheRootKnowsItsUsedTexturesAndNamesAssetsFromTheirPaths) {
    LayoutDesc desc;
    std::string error;
    ASSERT_TRUE(kivo::tools::parseLayoutText("texture 0 a\ntexture 0 b\ntexture 1 c\ntexture 2 d\n"
                                             "root 1 r size 40 40\n"
                                             "  image 2 x size 8 8 texture 0 1\n"
                                             "  group 3 g\n"
                                             "    image 4 y size 8 8 texture 2 0\n",
                                             desc, error))
        << error;
    const Bytes arc = archiveOf(kivo::tools::buildLayoutEntry(desc));
    Resource* r = load(arc);
    RootParam* root = r->getRootParam();
    ASSERT_NE(root, nullptr);
    struct Case {
        TextureRef ref;
        bool used;
    } cases[] = {
        {{0, 1}, true}, {{2, 0}, true},   // one in a nested pane
        {{0, 0}, false}, {{1, 0}, false}, // listed, used by no pane
        {{0, -1}, false}, {{3, 0}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(root->usesTexture(c.ref), c.used) << c.ref.kind << "/" << c.ref.index;

    struct Path {
        const char* path;
        const char* name;
    } paths[] = {
        {"C:\\art\\menu/Icon.big.png", "Icon.big"},
        {"frames/window", "window"},
        {"D:plain.tga", "plain"},
    };
    for (u32 i = 0; i < 3; ++i) {
        TextureAsset* asset = root->getMutableAsset(i == 2 ? 1 : 0, i == 2 ? 0 : i);
        ASSERT_NE(asset, nullptr);
        std::snprintf(asset->name + 260, 260, "%s", paths[i].path);
    }
    std::vector<u8> out(root->calcStreamSize() + 4096);
    ASSERT_NE(root->saveStream(out.data(), out.size()), 0u);
    EXPECT_STREQ(root->getAsset(0, 0)->name, paths[0].name);
    EXPECT_STREQ(root->getAsset(0, 1)->name, paths[1].name);
    EXPECT_STREQ(root->getAsset(1, 0)->name, paths[2].name);
    EXPECT_STREQ(root->getAsset(2, 0)->name, "d") << "no path: the name stays";
    const std::string stream(out.begin(), out.end());
    EXPECT_NE(stream.find(std::string("Icon.big") + '\0'), std::string::npos) << "the stream carries the new name";
}

TEST(LayoutParamTest, BlocksMadeAtRunTimeTakeTheDefaultsAndSerials) {
    kivo::test::RegisteredPool pool{4u << 20, "lyt-param"};
    RootParam* root = RootParam::create(pool.get());
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->getData().serial, 1u);
    PaneParamBase* a = root->addChild(1);
    PaneParamBase* b = a->addChild(4);
    EXPECT_EQ(root->addChild(0), nullptr);
    EXPECT_EQ(root->addChild(13), nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(a->getData().serial, 2u);
    EXPECT_EQ(b->getData().serial, 3u);
    EXPECT_EQ(b->getParent(), a);
    EXPECT_FLOAT_EQ(a->getData().size[0], 100.0f);
    EXPECT_FLOAT_EQ(a->getData().scale[1], 1.0f);
    EXPECT_FLOAT_EQ(a->getData().color[3], 1.0f);
    EXPECT_EQ(a->getData().flags, 0xC0Bu);
    EXPECT_EQ(static_cast<ImageParam*>(a)->getImageBlock().textureIndex, -1);
    EXPECT_EQ(root->countDescendants(), 2u);

    PaneParamBase* copy = root->addChild(1);
    copy->copyFrom(*a, 1, ~u64(0));
    EXPECT_EQ(copy->getData().serial, 4u); // a copy keeps its own serial
    EXPECT_EQ(copy->getChildCount(), 1u);
    EXPECT_EQ(copy->getFirstChild()->getType(), PaneType::Group);
    RootParam::destroy(root);
}

TEST(LayoutWriterTest, TextDescriptionsNestByIndent) {
    LayoutDesc desc;
    std::string error;
    ASSERT_TRUE(kivo::tools::parseLayoutText("texture 0 logo\n"
                                             "root 1 title\n"
                                             "  group 2 body pos 0 10\n"
                                             "    image 3 logo size 640 200 texture 0 0 anim in 30 1 1\n"
                                             "  text 4 press state 1 0 2 3\n",
                                             desc, error))
        << error;
    ASSERT_EQ(desc.root.children.size(), 2u);
    EXPECT_EQ(desc.root.children[0].children[0].kind, 1u);
    EXPECT_FLOAT_EQ(desc.root.children[0].children[0].size[0], 640.0f);
    EXPECT_EQ(desc.root.children[1].states.size(), 1u);
    for (const char* bad : {"", "wheel 1 x\n", "root 1 r\n      group 2 g\n", "root 1 r\n  image 2 i size 3\n"}) {
        EXPECT_FALSE(kivo::tools::parseLayoutText(bad, desc, error)) << bad;
        EXPECT_FALSE(error.empty());
    }
}

} // namespace
