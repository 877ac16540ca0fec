#include "kivo/application/credits/Credit.h"

#include <algorithm>
#include <cmath>

#include "kivo/framework/MenuInputState.h"
#include "kivo/framework/SoundEffects.h"
#include "kivo/framework/SoundStream.h"
#include "kivo/framework/SoundStreamClock.h"
#include "kivo/framework/ThreadManager.h"
#include "ov/memory/Memory.h"

namespace Kivo::Application::TextSeq {

f32 StreamMusicClock::PlaybackMs() const {
    return Framework::GetStreamPlaybackMs(0);
}

f32 StreamMusicClock::LengthMs() const {
    return Framework::GetStreamLengthMs(0);
}

bool StreamMusicClock::Stopped() const {
    return Framework::GetStreamState(0) == 0;
}

Credit::Credit(const CreditData& d, CreditPaneHost& h, CreditMusicClock* m) : data(d), host(h), music(m) {}

Credit::~Credit() {
    // A window in no tree is this roll's alone; one in a tree may have gone with a teardown.
    if (bgWindow != nullptr && bgWindowInTree == 0) {
        Framework::MenuWindow::Delete(bgWindow);
    } else if (bgWindow != nullptr && bgWindowRef.Get() == bgWindow) {
        bgWindow->driver = nullptr;
        Framework::MenuWindow::Destroy(bgWindow);
    }
    bgWindow = nullptr;
    // The background ends its pending load before its buffers go.
    for (int tries = 0; tries < 1000 && !bgSeq.StopRequest(); ++tries) {
        bgSeq.Update();
        if (!bgSeq.StopRequest()) Framework::ThreadManager::Sleep(1);
    }
    bgSeq.Release();
}

bool Credit::Setup(const CreditSetupParam& param) {
    section = static_cast<u32>(param.section);
    lineCount = data.LineCount(section);
    bgSeq.Setup(Ov::Memory::MS_MENU, BGSeqDriver::FileId, static_cast<u32>(std::max(param.imageBufferSize, 0)),
                static_cast<u32>(std::max(param.imageBufferCount, 0)));
    AddBackgroundSteps(data, section, secondVersion != 0, bgSeq);
    linePanes.assign(lineCount, LinePanes{});
    for (u32 i = 0; i < lineCount; ++i) {
        // Building many panes keeps the frame loop running.
        if (i != 0 && i % 100 == 0) host.YieldFrame();
        const CreditLine line = data.Line(section, i);
        LinePanes& p = linePanes[i];
        if (IsImageKind(line.kindA)) {
            p.image = host.CloneImage(line.kindA);
            if (p.image != nullptr) p.image->SetVisible(false);
            continue;
        }
        auto column = [&](u8 kind, u16 string, const char*& text, CreditPane*& pane) {
            text = string != 0 ? data.String(string) : nullptr;
            if (text == nullptr || !IsTextKind(kind)) return; // no template pane for the kind
            pane = host.CloneText(kind, text);
            if (pane != nullptr) pane->SetVisible(false);
        };
        column(line.kindA, line.stringA, p.textA, p.paneA);
        column(line.kindB, line.stringB, p.textB, p.paneB);
    }
    rows.assign(MaxRows, Row{});
    rowCount = 0;
    nextLine = 0;
    if (bgWindow == nullptr) {
        bgWindow = BGWindow::Create(&bgSeq);
        bgWindowRef = bgWindow;
        bgWindowInTree = bgWindow != nullptr && bgWindow->parent != nullptr ? 1 : 0;
    }
    return lineCount != 0;
}

void Credit::ShowBackground(bool shown) {
    if (bgWindow != nullptr) Framework::MenuWindow::SetEnable(bgWindow, shown);
}

void Credit::RaiseBackground() {
    if (bgWindow != nullptr) bgWindow->Raise();
}

void Credit::CentreGroup(int from, int to, int reference) {
    if (reference < 0 || reference >= rowCount + 1) return;
    const Row& ref = rows[reference];
    const f32 shift = (host.RootWidth() - static_cast<f32>(ref.widthA + ref.widthB)) / 2.0f;
    for (int i = from; i <= to && i < MaxRows; ++i) {
        if (rows[i].state != RowPlaced) continue;
        rows[i].xA += shift;
        rows[i].xB += shift;
    }
}

void Credit::PlaceLine(const CreditLine& line, const LinePanes& panes, f32& y, int& groupStart, int& reference) {
    y += line.spaceBefore;
    if (IsSpacingKind(line.kindA)) y += static_cast<f32>(host.KindSpacing(line.kindA));
    const f32 x = xOrigin + line.xOffset;
    if (IsImageKind(line.kindA)) {
        CreditPane* image = panes.image;
        if (image == nullptr || rowCount >= MaxRows) return;
        Row& r = rows[rowCount++];
        r = Row{};
        r.state = RowPlaced;
        r.image = image;
        r.xA = r.xB = x + image->OwnX();
        r.yA = r.yB = y + image->OwnY();
        r.height = static_cast<i16>(image->Height());
        y += image->Height();
        return;
    }
    if (blockMode == BlockImage) return;
    if (panes.textA == nullptr && panes.textB == nullptr) return;
    // At most 2048 rows fit a block; the rest of its lines are not placed.
    if (rowCount >= MaxRows) return;
    Row& r = rows[rowCount];
    r = Row{};
    r.state = RowPlaced;
    r.xA = r.xB = x;
    r.yA = r.yB = y;
    f32 advanceA = 0, advanceB = 0, hA = 0, hB = 0;
    if (CreditPane* a = panes.paneA) {
        hA = a->Height();
        r.xA = x + a->OwnX();
        if (line.kindA == 41) {
            r.yA = a->OwnY();
        } else {
            r.yA = y + a->OwnY();
            advanceA = a->OwnY() + hA;
        }
        r.widthA = static_cast<i16>(a->Width());
        r.paneA = a;
    }
    if (CreditPane* b = panes.paneB) {
        hB = b->Height();
        r.xB = x + b->OwnX();
        r.yB = y + b->OwnY();
        advanceB = b->OwnY() + hB;
        r.widthB = static_cast<i16>(b->Width());
        r.paneB = b;
    }
    r.textA = panes.paneA != nullptr ? panes.textA : nullptr;
    r.textB = panes.paneB != nullptr ? panes.textB : nullptr;
    r.kindA = line.kindA;
    r.kindB = line.kindB;
    r.height = static_cast<i16>(std::max(hA, hB));
    if (line.kindB == 40 && rowCount >= 2) {
        Row& two = rows[rowCount - 2];
        Row& one = rows[rowCount - 1];
        two.yA = r.yA + (one.paneA != nullptr ? one.paneA->OwnY() : 0.0f);
        one.yA = two.yA + two.height;
    }
    y += std::max(advanceA, advanceB);
    if (line.groupMark == 7) reference = rowCount;
    if (line.groupMark == 8) {
        CentreGroup(groupStart, rowCount, reference);
        groupStart = rowCount + 1;
        reference = -1;
    }
    ++rowCount;
}

bool Credit::LayoutBlock() {
    if (nextLine >= lineCount) return false;
    for (int i = 0; i < rowCount; ++i)
        rows[i].state = RowEmpty;
    rowCount = 0;
    yOrigin = host.RootHeight() / 2.0f;
    const CreditLine first = data.Line(section, nextLine);
    xOrigin = first.xOrigin;
    if (first.yOrigin != 0) yOrigin = first.yOrigin;
    if (first.scene != 0 && bgSeq.NextLoaded()) bgSeq.StartTransition();
    const int version = secondVersion != 0 ? 1 : 0;
    blockMode = BlockHold;
    blockFrames = 0;
    holdFrames = first.duration[version];
    if (first.mode == 5) {
        blockMode = BlockScroll;
        blockFrames = 512;
        holdFrames = -1;
        yOrigin = host.RootHeight();
        if (music != nullptr) {
            musicStart = musicNow = music->PlaybackMs();
            musicEnd = music->LengthMs() + static_cast<f32>(data.Settings().musicEndOffset[version]);
        } else {
            musicStart = musicNow = 0.0f;
        }
    } else if (first.marker == 6 && first.mode == 6) {
        blockMode = BlockImage;
    }
    f32 y = yOrigin;
    int groupStart = 0, reference = -1;
    u32 i = nextLine;
    for (; i < lineCount; ++i) {
        const CreditLine line = data.Line(section, i);
        if (i != nextLine && line.StartsBlock()) break;
        if (i != nextLine && blockMode != BlockScroll) holdFrames += line.duration[version];
        PlaceLine(line, linePanes[i], y, groupStart, reference);
    }
    nextLine = i;
    // A group still open at the end of the block is centred as well.
    if (reference >= 0) CentreGroup(groupStart, rowCount - 1, reference);
    const f32 firstHeight = rowCount != 0 ? rows[0].height : 0.0f;
    const f32 h = (y - yOrigin) + firstHeight;
    const f32 offset = (blockMode == BlockHold && first.mode == 1) ? -h / 2.0f : 0.0f;
    for (int r = 0; r < rowCount; ++r) {
        rows[r].yA += offset + firstHeight;
        rows[r].yB += offset + firstHeight;
    }
    height = 0.0f;
    if (rowCount != 0) {
        const Row& last = rows[rowCount - 1];
        height = std::max(last.yA + last.height, last.yB + last.height);
    }
    position = 0.0f;
    if (blockMode == BlockScroll && timed != 0 && music == nullptr) {
        const CreditSettings& s = data.Settings();
        const f32 perFrame = s.noMusicSpeed > 0.0f ? s.noMusicSpeed : 1.0f;
        musicEnd = ((height + s.noMusicDistance) / perFrame) * FrameMs;
    }
    return true;
}

int Credit::Cull() {
    int counting = 0;
    for (int i = 0; i < rowCount; ++i) {
        Row& r = rows[i];
        if (r.state != RowPlaced) continue;
        const f32 h = r.height;
        const f32 top = r.yA + position;
        if (top + h < CullTop && r.yB + position + h < CullTop) {
            for (CreditPane* p : {r.paneA, r.paneB, r.image})
                if (p != nullptr) p->SetVisible(false);
            r.state = RowEmpty;
            continue;
        }
        ++counting;
        if (top <= h + CullBottom) {
            if (r.image != nullptr) r.image->SetVisible(true);
            if (r.paneA != nullptr && r.textA != nullptr && r.widthA > 0) r.paneA->SetVisible(true);
            if (r.paneB != nullptr && r.textB != nullptr && r.widthB > 0) r.paneB->SetVisible(true);
        }
    }
    return counting;
}

f32 Credit::BlockAlpha() const {
    const i32 f = data.Settings().fadeFrames;
    if (blockMode == BlockImage || f <= 0) return 1.0f;
    // Unsigned: the -1 of a scroll block never counts.
    if (static_cast<u32>(holdFrames) < static_cast<u32>(f)) return static_cast<f32>(holdFrames) / f;
    if (static_cast<u32>(blockFrames) < static_cast<u32>(f)) return static_cast<f32>(blockFrames) / f;
    return 1.0f;
}

void Credit::PlaceRows() {
    const f32 alpha = BlockAlpha();
    for (int i = 0; i < rowCount; ++i) {
        const Row& r = rows[i];
        if (r.state != RowPlaced) continue;
        if (r.paneA != nullptr && r.paneA->IsVisible()) r.paneA->SetPlacement(r.xA, r.yA + position, alpha);
        if (r.paneB != nullptr && r.paneB->IsVisible()) r.paneB->SetPlacement(r.xB, r.yB + position, alpha);
        if (r.image != nullptr && r.image->IsVisible()) r.image->SetPlacement(r.xA, r.yA + position, alpha);
    }
}

void Credit::RollStep() {
    bgSeq.Update();
    if (blockMode == BlockScroll) {
        if (timed != 0)
            position = musicEnd > musicStart ? (musicNow - musicStart) / (musicEnd - musicStart) * -height : -height;
        else if (holding == 0)
            position -= speed;
        if (Cull() == 0) holdFrames = 0;
    } else {
        for (int i = 0; i < rowCount; ++i) {
            const Row& r = rows[i];
            if (r.state != RowPlaced) continue;
            for (CreditPane* p : {r.paneA, r.paneB, r.image})
                if (p != nullptr) p->SetVisible(true);
        }
    }
    PlaceRows();
    if (blockMode == BlockScroll) {
        if (timed != 0 && musicNow >= musicEnd) {
            musicNow = musicEnd;
            if (music == nullptr || music->Stopped()) layoutPending = 1;
        }
    } else if (blockMode != 0) {
        if (holdFrames <= 0)
            layoutPending = 1;
        else
            --holdFrames;
    }
    ++blockFrames;
}

bool Credit::Advance(int n) {
    for (int i = 0; i < n; ++i) {
        ++stepCount;
        if (layoutPending != 0) {
            layoutPending = 0;
            if (!LayoutBlock()) return true;
        }
        RollStep();
    }
    return false;
}

bool Credit::IsFinished() {
    RollStep();
    return bgSeq.StopRequest();
}

void Credit::SyncFade(f32 rootAlpha) {
    if (changing == 0) bgSeq.fadeFactor = rootAlpha;
}

bool GameCredit::IsReady() {
    bgSeq.Update();
    return !bgSeq.HasSteps() || bgSeq.loaded != 0;
}

void GameCredit::Start() {
    stepCount = 0;
    layoutPending = 1;
}

int GameCredit::StepsForFrame() {
    const bool scroll = blockMode == BlockScroll;
    if (music == nullptr) {
        if (paused != 0) return 0;
        if (scroll) musicNow += FrameMs;
        return 1;
    }
    const f32 p = music->PlaybackMs();
    if (!scroll) {
        // A held block keeps to the music within 11 frames either way.
        const f32 g = p * 6.0f / 100.0f;
        if (g < 1.0f) return 1;
        const f32 s = static_cast<f32>(stepCount);
        if (s - g >= 11.0f) return 0;
        if (g - s >= 11.0f) return 2;
        return 1;
    }
    if (p <= 0.0f) {
        if (paused != 0) return 0;
        musicNow += FrameMs;
        return 1;
    }
    if (p < musicStart || paused != 0) return 0;
    if (syncState == 1 || syncState == 2) {
        const int k = syncState == 1 ? 2 : 20;
        musicNow += k * FrameMs;
        int n = k;
        if (musicNow >= p) {
            n -= static_cast<int>((musicNow - p) / FrameMs);
            musicNow = p;
            syncState = 0;
        }
        return std::max(n, 0);
    }
    if (syncState == 3) {
        if (p - musicNow >= 0.0f) syncState = 0;
        return 0;
    }
    const f32 d = p - musicNow;
    if (d >= 1999.9999f) {
        syncState = 2;
        musicNow += 333.3333f;
        return 20;
    }
    if (d >= 499.99997f) {
        syncState = 1;
        musicNow += 33.333332f;
        return 2;
    }
    if (d < -499.99997f) {
        syncState = 3;
        return 0;
    }
    musicNow += FrameMs;
    return 1;
}

bool GameCredit::Update() {
    return Advance(StepsForFrame());
}

bool TitleCredit::Setup(const CreditSetupParam& param) {
    const bool ok = Credit::Setup(param);
    timed = 0;
    const int page = std::clamp(param.section - 2, 0, 2);
    speed = data.Settings().titleSpeed[page];
    return ok;
}

bool TitleCredit::IsReady() {
    while (blockMode != BlockScroll)
        if (!LayoutBlock()) break;
    bgSeq.Update();
    bgSeq.Update();
    return !bgSeq.HasSteps() || bgSeq.loaded != 0;
}

void TitleCredit::Start() {
    stepCount = 0;
    layoutPending = 0;
}

bool TitleCredit::Update() {
    if (blockMode != BlockScroll) return false;
    if (position > -height) {
        if (paused == 0) Advance(1);
        return false;
    }
    position = -height;
    atEnd = 1;
    return true;
}

bool TitleCredit::ManualScroll(const Framework::MenuInputState& in, bool fromAutoEntry) {
    namespace Button = Framework::MenuButton;
    const CreditSettings& s = data.Settings();
    f32 move = -static_cast<f32>(pendingJumps) * static_cast<f32>(s.pageDistance);
    pendingJumps = 0;
    bool leave = false;
    const bool pointer = in.source == Framework::InputSourcePointer;
    if (pointer && in.pointer.wheel != 0) {
        move += in.pointer.wheel > 0 ? static_cast<f32>(s.wheelStep) : -static_cast<f32>(s.wheelStep);
        velocity = 0;
    }
    if (pointer && (in.pointer.hold & Framework::PointerButton::Left) != 0) {
        // A drag follows the pointer from where it started.
        if (dragging == 0) {
            dragging = 1;
            dragStart = position;
        }
        move += dragStart + (in.pointer.y - in.pointer.dragStartY) - position;
        velocity = 0;
    } else {
        dragging = 0;
    }
    if (pointer && !fromAutoEntry && (in.pointer.trigger & Framework::PointerButton::Right) != 0) leave = true;
    if (!fromAutoEntry && (in.trigger & Button::Decide) != 0) {
        (void)Framework::PlaySe(2, 0, true, 1.0f);
        leave = true;
    }
    const u32 held = in.hold;
    if ((held & Button::Modifier) != 0 && (in.repeat & (Button::Up | Button::Down)) != 0) {
        if ((in.repeat & Button::Up) != 0) move += static_cast<f32>(s.fastStep);
        if ((in.repeat & Button::Down) != 0) move -= static_cast<f32>(s.fastStep);
    } else if ((held & (Button::Up | Button::Down)) != 0) {
        if ((held & Button::Up) != 0) move += static_cast<f32>(s.manualStep);
        if ((held & Button::Down) != 0) move -= static_cast<f32>(s.manualStep);
    } else if (in.stick[1] != 0) {
        const f32 top = static_cast<f32>(s.maxVelocity);
        const f32 v = std::clamp(static_cast<f32>(in.stick[1]) / 127.0f, -1.0f, 1.0f);
        velocity = std::clamp(velocity - v * s.acceleration, -top, top);
        move += velocity;
    } else if (dragging == 0) {
        velocity *= s.inertia;
        if (std::abs(velocity) <= 0.1f) velocity = 0;
        move += velocity;
    }
    position = std::clamp(position + move, 0.5f - height, 0.0f);
    for (Row& r : rows) {
        if (r.state != RowPlaced) continue;
        for (CreditPane* p : {r.paneA, r.paneB, r.image})
            if (p != nullptr) p->SetVisible(false);
    }
    if (paused != 0) {
        Cull();
        PlaceRows();
    }
    return leave;
}

} // namespace Kivo::Application::TextSeq
