// Where message windows stand, and the battle, organize and shop windows in the four slots. The
// windows get draw objects of the test's own, placed as the message layout places its panes:
// a 1360 x 300 balloon whose text starts 208 to the right, tails 40 x 64 at x 128 below and
// above it, and the screen's text area 96..1824 x 54..1026.
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "kivo/application/battle/UNIT.h"
#include "kivo/application/core/SystemSaveData.h"
#include "kivo/application/data/GameFlagWork.h"
#include "kivo/application/menu/InputModeStack.h"
#include "kivo/application/menu/MessageWindow.h"
#include "kivo/application/menu/MessageWindowVariants.h"
#include "kivo/framework/MenuDrawObject.h"
#include "kivo/framework/MenuLayer.h"
#include "kivo/platform/TaggedTextSupport.h"

using namespace Kivo::Application;
using Kivo::Framework::MenuDrawObject;
namespace MsgId = Kivo::Framework::WindowMsgId;

namespace {

struct MusicFade {
    f32 volume;
    u32 ms;
};
std::vector<MusicFade> g_fades;

class MessagePlacementTest : public TaggedTextTest {
protected:
    void SetUp() override {
        TaggedTextTest::SetUp();
        Kivo::Framework::InitMenuSystem();
        savedSound = g_messageWindowSound;
        g_messageWindowSound.playSe = [](i32) {};
        g_messageWindowSound.playVoice = [](i32) {};
        g_messageWindowSound.stopVoice = [](u32) {};
        g_messageWindowSound.voiceSilent = [] { return true; };
        g_messageWindowSound.fadeMusic = [](f32 v, u32 ms) { g_fades.push_back({v, ms}); };
        g_fades.clear();
        system = std::make_unique<SystemSaveData>();
        g_systemSaveData = system.get();
        InputModeStack::Clear();
    }
    void TearDown() override {
        for (MessageWindow* w : g_messageWindowSlots)
            DestroyMessageWindow(w);
        Kivo::Framework::ShutdownMenuSystem();
        g_systemSaveData = nullptr;
        g_messageWindowSound = savedSound;
        objects.clear();
        TaggedTextTest::TearDown();
    }

    template <class T = MenuDrawObject> T* Object(int x, int y, int w, int h) {
        auto record = std::make_unique<u8[]>(16);
        for (int i = 0; i < 16; ++i)
            record[i] = 0;
        const int values[4] = {x, y, w, h};
        for (int i = 0; i < 4; ++i) {
            record[8 + 2 * i] = static_cast<u8>(values[i] & 0xFF);
            record[9 + 2 * i] = static_cast<u8>((values[i] >> 8) & 0xFF);
        }
        auto o = std::make_unique<T>();
        o->record = record.get();
        o->ResetSize();
        T* raw = o.get();
        records.push_back(std::move(record));
        objects.push_back(std::move(o));
        return raw;
    }
    // The balloon's panes, as the sample layout has them.
    void Dress(MessageWindow* w, int height) {
        w->basePane = Object(0, 0, 1360, height);
        w->framePane = Object(0, 0, 1360, height);
        w->speakerArea = Object(0, 0, 0, 0);
        for (auto*& t : w->textPane)
            t = Object(208, 36, 1104, 228);
        for (auto*& a : w->textArea)
            a = Object(96, 54, 1728, 972);
        for (int i = 0; i < 4; ++i) {
            w->tail[i] = Object<Kivo::Framework::MenuImageDrawObject>(128, i < 2 ? height - 2 : -62, 40, 64);
            w->tailMarker[i] = Object(20, i < 2 ? 62 : -62, 0, 0);
        }
        w->tailOrigin = Object(148, 300, 0, 0);
        w->portraitFrame[0] = Object(20, 372, 160, 160);
        w->portraitFrame[1] = Object(20, 372, 160, 160);
        w->portrait = Object(20, 20, 160, 160);
        w->namePlate[0] = Object(24, -52, 320, 56);
        w->namePlate[1] = Object(24, 296, 320, 56);
        w->minTextWidth = 1104;
        w->frameMargin = 256;
        w->textWidth = 1104;
    }
    MessageWindow* Speaker(int kind, int ax, int ay, bool follows, int height = 300) {
        MessageWindow* w = CreateMessageWindow(0, static_cast<u32>(kind));
        if (w == nullptr) return nullptr;
        Dress(w, height);
        w->anchorX = static_cast<i16>(ax);
        w->anchorY = static_cast<i16>(ay);
        w->tailFollows = follows ? 1 : 0;
        w->tailMode = 0;
        return w;
    }
    static int ShownTail(const MessageWindow* w) {
        int shown = -1;
        for (int i = 0; i < 4; ++i)
            if (w->tail[i]->IsVisible()) shown = shown == -1 ? i : 99;
        return shown;
    }

