#include "kivo/application/hud/UnitNumPopup.h"
#include "kivo/application/menu/MenuDataManager.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#include "kivo/application/battle/MapPosition.h"
#include "kivo/application/battle/UnitCues.h"
#include "kivo/application/data/BATTLE_DATA_MANAGER.h"
#include "kivo/application/hud/MENU_VALUE_PAIR.h"
#include "kivo/application/menu/MenuIconNames.h"
#include "kivo/application/menu/MenuTextEntry.h"
#include "kivo/application/text/TEXT_MANAGER.h"
#include "kivo/framework/CameraRecord.h"
#include "kivo/framework/CreateProcWindow.h"
#include "kivo/framework/MenuDrawObject.h"
#include "kivo/framework/MenuDrawObjectText.h"
#include "kivo/framework/MenuLayer.h"
#include "kivo/framework/MenuListTable.h"
#include "kivo/framework/MenuResourceManager.h"
#include "kivo/framework/MenuWindow.h"
#include "kivo/platform/FormatText.h"
#include "ks/lyt/Pane.h"
#include "ks/lyt/PaneAnim.h"
#include "ks/lyt/PaneParam.h"
#include "ks/lyt/TextPane.h"
#include "nn/diag/Log.h"

namespace Kivo::Application {

using Kivo::Framework::MenuDrawObject;
using Kivo::Framework::MenuListDrawObject;
using Kivo::Framework::MenuWindow;
using Kivo::Framework::MenuWindowArg;
using Kivo::Framework::WindowMsg;
namespace Id = Kivo::Framework::WindowMsgId;

const KeyCurvePoint PopupRiseCurve[7] = {
    {0, 0, 0, 0, 0},     {0, 100, 32, 255, 1}, {0, 40, 64, 255, 2}, {0, -20, 96, 255, 1},
    {0, 0, 112, 255, 2}, {0, 0, 213, 255, 0},  {0, 0, 256, 0, 0},
};

const Kivo::Framework::CameraRecord& RiseAlongCameraUp(const f32 base[3], i32 rise, f32 out[3]) {
    const Kivo::Framework::CameraRecord* camera = Kivo::Framework::g_currentCamera != nullptr
                                                      ? Kivo::Framework::g_currentCamera
                                                      : &Kivo::Framework::BattleCamera();
    f32 up[3] = {camera->up[0], camera->up[1], camera->up[2]};
    const f32 length = std::sqrt(up[0] * up[0] + up[1] * up[1] + up[2] * up[2]);
    if (length > 0.0f)
        for (f32& c : up)
            c /= length;
    const f32 scaled = static_cast<f32>(rise) * PopupRiseScale;
    for (int i = 0; i < 3; ++i)
        out[i] = base[i] + up[i] * scaled;
    return *camera;
}

namespace {

namespace Pane {
constexpr u32 DigitList = 0x86D1B776u;
constexpr u32 DigitTemplates[6] = {0x9840FA03u, 0x0149ABB9u, 0x764E9B2Fu, 0xE6F186BEu, 0xEF47CA95u, 0x71235F36u};
constexpr u32 MainText = 0xF3ACCE86u;
constexpr u32 SecondText = 0x515B1A3Cu;
constexpr u32 Picture = 0x91F6B628u;
constexpr u32 FinishGroup = 0xF2B5EBA3u;
constexpr u32 FinishIcon = 0x6CD17E00u;
constexpr u32 HiddenAtOpen[5] = {0x936B4763u, 0xC8524B86u, 0x265C2AAAu, 0xCF3F8F9Fu, 0xB838BF09u};
constexpr u32 Anchors[3] = {0xFFEAB7FFu, 0x88ED8769u, 0x25BC9201u};
constexpr u32 SlotStep = 0xBCB5C3BBu;
} // namespace Pane

constexpr const char* LayoutName = "mn_bt_main";
constexpr int NumberLayout = 1, GeneralLayout = 2, NumStatusLayout = 3;
// The pane copy of a digit: the pane values with an image's texture and colours.
constexpr u32 DigitCopyMode = 0xDD;
constexpr const char* PopupAnim = "UnitNumPopup";
constexpr u32 CardNameField = 2;
constexpr u8 NumberPriority = 88, GeneralPriority = 87;
constexpr u32 StatusRows = 89;
// The game data's screen-offset table (header word 89) and the row a unit's pop-up takes.
constexpr u32 ScreenOffsetEntry = 69;
constexpr i64 PopupOffsetRow = 7;
constexpr u32 StatusColourA = 10, StatusColourB = 11;
constexpr i32 ChangeTextUp = 8205, ChangeTextDown = 8217, StatusEndedText = 8207;
constexpr u32 NoMouseFlag = 0x4, KeepFlag = 0x2000, CursorOwnedFlag = 0x400;

MenuWindow* g_manager = nullptr;
MenuWindow* g_lastOpened = nullptr;
MenuWindow* g_numStatusData = nullptr;

bool LoadWrappedLayout(MenuWindow* window, int variant) {
    return window->LoadLayout(Kivo::Framework::GetLayoutIdByName(LayoutName), variant);
}

MenuWindow* MenuRoot() {
    Kivo::Framework::MenuLayerRoot* root = Kivo::Framework::GetMenuRootWindow(0);
    return root != nullptr ? root->root : nullptr;
}

MenuWindow** Pool(MenuWindow* manager) {
    return static_cast<MenuWindow**>(manager->workBuffer);
}

// Which digit template a number type shows.
u32 DigitTemplateOf(i32 type) {
    switch (type) {
    case 2:
    case 4:
        return Pane::DigitTemplates[1];
    case 5:
        return Pane::DigitTemplates[2];
    case 6:
        return Pane::DigitTemplates[3];
    default:
        return Pane::DigitTemplates[0];
    }
}

void Show(MenuDrawObject* object, bool shown) {
    if (object != nullptr) object->SetVisible(shown, true);
}

MenuDrawObject* Find(MenuWindow* window, u32 hash) {
    return window->FindDrawObject(hash);
}

// The status name of types 7 and 30: text-table row label + 3195, its name field.
const char* StatusName(i32 status) {
    if (status < 0 || static_cast<u32>(status) >= StatusRows) return "";
    const char* text = g_battleDataManager.GetStatusName(static_cast<u16>(status));
    return text != nullptr ? text : "";
}

// The colour-set row of a status text: the row for byte 11 first, then byte 10, else row 0.
u32 StatusColourRow(i32 status, u32 rowForB, u32 rowForA) {
    if (status < 0 || static_cast<u32>(status) >= StatusRows) return 0;
    const DataRow row = g_battleDataManager.statusTable().Row(status);
    if (row.U8(StatusColourB) != 0) return rowForB;
    if (row.U8(StatusColourA) != 0) return rowForA;
    return 0;
}

// The colours of colour-set row `row` on a pop-up's text; a row the menu data lacks leaves the
// text's own colours.
void ApplyColourSet(MenuDrawObject* text, u32 row) {
    u32 code = 0;
    if (MenuDataManager::ColourSet(static_cast<i32>(row), code)) text->SetTextColor(code);
}

void SetText(MenuDrawObject* object, const char* text) {
    Kivo::Framework::SetDrawObjectText(object, text);
    Show(object, true);
}

const ks::lyt::PaneAnimation* FindAnim(ks::lyt::PaneBase* pane, const char* name) {
    for (const ks::lyt::PaneAnimation* a = pane->getParam() != nullptr ? pane->getParam()->getAnimations() : nullptr;
         a != nullptr; a = a->next)
        if (std::strncmp(a->getName(), name, 64) == 0) return a;
    return nullptr;
}

f32 AnimLength(ks::lyt::PaneBase* pane, const char* name) {
    const ks::lyt::PaneAnimation* a = FindAnim(pane, name);
    return a != nullptr ? a->length : 0.0f;
}

// The list pane's own animation only: the digit looks below it that stay hidden never finish
// theirs, so a check over the subtree would keep the pop-up open for ever.
bool IsOwnAnimPlaying(ks::lyt::PaneBase* pane, const char* name) {
    const ks::lyt::PaneAnimation* a = FindAnim(pane, name);
    if (a == nullptr) return false;
    const ks::lyt::PaneAnimEntry* e = pane->animState.findByKey(a->key);
    return e != nullptr && e->playState == ks::lyt::AnimPlaying;
}

// The digit slots: the items of a list pane, else the cells of the list's table.
int ListSlots(MenuListDrawObject* l) {
    if (l == nullptr) return 0;
    if (l->pane != nullptr) return l->GetItemCount();
    if (l->table == nullptr) return 0;
    const int n = static_cast<int>(l->table->columnCount) * static_cast<int>(l->table->rows);
    return n < 0 ? 0 : n;
}

// The distance between two digit slots: an item pane's width, else the table's item width.
f32 ItemPitch(MenuListDrawObject* l) {
    if (l == nullptr) return 0.0f;
    if (l->pane != nullptr) {
        ks::lyt::PaneBase* item = l->pane->getFirstChild();
        return item != nullptr && item->getParam() != nullptr ? item->getParam()->getData().size[0] : 0.0f;
    }
    return l->table != nullptr ? static_cast<f32>(l->table->itemWidth) : 0.0f;
}

// A text pane's string is not part of the layout engine's pane copy: the digit goes in too.
void SetItemDigitText(MenuListDrawObject* l, int item, u32 hash, u8 digit) {
    ks::lyt::PaneBase* p = l->FindItemChild(static_cast<u32>(item), hash);
    if (p == nullptr || p->getType() != static_cast<u32>(ks::lyt::PaneType::Text)) return;
    const char text[2] = {static_cast<char>('0' + digit), '\0'};
    static_cast<ks::lyt::TextPane*>(p)->setText(text);
}

void SetUpDigits(MenuWindow* window, UnitNumPopupWork& work) {
    MenuDrawObject* list = Find(window, Pane::DigitList);
    auto* l = dynamic_cast<MenuListDrawObject*>(list);
    Show(list, true);
    for (u32 hash : Pane::DigitTemplates)
        Show(Find(window, hash), false);
    const u32 templateHash = DigitTemplateOf(work.type);
    MenuDrawObject* digit = Find(window, templateHash);
    MENU_VALUE_REF ref;
    ref.Init(digit);
    const int slots = ListSlots(l);
    u8 digits[16];
    bool visible[16];
    const int shown = PlacePopupDigits(work.value, slots, digits, visible);
    const int n = slots > 16 ? 16 : slots;
    f32 length = 0;
    if (list->pane != nullptr) length = AnimLength(list->pane, PopupAnim);
    const int first = n - shown;
    for (int i = 0; i < n; ++i) {
        // Each slot: the digit into the template, then the template (and the hidden other
        // looks) into the item.
        ref.SetNumber(digits[i]);
        Show(digit, visible[i]);
        if (l == nullptr) continue;
        l->CopyItemChildFromTemplate(i, DigitCopyMode);
        l->UpdateItemSelectedState(templateHash, i);
        SetItemDigitText(l, i, templateHash, digits[i]);
        if (!visible[i]) continue;
        Kivo::Framework::MenuListDrawObject::ItemAnim anim;
        anim.childHash = templateHash;
        anim.item = static_cast<u32>(i);
        anim.name = PopupAnim;
        const f32 step = n > 1 ? length / static_cast<f32>(n - 1) : 0.0f;
        anim.elapsed = length - step * static_cast<f32>(i - first);
        Kivo::Framework::QueueItemAnim(l, anim);
    }
    // The template shows only through the items.
    Show(digit, false);
    work.centring = static_cast<f32>(n - shown) * ItemPitch(l) * -0.5f;
    if (list->pane != nullptr)
        if (const ks::lyt::PaneAnimation* a = FindAnim(list->pane, PopupAnim))
            ks::lyt::startPaneAnimByKey(list->pane->animState, a->key, 0, 0.0f, 1.0f);
    work.shown = list;
    work.alpha = 255;
}

void ApplyAlpha(UnitNumPopupWork& work) {
    if (work.shown == nullptr) return;
    work.shown->SetAlpha(static_cast<u8>(work.alpha > 255 ? 255 : work.alpha));
}

void PlaceElement(UnitNumPopupWork& work) {
    MenuDrawObject* e = work.shown;
    if (e == nullptr || e->IsDummy()) return;
    e->ResetPosition(false);
    if (work.anchor == -1 || work.anchor == 3) {
        e->SetPaneOrigin(1, 1);
        e->Move(false, work.centring, 0);
        return;
    }
    MenuDrawObject* anchor = GetNumStatusAnchor(work.anchor);
    if (anchor == nullptr) return;
    e->Move(false, anchor->x + work.centring, anchor->y);
}

// Projects the current position into the HUD and moves the window there.
void Place(MenuWindow* window, UnitNumPopupWork& work) {
    f32 hud[2];
    const Vec4 p{work.current[0], work.current[1], work.current[2], work.current[3]};
    if (ProjectToHud(hud, p)) {
        const int x = static_cast<int>(work.screenOffset[0] + hud[0] * 4.0f + work.xOffset);
        const int y = static_cast<int>(work.screenOffset[1] + hud[1] * 4.0f + work.yOffset);
        // The layout's root follows the window; its size stays the layout's.
        if (static_cast<f32>(x) != window->x || static_cast<f32>(y) != window->y)
            MenuWindow::SetScreenPosition(window, x, y);
    }
    ApplyAlpha(work);
}

void Open(MenuWindow* window, const UnitNumPopupRequest& r) {
    UnitNumPopupWork& work = *GetPopupWork(window);
    work.free = 0;
    work.alpha = 0;
    work.source = r.source;
    work.priority = r.priority;
    work.value = r.value;
    work.type = r.type;
    work.anchor = r.anchor;
    work.shown = nullptr;
    work.centring = 0;
    work.screenOffset[0] = work.screenOffset[1] = 0;
    if (work.kind == 0) {
        for (u32 hash : Pane::HiddenAtOpen)
            Show(Find(window, hash), false);
        for (u32 hash : {Pane::MainText, Pane::SecondText, Pane::FinishGroup, Pane::Picture})
            Show(Find(window, hash), false);
    }
    const i32 t = r.type;
    if (t < 0 || t >= PopupTypeCount) {
        // Nothing to show for a type outside the table: say so and close at once.
        nn::diag::LogVerbose(1, "hud: pop-up type %d is unknown; nothing shown", static_cast<int>(t));
        MenuWindow::Hide(window, false);
        return;
    }
    if (t <= 6) {
        SetUpDigits(window, work);
    } else if (t == 7 || t == 30) {
        MenuDrawObject* text = Find(window, Pane::MainText);
        if (t == 7) {
            SetText(text, StatusName(r.value));
            ApplyColourSet(text, static_cast<u32>(PopupColourSetRow(t, r.value)));
            work.textArgument = 0;
        } else {
            // The status name is the ended text's argument.
            work.textArgument = reinterpret_cast<u64>(StatusName(r.value));
            char line[256];
            Kivo::Platform::FormatText(line, sizeof line, GetMenuTextEntry(StatusEndedText),
                                       reinterpret_cast<const char*>(work.textArgument));
            SetText(text, line);
            ApplyColourSet(text, static_cast<u32>(PopupColourSetRow(t, r.value)));
        }
        work.shown = text;
    } else if (t <= 16) {
        MenuDrawObject* picture = Find(window, Pane::Picture);
        char name[32];
        std::snprintf(name, sizeof name, "btl_action_word_%02d", static_cast<int>(t - 7));
        if (auto* image = dynamic_cast<Kivo::Framework::MenuImageDrawObject*>(picture))
            image->SetTextureId(FindIconTextureId(name));
        Show(picture, true);
        work.shown = picture;
    } else if (t <= 28) {
        MenuDrawObject* text = Find(window, Pane::MainText);
        const i32 id = (r.value >= 0 ? ChangeTextUp : ChangeTextDown) + t;
        char line[256];
        // The magnitude as the text's argument (in unsigned arithmetic: the value can be INT32_MIN).
        const u32 magnitude = r.value < 0 ? 0u - static_cast<u32>(r.value) : static_cast<u32>(r.value);
        char digits[16];
        std::snprintf(digits, sizeof digits, "%u", magnitude);
        Kivo::Platform::FormatText(line, sizeof line, GetMenuTextEntry(id), static_cast<const char*>(digits));
        SetText(text, line);
        ApplyColourSet(text, static_cast<u32>(PopupColourSetRow(t, r.value)));
        work.textArgument = 0;
        work.shown = text;
    } else if (t == 29) {
        MenuDrawObject* group = Find(window, Pane::FinishGroup);
        MenuDrawObject* icon = Find(window, Pane::FinishIcon);
        Show(group, true);
        if (r.value != 0) {
            if (auto* image = dynamic_cast<Kivo::Framework::MenuImageDrawObject*>(icon))
                image->SetTextureId(FindIconTextureId(GetFinishBlowIconName(r.finishingMoveId)));
            Show(icon, true);
        } else {
            Show(icon, false);
        }
        work.shown = group;
    } else if (t == 31) {
        MenuDrawObject* text = Find(window, Pane::SecondText);
        SetText(text, GetBuffCardName(r.value));
        work.shown = text;
    }
    work.frame = 0;
    const f32 origin[4] = {0, 0, 0, 1};
    std::memcpy(work.base, origin, sizeof origin);
    if (r.source == nullptr) {
        std::memcpy(work.base, r.position, sizeof work.base);
        work.base[1] += 2.0f * MapHeightStep;
    } else {
        const Vec4 p = r.source->GetDisplayPosition();
        work.base[0] = p.x;
        work.base[1] = p.y;
        work.base[2] = p.z;
        work.base[3] = p.w;
        // A unit's pop-up stands off its sprite by the screen offset of row 7.
        if (r.source->IsUnit() != 0) {
            const DataTable offsets = g_battleDataManager.Entry(ScreenOffsetEntry);
            if (offsets.Count() > PopupOffsetRow) {
                work.screenOffset[0] = offsets.Row(PopupOffsetRow).F32(0);
                work.screenOffset[1] = offsets.Row(PopupOffsetRow).F32(4);
            }
        }
    }
    std::memcpy(work.current, work.base, sizeof work.base);
    Place(window, work);
    PlaceElement(work);
    window->flags &= ~CursorOwnedFlag;
}

void Update(MenuWindow* window, UnitNumPopupWork& work) {
    if (work.free != 0) return;
    if (work.type >= 0 && work.type <= 4) {
        MenuDrawObject* list = Find(window, Pane::DigitList);
        if (list->pane != nullptr && IsOwnAnimPlaying(list->pane, PopupAnim)) return;
        MenuWindow::Hide(window, false);
        return;
    }
    if (work.frame > PopupLastFrame) {
        MenuWindow::Hide(window, false);
        return;
    }
    const KeyCurveValue v = EvalKeyCurve(PopupRiseCurve, 7, work.frame);
    const Kivo::Framework::CameraRecord& camera = RiseAlongCameraUp(work.base, v.rise, work.current);
    work.current[3] = work.base[3] + camera.up[3] * (static_cast<f32>(v.rise) * PopupRiseScale);
    work.alpha = v.alpha;
    work.frame = static_cast<i16>(work.frame + PopupFrameStep);
}

MenuWindow* CreatePopup(u64 kind) {
    const MenuWindowArg arg{0, kind, 0};
    return Kivo::Framework::CreateProcWindow(UnitNumPopupWorkSize, &UnitNumPopupProc, &arg);
}

void DestroyWindow(MenuWindow*& window) {
    if (window == nullptr) return;
    if (window->parent != nullptr) MenuWindow::RemoveChild(window->parent, window);
    MenuWindow::Delete(window);
    window = nullptr;
}

u64 NumStatusDataProc(MenuWindow* window, const WindowMsg& msg) {
    if (msg.id == Id::Create && !LoadWrappedLayout(window, NumStatusLayout))
        nn::diag::LogVerbose(2, "hud: no layout %s; pop-ups are placed without their anchors", LayoutName);
    if (msg.id == Id::Destroy) g_numStatusData = nullptr;
    return 0;
}

} // namespace

i32 PopupColourSetRow(i32 type, i32 value) {
    if (type == 7) return static_cast<i32>(StatusColourRow(value, 39, 38));
    if (type == 30) return static_cast<i32>(StatusColourRow(value, 38, 39));
    if (type >= 17 && type <= 28) return value >= 0 ? 36 : 37;
    return -1;
}

bool IsNumberPopupType(i32 type) {
    return type >= 1 && type <= 6;
}

UnitNumPopupWork* GetPopupWork(MenuWindow* window) {
    return window != nullptr ? static_cast<UnitNumPopupWork*>(window->workBuffer) : nullptr;
}

MenuWindow* AcquireUnitNumPopup(MenuWindow* const* pool) {
    MenuWindow* victim = nullptr;
    for (int i = 0; i < PopupPoolSize; ++i) {
        UnitNumPopupWork* w = GetPopupWork(pool[i]);
        if (w == nullptr) continue;
        if (w->free != 0) return pool[i];
        const UnitNumPopupWork* v = GetPopupWork(victim);
        if (v == nullptr || w->priority < v->priority || (w->priority == v->priority && w->frame >= v->frame))
            victim = pool[i];
    }
    if (victim != nullptr) MenuWindow::Hide(victim, false);
    return victim;
}

u8 FindFreePopupSlot(MenuWindow* const* windows, const OBJECT* source) {
    if (source == nullptr) return 0;
    bool held[PopupSlotCount] = {};
    bool any = false;
    for (int i = 0; i < PopupWindowCount; ++i) {
        const UnitNumPopupWork* w = GetPopupWork(windows[i]);
        if (w == nullptr || w->free != 0 || w->source != source || w->frame > PopupStackingFrame) continue;
        if (w->slot < PopupSlotCount) held[w->slot] = true;
        any = true;
    }
    if (!any) return 0;
    for (u8 s = 0; s < PopupSlotCount; ++s)
        if (!held[s]) return s;
    return 0;
}

int PlacePopupDigits(i32 value, int slots, u8* digits, bool* visible) {
    const int n = slots < 0 ? 0 : slots > 16 ? 16 : slots;
    // A negative value shows its size: the posters send amounts.
    u32 rest = value < 0 ? 0u - static_cast<u32>(value) : static_cast<u32>(value);
    int shown = 0;
    for (int k = 0; k < n; ++k) {
        const int item = n - 1 - k;
        digits[item] = static_cast<u8>(rest % 10);
        visible[item] = k == 0 || rest != 0;
        if (visible[item]) ++shown;
        rest /= 10;
    }
    return shown;
}

u64 UnitNumPopupProc(MenuWindow* window, const WindowMsg& msg) {
    UnitNumPopupWork* work = GetPopupWork(window);
    if (work == nullptr) return 0;
    switch (msg.id) {
    case Id::Create:
        work->kind = msg.param1 == 1 ? 1 : 0;
        window->SetPriority(work->kind == 1 ? NumberPriority : GeneralPriority);
        // Layout 1 for the number-only pop-ups, 2 for the others.
        if (!LoadWrappedLayout(window, work->kind == 1 ? NumberLayout : GeneralLayout))
            nn::diag::LogVerbose(2, "hud: no layout %s; pop-ups run without their panes", LayoutName);
        window->flags &= ~NoMouseFlag;
        window->flags |= KeepFlag;
        work->free = 1;
        break;
    case Id::OpenStarted:
        if (msg.param1 != 0) Open(window, *reinterpret_cast<const UnitNumPopupRequest*>(msg.param1));
        break;
    case Id::Update:
        Update(window, *work);
        break;
    case Id::DrawPass:
        if (work->free == 0) Place(window, *work);
        break;
    case Id::CloseFinished:
        work->free = 1;
        break;
    default:
        break;
    }
    return 0;
}

namespace {

void Post(MenuWindow* manager, const UnitNumPopupRequest& posted) {
    const UnitNumPopupRequest request = posted;
    MenuWindow** pool = Pool(manager);
    MenuWindow* window = AcquireUnitNumPopup(pool + (IsNumberPopupType(request.type) ? PopupPoolSize : 0));
    if (window == nullptr) return;
    g_lastOpened = window;
    UnitNumPopupWork& work = *GetPopupWork(window);
    // The slot is found before this window counts as busy again.
    work.free = 1;
    const u8 slot = FindFreePopupSlot(pool, request.source);
    work.slot = slot;
    work.xOffset = 0;
    work.yOffset = static_cast<i16>(slot * GetPopupSlotStep());
    const MenuWindowArg arg{0, reinterpret_cast<u64>(&request), 0};
    MenuWindow* root = MenuRoot();
    MenuWindow::Open(root, window, &arg);
}

} // namespace

u64 UnitNumPopupManagerProc(MenuWindow* window, const WindowMsg& msg) {
    MenuWindow** pool = Pool(window);
    if (pool == nullptr) return 0;
    switch (msg.id) {
    case Id::Create: {
        std::memset(pool, 0, sizeof(MenuWindow*) * PopupWindowCount);
        window->SetPriority(NumberPriority);
        MenuWindow::Open(MenuRoot(), window, nullptr);
        window->stateFlags |= 1;
        for (int i = 0; i < PopupPoolSize; ++i) {
            pool[PopupPoolSize + i] = CreatePopup(1);
            pool[i] = CreatePopup(0);
            MenuWindow::AddChild(window, pool[PopupPoolSize + i]);
            MenuWindow::AddChild(window, pool[i]);
        }
        break;
    }
    case Id::Destroy: {
        // A tree teardown has already deleted and unlinked the pop-ups; only those still linked
        // are this window's to delete.
        for (MenuWindow* c = window->firstChild; c != nullptr;) {
            MenuWindow* next = c->nextSibling;
            DestroyWindow(c);
            c = next;
        }
        std::memset(pool, 0, sizeof(MenuWindow*) * PopupWindowCount);
        if (g_manager == window) {
            SetHudPopupWindow(nullptr);
            g_manager = nullptr;
        }
        g_lastOpened = nullptr;
        break;
    }
    case HudPopupMessageId:
        if (msg.param1 == 0) break;
        {
            const auto& m = *reinterpret_cast<const HudPopupMessage*>(msg.param1);
            UnitNumPopupRequest r;
            std::memcpy(r.position, m.position, sizeof r.position);
            r.source = static_cast<OBJECT*>(m.object);
            r.type = static_cast<i32>(m.kind);
            r.value = static_cast<i32>(m.value);
            r.anchor = static_cast<i32>(m.anchor);
            r.priority = static_cast<u8>(m.priority);
            r.finishingMoveId = static_cast<u16>(m.finishingMoveId);
            Post(window, r);
        }
        break;
    default:
        break;
    }
    return 0;
}

MenuWindow* CreateUnitNumPopupManager() {
    if (g_manager != nullptr) return g_manager;
    g_manager = Kivo::Framework::CreateProcWindow(static_cast<int>(sizeof(MenuWindow*) * PopupWindowCount),
                                                  &UnitNumPopupManagerProc, nullptr);
    if (g_manager != nullptr && g_manager->workBuffer == nullptr) {
        MenuWindow::Delete(g_manager);
        g_manager = nullptr;
    }
    SetHudPopupWindow(g_manager);
    return g_manager;
}

void DestroyUnitNumPopupManager() {
    if (g_manager == nullptr) return;
    MenuWindow* manager = g_manager;
    SetHudPopupWindow(nullptr);
    manager->Send(Id::Destroy);
    g_manager = nullptr;
    DestroyWindow(manager);
}

MenuWindow* GetUnitNumPopupManager() {
    return g_manager;
}

MenuWindow* GetLastOpenedUnitNumPopup() {
    return g_lastOpened;
}

void HideUnitNumPopups() {
    if (g_manager == nullptr) return;
    MenuWindow** pool = Pool(g_manager);
    for (int i = 0; i < PopupWindowCount; ++i) {
        UnitNumPopupWork* w = GetPopupWork(pool[i]);
        if (w != nullptr && w->free == 0) MenuWindow::Hide(pool[i], false);
    }
}

MenuWindow* CreateNumStatusData() {
    if (g_numStatusData == nullptr) g_numStatusData = Kivo::Framework::CreateProcWindow(0, &NumStatusDataProc, nullptr);
    return g_numStatusData;
}

void DestroyNumStatusData() {
    MenuWindow* w = g_numStatusData;
    g_numStatusData = nullptr;
    DestroyWindow(w);
}

MenuDrawObject* GetNumStatusAnchor(i32 anchor) {
    if (g_numStatusData == nullptr || anchor < 0 || anchor > 2) return nullptr;
    return g_numStatusData->FindDrawObject(Pane::Anchors[anchor]);
}

const char* GetBuffCardName(i32 card) {
    return GetMenuTextEntry(g_battleDataManager.CardRow(card).U8(CardNameField));
}

i32 GetPopupSlotStep() {
    if (g_numStatusData == nullptr) return 0;
    return static_cast<i32>(g_numStatusData->FindDrawObject(Pane::SlotStep)->y);
}

} // namespace Kivo::Application
