#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <deque>
#include <fstream>
#include <iterator>
#include <new>

#include "ks/gfx/BuiltinTextureManager.h"
#include "ks/gfx/GfxFixture.h"
#include "ks/gfx/TextureDb.h"
#include "ks/gfx/model/Model.h"
#include "ks/gfx/model/ModelData.h"
#include "ks/gfx/model/ModelDb.h"
#include "ks/gfx/model/ModelFormat.h"
#include "ks/gfx/model/ModelInstance.h"
#include "ks/gfx/model/ModelTables.h"
#include "nn/diag/Log.h"
#include "writers/ArcWriter.h"
#include "writers/ModelWriter.h"
#include "support/RenderDevice.h"

namespace {

using namespace ks::gfx;
using kivo::test::GfxCore;
using kivo::tools::Bytes;
using kivo::tools::ModelSpec;

// A root, a child and a grandchild; two materials with one texture; a box on the child.
ModelSpec smallSpec() {
    ModelSpec s;
    s.name = "probe";
    s.bounds[1] = 1.0f;
    s.bounds[3] = 2.0f;
    kivo::tools::ModelTextureSpec t;
    t.name = "checker";
    t.width = t.height = 4;
    t.rgba.assign(64, 200);
    s.textures.push_back(t);
    for (const char* name : {"root", "arm", "hand"}) {
        kivo::tools::ModelNodeSpec n;
        n.name = name;
        n.parent = static_cast<i32>(s.nodes.size()) - 1;
        n.translation[1] = 1.0f;
        s.nodes.push_back(n);
    }
    kivo::tools::ModelMaterialSpec a, b;
    a.name = "skin";
    a.textures[0] = 0;
    b.name = "cloth";
    s.materials = {a, b};
    const f32 size[3] = {1, 1, 1}, at[3] = {0, 0, 0};
    s.meshes.push_back(kivo::tools::boxMesh("box", size, at));
    s.draws = {{1, 0, 0}, {2, 0, 1}};
    return s;
}

ModelCreateDesc descOf(const Bytes& bytes, ks::memory::MemoryPool* pool, u32 flags = 0, const char* name = "probe") {
    ModelCreateDesc d;
    d.resource = bytes.data();
    d.resourceSize = bytes.size();
    d.name = name;
    d.pool = pool;
    d.flags = flags;
    return d;
}

// Counts the models it is attached to that go away.
class ProbeAnimator : public ModelAnimator {
public:
    explicit ProbeAnimator(int* destroyed, std::vector<u32>* order = nullptr, int tag = 0)
        : destroyed(destroyed), order(order), tag(tag) {}
    void bind(Model&) override {}
    void unbind(Model&) override {
        if (destroyed != nullptr) ++*destroyed;
    }
    void apply(u32 index, Model&) override {
        if (order != nullptr) order->push_back(static_cast<u32>(tag) << 8 | index);
    }
    int* destroyed;
    std::vector<u32>* order;
    int tag;
};

class ModelTest : public ::testing::Test {
protected:
    // A model reads its names and records in place, so bytes handed over as a temporary are
    // kept here; declared before the core so they outlive every model it disposes.
    std::deque<Bytes> held;
    GfxCore core;
    ks::memory::MemoryPool* pool() const { return core.pool.get(); }
    ModelDb& db() const { return *core->getModelDb(); }
    Model* make(const Bytes& bytes, u32 flags = 0) {
        return Model::createAndSetup(descOf(bytes, pool(), flags), -1);
    }
    Model* make(Bytes&& bytes, u32 flags = 0) {
        held.push_back(std::move(bytes));
        return make(held.back(), flags);
    }
};

TEST_F(ModelTest, ContainerChecksRefuseWhatIsNotAModelOfVersion104) {
    const Bytes archive = kivo::tools::modelArchive(smallSpec());
    const Bytes block = kivo::tools::modelBlock(smallSpec());
    Bytes oldBlock = block;
    oldBlock[1 + 4] = '3'; // "134"
    Bytes noModelBlock(8, 0);
    ks::util::storeLE32(noModelBlock.data(), mdl::kTagBMAR);
    ks::util::storeLE32(noModelBlock.data() + 4, mdl::kVersion104);
    kivo::tools::ArcWriter onlyTextures;
    onlyTextures.add("BMT", 0, "probe.bmt", Bytes(16, 0));
    const Bytes arc = onlyTextures.build();
    noModelBlock.insert(noModelBlock.end(), arc.begin(), arc.end());
    struct Case {
        const char* what;
        const Bytes* bytes;
        bool accepted;
    } const cases[] = {{"archive", &archive, true},
                       {"plain block", &block, true},
                       {"block of another version", &oldBlock, false},
                       {"archive without a model block", &noModelBlock, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Model* m = make(*c.bytes);
        EXPECT_EQ(m != nullptr, c.accepted);
        EXPECT_EQ(db().instantiate(descOf(*c.bytes, pool())) != -1, c.accepted);
        releaseModel(m, 0);
    }
}

TEST_F(ModelTest, SetUpReadsTheChunksIntoTheSetsWithTheDefaults) {
    Model* m = make(kivo::tools::modelArchive(smallSpec()));
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->getNodeCount(), 3);
    EXPECT_EQ(m->getMaterialCount(), 2);
    EXPECT_EQ(m->getMeshCount(), 1);
    EXPECT_EQ(m->getDrawUnitCount(), 2);
    EXPECT_EQ(m->getTextureCount(), 1);
    const mdl::Node& arm = *m->getNode(1);
    EXPECT_EQ(arm.parent, 0);
    EXPECT_EQ(arm.flags & 0x30306u, 0x30206u); // visible, bounds culling, bits 16 and 17; kind 0: no bit 8
    EXPECT_EQ(arm.drawPriority, 128);
    EXPECT_EQ(arm.renderFlagValue, 13);
    const mdl::Material& skin = *m->getMaterial(0);
    EXPECT_EQ(skin.drawPriority, 128);
    EXPECT_EQ(skin.flags, 0xBu);
    EXPECT_EQ(skin.alpha.function, 6);
    EXPECT_EQ(skin.alpha.reference, 127);
    EXPECT_EQ(skin.textures[1].textureId, -1);
    EXPECT_EQ(m->getFlags() & ~ModelReleased, Model::InitialFlags);
    EXPECT_EQ(m->getLayout().stride, 36);
    EXPECT_EQ(m->getBounds().localRadius, 2.0f);
    ASSERT_NE(m->getInformation(), nullptr);
    EXPECT_EQ(m->getInformation()->vertexTotal, 24u);
    releaseModel(m, 0);
}

TEST_F(ModelTest, CreationFlagsLeaveOutWhatTheyName) {
    ModelSpec noMesh = smallSpec();
    noMesh.meshes.clear();
    noMesh.draws.clear();
    Model* plain = make(kivo::tools::modelBlock(noMesh));
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->getLayout().flags, 0x125u);
    EXPECT_EQ(plain->getLayout().stride, 36);
    releaseModel(plain, 0);

