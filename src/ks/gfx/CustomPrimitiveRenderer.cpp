#include "ks/gfx/CustomPrimitiveRenderer.h"

#include <cstring>
#include <new>

#include "ks/gfx/Geometry.h"
#include "ks/gfx/GeometryRenderer.h"
#include "ks/gfx/Gfx.h"

namespace ks::gfx {

StandardVertex* CustomPrimitiveRenderer::allocateVertices(u32 count) {
    Gfx* gfx = Gfx::getInstance();
    if (gfx == nullptr || count == 0) return nullptr;
    return static_cast<StandardVertex*>(gfx->allocatePrimitiveMemory(u64{count} * sizeof(StandardVertex), 16));
}

void CustomPrimitiveRenderer::fillColor(StandardVertex& v) const {
    v.color[0] = static_cast<u8>(color);
    v.color[1] = static_cast<u8>(color >> 8);
    v.color[2] = static_cast<u8>(color >> 16);
    v.color[3] = static_cast<u8>(color >> 24);
}

GeometryRenderer* CustomPrimitiveRenderer::createDrawingBatch(const LayerPosition& position, const ScreenId& screen,
                                                              const f32 world[16]) {
    Gfx* gfx = Gfx::getInstance();
    if (gfx == nullptr) return nullptr;
    PrimitiveDesc desc;
    desc.initialize();
    if (!buildPrimitive(desc) || desc.vertices.data == nullptr) return nullptr;
    generateNormals(desc.vertices, desc.indices, desc.primitiveType);

    void* gm = gfx->allocateFrameMemory(sizeof(Geometry), 16);
    if (gm == nullptr) return nullptr;
    // Frame memory is never destroyed: the geometry keeps no block past its draw.
    auto* geometry = ::new (gm) Geometry();
    GeometryDesc g;
    g.primitiveType = desc.primitiveType;
    g.vertices = desc.vertices.begin();
    g.vertexCount = desc.vertices.size();
    g.vertexBytes = u64{g.vertexCount} * sizeof(StandardVertex);
    g.stride = sizeof(StandardVertex);
    g.layout = &RenderDevBase::getDefaultVertexLayout();
    if (desc.indices.data != nullptr && desc.indices.count > desc.indices.first) {
        g.indices = desc.indices.data + desc.indices.first;
        g.indexCount = desc.indices.count - desc.indices.first;
        g.indexBytes = u64{g.indexCount} * 2;
    }
    g.flags = GeometryDesc::FlagFrameOnly;
    if (!geometry->build(g, nullptr, "CustomPrimitive")) return nullptr;

    GeometryRenderer* r = GeometryRenderer::create();
    if (r == nullptr) return nullptr;
    r->setGeometry(geometry);
    if (world != nullptr) r->setWorldMatrix(world);
    r->renderState = renderState;
    for (u32 i = 0; i < PrimitiveDesc::TextureSlots; ++i)
        r->setTexture(i, textures[i]);
    submitDrawingBatch(r, position, screen);
    return r;
}

bool RectRenderer::buildPrimitive(PrimitiveDesc& desc) {
    StandardVertex* v = allocateVertices(4);
    if (v == nullptr) return false;
    const f32 x0 = rect[0], y0 = rect[1], x1 = rect[0] + rect[2], y1 = rect[1] + rect[3];
    const f32 corners[4][4] = {{x0, y0, 0, 0}, {x1, y0, 1, 0}, {x1, y1, 1, 1}, {x0, y1, 0, 1}};
    for (u32 i = 0; i < 4; ++i) {
        std::memset(&v[i], 0, sizeof v[i]);
        v[i].position[0] = corners[i][0];
        v[i].position[1] = corners[i][1];
        v[i].position[2] = z;
        v[i].texCoord[0] = corners[i][2];
        v[i].texCoord[1] = corners[i][3];
        fillColor(v[i]);
    }
    desc.primitiveType = PrimitiveTriangleFan;
    desc.vertices.data = v;
    desc.vertices.count = 4;
    return true;
}

} // namespace ks::gfx
