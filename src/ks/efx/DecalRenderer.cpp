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
#include "ks/gfx/Camera.h"
#include "ks/gfx/Gfx.h"
#include "ks/gfx/Shader.h"
#include "ks/math/Math.h"
#include "nn/diag/Log.h"

namespace ks::efx {

namespace {

constexpr u32 OffDecalParameter = 10552, OffStencilFlags = 10556, OffStencilPreset = 10560, OffOrientationWord = 8328,
              OffShaderNames = 11592;
constexpr u8 CompareAlways = 1, CompareEqual = 2, CompareLessEqual = 5, CompareGreater = 6;
constexpr u8 CullBack = 1, CullFront = 2;
constexpr u32 OperationReplace = 0x20000; // pass: replace

// The box in its own frame: across the two axes other than `base`, from -depth to 0 along it.
// Faces wind counter-clockwise seen from outside.
void writeBox(const f32 size[3], u32 base, f32 vertices[8][3], u16 indices[36]) {
    const u32 a = base == 2 ? 0u : 0u, b = base == 2 ? 1u : 2u;
    for (u32 i = 0; i < 8; ++i) {
        f32* v = vertices[i];
        v[a] = (i & 1u) != 0 ? size[0] * 0.5f : -size[0] * 0.5f;
        v[b] = (i & 2u) != 0 ? size[1] * 0.5f : -size[1] * 0.5f;
        v[base] = (i & 4u) != 0 ? 0.0f : -size[2];
    }
    // Corners by (a, b, base) bits; for base y the across pair (x, z) turns the other way round.
    static const u16 faces[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
    u32 k = 0;
    for (const auto& f : faces) {
        const u16 q[6] = {f[0], f[1], f[2], f[0], f[2], f[3]};
        for (u16 x : q)
            indices[k++] = x;
    }
    if (base == 1)
        for (u32 i = 0; i < 36; i += 3) {
            const u16 t = indices[i + 1];
            indices[i + 1] = indices[i + 2];
            indices[i + 2] = t;
        }
}

const ks::gfx::VertexLayout& boxLayout() {
    static const ks::gfx::VertexLayout layout = [] {
        ks::gfx::VertexLayout l;
        l.append(0, 3, 12, 0);
        return l;
    }();
    return layout;
}

} // namespace

DecalRenderer::DecalRenderer(DrawContext& context, Root& r, Emitter& e) : RendererBase(context, r, e) {
    name = "efx::Decal";
    renderState.depthTest = 1;
    renderState.depthWrite = 0;
    renderState.depthFunc = CompareGreater;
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
        auto* vertices = gfx != nullptr ? static_cast<f32*>(gfx->allocatePrimitiveMemory(8 * 12 + 72, 16)) : nullptr;
        if (m == nullptr || vertices == nullptr) continue;
        auto* g = ::new (m) InternalGeometry();
        g->particle = &p;
        identity(g->matrix);
        // The decal volume: the box of the particle's size (the graphics core's built-in volume
        // geometries are not built yet; this is their shape).
        Box box;
        computeBox(p, eye, cameraNear, box);
        auto* corners = reinterpret_cast<f32(*)[3]>(vertices);
        auto* indices = reinterpret_cast<u16*>(vertices + 24);
        writeBox(box.size, box.baseAxis, corners, indices);
        ks::gfx::GeometryDesc d;
        d.primitiveType = 3;
        d.vertices = vertices;
        d.vertexCount = 8;
        d.vertexBytes = 96;
        d.stride = 12;
        d.layout = &boxLayout();
        d.indices = indices;
        d.indexCount = 36;
        d.indexBytes = 72;
        d.flags = ks::gfx::GeometryDesc::FlagFrameOnly;
        if (!g->build(d, nullptr, "efx::Decal")) continue;
        list.append(g);
        ++built;
    }
    if (built == 0) {
        flags |= FlagEmpty;
        return;
    }
    geometry = list.head;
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
        geometry = g;
        drawMatrix = g->matrix;
        drawParticle = g->particle;
        // The program's blocks: the size and orientation word with the box's frame and the eye
        // in it (vertex), the projection and the decal values (fragment).
        VertexBlock vb{};
        std::memcpy(vb.size, box.size, 12);
        vb.size[3] = static_cast<f32>(box.baseAxis);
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
    if (drawn != 0 && told.fetch_add(1) == 0)
        nn::diag::LogVerbose(0, "efx: decal boxes drawn through the stencil of their volumes (group \"%s\")",
                             shaderGroup);
}

} // namespace ks::efx
