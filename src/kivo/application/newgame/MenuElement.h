#pragma once
// The last screen of character creation: a question and a next button, six element buttons
// each shown by its deity, a name plate and a yes/no confirmation. Every step of its
// choreography is an event of its timeline that fires once a named "delay" animation of the
// layout has finished, so the layout sets all timings.
#include <vector>

#include "common/Types.h"
#include "kivo/application/newgame/MenuElementBG.h"
#include "kivo/framework/MenuWindow.h"

namespace Kivo::Framework {
class MenuDrawObject;
struct MenuInputState;
} // namespace Kivo::Framework

namespace Kivo::Application::Title {

// Who hears the timeline's events.
class MenuTimelineOwner {
public:
    virtual void OnTimelineEvent(u32 id) = 0;

protected:
    ~MenuTimelineOwner() = default;
};

class MenuTimeline : public Framework::MenuWindowWrap {
public:
    static constexpr u32 TimelinePane = 0x3A6C61ABu;
    struct Event {
        u32 id;
        const char* delayAnimation;
    };

    static MenuTimeline* Create(MenuTimelineOwner* owner);
    u64 Procedure(const Framework::WindowMsg& msg) override;

    // Starts the delay animation and queues the event behind it.
    void Add(u32 id, const char* delayAnimation);
    // Takes out every queued event of that id.
    void Remove(u32 id);
    // A named value: the frame length of the animation of that name, truncated.
    int GetValue(const char* name) const;
    void SetSpeed(const char* name, f32 speed);
    // Fires, in queue order, every event whose delay animation has ended.
    void RunEvents();

    std::vector<Event> events;
    Framework::MenuDrawObject* timelineObject = nullptr;
    MenuTimelineOwner* owner = nullptr;
};

class MenuElement : public Framework::MenuWindowWrap, public MenuTimelineOwner {
public:
    static constexpr u32 NextButton = 0xFA642904u;
    static constexpr u32 QuestionPane = 0x0D0FD2C0u;
    static constexpr u32 ElementButtons[6] = {0x0798AE3Eu, 0xEEFB0B0Bu, 0xF08DFE53u,
                                              0x1058174Du, 0xCD7931C6u, 0x531DA465u};
    static constexpr u32 ElementCursor = 0x7A08E256u;
    static constexpr u32 NamePlate = 0x9DB0CF51u;
    static constexpr u32 ConfirmParts[3] = {0x3224B088u, 0xD30FC49Eu, 0x3854745Bu};
    static constexpr u32 ConfirmButtons[2] = {0x664602FEu, 0x689D8ACCu};
    static constexpr u32 ConfirmCursorPane = 0xFF4F5344u;

    enum State : i32 { Created = 0, Asking = 1, Intro = 2, Choice = 3, Confirm = 4, Decided = 5, Done = 7 };

    static MenuElement* Create(u64 owner);

    u64 Procedure(const Framework::WindowMsg& msg) override;
    void OnTimelineEvent(u32 id) override;

    void OnNext();
    void OnElementSelect(int i);
    void OnElementDecide(int i);
    void OnConfirmSelect(int i);
    void OnConfirmDecide(int i);
    void SelectElement(int i);
    void ToConfirm();
    void SetConfirmCursor(int cursor);
    void Decide();
    void CancelConfirm(bool withAnimation);
    void HandleInput(const Framework::MenuInputState& input);
    // The pane tree's objects and callbacks (the create message does it after the layout).
    void BindPanes();

    i32 state = Created;
    i32 selection = -1;
    i32 confirmCursor = -1;
    MenuElementBG* background = nullptr;
    MenuTimeline* timeline = nullptr;
    Framework::MenuWindowRef backgroundRef, timelineRef;
    i32 godDelay = 0;
    u8 inputEnabled = 0;
    u8 firstGod = 1;
    Framework::MenuWindowFx* frontFx = nullptr;
    f32 frontBlur = 0.0f;
    f32 blurFrom = 0.0f, blurTo = 0.0f;
    i32 blurFrames = 0, blurCount = 0;

private:
    void Queue(u32 id, const char* name);
    void SetQueuedSpeed(const char* const* names, int count, f32 speed);
    void ChangeFrontBlur(f32 power, i32 frames);
    void EnableButtons(const u32* hashes, int count);
    void CloseChildren();
};

} // namespace Kivo::Application::Title
