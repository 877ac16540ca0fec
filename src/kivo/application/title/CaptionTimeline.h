#pragma once
// The two timelines of a caption sequence, stepped on the movie's clock (1/60 s frames). The
// layout-driven one fires text and pane-animation events through the "mn_opmovie" layout; the
// window one schedules text and window in/out events for the "mn_movie" caption window. What
// an event does to panes goes through the caption window's sink.
#include <map>
#include <string>
#include <vector>

#include "kivo/application/title/CaptionData.h"

namespace Kivo::Application::TextSeq {

class CaptionSink {
public:
    virtual ~CaptionSink() = default;
    // Layout-driven form: the text of `label` into the text pane named `pane` (lower case).
    virtual void SetPaneText(const std::string& pane, const char* label) = 0;
    virtual void ShowPane(const std::string& pane) = 0;
    virtual void HidePane(const std::string& pane) = 0;
    virtual void StartPaneAnim(const std::string& pane, const std::string& anim) = 0;
    // The animated visibility value of the pane (hidden again once it is 0 or less).
    virtual f32 PaneVisibility(const std::string& pane) = 0;
    // Advances the layout by exactly one frame.
    virtual void StepLayout() = 0;
    // Window form.
    virtual void ShowCaptionText(const char* label) = 0;
    virtual void CaptionWindowIn() = 0;
    virtual void CaptionWindowOut() = 0;
};

class Timeline {
public:
    virtual ~Timeline() = default;
    virtual void Setup() = 0;
    virtual void Start() = 0;
    virtual void Update(i32 ownerFrame) = 0;
};

class LytTimeline final : public Timeline {
public:
    static constexpr u32 MaxEvents = 512;
    enum Kind : i32 { PaneAnim = 0, Text = 1 };
    struct Event {
        i32 kind = 0;
        u32 frame = 0;
        u32 stringA = 0;
        u32 stringB = 0;
    };
    enum PaneState : i32 { Hidden = 0, Shown = 1, Leaving = 2 };

    // `panes` are the lower-case names of the caption panes under the layout's first pane.
    LytTimeline(const CaptionData& data, CaptionSink& sink, std::vector<std::string> panes);
    void Setup() override;
    void Start() override {}
    void Update(i32 ownerFrame) override;

    i32 currentFrame = 0;
    u32 nextEvent = 0;
    u32 eventCount = 0;
    Event events[MaxEvents] = {};
    std::map<std::string, i32> panes;

private:
    void Fire(const Event& e);
    std::string NameOf(u32 string) const;

    const CaptionData& data_;
    CaptionSink& sink_;
    std::vector<std::string> paneNames_;
};

class ObjTimeline final : public Timeline {
public:
    static constexpr u32 SlotCount = 512;
    struct Slot {
        i32 type = -1;
        u32 frame = 0xFFFFFFFFu;
        const char* text = nullptr;
    };

    ObjTimeline(const CaptionData& data, CaptionSink& sink);
    void Setup() override;
    void Start() override { loadPending = 1; }
    void Update(i32 ownerFrame) override;

    u8 loadPending = 0;
    i32 nextRecord = 0;
    Slot slots[SlotCount];

private:
    const CaptionData& data_;
    CaptionSink& sink_;
};

} // namespace Kivo::Application::TextSeq
