#include "kivo/application/menu/KeyboardSample.h"

#include <chrono>
#include <memory>
#include <thread>

#include "nn/diag/Log.h"
#include "ov/framework/ViewFramework.h"
#include "ov/graphics/GraphicsManager.h"
#include "ov/graphics/TextureKesto.h"
#include "ov/textservice/KestoTextServiceManager.h"

namespace Kivo::Application {

namespace {

bool g_opened = false;
bool g_shownLogged = false;
std::shared_ptr<Ov::Graphics::ksGraphics::TextureKesto> g_keyboardTexture;

Ov::ViewFramework* View() {
    return Ov::ViewFramework::GetInstance();
}

} // namespace

void StepKeyboardSample() {
    Ov::ViewFramework* view = View();
    if (view == nullptr) return;
    if (!g_opened) {
        g_opened = true;
        if (!view->OpenTextService() || !view->textService) {
            nn::diag::LogVerbose(0, "kivo: menu sample: the text service could not be opened");
            return;
        }
        view->textService->SetVisible(true);
        nn::diag::LogVerbose(1, "kivo: menu sample: the text service opens with the keyboard shown");
    }
    Ov::TextService::TextServiceManager* service = view->textService.get();
    if (service == nullptr || service->closed != 0) return;
    service->Update();
    const u32* id = service->GetTextureId();
    if (id == nullptr || *id == 0xFFFFFFFFu) return;
    if (g_keyboardTexture == nullptr || g_keyboardTexture->GetInstanceId() != static_cast<i32>(*id)) {
        // The service owns the texture; the wrapper only names it for the draw.
        g_keyboardTexture = std::make_shared<Ov::Graphics::ksGraphics::TextureKesto>();
        g_keyboardTexture->Attach(std::nullopt, static_cast<i32>(*id), nullptr);
    }
    if (!g_shownLogged && service->IsEditing()) {
        g_shownLogged = true;
        nn::diag::LogVerbose(1, "kivo: menu sample: the keyboard is up, drawn from texture %u", *id);
    }
}

void DrawKeyboardSample(Ov::Graphics::GraphicsManager& graphics) {
    if (g_keyboardTexture == nullptr) return;
    // The keyboard's window as a picture at half its size in the screen's lower right corner.
    const f32 position[2] = {static_cast<f32>(graphics.GetScreenWidth()) - 680.0f,
                             static_cast<f32>(graphics.GetScreenHeight()) - 420.0f};
    const f32 size[2] = {640.0f, 360.0f};
    const f32 color[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    graphics.DrawRect(position, size, g_keyboardTexture.get(), color);
}

void EndKeyboardSample() {
    g_keyboardTexture.reset();
    Ov::ViewFramework* view = View();
    if (!g_opened || view == nullptr || !view->textService) return;
    view->CloseTextService();
    // The close runs on the service's own thread; the texture goes with the service.
    for (int i = 0; i < 200 && !view->textService->IsCloseFinished(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    view->textService.reset();
    g_opened = false;
}

} // namespace Kivo::Application
