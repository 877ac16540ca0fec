#pragma once
// A credit roll: one line section of the credit data turned into panes cloned from the credit
// window's templates, laid out block by block and moved, each block either held on screen for
// its lines' durations or scrolled upwards, over a background sequence. GameCredit runs in time
// with the credit music; TitleCredit scrolls at a fixed speed.
#include <vector>

#include "common/Types.h"
#include "kivo/application/credits/BGSeqDriver.h"
#include "kivo/application/credits/CreditData.h"

namespace Kivo::Framework {
struct MenuInputState;
}

namespace Kivo::Application::TextSeq {

// One pane a roll placed: a text column or an image line, cloned from a template.
class CreditPane {
public:
    virtual ~CreditPane() = default;
    virtual void SetVisible(bool visible) = 0;
    virtual bool IsVisible() const = 0;
    virtual void SetPlacement(f32 x, f32 y, f32 alpha) = 0;
    // The template's own position inside the roll and the drawn bounds of its text or image.
    virtual f32 OwnX() const = 0;
    virtual f32 OwnY() const = 0;
    virtual f32 Width() const = 0;
    virtual f32 Height() const = 0;
};

// What a roll needs of its window: clones of the template panes, the spacing of kinds 12-33,
// the roll's area and the yield of the frame loop while the panes are built.
class CreditPaneHost {
public:
    virtual ~CreditPaneHost() = default;
    // Null when the kind has no template pane (the column is then skipped).
    virtual CreditPane* CloneText(u32 kind, const char* text) = 0;
    virtual CreditPane* CloneImage(u32 kind) = 0;
    virtual i32 KindSpacing(u32 kind) const = 0;
    virtual f32 RootWidth() const = 0;
    virtual f32 RootHeight() const = 0;
    virtual void YieldFrame() {}
};

// The credit music's clock.
class CreditMusicClock {
public:
    virtual ~CreditMusicClock() = default;
    virtual f32 PlaybackMs() const = 0; // -1 when the stream cannot answer
    virtual f32 LengthMs() const = 0;
    virtual bool Stopped() const = 0;
};

// Stream 0 of the game sound.
class StreamMusicClock final : public CreditMusicClock {
public:
    f32 PlaybackMs() const override;
    f32 LengthMs() const override;
    bool Stopped() const override;
};

struct CreditSetupParam {
    i32 section = 1;
    i32 imageBufferSize = BGSeqDriver::CreditBufferSize;
    i32 imageBufferCount = 3;
    u8 resolveStrings = 1;
};

class Credit {
public:
    static constexpr int MaxRows = 2048;
    static constexpr f32 FrameMs = 16.666666f;
    static constexpr f32 CullTop = -100.0f;
    static constexpr f32 CullBottom = 1180.0f;
    enum : i32 { BlockImage = 1, BlockHold = 2, BlockScroll = 3 };
    enum : i32 { RowEmpty = -1, RowPlaced = 0x200 };

    struct Row {
        i32 state = RowEmpty;
        i16 height = 0;
        f32 xA = 0, yA = 0;
        const char* textA = nullptr;
        i16 widthA = 0;
        u8 kindA = 0;
        CreditPane* paneA = nullptr;
        CreditPane* image = nullptr;
        f32 xB = 0, yB = 0;
        const char* textB = nullptr;
        i16 widthB = 0;
        u8 kindB = 0;
        CreditPane* paneB = nullptr;
    };
    struct LinePanes {
        CreditPane* paneA = nullptr;
        CreditPane* paneB = nullptr;
        CreditPane* image = nullptr;
        const char* textA = nullptr;
        const char* textB = nullptr;
    };

    Credit(const CreditData& data, CreditPaneHost& host, CreditMusicClock* music);
    virtual ~Credit();
    Credit(const Credit&) = delete;
    Credit& operator=(const Credit&) = delete;

    virtual void Pause() {}
    virtual void Resume() {}
    // Builds the background steps and a pane per line column; false when the section has no
    // lines table. The background images come through the game file layer.
    virtual bool Setup(const CreditSetupParam& param);
    virtual bool IsReady() = 0;
    virtual void Start() = 0;
    // Once per frame; true when the roll has ended.
    virtual bool Update() = 0;
    virtual void FadeStep() { RollStep(); }
    virtual bool IsFinished();
    virtual void SyncFade(f32 rootAlpha);

    // Shows or hides the background window with the roll (a hidden page draws no background).
    void ShowBackground(bool shown);
    // Draws the background over the other pages' backgrounds.
    void RaiseBackground();

    // Lays out the next block; false when no lines remain.
    bool LayoutBlock();
    // Shows the rows inside [-100, 1180] and hides those above; the rows still counting.
    int Cull();
    void RollStep();
    // Moves every shown row to its place at the current position with the block's alpha.
    void PlaceRows();
    // n steps; true when the roll ended.
    bool Advance(int n);

    const CreditData& data;
    CreditPaneHost& host;
    CreditMusicClock* music; // null: no music is played
    u32 section = 0;
    u32 lineCount = 0;
    std::vector<LinePanes> linePanes;
    i32 stepCount = 0;
    u32 nextLine = 0;
    std::vector<Row> rows; // MaxRows
    i32 blockMode = 0;
    i32 blockFrames = 0;
    i32 holdFrames = 0;
    i32 rowCount = 0;
    f32 xOrigin = 0, yOrigin = 0;
    BGSeqDriver bgSeq;
    BGWindow* bgWindow = nullptr; // draws bgSeq under the credit layout
    u8 bgWindowInTree = 0;
    Framework::MenuWindowRef bgWindowRef;
    f32 position = 0;
    f32 height = 0;
    f32 musicStart = 0, musicEnd = 0, musicNow = 0;
    f32 speed = 0;
    u8 secondVersion = 0;
    u8 timed = 1;
    u8 layoutPending = 0;
    u8 holding = 0;
    u8 atEnd = 0;
    u8 changing = 0;
    u8 paused = 0;
    i32 syncState = 0;

protected:
    void PlaceLine(const CreditLine& line, const LinePanes& panes, f32& y, int& groupStart, int& reference);
    void CentreGroup(int from, int to, int reference);
    f32 BlockAlpha() const;
};

class GameCredit final : public Credit {
public:
    using Credit::Credit;
    bool IsReady() override;
    void Start() override;
    bool Update() override;
    // The steps of one frame from the music clock and the block.
    int StepsForFrame();
};

class TitleCredit final : public Credit {
public:
    using Credit::Credit;
    bool Setup(const CreditSetupParam& param) override;
    void Pause() override { Cull(); }
    bool IsReady() override;
    void Start() override;
    bool Update() override;

    // One frame of scrolling by hand: buttons, stick with inertia, wheel and pointer drags, the
    // position clamped to [0.5 - height, 0]. True when the input leaves manual mode (decide, or a
    // press away from the controls unless `fromAutoEntry`).
    bool ManualScroll(const Framework::MenuInputState& input, bool fromAutoEntry);
    // Page jumps waiting for the next manual step (each one page distance downwards).
    i32 pendingJumps = 0;
    f32 velocity = 0;
    f32 dragStart = 0;
    u8 dragging = 0;
};

} // namespace Kivo::Application::TextSeq
