#pragma once
// The pad cursor: a resident window with a hand that glides to the item a menu points it at,
// pokes at it in a little repeating animation, and hides as soon as no menu asks for it (each
// placement keeps it shown one more frame).
#include "common/Types.h"
#include "kivo/application/core/SystemSaveDataEvent.h"
#include "kivo/framework/MenuWindow.h"

namespace Kivo::Framework {

class MenuDrawObject;

// Message 28 to the cursor, the sub-command in param2.
namespace MenuCursorCommand {
enum : u64 { Place = 0, Release = 1, Flip = 2, ExtraParts = 3 };
}

// The placement request (param1 of sub-command 0).
struct MenuCursorRequest {
    MenuWindow* owner = nullptr;
    i32 x = 0, y = 0; // relative to the owner window
    i32 frames = 0;   // glide length
    i32 layerMode = 0;
    i32 cursorType = 0;
    u8 noPoke = 0;
    u8 immediate = 0;
    u8 followMoves = 0;
    u8 layoutUnits = 0; // x and y already in cursor layout units (else 480 x 270 units, x 4)
};

struct MenuCursorPoke {
    f32 amplitudeX, amplitudeY;
    int curveOut, curveBack;
    u8 frames[4];
};
extern const MenuCursorPoke MenuCursorPokes[2];

// Pane name hashes of the cursor layout: the two pointer shapes and the two extra parts.
inline constexpr u32 MenuCursorPanes[4] = {0x83DCEFB7u, 0x70782685u, 0x2C5245D0u, 0x5B557546u};
// The option byte of the system options that shows the extra parts.
inline constexpr int MenuCursorOptionByte = 51;

class MenuCursor : public MenuWindowWrap, public Kivo::Application::SystemSaveDataEventHandler {
public:
    explicit MenuCursor(Kivo::Application::SystemSaveDataHandlerList* handlers = nullptr);
    ~MenuCursor() override;
    u64 Procedure(const WindowMsg& msg) override;
    void OnSystemSaveDataChanged(const Kivo::Application::SystemSaveData& data) override;

    void Place(const MenuCursorRequest& r);
    void Release(const MenuWindow* forOwner);
    void SetFlipped(bool on);
    void ShowExtraParts(bool on);
    // The owner went: the cursor forgets it (layer mode 2 falls back to the saved owner).
    void Forget(const MenuWindow* w);
    void BindDrawObjects();

    MenuWindow* cursorOwner = nullptr;
    MenuWindow* previousOwner = nullptr;
    MenuWindow* savedOwner = nullptr;
    i16 requestX = -1, requestY = -1;
    i16 placedX = 0, placedY = 0;
    u8 shown = 0;
    u8 flipped = 0;
    u8 extraShown = 0;
    u8 followMoves = 0;
    u8 gliding = 0;
    f32 bobX = 0, bobY = 0;
    u8 bobPhase = 0;
    u8 bobCount = 0;
    MenuDrawObject* shapes[2] = {};
    MenuDrawObject* extraParts[2] = {};
    i32 cursorType = 0;
    i32 layerMode = 0;
    i8 countdown = 0;
    f32 moveProgress = 1.0f;
    u8 ownerChanged = 0;
    u8 extraPartsOption = 1;

private:
    void Step();
    Kivo::Application::SystemSaveDataHandlerList* handlers_ = nullptr;
};

extern MenuCursor* g_menuCursor;

// Makes the resident cursor (null without menu memory) and ends it.
MenuCursor* CreateMenuCursor(Kivo::Application::SystemSaveDataHandlerList* handlers);
void DestroyMenuCursor();
void HideMenuCursor();
// Focus changes keep the cursor shown for a few frames.
void KeepMenuCursorShown(i8 frames);

} // namespace Kivo::Framework

namespace Kivo::Application {
// True while the cursor exists and glides to a new owner.
bool IsMenuCursorActive();
} // namespace Kivo::Application
