#include "kivo/application/hud/MenuSStatus.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>

#include "kivo/application/army/ArmyMembership.h"
#include "kivo/application/army/ClassListEntry.h"
#include "kivo/application/battle/BattleManager.h"
#include "kivo/application/battle/DropPlacement.h"
#include "kivo/application/battle/MAP_OBJECT.h"
#include "kivo/application/battle/UnitTerrain.h"
#include "kivo/application/battle/UNIT.h"
#include "kivo/application/battle/UnitQueries.h"
#include "kivo/application/data/BATTLE_DATA_MANAGER.h"
#include "kivo/application/data/GameDataTextures.h"
#include "kivo/application/draw/DrawHelpers.h"
#include "kivo/application/draw/BattleMapScene.h"
#include "kivo/application/data/GameVariable.h"
#include "kivo/application/data/ITEM_ID.h"
#include "kivo/application/hud/BattleMenuHelpers.h"
#include "kivo/application/menu/EquipIconParts.h"
#include "kivo/application/menu/MenuIconNames.h"
#include "kivo/application/menu/MenuTextEntry.h"
#include "kivo/application/menu/MessageWindow.h"
#include "kivo/application/text/TextLanguage.h"
#include "kivo/application/unit/UNIT_PARAM.h"
#include "kivo/framework/MenuDrawObject.h"
#include "kivo/framework/MenuDrawObjectText.h"
#include "kivo/framework/MenuLayer.h"
#include "kivo/framework/MenuListTable.h"
#include "kivo/framework/MenuMouseCursor.h"
#include "kivo/framework/MenuResourceManager.h"
#include "kivo/framework/MenuChipTexture.h"
#include "kivo/framework/MenuSprite.h"
#include "ks/lyt/Pane.h"
#include "ks/lyt/PaneAnim.h"
#include "nn/diag/Log.h"
#include "ov/graphics/CommandContext.h"
#include "kivo/application/texture/MenuDynamicTexture.h"

