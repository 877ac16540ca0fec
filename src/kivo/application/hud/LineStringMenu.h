#pragma once
// The battle's one-line banner: a line of text with an optional icon, shown for a number of
// frames and then closed by itself. One instance, made by the battle HUD set-up; the battle
// flow re-opens it with each new line.
#include "common/Types.h"
#include "kivo/application/data/ITEM_ID.h"
#include "kivo/framework/MenuWindow.h"

namespace Kivo::Application {

struct LineBannerRequest {
    const char* text = nullptr;
    const char* icon = nullptr; // texture name; null or unknown: no icon
    i32 duration = 0;           // frames
};

// Where the banner's panes go for a laid-out text width: the icon's share of the row (its
// width + 5 when shown, else 0), the background's width, and the left edges of the icon and
// the text within a row centred on `centre`.
struct LineBannerPlacement {
    f32 iconShare = 0, backgroundWidth = 0, iconX = 0, textX = 0;
};
LineBannerPlacement PlaceLineBanner(f32 textWidth, f32 iconWidth, bool iconShown, f32 margin, f32 centre);

class LineStringMenu : public Kivo::Framework::MenuWindowWrap {
public:
    // Pane-name hashes of layout 8 of "mn_bt_main".
    static constexpr u32 PaneText = 0xEEFB0B0Bu;
    static constexpr u32 PaneIcon = 0x02CD7FD7u;
    static constexpr u32 PaneBackground = 0xBF557B10u;
    static constexpr u32 PaneMargin = 0x325A1B21u;
    static constexpr u32 LayoutPart = 8;

    ~LineStringMenu() override;
    u64 Procedure(const Kivo::Framework::WindowMsg& msg) override;

    f32 savedRect[4] = {};
    i32 remaining = 0;
    u8 shown = 0;
    f32 centre = 0; // of the background as laid out

private:
    void Create();
    void Show(const LineBannerRequest& request);
    void Tick();
};

// Made once by the battle HUD set-up (again after a destroy); the instance or null.
LineStringMenu* CreateLineBanner();
void DestroyLineBanner();
LineStringMenu* GetLineBanner();

// Hides the action header, hides the banner at once, then opens it with the line (a null text
// only leaves the banner closed).
void ShowLineBanner(const LineBannerRequest& request);
void HideLineBanner();
void CloseLineBanner();
// The action-name lines an action shows while it is played, one after the other; none while
// the option is off (an open action header goes then).
void ShowActionNameBanner(const ACTION_REF& action);

} // namespace Kivo::Application
