#include "ks/gfx/Decal.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "ks/gfx/BuiltinGeometrySet.h"
#include "ks/gfx/Camera.h"
#include "ks/gfx/DrawContext.h"
#include "ks/gfx/GeometryRenderer.h"
#include "ks/gfx/Gfx.h"
#include "ks/gfx/Light.h"
#include "ks/gfx/RenderState.h"
#include "ks/gfx/RenderTexture.h"
#include "ks/gfx/Screen.h"
#include "ks/gfx/ShaderSymbolManager.h"
#include "ks/math/Math.h"

namespace ks::gfx {

namespace {

constexpr u32 kBoxAlongY = 9;  // the unit box extruded along -Y
constexpr u32 kBoxAlongZ = 11; // and along -Z

void cross(f32 out[3], const f32 a[3], const f32 b[3]) {
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
}

// Row-vector rotation matrix of a unit quaternion.
void rotationMatrix(f32 m[16], const f32 q[4]) {
    const f32 x = q[0], y = q[1], z = q[2], w = q[3];
    const f32 rows[3][3] = {{1 - 2 * (y * y + z * z), 2 * (x * y + w * z), 2 * (x * z - w * y)},
                            {2 * (x * y - w * z), 1 - 2 * (x * x + z * z), 2 * (y * z + w * x)},
                            {2 * (x * z + w * y), 2 * (y * z - w * x), 1 - 2 * (x * x + y * y)}};
    std::memset(m, 0, 16 * sizeof(f32));
    for (u32 r = 0; r < 3; ++r)
        for (u32 c = 0; c < 3; ++c)
            m[4 * r + c] = rows[r][c];
    m[15] = 1.0f;
}

// Row vectors: a applies first. The math library's product is column-major, hence the swap.
void multiply(f32 out[16], const f32 a[16], const f32 b[16]) {
    ks::math::mulMatrix44(out, b, a);
}

// A turn by `angle` about the unit axis, as a row-vector matrix.
void axisTurn(f32 m[16], const f32 axis[3], f32 angle) {
    const f32 s = std::sin(angle * 0.5f);
    const f32 q[4] = {axis[0] * s, axis[1] * s, axis[2] * s, std::cos(angle * 0.5f)};
    rotationMatrix(m, q);
}

void transformVector(f32 out[3], const f32 v[3], const f32 m[16]) {
    for (u32 c = 0; c < 3; ++c)
        out[c] = v[0] * m[c] + v[1] * m[4 + c] + v[2] * m[8 + c];
}

Geometry* boxOf(u32 axisKind) {
    Gfx* gfx = Gfx::getInstance();
    BuiltinGeometrySet* set = gfx != nullptr ? gfx->getBuiltinGeometrySet() : nullptr;
    return set != nullptr ? set->get(axisKind == 0 ? kBoxAlongY : kBoxAlongZ) : nullptr;
}

// A frame batch over the decal's box with explicit sort depth; null when the frame is full.
GeometryRenderer* boxBatch(const Decal& decal, ShaderInstance& shader) {
    GeometryRenderer* r = GeometryRenderer::create();
    if (r == nullptr) return nullptr;
    getDefaultRenderState(&r->renderState);
    r->setGeometry(boxOf(decal.axisKind));
    // The unit box stretched to the half extents, then placed: the programs take the box's own
    // coordinates from the inverse of this matrix.
    f32 extent[4];
    decal.halfExtents(extent);
    f32 world[16];
    std::memcpy(world, decal.model, sizeof world);
    for (u32 row = 0; row < 3; ++row)
        for (u32 c = 0; c < 3; ++c)
            world[4 * row + c] *= extent[row];
    r->setWorldMatrix(world);
    r->shaderInstance = &shader;
    r->billboardMode = 0;
    r->flags |= DrawingBatch::FlagKeepDepth;
    return r;
}

} // namespace

void quaternionToMatrix(f32 m[16], const f32 q[4]) {
    rotationMatrix(m, q);
}

void shortestRotation(f32 out[4], const f32 a[3], const f32 b[3]) {
    const f32 d = a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
    if (std::fabs(d) > 0.99999f) {
        out[0] = out[1] = out[2] = 0.0f;
        out[3] = 1.0f;
        if (d > 0.0f) return;
        // Opposite: half a turn about any axis perpendicular to a.
        const f32 unitX[3] = {1, 0, 0}, unitY[3] = {0, 1, 0};
        f32 axis[3];
        cross(axis, a, unitX);
        if (axis[0] * axis[0] + axis[1] * axis[1] + axis[2] * axis[2] < 1e-7f) cross(axis, a, unitY);
        const f32 len = std::sqrt(axis[0] * axis[0] + axis[1] * axis[1] + axis[2] * axis[2]);
        for (u32 i = 0; i < 3; ++i)
            out[i] = axis[i] / len;
        out[3] = 0.0f;
        return;
    }
    const f32 s = std::sqrt(2.0f * d + 2.0f);
    f32 axis[3];
    cross(axis, a, b);
    for (u32 i = 0; i < 3; ++i)
        out[i] = axis[i] / s;
    out[3] = s * 0.5f;
}

void forceProjectedSampler(Texture& texture) {
    // Filter word 0x606 (both filters 6), and the default wrap modes; a changed description makes
    // the next bind look the sampler up again.
    constexpr u32 kFilterWord = 0x606;
    SamplerDesc d = texture.getSamplerDescription();
    const SamplerDesc defaults;
    std::memcpy(reinterpret_cast<u8*>(&d), &kFilterWord, 4);
    std::memcpy(reinterpret_cast<u8*>(&d) + 4, reinterpret_cast<const u8*>(&defaults) + 4, 4);
    texture.setSamplerDescription(d);
}

bool makeProjectorMatrices(f32 model[16], f32 projection[16], const f32 position[3], const f32 direction[3],
                           const f32 size[3], u32 axisKind, const f32* point, f32 imageAngle, f32 spinAngle) {
    const f32 unitY[3] = {0, 1, 0}, unitZ[3] = {0, 0, 1};
    const f32* local = axisKind == 0 ? unitY : unitZ;
    f32 q[4];
    shortestRotation(q, local, direction);
    rotationMatrix(model, q);
    f32 spin[16];
    if (spinAngle != 0.0f) {
        axisTurn(spin, local, spinAngle);
        multiply(model, spin, model);
    }
    std::memcpy(model + 12, position, 3 * sizeof(f32));

    f32 up[3] = {0, 0, 0};
    up[axisKind == 0 ? 2 : 1] = 1.0f;
    if (spinAngle != 0.0f) {
        f32 turned[3];
        transformVector(turned, up, spin);
        std::memcpy(up, turned, sizeof up);
    }
    const f32 target[3] = {position[0] - direction[0], position[1] - direction[1], position[2] - direction[2]};
    f32 view[16], ortho[16];
    ks::math::lookAt(view, position, target, up);
    const f32 volume[8] = {size[1] * 0.5f, -size[1] * 0.5f, -size[0] * 0.5f, size[0] * 0.5f, 0.0f, size[2], 0.0f, 0.0f};
    ks::math::makeOrthographic(ortho, volume);
    multiply(projection, view, ortho);
    if (imageAngle != 0.0f) {
        f32 turn[16];
        axisTurn(turn, unitZ, imageAngle);
        multiply(projection, projection, turn);
    }
    if (point == nullptr) return false;
    // The point in the projector's own frame: the model's rows are its axes.
    const f32 d[3] = {point[0] - position[0], point[1] - position[1], point[2] - position[2]};
    const f32 none[3] = {0, 0, 0};
    const ks::math::Aabb box = ks::math::makeProjectorBox(size, axisKind, none);
    for (u32 i = 0; i < 3; ++i) {
        const f32 v = d[0] * model[i * 4] + d[1] * model[i * 4 + 1] + d[2] * model[i * 4 + 2];
        if (v < box.min[i] || v > box.max[i]) return false;
    }
    return true;
}

Decal::Decal(ks::memory::MemoryPool* pool, const char* shadingGroup, const char* plainGroup)
    : shading(pool), plain(pool) {
    for (u32 stage : {ShaderInstance::StageVertex, ShaderInstance::StageFragment}) {
        shading.setupFromDb(stage, shadingGroup, true, GeometryRenderer::ShaderKind);
        plain.setupFromDb(stage, plainGroup, true, GeometryRenderer::ShaderKind);
    }
}

bool Decal::lookUpSymbols() {
    // Each group may still wait for the database: its symbols are looked up once it is bound.
    struct Lookup {
        ShaderInstance& instance;
        u32 stage;
        const char* name;
        u32& index;
        u8 bit;
    };
    const Lookup lookups[] = {
        {shading, ShaderInstance::StageFragment, "vDecalParam", shadingExtent, 1},
        {plain, ShaderInstance::StageFragment, "vDecalParam", plainExtent, 2},
        {shading, ShaderInstance::StageFragment, "vDecalParams", shadingParams, 4},
    };
    bool found = false;
    for (const Lookup& l : lookups) {
        if ((symbolsLooked & l.bit) != 0) continue;
        ShaderSymbolManager* manager = l.instance.getSymbolManager(l.stage);
        if (manager == nullptr && !l.instance.isBound(l.stage)) continue;
        l.index = FindNameInHashTable(manager, l.name);
        symbolsLooked |= l.bit;
        found = true;
    }
    return found;
}

void Decal::halfExtents(f32 out[4]) const {
    const f32 hw = size[0] * 0.5f, hh = size[1] * 0.5f;
    out[0] = hw;
    out[1] = axisKind == 0 ? size[2] : hh;
    out[2] = axisKind == 0 ? hh : size[2];
    out[3] = axisKind == 0 ? 0.0f : 1.0f;
}

void Decal::sendExtents() {
    f32 extent[4];
    halfExtents(extent);
    ShaderInstance::setUniform(shading.getSymbolManager(ShaderInstance::StageFragment), shadingExtent, extent);
    ShaderInstance::setUniform(plain.getSymbolManager(ShaderInstance::StageFragment), plainExtent, extent);
}

void Decal::updateProjection() {
    if (0.5f < direction[1])
        flags |= FlagUp;
    else
        flags &= ~FlagUp;
    makeProjectorMatrices(model, projection, position, direction, size, axisKind, nullptr, imageAngle, spinAngle);
    std::memcpy(sphere, position, sizeof position);
    const f32 hw = size[0] * 0.5f, hh = size[1] * 0.5f;
    sphere[3] = std::sqrt(hw * hw + hh * hh + size[2] * size[2]);
    lookUpSymbols();
    sendExtents();
    flags &= ~FlagDirty;
}

void Decal::sendParams(const f32 cameraMatrix[16]) {
    f32 params[8];
    const f32 negated[3] = {-position[0], -position[1], -position[2]};
    transformVector(params, negated, cameraMatrix);
    params[3] = owner != nullptr ? owner->range : 0.0f;
    std::memcpy(params + 4, sphere, sizeof sphere);
    ShaderInstance::setUniform(shading.getSymbolManager(ShaderInstance::StageFragment), shadingParams, params);
}

void Decal::update(const Camera& camera) {
    culled = sphereInFrustum(camera, sphere) ? 0 : 1;
    if ((flags & FlagDirty) != 0) {
        updateProjection();
        // The first frame's test ran before the sphere was known.
        culled = sphereInFrustum(camera, sphere) ? 0 : 1;
    } else if (lookUpSymbols()) {
        // The programs came after the projection.
        sendExtents();
    }
    sendParams(camera.view);
}

void Decal::submit(const LayerPosition& at, const ScreenId& screen) {
    const u8 reference = static_cast<u8>((index + 1) & 0xFF);
    if ((flags & FlagStencilPrePass) != 0) {
        // Marks where the box's far side lies behind the scene: the surfaces inside the box.
        if (GeometryRenderer* r = boxBatch(*this, plain)) {
            RenderState& s = r->renderState;
            s.flags &= ~1u;
            s.cullMode = 2;
            for (u32 t = 0; t < 4; ++t)
                s.colorMasks[t] = 0;
            s.depthTest = 1;
            s.depthWrite = 0;
            s.stencilTest = 1;
            s.stencilFunc = 1; // always
            s.stencilRef = reference;
            s.stencilMask = 0xFF;
            s.stencilOpFail = 0;
            s.stencilOpDepthFail = 2; // replace
            s.stencilOpPass = 0;
            submitDrawingBatch(r, at, screen);
        }
    }
    GeometryRenderer* r = boxBatch(*this, shading);
    if (r == nullptr) return;
    RenderState& s = r->renderState;
    s.flags &= ~3u;
    s.cullMode = 1;
    std::memcpy(s.modifierColor, colour, sizeof colour);
    s.alphaTest = 0;
    s.blendMode = 0;
    // Into the geometry buffer only the base colour takes the decal: its programs write no
    // normal, emission or lit parameters.
    for (u32 t = 1; t < 4; ++t)
        s.colorMasks[t] = 0;
    if (textureId != -1) {
        r->setTexture(0, static_cast<u32>(textureId));
        s.textureCount = std::max<u32>(s.textureCount, 1);
        if (Texture* t = resolveTextureInstance(static_cast<u32>(textureId))) forceProjectedSampler(*t);
    }
    s.depthTest = 1;
    s.depthWrite = 0;
    s.depthFunc = 5;
    if ((flags & FlagStencilPrePass) != 0) {
        s.stencilTest = 1;
        s.stencilFunc = 2; // equal
        s.stencilRef = reference;
        s.stencilMask = 0xFF;
        s.stencilOpFail = s.stencilOpDepthFail = s.stencilOpPass = 0;
    }
    submitDrawingBatch(r, at, screen);
}

void Decal::submitOutline(const LayerPosition& at, const ScreenId& screen) {
    GeometryRenderer* r = boxBatch(*this, plain);
    if (r == nullptr) return;
    RenderState& s = r->renderState;
    s.flags &= ~3u;
    s.cullMode = 1;
    s.depthTest = 1;
    s.depthWrite = 0;
    std::memcpy(s.modifierColor, colour, sizeof colour);
    s.polygonMode = 1;
    s.alphaTest = 0;
    s.blendMode = 0;
    submitDrawingBatch(r, at, screen);
}

Decal* DecalManager::createDecal(u32 list, const char* shadingGroup, const char* plainGroup) {
    if (list >= ListCount) return nullptr;
    if (set == nullptr) set = std::make_unique<DecalSet>();
    set->lists[list].push_back(std::make_unique<Decal>(pool, shadingGroup, plainGroup));
    return set->lists[list].back().get();
}

const std::vector<std::unique_ptr<Decal>>& DecalManager::getList(u32 list) const {
    static const std::vector<std::unique_ptr<Decal>> kNone;
    return set != nullptr && list < ListCount ? set->lists[list] : kNone;
}

void DecalManager::destroyDecal(Decal* decal) {
    if (set == nullptr) return;
    for (auto& list : set->lists)
        list.erase(std::remove_if(list.begin(), list.end(), [&](const auto& d) { return d.get() == decal; }),
                   list.end());
}

void DecalManager::submitDecals(Screen& screen, DrawContext& ctx) {
    if (set == nullptr) return;
    const Camera* camera = screen.getCurrentCamera();
    if (camera == nullptr) return;
    static constexpr LayerPosition kAt[ListCount] = {{5, 0x80}, {6, 0xC4}};
    const ScreenId id{ctx.screenId};
    u32 i = 0;
    for (u32 list = 0; list < ListCount; ++list)
        for (const auto& d : set->lists[list]) {
            const u32 index = i++;
            if ((d->flags & Decal::FlagHidden) != 0) continue;
            d->update(*camera);
            if (d->culled != 0) continue;
            d->index = index;
            d->submit(kAt[list], id);
            if (outline != 0) d->submitOutline(LayerPosition{7, 0x80}, id);
        }
}

} // namespace ks::gfx
