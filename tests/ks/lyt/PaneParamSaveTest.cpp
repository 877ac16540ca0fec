// Parameter trees read from writer-built streams, saved, and read again.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <string>

#include "ks/lyt/ListPane.h"
#include "ks/lyt/Pane.h"
#include "ks/lyt/RootParam.h"
#include "ks/lyt/ScrollPane.h"
#include "ks/util/LittleEndian.h"
#include "support/RegisteredPool.h"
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

kivo::tools::LayoutAnimation animation(const char* name, i32 key, u32 tracks, u32 keys) {
    kivo::tools::LayoutAnimation a;
    a.name = name;
    a.length = 20.0f;
    a.key = key;
    for (u32 t = 0; t < tracks; ++t) {
        kivo::tools::LayoutTrack track;
        track.target = t;
        track.targetIndex = static_cast<u8>(t & 1);
        track.keys.resize(keys);
        for (u32 k = 0; k < keys; ++k)
            track.keys[k].fill(static_cast<u8>(16 * t + k + 1));
        a.tracks.push_back(track);
    }
    return a;
}

kivo::tools::LayoutStateOffset stateOffset(u8 state, u8 enabled, f32 dx) {
    kivo::tools::LayoutStateOffset s;
    s.state = state;
    s.enabled = enabled;
    s.offset[0] = dx;
    return s;
}

// Root with a group holding an image (patterns, two animations) and a text with a nested
// button; overrides enabled and disabled; a tail with assets, groups and tables.
LayoutDesc sampleTree() {
    LayoutDesc desc;
    LayoutPane image = pane(1, 4, "logo");
    image.position[0] = 12.5f;
    image.textureIndex = 2;
    image.texturePatterns = {{{1, 2}}, {{3, 4}}};
    image.animations = {animation("in", 1, 2, 3), animation("out", 2, 1, 0)};
    image.states = {stateOffset(3, 0, 0.0f), stateOffset(5, 1, 8.0f)};
    LayoutPane group = pane(4, 2, "body");
    group.children.push_back(image);
    group.drawPass = 2;
    LayoutPane text = pane(2, 3, "caption");
    text.hidden = 1;
    text.children.push_back(pane(10, 5, "ok"));
    desc.root.children = {group, text};
    desc.root.animations = {animation("root", 7, 1, 1)};
    desc.textureAssets[0] = {"logo", "frame"};
    desc.textureAssets[2] = {"font"};
    desc.groups.push_back({9, "all", 2});
    desc.tables.push_back({11, 0.5f, 2, "press", {100, 200, 300}});
    return desc;
}

class PaneParamSaveTest : public ::testing::Test {
protected:
    kivo::test::RegisteredPool pool{16u << 20, "lyt-save"};

    // Loads the stream of a writer-built entry; the context is left where the load ended.
    RootParam* load(const Bytes& entry, ParamStreamContext& c, bool select = false, i32 selected = 0) {
        RootParam* root = RootParam::create(pool.get());
        c.base = entry.data() + kLayoutEntryHeaderSize;
        c.cursor = c.base;
        c.end = entry.data() + entry.size();
        c.root = root;
        c.selectChildren = select ? 1 : 0;
        c.selectedChild = selected;
        root->load(c);
        return root;
    }
    RootParam* load(const Bytes& entry) {
        ParamStreamContext c;
        return load(entry, c);
    }
    Bytes save(RootParam* root) {
        Bytes out(16, 0);
        out[0] = 0x01;
        out[1] = 0x03;
        out[2] = 0x0D;
        const u64 size = root->calcStreamSize();
        out.resize(16 + size + 8, 0xEE); // the bytes past the stream stay untouched
        EXPECT_EQ(root->saveStream(out.data() + 16, size), size);
        EXPECT_EQ(out[16 + size], 0xEE);
        out.resize(16 + size);
        return out;
    }
    static bool treesDiffer(const RootParam& a, const RootParam& b) {
        if (a.getChildCount() != b.getChildCount()) return true;
        for (const PaneParamBase *x = a.getFirstChild(), *y = b.getFirstChild(); x != nullptr;
             x = x->getNext(), y = y->getNext()) {
            if (x->differs(*y)) return true;
        }
        return false;
    }
};

