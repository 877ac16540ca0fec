// Projected decals: the projector matrices, and the decal pass over a real frame of screen 0
// (running index over both lists, the stencil pre-pass, culling, outlines).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <tuple>
#include <vector>

#include "ks/gfx/Decal.h"
#include "ks/gfx/DrawContext.h"
#include "ks/gfx/DrawingBatch.h"
#include "ks/gfx/GeometryRenderer.h"
#include "ks/gfx/GfxFixture.h"
#include "ks/gfx/RenderState.h"
#include "ks/gfx/RenderTexture.h"
#include "ks/gfx/Screen.h"
#include "ks/gfx/ScreenPassManagers.h"
#include "ks/gfx/TextureDb.h"
#include "support/RenderDevice.h"

namespace ks::gfx {
namespace {

using kivo::test::GfxCore;

void transformPoint(f32 out[4], const f32 p[3], const f32 m[16]) {
    for (u32 c = 0; c < 4; ++c)
        out[c] = p[0] * m[c] + p[1] * m[4 + c] + p[2] * m[8 + c] + m[12 + c];
}

TEST(DecalProjectionTest, TheModelTurnsTheProjectionAxisOntoTheDirectionAndTheProjectionMapsTheBox) {
    struct Case {
        const char* what;
        f32 direction[3];
        u32 axisKind;
        f32 spin;
    };
    const Case cases[] = {
        {"down, along local Y", {0, -1, 0}, 0, 0.0f},
        {"sideways, along local Z", {1, 0, 0}, 1, 0.0f},
        {"along -Z from +Z: a half turn", {0, 0, -1}, 2, 0.0f},
        {"slanted and spun", {0.6f, -0.8f, 0.0f}, 0, 0.7f},
    };
    const f32 position[3] = {2, 3, -1}, size[3] = {4, 2, 5};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        f32 model[16], projection[16];
        EXPECT_FALSE(
            makeProjectorMatrices(model, projection, position, c.direction, size, c.axisKind, nullptr, 0.0f, c.spin));
        // The model's projection axis row is the direction; the position is its translation.
        const f32* axisRow = model + (c.axisKind == 0 ? 4 : 8);
        for (u32 i = 0; i < 3; ++i) {
            EXPECT_NEAR(axisRow[i], c.direction[i], 1e-5f);
            EXPECT_NEAR(model[12 + i], position[i], 1e-6f);
        }
        // The projection looks against the direction: the position at depth 0, the box's far
        // end (depth units back along it) at 1, and a corner of the image on the window's edge.
        f32 at[4], far[4];
        transformPoint(at, position, projection);
        const f32 back[3] = {position[0] - c.direction[0] * size[2], position[1] - c.direction[1] * size[2],
                             position[2] - c.direction[2] * size[2]};
        transformPoint(far, back, projection);
        EXPECT_NEAR(at[0], 0.0f, 1e-5f);
        EXPECT_NEAR(at[1], 0.0f, 1e-5f);
        EXPECT_NEAR(at[2], 0.0f, 1e-5f);
        EXPECT_NEAR(far[2], 1.0f, 1e-5f);

        // A given point is tested against the box: inside halfway down the projection, outside
        // in front of the projector or past its depth.
        const struct {
            f32 along;
            bool inside;
        } points[] = {{0.5f, true}, {-0.5f, false}, {1.1f, false}};
        for (const auto& p : points) {
            const f32 at3[3] = {position[0] - c.direction[0] * size[2] * p.along,
                                position[1] - c.direction[1] * size[2] * p.along,
                                position[2] - c.direction[2] * size[2] * p.along};
            f32 m[16], pr[16];
            EXPECT_EQ(makeProjectorMatrices(m, pr, position, c.direction, size, c.axisKind, at3, 0.0f, c.spin),
                      p.inside)
                << p.along;
        }
    }

