// The manager's model factories and model drawing.
#include <cstring>

#include "ks/gfx/Gfx.h"
#include "ks/gfx/model/Model.h"
#include "ks/gfx/model/ModelDb.h"
#include "nn/diag/Log.h"
#include "ov/graphics/BatchMakers.h"
#include "ov/graphics/KestoGraphicsManager.h"
#include "ov/graphics/KiRenderers.h"
#include "ov/graphics/ModelKesto.h"
#include "ov/io/FileManager.h"

namespace Ov::Graphics::ksGraphics {

std::shared_ptr<ModelResource> KestoGraphicsManager::CreateModelResource(const void* data, u64 size) {
    if (data == nullptr || size == 0) return nullptr;
    auto resource = std::make_shared<ModelResKesto>();
    const auto* bytes = static_cast<const unsigned char*>(data);
    resource->bytes.assign(bytes, bytes + size);
    return resource;
}

std::shared_ptr<ModelResource> KestoGraphicsManager::LoadModel(const std::string& path) {
    Ov::IO::FileManager* files = Ov::IO::FileManager::GetInstance();
    auto resource = std::make_shared<ModelResKesto>();
    if (files == nullptr || !files->ReadAll(Ov::String(path.c_str()), resource->bytes, false) || resource->bytes.empty()) {
        nn::diag::LogVerbose(0, "graphics: model file %s cannot be read", path.c_str());
        return nullptr;
    }
    // The name is the file's, without its directory and extension.
    const std::size_t slash = path.find_last_of('/');
    resource->name = path.substr(slash == std::string::npos ? 0 : slash + 1);
    resource->name = resource->name.substr(0, resource->name.find('.'));
    return resource;
}

std::shared_ptr<Model> KestoGraphicsManager::CreateModel(const std::shared_ptr<ModelResource>& resource) {
    auto* res = dynamic_cast<ModelResKesto*>(resource.get());
    ks::gfx::Gfx* gfx = ks::gfx::Gfx::getInstance();
    ks::gfx::ModelDb* db = gfx != nullptr ? gfx->getModelDb() : nullptr;
    if (res == nullptr || db == nullptr) return nullptr;
    ks::gfx::ModelCreateDesc desc;
    desc.resource = res->bytes.data();
    desc.resourceSize = res->bytes.size();
    // Without a name the resource itself is the key.
    desc.name = res->name.empty() ? nullptr : res->name.c_str();
    desc.pool = gfx->getPool();
    i32 id = db->findByResource(desc);
    if (id == -1) id = db->instantiate(desc);
    desc.flags = ks::gfx::ModelCreateShareMeshes | ks::gfx::ModelCreateAnimation;
    ks::gfx::Model* engine = id != -1 ? ks::gfx::Model::createAndSetup(desc, id) : nullptr;
    if (engine == nullptr) {
        nn::diag::LogVerbose(0, "graphics: model %s cannot be set up", res->name.empty() ? "(unnamed)" : res->name.c_str());
        return nullptr;
    }
    if (ks::gfx::ModelAnim* a = engine->getAnimation()) a->speed = 1.0f;
    auto model = std::make_shared<ModelKesto>();
    model->resource = resource;
    model->engine = engine;
    // Loaders may make models of one resource on several threads: its skeleton is read once,
    // under the list's lock.
    std::lock_guard lock(modelListMutex);
    ReadSkeleton(*res, *engine);
    model->skeleton = &res->nodes;
    if (res->animation.frameCount > 0) model->animation = &res->animation;
    liveModels.push_back({model, 0});
    return model;
}

void KestoGraphicsManager::DrawModel(Model* model) {
    auto* kesto = dynamic_cast<ModelKesto*>(model);
    ks::gfx::Surface* target = SurfaceOf(renderState.renderTarget);
    if (kesto == nullptr || kesto->engine == nullptr || target == nullptr) return;
    // The model draws into a depth of its own: cleared to the engine renderers' far value before
    // it, and to the game's far value (0, handed over mirrored) after it for what follows.
    auto clearDepth = [&](f32 value) {
        if (auto* clear = NewFrameObject<ClearSurfaceBatchMaker>()) {
            clear->surface = target;
            clear->clearFlags = 2;
            clear->depthValue = value;
            clear->stencilValue = static_cast<u32>(renderState.clearStencil);
            QueueMaker(clear);
        }
    };
    clearDepth(1.0f);
    QueueMaker(NewFrameObject<ModelRendererBatchMaker>(kesto->engine, projection, view));
    renderState.stateApplied = 0;
    clearDepth(EngineClearDepth(0.0f));
}

void KestoGraphicsManager::DrawSceneModel(const SceneDrawRecord& record) {
    f32 savedView[16], savedProjection[16];
    std::memcpy(savedView, view, sizeof view);
    std::memcpy(savedProjection, projection, sizeof projection);
    if (record.camera != nullptr) {
        std::memcpy(view, record.camera, sizeof view);
        std::memcpy(projection, record.camera + 16, sizeof projection);
    }
    for (int i = 0; i < 4; ++i) {
        // Truncated as unsigned words; a negative parameter has none to truncate to.
        const f32 v = record.userParams[i];
        SetUserParam(i, static_cast<i32>(v > 0.0f && v < 4294967296.0f ? static_cast<u32>(v) : 0u));
    }
    if (auto* model = dynamic_cast<Model*>(record.object)) {
        DrawModel(model);
        for (Model* child : model->children)
            if (child != nullptr) DrawModel(child);
    }
    std::memcpy(view, savedView, sizeof view);
    std::memcpy(projection, savedProjection, sizeof projection);
}

} // namespace Ov::Graphics::ksGraphics