namespace Kivo::Application {

using Kivo::Framework::MenuDrawObject;
using Kivo::Framework::MenuWindow;
using Kivo::Framework::WindowMsg;
namespace Id = Kivo::Framework::WindowMsgId;

// The pane-name hashes of the sample layout "mn_status" (pane id 500 + role in both variants).
const u32 MenuSStatus::RoleHashes[MenuSStatus::RoleCount][2] = {
    {0x247EF836u, 0x247EF836u}, {0x5379C8A0u, 0x5379C8A0u}, {0xCA70991Au, 0xCA70991Au}, {0xBD77A98Cu, 0xBD77A98Cu},
    {0x23133C2Fu, 0x23133C2Fu}, {0x54140CB9u, 0x54140CB9u}, {0xCD1D5D03u, 0xCD1D5D03u}, {0xBA1A6D95u, 0xBA1A6D95u},
    {0x2AA57004u, 0x2AA57004u}, {0x5DA24092u, 0x5DA24092u}, {0x3D65C977u, 0x3D65C977u}, {0x4A62F9E1u, 0x4A62F9E1u},
    {0xD36BA85Bu, 0xD36BA85Bu}, {0xA46C98CDu, 0xA46C98CDu}, {0x3A080D6Eu, 0x3A080D6Eu}, {0x4D0F3DF8u, 0x4D0F3DF8u},
    {0xD4066C42u, 0xD4066C42u}, {0xA3015CD4u, 0x00000000u}, {0x33BE4145u, 0x33BE4145u}, {0x44B971D3u, 0x44B971D3u},
    {0x16489AB4u, 0x16489AB4u}, {0x614FAA22u, 0x614FAA22u}, {0xF846FB98u, 0xF846FB98u}, {0x8F41CB0Eu, 0x8F41CB0Eu},
    {0x11255EADu, 0x11255EADu}, {0x66226E3Bu, 0x66226E3Bu}, {0xFF2B3F81u, 0xFF2B3F81u}, {0x882C0F17u, 0x882C0F17u},
    {0x18931286u, 0x18931286u}, {0x6F942210u, 0x6F942210u}, {0x0F53ABF5u, 0x0F53ABF5u}, {0x78549B63u, 0x78549B63u},
    {0xE15DCAD9u, 0xE15DCAD9u}, {0x965AFA4Fu, 0x965AFA4Fu}, {0x083E6FECu, 0x083E6FECu}, {0x7F395F7Au, 0x7F395F7Au},
    {0xE6300EC0u, 0xE6300EC0u}, {0x91373E56u, 0x91373E56u}, {0x018823C7u, 0x018823C7u}, {0x768F1351u, 0x768F1351u},
    {0x40123D32u, 0x40123D32u}, {0x37150DA4u, 0x37150DA4u}, {0xAE1C5C1Eu, 0xAE1C5C1Eu}, {0xD91B6C88u, 0xD91B6C88u},
    {0x477FF92Bu, 0x477FF92Bu}, {0x3078C9BDu, 0x3078C9BDu}, {0xA9719807u, 0xA9719807u}, {0xDE76A891u, 0xDE76A891u},
    {0x4EC9B500u, 0x4EC9B500u}, {0x39CE8596u, 0x39CE8596u}, {0x59090C73u, 0x59090C73u}, {0x2E0E3CE5u, 0x2E0E3CE5u},
    {0xB7076D5Fu, 0xB7076D5Fu}, {0xC0005DC9u, 0xC0005DC9u}, {0x5E64C86Au, 0x5E64C86Au}, {0x2963F8FCu, 0x00000000u},
    {0xB06AA946u, 0xB06AA946u}, {0xC76D99D0u, 0xC76D99D0u}, {0x57D28441u, 0x57D28441u}, {0x20D5B4D7u, 0x20D5B4D7u},
    {0x72245FB0u, 0x72245FB0u}, {0x00000000u, 0x05236F26u}, {0x9C2A3E9Cu, 0x9C2A3E9Cu}, {0xEB2D0E0Au, 0xEB2D0E0Au},
    {0x75499BA9u, 0x75499BA9u}, {0x024EAB3Fu, 0x024EAB3Fu}, {0x9B47FA85u, 0x9B47FA85u}, {0xEC40CA13u, 0xEC40CA13u},
    {0x7CFFD782u, 0x7CFFD782u}, {0x0BF8E714u, 0x0BF8E714u}, {0x6B3F6EF1u, 0x6B3F6EF1u}, {0x1C385E67u, 0x1C385E67u},
    {0x85310FDDu, 0x85310FDDu}, {0xF2363F4Bu, 0xF2363F4Bu}, {0x6C52AAE8u, 0x00000000u}, {0x1B559A7Eu, 0x00000000u},
    {0x825CCBC4u, 0x00000000u}, {0xF55BFB52u, 0x00000000u}, {0x65E4E6C3u, 0x00000000u}, {0x12E3D655u, 0x00000000u},
};

namespace {

constexpr int GroupRoles[11] = {18, 19, 25, 32, 24, 17, 33, 34, 35, 44, 56};
constexpr int HiddenWithoutPage[7] = {24, 33, 34, 35, 44, 56, 19};
constexpr int RoleHpText = 0, RoleHpMax = 1, RoleHpGaugeA = 2, RoleHpGaugeB = 3, RoleHpBlock = 37;
constexpr int RoleMpText = 4, RoleMpMax = 5, RoleMpGaugeA = 6, RoleMpGaugeB = 7, RoleMpBlock = 38;
constexpr int RoleObjBlock = 62, RoleObjText = 63, RoleObjMax = 64, RoleObjGaugeA = 65, RoleObjGaugeB = 66;
constexpr int RoleStrip = 26, RoleStripIcon = 47;
constexpr int RoleIndicator = 13, RoleFlash = 14;
constexpr const char* InAnims[3] = {"y_line_in", "b_arrow_in", "r_arrow_in"};
constexpr const char* OutAnims[3] = {"y_line_out", "b_arrow_out", "r_arrow_out"};
constexpr const char* FlashAnim = "flash_loop";
constexpr u8 PanelPriority[2] = {88, 89};
constexpr const char* LayoutName = "mn_status";
constexpr int RoleForecastNumber = 20, RoleForecastFrame = 21, RoleForecastMain = 22, RoleForecastSign = 23;
constexpr int RoleForecastGroup = 44, RoleForecastLabel = 45, RoleForecastHeader = 74;
constexpr int RoleSkillFrameA = 75, RoleSkillIcon = 79;

struct ForecastLook {
    bool number = false;
    u32 colour = 0xFFFFFFFFu;
    const char* sign = "";
};

// The entry kinds shown as a number, their colour (red first from the low byte) and sign.
ForecastLook ForecastLookOf(u32 kind) {
    switch (kind) {
    case 1:
    case 4:
    case 8:
        return {true, 0xFFFFD8FFu, "-"};
    case 2:
    case 5:
    case 9:
        return {true, 0xFFFFE2CCu, "+"};
    default:
        return {};
    }
}

bool Playing(MenuDrawObject* object, const char* name) {
    return object->pane != nullptr && ks::lyt::isPaneAnimPlaying(object->pane->animState, name);
}

void Play(MenuDrawObject* object, const char* name, i32 mode) {
    if (object->pane != nullptr) ks::lyt::startPaneAnim(object->pane->animState, name, mode, 0, 0.0f, 1.0f);
}

i16 WatchedSum(const UNIT_PARAM& unit) {
    return static_cast<i16>(unit.pool0 + unit.pool1);
}

constexpr int RoleElementIcon = 12, RoleHeldCards = 15, RoleLevel = 27, RoleName = 28, RoleEmblemFrame = 29;
constexpr int RoleTagWord = 30, RoleSpecialMark = 31, RoleObjectName = 39, RoleObjectView = 40;
constexpr int RoleTerrainText = 59, RoleEmblem = 60, RoleCaption = 67, RoleCardHeader = 68;
constexpr int RoleCardFrame = 69, RoleNoCardFrame = 70, RoleTerrainIcon = 71, RoleObjectTerrainIcon = 72;
constexpr int RoleLevelSync = 73, RoleStatusIcon = 41, RoleStatusRemoved = 49, RoleStatusFrame = 52;
constexpr int RoleSkillGradeFrame = 75, RoleSkillGradeHigh = 76, RoleSkillGradeOne = 77, RoleSkillGradeZero = 78;
constexpr u16 UnitCaption = 190, ObjectCaption = 308;
constexpr i32 CardsHiddenFlagRow = 2197;
constexpr i32 OtherSideNameText = 8398; // block 8, row 398
constexpr u32 TerrainIconByte = 32;
constexpr u8 UnitFlagSpecialMark = 0x20;
constexpr u32 RemovedStatusStyle = 5;
// The terrain area's two numbers and its chip, by panel.
constexpr u32 CellNumberA[2] = {0xD97F004Du, 0xB763019Au};
constexpr u32 CellNumberB[2] = {0x49C01DDCu, 0xC064310Cu};
constexpr u32 CellChip[2] = {0x84ABFE10u, 0xCA14F5DFu};
constexpr u32 TerrainValueA = 21, TerrainValueB = 22;

// The chip of the panel's cell, at the pane's place and faded with it.
void DrawTerrainChip(Ov::Graphics::CommandContext& context, Kivo::Framework::MenuDrawState& state,
                     Kivo::Framework::MenuDrawObject* object, u64 user) {
    const auto* panel = reinterpret_cast<const MenuSStatus*>(static_cast<uintptr_t>(user));
    if (panel == nullptr || object == nullptr || panel->cellPanelCell[0] < 0) return;
    // The chip goes with its panel: not while the panel closes or stays closed.
    using Kivo::Framework::MenuWindowFlags::Open;
    using Kivo::Framework::MenuWindowFlags::Transition;
    if ((panel->flags & Open) == 0 || (panel->flags & Transition) != 0) return;
    const u8 alpha = static_cast<u8>(state.alpha > 255 ? 255 : state.alpha);
    const Kivo::Framework::MenuDrawObject::Rect r = object->GetPaneRect(true);
    const f32 w = r.w * 0.25f;
    DrawMapPanel(context, panel->cellPanelCell[0], panel->cellPanelCell[1], alpha, r.x * 0.25f + state.shiftX,
                 r.y * 0.25f + state.shiftY, w / 32.0f);
}

// The label (menu text of block 8) of a number entry; 0 for none.
i32 ForecastLabel(u32 kind) {
    switch (kind) {
    case 1:
        return 8069;
    case 2:
    case 4:
        return 8342;
    case 5:
        return 8343;
    default:
        return 0;
    }
}

// The element the unit record carries: the battle rules read it from the movement-kind byte.
u32 UnitElement(const UNIT_PARAM& unit) {
    return unit.movementKind;
}

// No Part places the emblem word (emblem number and tag bits) or the tag-2 byte in the unit
// record: both read 0, so no emblem, tag word or side-2 name colour shows.
u16 EmblemWord(const UNIT_PARAM&) {
    return 0;
}

// The rating byte of the name colour: stat 10 (0-100).
u32 Rating(const UNIT_PARAM& unit) {
    return unit.stat10;
}

// The level-sync list's item template, copied into each item; its user id selects the mark's text.
constexpr u32 LevelSyncTemplateSerial = 580, LevelSyncCopyMode = 0xDD;
constexpr u16 LevelSyncTexts[3] = {293, 294, 295};
constexpr u8 UnitFlagGuest = 0x40;
u32 LevelSyncTemplateHash() {
    static const u32 hash = Kivo::Framework::MouseCursorLayout::PaneHash(LevelSyncTemplateSerial);
    return hash;
}

void SetTexture(MenuDrawObject* image, const char* name) {
    if (image->IsDummy()) return;
    if (!Kivo::Framework::SelectTextureByName(image->pane, name)) (void)FindIconTextureId(name); // logs a miss once
}

} // namespace

int CollectLevelSyncMarks(const UNIT_PARAM& unit, u8 chapterByte, u8 marks[3]) {
    int n = 0;
    if (HasItemDiff(unit)) marks[n++] = 0;
    if ((unit.side == 1 || (unit.flags & UnitFlagGuest) != 0) && IsEquipmentSynced(unit, chapterByte)) marks[n++] = 1;
    if (HasEquipSlotLink(unit)) marks[n++] = 2;
    return n;
}

void MenuSStatus::UpdateLevelSyncMarks() {
    if (hostMode != 1 || panelIndex != 0 || unitParam == nullptr) return;
    MenuDrawObject* list = Role(RoleLevelSync);
    list->SetVisible(true, true);
    u8 marks[3];
    const int n = CollectLevelSyncMarks(*unitParam, GetChapterTableByte(), marks);
    const bool changed = n != levelSyncMarkCount || !std::equal(marks, marks + n, levelSyncMarks);
    std::copy(marks, marks + n, levelSyncMarks);
    levelSyncMarkCount = static_cast<u8>(n);
    auto* items = dynamic_cast<Kivo::Framework::MenuListDrawObject*>(list);
    if (items != nullptr && items->table != nullptr) items->table->SetItemCount(n);
    MenuDrawObject* mark = FindDrawObject(LevelSyncTemplateHash());
    for (int i = 0; i < n && !mark->IsDummy(); ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "levelsync_%04u_00", static_cast<u32>(marks[i]));
        SetTexture(mark, name);
        mark->SetUserId(LevelSyncTexts[marks[i]]);
        mark->SetVisible(true, true);
        if (items != nullptr) items->CopyItemChildFromTemplate(i, LevelSyncCopyMode);
    }
    mark->SetVisible(false, true);
    if (changed)
        nn::diag::LogVerbose(1, "hud: panel %u level-sync marks: %d (%d %d %d)", panelIndex, n, n > 0 ? marks[0] : -1,
                             n > 1 ? marks[1] : -1, n > 2 ? marks[2] : -1);
}

