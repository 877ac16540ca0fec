#include "kivo/application/battlewin/BattleSmallWindows.h"

#include <algorithm>

#include "kivo/application/battle/Battle.h"
#include "kivo/application/battle/UNIT.h"
#include "kivo/application/hud/MENU_VALUE_PAIR.h"
#include "kivo/framework/MenuDrawObject.h"
#include "kivo/framework/MenuLayer.h"

namespace Kivo::Application {

using Framework::MenuDrawObject;
using Framework::MenuWindow;

SneakInMenu* g_sneakInMenu = nullptr;
SneakInCounter g_sneakInCounter;
void (*g_loadSneakInLayout)(SneakInMenu* window) = nullptr;

namespace {

void MoveCursorOntoUnit(Battle& battle, UNIT& unit, int, int) {
    battle.previousCursorCell = battle.cursorCell;
    battle.cursorCell = unit.cell;
}

// The packed colour of a value object: four colour-table indices kept as the object's colour.
u32 GetValueColor(const MenuDrawObject* object) {
    if (const auto* n = dynamic_cast<const Framework::MenuNumDrawObject*>(object)) return n->color;
    if (const auto* t = dynamic_cast<const Framework::MenuTextDrawObject*>(object)) return t->color;
    return 0;
}
void SetValueColor(MenuDrawObject* object, u32 packed) {
    if (auto* n = dynamic_cast<Framework::MenuNumDrawObject*>(object))
        n->color = packed;
    else if (auto* t = dynamic_cast<Framework::MenuTextDrawObject*>(object))
        t->color = packed;
}

} // namespace

void (*g_selectMapCursorUnit)(Battle& battle, UNIT& unit, int a, int b) = &MoveCursorOntoUnit;

SneakInMenu* SneakInMenu::Create() {
    SneakInMenu* w = Framework::NewMenuWindow<SneakInMenu>();
    if (w == nullptr) return nullptr;
    g_sneakInMenu = w;
    w->Open(0, nullptr);
    w->flags |= Framework::MenuWindowFlags::FromFactory;
    return w;
}

SneakInMenu::~SneakInMenu() {
    if (g_sneakInMenu == this) g_sneakInMenu = nullptr;
}

MenuDrawObject* SneakInMenu::Number(u32 which) const {
    u32 seen = 0;
    for (u32 i = 0; drawObjects != nullptr && i < drawObjects->count; ++i) {
        MenuDrawObject* o = drawObjects->Get(i);
        MENU_VALUE_REF ref;
        ref.Init(o);
        if (ref.number == nullptr && ref.text == nullptr) continue;
        if (seen++ == which) return o;
    }
    return &Framework::DummyDrawObject();
}

void SetSneakInCounter(int current, int limit) {
    g_sneakInCounter = {current, limit};
    if (g_sneakInMenu == nullptr) {
        if (SneakInMenu::Create() == nullptr) return;
        if (g_loadSneakInLayout != nullptr) g_loadSneakInLayout(g_sneakInMenu);
    }
    MENU_VALUE_REF first;
    first.Init(g_sneakInMenu->Number(0));
    first.SetNumber(current);
    MenuDrawObject* value = g_sneakInMenu->Number(0);
    if (limit < current) {
        if (g_sneakInMenu->warned == 0) g_sneakInMenu->normalColor = GetValueColor(value);
        g_sneakInMenu->warned = 1;
        SetValueColor(value, SneakInWarningColor);
    } else if (g_sneakInMenu->warned != 0) {
        // Back within the limit: the warning would otherwise stay for good.
        g_sneakInMenu->warned = 0;
        SetValueColor(value, g_sneakInMenu->normalColor);
    }
    MENU_VALUE_REF second;
    second.Init(g_sneakInMenu->Number(1));
    second.SetNumber(limit);
}

u64 WaitTurnListMenu::Procedure(const Framework::WindowMsg&) {
    return 0;
}

void WaitTurnListMenu::Refresh(Battle* b) {
    battle = b;
    entries.clear();
    if (b == nullptr) return;
    for (UNIT& u : b->units)
        if (u.inUse != 0 && u.CanTakeTurn()) entries.push_back({&u, u.param.equipSum, 0, 0});
    std::stable_sort(entries.begin(), entries.end(),
                     [](const WaitTurnEntry& a, const WaitTurnEntry& b) { return a.value < b.value; });
}

void WaitTurnListMenu::OnUnitListCursor(int index) {
    if (battle == nullptr || index < 0 || static_cast<size_t>(index) >= entries.size()) return;
    UNIT* unit = entries[static_cast<size_t>(index)].unit;
    if (unit != nullptr && g_selectMapCursorUnit != nullptr) g_selectMapCursorUnit(*battle, *unit, 0, 1);
}

} // namespace Kivo::Application
