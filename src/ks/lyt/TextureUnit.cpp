#include "ks/lyt/TextureUnit.h"

#include <cstring>
#include <new>

#include "ks/archive/CompressibleData.h"
#include "ks/gfx/Gfx.h"
#include "ks/gfx/Surface.h"
#include "ks/gfx/TextureDb.h"
#include "ks/lyt/LytDrawable.h"
#include "ks/lyt/ResourceManager.h"
#include "ks/lyt/RootParam.h"
#include "ks/lyt/Sys.h"
#include "ks/memory/Allocation.h"
#include "ks/memory/MemoryPool.h"
#include "ks/util/LittleEndian.h"
#include "nn/diag/Log.h"

namespace ks::lyt {

using ks::util::loadLE32;
using ks::util::loadLEF32;
using ks::util::storeLE32;
using ks::util::storeLEF32;

namespace {

void fill(u8* p, u32 count, f32 v) {
    for (u32 i = 0; i < count; ++i)
        storeLEF32(p + 4 * i, v);
}

void readFloats(const u8* p, f32* out, u32 count) {
    for (u32 i = 0; i < count; ++i)
        out[i] = loadLEF32(p + 4 * i);
}

void copyString(u8* dst, const u8* src, u32 size) {
    const void* end = std::memchr(src, 0, size);
    const u32 n = end != nullptr ? static_cast<u32>(static_cast<const u8*>(end) - src) : size - 1;
    std::memcpy(dst, src, n);
    dst[n] = 0;
}

bool sameString(const u8* a, const u8* b, u32 size) {
    return std::strncmp(reinterpret_cast<const char*>(a), reinterpret_cast<const char*>(b), size) == 0;
}

bool sameFloats(const u8* a, const u8* b, u32 count) {
    for (u32 i = 0; i < count; ++i)
        if (!sameStoredF32(a + 4 * i, b + 4 * i)) return false;
    return true;
}

bool sameWords(const u8* a, const u8* b, u32 count) {
    return std::memcmp(a, b, 4 * count) == 0;
}

// A field list: offset, count of 4-byte values (0: a string of `size` bytes), floats or not.
struct Field {
    u16 offset;
    u16 count;
    u16 size;
    bool floats;
};

constexpr Field kTextureFields[] = {
    {0, 2, 0, false},    {8, 1, 0, false},     {12, 16, 0, true},   {76, 4, 0, true},
    {92, 4, 0, false},   {108, 2, 0, false},   {116, 1, 0, false},  {120, 3, 0, false},
    {132, 0, 64, false}, {196, 0, 256, false}, {452, 0, 64, false}, {516, 4, 0, true},
};
constexpr Field kSliceFields[] = {
    {0, 2, 0, false},    {8, 1, 0, false},     {12, 16, 0, true},   {76, 36, 0, true},
    {220, 4, 0, false},  {236, 2, 0, false},   {244, 1, 0, false},  {248, 2, 0, false},
    {256, 0, 64, false}, {320, 0, 256, false}, {576, 0, 64, false},
};

template <size_t N> void copyFields(const Field (&fields)[N], u8* dst, const u8* src) {
    for (const Field& f : fields) {
        if (f.count == 0)
            copyString(dst + f.offset, src + f.offset, f.size);
        else
            std::memcpy(dst + f.offset, src + f.offset, 4u * f.count);
    }
}

template <size_t N> bool equalFields(const Field (&fields)[N], const u8* a, const u8* b) {
    for (const Field& f : fields) {
        const bool same = f.count == 0 ? sameString(a + f.offset, b + f.offset, f.size)
                          : f.floats   ? sameFloats(a + f.offset, b + f.offset, f.count)
                                       : sameWords(a + f.offset, b + f.offset, f.count);
        if (!same) return false;
    }
    return true;
}

void readString(char* out, const u8* src, u32 size) {
    copyString(reinterpret_cast<u8*>(out), src, size);
}

ks::gfx::TextureDb* textureDb() {
    ks::gfx::Gfx* gfx = ks::gfx::Gfx::getInstance();
    if (gfx != nullptr && gfx->getTextureDb() != nullptr) return gfx->getTextureDb();
    ResourceManager* rm = ResourceManager::getInstance();
    return rm != nullptr ? rm->getTextureDb() : nullptr;
}

ks::memory::MemoryPool* layoutPool() {
    Factory* f = Factory::getInstance();
    return f != nullptr ? f->getPool() : nullptr;
}

// A texture instance made from image data; -1 when nothing accepts it.
i32 createTexture(const void* data, u64 size, const char* name) {
    ks::gfx::TextureDb* db = textureDb();
    if (db == nullptr || data == nullptr || size == 0) return -1;
    // Compressed data is unpacked into a temporary block the resource frees.
    ks::archive::CompressibleData resource({data, size}, true, layoutPool());
    if (resource.getData() == nullptr) return -1;
    ks::gfx::TextureRequest request{&resource, layoutPool(), name, 0, nullptr, {0, 0}, 0};
    const u32 id = db->findOrCreate(request);
    return id == ks::gfx::kInvalidTextureId ? -1 : static_cast<i32>(id);
}

// The texture group the layout registered for its own archive; -1 when none.
i32 ownTextureGroup(ks::gfx::TextureDb& db, const RootParam& root) {
    for (u32 i = 0; i < root.textureSourceCount && i < RootParam::MaxTextureSources; ++i) {
        const i32 id = root.textureSources[i].resourceId;
        ks::gfx::TextureGroupInfo info{};
        if (db.getResourceArchive(id, &info) && info.archive == root.archive) return id;
    }
    return -1;
}

void releaseTexture(i32& id) {
    if (id == -1) return;
    if (ks::gfx::TextureDb* db = textureDb()) ks::gfx::releaseTextureInstanceIn(*db, id, 1);
    id = -1;
}

// A use of a shared texture: counted, and loaded by its first user.
bool useShared(ResourceManager::ResourceTextureCache* cache, const char* name, i32& textureId) {
    if (cache == nullptr) return false;
    ++cache->useCount;
    if (acquireCacheTexture(*cache, name) != -1) textureId = cache->textureId;
    return true;
}

void dropShared(ResourceManager::ResourceTextureCache* cache) {
    if (cache == nullptr) return;
    i32 last = cache->releaseUse();
    releaseTexture(last);
}

template <class Unit> void unlinkUnit(UnitLink& list, Unit* u) {
    UnitLink& l = u->link;
    (l.prev != nullptr ? l.prev->next : list.next) = l.next;
    (l.next != nullptr ? l.next->prev : list.prev) = l.prev;
    l.prev = l.next = nullptr;
}

// The list's `next` is its front, `prev` its back.
template <class Unit> void pushFront(UnitLink& list, Unit* u) {
    u->link.unit = u;
    u->link.prev = nullptr;
    u->link.next = list.next;
    if (list.next != nullptr)
        list.next->prev = &u->link;
    else
        list.prev = &u->link;
    list.next = &u->link;
}

template <class Unit> Unit* unitOf(UnitLink* l) {
    return static_cast<Unit*>(l->unit);
}

} // namespace

void initTextureUnitBlock(u8* b) {
    std::memset(b, 0, kTextureUnitBlockSize);
    storeLE32(b + 4, 0xFFFFFFFFu);
    storeLE32(b + 8, 1);
    fill(b + 12, 16, 1.0f);
    fill(b + 84, 2, 1.0f); // uvRect right and bottom
    for (u32 i = 0; i < 4; ++i)
        storeLE32(b + 92 + 4 * i, 1);
    storeLE32(b + 116, 0xFFFFFFFFu);
    fill(b + 524, 2, 1.0f); // subRect right and bottom
}

void initSliceUnitBlock(u8* b) {
    std::memset(b, 0, kSliceUnitBlockSize);
    storeLE32(b + 4, 0xFFFFFFFFu);
    storeLE32(b + 8, 1);
    fill(b + 12, 16, 1.0f);
    for (u32 i = 0; i < 9; ++i)
        fill(b + 76 + 16 * i + 8, 2, 1.0f);
    for (u32 i = 0; i < 4; ++i)
        storeLE32(b + 220 + 4 * i, 1);
    storeLE32(b + 244, 0xFFFFFFFFu);
}

TextureUnitBlock readTextureUnitBlock(const u8* b) {
    TextureUnitBlock u{};
    u.texture = {static_cast<i32>(loadLE32(b)), static_cast<i32>(loadLE32(b + 4))};
    u.layerCount = loadLE32(b + 8);
    readFloats(b + 12, &u.colors[0][0], 16);
    readFloats(b + 76, u.uvRect, 4);
    for (u32 i = 0; i < 4; ++i)
        u.unitFlags[i] = loadLE32(b + 92 + 4 * i);
    u.extra[0] = loadLE32(b + 108);
    u.extra[1] = loadLE32(b + 112);
    u.extraId = static_cast<i32>(loadLE32(b + 116));
    for (u32 i = 0; i < 3; ++i)
        u.extra2[i] = loadLE32(b + 120 + 4 * i);
    readString(u.textureName, b + 132, 64);
    readString(u.texturePath, b + 196, 256);
    readString(u.textureAlias, b + 452, 64);
    readFloats(b + 516, u.subRect, 4);
    return u;
}

SliceUnitBlock readSliceUnitBlock(const u8* b) {
    SliceUnitBlock u{};
    u.texture = {static_cast<i32>(loadLE32(b)), static_cast<i32>(loadLE32(b + 4))};
    u.layerCount = loadLE32(b + 8);
    readFloats(b + 12, &u.colors[0][0], 16);
    readFloats(b + 76, &u.sliceUvRects[0][0], 36);
    for (u32 i = 0; i < 4; ++i)
        u.unitFlags[i] = loadLE32(b + 220 + 4 * i);
    u.extra[0] = loadLE32(b + 236);
    u.extra[1] = loadLE32(b + 240);
    u.extraId = static_cast<i32>(loadLE32(b + 244));
    u.extra2[0] = loadLE32(b + 248);
    u.extra2[1] = loadLE32(b + 252);
    readString(u.textureName, b + 256, 64);
    readString(u.texturePath, b + 320, 256);
    readString(u.textureAlias, b + 576, 64);
    return u;
}

void writeTextureUnitReference(u8* block, const TextureRef& ref) {
    storeLE32(block, static_cast<u32>(ref.kind));
    storeLE32(block + 4, static_cast<u32>(ref.index));
}

void copyTextureUnitBlock(u8* dst, const u8* src) {
    copyFields(kTextureFields, dst, src);
}

void copySliceUnitBlock(u8* dst, const u8* src) {
    copyFields(kSliceFields, dst, src);
}

bool textureUnitBlocksEqual(const u8* a, const u8* b) {
    return equalFields(kTextureFields, a, b);
}

bool sliceUnitBlocksEqual(const u8* a, const u8* b) {
    return equalFields(kSliceFields, a, b);
}

i32 acquireCacheTexture(ResourceManager::ResourceTextureCache& cache, const char* name) {
    if (cache.textureId == -1) cache.textureId = createTexture(cache.data, cache.size, name);
    return cache.textureId;
}

bool hasTextureDatabase() {
    return textureDb() != nullptr;
}

Asset::~Asset() {
    freeData();
}

void Asset::freeData() {
    if (ownsData != 0 && data != nullptr && dataPool != nullptr) dataPool->free(data);
    data = nullptr;
    dataSize = 0;
    ownsData = 0;
    dataPool = nullptr;
}

void Asset::release() {
    freeData();
}

bool Asset::setData(const void* src, u32 size, ks::memory::MemoryPool* pool) {
    release();
    if (src == nullptr) return true;
    void* copy = pool != nullptr && size != 0 ? pool->allocate(size, 16) : nullptr;
    if (copy == nullptr) return false;
    std::memcpy(copy, src, size);
    data = copy;
    dataSize = size;
    ownsData = 1;
    dataPool = pool;
    onDataSet(pool);
    return true;
}

void Asset::copyFrom(const Asset& source) {
    if (&source == this) return;
    release();
    std::memcpy(name, source.name, sizeof name);
}

u32 Asset::getSaveSize() const {
    return kTextureAssetSize;
}

TextureAsset::~TextureAsset() {
    releaseTextures();
}

void TextureAsset::releaseTextures() {
    if (ResourceManager* rm = ResourceManager::getInstance()) {
        if (inMapA != 0) dropShared(rm->findCommonTexture(name));
        if (inMapB != 0) dropShared(rm->findPartsTexture(name));
    }
    inMapA = inMapB = 0;
    releaseTexture(ownTexture);
    textureId = -1;
    resolved = 0;
}

void TextureAsset::release() {
    releaseTextures();
    Asset::release();
}

void TextureAsset::onDataSet(ks::memory::MemoryPool*) {
    releaseTexture(ownTexture);
    const i32 id = createTexture(data, dataSize, name);
    if (id != -1) {
        ownTexture = id;
        textureId = id;
    }
}

void TextureAsset::resolve(const RootParam& root) {
    if (resolved != 0) return;
    resolved = 1;
    if (name[0] == '\0') return;
    // 1. The layout's own archive: through its texture group when it has one, so that its
    // layouts share the texture and the group's release drops it.
    if (ks::gfx::TextureDb* db = textureDb(); db != nullptr && root.archive != nullptr) {
        const i32 group = ownTextureGroup(*db, root);
        i32 id = -1;
        if (group != -1) {
            const ks::gfx::TextureGroupList groups{1, &group};
            const ks::gfx::TextureRequest request{nullptr, layoutPool(), name, 0, &groups, {0, 0}, 0};
            const u32 found = db->findOrCreate(request);
            id = found == ks::gfx::kInvalidTextureId ? -1 : static_cast<i32>(found);
        } else {
            const ks::gfx::TextureGroupInfo archive{root.archive, root.archiveSize};
            const ks::gfx::TextureDb::FindResult hit = db->findRes(archive, name);
            if (hit.found) id = createTexture(hit.data, hit.size, name);
        }
        if (id != -1) {
            if (ownTexture != id) releaseTexture(ownTexture);
            ownTexture = id;
            textureId = id;
            return;
        }
    }
    // 2. and 3. The resource manager's common and parts textures.
    if (ResourceManager* rm = ResourceManager::getInstance()) {
        if (useShared(rm->findCommonTexture(name), name, textureId)) {
            inMapA = 1;
        } else if (useShared(rm->findPartsTexture(name), name, textureId)) {
            inMapB = 1;
        }
    }
    if (textureId == -1) nn::diag::LogVerbose(1, "lyt: texture \"%s\" not found; drawn as nothing", name);
}

void resolveTextureAsset(TextureAsset& a, const RootParam& root) {
    a.resolve(root);
}

void releaseTextureAsset(TextureAsset& a) {
    a.release();
}

i32 resolveTextureRef(RootParam* root, const TextureRef& ref) {
    if (root == nullptr || ref.index < 0 || ref.kind < 0 || ref.kind > 3) return -1;
    TextureAsset* a = root->getMutableAsset(static_cast<u32>(ref.kind), static_cast<u32>(ref.index));
    if (a == nullptr) return -1;
    resolveTextureAsset(*a, *root);
    return a->textureId;
}

// Units.

UnitPools::~UnitPools() {
    finalize();
}

bool UnitPools::initialize(ks::memory::MemoryPool* p, u32 textureUnits, u32 sliceUnits) {
    finalize();
    if (p == nullptr) return false;
    pool = p;
    if (textureUnits != 0) {
        textureBlock = static_cast<TextureUnit*>(p->allocate(sizeof(TextureUnit) * u64(textureUnits), 16));
        if (textureBlock == nullptr) return finalize(), false;
        textureCount = textureUnits;
        for (u32 i = 0; i < textureUnits; ++i)
            pushFront(textureList, ::new (&textureBlock[i]) TextureUnit());
        textureFree = textureUnits;
    }
    if (sliceUnits != 0) {
        sliceBlock = static_cast<SliceUnit*>(p->allocate(sizeof(SliceUnit) * u64(sliceUnits), 16));
        if (sliceBlock == nullptr) return finalize(), false;
        sliceCount = sliceUnits;
        for (u32 i = 0; i < sliceUnits; ++i)
            pushFront(sliceList, ::new (&sliceBlock[i]) SliceUnit());
        sliceFree = sliceUnits;
    }
    return true;
}

void UnitPools::finalize() {
    if (pool != nullptr) {
        if (textureBlock != nullptr) pool->free(textureBlock);
        if (sliceBlock != nullptr) pool->free(sliceBlock);
    }
    textureBlock = nullptr;
    sliceBlock = nullptr;
    textureCount = sliceCount = textureFree = sliceFree = 0;
    textureList = UnitLink{};
    sliceList = UnitLink{};
    textureList.unit = sliceList.unit = nullptr;
    pool = nullptr;
}

TextureUnit* UnitPools::takeTextureUnit() {
    if (textureList.prev == nullptr) return nullptr;
    TextureUnit* u = unitOf<TextureUnit>(textureList.prev);
    unlinkUnit(textureList, u);
    --textureFree;
    return u;
}

SliceUnit* UnitPools::takeSliceUnit() {
    if (sliceList.prev == nullptr) return nullptr;
    SliceUnit* u = unitOf<SliceUnit>(sliceList.prev);
    unlinkUnit(sliceList, u);
    --sliceFree;
    return u;
}

bool UnitPools::giveBack(TextureUnit* u) {
    if (textureBlock == nullptr || u < textureBlock || u >= textureBlock + textureCount) return false;
    pushFront(textureList, u);
    ++textureFree;
    return true;
}

bool UnitPools::giveBack(SliceUnit* u) {
    if (sliceBlock == nullptr || u < sliceBlock || u >= sliceBlock + sliceCount) return false;
    pushFront(sliceList, u);
    ++sliceFree;
    return true;
}

UnitPools* getUnitPools() {
    Factory* f = Factory::getInstance();
    return f != nullptr ? f->getUnitPools() : nullptr;
}

TextureUnit* TextureUnit::create() {
    if (UnitPools* pools = getUnitPools())
        if (TextureUnit* u = pools->takeTextureUnit()) return u;
    ks::memory::MemoryPool* p = layoutPool();
    void* m = p != nullptr ? p->allocate(sizeof(TextureUnit), 16) : nullptr;
    return m != nullptr ? ::new (m) TextureUnit() : nullptr;
}

void TextureUnit::dropHeld() {
    for (i32& id : heldTextures)
        releaseTexture(id);
}

void TextureUnit::release(TextureUnit* u) {
    if (u == nullptr) return;
    if (u->sprite != nullptr) u->sprite->releaseReference();
    u->sprite = nullptr;
    u->dropHeld();
    u->block = nullptr;
    u->param = nullptr;
    u->textureId = -1;
    UnitPools* pools = getUnitPools();
    if (pools != nullptr && pools->giveBack(u)) return;
    u->~TextureUnit();
    ks::memory::free(u);
}

void TextureUnit::setup(const u8* b, PaneParamBase* owner, RootParam* root) {
    block = b;
    param = owner;
    const TextureUnitBlock v = readTextureUnitBlock(b);
    texture = v.texture;
    layerCount = v.layerCount;
    std::memcpy(colors, v.colors, sizeof colors);
    std::memcpy(uvRect, v.uvRect, sizeof uvRect);
    std::memcpy(unitFlags, v.unitFlags, sizeof unitFlags);
    std::memcpy(subRect, v.subRect, sizeof subRect);
    dropHeld();
    textureId = resolveTextureRef(root, texture);
    if (sprite == nullptr) {
        sprite = new (std::nothrow) LytSprite();
        if (sprite != nullptr) sprite->addReference();
    }
    if (sprite != nullptr) {
        sprite->textureId = textureId;
        sprite->dirty = 1;
    }
}

void TextureUnit::setTexture(const i32& instance, u32 layer) {
    if (sprite == nullptr) return;
    i32& slot = layer == 0 ? sprite->textureId : sprite->secondTextureId;
    if (layer > 1 || slot == instance) return;
    slot = instance;
    if (layer == 0) textureId = instance;
    sprite->dirty = 1;
}

namespace {

// A drawable's pivot from the pane's origin: 0 the low edge, 1 the middle, 2 the high edge.
void pivotFromOrigin(LytDrawable& d, const f32 size[2], const u32 origin[2]) {
    for (u32 i = 0; i < 2; ++i)
        d.pivot[i] = origin[i] == 1 ? size[i] * 0.5f : origin[i] == 2 ? size[i] : 0.0f;
}

} // namespace

void TextureUnit::applyTexture(u32 layer) {
    if (sprite == nullptr || param == nullptr) return;
    LytSprite& s = *sprite;
    const i32 own = resolveTextureRef(param->getRoot(), texture);
    if (own != -1 && layer <= 1) {
        i32& slot = layer == 0 ? s.textureId : s.secondTextureId;
        if (slot != own) {
            slot = own;
            s.dirty = 1;
        }
        if (layer == 0) textureId = own;
    }
    const u32 origin[2] = {param->getData().originX, param->getData().originY};
    fitSprite(paneSize, origin);
}

void TextureUnit::fitSprite(const f32 size[2], const u32 origin[2]) {
    if (sprite == nullptr) return;
    LytSprite& s = *sprite;
    if (s.size[0] != size[0] || s.size[1] != size[1]) {
        s.size[0] = size[0];
        s.size[1] = size[1];
        s.dirty = 1;
    }
    for (u32 i = 0; i < 2; ++i) {
        const f32 pivot = origin[i] == 1 ? size[i] * 0.5f : origin[i] == 2 ? size[i] : 0.0f;
        if (s.pivot[i] != pivot) {
            s.pivot[i] = pivot;
            s.dirty = 1;
        }
    }
}

void TextureUnit::update(const f32 size[2], const u32 origin[2]) {
    if (sprite == nullptr) return;
    paneSize[0] = size[0];
    paneSize[1] = size[1];
    LytSprite& s = *sprite;
    s.size[0] = size[0];
    s.size[1] = size[1];
    pivotFromOrigin(s, size, origin);
    std::memcpy(s.texRect, uvRect, sizeof uvRect);
    // An all-zero rectangle samples the whole texture.
    if (uvRect[0] == 0.0f && uvRect[1] == 0.0f && uvRect[2] == 0.0f && uvRect[3] == 0.0f) {
        s.texRect[2] = s.texRect[3] = 1.0f;
    }
    std::memcpy(s.cornerColors, colors, sizeof colors);
    s.textureId = textureId;
    s.dirty = 0;
}

SliceUnit* SliceUnit::create() {
    if (UnitPools* pools = getUnitPools())
        if (SliceUnit* u = pools->takeSliceUnit()) return u;
    ks::memory::MemoryPool* p = layoutPool();
    void* m = p != nullptr ? p->allocate(sizeof(SliceUnit), 16) : nullptr;
    return m != nullptr ? ::new (m) SliceUnit() : nullptr;
}

void SliceUnit::release(SliceUnit* u) {
    if (u == nullptr) return;
    if (u->sprite != nullptr) u->sprite->releaseReference();
    u->sprite = nullptr;
    for (i32& id : u->heldTextures)
        releaseTexture(id);
    u->block = nullptr;
    u->param = nullptr;
    u->textureId = -1;
    UnitPools* pools = getUnitPools();
    if (pools != nullptr && pools->giveBack(u)) return;
    u->~SliceUnit();
    ks::memory::free(u);
}

void SliceUnit::setup(const u8* b, PaneParamBase* owner, RootParam* root) {
    block = b;
    param = owner;
    const SliceUnitBlock v = readSliceUnitBlock(b);
    texture = v.texture;
    std::memcpy(colors, v.colors, sizeof colors);
    std::memcpy(sliceUvRects, v.sliceUvRects, sizeof sliceUvRects);
    std::memcpy(unitFlags, v.unitFlags, sizeof unitFlags);
    mirrorModes[0] = v.extra[0];
    mirrorModes[1] = v.extra[1];
    for (i32& id : heldTextures)
        releaseTexture(id);
    textureId = resolveTextureRef(root, texture);
    if (sprite == nullptr) {
        sprite = new (std::nothrow) LytNineSliceSprite();
        if (sprite != nullptr) sprite->addReference();
    }
    if (sprite != nullptr) {
        sprite->textureId = textureId;
        sprite->dirty = 1;
    }
}

void SliceUnit::syncSprite() {
    if (sprite == nullptr) return;
    LytNineSliceSprite& s = *sprite;
    auto flag = [&](u32 bit, bool on) {
        const u32 f = on ? s.flags | bit : s.flags & ~bit;
        if (f != s.flags) s.dirty = 1;
        s.flags = f;
    };
    auto set = [&](f32& field, f32 value) {
        if (field != value) s.dirty = 1;
        field = value;
    };
    flag(LytDrawable::FlagMirrorU, mirrorModes[0] == 1);
    flag(LytDrawable::FlagMirrorV, mirrorModes[1] == 1);
    std::memcpy(s.sliceUvRects, sliceUvRects, sizeof sliceUvRects);
    if (s.textureId != textureId) s.dirty = 1;
    s.textureId = textureId;
    ks::gfx::TextureDb* db = textureDb();
    if (textureId != -1 && db != nullptr && db->getTextureInstance(textureId).found) {
        const u16 words[2] = {static_cast<u16>((unitFlags[1] & 0xFFu) << 8 | (unitFlags[0] & 0xFFu)),
                              static_cast<u16>((unitFlags[3] & 0xFFu) << 8 | (unitFlags[2] & 0xFFu))};
        for (u32 i = 0; i < 2; ++i) {
            if (s.samplerWords[i] != words[i]) s.dirty = 1;
            s.samplerWords[i] = words[i];
        }
        f32 texels[2];
        textureInstanceSize(textureId, texels);
        set(s.textureSize[0], texels[0]);
        set(s.textureSize[1], texels[1]);
    }
    for (u32 i = 0; i < 2; ++i) {
        set(s.size[i], size[i]);
        set(s.pivot[i], origin[i] == 1 ? size[i] * 0.5f : origin[i] == 2 ? size[i] : 0.0f);
    }
    if (std::memcmp(s.cornerColors, colors, sizeof colors) != 0) s.dirty = 1;
    std::memcpy(s.cornerColors, colors, sizeof colors);
    flag(LytDrawable::FlagHidden, hidden != 0);
    if (s.dirty != 0) {
        s.rebuildCache();
        Profiler::count(&Profiler::Counters::nineSlicesBuilt);
    }
}

void SliceUnit::syncSprite(const f32 paneSize[2], const u32 paneOrigin[2]) {
    for (u32 i = 0; i < 2; ++i) {
        size[i] = paneSize[i];
        origin[i] = paneOrigin[i];
    }
    syncSprite();
}

void SliceUnit::setTexture(i32 instance) {
    // The new reference first: the instance may be the one already held.
    i32 taken = -1;
    if (instance != -1)
        if (ks::gfx::TextureDb* db = textureDb())
            if (db->addInstanceReference(static_cast<u32>(instance))) taken = instance;
    releaseTexture(heldTextures[0]);
    heldTextures[0] = taken;
    textureId = taken;
    if (sprite != nullptr && sprite->textureId != taken) {
        sprite->textureId = taken;
        sprite->dirty = 1;
    }
}

void textureInstanceSize(i32 id, f32 out[2]) {
    out[0] = out[1] = 0.0f;
    ks::gfx::TextureDb* db = textureDb();
    if (id < 0 || db == nullptr) return;
    const ks::gfx::TextureDb::InstanceInfo* info = db->getInstance(static_cast<u32>(id));
    if (info == nullptr) return;
    i32 w = info->size[0], h = info->size[1];
    // Instances registered without a size pair: the texture's own.
    if (w == 0 || h == 0)
        if (const auto* surface = dynamic_cast<const ks::gfx::Surface*>(info->texture)) {
            w = static_cast<i32>(surface->getWidth());
            h = static_cast<i32>(surface->getHeight());
        }
    out[0] = static_cast<f32>(w);
    out[1] = static_cast<f32>(h);
}

bool setTextureAssetData(TextureAsset& a, const void* data, u32 size, ks::memory::MemoryPool* pool) {
    return a.setData(data, size, pool);
}

// The factory's pools.

Factory::~Factory() {
    finalizeUnitPools();
}

bool Factory::initialize(ks::memory::MemoryPool* p, u32 textureUnits, u32 sliceUnits) {
    pool = p;
    finalizeUnitPools();
    if (p == nullptr) return false;
    void* m = p->allocate(sizeof(UnitPools), 16);
    if (m == nullptr) return false;
    unitPools = ::new (m) UnitPools();
    if (!unitPools->initialize(p, textureUnits, sliceUnits)) {
        finalizeUnitPools();
        return false;
    }
    return true;
}

void Factory::finalizeUnitPools() {
    if (unitPools == nullptr) return;
    unitPools->~UnitPools();
    ks::memory::free(unitPools);
    unitPools = nullptr;
}

} // namespace ks::lyt
