#include "ks/efx/DecalRenderer.h"

#include <atomic>
#include <cmath>
#include <cstring>
#include <new>

#include "ks/efx/Base.h"
#include "ks/efx/ByteLoad.h"
#include "ks/efx/EffectUtility.h"
#include "ks/efx/Root.h"
#include "ks/efx/RowMatrix.h"
#include "ks/efx/Sys.h"
#include "ks/gfx/BuiltinGeometrySet.h"
#include "ks/gfx/Camera.h"
#include "ks/gfx/Gfx.h"
#include "ks/gfx/Shader.h"
#include "ks/math/Math.h"
#include "nn/diag/Log.h"

namespace ks::efx {

namespace {

constexpr u32 OffVolumeShape = 10492, OffDecalParameter = 10552, OffStencilFlags = 10556, OffStencilPreset = 10560, OffOrientationWord = 8328,
              OffShaderNames = 11592;
constexpr u8 CompareAlways = 1, CompareEqual = 2, CompareLessEqual = 5, CompareGreater = 6;
constexpr u8 CullBack = 1, CullFront = 2;
constexpr u32 OperationReplace = 0x20000; // pass: replace

// The volume shape (the record's decal axis mode): 0 takes the built-in boxes along -Y (9 drawn,
// 10 the stencil volume), any other those along -Z (11, 12).
u32 volumeEntry(const u8* record) {
    return record != nullptr && i32At(record, OffVolumeShape) != 0 ? 11u : 9u;
}
ks::gfx::Geometry* volumeGeometry(const u8* record, bool stencilVolume) {
    ks::gfx::Gfx* gfx = ks::gfx::Gfx::getInstance();
    ks::gfx::BuiltinGeometrySet* shapes = gfx != nullptr ? gfx->getBuiltinGeometrySet() : nullptr;
    if (shapes == nullptr) return nullptr;
    return shapes->get(volumeEntry(record) + (stencilVolume ? 1u : 0u));
}

} // namespace

DecalRenderer::DecalRenderer(DrawContext& context, Root& r, Emitter& e) : RendererBase(context, r, e) {
    name = "efx::Decal";
    renderState.depthTest = 1;
    renderState.depthWrite = 0;
    renderState.depthFunc = CompareGreater;
    renderState.sortKey = (renderState.sortKey & ~(u64{0xFF} << 40)) | (u64{2} << 40);
    if (record == nullptr || record[OffShaderNames] == 0) {
        shaderGroup = "efx_decal";
        vertexProgramName = "efx_decal_vs";
        fragmentProgramName = "efx_decal_fs";
    }
    if (context.camera != nullptr) cameraNear = context.camera->nearClip;
}

DecalRenderer* DecalRenderer::create(DrawContext& context, Root& root, Emitter& emitter) {
    ks::gfx::Gfx* gfx = ks::gfx::Gfx::getInstance();
    void* m = gfx != nullptr ? gfx->allocateFrameMemory(sizeof(DecalRenderer), 16) : nullptr;
    return m != nullptr ? ::new (m) DecalRenderer(context, root, emitter) : nullptr;
}

void DecalRenderer::computeBox(const Particle& p, const f32 eyeAt[3], f32 nearDistance, Box& box) const {
    decalSize(p, box.size);
    const DecalAnchor anchor = computeDecalAnchor(p);
    for (int i = 0; i < 3; ++i)
        box.position[i] = anchor.position[i] + (p.decal.placed != 0 ? p.decal.offset[i] : 0.0f);
    normalise(anchor.direction, box.axis);
    if (length3(box.axis) == 0.0f) box.axis[2] = 1.0f;
    const bool alongY = record != nullptr && i32At(record, OffOrientationWord) != 0;
    box.baseAxis = alongY ? 1u : 2u;
    f32 base[3] = {0, 0, 0};
    base[box.baseAxis] = 1.0f;
    // The roll about the base axis, then the turn of the base axis onto the box's axis.
    f32 roll[4] = {0, 0, 0, 1};
    if (anchor.angle != 0.0f) {
        const f32 h = anchor.angle * 0.5f;
        roll[box.baseAxis] = std::sin(h);
        roll[3] = std::cos(h);
    }
    f32 turn[4] = {0, 0, 0, 1};
    const f32 c = dot3(base, box.axis);
    if (c < -0.99999f) {
        turn[box.baseAxis == 1 ? 0 : 1] = 1.0f; // half a turn about a perpendicular axis
        turn[3] = 0.0f;
    } else if (c < 0.99999f) {
        const f32 x[3] = {base[1] * box.axis[2] - base[2] * box.axis[1], base[2] * box.axis[0] - base[0] * box.axis[2],
                          base[0] * box.axis[1] - base[1] * box.axis[0]};
        const f32 s = std::sqrt(2.0f * (1.0f + c));
        turn[0] = x[0] / s, turn[1] = x[1] / s, turn[2] = x[2] / s, turn[3] = s * 0.5f;
    }
    f32 rollMatrix[16], turnMatrix[16];
    quaternionMatrix(roll, rollMatrix);
    quaternionMatrix(turn, turnMatrix);
    multiply(box.world, rollMatrix, turnMatrix);
    std::memcpy(box.world + 12, box.position, 12);
    box.world[15] = 1.0f;
    ks::math::inverse(box.inverse, box.world);
    // World to texture: into the box, then its cross-section onto 0..1.
    f32 projection[16];
    identity(projection);
    const u32 a = 0, b = box.baseAxis == 2 ? 1u : 2u;
    for (int i = 0; i < 16; ++i)
        projection[i] = 0.0f;
    projection[4 * a + 0] = box.size[0] != 0.0f ? 1.0f / box.size[0] : 0.0f;
    projection[4 * b + 1] = box.size[1] != 0.0f ? 1.0f / box.size[1] : 0.0f;
    projection[4 * box.baseAxis + 2] = box.size[2] != 0.0f ? 1.0f / box.size[2] : 0.0f;
    projection[12] = 0.5f, projection[13] = 0.5f, projection[15] = 1.0f;
    multiply(box.textureProjection, box.inverse, projection);
    for (int i = 0; i < 3; ++i)
        box.centre[i] = box.position[i] - box.axis[i] * box.size[2] * 0.5f;
    box.halfDiagonal = 0.5f * length3(box.size);
    // Inside when near the centre and, in the box's frame, within its bounds.
    const f32 d[3] = {eyeAt[0] - box.centre[0], eyeAt[1] - box.centre[1], eyeAt[2] - box.centre[2]};
    bool inside = length3(d) < 1.5f * nearDistance + box.halfDiagonal;
    if (inside) {
        f32 local[3];
        for (int i = 0; i < 3; ++i)
            local[i] = eyeAt[0] * box.inverse[i] + eyeAt[1] * box.inverse[4 + i] + eyeAt[2] * box.inverse[8 + i] +
                       box.inverse[12 + i];
        inside = std::fabs(local[a]) <= box.size[0] * 0.5f && std::fabs(local[b]) <= box.size[1] * 0.5f &&
                 local[box.baseAxis] <= 0.0f && local[box.baseAxis] >= -box.size[2];
    }
    box.cameraInside = inside;
}

u32 DecalRenderer::stencilPasses(const Box& box, StencilRecord out[3]) const {
    const Sys* s = Sys::getInstance();
    const u8 a = box.cameraInside || s == nullptr ? 0 : s->decalStencilBit;
    const bool outside = !box.cameraInside;
    u32 n = 0;
    if (outside) out[n++] = {1, CompareAlways, a, a, OperationReplace};
    StencilRecord own{static_cast<u8>(outside ? 1 : 0), CompareEqual, a, a, 0};
    const i32 preset = record != nullptr ? i32At(record, OffStencilPreset) : -1;
    if (preset >= 0 && preset < static_cast<i32>(Sys::StencilPresetCount) && s != nullptr) {
        own.enable = 1;
        own.reference = static_cast<u8>(own.reference | s->presetStencilBits[preset]);
        own.mask = static_cast<u8>(own.mask | s->presetStencilMask);
    }
    out[n++] = own;
    if (outside) out[n++] = {1, CompareAlways, 0, a, OperationReplace};
    return n;
}

void DecalRenderer::update(ks::gfx::DrawContext&) {
    u32 n = 0;
    if (!passCameraTest(n)) return;
    ks::gfx::Gfx* gfx = ks::gfx::Gfx::getInstance();
    if (n != 0) {
        setUpWorldMatrix();
        boundTexture = setUpTexture();
    }
    list = RingRenderer::GeometryList{};
    u32 built = 0;
    for (Base& node : emitter->getChildren()) {
        if (node.getKind() != KindParticle) continue;
        auto& p = static_cast<Particle&>(node);
        if (!drawsParticle(p)) continue;
        void* m = gfx != nullptr ? gfx->allocateFrameMemory(sizeof(InternalGeometry), 16) : nullptr;
        if (m == nullptr) continue;
        auto* g = ::new (m) InternalGeometry();
        g->particle = &p;
        identity(g->matrix);
        list.append(g);
        ++built;
    }
    if (built == 0 || volumeGeometry(record, false) == nullptr) {
        flags |= FlagEmpty;
        return;
    }
    geometry = volumeGeometry(record, false);
    setPosition(root->worldMatrix[12], root->worldMatrix[13], root->worldMatrix[14]);
}

bool DecalRenderer::draw(ks::gfx::DrawContext&) {
    return true;
}

void DecalRenderer::drawPass(ks::gfx::DrawContext& ctx, const StencilRecord& s, bool volume) {
    renderState = ownState;
    renderState.stencilTest = s.enable;
    renderState.stencilFunc = s.mode;
    renderState.stencilRef = s.reference;
    renderState.stencilMask = s.mask;
    renderState.stencilOpFail = static_cast<u8>(s.operation & 0xFFu);
    renderState.stencilOpDepthFail = static_cast<u8>((s.operation >> 8) & 0xFFu);
    renderState.stencilOpPass = static_cast<u8>((s.operation >> 16) & 0xFFu);
    geometry = volumeGeometry(record, volume);
    if (volume) {
        // The volume's front faces mark where they lie in front of the scene; no colour.
        for (u8& m : renderState.colorMasks)
            m = 0;
        renderState.depthFunc = CompareLessEqual;
        renderState.cullMode = CullBack;
    } else {
        // The decal's back faces behind the scene surface: the surface is inside.
        renderState.cullMode = CullFront;
    }
    render(ctx);
}

void DecalRenderer::applyShader(ks::gfx::DrawContext& ctx) {
    StagePrograms programs;
    programs.stage[0] = vertexShader;
    programs.stage[2] = fragmentShader;
    binding->bindSymbols(*emitter, programs);
    if (pendingVertexBlock != nullptr)
        setUniformBlock(binding->vDecalParam, programs, pendingVertexBlock, sizeof(VertexBlock));
    if (pendingFragmentBlock != nullptr)
        setUniformBlock(binding->fragmentDecalParam, programs, pendingFragmentBlock, sizeof(FragmentBlock));
    if (pendingProjection != nullptr) setUniformBlock(binding->mTexProj, programs, pendingProjection, 64);
    RendererBase::applyShader(ctx);
}

void DecalRenderer::execute(ks::gfx::DrawContext& ctx) {
    ownState = renderState;
    u32 drawn = 0;
    for (InternalGeometry* g = list.head; g != nullptr; g = g->next) {
        Box box;
        computeBox(*g->particle, eye, cameraNear, box);
        std::memcpy(g->matrix, box.world, 64);
        drawMatrix = g->matrix;
        drawParticle = g->particle;
        // The program's blocks: the size and orientation word with the box's frame and the eye
        // in it (vertex), the projection and the decal values (fragment).
        VertexBlock vb{};
        std::memcpy(vb.size, box.size, 12);
        vb.size[3] = record != nullptr ? static_cast<f32>(i32At(record, OffOrientationWord)) : 0.0f;
        for (int i = 0; i < 3; ++i)
            vb.eyeLocal[i] = eye[0] * box.inverse[i] + eye[1] * box.inverse[4 + i] + eye[2] * box.inverse[8 + i] +
                             box.inverse[12 + i];
        FragmentBlock fb{};
        std::memcpy(fb.axis, box.axis, 12);
        fb.axis[3] = record != nullptr ? static_cast<f32>(u32At(record, OffDecalParameter)) : 0.0f;
        std::memcpy(fb.position, box.position, 12);
        fb.position[3] = box.size[2];
        std::memcpy(fb.centre, box.centre, 12);
        fb.centre[3] = box.halfDiagonal;
        pendingVertexBlock = &vb;
        pendingFragmentBlock = &fb;
        pendingProjection = box.textureProjection;
        StencilRecord passes[3];
        const u32 n = stencilPasses(box, passes);
        for (u32 i = 0; i < n; ++i)
            drawPass(ctx, passes[i], n == 3 && i != 1);
        pendingVertexBlock = nullptr;
        pendingFragmentBlock = nullptr;
        pendingProjection = nullptr;
        ++drawn;
    }
    renderState = ownState;
    drawMatrix = nullptr;
    drawParticle = nullptr;
    static std::atomic<u32> told{0};
    const u32 first = volumeEntry(record);
    if (drawn != 0 && told.fetch_add(1) == 0)
        nn::diag::LogVerbose(0,
                             "efx: decal boxes drawn through the stencil of their volumes (group \"%s\", built-in "
                             "volumes %u and %u)",
                             shaderGroup, first, first + 1);
}

} // namespace ks::efx
