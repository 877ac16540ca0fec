#include "kivo/application/menu/StatusPagesSample.h"

#include <optional>

#include "kivo/application/battle/MAP_OBJECT.h"
#include "kivo/application/hud/MenuSStatus.h"
#include "kivo/application/unit/UNIT_PARAM.h"
#include "kivo/framework/MenuLayer.h"
#include "kivo/framework/MenuWindow.h"
#include "nn/diag/Log.h"

namespace Kivo::Application {

namespace {

// The sample imp (unit 4) of element 3, and status 40, whose row has icon 41.
constexpr u16 SampleUnitId = 4;
constexpr u8 SampleElement = 3;
constexpr i32 SampleStatus = 40;
constexpr u16 SampleItem = 1; // the short sword
constexpr u8 SampleIcon = 1;  // its icon in the item icon atlas
constexpr int CloseFrame = 80;

MenuSStatus* g_panels[2] = {};
UNIT_PARAM g_unit;
// Kept in place: the objects' own allocator serves the battle.
std::optional<DROP_ITEM> g_item;
MenuSStatusOpenParam g_records[2];

void Show(int panel, const MenuSStatusOpenParam& record) {
    MenuSStatus* w = MenuSStatus::Open(static_cast<u8>(panel), 0);
    Framework::MenuLayerRoot* root = Framework::GetMenuRootWindow(0);
    if (w == nullptr || root == nullptr) return;
    g_panels[panel] = w;
    const Framework::MenuWindowArg arg{0, reinterpret_cast<u64>(&record), 0};
    Framework::MenuWindow::Open(root->root, w, &arg);
}

} // namespace

void OpenStatusPagesSample() {
    InitUnitParam(g_unit);
    g_unit.unitId = SampleUnitId;
    // Named as the battle's entry units are: by its name number.
    g_unit.nameId = SampleUnitId;
    g_unit.origin = 2;
    g_unit.side = 2;
    g_unit.level = 2;
    g_unit.pool0 = 12;
    g_unit.derived[0] = 15;
    g_unit.pool1 = 1;
    g_unit.derived[1] = 1;
    g_unit.movementKind = SampleElement;
    g_unit.stat10 = 50;
    g_unit.flags = 1u << 3;
    // Two held cards, the ring wrapping: 1 then 11.
    g_unit.ring = UNIT_RING{{0, 0, 0, 1, 11}, 3, 0};
    g_item.emplace();
    g_item->inUse = 1;
    g_item->itemId = SampleItem;
    g_item->content = SampleIcon;
    g_item->facing = 2;
    g_item->cell = PackedCell{2, 3};

    MenuSStatusOpenParam& unit = g_records[0];
    unit = MenuSStatusOpenParam{};
    unit.unitParam = &g_unit;
    unit.displayMode = MenuSStatus::WithForecast;
    unit.forecast[0] = {18, SampleStatus};
    unit.forecast[1] = {19, SampleStatus};
    unit.forecast[2] = {1, -15};
    unit.forecastValue = 81;
    Show(0, unit);
    MenuSStatusOpenParam& object = g_records[1];
    object = MenuSStatusOpenParam{};
    object.mapObject = &*g_item;
    Show(1, object);
    nn::diag::LogVerbose(0, "kivo: menu sample: the status pages open (unit %u, item %u)", unsigned(SampleUnitId),
                         unsigned(SampleItem));
}

void StepStatusPagesSample(int frame) {
    if (frame != CloseFrame) return;
    for (MenuSStatus* w : g_panels)
        if (w != nullptr) Framework::MenuWindow::SoftClose(w, false);
    nn::diag::LogVerbose(0, "kivo: menu sample: the status pages close at frame %d", frame);
}

void EndStatusPagesSample() {
    for (MenuSStatus*& w : g_panels) {
        if (w != nullptr) Framework::MenuWindow::Delete(w);
        w = nullptr;
    }
    g_item.reset();
}

} // namespace Kivo::Application