    std::vector<std::unique_ptr<u8[]>> records;
    std::vector<std::unique_ptr<MenuDrawObject>> objects;
    std::unique_ptr<SystemSaveData> system;
    MessageWindowSound savedSound;
};

TEST_F(MessagePlacementTest, AboveTheSpeakerWithTheTailDownAtIt) {
    // A balloon 120 tall.
    MessageWindow* w = Speaker(9, 400, 300, true, 120);
    ASSERT_NE(w, nullptr);
    w->Place();
    // Centred on 400 less half a tail and 16 (x -316), 300 - 224 - 120 above (y -44): both
    // clamped into the text area, still above the speaker.
    EXPECT_EQ(w->x, 96.0f);
    EXPECT_EQ(w->y, 54.0f);
    EXPECT_EQ(w->tailUp, 0u);
    EXPECT_EQ(ShownTail(w), 0); // down, side 0
    // The tail's right edge stands 16 left of the speaker: 400 - 40 - 16 - 96.
    EXPECT_EQ(w->tail[0]->x, 248.0f);
    // Without the tail following, the same window shows none.
    MessageWindow* plain = Speaker(9, 400, 300, false, 120);
    plain->Place();
    EXPECT_EQ(plain->x, 96.0f);
    EXPECT_EQ(ShownTail(plain), -1);
}

TEST_F(MessagePlacementTest, TheTailKeepsToTheBalloonAndTheWindowFollowsAsFarAsItMay) {
    struct Case {
        int kind, ax, ay;
        f32 x, tailX;
    } cases[] = {
        // Kind 9 at the left edge: already against the area, the tail stays at its start.
        {9, 100, 700, 96.0f, 128.0f},
        // Kind 11 starts at the anchor: the window moves left by the whole shift...
        {11, 300, 700, 116.0f, 128.0f},
        // ...or only as far as the area lets it.
        {11, 200, 700, 96.0f, 128.0f},
        // Far right: the tail stops at the text's end, the window cannot move further right.
        {9, 1900, 700, 464.0f, 128.0f + 1064.0f},
    };
    for (const Case& c : cases) {
        MessageWindow* w = Speaker(c.kind, c.ax, c.ay, true);
        ASSERT_NE(w, nullptr);
        w->Place();
        EXPECT_EQ(w->x, c.x) << c.kind << " at " << c.ax;
        EXPECT_EQ(w->tail[0]->x, c.tailX) << c.kind << " at " << c.ax;
        DestroyMessageWindow(w);
    }
}

TEST_F(MessagePlacementTest, KindThirteenKeepsItsOffsetsAndKindFourteenCentres) {
    // The owner's point: no gap, no shift by the tail and no half-screen rule.
    MessageWindow* w = Speaker(13, 960, 900, false);
    w->offsetX = 100;
    w->offsetY = 200;
    w->Place();
    EXPECT_EQ(w->x, 100.0f);
    EXPECT_EQ(w->y, 200.0f);
    MessageWindow* centred = Speaker(14, 0, 0, false);
    centred->Place();
    EXPECT_EQ(centred->x, 960.0f - 680.0f);
    EXPECT_EQ(centred->y, 544.0f - 150.0f);
}

TEST_F(MessagePlacementTest, NoTailStillPointsTheNamePlateAndTheFace) {
    // Below a speaker high on the screen: the tail would point up; mode 2 shows none.
    MessageWindow* w = Speaker(10, 960, 200, true);
    w->tailMode = 2;
    w->speakerName = "Mira";
    w->Place();
    EXPECT_EQ(w->y, 540.0f); // 200 + 192 kept in the lower half
    EXPECT_EQ(w->tailUp, 1u);
    EXPECT_EQ(ShownTail(w), -1);
    EXPECT_FALSE(w->namePlate[0]->IsVisible());
    EXPECT_TRUE(w->namePlate[1]->IsVisible());
    // The face goes into portrait frame 0 for a balloon below its speaker: its bottom on the
    // frame's, 512 tall.
    EXPECT_EQ(w->portrait->x, 20.0f);
    EXPECT_EQ(w->portrait->y, 372.0f + 160.0f - 512.0f);
}

TEST_F(MessagePlacementTest, BandsKeepTwoBalloonsApart) {
    EXPECT_TRUE(IsMessagePositionFree(9));
    MessageWindow* upper = Speaker(9, 960, 700, true);
    ASSERT_NE(upper, nullptr);
    EXPECT_FALSE(IsMessagePositionFree(9));
    EXPECT_FALSE(IsMessagePositionFree(0));
    EXPECT_TRUE(IsMessagePositionFree(10));
    DestroyMessageWindow(upper);
    EXPECT_TRUE(IsMessagePositionFree(9));
}

TEST_F(MessagePlacementTest, FourSlotsForEveryKindOfMessageWindow) {
    UNIT unit;
    BattleCommentRecord comment{&unit, "Hold!", 0, 0, 0};
    ShopMessageRecord shop{0, 9, 70};
    MessageWindow* made[4] = {CreateMessageWindow(0, 9), CreateBattleMessageWindow(&comment),
                              CreateShopMessageWindow(&shop), CreateMessageWindow(1, 10)};
    for (int i = 0; i < 4; ++i) {
        ASSERT_NE(made[i], nullptr);
        EXPECT_EQ(g_messageWindowSlots[i], made[i]);
    }
    EXPECT_EQ(CreateMessageWindow(0, 9), nullptr);
    EXPECT_EQ(CreateBattleMessageWindow(&comment), nullptr);
    EXPECT_EQ(CreateShopMessageWindow(&shop), nullptr);
    DestroyMessageWindow(made[1]);
    MessageWindow* next = CreateMessageWindow(0, 2);
    EXPECT_EQ(g_messageWindowSlots[1], next);
}

TEST_F(MessagePlacementTest, BattleCommentsStandByTheUnitsSide) {
    struct Case {
        u8 side;
        int kind, variant;
        u32 tailSide;
    } cases[] = {{0, 9, 0, 0}, {1, 9, 1, 1}, {2, 10, 1, 1}, {3, 10, 0, 0}, {7, 9, 0, 1}};
    for (const Case& c : cases) {
        UNIT unit;
        unit.param.side = c.side;
        BattleCommentRecord record{&unit, "Hold!", 0, 0, 0};
        BattleMessageWindow* w = CreateBattleMessageWindow(&record);
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->positionKind, c.kind) << int(c.side);
        EXPECT_EQ(w->layoutVariant, c.variant) << int(c.side);
        EXPECT_EQ(w->commentTailSide, c.tailSide) << int(c.side);
        EXPECT_EQ(w->priority, 60);
        EXPECT_EQ(w->vOffset[1], -120);
        DestroyMessageWindow(w);
    }
}

