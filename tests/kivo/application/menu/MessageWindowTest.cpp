// The message window driven message by message as the window system would: open, frames of
// update and input, close. The text pane is a text object of the test's own measured with the
// fixed-metrics font; the sound calls are recorded with the frame they came in.
#include "kivo/application/menu/MessageWindow.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "kivo/application/core/SystemSaveData.h"
#include "kivo/application/event/EventActorTable.h"
#include "kivo/application/event/EventMessageCommand.h"
#include "kivo/application/menu/MenuBlockFlags.h"
#include "kivo/application/menu/MessageWindowVariants.h"
#include "kivo/application/menu/SystemMessage.h"
#include "kivo/framework/MenuDrawObject.h"
#include "kivo/framework/MenuDrawObjectText.h"
#include "kivo/framework/MenuInputState.h"
#include "kivo/framework/MenuLayer.h"
#include "kivo/platform/TaggedTextSupport.h"

using namespace Kivo::Application;
using Kivo::Framework::MenuInputState;
using Kivo::Framework::MenuTextDrawObject;
namespace MsgId = Kivo::Framework::WindowMsgId;

namespace {

struct SoundCall {
    char kind; // 's' effect, 'v' voice, 'x' voice stop
    i32 value;
    int frame;
};
std::vector<SoundCall> g_calls;
int g_frame = 0;

class MessageWindowTest : public TaggedTextTest {
protected:
    void SetUp() override {
        TaggedTextTest::SetUp();
        Kivo::Framework::InitMenuSystem();
        savedSound = g_messageWindowSound;
        g_messageWindowSound.playSe = [](i32 id) { g_calls.push_back({'s', id, g_frame}); };
        g_messageWindowSound.playVoice = [](i32 cue) { g_calls.push_back({'v', cue, g_frame}); };
        g_messageWindowSound.stopVoice = [](u32 ms) { g_calls.push_back({'x', static_cast<i32>(ms), g_frame}); };
        g_messageWindowSound.voiceSilent = [] { return true; };
        g_calls.clear();
        g_frame = 0;
        system = std::make_unique<SystemSaveData>();
        g_systemSaveData = system.get();
        text.fontIndex = 1;
        // A box as wide as a message pane: the texts here break only where they say so.
        text.text.Reset();
        text.text.state->boxWidth = 4000;
    }
    void TearDown() override {
        for (MessageWindow* w : g_messageWindowSlots)
            DestroyMessageWindow(w);
        Kivo::Framework::ShutdownMenuSystem();
        g_systemSaveData = nullptr;
        g_messageWindowSound = savedSound;
        TaggedTextTest::TearDown();
    }

    MessageWindow* Make() {
        MessageWindow* w = CreateMessageWindow(0, 9);
        if (w != nullptr)
            for (auto*& t : w->textPane)
                t = &text;
        return w;
    }
    // Open through the transition: message 6 from Show, then message 8 as the window system
    // sends it when the transition ends.
    static void Open(MessageWindow* w) {
        w->Show(false);
        w->Send(MsgId::OpenFinished); // plays the typing sound once
        g_calls.clear();
    }
    void Load(MessageWindow* w, const std::string& source, bool restartSound = false) {
        record = MESSAGE_PARAM{};
        record.text = Text(source);
        record.hasText = 1;
        for (int i = 0; i < MessageVoicePages; ++i)
            record.voice[i] = voices[i];
        w->SetMessage(&record, restartSound);
    }
    // One frame: the update, then the input message with this frame's input.
    static void Frame(MessageWindow* w, u32 trigger = 0) {
        ++g_frame;
        w->Send(MsgId::Update);
        Kivo::Framework::GetMenuInputState()->trigger = trigger;
        w->Send(MsgId::Input);
        Kivo::Framework::GetMenuInputState()->trigger = 0;
    }
    static std::vector<int> Frames(char kind) {
        std::vector<int> out;
        for (const SoundCall& c : g_calls)
            if (c.kind == kind) out.push_back(c.frame);
        return out;
    }