TEST_F(PaneParamSaveTest, NestedTreeLoadsWithExactCountsAndCursor) {
    const Bytes entry = kivo::tools::buildLayoutEntry(sampleTree());
    ParamStreamContext c;
    RootParam* root = load(entry, c);
    EXPECT_EQ(c.failed, 0);
    EXPECT_EQ(c.cursor, entry.data() + entry.size());
    ASSERT_EQ(root->getChildCount(), 2u);
    EXPECT_EQ(root->countDescendants(), 4u);
    EXPECT_EQ(root->getAnimationCount(), 1u);
    auto* image = static_cast<ImageParam*>(root->getDescendantByIndex(1));
    ASSERT_EQ(image->getType(), PaneType::Image);
    EXPECT_STREQ(image->getTypeName(), "image");
    EXPECT_EQ(image->getTexturePatternCount(), 2u);
    ASSERT_EQ(image->getAnimationCount(), 2u);
    const PaneAnimation* in = image->getFirstAnimation();
    EXPECT_EQ(in->key, 1);
    ASSERT_EQ(in->tracks, 2u);
    EXPECT_EQ(in->firstTrack->keyCount, 3u);
    EXPECT_EQ(in->lastTrack->keys[16 * 2], 16 + 3);
    EXPECT_EQ(in->next->tracks, 1u);
    EXPECT_EQ(in->next->firstTrack->keyCount, 0u);
    EXPECT_EQ(image->getStateOverrideCount(), 2u);
    EXPECT_EQ(image->getStateMask(), ~(1u << 3)); // the disabled state 3
    EXPECT_STREQ(root->getDescendantByIndex(3)->getData().name, "ok");
    EXPECT_EQ(root->getDescendantByIndex(4), nullptr);
    EXPECT_EQ(root->getAssetCount(0), 2u);
    EXPECT_EQ(root->getAssetCount(2), 1u);
    EXPECT_EQ(root->getGroup(0)->entryCount, 2u);
    EXPECT_EQ(root->getAnimTable(0)->valueCount, 3u);

    // A lone record with nothing after it is exactly its record size.
    LayoutDesc single;
    single.root.children.push_back(pane(9, 2, "mask"));
    const Bytes one = kivo::tools::buildLayoutEntry(single);
    ParamStreamContext c1;
    RootParam* r1 = load(one, c1);
    EXPECT_EQ(r1->getFirstChild()->getData().subtreeSize, getRecordSize(9));
    EXPECT_EQ(c1.failed, 0);
    RootParam::destroy(root);
    RootParam::destroy(r1);
}

TEST_F(PaneParamSaveTest, SaveWritesWhatTheWriterWroteAndLoadsBackEqual) {
    const Bytes entry = kivo::tools::buildLayoutEntry(sampleTree());
    RootParam* first = load(entry);
    const Bytes saved = save(first);
    EXPECT_EQ(saved.size(), entry.size());
    EXPECT_TRUE(std::equal(saved.begin() + 16, saved.end(), entry.begin() + 16)) << "save and writer disagree";

    RootParam* second = load(saved);
    EXPECT_FALSE(treesDiffer(*first, *second));
    // Stream offsets and subtree sizes of every saved child are filled in and patched.
    const PaneParamBase* text = second->getFirstChild()->getNext();
    const u32 at = text->getData().streamOffset;
    const u8* record = saved.data() + 16 + at;
    EXPECT_EQ(ks::util::loadLE32(record + 108), 2u);
    EXPECT_EQ(ks::util::loadLE32(record + 500), at);
    EXPECT_EQ(ks::util::loadLE32(record + 504), getRecordSize(2) + getRecordSize(10));
    EXPECT_EQ(text->getData().subtreeSize, getRecordSize(2) + getRecordSize(10));
    EXPECT_EQ(first->getFirstChild()->getNext()->getData().streamOffset, at);

    // A changed field is a difference, at any depth; the text is not compared.
    second->getDescendantByIndex(1)->getData().position[1] = 1.0f;
    EXPECT_TRUE(treesDiffer(*first, *second));
    second->getDescendantByIndex(1)->getData().position[1] = 0.0f;
    std::strcpy(second->getDescendantByIndex(1)->getData().userText, "note");
    EXPECT_FALSE(treesDiffer(*first, *second));
    RootParam::destroy(first);
    RootParam::destroy(second);
}

