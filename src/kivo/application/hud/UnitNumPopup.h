#pragma once
// Pop-ups over units: damage and recovery numbers, status names, action words, parameter
// changes, the finishing-move icon and buff-card names. A manager window owns 30 number-only
// and 30 general pop-up windows; a post takes a free one (or recycles the least important),
// stacks it over the pop-ups of the same object, and the pop-up follows its object on screen,
// rises along the camera's up direction, fades and hides itself.
#include "common/Types.h"
#include "kivo/application/battle/OBJECT.h"
#include "kivo/application/hud/BattleMenuHelpers.h"
#include "kivo/framework/CameraRecord.h"

namespace Kivo::Framework {
class MenuWindow;
class MenuDrawObject;
struct WindowMsg;
} // namespace Kivo::Framework

namespace Kivo::Application {

struct UnitNumPopupRequest {
    f32 position[4] = {0, 0, 0, 1}; // world position, read only without a source
    OBJECT* source = nullptr;
    i32 type = 0;
    i32 value = 0;
    u8 priority = 0;
    u16 finishingMoveId = 0;
    i32 anchor = 0; // -1 or 3 at the object, 0-2 an anchor pane of NumStatusData
};

struct UnitNumPopupWork {
    f32 base[4];
    f32 current[4];
    Kivo::Framework::MenuDrawObject* shown;
    OBJECT* source;
    u64 textArgument;
    i32 value;
    i32 type;
    i16 frame;
    u16 alpha;
    i16 xOffset;
    i16 yOffset;
    u8 priority;
    u8 free;
    u8 slot;
    u8 kind; // 1 number-only, 0 general
    f32 screenOffset[2];
    i32 anchor;
    f32 centring;
};
inline constexpr int UnitNumPopupWorkSize = 112;
static_assert(sizeof(UnitNumPopupWork) <= UnitNumPopupWorkSize);

inline constexpr int PopupPoolSize = 30;
inline constexpr int PopupWindowCount = 2 * PopupPoolSize; // 0-29 general, 30-59 number-only
inline constexpr i32 PopupTypeCount = 33;
inline constexpr i16 PopupFrameStep = 6;
inline constexpr i16 PopupLastFrame = 255;
inline constexpr i16 PopupStackingFrame = 212;
inline constexpr u8 PopupSlotCount = 30;
inline constexpr f32 PopupRiseScale = 0.4f / 114.94253f;
// `base` moved by a rise curve's value (in curve units) along the up vector of the current camera
// (the battle's when none), which it answers.
const Kivo::Framework::CameraRecord& RiseAlongCameraUp(const f32 base[3], i32 rise, f32 out[3]);

// The rise of every curve-timed pop-up: 7 points over frames 0-256.
extern const KeyCurvePoint PopupRiseCurve[7];

// The pool of a type: the number-only one for types 1-6.
bool IsNumberPopupType(i32 type);
// The colour-set row of a pop-up's text: a status taken on (7) row 39 for a status row with byte
// 11 set, else 38 with byte 10, else 0; a status that ends (30) the two the other way round; a
// stat's change (17-28) 36 when it rose, 37 when it fell. -1 for the types without such a text.
i32 PopupColourSetRow(i32 type, i32 value);
UnitNumPopupWork* GetPopupWork(Kivo::Framework::MenuWindow* window);

// The first free window of a 30-window pool; none free: the lowest priority, among equals the
// larger frame, among equal frames the later window, hidden at once.
Kivo::Framework::MenuWindow* AcquireUnitNumPopup(Kivo::Framework::MenuWindow* const* pool);
// The lowest of slots 0-29 not held by a busy pop-up of `source` at a frame of at most 212
// (over all 60 windows); 0 for a null source, none held or all 30 held.
u8 FindFreePopupSlot(Kivo::Framework::MenuWindow* const* windows, const OBJECT* source);

// The digits of `value` on `slots` list items: digits[i] and visible[i] of item i (the units
// digit in the last item; leading zeros hidden, the units digit always shown, digits above
// the slots dropped). Answers the number of visible digits. At most 16 slots are written.
int PlacePopupDigits(i32 value, int slots, u8* digits, bool* visible);

// Procedures of the manager (work 480) and of each pop-up (work 112).
u64 UnitNumPopupManagerProc(Kivo::Framework::MenuWindow* window, const Kivo::Framework::WindowMsg& msg);
u64 UnitNumPopupProc(Kivo::Framework::MenuWindow* window, const Kivo::Framework::WindowMsg& msg);

// The battle HUD's set-up and tear-down of the manager; it also becomes the window the
// battle's pop-up posts go to.
Kivo::Framework::MenuWindow* CreateUnitNumPopupManager();
void DestroyUnitNumPopupManager();
Kivo::Framework::MenuWindow* GetUnitNumPopupManager();
Kivo::Framework::MenuWindow* GetLastOpenedUnitNumPopup();
// Every pop-up hidden at once (nothing without the manager).
void HideUnitNumPopups();

// The resident window that gives the pop-ups their anchor panes and stacking step.
Kivo::Framework::MenuWindow* CreateNumStatusData();
void DestroyNumStatusData();
// Anchor 0-2's draw object; null without the window or for another anchor.
Kivo::Framework::MenuDrawObject* GetNumStatusAnchor(i32 anchor);
// The Y position of the stacking-step pane; 0 without the window.
i32 GetPopupSlotStep();

// The name of buff card `card`: the menu text entry that byte 2 of the card's row names (a card
// outside the table reads the table's last row, as the battle's card look-up does). The battle
// state's look-up; kept with the pop-ups, its one reader.
const char* GetBuffCardName(i32 card);

} // namespace Kivo::Application
