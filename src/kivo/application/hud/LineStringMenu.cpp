#include "kivo/application/hud/HudLayerRoot.h"
#include "kivo/application/hud/LineStringMenu.h"

#include "kivo/application/battle/BattleManager.h"
#include "kivo/application/battlemenu/BattleActionHeader.h"
#include "kivo/application/core/SystemSaveData.h"
#include "kivo/application/data/BATTLE_DATA_MANAGER.h"
#include "kivo/application/menu/MenuIconNames.h"
#include "kivo/framework/MenuDrawObject.h"
#include "kivo/framework/MenuDrawObjectText.h"
#include "kivo/framework/MenuLayer.h"
#include "kivo/framework/MenuResourceManager.h"
#include "nn/diag/Log.h"

namespace Kivo::Application {

using Kivo::Framework::MenuDrawObject;
using Kivo::Framework::MenuWindow;
namespace Id = Kivo::Framework::WindowMsgId;
namespace Flags = Kivo::Framework::MenuWindowFlags;

namespace {

constexpr const char* LayoutName = "mn_bt_main";
constexpr f32 IconGap = 5.0f;
// While the battle runs at double speed a banner's time runs by this constant's steps.
constexpr i64 DoubleSpeedStepConstant = 193;
constexpr int ActionHeaderOption = 18;
constexpr i32 ActionLineFrames = 256;

LineStringMenu* g_banner = nullptr;

} // namespace

LineStringMenu::~LineStringMenu() {
    if (g_banner == this) g_banner = nullptr;
}

LineBannerPlacement PlaceLineBanner(f32 textWidth, f32 iconWidth, bool iconShown, f32 margin, f32 centre) {
    LineBannerPlacement p;
    p.iconShare = iconShown ? iconWidth + IconGap : 0.0f;
    p.backgroundWidth = p.iconShare + textWidth + 2.0f * margin;
    // The icon and the text make one row centred on the banner; the host's panes are placed by
    // their left edge.
    p.iconX = centre - (p.iconShare + textWidth) / 2.0f;
    p.textX = p.iconX + p.iconShare;
    return p;
}

void LineStringMenu::Create() {
    if (!LoadLayout(Kivo::Framework::GetLayoutIdByName(LayoutName), LayoutPart))
        nn::diag::LogVerbose(0, "hud: no part %u of %s; the line banner runs without its panes", LayoutPart,
                             LayoutName);
    flags |= Flags::StopWhenClosed;
    MenuWindow::SetInputEnable(this, false);
    savedRect[0] = x, savedRect[1] = y, savedRect[2] = width, savedRect[3] = height;
    // The row is centred where the layout centres the background.
    const MenuDrawObject* background = FindDrawObject(PaneBackground);
    centre = static_cast<f32>(background->GetPositionX()) + background->w / 2.0f;
    shown = 0;
}

void LineStringMenu::Show(const LineBannerRequest& r) {
    MenuDrawObject* icon = FindDrawObject(PaneIcon);
    auto* image = dynamic_cast<Kivo::Framework::MenuImageDrawObject*>(icon);
    const i32 texture = r.icon != nullptr && r.icon[0] != '\0' ? FindIconTextureId(r.icon) : -1;
    const bool iconShown = texture != -1 && image != nullptr;
    if (iconShown) image->SetTextureId(texture);
    icon->SetVisible(iconShown, true);

    // The window's own rectangle; its layout root keeps the place the layout gave it.
    x = savedRect[0], y = savedRect[1], width = savedRect[2], height = savedRect[3];
    MenuDrawObject* text = FindDrawObject(PaneText);
    Kivo::Framework::SetDrawObjectText(text, r.text);
    const f32 textWidth = Kivo::Framework::GetDrawObjectTextWidth(text);
    text->SetWidth(textWidth);

    MenuDrawObject* background = FindDrawObject(PaneBackground);
    const f32 margin = static_cast<f32>(FindDrawObject(PaneMargin)->GetPositionX());
    const LineBannerPlacement p = PlaceLineBanner(textWidth, iconShown ? icon->w : 0.0f, iconShown, margin, centre);
    background->SetWidth(p.backgroundWidth);
    background->SetPosition(centre - p.backgroundWidth / 2.0f, static_cast<f32>(background->GetPositionY()));
    text->SetPosition(p.textX, static_cast<f32>(text->GetPositionY()));
    icon->SetPosition(p.iconX, static_cast<f32>(icon->GetPositionY()));

    remaining = r.duration;
    shown = 1;
    nn::diag::LogVerbose(1, "hud: line banner \"%s\" (icon %s, %d frames, %.0f wide)", r.text != nullptr ? r.text : "",
                         iconShown ? r.icon : "none", r.duration, static_cast<double>(p.backgroundWidth));
}

void LineStringMenu::Tick() {
    if ((flags & Flags::Active) == 0) return;
    if (remaining > 0) {
        i32 step = 1;
        if (g_battleManager.speedApplied != 0) step = g_battleDataManager.Constant(DoubleSpeedStepConstant);
        remaining -= step > 0 ? step : 1;
    }
    if (remaining <= 0) MenuWindow::SoftClose(this, false);
}

u64 LineStringMenu::Procedure(const Kivo::Framework::WindowMsg& msg) {
    switch (msg.id) {
    case Id::Create:
        Create();
        break;
    case Id::OpenStarted:
        if (msg.param1 != 0) Show(*reinterpret_cast<const LineBannerRequest*>(msg.param1));
        break;
    case Id::Update:
        Tick();
        break;
    case Id::CloseStarted:
        shown = 0;
        break;
    default:
        break;
    }
    return 0;
}

LineStringMenu* CreateLineBanner() {
    if (g_banner != nullptr) return g_banner;
    LineStringMenu* w = Kivo::Framework::NewMenuWindow<LineStringMenu>();
    if (w == nullptr) return nullptr;
    w->Open(0, nullptr);
    w->flags |= Flags::FromFactory;
    g_banner = w;
    return w;
}

void DestroyLineBanner() {
    LineStringMenu* w = g_banner;
    if (w == nullptr) return;
    g_banner = nullptr;
    MenuWindow::Destroy(w);
}

LineStringMenu* GetLineBanner() {
    return g_banner;
}

void HideLineBanner() {
    if (g_banner != nullptr) MenuWindow::Hide(g_banner, false);
}

void CloseLineBanner() {
    if (g_banner != nullptr) MenuWindow::SoftClose(g_banner, false);
}

void ShowLineBanner(const LineBannerRequest& request) {
    if (const BattleActionHeader* h = GetBattleActionHeader(); h != nullptr && h->shown != 0) HideBattleActionHeader();
    LineStringMenu* w = g_banner;
    if (w == nullptr) return;
    MenuWindow::Hide(w, false);
    if (request.text == nullptr) {
        MenuWindow::SetEnable(w, false);
        return;
    }
    const Kivo::Framework::MenuWindowArg arg{0, reinterpret_cast<u64>(&request), 0};
    if (MenuWindow* root = HudLayerRoot(); root != nullptr) MenuWindow::Open(root, w, &arg);
}

void ShowActionNameBanner(const ACTION_REF& action) {
    const SystemSaveData* system = g_systemSaveData;
    if (system == nullptr || system->options.bytes[ActionHeaderOption] == 0) {
        if (const BattleActionHeader* h = GetBattleActionHeader(); h != nullptr && h->shown != 0)
            HideBattleActionHeader();
        return;
    }
    if (action.kind == 2) {
        // A weapon's strike names the weapon with its item icon.
        const char* name = GetItemName(static_cast<ITEM_ID>(action.id), false, false);
        const char* icon = GetItemIconNameForId(action.id);
        nn::diag::LogVerbose(1, "battle: action header \"%s\" with icon %s", name != nullptr ? name : "",
                             icon != nullptr ? icon : "none");
        ShowLineBanner(LineBannerRequest{name, icon, ActionLineFrames});
        return;
    }
    const ActionHeaderRecord record{action.kind, action.id, action.parameter, action.derived};
    bool posted = false;
    struct Posting {
        bool* posted;
    } posting{&posted};
    ForEachActionHeaderLine(
        record,
        [](const char* text, const char* icon, void* context) {
            *static_cast<Posting*>(context)->posted = true;
            nn::diag::LogVerbose(1, "battle: action header \"%s\" with icon %s", text != nullptr ? text : "",
                                 icon != nullptr ? icon : "none");
            ShowLineBanner(LineBannerRequest{text, icon, ActionLineFrames});
        },
        &posting);
    // An action without a header line closes the banner.
    if (!posted) ShowLineBanner(LineBannerRequest{});
}

} // namespace Kivo::Application