// A float field holding a NaN loads back from its own save as the same field: list cells and
// scroll offsets, a scroll bar's pivot, a number block's cell rectangle and spacing. A changed
// field still differs.
TEST_F(PaneParamSaveTest, NotANumberFieldsLoadBackUnchanged) {
    LayoutDesc desc;
    desc.root.children.push_back(pane(5, 2, "list"));
    desc.root.children.push_back(pane(11, 3, "bar"));
    desc.root.children.push_back(pane(3, 4, "num"));
    RootParam* first = load(kivo::tools::buildLayoutEntry(desc));
    ASSERT_EQ(first->getChildCount(), 3u);
    u8* list = first->getFirstChild()->getBody();
    u8* bar = first->getFirstChild()->getNext()->getBody();
    u8* num = first->getFirstChild()->getNext()->getNext()->getBody();
    const f32 nan = __builtin_nanf("1");
    const struct {
        u8* body;
        u32 at;
    } fields[] = {
        {list, ListRecord::CellWidth}, {list, ListRecord::VerticalScrollOrigin}, {list, ListRecord::ScrollBarExtent[1]},
        {bar, ScrollRecord::Pivot}, {bar, ScrollRecord::Pivot + 4}, {num, 140 + 8}, {num, 484},
    };
    for (const auto& f : fields)
        ks::util::storeLEF32(f.body + f.at, nan);
    RootParam* second = load(save(first));
    EXPECT_FALSE(treesDiffer(*first, *second));
    for (const auto& f : fields) {
        const PaneParamBase* block = second->getFirstChild();
        if (f.body != list) block = block->getNext();
        if (f.body == num) block = block->getNext();
        u8* mine = const_cast<PaneParamBase*>(block)->getBody();
        SCOPED_TRACE(f.at);
        ks::util::storeLEF32(mine + f.at, 1.0f);
        EXPECT_TRUE(treesDiffer(*first, *second));
        ks::util::storeLEF32(mine + f.at, nan);
    }
    RootParam::destroy(first);
    RootParam::destroy(second);
}

TEST_F(PaneParamSaveTest, NeutralOverridesAreNeitherWrittenNorCounted) {
    LayoutDesc desc;
    LayoutPane p = pane(4, 2, "g");
    p.states = {stateOffset(1, 1, 0.0f), stateOffset(3, 0, 0.0f), stateOffset(6, 1, 0.0f)};
    desc.root.children.push_back(p);
    const Bytes entry = kivo::tools::buildLayoutEntry(desc);
    RootParam* first = load(entry);
    EXPECT_EQ(first->getFirstChild()->getStateOverrideCount(), 3u);
    const Bytes saved = save(first);
    EXPECT_EQ(saved.size(), entry.size() - 2 * kStateOverrideSize);
    EXPECT_EQ(first->getFirstChild()->getData().stateOverrideCount, 1u);
    RootParam* second = load(saved);
    const PaneParamBase* g = second->getFirstChild();
    ASSERT_EQ(g->getStateOverrideCount(), 1u);
    EXPECT_EQ(g->getFirstStateOverride()->state, 3);
    EXPECT_EQ(g->getStateMask(), ~(1u << 3));
    EXPECT_FALSE(treesDiffer(*first, *second));

    // Without overrides the list is empty and every state is enabled.
    RootParam* none = load(kivo::tools::buildLayoutEntry(LayoutDesc{}));
    EXPECT_EQ(none->getStateOverrideCount(), 0u);
    EXPECT_EQ(none->getStateMask(), 0xFFFFFFFFu);
    RootParam::destroy(first);
    RootParam::destroy(second);
    RootParam::destroy(none);
}