    const Bytes archive = kivo::tools::modelArchive(smallSpec());
    Model* noTextures = make(archive, ModelCreateNoTextures);
    ASSERT_NE(noTextures, nullptr);
    EXPECT_EQ(noTextures->getTextureCount(), 0);
    EXPECT_EQ(noTextures->getMaterial(0)->textures[0].textureId, getBuiltinTextureId(0));
    releaseModel(noTextures, 0);

    Model* noUnits = make(archive, ModelCreateNoDrawUnits);
    ASSERT_NE(noUnits, nullptr);
    EXPECT_EQ(noUnits->getDrawUnitCount(), 0);
    releaseModel(noUnits, 0);

    // Without materials the draw units stay, but out of the draw lists.
    Model* noMaterials = make(archive, ModelCreateNoMaterials);
    ASSERT_NE(noMaterials, nullptr);
    EXPECT_EQ(noMaterials->getMaterialCount(), 0);
    EXPECT_EQ(noMaterials->getDrawUnitCount(), 2);
    EXPECT_EQ(noMaterials->getDrawUnit(0)->material, nullptr);
    EXPECT_EQ(noMaterials->getDrawListCount(0), 0u);
    releaseModel(noMaterials, 0);

    Model* withLists = make(archive);
    ASSERT_NE(withLists, nullptr);
    EXPECT_EQ(withLists->getDrawListCount(0), 2u);
    releaseModel(withLists, 0);
}

TEST_F(ModelTest, ChunksPastTheCountsAreNotReadAndAChunkPastTheBlockRefusesTheModel) {
    nn::diag::SetLogLevel(1);
    // One node more than the header counts, appended before the terminator.
    Bytes extra = kivo::tools::modelBlock(smallSpec());
    extra.resize(extra.size() - mdl::kChunkHeaderSize);
    Bytes node(mdl::kNodeSize, 0);
    ks::util::storeLE16(node.data() + 0xE, 0xFFFF);
    kivo::tools::appendModelChunk(extra, mdl::kChunkNODE, node);
    kivo::tools::appendModelChunk(extra, mdl::kChunkDRAW, Bytes(12, 0), 4);
    extra.resize(((extra.size() + 3) & ~std::size_t{3}) + mdl::kChunkHeaderSize, 0);
    testing::internal::CaptureStderr();
    Model* m = make(extra);
    std::string log = testing::internal::GetCapturedStderr();
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->getNodeCount(), 3);
    EXPECT_EQ(m->getDrawUnitCount(), 2);
    EXPECT_NE(log.find("model probe: 1 \"NODE\" chunks past the header's count not read"), std::string::npos) << log;
    EXPECT_NE(log.find("model probe: 1 \"DRAW\" chunks past the header's count not read"), std::string::npos) << log;
    releaseModel(m, 0);

    // The last chunk's size grows past the block's end.
    Bytes cut = kivo::tools::modelBlock(smallSpec());
    const std::size_t lastDraw = cut.size() - mdl::kChunkHeaderSize - 12 - mdl::kChunkHeaderSize;
    ASSERT_EQ(ks::util::loadLE32(cut.data() + lastDraw), mdl::kChunkDRAW);
    ks::util::storeLE32(cut.data() + lastDraw + 4, 0x1000);
    testing::internal::CaptureStderr();
    EXPECT_EQ(make(cut), nullptr);
    log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("model probe refused: a chunk's data runs past the block"), std::string::npos) << log;
    nn::diag::SetLogLevel(0);
}

