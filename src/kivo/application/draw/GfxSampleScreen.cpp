#include "kivo/application/draw/GfxSampleScreen.h"

#include <new>

#include "kivo/platform/RenderMath.h"
#include "ks/gfx/Camera.h"
#include "ks/gfx/Gfx.h"
#include "ks/gfx/StateBatches.h"

namespace Kivo::Application {

bool OpenSampleScreen(ks::gfx::Screen*& screen, ks::gfx::ScreenId& id) {
    ks::gfx::Gfx* gfx = ks::gfx::Gfx::getInstance();
    ks::gfx::ScreenManager* screens = gfx != nullptr ? gfx->getScreenManager() : nullptr;
    ks::gfx::Screen* main = screens != nullptr ? screens->getScreen(ks::gfx::makeScreenId(0)) : nullptr;
    if (main == nullptr) return false;
    void* m = gfx->getPool()->allocate(sizeof(ks::gfx::Screen), 16);
    if (m == nullptr) return false;
    screen = ::new (m) ks::gfx::Screen(gfx->getPool(), main->defaultSurface, 0);
    screen->priority = main->priority - 1;
    id = screens->addScreen(screen);
    return true;
}

void CloseSampleScreen(ks::gfx::Screen*& screen, const ks::gfx::ScreenId& id) {
    ks::gfx::Gfx* gfx = ks::gfx::Gfx::getInstance();
    if (screen != nullptr && gfx != nullptr && gfx->getScreenManager() != nullptr)
        gfx->getScreenManager()->removeScreen(id);
    screen = nullptr;
}

void SetSampleCamera(ks::gfx::Screen& screen, const f32 eye[3], const f32 target[3], f32 fovY) {
    f32 view[16], projection[16];
    const f32 up[3] = {0, 1, 0};
    Kivo::Platform::MakeLookAt(view, eye, target, up);
    Kivo::Platform::MakePerspective(projection, fovY, 16.0f / 9.0f, 1.0f, 200.0f);
    for (int c = 0; c < 4; ++c)
        projection[4 * c + 2] = 0.5f * projection[4 * c + 2] + 0.5f * projection[4 * c + 3];
    ks::gfx::Scene* scene = screen.getScene();
    ks::gfx::Camera* camera = scene != nullptr ? scene->getCamera(0) : nullptr;
    if (camera == nullptr) return;
    camera->setProjectionMatrix(projection);
    camera->setViewMatrix(view);
    camera->setLookAt(eye, target);
}

void ClearSampleDepth(ks::gfx::Screen& screen, const ks::gfx::ScreenId& id) {
    if (ks::gfx::SurfaceClearBatch* clear = ks::gfx::SurfaceClearBatch::create(screen.defaultSurface)) {
        clear->clearMask = 2;
        clear->clearDepth = 1.0f;
        ks::gfx::submitDrawingBatch(clear, ks::gfx::LayerPosition{0, 0}, id);
    }
}

} // namespace Kivo::Application
