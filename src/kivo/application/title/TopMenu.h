#pragma once
// The title's top menu window and the background window under it. The top menu steps its flow
// (TopMenuFlow) each frame, hands it the frame's presses and moves its cursor; the flow's
// requests go to the screen fades, the music stream, the title movie and the title controller
// (its owner, which receives the commands). The background plays its timed start and the
// "in" of the title back.
#include "common/Types.h"
#include "kivo/application/title/TopMenuFlow.h"
#include "kivo/framework/MenuWindow.h"

namespace Kivo::Framework {
struct MenuInputState;
class MenuWindowFx;
} // namespace Kivo::Framework

namespace Kivo::Application::Title {

// The length in frames of a layout's timing animation (an animation of the window layout's
// root that carries nothing but its length); 0 without the layout or the animation.
i32 LayoutTimingFrames(const Framework::MenuWindow* window, const char* name);

class TitleBG final : public Framework::MenuWindowWrap {
public:
    static constexpr const char* LayoutName = "mn_title_bg";
    static constexpr u8 Priority = 255;

    static TitleBG* Create();
    u64 Procedure(const Framework::WindowMsg& msg) override;
    void Start(bool skip);
    void In();
    void Hide();

    // The afterimage over the title back (a child window); null without memory.
    Framework::MenuWindowFx* blurWindow = nullptr;
    i32 loopDelay = -1;
    i32 oneShotDelay = -1;
    i32 loop2Delay = -1;
    u8 shown = 0;

private:
    void CreateBlurWindow();
};

class TopMenu final : public Framework::MenuWindowWrap {
public:
    static constexpr u32 MainGroupPane = 0xF4DBDF21u;
    static constexpr u32 OpeningMovieBase = 10;
    static constexpr u32 MovieSpace = 3;
    static constexpr int LayoutId = 11; // "mn_title"
    static constexpr f32 RowHeight = 64.0f;
    // The panes of one list variant (one per entry count 3-7).
    struct Variant {
        u32 list, itemTemplate, cursor, item, extra;
    };
    static constexpr Variant Variants[5] = {
        {0xF3ACCE86u, 0x7D65264Fu, 0xE46C77F5u, 0x936B4763u, 0xE971773Fu},
        {0x0D0FD2C0u, 0xDC2AD1A4u, 0xEAB7FFC7u, 0x9DB0CF51u, 0x7715E29Cu},
        {0xAB2DE132u, 0xDB4715BDu, 0x4523801Eu, 0x3224B088u, 0x0012D20Au},
        {0xAC40252Bu, 0xD2F15996u, 0x424E4407u, 0x35497491u, 0x13792798u},
        {0xA5F66900u, 0x2B3F81C9u, 0xB236D073u, 0xC531E0E5u, 0x991B83B0u},
    };
    static constexpr u32 ListFramePane = 0x8D1DB23Bu;
    // The label image pane of each row.
    static constexpr u32 RowLabelPane = 0xF7078267u;

    TopMenu();
    ~TopMenu() override;
    // Made in the menu area with the title controller as its owner; null without memory.
    static TopMenu* Create(Framework::MenuWindow* owner);
    u64 Procedure(const Framework::WindowMsg& msg) override;
    // Before each showing (the types of TopMenuFlow::Reset).
    void Reset(u32 type);

    TopMenuFlow& Flow() { return flow_; }
    TitleBG* background = nullptr;

private:
    class Host;
    void OnInput(const Framework::MenuInputState& input);
    // The layout follows the flow: the main group while the menu is shown, the list variant of
    // the entry count with the entries' labels, the cursor frame on the cursor's row.
    void SyncLayout();

    u32 shownCount_ = 0;
    u32 shownCommands_[7] = {};
    bool listIn_ = false;

    Host* host_;
    TopMenuFlow flow_;
};

} // namespace Kivo::Application::Title