    // Opposite unit vectors: a half turn about an axis perpendicular to the first.
    const f32 z[3] = {0, 0, 1}, minusZ[3] = {0, 0, -1}, x[3] = {1, 0, 0}, minusX[3] = {-1, 0, 0};
    f32 q[4];
    shortestRotation(q, z, minusZ);
    EXPECT_EQ(q[3], 0.0f);
    EXPECT_NEAR(q[0] * q[0] + q[1] * q[1], 1.0f, 1e-6f);
    EXPECT_EQ(q[2], 0.0f);
    shortestRotation(q, x, minusX); // a x (1, 0, 0) vanishes: the axis comes from (0, 1, 0)
    EXPECT_NEAR(std::fabs(q[2]), 1.0f, 1e-6f);
    shortestRotation(q, z, z);
    EXPECT_EQ((std::vector<f32>{q[0], q[1], q[2], q[3]}), (std::vector<f32>{0, 0, 0, 1}));
}

// What one batch of the decal pass asked for.
using Seen =
    std::tuple<u32 /*layer*/, u8 /*cull*/, u8 /*stencil test*/, u8 /*function*/, u8 /*reference*/, u8 /*polygon mode*/>;

TEST(DecalPassTest, TheRunningIndexCountsBothListsAndOnlyDecalsInViewAreSubmitted) {
    KIVO_SKIP_WITHOUT_RENDER_DEVICE(GfxCore::deviceReady()) << "no OpenGL 4.5 context";
    GfxCore core;
    Screen* screen = core->getScreenManager()->getScreen(makeScreenId(0));
    ASSERT_NE(screen, nullptr);
    DecalManager& decals = screen->passManagers.decals;
    auto make = [&](u32 list, f32 z, u32 flags) {
        Decal* d = decals.createDecal(list);
        d->position[2] = z;
        d->flags |= flags;
        return d;
    };
    // The default camera looks from z = 100 towards the origin, its far plane 2000 away.
    Decal* stencilled = make(0, 0.0f, Decal::FlagStencilPrePass);
    Decal* hidden = make(0, 0.0f, Decal::FlagHidden);
    Decal* plain = make(0, 0.0f, 0);
    Decal* behind = make(0, -5000.0f, 0);
    Decal* second = make(1, 0.0f, Decal::FlagStencilPrePass);
    decals.outline = 1;

    std::vector<Seen> seen;
    core.frame([&] {});
    for (const u32 l : {5u, 6u, 7u}) {
        const Layer& layer = screen->getLayer(l);
        for (u32 i = 0; i < layer.count; ++i) {
            const auto* r = dynamic_cast<const GeometryRenderer*>(layer.passes[i]->batch);
            ASSERT_NE(r, nullptr);
            const RenderState& s = r->renderState;
            seen.emplace_back(l, s.cullMode, s.stencilTest, s.stencilFunc, s.stencilRef, s.polygonMode);
        }
    }
    std::sort(seen.begin(), seen.end());
    const std::vector<Seen> expected = {
        {5, 1, 0, 1, 0, 0},                     // the plain decal's shading batch, no stencil
        {5, 1, 1, 2, 1, 0},                     // the first decal's shading, stencil equal to index 0 + 1
        {5, 2, 1, 1, 1, 0},                     // and its pre-pass on the back faces, stencil always
        {6, 1, 1, 2, 5, 0},                     // the second list's decal: index 4 after the four of the first list
        {6, 2, 1, 1, 5, 0}, {7, 1, 0, 1, 0, 1}, // outlines in lines for the three decals in view
        {7, 1, 0, 1, 0, 1}, {7, 1, 0, 1, 0, 1},
    };
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(stencilled->index, 0u);
    EXPECT_EQ(plain->index, 2u);
    EXPECT_EQ(second->index, 4u);
    // The culled decal was still brought up to date; the hidden one was not.
    EXPECT_EQ(behind->culled, 1u);
    EXPECT_EQ(behind->flags & Decal::FlagDirty, 0u);
    EXPECT_GT(behind->sphere[3], 0.0f);
    EXPECT_NE(hidden->flags & Decal::FlagDirty, 0u);

    for (Decal* d : {stencilled, hidden, plain, behind, second})
        decals.destroyDecal(d);
    decals.outline = 0;
}

// A picture made to sample nearest and clamped is sampled by the decal with filter word 0x606
// and the default wrap modes.
TEST(DecalPassTest, TheDecalsPictureSamplesWithFilterWord0x606AndTheDefaultWrapModes) {
    KIVO_SKIP_WITHOUT_RENDER_DEVICE(GfxCore::deviceReady()) << "no OpenGL 4.5 context";
    GfxCore core;
    RenderTextureDesc picture;
    picture.width = picture.height = 8;
    picture.name = "decal picture";
    picture.flags = 0x100;
    picture.samplerWords[0] = 0x0303;
    picture.samplerWords[1] = 0x0001;
    const RenderTextureResult made = createRenderTexture(picture, core.pool.get());
    ASSERT_TRUE(made.ok);
    Texture* t = resolveTextureInstance(made.id);
    ASSERT_NE(t, nullptr);
    forceProjectedSampler(*t);
    const SamplerDesc& d = t->getSamplerDescription();
    EXPECT_EQ(std::make_tuple(d.minFilter, d.magFilter, d.maxAnisotropy), std::make_tuple(6, 6, 0));
    EXPECT_EQ(std::make_tuple(d.wrap[0], d.wrap[1], d.wrap[2]), std::make_tuple(1, 1, 0));
    i32 id = static_cast<i32>(made.id);
    releaseTextureInstanceAndReset(id, 0);
}

} // namespace
} // namespace ks::gfx