    MenuTextDrawObject text;
    MESSAGE_PARAM record;
    u16 voices[MessageVoicePages] = {};
    std::unique_ptr<SystemSaveData> system;
    MessageWindowSound savedSound;
};

TEST_F(MessageWindowTest, TwoPagesFromOpenToClose) {
    MessageWindow* w = Make();
    ASSERT_NE(w, nullptr);
    std::vector<i32> states{w->state};
    Open(w);
    states.push_back(w->state);
    // The message arrives in frame 1, before that frame's update.
    g_frame = 1;
    Load(w, "ABCDEFGHIJKLMNOPQRST{page}UVWXYZ", true);
    ASSERT_EQ(w->PageCount(), 2);
    states.push_back(w->state);
    auto log = [&] {
        if (states.back() != w->state) states.push_back(w->state);
    };

    // Typing: +16 a frame, one glyph of cost 15 a frame; sounds on frames 1, 4, 7.
    std::vector<i32> reveal;
    for (int i = 0; i < 8; ++i) {
        if (i > 0) ++g_frame;
        w->Send(MsgId::Update);
        w->Send(MsgId::Input);
        reveal.push_back(w->revealPos);
        log();
    }
    EXPECT_EQ(reveal[0], 16);
    for (size_t i = 1; i < reveal.size(); ++i)
        EXPECT_EQ(reveal[i] - reveal[i - 1], 16);
    EXPECT_EQ(Frames('s'), (std::vector<int>{1, 4, 7}));
    for (const SoundCall& c : g_calls)
        EXPECT_EQ(c.value, TypingSoundId);

    // Decide while typing shows the page at once; the page wait follows.
    Frame(w, 0x1);
    EXPECT_EQ(w->revealPos, RevealAll);
    Frame(w);
    log();
    EXPECT_EQ(w->state, MessageState::PageWait);

    // Decide in the page wait shows page 2 from its start.
    Frame(w, 0x1);
    EXPECT_EQ(w->page, 1);
    EXPECT_EQ(w->furthestPage, 1);
    EXPECT_LE(w->revealPos, 16);
    for (int i = 0; i < 10; ++i) {
        Frame(w);
        log();
    }
    EXPECT_EQ(w->state, MessageState::EndWait); // six letters are out after ten frames
    Frame(w, 0x1);
    Frame(w);
    log();
    Frame(w);
    log();
    EXPECT_EQ(w->state, MessageState::Done);

    w->Close(0);
    log();
    w->Send(MsgId::CloseFinished);
    log();
    Frame(w);
    log();
    EXPECT_EQ(states, (std::vector<i32>{13, 1, 2, 3, 4, 3, 6, 8, 9, 10, 12, 13}));
}

// What a layout's text pane is given: the page's glyphs as far as the reveal has come, line
// codes as line feeds, nothing past the page's end.
TEST_F(MessageWindowTest, ThePaneTextIsThePageAsFarAsRevealed) {
    MessageWindow* w = Make();
    ASSERT_NE(w, nullptr);
    Open(w);
    Load(w, "AB{br}CD{page}EF");
    ASSERT_EQ(w->PageCount(), 2);
    using Kivo::Framework::PlainPageText;
    EXPECT_EQ(PlainPageText(text.text, 0, -1), "AB\nCD");
    EXPECT_EQ(PlainPageText(text.text, 0, 3), "AB\nC");
    EXPECT_EQ(PlainPageText(text.text, 0, 0), "");
    EXPECT_EQ(PlainPageText(text.text, 1, -1), "EF");
    EXPECT_EQ(PlainPageText(text.text, 2, -1), "");
    // The window hands the pane the glyphs its reveal reached, page by page.
    Frame(w);
    Frame(w);
    EXPECT_EQ(w->panePage, 0);
    EXPECT_EQ(w->paneGlyphs, 2);
    Frame(w, 0x1);
    EXPECT_EQ(w->paneGlyphs, 4);
    Frame(w);
    Frame(w, 0x1);
    EXPECT_EQ(w->panePage, 1);
}

TEST_F(MessageWindowTest, HoldCodeStopsTheClockAndTheTypingSound) {
    MessageWindow* w = Make();
    Open(w);
    Load(w, "AB{code 0xB0}CD");
    for (int i = 0; i < 6; ++i)
        Frame(w);
    EXPECT_EQ(w->listener.holdHere, 1);
    const i32 held = w->revealPos;
    const size_t sounds = g_calls.size();
    for (int i = 0; i < 6; ++i)
        Frame(w);
    EXPECT_EQ(w->revealPos, held);
    EXPECT_EQ(g_calls.size(), sounds);
    EXPECT_EQ(w->state, MessageState::Typing);
    Frame(w, 0x1);
    Frame(w);
    EXPECT_EQ(w->state, MessageState::EndWait);
}

TEST_F(MessageWindowTest, WaitCodesBlockDecideForTheirFrames) {
    struct Case {
        const char* source;
        int frames;
    } cases[] = {
        {"AB{code 0x98 0 2}CD", 120}, // two seconds
        {"AB{code 0x99 0 10}CD", 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        MessageWindow* w = Make();
        ASSERT_NE(w, nullptr);
        Open(w);
        Load(w, c.source);
        int reachedAt = 0;
        int doneAt = 0;
        for (int i = 0; i < 400 && doneAt == 0; ++i) {
            Frame(w, 0x1); // decide held down every frame
            if (reachedAt == 0 && w->listener.waitReached != 0) reachedAt = g_frame;
            if (w->state == MessageState::Done) doneAt = g_frame;
        }
        ASSERT_NE(reachedAt, 0);
        EXPECT_GE(doneAt - reachedAt, c.frames);
        EXPECT_LE(doneAt - reachedAt, c.frames + 3);
        DestroyMessageWindow(w);
    }
}

TEST_F(MessageWindowTest, AutoAdvanceWaitsThePagesFrames) {
    system->options.bytes[MessageOptionAutoAdvance] = 1;
    MessageWindow* w = Make();
    Open(w);
    Load(w, "ABCDEFGHIJ{page}KL");
    EXPECT_EQ(w->autoFrames, 120); // 10 characters, language 1
    int waitStart = 0;
    int nextPage = 0;
    for (int i = 0; i < 300 && nextPage == 0; ++i) {
        Frame(w);
        if (waitStart == 0 && w->state == MessageState::PageWait) waitStart = g_frame;
        if (w->page == 1) nextPage = g_frame;
    }
    ASSERT_NE(waitStart, 0);
    EXPECT_EQ(nextPage - waitStart, 119); // counted down in the input of each waiting frame
}

TEST_F(MessageWindowTest, InstantTextShowsThePageAtOnce) {
    system->options.bytes[MessageOptionInstantText] = 1;
    MessageWindow* w = Make();
    EXPECT_EQ(w->revealStep, 0);
    Open(w);
    Load(w, "ABCDEFGHIJKLMNOP");
    Frame(w);
    EXPECT_EQ(w->listener.pageEnd, 1);
    Frame(w);
    EXPECT_EQ(w->state, MessageState::EndWait);
}

TEST_F(MessageWindowTest, PageVoicesPlayAndSilenceTheTyping) {
    system->options.bytes[MessageOptionVoice] = 1;
    voices[0] = 77;
    voices[1] = 78;
    MessageWindow* w = Make();
    Open(w);
    Load(w, "ABCD{page}EF");
    EXPECT_EQ(w->noTypingSound, 1);
    EXPECT_EQ(w->voiceDelay, 40);
    for (int i = 0; i < 8; ++i)
        Frame(w);
    Frame(w, 0x1); // to page 2
    std::vector<std::pair<char, i32>> calls;
    for (const SoundCall& c : g_calls)
        calls.push_back({c.kind, c.value});
    EXPECT_EQ(calls, (std::vector<std::pair<char, i32>>{{'v', 77}, {'x', 100}, {'v', 78}}));
}

TEST_F(MessageWindowTest, CodeNinetyCWithZeroSilencesTheWholeMessage) {
    MessageWindow* w = Make();
    Open(w);
    Load(w, "{code 0x9C 0 0}ABCDEFGH");
    EXPECT_EQ(w->noTypingSound, 1);
    for (int i = 0; i < 8; ++i)
        Frame(w);
    EXPECT_TRUE(g_calls.empty());
}

TEST_F(MessageWindowTest, EmptyMessageEndsWithoutTyping) {
    MessageWindow* w = Make();
    Open(w);
    record = MESSAGE_PARAM{};
    w->SetMessage(&record, false);
    EXPECT_EQ(w->PageChars(0), 1); // one space
    Frame(w);
    Frame(w);
    EXPECT_EQ(w->state, MessageState::EndWait);
}

TEST_F(MessageWindowTest, TheLatestSpeakerIsBrightTheOthersDim) {
    MessageWindow* a = Make();
    MessageWindow* b = Make();
    Open(a);
    Open(b);
    Load(a, "AB");
    for (int i = 0; i < 11; ++i)
        Frame(a);
    EXPECT_EQ(a->alpha, 255);
    Load(b, "CD");
    EXPECT_EQ(a->activeSpeaker, 0);
    EXPECT_EQ(b->activeSpeaker, 1);
    int frames = 0;
    while (a->alpha != DimmedAlpha && frames < 20) {
        Frame(a);
        Frame(b);
        ++frames;
    }
    EXPECT_EQ(frames, 11);
    EXPECT_EQ(b->alpha, 255);
}

TEST_F(MessageWindowTest, TheRecordsTextIsNeverWrittenTo) {
    // The layout writes break widths into the codes it walks: a read-only text must survive.
    const std::string bytes = kivo::tools::EncodeTaggedText("ONE{segment}TWO{segment-end} THREE{page}FOUR");
    const long pageSize = sysconf(_SC_PAGESIZE);
    void* page =
        mmap(nullptr, static_cast<size_t>(pageSize), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(page, MAP_FAILED);
    std::memcpy(page, bytes.c_str(), bytes.size() + 1);
    ASSERT_EQ(mprotect(page, static_cast<size_t>(pageSize), PROT_READ), 0);
    MessageWindow* w = Make();
    Open(w);
    record = MESSAGE_PARAM{};
    record.text = static_cast<const char*>(page);
    record.hasText = 1;
    w->SetMessage(&record, false);
    EXPECT_EQ(w->PageCount(), 2);
    EXPECT_EQ(std::memcmp(page, bytes.c_str(), bytes.size() + 1), 0);
    munmap(page, static_cast<size_t>(pageSize));
}

TEST_F(MessageWindowTest, FourSlotsAtMost) {
    MessageWindow* made[4] = {};
    for (MessageWindow*& w : made) {
        w = Make();
        ASSERT_NE(w, nullptr);
    }
    EXPECT_EQ(Make(), nullptr);
    DestroyMessageWindow(made[2]);
    EXPECT_EQ(g_messageWindowSlots[2], nullptr);
    MessageWindow* again = Make();
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(g_messageWindowSlots[2], again);
}

TEST(EvantMessageTextListener, WaitAndVoiceCodes) {
    struct Case {
        u8 code;
        char args[3];
        u32 waitFrames;
        i32 waitPos;
        u8 noVoice;
    } cases[] = {
        {0x98, "\x01\x03", 120, 4, 0},
        {0x99, "\x02\x01", 255, 4, 0},
        {0x9C, "\x01\x01", 0, -1, 1},
        {0x9C, "\x01\x02", 0, -1, 0},
    };
    for (const Case& c : cases) {
        EvantMessageTextListener l;
        Kivo::Platform::TextEventContext context;
        context.position = c.args;
        context.charIndex = 4;
        l.OnControlCode(c.code, &context);
        EXPECT_EQ(l.waitFrames, c.waitFrames) << int(c.code);
        EXPECT_EQ(l.waitPos, c.waitPos) << int(c.code);
        EXPECT_EQ(l.noVoice, c.noVoice) << int(c.code);
    }
}

} // namespace

namespace {

using Kivo::Framework::IsPopupWindow;

// Frames through the window system (transitions included), with decide pressed on request.
void SystemFrame(u32 trigger = 0) {
    ++g_frame;
    MenuInputState& in = *Kivo::Framework::GetMenuInputState();
    in = {};
    in.trigger = in.hold = trigger;
    Kivo::Framework::UpdateMenuLayer(0, true, false);
    in = {};
}

bool ShownBit() {
    return (MenuBlockFlags[MessageShownBlockWord] & MessageShownBlockBit) != 0;
}

TEST_F(MessageWindowTest, ShowRegistersThePopupAndCloseEndsIt) {
    for (int mode : {0, 1}) {
        SCOPED_TRACE(mode);
        MessageWindow* w = Make();
        ASSERT_NE(w, nullptr);
        w->Show(false);
        EXPECT_TRUE(IsPopupWindow(w));
        EXPECT_TRUE(ShownBit());
        EXPECT_EQ(w->popupRegistered, 1);
        w->Show(false); // again: still one entry
        EXPECT_EQ(Kivo::Framework::g_menuSystem.popups.count, 1);
        w->Close(mode);
        EXPECT_FALSE(IsPopupWindow(w));
        EXPECT_FALSE(ShownBit());
        EXPECT_EQ(w->popupRegistered, 0);
        EXPECT_EQ(w->openPhase == 3, mode != 1); // only the animated close stops the display
        DestroyMessageWindow(w);
    }
    MessageWindow* quiet = Make();
    quiet->noPopup = 1;
    quiet->Show(false);
    EXPECT_FALSE(IsPopupWindow(quiet));
    EXPECT_FALSE(ShownBit());

    // Two balloons at once: the menus stay blocked until the last one closes.
    MessageWindow* a = Make();
    MessageWindow* b = Make();
    ASSERT_NE(b, nullptr);
    a->Show(false);
    b->Show(false);
    a->Close(0);
    EXPECT_TRUE(ShownBit()) << "the other window is still shown";
    b->Close(0);
    EXPECT_FALSE(ShownBit());
    DestroyMessageWindow(a);
    DestroyMessageWindow(b);
}

TEST_F(MessageWindowTest, ADestroyedShownWindowLeavesNoPopupBehind) {
    MessageWindow* w = Make();
    w->Show(false);
    ASSERT_TRUE(ShownBit());
    DestroyMessageWindow(w); // closed first, deleted when the close has run
    for (int i = 0; i < 60; ++i)
        SystemFrame();
    EXPECT_EQ(Kivo::Framework::g_menuSystem.popups.count, 0);
    EXPECT_FALSE(ShownBit());
}

TEST_F(MessageWindowTest, CanAdvancePageByStateAndVoice) {
    MessageWindow* w = Make();
    struct Case {
        i32 state;
        bool voiceOption, voicePlaying, checkState, checkVoice, expected;
    } cases[] = {
        {MessageState::Typing, false, false, true, true, false},
        {MessageState::PageWait, false, false, true, true, true},
        {MessageState::Choices, false, false, true, true, false},
        {MessageState::EndWait, true, true, true, true, false},
        {MessageState::EndWait, true, true, true, false, true},
        {MessageState::EndWait, false, true, true, true, true}, // voices off: not waited for
        {MessageState::Typing, true, false, false, true, true},
    };
    static bool playing = false;
    g_messageWindowSound.voiceSilent = [] { return !playing; };
    for (const Case& c : cases) {
        w->state = c.state;
        playing = c.voicePlaying;
        system->options.bytes[MessageOptionVoice] = c.voiceOption ? 1 : 0;
        EXPECT_EQ(w->CanAdvancePage(c.checkState, c.checkVoice), c.expected) << c.state;
    }
}

TEST_F(MessageWindowTest, PositionBandsKeepBalloonsApart) {
    const int requested[15] = {0, 2, 1, 0, 2, 1, 0, 2, 1, 0, 1, 2, 2, 0, 2};
    for (int k = 0; k < 15; ++k)
        EXPECT_EQ(MessagePositionBand(k), requested[k]) << k;
    EXPECT_TRUE(IsMessagePositionFree(9));
    MessageWindow* above = CreateMessageWindow(0, 9);
    EXPECT_FALSE(IsMessagePositionFree(9));
    EXPECT_FALSE(IsMessagePositionFree(13)); // band 0 too
    EXPECT_TRUE(IsMessagePositionFree(10));
    // Kinds by tail direction take the band the tail gives them.
    MessageWindow* beside = CreateMessageWindow(0, 4);
    EXPECT_EQ(GetMessagePositionBand(beside), 2);
    beside->tailFollows = 1;
    beside->tailUp = 1;
    EXPECT_EQ(GetMessagePositionBand(beside), 1);
    EXPECT_FALSE(IsMessagePositionFree(10));
    DestroyMessageWindow(above);
    EXPECT_TRUE(IsMessagePositionFree(9));
}

TEST_F(MessageWindowTest, TheFaceIsAskedForOnceTheFrameShows) {
    static int calls = 0;
    static int frameId = 0;
    static bool yes = true;
    calls = 0;
    MessageWindow* w = Make();
    w->SetFace(
        [](Kivo::Framework::MenuDrawObject*, void* user, int id) {
            ++calls;
            frameId = id;
            return *static_cast<bool*>(user);
        },
        &yes);
    Open(w);
    Load(w, "AB");
    Frame(w);
    Frame(w);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(frameId, -1); // the layout has no "RenderState" frame
    EXPECT_EQ(w->faceShown, 1);
    // Without its frame the window shows no face.
    MessageWindow* bare = Make();
    calls = 0;
    bool no = false;
    bare->SetFace([](Kivo::Framework::MenuDrawObject*, void*, int) { return ++calls, true; }, &no);
    bare->Show(true);
    bare->Send(MsgId::OpenFinished);
    Frame(bare);
    EXPECT_EQ(calls, 0);
}

TEST_F(MessageWindowTest, AnActorNotInTheTableLeavesTheAnchor) {
    g_eventActorTable.Shutdown();
    MessageWindow* w = Make();
    w->anchorX = 100;
    w->anchorY = 200;
    w->actorLookup = 1;
    w->pendingActor = 42;
    Open(w);
    Frame(w);
    EXPECT_EQ(w->anchorX, 100);
    EXPECT_EQ(w->anchorY, 200);
    EXPECT_EQ(w->actorLookup, 1); // asked again next frame
    EXPECT_EQ(w->tailFollows, 0);
}

TEST_F(MessageWindowTest, TheEventMessageShowsItsRecordsInTurnThenCloses) {
    EventMessageRequest r;
    r.positionKind = 9;
    r.recordCount = 2;
    r.records[0].text = Text("FIRST");
    r.records[0].hasText = 1;
    r.records[1].text = Text("SECOND");
    r.records[1].hasText = 1;
    r.speakerName = "Mira";
    EventMessageCommand command;
    ASSERT_TRUE(command.Start(r));
    MessageWindow* w = command.window;
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->positionKind, 9);
    EXPECT_EQ(w->speakerName, r.speakerName);
    EXPECT_TRUE(IsPopupWindow(w));

    std::vector<i32> shown;
    int frames = 0;
    bool running = true;
    while (running && frames < 600) {
        // Decide every tenth frame: typing ends, then the record ends.
        SystemFrame(frames % 10 == 9 ? 0x1u : 0u);
        running = command.Poll();
        if (shown.empty() || shown.back() != command.shown) shown.push_back(command.shown);
        ++frames;
    }
    EXPECT_FALSE(running);
    EXPECT_EQ(shown, (std::vector<i32>{0, 1}));
    EXPECT_EQ(command.window, nullptr);
    for (const MessageWindow* s : g_messageWindowSlots)
        EXPECT_EQ(s, nullptr);
    EXPECT_FALSE(ShownBit());
    EXPECT_EQ(Kivo::Framework::g_menuSystem.popups.count, 0);
}

TEST_F(MessageWindowTest, TheEventMessageTakesTheFreeBandOrNothing) {
    MessageWindow* above = CreateMessageWindow(0, 9);
    EventMessageRequest r;
    r.positionKind = 9;
    r.recordCount = 1;
    r.records[0].text = Text("LINE");
    r.records[0].hasText = 1;
    {
        EventMessageCommand command;
        ASSERT_TRUE(command.Start(r));
        EXPECT_EQ(command.window->positionKind, 10);
    } // ended with its scene: closed and destroyed
    for (int i = 1; i < MessageWindowSlotCount; ++i)
        EXPECT_EQ(g_messageWindowSlots[i], nullptr);
    MessageWindow* more[3];
    for (MessageWindow*& m : more)
        m = CreateMessageWindow(0, 2);
    EventMessageCommand full;
    EXPECT_FALSE(full.Start(r));
    EXPECT_EQ(full.window, nullptr);
    r.recordCount = 0;
    DestroyMessageWindow(above);
    EXPECT_FALSE(full.Start(r));
    EXPECT_EQ(g_messageWindowSlots[0], nullptr);
}

// One frame with the modifier held (or not) and this frame's presses.
void HeldFrame(MessageWindow* w, u32 hold, u32 trigger = 0) {
    ++g_frame;
    w->Send(MsgId::Update);
    MenuInputState* in = Kivo::Framework::GetMenuInputState();
    in->hold = hold;
    in->trigger = trigger;
    w->Send(MsgId::Input);
    in->hold = in->trigger = 0;
}

// Reads a message to its last page: each page typed out at once, then the decide.
void ReadToTheEnd(MessageWindow* w) {
    for (int guard = 0; guard < 100 && w->page < w->PageCount() - 1; ++guard) {
        HeldFrame(w, 0, 0x1);
        HeldFrame(w, 0);
        HeldFrame(w, 0);
    }
}

std::vector<int> PageTurns() {
    std::vector<int> frames;
    for (const SoundCall& c : g_calls)
        if (c.kind == 's' && c.value == 24) frames.push_back(c.frame);
    return frames;
}

TEST_F(MessageWindowTest, TheModifierPagesBackAndLettingGoReturnsToTheLatest) {
    constexpr u32 Modifier = 0x800, Up = 0x4, Down = 0x8;
    MessageWindow* w = Make();
    Open(w);
    Load(w, "ONE{page}TWO{page}THREE");
    ASSERT_EQ(w->PageCount(), 3);
    ReadToTheEnd(w);
    ASSERT_EQ(w->page, 2);
    g_calls.clear();
    HeldFrame(w, Modifier);
    HeldFrame(w, Modifier, Up);
    EXPECT_EQ(w->page, 1);
    HeldFrame(w, Modifier, Up);
    EXPECT_EQ(w->page, 0);
    EXPECT_EQ(w->revealPos, RevealAll); // an earlier page is shown whole
    EXPECT_EQ(PageTurns().size(), 2u);
    // Up on the first page turns nothing; down goes forward again.
    HeldFrame(w, Modifier, Up);
    EXPECT_EQ(PageTurns().size(), 2u);
    HeldFrame(w, Modifier, Down);
    EXPECT_EQ(w->page, 1);
    EXPECT_EQ(w->furthestPage, 2);
    // A decide while the modifier is held is no decide.
    HeldFrame(w, Modifier, 0x1);
    EXPECT_EQ(w->page, 1);
    HeldFrame(w, 0);
    EXPECT_EQ(w->page, 2);
    EXPECT_EQ(w->reviewing, 0);
    for (int i = 0; i < 3; ++i)
        HeldFrame(w, 0);
    EXPECT_EQ(w->state, MessageState::EndWait);
}

TEST_F(MessageWindowTest, NoHistoryOnTheFirstPage) {
    MessageWindow* w = Make();
    Open(w);
    Load(w, "ONLY");
    HeldFrame(w, 0x800);
    HeldFrame(w, 0x800, 0x4);
    EXPECT_EQ(w->page, 0);
    EXPECT_EQ(w->reviewing, 0);
    EXPECT_TRUE(PageTurns().empty());
}

TEST_F(MessageWindowTest, TheWheelShowsAnEarlierPageAndADecideComesBack) {
    MessageWindow* w = Make();
    Open(w);
    Load(w, "ONE{page}TWO");
    ReadToTheEnd(w);
    ASSERT_EQ(w->page, 1);
    MenuInputState* in = Kivo::Framework::GetMenuInputState();
    in->source = Kivo::Framework::InputSourcePointer;
    in->pointer.wheel = 1; // one notch back
    Frame(w);
    in->pointer.wheel = 0;
    EXPECT_EQ(w->page, 0);
    EXPECT_EQ(w->revealPos, RevealAll);
    EXPECT_EQ(PageTurns().size(), 1u);
    in->pointer.release = 0x1;
    Frame(w);
    in->pointer.release = 0;
    EXPECT_EQ(w->page, 1); // the latest page, not the end of the message
    for (int i = 0; i < 3; ++i)
        Frame(w);
    EXPECT_EQ(w->state, MessageState::EndWait);
    in->source = Kivo::Framework::InputSourcePad;
}

TEST_F(MessageWindowTest, AChoiceMessageWaitsForALineAndNeverCancels) {
    MessageWindow* w = Make();
    Open(w);
    // PushModalWindow gives the window the input as an event's message has it.
    Kivo::Framework::PushModalWindow(Kivo::Framework::g_menuSystem.modal, w);
    Load(w, "{colorindex 2}YES{br}NO{br}LATER");
    EXPECT_EQ(w->choiceCursor, 1);
    for (int i = 0; i < 20 && w->choicesBuilt == 0; ++i)
        HeldFrame(w, 0, i == 0 ? 0x1 : 0);
    ASSERT_EQ(w->state, MessageState::Choices);
    ASSERT_EQ(w->choicesBuilt, 1);
    EXPECT_EQ(w->choiceCursor, 1);
    HeldFrame(w, 0, 0x2); // cancel
    EXPECT_EQ(w->state, MessageState::Choices);
    EXPECT_EQ(w->choiceResult, -1);
    HeldFrame(w, 0, 0x8);
    EXPECT_EQ(w->choiceCursor, 2);
    HeldFrame(w, 0, 0x8); // the list stops at its end
    EXPECT_EQ(w->choiceCursor, 2);
    HeldFrame(w, 0, 0x1);
    EXPECT_EQ(w->choiceResult, 2);
    for (int i = 0; i < 5; ++i)
        HeldFrame(w, 0);
    EXPECT_EQ(w->state, MessageState::Done);
    EXPECT_EQ(w->GetChoiceResult(), 2);
    Kivo::Framework::RemoveModalWindow(Kivo::Framework::g_menuSystem.modal, w);
}

TEST_F(MessageWindowTest, RecordArgumentsTakeThePointerOrTheInteger) {
    MESSAGE_PARAM r;
    r.lastArg = 1;
    r.argType[0] = 8;
    r.argType[1] = 7;
    r.argType[2] = 1;
    r.argType[3] = 5; // no argument: left alone
    static const char name[] = "Mira";
    r.argPtr[0] = name;
    r.argInt[0] = 11;
    r.argInt[1] = 22;
    r.argInt[2] = 33;
    r.argInt[3] = 44;
    text.text.Reset();
    text.text.state->args[3] = 99;
    ApplyMessageArgs(text.text, &r);
    EXPECT_EQ(text.text.state->args[0], reinterpret_cast<u64>(name));
    EXPECT_EQ(text.text.state->args[1], 22u);
    EXPECT_EQ(text.text.state->args[2], 33u);
    EXPECT_EQ(text.text.state->args[3], 99u);
}

// The system message from open to freed: only the poll frees it, and only once it has closed.
// A text in a language other than the first is measured as it will be shown: broken at its
// word ends where its box ends, so its widest line is what is left of the longest line.
TEST_F(MessageWindowTest, AnEnglishTextIsMeasuredAfterItsReflow) {
    MessageWindow* w = Make();
    ASSERT_NE(w, nullptr);
    text.w = 2000.0f;
    text.text.Reset();
    text.text.state->boxWidth = 75;
    record = MESSAGE_PARAM{};
    record.text = Text("one two three");
    record.hasText = 1;
    auto widest = [&](const std::string& source) {
        text.text.SetText(Text(source), 3, 1);
        text.text.Interpret(nullptr);
        return static_cast<i32>(text.text.state->width);
    };
    const i32 broken = widest("one two {br}three"), whole = widest("one two three");
    ASSERT_LT(broken, whole);
    w->MeasureMessage(&record);
    EXPECT_EQ(w->widestText, broken) << "\"one two \" is the widest line once \"three\" moves down";

    Kivo::Application::SetLanguage(0);
    w->widestText = w->textWidth = 0;
    w->MeasureMessage(&record);
    EXPECT_EQ(w->widestText, whole) << "the first language keeps its pane's own rule";
    Kivo::Application::SetLanguage(1);
}

TEST_F(MessageWindowTest, TheSystemMessageIsPolledUntilItHasClosed) {
    auto openBit = [] { return (GetMenuBlockBits(15) >> 3 & 1) != 0; };
    EXPECT_TRUE(PollSystemMessageClose(true, true)) << "nothing open: finished";
    ASSERT_TRUE(OpenSystemMessage(1088, nullptr, 960, 540, 0, true));
    CommonMessageWindow* w = GetSystemMessage();
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(openBit());
    EXPECT_EQ(w->anchorX, 960);
    EXPECT_EQ(w->anchorY, 540);
    EXPECT_FALSE(OpenSystemMessage(1088, nullptr, 0, 0, 0, false)) << "one at a time";

    w->state = MessageState::Typing;
    EXPECT_FALSE(PollSystemMessageClose(true, true));
    w->state = MessageState::EndWait;
    EXPECT_FALSE(PollSystemMessageClose(true, false)) << "a page end waits unless the page may advance";
    EXPECT_TRUE(PollSystemMessageClose(false, true)) << "the page may advance; nothing closes";
    EXPECT_EQ(GetSystemMessage(), w);
    w->state = MessageState::Done;
    EXPECT_TRUE(PollSystemMessageClose(false, false)) << "read, left open";
    EXPECT_EQ(GetSystemMessage(), w);
    EXPECT_NE(w->openPhase, 3);
    EXPECT_FALSE(PollSystemMessageClose(true, false)) << "read: the close starts";
    EXPECT_EQ(w->openPhase, 3);
    EXPECT_TRUE(openBit()) << "held until the window has closed";

    w->state = MessageState::Closed;
    EXPECT_TRUE(PollSystemMessageClose(false, false));
    EXPECT_EQ(GetSystemMessage(), nullptr);
    EXPECT_FALSE(openBit());
    for (MessageWindow* s : g_messageWindowSlots)
        EXPECT_EQ(s, nullptr) << "its slot is free again";
}

} // namespace