TEST_F(PaneParamSaveTest, SelectiveLoadingJumpsOverOtherRootChildren) {
    LayoutDesc desc;
    for (u32 i = 0; i < 3; ++i) {
        LayoutPane c = pane(4, 2 + i, "variant");
        c.children.push_back(pane(1, 10 + i, "inner"));
        c.animations.push_back(animation("a", 1, 1, 2));
        desc.root.children.push_back(c);
    }
    LayoutPane always = pane(4, 20, "always"); // no stream offset: built whatever is selected
    always.subtreeOffsets = false;
    desc.root.children.push_back(always);
    desc.textureAssets[1] = {"after"};
    const Bytes entry = kivo::tools::buildLayoutEntry(desc);
    for (i32 selected : {0, 2, 7}) {
        ParamStreamContext c;
        RootParam* root = load(entry, c, true, selected);
        EXPECT_EQ(c.failed, 0);
        EXPECT_EQ(c.cursor, entry.data() + entry.size());
        const u32 expected = selected < 3 ? 2u : 1u;
        ASSERT_EQ(root->getChildCount(), expected) << selected;
        if (selected < 3) {
            EXPECT_EQ(root->getFirstChild()->getData().serial, 2u + static_cast<u32>(selected));
        }
        EXPECT_STREQ(root->getDescendantByIndex(expected == 2 ? 2 : 0)->getData().name, "always");
        EXPECT_EQ(root->getAssetCount(1), 1u); // the tail is read after the jump
        RootParam::destroy(root);
    }
}

TEST_F(PaneParamSaveTest, CopiesKeepTheFirstTemplatesIdAndTheirOwnSerials) {
    RootParam* root = RootParam::create(pool.get());
    PaneParamBase* a = root->addChild(1);
    a->addChild(4);
    a->hashId = 0x1234;
    PaneParamBase* b = root->addChild(1);
    b->copyFrom(*a, 1, ~u64(0));
    EXPECT_EQ(b->templateHashId, 0x1234u);
    EXPECT_EQ(b->getData().serial, 4u);
    PaneParamBase* c = root->addChild(1);
    c->copyFrom(*b, 1, ~u64(0));
    EXPECT_EQ(c->templateHashId, 0x1234u);
    EXPECT_EQ(c->getChildCount(), 1u);
    // Copying with every flag takes the serial too.
    PaneParamBase* d = root->addChild(1);
    d->copyFrom(*a, ~0u, ~u64(0));
    EXPECT_EQ(d->getData().serial, a->getData().serial);
    EXPECT_FALSE(root->addChild(4)->differsFromDefault()) << "only the serial differs";
    RootParam::destroy(root);
}

