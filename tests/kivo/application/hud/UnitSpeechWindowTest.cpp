#include <cstring>
#include <memory>

#include <gtest/gtest.h>

#include "kivo/application/battle/PERFORM.h"
#include "kivo/application/battle/ReactionPerformances.h"
#include "kivo/application/battle/UNIT.h"
#include "kivo/application/core/SystemSaveData.h"
#include "kivo/application/data/WorldmapListTable.h"
#include "kivo/application/hud/UnitSpeechWindow.h"
#include "kivo/application/menu/MessageWindow.h"
#include "kivo/application/menu/MessageWindowVariants.h"
#include "kivo/framework/MenuLayer.h"
#include "kivo/platform/TaggedTextSupport.h"

using namespace Kivo::Application;
namespace MsgId = Kivo::Framework::WindowMsgId;

namespace {

class UnitSpeechWindowTest : public TaggedTextTest {
protected:
    void SetUp() override {
        TaggedTextTest::SetUp();
        Kivo::Framework::InitMenuSystem();
        savedSound = g_messageWindowSound;
        g_messageWindowSound.playSe = [](i32) {};
        g_messageWindowSound.playVoice = [](i32) {};
        g_messageWindowSound.stopVoice = [](u32) {};
        g_messageWindowSound.voiceSilent = [] { return true; };
        g_messageWindowSound.fadeMusic = [](f32, u32) {};
        system = std::make_unique<SystemSaveData>();
        g_systemSaveData = system.get();
        // With the voice option off the music never gives way.
        system->options.bytes[MessageOptionVoice] = 1;
        unit.inUse = 1;
        unit.param.side = 1;
        unit.slot = 3;
    }
    void TearDown() override {
        SetReactionSpeechWindow({});
        for (MessageWindow* w : g_messageWindowSlots)
            DestroyMessageWindow(w);
        Kivo::Framework::ShutdownMenuSystem();
        g_systemSaveData = nullptr;
        g_messageWindowSound = savedSound;
        TaggedTextTest::TearDown();
    }
    static int SlotOf(const MessageWindow* w) {
        for (int i = 0; i < MessageWindowSlotCount; ++i)
            if (g_messageWindowSlots[i] == w) return i;
        return -1;
    }

    UNIT unit;
    std::unique_ptr<SystemSaveData> system;
    MessageWindowSound savedSound;
};

TEST_F(UnitSpeechWindowTest, TheLineIsShownBesideItsUnitUntilItsWindowHasClosed) {
    struct Case {
        i16 frames;
        bool battleLine;
        u16 voice;
    } cases[] = {{180, true, 41}, {0, false, 0}};
    for (const Case& c : cases) {
        BattleMessageWindow* w = OpenUnitSpeechWindow(unit, "Out of my way!", c.voice, 2, c.frames, c.battleLine);
        ASSERT_NE(w, nullptr);
        EXPECT_GE(SlotOf(w), 0);
        EXPECT_EQ(w->unit, &unit);
        EXPECT_STREQ(w->commentBuffer, "Out of my way!");
        EXPECT_EQ(w->duration, c.frames);
        EXPECT_EQ(w->hasDuration, c.frames != 0 ? 1 : 0);
        EXPECT_EQ(w->voiceCue, c.voice);
        EXPECT_EQ(w->duckMusic, c.battleLine ? 1 : 0);
        EXPECT_FALSE(IsUnitSpeechWindowClosed(w));
        w->Send(MsgId::CloseFinished);
        EXPECT_TRUE(IsUnitSpeechWindowClosed(w));
        ReleaseUnitSpeechWindow(w);
        EXPECT_EQ(w, nullptr);
        for (const MessageWindow* s : g_messageWindowSlots)
            EXPECT_EQ(s, nullptr);
    }
    EXPECT_TRUE(IsUnitSpeechWindowClosed(nullptr));
}

TEST_F(UnitSpeechWindowTest, NoTextOrNoFreeSlotOpensNothing) {
    EXPECT_EQ(OpenUnitSpeechWindow(unit, nullptr, 0, 2, 0, false), nullptr);
    EXPECT_EQ(OpenUnitSpeechWindow(unit, "", 0, 2, 0, false), nullptr);
    for (int i = 0; i < MessageWindowSlotCount; ++i)
        ASSERT_NE(CreateMessageWindow(0, 9), nullptr);
    EXPECT_EQ(OpenUnitSpeechWindow(unit, "Hold!", 0, 2, 0, false), nullptr);
}

// The game-state clear closes a line still shown and lets its unit go on.
TEST_F(UnitSpeechWindowTest, TheGameStateClearClosesAWindowAUnitStillSpeaksIn) {
    InstallReactionSpeechWindows();
    ReactionParams p;
    p.kind = ReactionKind::Line;
    p.text = "Not yet!";
    unit.SetPerform(PerformReaction, &p);
    int shown = 0;
    for (const MessageWindow* s : g_messageWindowSlots)
        shown += s != nullptr ? 1 : 0;
    ASSERT_EQ(shown, 1);
    ClearGameStateData();
    for (const MessageWindow* s : g_messageWindowSlots)
        EXPECT_EQ(s, nullptr);
    unit.perform->Update(unit);
    EXPECT_NE(unit.perform->kind, PerformReaction);
}

// A reaction's line holds the unit until its window closes, then frees the slot.
TEST_F(UnitSpeechWindowTest, AReactionLineWaitsForItsOwnWindow) {
    InstallReactionSpeechWindows();
    ReactionParams p;
    p.kind = ReactionKind::Line;
    p.text = "You will pay for that.";
    unit.SetPerform(PerformReaction, &p);
    BattleMessageWindow* w = nullptr;
    for (MessageWindow* s : g_messageWindowSlots)
        if (s != nullptr) w = static_cast<BattleMessageWindow*>(s);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->unit, &unit);
    EXPECT_STREQ(w->commentBuffer, "You will pay for that.");
    for (int i = 0; i < 5; ++i)
        unit.perform->Update(unit);
    EXPECT_EQ(unit.perform->kind, PerformReaction);
    w->Send(MsgId::CloseFinished);
    unit.perform->Update(unit);
    EXPECT_NE(unit.perform->kind, PerformReaction);
    for (const MessageWindow* s : g_messageWindowSlots)
        EXPECT_EQ(s, nullptr);

    // The battle's count message has no text to show: no window, and the reaction goes on.
    p.kind = ReactionKind::BattleMessage;
    p.text = nullptr;
    unit.SetPerform(PerformReaction, &p);
    for (const MessageWindow* s : g_messageWindowSlots)
        EXPECT_EQ(s, nullptr);
    unit.perform->Update(unit);
    EXPECT_NE(unit.perform->kind, PerformReaction);
}

} // namespace