u16 GetUnitNameColor(const UNIT_PARAM* unit) {
    if (unit == nullptr) return 1;
    if (unit->side == 2 && (EmblemWord(*unit) & 0x8000u) != 0) return 28;
    if (GetUnitId(*unit) == 1) return 27;
    const u32 b = Rating(*unit);
    if (b > 100) return 1;
    if (g_battleDataManager.classTable().RowOrFirst(unit->classId).U8(7) > 1) {
        if (b > 80) return 22;
        if (b > 60) return 23;
        if (b > 40) return 24;
        if (b > 20) return 25;
        return 26;
    }
    const u16 c = b > 80 ? 0 : b > 60 ? 1 : b > 40 ? 2 : b > 30 ? 3 : b > 20 ? 4 : b > 10 ? 5 : 6;
    switch ((unit->flags >> 3) & 3) {
    case 1:
        return static_cast<u16>(c + 1);
    case 2:
        return static_cast<u16>(c + 8);
    case 3:
        return static_cast<u16>(c + 15);
    default:
        return 1;
    }
}

bool IsCommonMessageWindowInUse() {
    for (MessageWindow* w : g_messageWindowSlots)
        if (w != nullptr) return true;
    return false;
}

MenuSStatus* MenuSStatus::Open(u8 panel, u8 mode) {
    MenuSStatus* w = Kivo::Framework::NewMenuWindow<MenuSStatus>();
    if (w == nullptr) return nullptr;
    const Kivo::Framework::MenuWindowArg arg{1, panel, mode};
    w->Initialize(0, &Kivo::Framework::MenuWindowWrap::DefaultProcedure, &arg);
    w->flags |= Kivo::Framework::MenuWindowFlags::FromFactory;
    return w;
}

MenuDrawObject* MenuSStatus::Role(int role) const {
    // A 0 in the table: this variant has no such pane.
    if (role < 0 || role >= RoleCount || panelIndex > 1 || RoleHashes[role][panelIndex] == 0)
        return &Kivo::Framework::DummyDrawObject();
    return FindDrawObject(RoleHashes[role][panelIndex]);
}

void MenuSStatus::Create(u8 panel, u8 mode) {
    panelIndex = panel > 1 ? 1 : panel;
    hostMode = mode;
    // The variant is the panel: without the layout every role is the shared dummy.
    if (!LoadLayout(Kivo::Framework::GetLayoutIdByName(LayoutName), panelIndex))
        nn::diag::LogVerbose(2, "hud: no layout %s; the status panel runs without its panes", LayoutName);
    unitParam = nullptr;
    mapObject = nullptr;
    for (int i = 0; i < 11; ++i) {
        const u32 hash = RoleHashes[GroupRoles[i]][panelIndex];
        groups[i] = hash != 0 ? FindDrawObject(hash) : nullptr;
    }
    SetPriority(PanelPriority[panelIndex]);
    hpPair.Bind(Role(RoleHpText), Role(RoleHpMax), Role(RoleHpGaugeA), Role(RoleHpGaugeB), Role(RoleHpBlock));
    mpPair.Bind(Role(RoleMpText), Role(RoleMpMax), Role(RoleMpGaugeA), Role(RoleMpGaugeB), Role(RoleMpBlock));
    objectHpPair.Bind(Role(RoleObjText), Role(RoleObjMax), Role(RoleObjGaugeA), Role(RoleObjGaugeB),
                      Role(RoleObjBlock));
    strips[panelIndex].Init(Role(RoleStrip), Role(RoleStripIcon), hostMode);
    if (auto* cards = dynamic_cast<Kivo::Framework::MenuListDrawObject*>(Role(RoleHeldCards));
        cards != nullptr && cards->table != nullptr) {
        cards->table->itemDraw = DrawHeldCardItem;
        cards->table->flags |= Kivo::Framework::ListFlag::DrawsCells;
    }
    flags &= ~Kivo::Framework::MenuWindowFlags::Enabled;
    if (drawObjects != nullptr) drawObjects->SetEnabled(false);
    if (Kivo::Framework::MenuLayerRoot* root = Kivo::Framework::GetMenuRootWindow(0); root != nullptr)
        MenuWindow::AddChild(root->root, this);
    transition.kind = Kivo::Framework::MenuWindowAnim::KindSlide | Kivo::Framework::MenuWindowAnim::KindFade;
    transition.durationMs = 200;
    transition.slideX = panelIndex == 0 ? -20 : 20;
    transition.slideY = 0;
}

