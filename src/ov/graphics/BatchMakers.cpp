#include "ov/graphics/BatchMakers.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "ks/gfx/DrawContext.h"
#include "ks/gfx/FilterRenderer.h"
#include "ks/gfx/Gfx.h"
#include "ks/gfx/RenderTexture.h"
#include "ks/gfx/Screen.h"
#include "ks/gfx/StateBatches.h"
#include "ks/gfx/TextureDb.h"
#include "ks/lyt/InstanceManager.h"
#include "ks/text/TextDrawer.h"
#include "ks/memory/MemoryArea.h"
#include "ks/memory/MemorySys.h"
#include "ov/graphics/KiRenderers.h"
#include "ov/memory/Memory.h"

namespace Ov::Graphics::ksGraphics {

namespace {

ks::gfx::ScreenId MainScreen() {
    return ks::gfx::makeScreenId(0);
}

void Submit(ks::gfx::DrawingBatch* batch, const ks::gfx::LayerPosition& position) {
    batch->flags |= ks::gfx::DrawingBatch::FlagKeepDepth;
    ks::gfx::submitDrawingBatch(batch, position, MainScreen());
}

} // namespace

void* AllocateFrameMemory(u64 size) {
    ks::gfx::Gfx* gfx = ks::gfx::Gfx::getInstance();
    return gfx != nullptr ? gfx->allocateFrameMemory(size, 16) : nullptr;
}

const char* CopyFrameString(const char* text) {
    if (text == nullptr) return "";
    const u64 n = std::strlen(text);
    auto* out = static_cast<char*>(AllocateFrameMemory(n + 1));
    if (out == nullptr) return "";
    std::memcpy(out, text, n + 1);
    return out;
}

void ChangeRenderTargetBatchMaker::Make(const ks::gfx::LayerPosition& position) {
    ks::gfx::ActivateRenderTargetGroupBatch* b = ks::gfx::ActivateRenderTargetGroupBatch::create();
    if (b == nullptr) return;
    b->groupA = group;
    b->clear = activationOption;
    Submit(b, position);
}

void ScreenViewportBatchMaker::Make(const ks::gfx::LayerPosition& position) {
    ks::gfx::ScreenViewportBatch* b = ks::gfx::ScreenViewportBatch::create(surface, 3);
    if (b == nullptr) return;
    b->setScissor(rect);
    b->setViewport(0, 0, static_cast<i32>(surface->getWidth()), static_cast<i32>(surface->getHeight()));
    Submit(b, position);
}

void ClearSurfaceBatchMaker::Make(const ks::gfx::LayerPosition& position) {
    ks::gfx::SurfaceClearBatch* b = ks::gfx::SurfaceClearBatch::create(surface);
    if (b == nullptr) return;
    b->clearMask = clearFlags;
    b->clearDepth = depthValue;
    b->clearStencil = stencilValue;
    if (hasColor != 0) std::memcpy(b->clearColor, color, sizeof color);
    Submit(b, position);
}

RegionCopyBatchMaker::RegionCopyBatchMaker(TextureInstanceId destination, const i32 dp[2], TextureInstanceId source,
                                           const i32 sp[2], const i32 s[2])
    : KiDrawingBatchMaker(BatchMakerPlain), destinationId(destination),
      sourceId(source), destinationPosition{dp[0], dp[1]}, sourcePosition{sp[0], sp[1]}, size{s[0], s[1]} {}

void RegionCopyBatchMaker::Make(const ks::gfx::LayerPosition& position) {
    RegionCopyBatch* b = RegionCopyBatch::Create();
    if (b == nullptr) return;
    b->destinationId = destinationId;
    b->sourceId = sourceId;
    std::memcpy(b->destinationPosition, destinationPosition, sizeof destinationPosition);
    std::memcpy(b->sourcePosition, sourcePosition, sizeof sourcePosition);
    std::memcpy(b->size, size, sizeof size);
    Submit(b, position);
}

FilterBatchMaker::FilterBatchMaker(ks::gfx::Surface* output, TextureInstanceId in0, TextureInstanceId in1,
                                   ks::gfx::FilterDrawable* f)
    : KiDrawingBatchMaker(BatchMakerPlain), output0(output), input0(in0), input1(in1), filter(f) {}

void FilterBatchMaker::Make(const ks::gfx::LayerPosition& position) {
    FilterRenderer* r = FilterRenderer::Create();
    if (r == nullptr) return;
    r->output0 = output0;
    r->output1 = output1;
    r->input0 = input0;
    r->input1 = input1;
    std::memcpy(r->outputRect, outputRect, sizeof outputRect);
    std::memcpy(r->inputRect, inputRect, sizeof inputRect);
    r->rendererOption = rendererOption;
    r->input0Option = input0Option;
    r->flags |= ks::gfx::DrawingBatch::FlagNoCulling;
    if (filter != nullptr) r->addFilter(filter);
    Submit(r, position);
}

ModelRendererBatchMaker::ModelRendererBatchMaker(ks::gfx::Model* m, const f32 p[16], const f32 v[16])
    : KiDrawingBatchMaker(BatchMakerPlain), model(m) {
    std::memcpy(projection, p, sizeof projection);
    std::memcpy(view, v, sizeof view);
}

void ModelRendererBatchMaker::Make(const ks::gfx::LayerPosition& position) {
    KiModelRenderer* r = KiModelRenderer::Create(projection, view);
    if (r == nullptr) return;
    if (model != nullptr) r->setModel(*model);
    Submit(r, position);
}

void TextRendererBatchMaker::Make(const ks::gfx::LayerPosition& position) {
    param.layer = position.layer;
    param.subLayer = position.subLayer;
    if (text == nullptr) return;
    // The drawer submits the page batches, through the text caches for blurred shadows.
    ks::text::TextDrawer drawer;
    drawer.drawText(*text, param);
}

void DunmarRendererBatchMaker::Make(const ks::gfx::LayerPosition& position) {
    if (ks::gfx::ResetProjViewMatrix2D* reset = ks::gfx::ResetProjViewMatrix2D::create()) Submit(reset, position);
    ks::lyt::InstanceManager* instances = ks::lyt::InstanceManager::getInstance();
    if (instances == nullptr) return;
    const u8 layer[2] = {position.layer, position.subLayer};
    instances->setLayer(layer, instanceId);
    (void)drawOption; // the layout draw has one way of drawing an instance
    (void)instances->drawSlot(instanceId);
}

ScreenCaptureBatchMaker::ScreenCaptureBatchMaker(const char* p, TextureInstanceId texture, const char* second)
    : KiDrawingBatchMaker(BatchMakerPlain), textureId(texture), path(CopyFrameString(p)),
      secondName(CopyFrameString(second)) {}

void ScreenCaptureBatchMaker::Make(const ks::gfx::LayerPosition&) {
    ks::gfx::Gfx* gfx = ks::gfx::Gfx::getInstance();
    ks::gfx::TextureDb* db = gfx != nullptr ? gfx->getTextureDb() : nullptr;
    if (db == nullptr || textureId < 0) return;
    const ks::gfx::TextureDb::InstanceInfo* info = db->getInstance(static_cast<u32>(textureId));
    if (info == nullptr || info->texture == nullptr) return;
    auto* texture = static_cast<ks::gfx::Texture*>(info->texture);
    texture->addReference();
    if ((texture->getFlags() & ks::gfx::Texture::FlagColorTarget) != 0) {
        // One name: numbered files in the folder; two: "path/second.bmp".
        ks::memory::MemoryPool* pool = ks::memory::MemorySys::getInstance().getCurrentAreaPool();
        const bool named = secondName[0] != '\0';
        if (auto* b = ks::gfx::ScreenCaptureBatch::create(texture, path, pool, named ? secondName : nullptr,
                                                          named ? 2u : 0u)) {
            b->flags = ks::gfx::DrawingBatch::FlagNoCulling;
            Submit(b, ks::gfx::LayerPosition{CaptureLayer, CaptureSubLayer});
        }
    }
    texture->releaseReference();
}

} // namespace Ov::Graphics::ksGraphics
