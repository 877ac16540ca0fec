#pragma once
// The menu background: a still copy of the game screen that menus are drawn over, and the
// picture effect (rotation, zoom, shake, tint and two brightness levels moving to targets)
// with which some screens animate that copy behind their menus.
#include <memory>

#include "common/Types.h"

namespace Ov::Graphics {
class CommandContext;
class Texture;
} // namespace Ov::Graphics

namespace Kivo::Application {

struct BgPictureFxState {
    i32 active = 0;
    i32 frame = 0;
    f32 angle = 0;
    f32 zoom = 0;
    f32 shakeAmplitudeX = 0, shakeAmplitudeY = 0;
    i32 shakePeriod = 0;
    f32 shakeSmoothing = 0;
    i32 shakePhase = 0;
    f32 shakeTargetX = 0, shakeTargetY = 0;
    f32 colorStart[3] = {};
    f32 colorTarget[3] = {};
    f32 colorStep[3] = {};
    i32 colorFrames[3] = {};
    f32 level1Start = 0, level1Target = 0, level1Step = 0;
    f32 level2Start = 0, level2Target = 0, level2Step = 0;
    i32 level1Frames = 0, level2Frames = 0;
    f32 shakeOffsetX = 0, shakeOffsetY = 0;
    // The picture the menus are drawn over (the blur texture), and what its drawer keeps: a
    // word it clears, the size of the screen last captured into it and that size over the
    // picture's.
    std::shared_ptr<Ov::Graphics::Texture> picture;
    u64 drawerWord = 0;
    i32 captureWidth = 0, captureHeight = 0;
    f32 uvScale[2] = {1.0f, 1.0f};
};

// Static: its destructor releases the picture at exit.
inline BgPictureFxState g_bgPictureFx;

void ResetBgPictureFx();
void SetBgPictureFxAngle(f32 radians);
void SetBgPictureFxZoom(f32 pixels);
void SetBgPictureFxColor(f32 r, f32 g, f32 b);
void SetBgPictureFxTargetColor(f32 r, f32 g, f32 b);
void SetBgPictureFxColorFrames(int r, int g, int b);
void SetBgPictureFxBrightness(int frames, f32 start1, f32 target1, f32 start2, f32 target2);
void SetBgPictureFxShake(int period, f32 amplitudeX, f32 amplitudeY, f32 smoothing);
// Steps from the values as they stand; a value with frame count 0 is at its target at once.
void StartBgPictureFx();
// The game frame's effect step; nothing while the effect is off.
void UpdateBgPictureFx();

// The picture's render target: 1920 x 1080 whatever the screen's size, in the current screen
// buffer's pixel format, named "BlurManagerTexture". Made once; a holder that has one is left
// alone, and a failure leaves it empty for a later call.
inline constexpr i32 BlurTextureWidth = 1920;
inline constexpr i32 BlurTextureHeight = 1080;
void CreateBlurManagerTexture(BgPictureFxState& fx);
// The game's teardown: empties the picture holder.
void ReleaseBgPictureFxPicture();

// The screen's current colour target as the capture reads it.
struct ColorTargetView {
    std::shared_ptr<Ov::Graphics::Texture> texture;
    i32 width = 0, height = 0;
};

// The draw callback of the render passes: draws the effect quad when the effect is on, then
// copies the current colour target into the picture (scaled when the sizes differ, after a
// clear when the screen size changed). Nothing without a picture.
void CaptureMenuBackground(Ov::Graphics::CommandContext& context);
void CaptureMenuBackground(Ov::Graphics::CommandContext& context, const ColorTargetView& current);
// The effect quad over the whole screen, sampling the picture.
void DrawBgPicture(Ov::Graphics::CommandContext& context);

} // namespace Kivo::Application