// The battle's own left panel also marks the indicator beside the unit, in its kind's variant.
void MenuSStatus::ShowIndicatorMarker(i8 kind) {
    MenuDrawObject* marker = Role(8);
    const i8 previous = indicator;
    marker->SetVisible(true, false);
    if (kind < 0 || kind > 2) {
        if (previous >= 0 && previous <= 2) {
            if (!Playing(marker, OutAnims[previous])) Play(marker, OutAnims[previous], 0);
        } else {
            Play(marker, OutAnims[0], 0);
        }
        return;
    }
    if (!Playing(marker, InAnims[kind])) Play(marker, InAnims[kind], 0);
    if (kind == 2) {
        Role(10)->SetVisible(true, true);
        Role(9)->SetVisible(false, true);
        Role(11)->SetVisible(false, true);
    } else if (kind == 1) {
        Role(9)->SetVisible(true, true);
        Role(11)->SetVisible(false, true);
    } else {
        Role(11)->SetVisible(true, true);
        Role(9)->SetVisible(false, true);
    }
}

void MenuSStatus::SetIndicator(i8 kind) {
    MenuDrawObject* icon = Role(12);
    MenuDrawObject* overlay = Role(RoleIndicator);
    const i8 previous = indicator;
    if (kind < 0 || kind > 2) {
        indicatorPending = 0;
        if (previous >= 0 && previous <= 2) {
            if (!Playing(icon, OutAnims[previous])) {
                Play(icon, OutAnims[previous], 0);
                Play(overlay, OutAnims[previous], 0);
            }
        } else {
            Play(icon, OutAnims[0], 0);
            Play(overlay, OutAnims[0], 0);
        }
        indicator = -1;
        return;
    }
    indicatorPending = 1;
    if (previous != kind && !(previous < 0 && Playing(icon, InAnims[kind]))) {
        Play(icon, InAnims[kind], 0);
        Play(overlay, InAnims[kind], 0);
    }
    indicator = kind;
}

// Groups are shown without their children: what each child shows is the page's own choice.
void MenuSStatus::ShowGroups(const int* shown, int shownCount, const int* hidden, int hiddenCount) {
    for (int i = 0; i < shownCount; ++i)
        Role(shown[i])->SetVisible(true, false);
    for (int i = 0; i < hiddenCount; ++i)
        Role(hidden[i])->SetVisible(false, false);
}

void MenuSStatus::ShowHeldCards() {
    // The battle rules record has no card switch yet: absent counts as off.
    const bool cards = GetVariable(GameFlagWorkStore(), CardsHiddenFlagRow) == 0;
    Role(RoleCardHeader)->SetVisible(cards && hostMode != 1, true);
    Role(RoleHeldCards)->SetVisible(cards && hostMode != 1, true);
    Role(RoleCardFrame)->SetVisible(cards, true);
    Role(RoleNoCardFrame)->SetVisible(!cards, true);
    int held = 0;
    while (unitParam != nullptr && GetHeldCard(*unitParam, held) >= 0)
        ++held;
    if (auto* list = dynamic_cast<Kivo::Framework::MenuListDrawObject*>(Role(RoleHeldCards));
        list != nullptr && list->table != nullptr)
        list->table->SetItemCount(held);
    if (cards && held != 0)
        nn::diag::LogVerbose(1, "hud: panel %u held cards: %d, the first at cell %d", panelIndex, held,
                             GetHeldCard(*unitParam, 0) + 2);
}

void MenuSStatus::ShowTerrainIcon(int role, PackedCell cell) {
    const u8 attribute = GetCellAttribute(cell.SignedX(), cell.SignedY());
    const u32 icon = GetTerrainRow(attribute).U8(TerrainIconByte);
    SetTexture(Role(role), MakeMapInfoBgName(icon));
    Role(role)->SetVisible(true, true);
    objectCell[0] = cell.SignedX();
    objectCell[1] = cell.SignedY();
    nn::diag::LogVerbose(1, "hud: panel %u terrain icon of (%d, %d): %s", panelIndex, objectCell[0], objectCell[1],
                         MakeMapInfoBgName(icon));
}

void MenuSStatus::UpdateCellPanel(PackedCell cell) {
    const UNIT* unit = mapObject != nullptr && mapObject->IsUnit() != 0 ? static_cast<const UNIT*>(mapObject) : nullptr;
    i32 a = 0, b = 0;
    if (unit != nullptr && unit->inUse != 0) {
        // What the unit itself gains from the cell, its affinity included.
        const TerrainModifiers m = GetTerrainModifiers(*unit, cell);
        a = m.first;
        b = m.second;
    } else {
        const DataRow row = GetTerrainRow(GetCellAttribute(cell.SignedX(), cell.SignedY()));
        a = row.I8(TerrainValueA);
        b = row.I8(TerrainValueB);
    }
    MENU_VALUE_REF first, second;
    first.Init(FindDrawObject(CellNumberA[panelIndex]));
    second.Init(FindDrawObject(CellNumberB[panelIndex]));
    first.SetNumber(a);
    second.SetNumber(b);
    cellPanelCell[0] = cell.SignedX();
    cellPanelCell[1] = cell.SignedY();
    MenuDrawObject* chip = FindDrawObject(CellChip[panelIndex]);
    if (auto* image = dynamic_cast<Kivo::Framework::MenuImageDrawObject*>(chip)) {
        image->customDraw = DrawTerrainChip;
        image->customUser = reinterpret_cast<u64>(this);
    }
    chip->SetVisible(true, true);
    nn::diag::LogVerbose(1, "hud: panel %u terrain area of (%d, %d): %d and %d", panelIndex, cellPanelCell[0],
                         cellPanelCell[1], a, b);
}

void MenuSStatus::ResetTerrainText() {
    MenuDrawObject* text = Role(RoleTerrainText);
    text->SetColor(0xFFFFFFFFu);
    text->SetVisible(false, true);
}

void MenuSStatus::ShowEmblem(const UNIT_PARAM& unit) {
    const u32 emblem = EmblemWord(unit) & 0x1Fu;
    // The battle rules record has no emblem switch yet: absent counts as off.
    if (emblem != 0) {
        char name[32];
        std::snprintf(name, sizeof name, "bt_parts03_%04u_00", emblem - 1);
        Role(RoleEmblem)->SetPattern(static_cast<u16>(emblem - 1));
        SetTexture(Role(RoleEmblem), name);
    }
    Role(RoleEmblem)->SetVisible(emblem != 0, true);
    Role(RoleSpecialMark)->SetVisible((unit.flags & UnitFlagSpecialMark) != 0, true);
    Role(RoleEmblemFrame)->SetVisible(true, true);
}

void MenuSStatus::ShowElement(const UNIT_PARAM& unit) {
    const u32 element = UnitElement(unit);
    if (element < 1 || element > 8) {
        Role(RoleElementIcon)->SetVisible(false, true);
        return;
    }
    char name[40];
    std::snprintf(name, sizeof name, "org_icon00_element_s_%04u_00", element - 1);
    SetTexture(Role(RoleElementIcon), name);
    Role(RoleElementIcon)->SetVisible(true, true);
    Role(RoleIndicator)->SetVisible(true, true);
    if (hostMode == 0) {
        SetTexture(Role(RoleFlash), name);
        Role(RoleFlash)->SetVisible(true, true);
    }
}