TEST_F(MessagePlacementTest, ABattleCommentClosesOnceItsDurationIsOver) {
    UNIT unit;
    BattleCommentRecord record{&unit, "Hold!", 180, 0, 0};
    BattleMessageWindow* w = CreateBattleMessageWindow(&record);
    ASSERT_NE(w, nullptr);
    w->Show(false);
    ASSERT_EQ(w->phase, 1);
    int updates = 0;
    while (w->phase == 1 && updates < 400) {
        w->Send(MsgId::Update);
        ++updates;
    }
    EXPECT_EQ(updates, 182); // the counter must pass 180
    EXPECT_EQ(w->phase, 2);
    // Without a duration it waits for the player.
    BattleCommentRecord open{&unit, "Hold!", 0, 0, 0};
    BattleMessageWindow* held = CreateBattleMessageWindow(&open);
    held->Show(false);
    for (int i = 0; i < 400; ++i)
        held->Send(MsgId::Update);
    EXPECT_EQ(held->phase, 1);
    held->state = MessageState::Done;
    held->Send(MsgId::Update);
    EXPECT_EQ(held->phase, 2);
}

TEST_F(MessagePlacementTest, TheMusicGivesWayOnlyWithTheVoiceOption) {
    UNIT unit;
    BattleCommentRecord record{&unit, "Hold!", 0, 0, 1};
    BattleMessageWindow* quiet = CreateBattleMessageWindow(&record);
    quiet->Show(false);
    quiet->Send(MsgId::CloseFinished);
    EXPECT_TRUE(g_fades.empty());
    EXPECT_EQ(quiet->duckMusic, 0);

    system->options.bytes[MessageOptionVoice] = 1;
    BattleMessageWindow* voiced = CreateBattleMessageWindow(&record);
    voiced->Show(false);
    voiced->Send(MsgId::CloseFinished);
    ASSERT_EQ(g_fades.size(), 2u);
    EXPECT_FLOAT_EQ(g_fades[0].volume, 0.3f);
    EXPECT_EQ(g_fades[0].ms, 500u); // 30 frames
    EXPECT_FLOAT_EQ(g_fades[1].volume, 1.0f);
    EXPECT_EQ(voiced->phase, 3);
}