TEST_F(ModelTest, ByteSwappedChunkHeadersAreRead) {
    ModelSpec s = smallSpec();
    Bytes b(8, 0);
    ks::util::storeLE32(b.data(), mdl::kTagBML);
    ks::util::storeLE32(b.data() + 4, mdl::kVersion104);
    const Bytes plain = kivo::tools::modelBlock(s);
    // Re-frame every chunk of the plain block with swapped headers.
    mdl::ChunkReader reader(plain.data(), plain.size(), 8);
    mdl::Chunk c;
    while (reader.next(c) == mdl::ChunkReader::Found)
        kivo::tools::appendModelChunk(b, c.tag, Bytes(c.data, c.data + c.size), 16, true);
    b.resize(((b.size() + 3) & ~std::size_t{3}) + mdl::kChunkHeaderSize, 0);
    Model* m = make(b);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->getNodeCount(), 3);
    EXPECT_EQ(m->getDrawUnitCount(), 2);
    releaseModel(m, 0);
}

TEST_F(ModelTest, ReleaseIsDelayedUnlessTheModelHasNoRenderers) {
    const Bytes archive = kivo::tools::modelArchive(smallSpec());
    int destroyed = 0;
    // Without renderers: no draw lists, gone at the first release.
    Model* quick = make(archive, ModelCreateNoRenderers);
    ASSERT_NE(quick, nullptr);
    EXPECT_EQ(quick->getDrawList(0), nullptr);
    quick->getAnimators().attach(*quick, new ProbeAnimator(&destroyed), 0);
    releaseModel(quick);
    EXPECT_EQ(destroyed, 1);

    Model* slow = make(archive);
    ASSERT_NE(slow, nullptr);
    slow->getAnimators().attach(*slow, new ProbeAnimator(&destroyed), 0);
    releaseModel(slow);
    EXPECT_EQ(destroyed, 1) << "the disposer keeps it";
    EXPECT_TRUE(core->hasPendingDisposals());
    for (int i = 0; i < 4 && destroyed == 1; ++i)
        core->flushDelayDisposables(false);
    EXPECT_EQ(destroyed, 2) << "the disposer's release deletes it";
}

TEST_F(ModelTest, DatabaseIdsCarryASerialAndUseCountsDecideTheRelease) {
    const Bytes archive = kivo::tools::modelArchive(smallSpec());
    const i32 first = db().instantiate(descOf(archive, pool()));
    ASSERT_NE(first, -1);
    EXPECT_EQ(first & 0xFFFF, 0);
    EXPECT_EQ(db().findByResource(descOf(archive, pool())), first);
    EXPECT_EQ(db().findByResource(descOf(archive, pool(), 0, "other")), -1);
    EXPECT_EQ(db().findByKey(db().get(first).model), first);
    EXPECT_EQ(db().findByKey(nullptr), -1);

    // An instance made from the entry shares its meshes and holds a use.
    Model* copy = Model::createAndSetup(descOf(archive, pool(), ModelCreateShareMeshes), first);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(db().getUseCount(first), 1);
    EXPECT_EQ(copy->getMesh(0)->sharedFrom, db().get(first).model->getMesh(0));
    releaseModel(copy, 0); // its use ends: the entry goes with it
    EXPECT_FALSE(db().get(first).found);

    const i32 second = db().instantiate(descOf(archive, pool()));
    ASSERT_NE(second, -1);
    EXPECT_EQ(second & 0xFFFF, first & 0xFFFF) << "the slot is free again";
    EXPECT_NE(second, first) << "with a new serial";
    i32 stale = first;
    EXPECT_FALSE(db().release(stale));
    EXPECT_EQ(stale, -1);
    EXPECT_EQ(db().getUseCount(first), -1);
    Model* user = Model::createAndSetup(descOf(archive, pool()), second);
    ASSERT_NE(user, nullptr);
    i32 id = second;
    EXPECT_TRUE(db().release(id));
    EXPECT_EQ(id, -1);
    EXPECT_FALSE(db().get(second).found);
    releaseModel(user, 0);
}