void MenuSStatus::ShowTagWord(const UNIT_PARAM& unit) {
    const u32 tags = (EmblemWord(unit) >> 5) & 7u;
    MenuDrawObject* word = Role(RoleTagWord);
    char name[32];
    int frame = -1;
    if (tags == 0) {
        // The tag-2 byte has no place in the unit record either: nothing to show.
    } else if (tags == 4) {
        frame = 0;
        std::snprintf(name, sizeof name, "word_%04d_00", 0);
    } else {
        frame = 1;
        if (GetLanguage() == 2) {
            std::snprintf(name, sizeof name, "word_%04d_%02u", 1, static_cast<u32>(unit.classId));
        } else {
            std::snprintf(name, sizeof name, "word_%04d_00", 1);
        }
    }
    word->SetVisible(frame >= 0, true);
    if (frame < 0) return;
    word->SetPattern(static_cast<u16>(frame));
    SetTexture(word, name);
}

void MenuSStatus::ShowUnitPage(const MenuSStatusOpenParam& r) {
    const UNIT_PARAM& unit = *r.unitParam;
    Role(18)->SetVisible(hostMode < 2, false);
    Role(19)->SetVisible(r.displayMode == WithForecast, false);
    Role(25)->SetVisible(hostMode != 3, false);
    Role(32)->SetVisible(hostMode != 3, false);
    Role(17)->SetVisible(hostMode == 3, false);
    static constexpr int Hidden[] = {24, 33, 34, 35, 44, 56};
    ShowGroups(nullptr, 0, Hidden, 6);
    for (int role : {RoleLevelSync, RoleCardFrame, RoleNoCardFrame})
        Role(role)->SetVisible(false, true);
    if (hostMode != 3) ShowHeldCards();
    if (hostMode == 0 && r.noTerrain == 0) {
        Role(56)->SetVisible(true, false);
        if (mapObject != nullptr) {
            UpdateCellPanel(mapObject->cell);
            ShowTerrainIcon(RoleTerrainIcon, mapObject->cell);
        }
    } else {
        ResetTerrainText();
    }
    for (int role : {RoleObjectView, 49, 50, 51})
        Role(role)->SetVisible(false, true);
    Role(RoleCaption)->SetUserId(UnitCaption);
    hpPair.Start(unit.pool0, unit.derived[0]);
    mpPair.Start(unit.pool1, unit.derived[1]);
    MENU_VALUE_REF level;
    level.Init(Role(RoleLevel));
    level.SetNumber(GetEffectiveLevel(unit));
    // The sneak-in battle keeps its foes unnamed.
    const bool unnamed = g_battleManager.battleMode == 2 && unit.side != 1;
    const std::string name = unnamed ? std::string(GetMenuText(OtherSideNameText)) : UnitDisplayName(unit);
    Kivo::Framework::SetDrawObjectText(Role(RoleName), name.c_str());
    const u16 colour = GetUnitNameColor(&unit);
    Role(RoleSpecialMark)->SetVisible((unit.flags & UnitFlagSpecialMark) != 0, true);
    for (int s = 0; s < 3; ++s) {
        Role(RoleStatusIcon + s)->SetVisible(false, true);
        Role(RoleStatusFrame + s)->SetVisible(false, true);
    }
    strips[panelIndex].Build(&unit, hostMode);
    levelSyncMarkCount = 0;
    UpdateLevelSyncMarks();
    ShowForecast(r);
    ShowEmblem(unit);
    Role(24)->SetVisible(true, false);
    Role(8)->SetVisible(false, false);
    Role(RoleIndicator)->SetVisible(false, true);
    if (hostMode == 0 && panelIndex == 0) ShowIndicatorMarker(r.indicator);
    SetIndicator(r.indicator);
    ShowElement(unit);
    nn::diag::LogVerbose(1, "hud: panel %u unit page: \"%s\" level %d (name colour %u), element %u", panelIndex,
                         name.c_str(), GetEffectiveLevel(unit), colour, UnitElement(unit));
}

void MenuSStatus::ShowObjectPage() {
    static constexpr int Hidden[] = {18, 19, 25, 32, 24, 17, 56};
    static constexpr int Shown[] = {33, 34, 35};
    ShowGroups(Shown, 3, Hidden, 7);
    Role(RoleLevelSync)->SetVisible(false, true);
    Role(RoleTerrainText)->SetVisible(false, true);
    if (mapObject != nullptr) ShowTerrainIcon(RoleObjectTerrainIcon, mapObject->cell);
    if (hostMode == 0 && noTerrain == 0 && panelIndex == 1 && mapObject != nullptr) {
        Role(56)->SetVisible(true, false);
        ShowTerrainIcon(RoleTerrainIcon, mapObject->cell);
        UpdateCellPanel(mapObject->cell);
    } else {
        ResetTerrainText();
    }
    Role(49)->SetVisible(false, true);
    Role(50)->SetVisible(false, true);
    strips[panelIndex].Hide();
    // The value group is the hit-point objects' only.
    Role(RoleForecastGroup)->SetVisible(false, false);
    std::string name;
    if (mapObject != nullptr && mapObject->IsMapObject() != 0) {
        // An object with hit points: its label, its caption and its hit-point pair.
        const auto* object = static_cast<const MAP_OBJECT*>(mapObject);
        name = GetBattleLabelText(*object);
        if (MapObjectHasHitPoints(*object)) {
            Role(RoleCaption)->SetUserId(ObjectCaption);
            Role(RoleForecastGroup)->SetVisible(true, false);
            objectHpPair.Start(object->hitPoints, object->maxHitPoints);
        }
    } else if (mapObject != nullptr && mapObject->IsDropItem() != 0) {
        const auto* drop = static_cast<const DROP_ITEM*>(mapObject);
        // A chest is named by its fixed text; a dropped item or a card by its item.
        name = drop->displayKind == 1 ? std::string(GetMenuText(3666))
                                      : std::string(GetItemName(static_cast<ITEM_ID>(drop->itemId), false, false));
    }
    Kivo::Framework::SetDrawObjectText(Role(RoleObjectName), name.c_str());
    if (auto* view = dynamic_cast<Kivo::Framework::MenuImageDrawObject*>(Role(RoleObjectView))) {
        view->customDraw = DrawMapObjectChip;
        view->customUser = reinterpret_cast<u64>(this);
    }
    Role(RoleObjectView)->SetVisible(true, true);
    chipLogged = 0;
    // The page plays the object's own animation in its facing, from the start.
    objectSprite = UnitSpriteAnim{};
    objectSpriteFacing = 0;
    if (mapObject != nullptr) {
        const ObjectDisplay& d = mapObject->display;
        objectSprite.SetData(d.data, d.dataSize);
        objectSpriteFacing = mapObject->facing;
        if (d.data != nullptr) (void)objectSprite.SetMotion(d.set, static_cast<i8>(objectSpriteFacing & 3), true);
        nn::diag::LogVerbose(1, "hud: panel %u object sprite: set %u, facing %u%s", panelIndex, unsigned(d.set),
                             unsigned(objectSpriteFacing), d.data != nullptr ? "" : ", no animation");
    }
    Role(RoleEmblem)->SetVisible(false, true);
    nn::diag::LogVerbose(1, "hud: panel %u object page: \"%s\"", panelIndex, name.c_str());
}

