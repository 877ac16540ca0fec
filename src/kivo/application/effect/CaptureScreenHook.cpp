#include "kivo/application/effect/CaptureScreenHook.h"

#include "kivo/platform/GraphicsDevice.h"
#include "kivo/platform/ScreenCopyPass.h"
#include "nn/diag/Log.h"
#include "ov/graphics/CommandContext.h"
#include "qs/QsEffScreenCopy.h"

namespace Kivo::Application::Effect {

CaptureState g_captureState;

namespace {
constexpr u32 CountLimit = 2;

bool Capture(Ov::Graphics::CommandContext& context, const std::shared_ptr<Ov::Graphics::Texture>& pair,
             const std::shared_ptr<Ov::Graphics::Texture>& source, std::shared_ptr<Ov::Graphics::Texture>& held,
             u32& count) {
    if (!pair || !source) return false;
    context.PushBufferPair(pair, source);
    held = pair; // the previous buffer's reference goes with the assignment
    if (count < CountLimit) ++count;
    return true;
}
} // namespace

CaptureBuffers DeviceCaptureBuffers() {
    return {Kivo::Platform::GetCurrentScreenBuffer().target,
            {Kivo::Platform::ScreenCopyTexture(0), Kivo::Platform::ScreenCopyTexture(1)}};
}

u32 CaptureScreenHook(Ov::Graphics::CommandContext& context, const CaptureBuffers& device) {
    CaptureState& s = g_captureState;
    if (s.captureEnabled == 0) return 0;
    u32 done = 0;
    if ((s.requestA != 0 || s.requestB != 0) && Capture(context, device.pairs[0], device.screen, s.capturedA, s.countA))
        done |= 1;
    if (s.requestB != 0 && Capture(context, device.pairs[1], device.pairs[0], s.capturedB, s.countB)) done |= 2;
    return done;
}

u32 CaptureScreenHook(Ov::Graphics::CommandContext& context) {
    if (g_captureState.captureEnabled == 0) return 0;
    return CaptureScreenHook(context, DeviceCaptureBuffers());
}

void TakeCaptureRequests() {
    CaptureState& s = g_captureState;
    s.captureEnabled = QsEffScreenCopyBuilt() ? 1 : 0;
    s.requestA = static_cast<u32>(QsEffScreenCopyCount(0) > 0 ? QsEffScreenCopyCount(0) : 0);
    s.requestB = static_cast<u32>(QsEffScreenCopyCount(1) > 0 ? QsEffScreenCopyCount(1) : 0);
}

void CaptureScreenEntry(Ov::Graphics::CommandContext& context) {
    TakeCaptureRequests();
    const CaptureState before = g_captureState;
    const u32 done = CaptureScreenHook(context);
    if (done != 0 && (before.countA == 0 || ((done & 2) != 0 && before.countB == 0)))
        nn::diag::LogVerbose(1, "effects: the screen capture takes channel A%s (captures %u and %u)",
                             (done & 2) != 0 ? " and B" : "", g_captureState.countA, g_captureState.countB);
}

} // namespace Kivo::Application::Effect
