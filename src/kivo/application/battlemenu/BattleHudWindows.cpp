#include "kivo/application/battlemenu/BattleHudWindows.h"

#include <algorithm>
#include <cstdio>

#include "kivo/application/battle/Battle.h"
#include "kivo/application/battle/BattleManager.h"
#include "kivo/application/battle/BattleView.h"
#include "kivo/application/core/SystemSaveData.h"
#include "kivo/application/data/BATTLE_DATA_MANAGER.h"
#include "kivo/application/hud/HudLayerRoot.h"
#include "kivo/application/hud/MENU_VALUE_PAIR.h"
#include "kivo/application/menu/MenuBlockFlags.h"
#include "kivo/application/menu/MenuIconNames.h"
#include "kivo/application/menu/MenuTextEntry.h"
#include "kivo/framework/CameraRecord.h"
#include "kivo/framework/MenuDrawObject.h"
#include "kivo/framework/MenuDrawObjectText.h"
#include "kivo/framework/MenuInputState.h"
#include "kivo/framework/MenuLayer.h"
#include "kivo/framework/MenuListTable.h"
#include "kivo/framework/MenuResourceManager.h"
#include "kivo/framework/SoundEffects.h"
#include "ks/lyt/Pane.h"
#include "ks/lyt/PaneParam.h"
#include "ks/lyt/TextPane.h"
#include "nn/diag/Log.h"

