#pragma once
// The credits' background: up to 32 timed still images streamed from file 2750 (index = scene)
// into a fixed set of buffers, each panning and zooming from a start window of the image to an
// end window and cross-fading into the next. Scenes 0 and 1 are black. BGWindow draws what the
// driver shows.
#include <climits>
#include <memory>

#include "common/Types.h"
#include "kivo/application/texture/MenuDynamicTexture.h"
#include "kivo/framework/MenuWindow.h"

namespace Kivo::Platform {
class FileDesc;
}
namespace Ov::Graphics {
class CommandContext;
class Texture;
} // namespace Ov::Graphics

namespace Kivo::Application::TextSeq {

class CreditData;
struct CreditBackground;

struct BGStep {
    i32 duration = 0; // frames before the next image fades in; INT_MAX: until the roll starts it
    i32 one = 1;
    u16 zero = 0;
    u16 scene = 0;         // 0 and 1: no image
    i16 startRect[4] = {}; // x0, y0, x1, y1 in image pixels
    i16 endRect[4] = {};
    i32 pan = 0;
    i32 fade = 0;
    u8 hold = 0; // the image never completes its hand-over
};

class BGSeqDriver {
public:
    static constexpr u16 FileId = 2750;
    static constexpr u32 MaxSteps = 32;
    static constexpr u32 CreditBufferSize = 4195392;
    static constexpr u16 NoBuffer = 0xFFFF;
    enum : i32 { Running = 0, StopRequested = 1, Stopping = 2, Stopped = 3 };
    enum : i32 { SlotEmpty = 0, SlotLoading = 1, SlotLoaded = 2, SlotShown = 3 };

    struct Slot {
        i32 state = SlotEmpty;
        const BGStep* step = nullptr;
        u16 buffer = NoBuffer;
        i16 frame = 0;
        MenuDynamicTexture texture;
        bool hasImage = false;
        // The image as the graphics manager draws it (RGBA, the colour table applied); null
        // without a graphics manager.
        std::shared_ptr<Ov::Graphics::Texture> picture;
        f32 pictureSize[2] = {};
    };
    // One image to draw: the window of the image shown on the whole screen and its alpha.
    struct DrawItem {
        f32 rect[4] = {};                            // left, top, right, bottom
        u32 alpha = 0;                               // 0-255
        const MenuDynamicTexture* texture = nullptr; // null: black
        Ov::Graphics::Texture* picture = nullptr;    // the drawn texture of `texture`
        f32 pictureSize[2] = {};                     // its width and height in pixels
    };

    BGSeqDriver() = default;
    ~BGSeqDriver();
    BGSeqDriver(const BGSeqDriver&) = delete;
    BGSeqDriver& operator=(const BGSeqDriver&) = delete;

    // Allocates bufferCount buffers of bufferSize bytes in the memory area; false when they
    // cannot be had (the driver then shows black).
    bool Setup(u32 area, u16 fileId, u32 bufferSize, u32 bufferCount);
    // Appends a step; steps beyond 32 are ignored (false).
    bool AddStep(const BGStep& step);
    // Once per roll step.
    void Update();
    // In state 0 asks to stop and answers false; otherwise whether the driver has stopped.
    bool StopRequest();
    // Frees the buffers and both textures (a pending load is waited for first).
    void Release();
    // The roll lays out a block that names a scene: a loaded next image starts fading in.
    void StartTransition();

    // What is drawn this frame: the old image unless the new one has faded in, then the new one.
    int GetDrawItems(DrawItem out[2]) const;
    // Whether what is drawn on top is fully faded in (or nothing is drawn at all).
    bool Covers() const;
    bool NextLoaded() const { return slots[(parity + 1) & 1].state == SlotLoaded; }
    bool HasSteps() const { return stepCount != 0; }
    bool IsRunning() const { return state == Running; }
    const Slot& Current() const { return slots[parity & 1]; }
    const Slot& Next() const { return slots[(parity + 1) & 1]; }

    u16 fileId = FileId;
    u8 loaded = 0;
    i32 state = Running;
    i32 stopCountdown = 0;
    BGStep steps[MaxSteps];
    u32 nextStep = 0;
    u32 stepCount = 0;
    u8* buffers = nullptr;
    u32 bufferCount = 0, bufferSize = 0;
    u32 nextBuffer = 0;
    u32 bufferMask = 0;
    f32 fadeFactor = 1.0f;
    Kivo::Platform::FileDesc* request = nullptr;
    Slot slots[2];
    u32 parity = 0;
    u8 changed = 0;

private:
    void FinishLoad();
    void StartLoad(Slot& next);
    void Empty(Slot& slot);
    // The load too large for its buffer: its scene, for the log of the finished request.
    u16 oversizeScene = 0;
    u8 oversize = 0;
    // The bytes the finished load delivered (written on the decode thread before it ends).
    u32 loadedBytes = 0;
};

// The image window of a step at `frame`: start + t (end - start) with t = min(frame, pan) / pan,
// left and top not below 0.
void BGStepWindow(const BGStep& step, i32 frame, f32 out[4]);
// The image alpha at `frame`: fadeFactor x (min(frame, fade) x 4096 / fade x 4080 >> 16).
u32 BGStepAlpha(const BGStep& step, i32 frame, f32 fadeFactor);

// The image window of a background row's centre and zoom (192000 / zoom by 108000 / zoom
// pixels; zoom 0 gives an empty window).
void BGZoomWindow(i16 cx, i16 cy, i16 zoom, i16 out[4]);
// The steps of a line section: a step per scene change, lasting the durations of its lines
// (the version's field), or until the roll starts the next one when the change opens a block.
void AddBackgroundSteps(const CreditData& data, u32 section, bool secondVersion, BGSeqDriver& driver);

// The engine texture of a loaded image: a BTX block as it is, 32-bit pixels copied, palette
// indices through colour table 0. Null without a graphics manager or for another form.
std::shared_ptr<Ov::Graphics::Texture> MakeBackgroundPicture(const MenuDynamicTexture& image, f32 size[2]);

// The small window that draws the driver's images under the credits (in the frame's list, so
// under every layout).
class BGWindow : public Framework::MenuWindowWrap {
public:
    static BGWindow* Create(BGSeqDriver* driver);
    u64 Procedure(const Framework::WindowMsg& msg) override;
    // Records the visible images into `context`; false when nothing is drawn.
    bool Draw(Ov::Graphics::CommandContext& context) const;
    // Moves the window behind the other windows of its priority, so it draws over them.
    void Raise();

    BGSeqDriver* driver = nullptr;
};

} // namespace Kivo::Application::TextSeq
