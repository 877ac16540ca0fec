#include "ks/gfx/BuiltinTextureManager.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "ks/gfx/Gfx.h"
#include "ks/gfx/MutableTexture.h"
#include "ks/gfx/RenderDev.h"
#include "ks/gfx/TextureDb.h"
#include "ks/gfx/TextureFormat.h"
#include "ks/memory/MemoryPool.h"
#include "nn/diag/Log.h"

namespace ks::gfx {

namespace {

struct Builtin {
    u32 index;
    const char* name;
    u8 texel[4];
    u32 flags;
    u32 depth;
};

// In creation order.
constexpr Builtin kBuiltins[BuiltinTextureManager::Count] = {
    {0, "white", {0xFF, 0xFF, 0xFF, 0xFF}, 0, 1},
    {7, "3d_white", {0xFF, 0xFF, 0xFF, 0xFF}, 0x1000000, 2},
    {1, "black", {0x00, 0x00, 0x00, 0xFF}, 0, 1},
    {8, "3d_black", {0x00, 0x00, 0x00, 0xFF}, 0x1000000, 2},
    {2, "gray", {0x80, 0x80, 0x80, 0xFF}, 0, 1},
    {9, "3d_gray", {0x80, 0x80, 0x80, 0xFF}, 0x1000000, 2},
    {3, "normalmap_default", {0xFF, 0x80, 0x80, 0xFF}, 0, 1},
    {4, "transparencyWhite", {0xFF, 0xFF, 0xFF, 0x00}, 0, 1},
    {10, "3d_transparencyWhite", {0xFF, 0xFF, 0xFF, 0x00}, 0x2, 1},
    {5, "transparencyBlack", {0x00, 0x00, 0x00, 0x00}, 0, 1},
    {11, "3d_transparencyBlack", {0x00, 0x00, 0x00, 0x00}, 0x2, 1},
    {6, "environmentCube_default", {0x80, 0x80, 0x80, 0xFF}, 0x80, 1},
};

constexpr u32 NameNodes = 128;
constexpr u32 NameBuckets = 64;

} // namespace

const char* BuiltinTextureManager::getName(u32 index) {
    for (const Builtin& b : kBuiltins)
        if (b.index == index) return b.name;
    return nullptr;
}

BuiltinTextureManager::BuiltinTextureManager(Gfx& g, ks::memory::MemoryPool* p) : gfx(g), pool(p) {
    names.initialize(pool, NameBuckets, NameNodes);
    for (const Builtin& b : kBuiltins)
        createTexture(b.index, b.name, 2, 2, b.texel, b.flags, b.depth);
    if (ids[EnvironmentCubeDefault] != -1) {
        bindTextureToUnit(gfx, ids[EnvironmentCubeDefault], EnvironmentCubeUnit);
        nn::diag::LogVerbose(1, "gfx: built-in texture environmentCube_default bound to texture unit %u",
                             EnvironmentCubeUnit);
    }
}

BuiltinTextureManager::~BuiltinTextureManager() {
    names.finalize();
    TextureDb* db = gfx.getTextureDb();
    for (InstanceInfo& info : infos) {
        if (info.id != -1 && db != nullptr) releaseTextureInstanceIn(*db, info.id, 1);
        if (info.texture != nullptr) info.texture->releaseReference();
        info = InstanceInfo{};
    }
}

void BuiltinTextureManager::createTexture(u32 index, const char* name, u32 w, u32 h, const u8 texel[4], u32 flags,
                                          u32 depth) {
    TextureDb* db = gfx.getTextureDb();
    if (index >= Count || pool == nullptr || db == nullptr) return;
    char registered[64];
    std::snprintf(registered, sizeof registered, "_builtin_%s", name);
    MutableTextureDesc d;
    d.name = registered;
    d.width = w;
    d.height = h;
    d.depth = (flags & 0x1000000) != 0 ? depth : 1;
    d.format = FormatR8G8B8A8;
    d.flags = flags;
    d.sampler.minFilter = 0;
    d.sampler.magFilter = 0;
    d.sampler.wrap[0] = d.sampler.wrap[1] = 1;
    d.sampler.maxAnisotropy = 0;
    d.sampler.lodBias = 0.0f;
    auto* texture = new (pool, 16u) MutableTexture(d, pool);
    if (texture == nullptr) return;
    texture->addReference();
    if (!texture->isCreated()) {
        texture->releaseReference();
        return;
    }
    const i32 size[2] = {static_cast<i32>(w), static_cast<i32>(h)};
    const u32 added = db->addInstance(texture, registered, size);
    if (added == kInvalidTextureId) {
        texture->releaseReference();
        return;
    }
    InstanceInfo& info = infos[index];
    info.id = static_cast<i32>(added);
    info.texture = texture; // the creation reference
    // Every layer the same four texels.
    const u32 layers = texture->getLayerCount();
    u8 texels[6 * 2 * 2 * 4];
    for (u32 i = 0; i < layers * w * h && i < sizeof texels / 4; ++i)
        std::memcpy(texels + i * 4, texel, 4);
    if (texture->prepareStorage().ok) {
        for (u32 layer = 0; layer < layers; ++layer)
            texture->writePixels(0, 0, layer, w, h, texels + layer * w * h * 4);
        texture->createNvnTexture();
    }
    names.insert(name, &info);
    ids[index] = info.id;
    nn::diag::LogVerbose(1, "gfx: built-in texture %u \"%s\" is texture %d (%ux%u, %u %s)", index, registered, info.id,
                         w, h, layers, (flags & 0x80) != 0 ? "faces" : (layers > 1 ? "slices" : "layer"));
}

i32 BuiltinTextureManager::findTextureId(const char* shortName) const {
    if (shortName == nullptr) return -1;
    const auto* node = names.find(shortName);
    return node != nullptr && node->value != nullptr ? node->value->id : -1;
}

i32 getBuiltinTextureId(u32 index) {
    Gfx* gfx = Gfx::getInstance();
    const BuiltinTextureManager* manager = gfx != nullptr ? gfx->getBuiltinTextureManager() : nullptr;
    return manager != nullptr ? manager->getTextureId(index) : -1;
}

void bindTextureToUnit(Gfx& gfx, const i32& id, u32 unit) {
    TextureDb* db = gfx.getTextureDb();
    auto* ref = db != nullptr && id != -1 ? db->findInstanceTexture(static_cast<u32>(id)) : nullptr;
    auto* texture = dynamic_cast<TextureCoreBase*>(ref);
    RenderDev& dev = RenderDev::getInstance();
    if (texture != nullptr)
        dev.bindTexture(texture, unit);
    else
        dev.unbindTexture(unit);
}

} // namespace ks::gfx