// Models of one resource share its model-data entry: read once by the reader that takes the
// resource, found by key and name, gone with the last model's release.
TEST_F(ModelTest, ModelsOfOneResourceShareItsModelData) {
    ModelDataBase* data = core->getModelDataBase();
    ASSERT_NE(data, nullptr);
    const Bytes archive = kivo::tools::modelArchive(smallSpec());
    const Bytes block = kivo::tools::modelBlock(smallSpec());
    Model* a = make(archive, ModelCreateNoRenderers);
    Model* b = make(archive, ModelCreateNoRenderers);
    Model* plain = make(block, ModelCreateNoRenderers);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(a->dataId, b->dataId);
    EXPECT_NE(plain->dataId, a->dataId);
    const ModelDataBase::Entry* e = data->get(a->dataId);
    ASSERT_NE(e, nullptr);
    EXPECT_STREQ(e->data.reader, "archive");
    EXPECT_EQ(e->useCount, 2);
    EXPECT_STREQ(data->get(plain->dataId)->data.reader, "block");
    EXPECT_EQ(data->findByKey(archive.data()), a->dataId);
    EXPECT_EQ(data->findByName("probe"), a->dataId);
    EXPECT_EQ(data->getCount(), 2u);
    const i32 id = a->dataId;
    releaseModel(a, 0);
    EXPECT_NE(data->get(id), nullptr);
    releaseModel(b, 0);
    EXPECT_EQ(data->get(id), nullptr);
    EXPECT_EQ(data->findByKey(archive.data()), -1);
    EXPECT_EQ(data->findByName("probe"), plain->dataId) << "the name now finds the other entry";
    releaseModel(plain, 0);
    EXPECT_EQ(data->getCount(), 0u);
    // A capacity not above the current one keeps the table; a larger one starts a new one that
    // takes entries as before.
    const u32 capacity = data->getCapacity();
    EXPECT_TRUE(data->reserve(capacity - 1));
    EXPECT_EQ(data->getCapacity(), capacity);
    EXPECT_TRUE(data->reserve(capacity + 4));
    EXPECT_EQ(data->getCapacity(), capacity + 4);
    Model* after = make(archive, ModelCreateNoRenderers);
    ASSERT_NE(after, nullptr);
    EXPECT_EQ(data->findByKey(archive.data()), after->dataId);
    releaseModel(after, 0);
    // No reader takes what is not a model.
    const u8 junk[16] = {'B', 'M', 'A', 'R', '1', '0', '4', 0};
    mdl::ModelData out;
    EXPECT_FALSE(findModelDataReader(junk, sizeof junk, "junk", out));
}

TEST_F(ModelTest, NamesAndSubtrees) {
    Model* m = make(kivo::tools::modelArchive(smallSpec()));
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->findNode("hand"), 2);
    EXPECT_EQ(m->findNode("foot"), 0xFFFF);
    EXPECT_EQ(m->lookupNode("root"), 0x10000u);
    EXPECT_EQ(m->lookupNode("foot"), 0u);
    EXPECT_EQ(m->findMaterial("cloth"), 1);
    EXPECT_EQ(m->lookupMaterial("cloth"), 0x10001u);
    struct Case {
        u16 root, node;
        bool recursive, inside;
    } const cases[] = {{1, 2, false, true},  {0, 2, false, false}, {0, 2, true, true},    {2, 2, true, false},
                       {0, 0, true, false},  {0xFFFF, 2, true, false}, {2, 1, true, false}};
    for (const Case& c : cases)
        EXPECT_EQ(m->isNodeInSubtree(c.root, c.node, c.recursive), c.inside)
            << c.root << " over " << c.node << (c.recursive ? " (recursive)" : "");
    releaseModel(m, 0);
}

TEST(ModelAnimTest, AdvanceWrapsOrStopsAtTheEnds) {
    struct Case {
        f32 position, speed, dt;
        u8 loop;
        f32 expected;
    } const cases[] = {
        {2.0f, 1.0f, 1.0f, 1, 3.0f},   {9.5f, 1.0f, 1.0f, 1, 0.5f},  {9.5f, 1.0f, 1.0f, 0, 10.0f},
        {9.0f, 1.0f, 12.0f, 1, 10.0f}, {0.5f, -1.0f, 1.0f, 1, 9.5f}, {0.5f, -1.0f, 1.0f, 0, 0.0f},
        {4.0f, 0.0f, 1.0f, 1, 4.0f},   {9.0f, 1.0f, 1.0f, 1, 0.0f},
    };
    for (const Case& c : cases) {
        ModelAnim a;
        a.addReference();
        a.length = 10.0f;
        a.position = c.position;
        a.speed = c.speed;
        a.loop = c.loop;
        a.advance(c.dt);
        EXPECT_FLOAT_EQ(a.position, c.expected) << c.position << " + " << c.speed << " x " << c.dt;
    }
}

TEST_F(ModelTest, AnimatorsApplyByKeyInListOrderAndNullEntriesCount) {
    Model* m = make(kivo::tools::modelArchive(smallSpec()));
    ASSERT_NE(m, nullptr);
    std::vector<u32> order;
    auto animator = [&](int tag) {
        return new ProbeAnimator(nullptr, &order, tag);
    };
    ModelAnimator* a = animator(1);
    EXPECT_TRUE(m->getAnimators().attach(*m, a, 5));
    EXPECT_FALSE(m->getAnimators().attach(*m, a, 1)) << "an animator is attached once";
    ASSERT_TRUE(m->getAnimators().attachEmpty(0));
    m->getAnimators().attach(*m, animator(2), 5);
    m->getAnimators().attach(*m, animator(3), -2);
    m->applyAnimators();
    // Key -2 first (index 0), the empty key-0 entry takes index 1, then the two of key 5 in order.
    EXPECT_EQ(order, (std::vector<u32>{3u << 8 | 0, 1u << 8 | 2, 2u << 8 | 3}));
    releaseModel(m, 0);
}

void translation(f32 m[16], f32 x, f32 y, f32 z) {
    const f32 id[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, z, 1};
    std::memcpy(m, id, sizeof id);
}