void MenuSStatus::ShowForecast(const MenuSStatusOpenParam& r) {
    Role(RoleForecastGroup)->SetVisible(r.displayMode == WithForecast, true);
    if (r.displayMode != WithForecast) return;
    // The object's hit points share the group; a unit's forecast leaves them out.
    Role(RoleObjBlock)->SetVisible(false, true);
    for (int role : {RoleForecastLabel, RoleForecastSign, RoleForecastNumber, RoleForecastFrame})
        Role(role)->SetVisible(false, true);
    if (panelIndex == 0) Role(RoleForecastHeader)->SetVisible(true, true);
    for (int role = RoleSkillFrameA; role <= RoleSkillIcon; ++role)
        Role(role)->SetVisible(false, true);
    MENU_VALUE_REF number;
    number.Init(Role(RoleForecastNumber));
    MENU_VALUE_REF main;
    main.Init(Role(RoleForecastMain));
    if (panelIndex == 0) main.SetStyle(3);
    int iconSlot = 0;
    for (const MenuSStatusOpenParam::Forecast& f : r.forecast) {
        if ((f.kind == 18 || f.kind == 19) && iconSlot < 3) {
            const int s = iconSlot++;
            Role(RoleStatusFrame + s)->SetVisible(true, true);
            Role(RoleStatusIcon + s)->SetVisible(true, true);
            const i32 icon = GetStatusIconNumber(f.value);
            SetTexture(Role(RoleStatusIcon + s), MakeStatusIconNameS(static_cast<u32>(icon < 0 ? 0 : icon)));
            if (f.kind == 19) {
                Role(RoleStatusRemoved + s)->SetVisible(true, true);
                Role(RoleStatusRemoved + s)->SetPattern(RemovedStatusStyle);
            }
            continue;
        }
        if (f.kind == 29 && panelIndex == 0) {
            Role(RoleForecastHeader)->SetVisible(false, true);
            Role(RoleSkillGradeFrame)->SetVisible(true, true);
            Role(RoleSkillGradeHigh)->SetVisible(false, true);
            Role(RoleSkillIcon)->SetVisible(true, true);
            if (r.forecastSkillId != 0) SetTexture(Role(RoleSkillIcon), GetSkillIconName(r.forecastSkillId));
            if (r.forecastValue == 0) main.SetStyle(3);
            if (r.forecastGrade == 2 || r.forecastGrade == 3) {
                Role(RoleSkillIcon)->SetVisible(false, true);
                Role(RoleSkillGradeHigh)->SetVisible(true, true);
            } else if (r.forecastGrade == 0) {
                Role(RoleSkillGradeZero)->SetVisible(true, true);
            } else if (r.forecastGrade == 1) {
                Role(RoleSkillGradeOne)->SetVisible(true, true);
            }
            continue;
        }
        const ForecastLook look = ForecastLookOf(f.kind);
        if (!look.number) continue;
        if (const i32 label = ForecastLabel(f.kind); label != 0)
            Kivo::Framework::SetDrawObjectText(Role(RoleForecastLabel), GetMenuText(label));
        for (int role : {RoleForecastLabel, RoleForecastSign, RoleForecastNumber, RoleForecastFrame})
            Role(role)->SetVisible(true, true);
        number.SetDigitStyle(f.value < 0 ? -f.value : f.value);
        number.SetNumber(f.value < 0 ? -f.value : f.value);
        const u32 colour = f.value != 0 ? look.colour : 0xFFFFFFFFu;
        Role(RoleForecastNumber)->SetColor(colour);
        Role(RoleForecastSign)->SetColor(colour);
        Role(RoleForecastSign)->SetVisible(f.value != 0, true);
        if (f.value != 0) SetDrawObjectPaneText(Role(RoleForecastSign), look.sign);
    }
    main.SetDigitStyle(r.forecastValue);
    main.SetNumber(r.forecastValue);
    Role(RoleForecastMain)->SetVisible(true, true);
    nn::diag::LogVerbose(1, "hud: panel %u forecast %d (%u %d, %u %d, %u %d)", panelIndex, r.forecastValue,
                         r.forecast[0].kind, r.forecast[0].value, r.forecast[1].kind, r.forecast[1].value,
                         r.forecast[2].kind, r.forecast[2].value);
}

void MenuSStatus::ShowStatusPanelParts() {
    const auto* entry = static_cast<const ClassListEntry*>(classRecord);
    if (entry == nullptr) return;
    // The page is the class's name over the class group; the unit and object parts stay hidden.
    static constexpr int Hidden[] = {18, 19, 24, 25, 32, 33, 34, 35, 44, 56};
    static constexpr int Shown[] = {17};
    ShowGroups(Shown, 1, Hidden, 10);
    strips[panelIndex].Hide();
    for (int role : {RoleLevelSync, RoleObjectView, RoleTerrainText, RoleEmblem})
        Role(role)->SetVisible(false, true);
    const char* name = GetClassNameText(entry->classId);
    Kivo::Framework::SetDrawObjectText(Role(RoleName), name);
    Role(RoleName)->SetVisible(true, true);
    nn::diag::LogVerbose(1, "hud: panel %u class page: class %u \"%s\"", panelIndex, unsigned(entry->classId), name);
}

void MenuSStatus::OpenWith(const MenuSStatusOpenParam& r) {
    // Made hidden; every open shows the layout again.
    if (drawObjects != nullptr) drawObjects->SetEnabled(true);
    unitParam = r.unitParam;
    mapObject = r.mapObject;
    classRecord = r.classRecord;
    noTerrain = r.noTerrain;
    displayMode = r.displayMode;
    if (unitParam != nullptr) {
        ShowUnitPage(r);
    } else if (mapObject != nullptr) {
        ShowObjectPage();
    } else if (hostMode == 3 && classRecord != nullptr) {
        ShowStatusPanelParts();
    } else if (mapObject == nullptr) {
        strips[panelIndex].Hide();
        for (int role : HiddenWithoutPage)
            Role(role)->SetVisible(false, true);
    }
    if (displayMode == Timed) countdown = TimedFrames;
    watchedSum = 0;
    Refresh();
    alpha = 255;
    fadeFlags = 0;
}