namespace Kivo::Application {

using Framework::MenuDrawObject;
using Framework::MenuWindow;
using Framework::MenuWindowAnim;
namespace Id = Framework::WindowMsgId;

namespace {

constexpr u32 BonusTableWord = 57;
constexpr int TierStartRow = 97, TierLimitRow = 98, TierValueRow = 102, TierDefaultRow = 106;
constexpr int StageElementByte = 6;
constexpr int HudBlockWord = 9;
constexpr const char* MainLayout = "mn_bt_main";
constexpr u16 SlideMs = 200;
constexpr i16 SlideX = 50;
constexpr u8 WeatherPriority = 85;
constexpr i32 TitleText = 8159, CaptionText = 8144;
constexpr i32 ListOpenSound = 2031, ListCloseSound = 28, LeaveSound = 2;
// Item copy of the layout engine that takes the template's look into a list item.
constexpr u32 ItemCopyMode = 221;
constexpr int ElementTimeOption = 15;
constexpr i32 ElementDisplayFrames = 180;
constexpr u32 BattleFlagElementShown = 1u << 4;

bool HudBlocked() {
    return GetMenuBlockBits(HudBlockWord) != 0;
}

// Slide in from x + 50 while fading, and back out.
void SetSlide(MenuWindow* w) {
    MenuWindowAnim& t = w->transition;
    t.kind = MenuWindowAnim::KindSlide | MenuWindowAnim::KindFade;
    t.durationMs = SlideMs;
    t.slideX = SlideX;
    t.slideY = 0;
}

void LoadPart(Framework::MenuWindowWrap* w, int part, const char* who) {
    if (!w->LoadLayout(Framework::GetLayoutIdByName(MainLayout), part))
        nn::diag::LogVerbose(2, "hud: no part %d of %s; the %s runs without its panes", part, MainLayout, who);
}

void Show(MenuDrawObject* o, bool on) {
    if (o != nullptr) o->SetVisible(on, true);
}

void SetNumber(MenuDrawObject* o, i32 value) {
    MENU_VALUE_REF r;
    r.Init(o);
    r.SetNumber(value);
}

// An image object shows the named texture; false when the texture is unknown.
bool SetTexture(MenuDrawObject* o, const char* name) {
    auto* image = dynamic_cast<Framework::MenuImageDrawObject*>(o);
    const i32 id = FindIconTextureId(name);
    if (image == nullptr || id == -1) return false;
    image->SetTextureId(id);
    return true;
}

void ElementIconName(char (&out)[64], int index) {
    std::snprintf(out, sizeof out, "com_parts00_element_64_%04d_00", index);
}

const i8* CurrentValues() {
    const Battle* b = GetCurrentBattle();
    return b != nullptr ? b->elementBalance : nullptr;
}

// A text pane's string and a pane's moved place are not part of the layout engine's item copy:
// the row's number and marker take them after it.
void CarryItemValues(Framework::MenuListDrawObject* list, int item, const ks::lyt::PaneParamBase* numberParam,
                     i32 value, i32 markerX) {
    if (numberParam != nullptr) {
        ks::lyt::PaneBase* p = list->FindItemChild(static_cast<u32>(item), numberParam->hashId);
        if (p != nullptr && p->getType() == static_cast<u32>(ks::lyt::PaneType::Text)) {
            char text[16];
            std::snprintf(text, sizeof text, "%d", static_cast<int>(value));
            static_cast<ks::lyt::TextPane*>(p)->setText(text);
        }
    }
    if (ks::lyt::PaneBase* m = list->FindItemChild(static_cast<u32>(item), ElementMenu::PaneMarker)) {
        if (m->getParam() != nullptr) {
            m->getParam()->getData().position[0] = static_cast<f32>(markerX);
            m->invalidateTransform();
        }
    }
}

template <class W> W* MakeWindow(const Framework::MenuWindowArg* create) {
    W* w = Framework::NewMenuWindow<W>();
    if (w == nullptr) return nullptr;
    w->Open(0, create);
    w->flags |= Framework::MenuWindowFlags::FromFactory;
    return w;
}

template <class W> void OpenOnLayer0(W* w) {
    if (w == nullptr) return;
    w->stateFlags &= u8(~Framework::MenuWindowState::Parked);
    MenuWindow::Open(HudLayerRoot(), w, nullptr);
}

// Makes the held window on its first open (with the creation argument), then opens it on layer 0.
template <class W> void OpenHeld(W*& slot, u64 createArg) {
    if (slot == nullptr) {
        const Framework::MenuWindowArg create{Id::Create, createArg, 0};
        slot = MakeWindow<W>(&create);
    }
    OpenOnLayer0(slot);
}

template <class W> void CloseHeld(W*& slot) {
    W* w = slot;
    if (w == nullptr) return;
    slot = nullptr;
    MenuWindow::StartClose(w);
}

} // namespace

// ---- Element values ----

i32 GetElementValue(const i8* values, int element) {
    if (values == nullptr || element <= 0 || element > ElementCount) return 0;
    return values[element - 1];
}

i32 GetBattleElementValue(int element) {
    Battle* battles = g_battleManager.GetBattles();
    return battles != nullptr ? GetElementValue(battles[0].elementBalance, element) : 0;
}

int NextElement(int element) {
    if (element == 0) return 0;
    if (element == 7) return 8;
    if (element == 8) return 7;
    if (element >= 1 && element <= 5) return element + 1;
    return 1;
}

void SetElementValue(i8* values, int element, i32 value) {
    if (values == nullptr || element <= 0 || element > ElementCount) return;
    values[element - 1] = static_cast<i8>(std::clamp(value, -100, 100));
    const int n = NextElement(element);
    if (n != 0) values[n - 1] = static_cast<i8>(std::clamp(-(value / 2), -100, 100));
}

void CopyElementValues(i8* out, const u8* stageRow) {
    for (int k = 0; k < ElementCount; ++k)
        out[k] = stageRow != nullptr ? static_cast<i8>(stageRow[StageElementByte + k]) : 0;
}

void LoadElementTiers() {
    const DataTable& t = g_battleDataManager.Table(BonusTableWord);
    ElementTierTable& tiers = g_elementTiers;
    for (int i = 0; i < 4; ++i) {
        tiers.limit[i] = std::min<i32>(t.Row(TierLimitRow + i).I32(0), 100);
        tiers.value[i] = t.Row(TierValueRow + i).I32(0);
    }
    tiers.fallback = t.Row(TierDefaultRow).I32(0);
    for (i8& v : tiers.startValues)
        v = t.Row(TierStartRow).I8(0);
    nn::diag::LogVerbose(1, "battle: element tiers %d:%d %d:%d %d:%d %d:%d", tiers.limit[0], tiers.value[0],
                         tiers.limit[1], tiers.value[1], tiers.limit[2], tiers.value[2], tiers.limit[3],
                         tiers.value[3]);
}

i32 ElementTierValue(const i8 (&values)[8], int element) {
    // The values start at element 1, so element 8 is the array's last byte.
    if (element < 1 || element > 8) return 0;
    const i32 v = values[element - 1];
    for (int i = 0; i < 4; ++i)
        if (g_elementTiers.limit[i] >= v) return g_elementTiers.value[i];
    return g_elementTiers.fallback;
}

i32 ElementMarkerX(i32 barWidth, i32 value) {
    return (barWidth * ((value + 100) / 2)) / 100;
}

int WeatherIconNumber(int weather) {
    static constexpr int Icons[7] = {1, 2, 4, 6, 3, 5, 7};
    return weather >= 2 && weather <= 8 ? Icons[weather - 2] : 0;
}

// ---- Element list ----

ElementMenu::~ElementMenu() {
    if (g_battleHudWindowSet.element == this) g_battleHudWindowSet.element = nullptr;
}

u64 ElementMenu::Procedure(const Framework::WindowMsg& msg) {
    BattleHudWindowSet& set = g_battleHudWindowSet;
    switch (msg.id) {
    case Id::Create: {
        const auto* record = reinterpret_cast<const ElementMenuRecord*>(msg.param1);
        createValue = record != nullptr ? record->value : 0;
        cleared = 0;
        noFocus = record != nullptr ? record->noFocus : 0;
        LoadPart(this, ElementMenuPart, "element list");
        Framework::SetDrawObjectText(FindDrawObject(PaneTitle), GetMenuText(TitleText));
        auto* list = dynamic_cast<Framework::MenuListDrawObject*>(FindDrawObject(PaneList));
        if (list != nullptr && list->table != nullptr) {
            list->table->flags &= ~1u;
            list->table->SetItemCount(ElementCount);
        }
        barWidth =
            static_cast<i32>(FindDrawObject(PaneBarEnd)->GetPositionX() - FindDrawObject(PaneBarStart)->GetPositionX());
        SetSlide(this);
        nn::diag::LogVerbose(1, "hud: element list made (display time %d%s)", createValue,
                             noFocus != 0 ? ", without focus" : "");
        Refresh();
        break;
    }
    case Id::Update:
        if (HudBlocked()) {
            if (set.element == this) CloseHeld(set.element);
        } else {
            Refresh();
        }
        break;
    case Id::OpenStarted:
        set.elementListOpen = 1;
        // A list opened without focus leaves the pad where it was.
        if (noFocus == 0) Framework::PushMenuFocus(Framework::CurrentFocusStack(), this);
        Framework::PlaySe(ListOpenSound, 0, true, 1.0f);
        break;
    case Id::CloseStarted:
        Framework::PopMenuFocus(Framework::CurrentFocusStack(), this);
        Framework::PlaySe(ListCloseSound, 0, true, 1.0f);
        break;
    case Id::CloseFinished:
        set.elementListOpen = 0;
        break;
    case Id::Input:
        if ((Framework::g_menuInputState.trigger & 0x3u) != 0 && set.element == this) CloseHeld(set.element);
        break;
    default:
        break;
    }
    return 0;
}

void ElementMenu::Refresh() {
    const i8* values = CurrentValues();
    auto* list = dynamic_cast<Framework::MenuListDrawObject*>(FindDrawObject(PaneList));
    const int items = list != nullptr ? std::min(list->GetItemCount(), ElementCount) : ElementCount;
    MenuDrawObject* icon = FindDrawObject(PaneIcon);
    MenuDrawObject* zero = FindDrawObject(PaneZero);
    MenuDrawObject* plus = FindDrawObject(PanePlus);
    MenuDrawObject* minus = FindDrawObject(PaneMinus);
    MenuDrawObject* bar = FindDrawObject(PaneBar);
    MenuDrawObject* negBar = FindDrawObject(PaneNegBar);
    MenuDrawObject* marker = FindDrawObject(PaneMarker);
    bool moved = !refreshed;
    for (int i = 0; i < items; ++i) {
        const i32 v = GetElementValue(values, i + 1);
        moved = moved || markerX[i] != ElementMarkerX(barWidth, v);
        char name[64];
        ElementIconName(name, i);
        SetTexture(icon, name);
        for (MenuDrawObject* o : {zero, plus, minus, bar, negBar})
            Show(o, false);
        MenuDrawObject* number = v == 0 ? zero : v > 0 ? plus : minus;
        Show(v < 0 ? negBar : bar, true);
        SetNumber(number, v < 0 ? -v : v);
        Show(number, true);
        markerX[i] = ElementMarkerX(barWidth, v);
        marker->SetPosition(static_cast<f32>(markerX[i]), static_cast<f32>(marker->GetPositionY()));
        if (list != nullptr) {
            list->CopyItemChildFromTemplate(i, ItemCopyMode);
            CarryItemValues(list, i, number != nullptr && number->pane != nullptr ? number->pane->getParam() : nullptr,
                            v < 0 ? -v : v, markerX[i]);
        }
    }
    if (moved)
        nn::diag::LogVerbose(1, "hud: element list markers %d %d %d %d %d %d %d %d of %d", markerX[0], markerX[1],
                             markerX[2], markerX[3], markerX[4], markerX[5], markerX[6], markerX[7], barWidth);
    refreshed = true;
}

// ---- Strongest element ----

SElementMenu::~SElementMenu() {
    if (g_battleHudWindowSet.strongest == this) g_battleHudWindowSet.strongest = nullptr;
}

u64 SElementMenu::Procedure(const Framework::WindowMsg& msg) {
    switch (msg.id) {
    case Id::Create:
        LoadPart(this, SElementMenuPart, "strongest element");
        Framework::SetDrawObjectText(FindDrawObject(PaneCaption), GetMenuText(CaptionText));
        Framework::SetDrawObjectText(FindDrawObject(PaneValue), GetMenuText(TitleText));
        active = 0;
        SetSlide(this);
        break;
    case Id::OpenStarted:
        active = 1;
        break;
    case Id::CloseStarted:
        active = 0;
        break;
    case Id::Update:
        Step();
        break;
    default:
        break;
    }
    return 0;
}

void SElementMenu::Step() {
    if (HudBlocked()) {
        if (g_battleHudWindowSet.strongest == this) CloseHeld(g_battleHudWindowSet.strongest);
        return;
    }
    if (active == 0) return;
    i8 values[ElementCount];
    for (int e = 1; e <= ElementCount; ++e)
        values[e - 1] = static_cast<i8>(GetBattleElementValue(e));
    if (!valuesLogged || !std::equal(values, values + ElementCount, loggedValues)) {
        nn::diag::LogVerbose(1, "hud: element values %d %d %d %d %d %d %d %d", values[0], values[1], values[2],
                             values[3], values[4], values[5], values[6], values[7]);
        std::copy(values, values + ElementCount, loggedValues);
        valuesLogged = true;
    }
    int strongest = 1;
    i32 best = std::max(GetBattleElementValue(1), -200);
    int zeros = GetBattleElementValue(1) == 0 ? 1 : 0;
    for (int e = 2; e <= ElementCount; ++e) {
        const i32 v = GetBattleElementValue(e);
        if (v == 0) ++zeros;
        if (v > best) {
            best = v;
            strongest = e;
        }
    }
    MenuDrawObject* icon = FindDrawObject(PaneIcon);
    MenuDrawObject* none = FindDrawObject(PaneNone);
    Show(none, false);
    Show(icon, false);
    char name[64];
    ElementIconName(name, strongest - 1);
    SetTexture(icon, name);
    const int element = zeros == ElementCount ? 0 : strongest;
    Show(element == 0 ? none : icon, true);
    if (auto* n = dynamic_cast<Framework::MenuNumDrawObject*>(FindDrawObject(PaneValue))) n->SetValue(element);
    if (element != shown)
        nn::diag::LogVerbose(1, "hud: strongest element %d (value %d)", element, element != 0 ? best : 0);
    shown = element;
}

// ---- Weather ----

MenuWeather::~MenuWeather() {
    if (g_battleHudWindowSet.weather == this) g_battleHudWindowSet.weather = nullptr;
}

u64 MenuWeather::Procedure(const Framework::WindowMsg& msg) {
    switch (msg.id) {
    case Id::Create:
        LoadPart(this, WeatherPart, "weather window");
        SetSlide(this);
        SetPriority(WeatherPriority);
        flags |= Framework::MenuWindowFlags::StopWhenClosed;
        SetInputAccept(false);
        if (MenuWindow* root = HudLayerRoot(); root != nullptr && parent == nullptr) MenuWindow::AddChild(root, this);
        break;
    case Id::Update:
        Step();
        break;
    default:
        break;
    }
    return 0;
}

void MenuWeather::Step() {
    if (Battle* battles = g_battleManager.GetBattles(); battles != nullptr) {
        const int w = battles[0].endState.weatherType;
        SetNumber(FindDrawObject(PaneValue), w);
        MenuDrawObject* icon = FindDrawObject(PaneIcon);
        if (w == 0) {
            Show(icon, false);
        } else {
            char name[64];
            std::snprintf(name, sizeof name, "bt_weather00_%04d_00", WeatherIconNumber(w));
            SetTexture(icon, name);
            Show(icon, true);
        }
        Show(FindDrawObject(PaneNone), w == 0);
        if (w != shown) nn::diag::LogVerbose(1, "hud: weather %d (icon %d)", w, WeatherIconNumber(w));
        shown = w;
    }
    if (HudBlocked() && g_battleHudWindowSet.weather == this) CloseHeld(g_battleHudWindowSet.weather);
}

// ---- Openers and closers ----

void OpenElementMenu(const ElementMenuRecord* record) {
    OpenHeld(g_battleHudWindowSet.element, reinterpret_cast<u64>(record));
}

void OpenElementWindow(Battle* battle) {
    if (battle == nullptr) return;
    const bool quiet = battle->messageSuppression != 0;
    const bool option = g_systemSaveData != nullptr && g_systemSaveData->options.bytes[ElementTimeOption] != 0;
    const ElementMenuRecord record{quiet || option ? ElementDisplayFrames : 0, static_cast<u8>(quiet ? 1 : 0)};
    // The computer side's scratch copy replays turns ahead of the screen: it shows nothing.
    if (battle->index == 0) OpenElementMenu(&record);
    battle->flags |= BattleFlagElementShown;
}

void OpenSElementMenu() {
    OpenHeld(g_battleHudWindowSet.strongest, 0);
}

void OpenMenuWeather() {
    if (HudBlocked()) return;
    OpenHeld(g_battleHudWindowSet.weather, 0);
}

void CloseSElementMenu() {
    CloseHeld(g_battleHudWindowSet.strongest);
}

void CloseWeatherWindow() {
    CloseHeld(g_battleHudWindowSet.weather);
}

void CloseElementMenu() {
    CloseHeld(g_battleHudWindowSet.element);
}

void CloseHudWindows(bool force) {
    CloseSElementMenu();
    const Framework::CameraRecord* camera = GetActiveCameraRecord();
    if (force || (camera != nullptr && camera->zoom < 0.1f)) CloseWeatherWindow();
}

void LeaveCommandToHud() {
    ClearMenuBlockBit(3, 10);
    ClearMenuBlockBit(3, 8);
    Framework::PlaySe(LeaveSound, 0, true, 1.0f);
    CloseSElementMenu();
    CloseWeatherWindow();
}

} // namespace Kivo::Application
