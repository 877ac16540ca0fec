#include "kivo/application/battlemenu/BattleActionHeader.h"

#include <cstdio>
#include <cstring>

#include "kivo/application/battle/UnitQueries.h"
#include "kivo/application/battlemenu/BattleCommandRequest.h"
#include "kivo/application/battlemenu/CommandListEntry.h"
#include "kivo/application/data/BATTLE_DATA_MANAGER.h"
#include "kivo/application/data/ITEM_ID.h"
#include "kivo/application/hud/HudLayerRoot.h"
#include "kivo/application/menu/MenuIconNames.h"
#include "kivo/framework/MenuCursor.h"
#include "kivo/framework/MenuDrawObject.h"
#include "kivo/framework/MenuDrawObjectText.h"
#include "kivo/framework/MenuInputState.h"
#include "kivo/framework/MenuLayer.h"
#include "kivo/framework/MenuResourceManager.h"
#include "ks/lyt/ButtonPane.h"
#include "ks/lyt/Pane.h"
#include "ks/lyt/ResourceManager.h"
#include "nn/diag/Log.h"

namespace Kivo::Application {

using Kivo::Framework::MenuDrawObject;
using Kivo::Framework::MenuWindow;
using Kivo::Framework::WindowMsg;
namespace Id = Kivo::Framework::WindowMsgId;

i32 BattleActionHeader::s_inputArmed = -1;

namespace {

constexpr const char* LayoutName = "mn_battle_action_header";
constexpr u8 HeaderPriority = 90;
constexpr u32 ActionCategoryByte = 2;
constexpr u32 ActionIconCategoryByte = 172;
constexpr u32 ActionIconNumberWord = 170;
constexpr u8 SkillCategory = 18;
constexpr u8 FinishingFirst = 22, FinishingLast = 43;
constexpr u32 SkillLinkKindByte = 2;
constexpr u32 SkillLinkActionWord = 4;
constexpr u8 SkillLinkOfAction = 4;
constexpr u32 SkillLinkItemByte = 96;
constexpr u32 SkillLinkStatusIconByte = 100;
constexpr u32 ItemSkillLinkByte = 71;
constexpr u32 ItemSkillLinkWord = 136;

BattleActionHeader* g_header = nullptr;

DataRow ActionRowOf(u16 id) {
    return g_battleDataManager.Table(GameDataWord::actionTable).RowOrFirst(id);
}

DataTable SkillLinks() {
    return g_battleDataManager.Entry(SkillTableEntry);
}

u8 ActionCategory(u16 id) {
    return ActionRowOf(id).U8(ActionCategoryByte);
}

bool IsFinishingCategory(u8 c) {
    return c >= FinishingFirst && c <= FinishingLast;
}

// The first skill-link row above 0 that names the action.
i32 SkillLinkOfActionId(u16 action) {
    const DataTable t = SkillLinks();
    for (u32 i = 1; i < static_cast<u32>(t.Count()); ++i) {
        const DataRow r = t.Row(i);
        if (r.U8(SkillLinkKindByte) == SkillLinkOfAction && r.U16(SkillLinkActionWord) == action)
            return static_cast<i32>(i);
    }
    return -1;
}

const char* SkillLinkName(u32 row) {
    return GetBattleTextByIndex(SkillLinks().RowOrFirst(row).U16(SkillColumn::TextRow) +
                                static_cast<i32>(SkillTextRowBase));
}

bool TextureKnown(const char* name) {
    return BATTLE_DATA_MANAGER::ResourceNameExists(name);
}

char g_statusIconName[32];

} // namespace

// "icon_spell", "icon_skill" or "icon_finishblow" by the action's icon category; null for others.
const char* GetActionIconName(u16 action) {
    const DataRow r = ActionRowOf(action);
    const u16 number = r.U16(ActionIconNumberWord);
    switch (r.U8(ActionIconCategoryByte)) {
    case 1:
        return GetSpellIconName(number);
    case 2:
        return GetSkillIconName(number);
    case 3:
        return GetFinishBlowIconName(number);
    default:
        return nullptr;
    }
}

BattleActionHeader::BattleActionHeader() {
    buttonEnabled = 1;
}

BattleActionHeader::~BattleActionHeader() {
    if (g_header == this) g_header = nullptr;
    dismissed = 0;
    shown = 0;
    hover = 0;
}

void BattleActionHeader::Create() {
    if (!LoadLayout(Kivo::Framework::GetLayoutIdByName(LayoutName), 0))
        nn::diag::LogVerbose(0, "battle menu: no layout %s; the action header runs without its panes", LayoutName);
    SetPriority(HeaderPriority);
    // Input off until an open: the input bit, the layout's root pane and its first child.
    flags &= ~Kivo::Framework::MenuWindowFlags::Enabled;
    if (drawObjects != nullptr) drawObjects->SetEnabled(false);
}

void BattleActionHeader::Input() {
    if (s_inputArmed != 1) return;
    const Kivo::Framework::MenuInputState& in = *Kivo::Framework::GetMenuInputState();
    if (in.decideKind == 2 || in.decideKind == 3) dismissed = 1;
    if ((in.pointer.release & Kivo::Framework::PointerButton::Left) != 0 && !IsMenuCursorActive()) {
        MenuDrawObject* button = FindDrawObject(PaneButton);
        ks::lyt::PaneBase* pane = button->pane;
        if (pane != nullptr && pane->getParam() != nullptr &&
            pane->getParam()->getType() == ks::lyt::PaneType::Button &&
            static_cast<ks::lyt::ButtonPane*>(pane)->getButtonState() == ks::lyt::ButtonPressed)
            dismissed = 1;
    }
    if (buttonEnabled == 0) dismissed = 0;
}

u64 BattleActionHeader::Procedure(const WindowMsg& msg) {
    switch (msg.id) {
    case Id::Create:
        Create();
        break;
    case Id::OpenStarted:
        dismissed = 0;
        flags |= Kivo::Framework::MenuWindowFlags::Enabled;
        if (drawObjects != nullptr) drawObjects->SetEnabled(true);
        Kivo::Framework::PushMenuFocus(Kivo::Framework::CurrentFocusStack(), this);
        s_inputArmed = 1;
        break;
    case Id::CloseStarted:
        Kivo::Framework::PopMenuFocus(Kivo::Framework::CurrentFocusStack(), this);
        break;
    case Id::Update: {
        // The hover follows the button pane's look.
        MenuDrawObject* button = FindDrawObject(PaneButton);
        ks::lyt::PaneBase* pane = button->pane;
        hover = pane != nullptr && pane->getParam() != nullptr &&
                        pane->getParam()->getType() == ks::lyt::PaneType::Button &&
                        static_cast<ks::lyt::ButtonPane*>(pane)->getButtonState() == ks::lyt::ButtonHover
                    ? 1
                    : 0;
        break;
    }
    case Id::Input:
        Input();
        break;
    default:
        break;
    }
    return 0;
}

void BattleActionHeader::Show(const char* text, const char* icon, bool remember, bool enableButton) {
    s_inputArmed = 0;
    const bool wasOpen = (flags & Kivo::Framework::MenuWindowFlags::Open) != 0 &&
                         transition.state == Kivo::Framework::MenuWindowAnim::Opened;
    if (MenuWindow* root = HudLayerRoot(); root != nullptr) MenuWindow::Open(root, this, nullptr);
    // Re-labelled while it stays open: no new open starts, so it is armed again here.
    if (wasOpen) s_inputArmed = 1;
    dismissed = 0;
    shown = 1;
    if (remember) {
        rememberedText = text;
        std::snprintf(rememberedIcon, sizeof rememberedIcon, "%s", icon != nullptr ? icon : "");
    }
    MenuDrawObject* name = FindDrawObject(PaneName);
    Kivo::Framework::SetDrawObjectText(name, text != nullptr ? text : "");
    MenuDrawObject* image = FindDrawObject(PaneIcon);
    MenuDrawObject* frame = FindDrawObject(PaneIconFrame);
    const i32 texture = icon != nullptr && icon[0] != '\0' ? FindIconTextureId(icon) : -1;
    auto* imageObject = dynamic_cast<Kivo::Framework::MenuImageDrawObject*>(image);
    if (texture != -1 && imageObject != nullptr) {
        imageObject->SetTextureId(texture);
        image->SetVisible(true, true);
        frame->SetVisible(true, true);
    } else {
        image->SetVisible(false, true);
        frame->SetVisible(false, true);
        name->SetPosition(static_cast<f32>(FindDrawObject(PaneTextStart)->GetPositionX()),
                          static_cast<f32>(name->GetPositionY()));
    }
    MenuDrawObject* left = FindDrawObject(PaneLeft);
    MenuDrawObject* end = FindDrawObject(PaneEnd);
    const f32 width = Kivo::Framework::GetDrawObjectDrawnTextWidth(name);
    end->SetPosition(static_cast<f32>(left->GetPositionX()) + width + static_cast<f32>(TextBoxMargin),
                     static_cast<f32>(end->GetPositionY()));
    buttonEnabled = enableButton ? 1 : 0;
    FindDrawObject(PaneButton)->SetVisible(enableButton, true);
}

void ForEachActionHeaderLine(const ActionHeaderRecord& r, ActionHeaderLineSink show, void* context) {
    switch (r.kind) {
    case 3: {
        const char* text = GetActionNameText(r.action);
        const char* icon = nullptr;
        if (IsFinishingCategory(ActionCategory(r.action))) {
            icon = GetFinishBlowIconName(r.first);
        } else {
            const i32 link = ActionCategory(r.first) == SkillCategory && ActionCategory(r.action) == SkillCategory
                                 ? SkillLinkOfActionId(r.action)
                                 : -1;
            icon = link > 0 ? GetSkillIconName(static_cast<u32>(link)) : GetSpellIconName(r.action);
        }
        show(text, icon, context);
        return;
    }
    case 4:
        show(GetActionNameText(r.action),
             IsFinishingCategory(ActionCategory(r.action)) ? GetFinishBlowIconName(r.first) : GetSkillIconName(r.first),
             context);
        return;
    case 5:
        break;
    default:
        return;
    }
    if (r.first >= 1000 && r.first <= 1999) {
        show(GetItemName(static_cast<ITEM_ID>(r.first), false, false), GetItemIconNameForId(r.first), context);
        return;
    }
    const DataRow item = GetItemRecord(static_cast<ITEM_ID>(r.first));
    if (const u8 link = item.U8(ItemSkillLinkByte); link != 0)
        show(SkillLinkName(link), GetSkillIconName(link), context);
    if (const u16 link = item.U16(ItemSkillLinkWord); link != 0) {
        const DataRow row = SkillLinks().RowOrFirst(link);
        if (row.U8(SkillLinkItemByte) != 0) {
            show(GetItemName(static_cast<ITEM_ID>(r.second), false, false), GetItemIconNameForId(r.second), context);
        } else if (const u8 status = row.U8(SkillLinkStatusIconByte); status != 0) {
            std::snprintf(g_statusIconName, sizeof g_statusIconName, "st_icon01_%04d_00", static_cast<int>(status));
            show(SkillLinkName(link), g_statusIconName, context);
        } else {
            show(SkillLinkName(link), GetSkillIconName(link), context);
        }
    }
    const u16 action = static_cast<u16>(GetItemValue68(static_cast<ITEM_ID>(r.first)) & 0xFFFF);
    if (action == 0) return;
    const char* icon = GetActionIconName(action);
    if (icon != nullptr && TextureKnown(icon))
        show(GetActionNameText(action), icon, context);
    else
        show(GetActionNameText(action), GetItemIconNameForId(r.second), context);
}

void BattleActionHeader::ShowForAction(const ActionHeaderRecord& r, bool buttonEnabled) {
    if (g_battleLogState == 1) return;
    ForEachActionHeaderLine(
        r,
        [](const char* text, const char* icon, void* enabled) {
            ShowBattleActionHeader(text, icon, true, *static_cast<bool*>(enabled));
        },
        &buttonEnabled);
}

void ShowBattleActionHeader(const char* text, const char* icon, bool remember, bool buttonEnabled) {
    if (g_battleLogState == 1) return;
    if (g_header == nullptr) {
        BattleActionHeader* w = Kivo::Framework::NewMenuWindow<BattleActionHeader>();
        if (w == nullptr) return;
        w->Initialize(0, &Kivo::Framework::MenuWindowWrap::DefaultProcedure, nullptr);
        w->flags |= Kivo::Framework::MenuWindowFlags::FromFactory;
        g_header = w;
    }
    g_header->Show(text, icon, remember, buttonEnabled);
}

void HideBattleActionHeader() {
    BattleActionHeader::s_inputArmed = -1;
    BattleActionHeader* w = g_header;
    if (w == nullptr || w->shown == 0) return;
    w->shown = 0;
    w->hover = 0;
    MenuWindow::SoftClose(w, false);
}

void DestroyBattleActionHeader() {
    BattleActionHeader* w = g_header;
    if (w == nullptr) return;
    g_header = nullptr;
    MenuWindow::Destroy(w);
}

const char* GetBattleActionHeaderText() {
    return g_header != nullptr ? g_header->rememberedText : nullptr;
}

const char* GetBattleActionHeaderIcon() {
    return g_header != nullptr ? g_header->rememberedIcon : nullptr;
}

BattleActionHeader* GetBattleActionHeader() {
    return g_header;
}

bool IsBattleActionHeaderDismissed() {
    return g_header != nullptr && g_header->shown != 0 && g_header->dismissed != 0;
}

} // namespace Kivo::Application
