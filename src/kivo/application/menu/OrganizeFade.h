#pragma once
// The cover over the organize screens while they change over: a fade-in takes the cover away and
// the window goes; a fade-out brings it back and the window stays until the next fade-in or a
// close. It holds the input as a modal window while it plays.
#include <vector>

#include "common/Types.h"
#include "kivo/framework/MenuWindow.h"

namespace Kivo::Framework {
class MenuDrawObject;
}

namespace Kivo::Application {

class OrganizeFade : public Framework::MenuWindowWrap {
public:
    static constexpr const char* LayoutName = "mn_organize_unit_detail";
    static constexpr int LayoutPart = 19;
    static constexpr u32 FramePane = 0x7DDBFB05u; // 1167
    static constexpr u32 CoverPane = 0x0ADCCB93u; // 1166
    enum State : i32 { Started = 0, Playing = 1, Finished = 2 };
    enum Direction : i32 { In = 0, Out = 1 };

    // A window waiting for the fade: once it ends it gets message word 0x10002 and result 1
    // (after a fade-in) or 2 (after a fade-out), and its counter is cleared.
    struct Waiter {
        u32 message = 0;
        i32 result = 0;
        i32 counter = 0;
    };

    ~OrganizeFade() override;
    u64 Procedure(const Framework::WindowMsg& msg) override;

    static OrganizeFade* Instance();
    static void Create();
    static void Show(i32 mode);
    static void Hide(i32 mode);
    // True with no fade window or once its animation has ended.
    static bool IsFinished();
    static void CloseNow();
    // `waiter` is told when the running animation ends; it must outlive the fade.
    static void Wait(Waiter* waiter);

    Framework::MenuDrawObject* frame = nullptr;
    Framework::MenuDrawObject* current = nullptr;
    Framework::MenuDrawObject* cover = nullptr;
    i32 state = Finished;
    i32 direction = In;
    i32 mode = 0;
    std::vector<Waiter*> waiting;

private:
    static OrganizeFade* Make();
    void Start(i32 dir, i32 value);
    void OnCreate();
    void Step();
    u8 removing = 0;
};

} // namespace Kivo::Application