// Flags choose what a root takes over: the record (any of 0x9D), the assets of lists 0 to 2
// (0x10), the children (0x01); groups and tables always follow, and the root's serial stays.
TEST_F(PaneParamSaveTest, RootCopiesTakeWhatTheirFlagsAsk) {
    RootParam* src = load(kivo::tools::buildLayoutEntry(sampleTree()));
    src->getData().userWord = 77;
    struct Case {
        u32 flags;
        bool record, assets, children;
    };
    const Case cases[] = {{0x00, false, false, false}, {0x02, false, false, false}, {0x80, true, false, false},
                          {0x10, true, true, false},   {0x01, true, false, true},   {0xFFFFFFFFu, true, true, true}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.flags);
        RootParam* dst = RootParam::create(pool.get());
        dst->getData().serial = 5;
        dst->addChild(static_cast<u32>(PaneType::Group));
        dst->copyFrom(*src, k.flags, ~u64(0));
        EXPECT_EQ(dst->getData().serial, 5u);
        EXPECT_EQ(dst->getData().userWord, k.record ? 77u : 0u);
        EXPECT_EQ(dst->getAssetCount(0), k.assets ? 2u : 0u);
        EXPECT_EQ(dst->getAssetCount(2), k.assets ? 1u : 0u);
        EXPECT_EQ(dst->getAssetCount(3), 0u);
        if (k.assets) {
            EXPECT_STREQ(dst->getAsset(0, 1)->name, src->getAsset(0, 1)->name);
            EXPECT_EQ(dst->getAsset(0, 1)->textureId, -1);
        }
        EXPECT_EQ(dst->getChildCount(), k.children ? 2u : 1u);
        EXPECT_EQ(dst->countDescendants(), k.children ? 4u : 1u);
        if (k.children) {
            EXPECT_FALSE(treesDiffer(*src, *dst));
            EXPECT_EQ(dst->getAnimationCount(), 0u); // the root's own animations stay
        }
        ASSERT_EQ(dst->getGroupCount(), 1u);
        EXPECT_STREQ(dst->getGroup(0)->name, "all");
        EXPECT_EQ(dst->getGroup(0)->entryCount, 2u);
        ASSERT_EQ(dst->getAnimTableCount(), 1u);
        ASSERT_EQ(dst->getAnimTable(0)->valueCount, 3u);
        EXPECT_EQ(dst->getAnimTable(0)->values[2], 300u);
        RootParam::destroy(dst);
    }
    RootParam::destroy(src);
}

TEST_F(PaneParamSaveTest, TraversalStopsAtTheFirstMatch) {
    const Bytes entry = kivo::tools::buildLayoutEntry(sampleTree());
    RootParam* root = load(entry);
    std::string order;
    EXPECT_TRUE(root->traverse([&](PaneParamBase& p) {
        order += std::to_string(p.getData().serial);
        return p.getData().serial == 3;
    }));
    EXPECT_EQ(order, "243");
    EXPECT_FALSE(root->traverse([](PaneParamBase&) { return false; }));
    EXPECT_FALSE(root->anyChildMatches(0, 0, 1));
    EXPECT_FALSE(root->dissolveMarkedChild());
    RootParam::destroy(root);
}

TEST(PaneIdTest, IdsAreTheCrcOfTheSerialPath) {
    kivo::test::RegisteredPool pool{8u << 20, "lyt-ids"};
    RootParam* root = RootParam::create(pool.get());
    PaneParamBase* one = root->addChild(4);
    one->getData().serial = 1;
    PaneParamBase* twelve = root->addChild(4);
    twelve->getData().serial = 12;
    auto* parts = static_cast<PartsParam*>(root->addChild(8));
    parts->getData().serial = 5;
    PaneParamBase* inside = parts->getContentRoot()->addChild(1);
    inside->getData().serial = 12;
    auto* inner = static_cast<PartsParam*>(parts->getContentRoot()->addChild(8));
    inner->getData().serial = 6;
    PaneParamBase* deep = inner->getContentRoot()->addChild(1);
    deep->getData().serial = 30;

    RootPane* pane = RootPane::create({root, pool.get(), 0});
    ASSERT_NE(pane, nullptr);
    pane->initializePostConstruction();
    auto crc = [](const char* text) {
        return static_cast<u32>(crc32(0, reinterpret_cast<const Bytef*>(text), static_cast<uInt>(std::strlen(text))));
    };
    const struct {
        const PaneParamBase* block;
        const char* path;
    } cases[] = {{one, "1"}, {twelve, "12"}, {parts, "5"}, {inside, "5_12"}, {inner, "5_6"}, {deep, "5_6_30"}};
    for (const auto& k : cases)
        EXPECT_EQ(k.block->hashId, crc(k.path)) << k.path;
    EXPECT_EQ(one->hashId, 0x83DCEFB7u);
    EXPECT_EQ(twelve->hashId, 0x4F5344CDu);
    pane->finalize();
    RootPane::destroy(pane);
    RootParam::destroy(root);
}

} // namespace