TEST_F(ModelTest, WorldMatrixRunsTheNodePassOnlyWhenSomethingChanged) {
    Model* m = make(kivo::tools::modelArchive(smallSpec()));
    ASSERT_NE(m, nullptr);
    f32 w[16];
    translation(w, 10, 0, 0);
    m->setWorldMatrix(w, {false, true});
    // Each node stands one unit above its parent.
    EXPECT_FLOAT_EQ(m->getNodeWorldMatrix(2)[12], 10.0f);
    EXPECT_FLOAT_EQ(m->getNodeWorldMatrix(2)[13], 3.0f);
    EXPECT_NE(m->getNode(2)->flags & mdl::NodeWorldComputed, 0u);
    EXPECT_EQ(m->getNode(2)->flags & mdl::NodeLocalChanged, 0u);
    EXPECT_NE(m->getFlags() & ModelWorldUpdated, 0u);

    translation(w, 20, 0, 0);
    m->setWorldMatrix(w, {false, true});
    EXPECT_FLOAT_EQ(m->getWorldMatrix()[12], 10.0f) << "no node changed: nothing is recomputed";
    m->setWorldMatrix(w, {true, false});
    EXPECT_FLOAT_EQ(m->getWorldMatrix()[12], 20.0f);
    EXPECT_FLOAT_EQ(m->getNodeWorldMatrix(1)[12], 20.0f);
    releaseModel(m, 0);
}

TEST_F(ModelTest, AttachmentsPlaceTheModelOnTheParentNode) {
    const Bytes archive = kivo::tools::modelArchive(smallSpec());
    Model* parent = make(archive);
    Model* child = make(archive);
    ASSERT_NE(parent, nullptr);
    ASSERT_NE(child, nullptr);
    f32 w[16];
    translation(w, 5, 0, 0);
    parent->setWorldMatrix(w, {true, true});
    ModelAttachment* a = child->attachTo(*parent, 2);
    ASSERT_NE(a, nullptr);

    f32 placed[16];
    translation(placed, 0, 0, -7);
    child->setWorldMatrix(placed, {true, true});
    EXPECT_EQ(std::memcmp(child->getWorldMatrix(), parent->getNodeWorldMatrix(2), 64), 0)
        << "an identity offset without an attach node puts it exactly on the node";

    a->enabled[1] = 0;
    child->setWorldMatrix(placed, {true, false});
    EXPECT_FLOAT_EQ(child->getWorldMatrix()[14], -7.0f) << "a disabled attachment leaves the caller's matrix";

    // A root attach node coincides with the parent node (plus the offset): its own local matrix
    // is taken off.
    a->enabled[1] = 1;
    a->attachNode = 0;
    a->offsetTranslation[0] = 0.5f;
    child->setWorldMatrix(placed, {true, false});
    EXPECT_NEAR(child->getNodeWorldMatrix(0)[12], 5.5f, 1e-5f);
    EXPECT_NEAR(child->getNodeWorldMatrix(0)[13], parent->getNodeWorldMatrix(2)[13], 1e-5f);

    // A link copies the parent's node and keeps it while the child's own parent moves.
    a->attachNode = 0xFFFF;
    a->offsetTranslation[0] = 0.0f;
    a->links[0] = {0, 1};
    a->linkCount = 1;
    child->setWorldMatrix(placed, {true, false});
    EXPECT_EQ(std::memcmp(child->getNodeWorldMatrix(1), parent->getNodeWorldMatrix(0), 64), 0);
    EXPECT_NEAR(child->getNodeWorldMatrix(2)[13], parent->getNodeWorldMatrix(0)[13] + 1.0f, 1e-5f)
        << "its child follows the copied matrix";
    releaseModel(child, 0);
    releaseModel(parent, 0);
}

TEST_F(ModelTest, DrawUnitsTakeOcclusionQueriesAndMaterialsTheirTextures) {
    const Bytes archive = kivo::tools::modelArchive(smallSpec());
    Model* noQueries = make(archive, ModelCreateNoOcclusion);
    ASSERT_NE(noQueries, nullptr);
    EXPECT_EQ(noQueries->getDrawUnit(0)->queryId, -1);
    EXPECT_EQ(noQueries->getDrawUnit(1)->queryId, -1);
    Model* m = make(archive);
    ASSERT_NE(m, nullptr);
    EXPECT_NE(m->getDrawUnit(0)->queryId, -1);
    EXPECT_NE(m->getDrawUnit(0)->queryId, m->getDrawUnit(1)->queryId);
    // "cloth" has no texture reference: built-in texture 0, state 1.
    EXPECT_EQ(m->getMaterial(1)->textures[0].textureId, getBuiltinTextureId(0));
    EXPECT_EQ(m->getMaterial(1)->textureState, getBuiltinTextureId(0) != -1 ? 1 : 0);
    if (GfxCore::deviceReady()) {
        EXPECT_NE(m->getMaterial(0)->textures[0].textureId, getBuiltinTextureId(0)) << "the pack's checker";
        EXPECT_NE(m->getMaterial(0)->textures[0].textureId, -1);
    }
    releaseModel(m, 0);
    releaseModel(noQueries, 0);
}

