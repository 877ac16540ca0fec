#pragma once
// The full-screen pages (logos and notices) shown before the first title of a run. The title
// controller shows it without a fade and waits for state 9. On a first start of the game some
// languages get a notice and the options window after the last page.
#include "common/Types.h"
#include "kivo/framework/MenuWindow.h"

namespace Kivo::Application {

// The platform's request to skip the advertise pages (the host's --skip-advertise).
bool IsAdvertiseSkipRequested();
void SetAdvertiseSkipRequested(bool skip);

class MenuAdvertise final : public Framework::MenuWindowWrap {
public:
    static constexpr const char* LayoutName = "mn_advertise";
    static constexpr u8 Finished = 9;
    static constexpr i8 LastPage = 5;
    static constexpr int FadeChannel = 2;
    static constexpr u32 PageGroupPane = 0x6DD28E9Bu, LastPageGroupPane = 0x6ABF4A82u;
    static constexpr u32 PagePanes[5] = {0x50DB2C9Du, 0x27DC1C0Bu, 0x752DF76Cu, 0x022AC7FAu, 0x7BF67F5Eu};
    static constexpr u32 LastPageShownPane = 0x72403375u;
    static constexpr u32 LastPageHiddenPanes[3] = {0x9B239640u, 0x054703E3u, 0x9C4E5259u};
    static constexpr i32 NoticeText = 2086, NoticeYesText = 6001, NoticeNoText = 6002;

    // Made in the menu area, not yet shown; null without memory.
    static MenuAdvertise* Create();
    u64 Procedure(const Framework::WindowMsg& msg) override;
    void NextPage();

    u8 state = 0;
    i8 page = 0;
    i32 counter = 0;
    i32 fadeFrames = 0;
    i32 skipInterval = 0;
    i32 advertiseFrames = 0;
    i32 logoFrames = 0;
    i16 noticeResult = -1;
    i16 pageFrames[6] = {};

private:
    void OnCreate();
    void OnShow();
    void OnUpdate();
    void StepPages();
    void OnInput();
    void ShowPage();
    void ShowLastPage();
    bool OpenFirstStartNotice();
};

} // namespace Kivo::Application