void MenuSStatus::Refresh() {
    if (unitParam == nullptr) {
        if (mapObject != nullptr && mapObject->IsMapObject() != 0) {
            const auto* object = static_cast<const MAP_OBJECT*>(mapObject);
            if (object->maxHitPoints != 0) objectHpPair.Step(object->hitPoints, object->maxHitPoints);
        }
        if (mapObject != nullptr && objectSprite.data != nullptr) objectSprite.Step(1);
        return;
    }
    const UNIT_PARAM& unit = *unitParam;
    if (hostMode == 1) {
        hpPair.Start(unit.pool0, unit.derived[0]);
        mpPair.Start(unit.pool1, unit.derived[1]);
    } else {
        hpPair.Step(unit.pool0, unit.derived[0]);
        mpPair.Step(unit.pool1, unit.derived[1]);
    }
    ShowTagWord(unit);
    if (displayMode == Timed && WatchedSum(unit) != watchedSum) {
        watchedSum = WatchedSum(unit);
        countdown = TimedFrames;
    }
    UpdateLevelSyncMarks();
    MENU_VALUE_REF level;
    level.Init(Role(RoleLevel));
    level.SetNumber(GetEffectiveLevel(unit));
    if (hostMode == 0 && noTerrain == 0) {
        // The terrain follows the object the page stands for as it moves.
        if (mapObject != nullptr && mapObject->inUse != 0 &&
            (mapObject->cell.SignedX() != objectCell[0] || mapObject->cell.SignedY() != objectCell[1])) {
            ShowTerrainIcon(RoleTerrainIcon, mapObject->cell);
            UpdateCellPanel(mapObject->cell);
        }
    } else {
        ResetTerrainText();
    }
}

void MenuSStatus::StepIndicator() {
    if (indicatorPending == 0 || indicator < 0 || indicator > 2 || drawObjects == nullptr) return;
    if (Playing(Role(RoleIndicator), InAnims[indicator])) return;
    MenuDrawObject* flash = Role(RoleFlash);
    if (!Playing(flash, FlashAnim)) Play(flash, FlashAnim, 2);
    indicatorPending = 0;
}

void MenuSStatus::Frame() {
    Refresh();
    if (g_messageOverlapMask == 0 && IsCommonMessageWindowInUse()) {
        fadeFlags |= FadeMessage;
    } else {
        fadeFlags &= ~FadeMessage;
    }
    if (displayMode == Timed) {
        if (countdown >= FadeStartFrames) {
            --countdown;
        } else {
            fadeFlags |= FadeCountdown;
            if (countdown < 1) {
                MenuWindow::SoftClose(this, false);
            } else {
                --countdown;
            }
        }
    }
    int a = alpha + (fadeFlags == 0 ? AlphaStep : -AlphaStep);
    alpha = static_cast<u8>(a < 0 ? 0 : a > 255 ? 255 : a);
    StepIndicator();
    MenuWindow::alpha = alpha;
    if (drawObjects != nullptr) drawObjects->Get(0)->SetAlpha(alpha); // the layout's root pane
    if (unitParam != nullptr) {
        strips[panelIndex].Step();
    } else {
        strips[panelIndex].Hide();
    }
}

u64 MenuSStatus::Procedure(const WindowMsg& msg) {
    switch (msg.id) {
    case Id::Create:
        Create(static_cast<u8>(msg.param1), static_cast<u8>(msg.param2));
        break;
    case Id::Update:
        Frame();
        break;
    case Id::OpenStarted:
        if (msg.param1 != 0) OpenWith(*reinterpret_cast<const MenuSStatusOpenParam*>(msg.param1));
        break;
    case Id::CloseFinished:
        strips[panelIndex].Hide();
        break;
    default:
        break;
    }
    return 0;
}

bool MapObjectHasHitPoints(const MAP_OBJECT& object) {
    if (object.kind != MAP_OBJECT::KindOrdinary) return true;
    const DataRow row = g_battleDataManager.mapObjectSortTable().RowOrFirst(object.tableRow);
    return row.U8(2) == 0 && (row.U8(3) != 0 || row.U8(4) != 0 || row.U8(5) != 0);
}

const char* GetBattleLabelText(const MAP_OBJECT& object) {
    return GetMenuText(object.GetNameTextId());
}

namespace {

constexpr int ItemChipSlot = 0, ChestChipSlot = 4, CardChipSlot = 26;
constexpr u32 CardAtlasColumns = 8;
constexpr u32 ChipColumns = 8;
constexpr u32 ChipTexels = 16;
constexpr u32 SpecialObjectTint = 0xFF204080u; // 0x804020, red lowest
constexpr u32 SpecialObjectDrawFlag = 16;

u8 ClampByte(u32 v) {
    return static_cast<u8>(v > 255 ? 255 : v);
}

// A texel cell of a shared texture on four corners (top-left, top-right, bottom-left,
// bottom-right) in the colour, drawn as the images draw their quads.
void DrawTextureCell(Ov::Graphics::CommandContext& context, const MenuDynamicTexture& texture,
                     const Kivo::Framework::SpriteUv& uv, const f32 px[4], const f32 py[4], u32 colour) {
    Ov::Graphics::Texture* backEnd = texture.BackEndTexture();
    if (backEnd == nullptr) return;
    texture.LoadClut(context, 0);
    Kivo::Framework::ChipTexture chip;
    chip.texture = std::shared_ptr<Ov::Graphics::Texture>(std::shared_ptr<void>{}, backEnd);
    chip.flags = Kivo::Framework::ChipTexture::Loaded;
    chip.width = static_cast<u16>(texture.GetWidth());
    chip.height = static_cast<u16>(texture.GetHeight());
    const Kivo::Framework::SpriteTextureBinding binding{&chip, -1};
    const f32 corners[4][3] = {{px[0], py[0], 0}, {px[2], py[2], 0}, {px[1], py[1], 0}, {px[3], py[3], 0}};
    Kivo::Framework::MenuSpriteContext sprite;
    const Kivo::Framework::SpriteColors colours = Kivo::Framework::SpriteColorsOf(colour);
    (void)Kivo::Framework::DrawQuadVertices(sprite, context, &binding, uv, corners, &colours);
}

void DrawTextureCell(Ov::Graphics::CommandContext& context, const MenuDynamicTexture& texture,
                     const Kivo::Framework::SpriteUv& uv, f32 x, f32 y, f32 w, f32 h, u32 colour) {
    const f32 px[4] = {x, x + w, x, x + w};
    const f32 py[4] = {y, y, y + h, y + h};
    DrawTextureCell(context, texture, uv, px, py, colour);
}

// A map object's sheet bound: an ordinary object's row texture; a special one has none here.
const MenuDynamicTexture* BindMapObjectTexture(const MAP_OBJECT& object, Ov::Graphics::CommandContext& context) {
    if (object.kind != MAP_OBJECT::KindOrdinary) return nullptr;
    const MenuDynamicTexture* texture = GetMapObjectTexture(object.tableRow);
    if (texture == nullptr) return nullptr;
    texture->LoadClut(context, 0);
    return texture->BindBackEnd(context, 0) ? texture : nullptr;
}

} // namespace