// Materials that name one texture entry share the instance the entry made once; the instance
// goes with the model.
TEST_F(ModelTest, ATextureEntryMakesItsInstanceOnceForEveryMaterialNamingIt) {
    KIVO_SKIP_WITHOUT_RENDER_DEVICE(GfxCore::deviceReady()) << "no render device";
    ModelSpec spec = smallSpec();
    spec.materials[1].textures[0] = 0;
    const Bytes archive = kivo::tools::modelArchive(spec);
    Model* m = make(archive);
    ASSERT_NE(m, nullptr);
    mdl::ModelTextureEntry* entry = m->getTextureReference(0);
    ASSERT_NE(entry, nullptr);
    const i32 id = entry->instanceId;
    ASSERT_GE(id, 0);
    EXPECT_EQ(m->getMaterial(0)->textures[0].textureId, id);
    EXPECT_EQ(m->getMaterial(1)->textures[0].textureId, id);
    EXPECT_EQ(entry->instantiate(8, *m), id); // made already: nothing new
    TextureDb* db = core->getTextureDb();
    ASSERT_NE(db, nullptr);
    ASSERT_NE(db->getInstance(static_cast<u32>(id)), nullptr);
    releaseModel(m, 0);
    EXPECT_EQ(db->getInstance(static_cast<u32>(id)), nullptr);
}

} // namespace

namespace {

// The sample models as the content builder writes them (their pictures stand in as 2 x 2 texels).
TEST_F(ModelTest, TheSampleModelsSetUpWithTheCountsOfTheirSources) {
    for (const char* name : {"meadow", "banner"}) {
        SCOPED_TRACE(name);
        const std::string path = std::string(KIVO_CONTENT_SOURCE_DIR) + "/model/" + name + ".txt";
        std::ifstream in(path);
        ASSERT_TRUE(in) << path;
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        ModelSpec spec;
        std::string error;
        const auto loader = [](kivo::tools::ModelTextureSpec& t, std::string&) {
            t.width = t.height = 2;
            t.rgba.assign(16, 128);
            return true;
        };
        ASSERT_TRUE(kivo::tools::parseModelText(text, path, loader, spec, error)) << error;
        const Bytes archive = kivo::tools::modelArchive(spec);
        Model* m = Model::createAndSetup(descOf(archive, pool(), ModelCreateAnimation, name), -1);
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->getNodeCount(), spec.nodes.size());
        EXPECT_EQ(m->getMaterialCount(), spec.materials.size());
        EXPECT_EQ(m->getMeshCount(), spec.meshes.size());
        EXPECT_EQ(m->getDrawUnitCount(), spec.draws.size());
        EXPECT_EQ(m->getTextureCount(), spec.textures.size());
        EXPECT_EQ(m->getOverrideCount(), spec.override.empty() ? 0u : 1u);
        ASSERT_EQ(m->getAnimation() != nullptr, !spec.anim.empty());
        if (m->getAnimation() != nullptr) {
            u32 channels = 0;
            for (const auto& kind : spec.anim.kinds)
                for (const auto& entry : kind)
                    channels += static_cast<u32>(entry.channels.size());
            EXPECT_EQ(m->getAnimation()->getRecordCount(), channels);
            EXPECT_EQ(m->getAnimation()->length, spec.anim.length);
        }
        for (u32 i = 0; i < m->getMeshCount(); ++i) {
            EXPECT_EQ(m->getMesh(i)->vertexCount, spec.meshes[i].vertexCount);
            EXPECT_EQ(m->getMesh(i)->indexCount, spec.meshes[i].indices.size());
            EXPECT_EQ(m->getMesh(i)->layout.stride, spec.meshes[i].stride);
        }
        releaseModel(m, 0);
    }
}

TEST(ModelWriterTest, DescriptionErrorsNameTheirLine) {
    struct Case {
        const char* text;
        const char* error;
    } const cases[] = {
        {"model a\nnode r -\nmesh m box 1 1\n", "x.txt:3: missing box size"},
        {"model a\nnode r nobody\n", "x.txt:2: no node 'nobody'"},
        {"model a\nnode r -\nmesh t terrain tops\n", "x.txt:3: a terrain mesh needs a 'heights' line before it"},
        {"model a\nnode r -\nheights 2 2 1 0.5 12 3\n", "x.txt:3: row 1 is not 2 cells"},
        {"model a\nnode r -\ndraw r m x\n", "x.txt:3: no mesh 'm'"},
        {"node r -\n", "x.txt: no 'model' line"},
        {"model a\nnode r -\noverride node s priority 3\n", "x.txt:3: no node 's'"},
        {"model a\nmaterial m\nnode r -\noverride shader m vertex p\n",
         "x.txt:4: no 'override material m' line before this one"},
        {"model a\nmaterial m\nnode r -\noverride material m\noverride parameter m vTint float 1\n",
         "x.txt:5: no 'override shader m' line before this one"},
        {"model a\nmaterial m\nnode r -\noverride material m\noverride shader m pixel p\n",
         "x.txt:5: a shader record's stage is 'vertex' or 'fragment'"},
        {"model a\nmaterial m\nnode r -\noverride material m\noverride shader m vertex p\n"
         "override shadersampler m 2 nothing\n",
         "x.txt:6: no texture 'nothing'"},
    };
    for (const Case& c : cases) {
        ModelSpec spec;
        std::string error;
        EXPECT_FALSE(kivo::tools::parseModelText(c.text, "x.txt", nullptr, spec, error)) << c.text;
        EXPECT_EQ(error, c.error);
    }
}

