#pragma once
// Pop-up bars over battle units: a small gauge that falls or rises from one of the unit's two
// gauge values to its new value, rises with the pop-ups' bounce and goes. A manager window owns
// 30 bar windows; a bar request opens a free one.
#include "common/Types.h"
#include "kivo/application/hud/BattleMenuHelpers.h"
#include "kivo/framework/MenuWindow.h"

namespace Kivo::Application {

class UNIT;

struct PopUpBarRequest {
    UNIT* unit = nullptr;
    i32 gauge = 0; // 0 the first gauge (hit points), 1 the second (magic points), 2 none
    u8 priority = 0;
};

class PopUpBarWindow final : public Kivo::Framework::MenuWindowWrap {
public:
    static constexpr int LayoutPart = 14;
    static constexpr u32 PlacePaneId = 305, GaugePaneId = 306, HiddenPaneId = 307;
    static constexpr u8 Priority = 89;
    static constexpr i32 LastFrame = 70;

    u64 Procedure(const Kivo::Framework::WindowMsg& msg) override;

    Kivo::Framework::MenuDrawObject* gauge = nullptr;
    Kivo::Framework::MenuDrawObject* hiddenPart = nullptr;
    Kivo::Framework::MenuDrawObject* place = nullptr;
    UNIT* unit = nullptr;
    f32 base[4] = {};
    f32 current[4] = {};
    i32 gaugeKind = 2;
    i32 frame = 0;
    i32 startValue = 0;
    i32 maximum = 0;
    u8 priority = 0;
    u8 free = 1;
    f32 gaugeWidth = 0; // the gauge's width in the layout

private:
    void Create();
    void Open(const PopUpBarRequest& request);
    void Update();
    void Place();
};

class PopUpBarManager final : public Kivo::Framework::MenuWindowWrap {
public:
    static constexpr int BarCount = 30;
    u64 Procedure(const Kivo::Framework::WindowMsg& msg) override;
    PopUpBarWindow* bars[BarCount] = {};
};

PopUpBarManager* CreatePopUpBarManager();
void DestroyPopUpBarManager();
PopUpBarManager* GetPopUpBarManager();
// Every bar hidden at once; nothing without the manager.
void HidePopUpBars();
// Opens a free bar with the request; false when none is free or there is no manager.
bool OpenPopUpBar(const PopUpBarRequest& request);

// The value curve of a bar: the start value held to frame 30, halving towards the new value by
// frame 50, the new value from then on.
i32 PopUpBarValue(i32 start, i32 now, i32 frame);
// The gauge's colours A, A, blend, blend: A and B of the unit's gauge colour row, blended by the
// first gauge's share in percent.
void GetBarColour(const UNIT& unit, u32 out[4]);
// The rise of a bar: 6 points over frames 0-70.
extern const KeyCurvePoint PopUpBarRiseCurve[6];

} // namespace Kivo::Application
