#include "kivo/application/title/CaptionTimeline.h"

namespace Kivo::Application::TextSeq {

LytTimeline::LytTimeline(const CaptionData& data, CaptionSink& sink, std::vector<std::string> paneNames)
    : data_(data), sink_(sink), paneNames_(std::move(paneNames)) {}

std::string LytTimeline::NameOf(u32 string) const {
    const char* s = data_.String(string);
    return s != nullptr ? CaptionData::MakeSeqName(s) : std::string();
}

void LytTimeline::Setup() {
    currentFrame = 0;
    nextEvent = eventCount = 0;
    u32 previous = 0;
    for (i32 i = 0; i < data_.RecordCount(); ++i) {
        const CaptionRecord r = data_.Record(i);
        if (r.type != CaptionText && r.type != CaptionPaneAnim) continue;
        const u32 frame = r.frame != 0 ? static_cast<u32>(static_cast<i32>(r.frame)) : previous;
        previous = frame;
        if (eventCount == MaxEvents) break; // no room: the rest of the sequence is dropped
        Event& e = events[eventCount++];
        e.kind = r.type == CaptionText ? Text : PaneAnim;
        e.frame = frame;
        e.stringA = r.stringA;
        e.stringB = r.stringB;
        if (e.kind == Text) sink_.SetPaneText(NameOf(e.stringA), data_.String(e.stringB));
    }
    panes.clear();
    for (const std::string& name : paneNames_) {
        sink_.HidePane(name);
        panes.emplace(name, Hidden);
    }
}

void LytTimeline::Fire(const Event& e) {
    if (e.kind == Text) {
        sink_.SetPaneText(NameOf(e.stringA), data_.String(e.stringB));
        return;
    }
    const auto pane = panes.find(NameOf(e.stringA));
    if (pane == panes.end()) return;
    if (pane->second == Hidden) {
        sink_.ShowPane(pane->first);
        pane->second = Shown;
    } else {
        pane->second = Leaving;
    }
    sink_.StartPaneAnim(pane->first, NameOf(e.stringB));
}

void LytTimeline::Update(i32 ownerFrame) {
    i32 d = ownerFrame - currentFrame;
    // A jump of two frames is taken as one: the movie clock wobbles by a frame now and then.
    if (d == 2) d = 1;
    for (i32 step = 0; step < d; ++step) {
        ++currentFrame;
        while (nextEvent < eventCount && events[nextEvent].frame <= static_cast<u32>(currentFrame))
            Fire(events[nextEvent++]);
        sink_.StepLayout();
    }
    for (auto& [name, state] : panes)
        if (state == Leaving && sink_.PaneVisibility(name) <= 0.0f) {
            sink_.HidePane(name);
            state = Hidden;
        }
}

ObjTimeline::ObjTimeline(const CaptionData& data, CaptionSink& sink) : data_(data), sink_(sink) {}

void ObjTimeline::Setup() {
    for (Slot& s : slots)
        s = Slot();
    nextRecord = 0;
    loadPending = 0;
    // The last text of the sequence is set first, as the caption's initial text.
    const char* last = nullptr;
    for (i32 i = 0; i < data_.RecordCount(); ++i) {
        const CaptionRecord r = data_.Record(i);
        if (r.type == CaptionText) last = data_.String(r.stringA);
    }
    if (last != nullptr) sink_.ShowCaptionText(last);
}

void ObjTimeline::Update(i32 ownerFrame) {
    if (loadPending) {
        loadPending = 0;
        for (; nextRecord < data_.RecordCount(); ++nextRecord) {
            const CaptionRecord r = data_.Record(nextRecord);
            if (r.type != CaptionText && r.type != CaptionWindowOut && r.type != CaptionWindowIn) continue;
            for (Slot& s : slots)
                if (s.type == -1) {
                    s.type = r.type;
                    s.frame = static_cast<u32>(static_cast<i32>(r.frame));
                    s.text = r.type == CaptionText ? data_.String(r.stringA) : nullptr;
                    break;
                }
        }
    }
    // Unsigned: a negative frame never fires.
    const u32 now = static_cast<u32>(ownerFrame);
    for (Slot& s : slots) {
        if (s.type == -1 || s.frame >= now) continue;
        const Slot fired = s;
        s = Slot();
        switch (fired.type) {
        case CaptionWindowIn:
            sink_.CaptionWindowIn();
            break;
        case CaptionWindowOut:
            sink_.CaptionWindowOut();
            break;
        default:
            sink_.ShowCaptionText(fired.text);
            break;
        }
    }
}

} // namespace Kivo::Application::TextSeq