// The shader records' lines reach the block: each record with its stage, program and second
// name, its parameters (inline up to 16 bytes, else at an offset) and its sampler records after
// the material's own, in line order.
TEST(ModelWriterTest, ShaderRecordLinesWriteTheirRecordsParametersAndSamplers) {
    const char* text = "model a\n"
                       "texture glow g.png\n"
                       "material m\n"
                       "node r -\n"
                       "override material m sampler 54 glow filters 2 3 castid bits 0x20 0x20\n"
                       "override shader m vertex tinted_vs second shadow_vs\n"
                       "override shader m fragment tinted_fs\n"
                       "override parameter m vTint float 0.5 1 1 1\n"
                       "override parameter m vWide int 1 2 3 4 5\n"
                       "override shadersampler m 3 glow name tGlow wrap 2 0 lod -1.5\n"
                       "override shadersampler m 1 - unit 7\n";
    const auto loader = [](kivo::tools::ModelTextureSpec& t, std::string&) {
        t.width = t.height = 2;
        t.rgba.assign(16, 128);
        return true;
    };
    ModelSpec spec;
    std::string error;
    ASSERT_TRUE(kivo::tools::parseModelText(text, "x.txt", loader, spec, error)) << error;
    const Bytes b = kivo::tools::modelOverrideBlock(spec.override);
    using ks::util::loadLE16;
    using ks::util::loadLE32;
    auto name = [&](u32 at) { return std::string(reinterpret_cast<const char*>(b.data() + loadLE32(b.data() + at))); };
    const u32 material = loadLE32(b.data() + 0x18), shaders = loadLE32(b.data() + 0x34),
              samplers = loadLE32(b.data() + 0x30), parameters = loadLE32(b.data() + 0x38);
    ASSERT_NE(shaders, 0u);
    EXPECT_EQ(loadLE32(b.data() + material + 0xC), 0x20u);
    EXPECT_EQ(loadLE32(b.data() + material + 0x10), 0xA0u) << "bits and castid";
    EXPECT_EQ(loadLE16(b.data() + material + 0x24), 0);
    EXPECT_EQ(loadLE16(b.data() + material + 0x26), 2);
    EXPECT_EQ(loadLE16(b.data() + material + 0x22), 1) << "the material's own sampler";
    EXPECT_EQ(loadLE16(b.data() + samplers + 0x1A), 0x0302);
    EXPECT_EQ(loadLE32(b.data() + samplers + 0x10), 2u);
    const u32 vs = shaders, fs = shaders + 48;
    EXPECT_EQ(b[vs + 0x14], 0);
    EXPECT_EQ(name(vs + 4), "tinted_vs");
    EXPECT_EQ(name(vs + 0x1C), "shadow_vs");
    EXPECT_EQ(b[vs + 0x15] + b[vs + 0x16], 0);
    EXPECT_EQ(b[fs + 0x14], 2);
    EXPECT_EQ(name(fs + 4), "tinted_fs");
    EXPECT_EQ(loadLE32(b.data() + fs + 0x1C), 0u) << "no second name";
    ASSERT_EQ(b[fs + 0x15], 2);
    ASSERT_EQ(b[fs + 0x16], 2);
    const u32 p0 = parameters + 32 * loadLE16(b.data() + fs + 0x10);
    EXPECT_EQ(name(p0), "vTint");
    EXPECT_EQ(loadLE32(b.data() + p0 + 4), 0u) << "16 bytes stay inline";
    EXPECT_FLOAT_EQ(ks::util::loadLEF32(b.data() + p0 + 0x10), 0.5f);
    const u32 p1 = p0 + 32;
    EXPECT_EQ(name(p1), "vWide");
    ASSERT_NE(loadLE32(b.data() + p1 + 4), 0u) << "20 bytes go at an offset";
    EXPECT_EQ(loadLE32(b.data() + loadLE32(b.data() + p1 + 4) + 16), 5u);
    const u32 s0 = samplers + 48 * loadLE16(b.data() + fs + 0x12);
    EXPECT_EQ(loadLE16(b.data() + fs + 0x12), 1) << "after the material's own";
    EXPECT_EQ(b[s0 + 0x1E], 3);
    EXPECT_EQ(name(s0 + 4), "glow");
    EXPECT_EQ(name(s0 + 0xC), "tGlow");
    EXPECT_EQ(loadLE32(b.data() + s0 + 0x10), 5u) << "wrap and LOD bias given";
    EXPECT_EQ(loadLE16(b.data() + s0 + 0x1C), 2);
    EXPECT_FLOAT_EQ(ks::util::loadLEF32(b.data() + s0 + 0x14), -1.5f);
    const u32 s1 = s0 + 48;
    EXPECT_EQ(b[s1 + 0x1E], 1);
    EXPECT_EQ(loadLE32(b.data() + s1 + 4), 0u) << "'-' names no texture";
    EXPECT_EQ(loadLE16(b.data() + s1 + 0x18), 7);
}

} // namespace