i32 GetHeldCard(const UNIT_PARAM& unit, int i) {
    const UNIT_RING& ring = unit.ring;
    if (i < 0 || ring.head >= 5 || ring.tail >= 5) return -1;
    const int count = (ring.tail + 5 - ring.head) % 5;
    return i < count ? static_cast<i32>(ring.entries[(ring.head + i) % 5]) : -1;
}

void DrawHeldCardItem(void* context, void* state, Kivo::Framework::MenuListTable* list, i32 index) {
    const auto* panel = list != nullptr ? dynamic_cast<const MenuSStatus*>(list->owner) : nullptr;
    if (panel == nullptr || panel->unitParam == nullptr || context == nullptr || state == nullptr) return;
    const i32 card = GetHeldCard(*panel->unitParam, index);
    if (card < 0) return;
    auto& c = *static_cast<Ov::Graphics::CommandContext*>(context);
    const auto& s = *static_cast<const Kivo::Framework::MenuDrawState*>(state);
    const MenuDynamicTexture* atlas = GetDynamicTexture(CardChipSlot);
    if (atlas == nullptr || atlas->GetWidth() < CardAtlasColumns) return;
    const u32 cell = static_cast<u32>(card) + 2;
    const u32 side = atlas->GetWidth() / CardAtlasColumns;
    const u32 u = (cell % CardAtlasColumns) * side, v = (cell / CardAtlasColumns) * side;
    const Kivo::Framework::SpriteUv uv{static_cast<u16>(u), static_cast<u16>(v), static_cast<u16>(u + side),
                                       static_cast<u16>(v + side)};
    // The menus draw at a quarter of the layout's units.
    DrawTextureCell(c, *atlas, uv, s.x * 0.25f + s.shiftX, s.y * 0.25f + s.shiftY, s.width * 0.25f, s.height * 0.25f,
                    ApplyAlphaBytes(s.color, ClampByte(s.alpha), ClampByte(s.brightness)));
}

DropChip GetDropChip(const DROP_ITEM& drop) {
    DropChip chip;
    u32 byte = drop.content;
    switch (drop.displayKind) {
    case DropKind::Treasure:
        // The chest's chip is the image its motion shows (closed or open).
        chip.slot = ChestChipSlot;
        byte = drop.display.cell;
        break;
    case DropKind::Card:
        // A card keeps its type where an item keeps its id.
        chip.slot = CardChipSlot;
        chip.rotated = true;
        byte = static_cast<u32>(drop.itemId) + 2;
        break;
    default:
        chip.slot = ItemChipSlot;
        chip.rotated = true;
        break;
    }
    chip.u = (byte % ChipColumns) * ChipTexels;
    chip.v = (byte / ChipColumns) * ChipTexels;
    if (drop.displayKind == DropKind::Treasure && drop.onSpecialTerrain != 0) chip.v += 8;
    return chip;
}

u32 ApplyAlphaBytes(u32 colour, u8 first, u8 second) {
    if (first == 255 && second == 255) return colour;
    u32 out = 0;
    for (int i = 0; i < 3; ++i)
        out |= (((colour >> (8 * i)) & 0xFFu) * second / 255u) << (8 * i);
    return out | (((colour >> 24) * first / 255u) << 24);
}

void DrawMapObjectChip(Ov::Graphics::CommandContext& context, Kivo::Framework::MenuDrawState& state,
                       Kivo::Framework::MenuDrawObject* object, u64 user) {
    auto* panel = reinterpret_cast<MenuSStatus*>(static_cast<uintptr_t>(user));
    if (panel == nullptr || object == nullptr || panel->mapObject == nullptr) return;
    const OBJECT& o = *panel->mapObject;
    const u32 colour = ApplyAlphaBytes(state.color, ClampByte(state.alpha), ClampByte(state.brightness));
    const u8 alpha = static_cast<u8>(colour >> 24);
    // The menus draw at a quarter of the layout's units.
    const Kivo::Framework::MenuDrawObject::Rect r = object->GetPaneRect(true);
    const f32 left = r.x * 0.25f + state.shiftX, top = r.y * 0.25f + state.shiftY;
    const f32 width = r.w * 0.25f, height = r.h * 0.25f;
    const f32 scale = height / 32.0f;
    DrawMapPanel(context, o.cell.SignedX(), o.cell.SignedY(), alpha, left, top, scale);
    const f32 x = left + width * 0.25f, y = top + height * 0.25f;
    const char* what = nullptr;
    int slot = -1;
    if (o.IsMapObject() == 0) {
        if (o.IsDropItem() == 0) return;
        const DropChip chip = GetDropChip(static_cast<const DROP_ITEM&>(o));
        const MenuDynamicTexture* t = GetDynamicTexture(chip.slot);
        if (t == nullptr) return;
        const Kivo::Framework::SpriteUv uv{static_cast<u16>(chip.u), static_cast<u16>(chip.v),
                                           static_cast<u16>(chip.u + ChipTexels),
                                           static_cast<u16>(chip.v + ChipTexels)};
        if (chip.rotated) {
            // Turned as the map shows it, over half the pane.
            f32 px[4], py[4];
            RotatedChipCorners(x, y, scale * 0.5f, px, py);
            DrawTextureCell(context, *t, uv, px, py, colour);
        } else {
            DrawTextureCell(context, *t, uv, x, y, width * 0.5f, height * 0.5f, colour);
        }
        what = chip.rotated ? "turned chip" : "flat chip";
        slot = chip.slot;
    } else {
        const auto& m = static_cast<const MAP_OBJECT&>(o);
        const MenuDynamicTexture* t = BindMapObjectTexture(m, context);
        if (t == nullptr || panel->objectSprite.data == nullptr) return;
        Sprite s;
        s.frameData = panel->objectSprite.data;
        s.frameDataSize = static_cast<u32>(panel->objectSprite.dataSize);
        s.flags = Sprite::Visible | ((panel->objectSprite.orientation & 1) != 0 ? Sprite::MirrorX : 0u);
        s.currentFrame = panel->objectSprite.cell;
        const bool special = m.kind == MAP_OBJECT::KindSpecial;
        if (special) {
            context.SetStateFlag(SpecialObjectDrawFlag, true);
            context.SetColor(SpecialObjectTint);
        }
        context.SetStateFlag(8, true);
        (void)DrawSpriteFrame(s, context, 0.0f, 0.0f, left + width * 0.5f, top + height * 0.75f, scale, 1.0f);
        if (special) context.SetStateFlag(SpecialObjectDrawFlag, false);
        what = "sprite";
        slot = 6 + m.tableRow; // the map objects' sheets start at texture 6
    }
    if (panel->chipLogged == 0) {
        panel->chipLogged = 1;
        nn::diag::LogVerbose(1, "hud: panel %u object chip of (%d, %d): %s of texture %d", panel->panelIndex,
                             o.cell.SignedX(), o.cell.SignedY(), what, slot);
    }
}

} // namespace Kivo::Application
