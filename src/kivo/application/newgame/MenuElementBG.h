#pragma once
// The back layer of the element choice: six deity figures standing in the background, one a
// element, and a large front figure of the deity under the cursor in two alternating slots.
// A window effect (afterimage) child lies behind them; the element window eases its strength.
#include "common/Types.h"
#include "kivo/framework/MenuWindow.h"

namespace Kivo::Framework {
class MenuDrawObject;
class MenuWindowFx;
} // namespace Kivo::Framework

namespace Kivo::Application::Title {

// A window effect's strength and colour (no effect: nothing).
void SetWindowFxStrength(Framework::MenuWindowFx* fx, f32 strength);
void SetWindowFxColour(Framework::MenuWindowFx* fx, f32 level);

class MenuElementBG : public Framework::MenuWindowWrap {
public:
    static constexpr u32 FigurePanes[6] = {0xE0BF888Eu, 0xEA59D628u, 0xADF9ACF8u,
                                           0x90998548u, 0x12C91299u, 0xA42D2BF6u};
    static constexpr u32 AnimPanes[6] = {0x5A5DC861u, 0xC980472Eu, 0xCBC6F977u, 0xCA049340u, 0xC158D47Du, 0xDDFE2A2Bu};
    static constexpr u32 FrontSlotPanes[2] = {0xAB2DE132u, 0xDC2AD1A4u};
    static constexpr u32 FrontImagePanes[2] = {0x4F14E15Bu, 0x7274C8EBu};
    static constexpr u32 ScenePane = 0xEAB7FFC7u;
    static constexpr f32 ReturnSpeedUp = 3.0f;

    enum BackPhase : u8 { Standing = 0, Leaving = 1, Away = 2, LeavingQuickly = 3, Returning = 4 };
    enum FrontPhase : u8 { FrontIdle = 0, FrontLeaving = 1, FrontCancelling = 3, FrontEntering = 4 };

    struct BackGodRecord {
        MenuElementBG* owner = nullptr;
        u8 index = 0;
        u8 step = 0; // 0 deciding, 1 waiting for an animation
        u8 phase = Standing;
        u8 selected = 0;
        u8 fast = 0;
        const char* outAnimation = "BackGodOut";
        Framework::MenuDrawObject* anim = nullptr;
    };
    struct FrontSlot {
        Framework::MenuDrawObject* object = nullptr;
        u8 phase = FrontIdle;
        i8 god = -1; // the element whose deity it shows
        u8 busy = 0;
    };
    struct FrontGodRecord {
        MenuElementBG* owner = nullptr;
        FrontSlot slots[2];
        u8 activeSlot = 0;
        u8 fast = 0;
        const char* inAnimation = "FrontGodIn";
        u8 changeRequested = 0;
        i8 pendingGod = -1;
    };

    static MenuElementBG* Create();
    // Image number of the deity of element e: deity - 1.
    static int DeityImage(int element);

    u64 Procedure(const Framework::WindowMsg& msg) override;

    void SceneIn();
    void PlayElementAnim(int element, const char* name);
    void SelectGod(int element, bool fast);
    void SetGodFast(int element, bool fast);
    void SetBlur(f32 power);
    void ChangeBlur(f32 power, i32 frames);
    void SetColourScale(f32 s);
    // The pane tree's objects (the create message does it after loading the layout).
    void BindPanes();

    static constexpr u8 BlurPriority = 89;
    Framework::MenuWindowFx* backFx = nullptr;
    i32 currentGod = -1;
    BackGodRecord backGods[6];
    FrontGodRecord front;
    f32 blurPower = 0.0f;
    f32 blurFrom = 0.0f, blurTo = 0.0f;
    i32 blurFrames = 0, blurCount = 0;

private:
    void StepBack(BackGodRecord& r);
    void StepFront();
    void ShowDeity(u32 imageGroup, int element);
};

} // namespace Kivo::Application::Title