namespace {

// The banner's shape: a pole and a cloth skinned to three nodes; the cloth's node drawn first.
TEST_F(ModelTest, DrawListsFollowThePrioritiesAndSkinnedUnitsBuildTheirPalettes) {
    ModelSpec s;
    s.name = "flag";
    for (const char* name : {"root", "c0", "c1", "c2"}) {
        kivo::tools::ModelNodeSpec n;
        n.name = name;
        n.parent = static_cast<i32>(s.nodes.size()) - 1;
        n.translation[1] = s.nodes.empty() ? 0.0f : 1.0f;
        s.nodes.push_back(n);
    }
    kivo::tools::ModelMaterialSpec m;
    m.name = "cloth";
    s.materials.push_back(m);
    const f32 box[3] = {1, 1, 1}, at[3] = {0, 0, 0};
    const u16 bones[3] = {1, 2, 3};
    s.meshes.push_back(kivo::tools::boxMesh("pole", box, at));
    s.meshes.push_back(kivo::tools::clothMesh("cloth", 1, 3, bones, at));
    for (u32 b = 0; b < 3; ++b)
        s.meshes[1].bones[b].inverseBind[13] = -static_cast<f32>(b + 1);
    s.draws = {{0, 0, 0}, {1, 1, 0}};
    kivo::tools::ModelOverrideNodeSpec first;
    first.name = "c0";
    first.maskA = 2;
    first.priority = 10;
    s.override.nodes = {first};
    const Bytes archive = kivo::tools::modelArchive(s);
    Model* model = make(archive);
    ASSERT_NE(model, nullptr);
    ASSERT_EQ(model->getDrawListCount(0), 2u);
    EXPECT_EQ(model->getDrawList(0)[0], 1) << "priority 10 before the default 128";
    EXPECT_EQ(model->getDrawList(0)[1], 0);
    ASSERT_NE(model->getUnitPalette(1), nullptr);
    EXPECT_EQ(model->getUnitPalette(1)->matrixCount, 3u);
    EXPECT_EQ(model->getUnitPalette(0)->matrixCount, 0u);

    f32 w[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 4, 0, 0, 1};
    model->setWorldMatrix(w, {true, true});
    EXPECT_TRUE(model->updateSkinning());
    EXPECT_FALSE(model->updateSkinning()) << "once per world update";
    // At rest each bone's palette matrix is its node's world over its inverse bind: the model's.
    for (u32 b = 0; b < 3; ++b) {
        EXPECT_NEAR(model->getUnitPalette(1)->current[16 * b + 12], 4.0f, 1e-5f);
        EXPECT_NEAR(model->getUnitPalette(1)->current[16 * b + 13], 0.0f, 1e-5f);
    }
    const f32* before = model->getUnitPalette(1)->current;
    model->setWorldMatrix(w, {true, true});
    model->updateSkinning();
    EXPECT_EQ(model->getUnitPalette(1)->previous, before) << "last frame's palette stays for the shaders";
    releaseModel(model, 0);
}

// The name table's nodes come from a block of 64 linked through their fourth word; past them the
// pool's own blocks, which go back to it; a freed block node is handed out again first.
TEST(ModelFreeNodePoolTest, SixtyFourLinkedNodesThenThePool) {
    GfxCore core;
    ModelFreeNodePool nodes;
    EXPECT_EQ(nodes.acquire(), nullptr); // no owner: nothing
    nodes.setOwner(core.pool.get());
    void* first = nodes.acquire();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(nodes.getBlockRecords(), 64u);
    EXPECT_EQ(nodes.getFreeCount(), 63u);
    std::vector<void*> taken{first};
    for (u32 i = 1; i < 64; ++i) {
        taken.push_back(nodes.acquire());
        ASSERT_TRUE(nodes.ownsBlockNode(taken.back()));
        // In block order: each record's link pointed at the next.
        EXPECT_EQ(static_cast<u8*>(taken.back()) - static_cast<u8*>(taken[i - 1]),
                  static_cast<std::ptrdiff_t>(sizeof(ModelFreeNodePool::Record)));
    }
    EXPECT_EQ(nodes.getFreeCount(), 0u);
    void* extra = nodes.acquire();
    ASSERT_NE(extra, nullptr);
    EXPECT_FALSE(nodes.ownsBlockNode(extra));
    nodes.release(extra);
    nodes.release(taken[5]);
    EXPECT_EQ(nodes.getFreeCount(), 1u);
    EXPECT_EQ(nodes.acquire(), taken[5]);
    for (void* p : taken)
        nodes.release(p);
    EXPECT_EQ(nodes.getFreeCount(), 64u);

    ModelNameTable names;
    ASSERT_TRUE(names.initialize(core.pool.get(), 8));
    int values[3] = {};
    EXPECT_TRUE(names.insert("meadow", &values[0]));
    EXPECT_TRUE(names.insert("banner", &values[1]));
    EXPECT_EQ(names.getNodePool().getFreeCount(), 62u);
    EXPECT_TRUE(names.erase("meadow"));
    EXPECT_EQ(names.getNodePool().getFreeCount(), 63u);
    EXPECT_EQ(names.find("banner"), &values[1]);
}

} // namespace
