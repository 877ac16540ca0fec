#pragma once
// The map menus: the windows that turn the player's input into movement on the overview
// (WorldmapMenu) and on an area map (MinimapMenu, its twin). They move the cursor with the
// stick, the direction buttons or the pointer, name the point under it, start the army's
// journeys, choose branches and stops, zoom, and tell the manager what an arrival leads to.
#include "common/Types.h"
#include "kivo/framework/MenuDrawObject.h"
#include "kivo/framework/MenuWindow.h"

namespace Kivo::Framework {
struct MenuInputState;
}

namespace Kivo::Application {

class WorldmapMenu : public Framework::MenuWindowWrap {
public:
    static constexpr u32 NameLabelPane = 0xFA005713u;

    explicit WorldmapMenu(bool area);
    ~WorldmapMenu() override;
    u64 Procedure(const Framework::WindowMsg& msg) override;

    void UpdateFrame();
    void HandlePadInput(const Framework::MenuInputState& in);
    void HandlePointerInput(const Framework::MenuInputState& in);
    void TravelTo(int id);
    bool DecideWhileTravelling();
    void CancelTravel();
    void ChooseBranch(int direction);
    bool IsBusy() const;
    bool CheckPointEvents(bool destination);
    // The arrival script of the point's entry: the flag-work bytes of the arrival, then the
    // point script's outcome 0-4.
    int RunPointScript(const void* entry, bool destination);
    void RecallCursorToArmy(bool afterEvent);
    bool ShowLocationName(int id);
    void ShowLocationHelp(int id);
    void PlaceLocationLabel();
    // The area map's arrival check when the army stands on a point.
    void RunArrivalCheck();
    // The name and help text id of a point: the area key on the overview, the variant row's
    // menu text in an area (menu text 0 for a locked point); -1 when the point has no entry.
    i32 PointTextId(int id) const;

    Framework::MenuDrawObject* nameLabel = nullptr;
    i8 shownPoint = -1;
    u8 arrivalOutcome = 0;
    u8 stopRequested = 0;
    u8 messagePending = 0;
    u8 opening = 0;
    u8 arrivalHandled = 0;
    u8 armyIdle = 0;
    u8 clearedA = 0, clearedB = 0;
    u8 area = 0;
    u16 openWord = 0;
    f32 dragAnchor[2] = {};
    i32 clickedPoint = -1;
    i32 rememberedPoint = -1;
    u64 trailing = 0;
};

class MinimapMenu : public WorldmapMenu {
public:
    MinimapMenu() : WorldmapMenu(true) {}
};

extern WorldmapMenu* g_worldmapMenu;
extern MinimapMenu* g_minimapMenu;
// A zero-filled window, constructed, created and kept in its global; null without menu memory.
WorldmapMenu* CreateWorldmapMenu(bool area);

// The stick turned into the cursor's push: true, with the direction and strength stored in the
// object manager, when it leaves the dead zone of 32.
bool WorldmapStickInput(f32 direction[4], f32& strength, int x, int y);

// The flag work's event-stage word: the stage an arrival's event picked.
void SetEventStageWord(u16 value);

} // namespace Kivo::Application