TEST_F(MessagePlacementTest, ALongCommentIsCutOnACharacterBoundary) {
    struct Case {
        std::string unit; // repeated to 600 bytes
        size_t kept;
    } cases[] = {{"a", 511}, {"\xC3\xA9", 510}, {"\xE3\x81\x82", 510}, {"\xF0\x9F\x99\x82", 508}};
    for (const Case& c : cases) {
        std::string comment;
        while (comment.size() < 600)
            comment += c.unit;
        char buffer[BattleMessageWindow::CommentBytes];
        std::memset(buffer, 'x', sizeof buffer);
        CopyCommentText(buffer, sizeof buffer, comment.c_str());
        EXPECT_EQ(std::strlen(buffer), c.kept) << c.unit.size();
        EXPECT_EQ(std::string(buffer), comment.substr(0, c.kept));
    }
    char buffer[8];
    CopyCommentText(buffer, sizeof buffer, nullptr);
    EXPECT_STREQ(buffer, "");
}

TEST_F(MessagePlacementTest, TheShopLineHoldsTheInputModeWhileOpen) {
    ShopMessageRecord record{0, 9, 70};
    ShopMessageWindow* w = CreateShopMessageWindow(&record);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->priority, 70);
    w->Show(false);
    EXPECT_EQ(InputModeStack::Count(), 1);
    EXPECT_EQ(InputModeStack::Top(), 70);
    w->Send(MsgId::CloseStarted);
    // Opened again while it closes: the mode is not pushed twice.
    w->Send(MsgId::OpenStarted);
    EXPECT_EQ(InputModeStack::Count(), 1);
    w->Send(MsgId::CloseStarted);
    w->Send(MsgId::CloseFinished);
    EXPECT_EQ(InputModeStack::Count(), 0);
    EXPECT_EQ(w->noFocus, 1);
    EXPECT_EQ(static_cast<Kivo::Framework::MenuWindow*>(w)->alpha, 0);
}

TEST_F(MessagePlacementTest, MeasuringKeepsTheWidestTextWithinTheFrame) {
    MessageWindow* w = Speaker(9, 960, 700, true);
    auto* pane = Object<Kivo::Framework::MenuTextDrawObject>(208, 36, 1104, 228);
    pane->fontIndex = 1;
    for (auto*& t : w->textPane)
        t = pane;
    w->minTextWidth = 40;
    w->textWidth = w->widestText = 0;
    MESSAGE_PARAM record;
    record.text = Text("ABCD");
    w->MeasureMessage(&record);
    const i32 four = w->widestText;
    EXPECT_GT(four, 0);
    EXPECT_EQ(w->textWidth, std::max(four, 40));
    // A narrower text keeps the widest; a wider one takes its place.
    record.text = Text("AB");
    w->MeasureMessage(&record);
    EXPECT_EQ(w->widestText, four);
    record.text = Text("ABCDABCD");
    w->MeasureMessage(&record);
    EXPECT_GT(w->widestText, four);
    // Never wider than the pane, nor than the frame less its margin.
    std::string longLine(400, 'A');
    record.text = Text(longLine);
    w->MeasureMessage(&record);
    EXPECT_LE(w->widestText, 1104);
    EXPECT_LE(w->textWidth, 1360 - 256);
    // The measured text is not left in the pane.
    ASSERT_NE(pane->text.state, nullptr);
    EXPECT_STREQ(pane->text.state->text, "");
}

TEST_F(MessagePlacementTest, AutoPlayIsTheFlagWorksModeEight) {
    const u8 saved = g_gameFlagWork.stateBytes1[0];
    g_gameFlagWork.stateBytes1[0] = 8;
    EXPECT_TRUE(IsAutoPlay());
    g_gameFlagWork.stateBytes1[0] = 7;
    EXPECT_FALSE(IsAutoPlay());
    g_gameFlagWork.stateBytes1[0] = saved;
}

} // namespace
