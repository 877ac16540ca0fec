#pragma once
// A caption sequence: one movie full screen with timed captions over it. The window loads the
// caption data, picks the sequence, chooses the layout-driven or the window timeline, plays the
// movie, steps the timeline on the movie's clock, offers the pause menu (which can skip) and
// closes itself once the movie has stopped. At most one exists; others wait until it is gone.
#include <memory>

#include "common/Types.h"
#include "kivo/application/title/CaptionData.h"
#include "kivo/application/title/PauseWindow.h"
#include "kivo/framework/MenuWindow.h"

namespace Kivo::Platform {
class FileDesc;
}

namespace Kivo::Application::TextSeq {

class Timeline;
class CaptionSink;

class TextSeqCaption final : public Framework::MenuWindowWrap {
public:
    enum State : i32 {
        Idle = 0,
        WaitSound = 1,
        Loading = 2,
        Starting = 3,
        Playing = 4,
        Skipping = 5,
        Stopping = 6,
        Closed = 7,
    };
    static constexpr u32 SkipFadeFrames = 30;
    static constexpr u32 SkipAudioFadeMs = 500;

    TextSeqCaption();
    ~TextSeqCaption() override;
    static TextSeqCaption* Create(u64 owner = 0);
    // The open caption window, null when none.
    static TextSeqCaption* Get();

    u64 Procedure(const Framework::WindowMsg& msg) override;
    // Starts a run of caption number `caption` with its data in memory area `space`.
    void Reset(u32 space, i16 caption);
    // The skip of a press during the attract or of the pause menu's entry.
    void Skip();

    i32 state = Idle;
    u16 movieNumber = 0;
    i32 frame = 0;
    u8 attract = 0;
    PauseWindow* pauseWindow = nullptr;
    PauseCallbacks callbacks;
    i32 sequenceNumber = 0;
    u32 space = 0;
    u8 runQueuedCallbackAtEnd = 0;
    u8 secondState = 0;
    CaptionData data;
    std::unique_ptr<Timeline> timeline;
    std::unique_ptr<CaptionSink> sink;

private:
    void OnCreate();
    void Step();
    void FrameStep();
    void OnInput(const Framework::MenuInputState& input);
    void DataArrived();
    void Finish();
    bool LoadEnded();

    Kivo::Platform::FileDesc* request_ = nullptr;
    void* blob_ = nullptr;
    u64 blobSize_ = 0;
    bool loadFailed_ = false;
};

// Set while a caption runs: the game reports user activity each frame so that the console's
// inactivity countdown keeps restarting during a movie.
inline u8 g_captionBusy = 0;

} // namespace Kivo::Application::TextSeq

namespace Kivo::Application::Title {

// Opens caption `caption` (nothing while a caption window exists); `runQueuedCallbackAtEnd` is
// kept for the window's end.
void OpenCaption(u32 space, i16 caption, bool runQueuedCallbackAtEnd);
// The open caption skips at any press (the title's attract).
void MarkCaptionDemo();

} // namespace Kivo::Application::Title
