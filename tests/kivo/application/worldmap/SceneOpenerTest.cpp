#include <gtest/gtest.h>

#include "kivo/application/core/GameStateSwitch.h"
#include "kivo/application/core/SystemSaveData.h"
#include "kivo/application/data/ProgressNotices.h"
#include "kivo/application/event/EventSystem.h"
#include "kivo/application/save/GameImage.h"
#include "kivo/application/text/TextLanguage.h"
#include "kivo/application/title/TextSeqCaption.h"
#include "kivo/framework/MenuLayer.h"
#include "kivo/framework/SoundManager.h"
#include "ks/memory/MemoryArea.h"
#include "ks/memory/MemorySys.h"
#include "kivo/application/menu/MenuBlockFlags.h"
#include "kivo/application/worldmap/SceneOpener.h"
#include "kivo/application/worldmap/WorldmapManager.h"

using namespace Kivo::Application;

namespace {

TEST(SceneOpenerTest, KindsWithoutTheirScreenOrTheirConditionOpenNothingButMarkTheChange) {
    g_eventSystemBytes = {};
    g_deferredCalls = DeferredCallStack{};
    struct Case {
        u32 kind;
        const char* why;
    };
    const Case cases[] = {
        {SceneKindStage, "no readiness byte is set"},
        {0, "no scene"},
        {8, "no scene"},
    };
    for (const Case& c : cases) {
        MenuBlockFlags[15] = 0;
        EXPECT_FALSE(OpenSceneRoot(c.kind)) << c.kind << ": " << c.why;
        EXPECT_EQ(MenuBlockFlags[15], 1u << 4) << c.kind;
    }
    // A manager that exists is not made again.
    WorldmapManager* const saved = g_worldmapManager;
    alignas(WorldmapManager) static unsigned char existing[sizeof(WorldmapManager)];
    g_worldmapManager = reinterpret_cast<WorldmapManager*>(existing);
    EXPECT_FALSE(OpenSceneRoot(SceneKindWorldmap));
    EXPECT_EQ(g_worldmapManager, reinterpret_cast<WorldmapManager*>(existing));
    g_worldmapManager = saved;
    MenuBlockFlags[15] = 0;
}

TEST(SceneOpenerTest, TheTitleSideKindOpensTheCaptionSequenceOfTheTextLanguage) {
    if (!ks::memory::MemorySys::getInstance().areAreasEnabled()) SetupMemoryAreas();
    Kivo::Framework::InitMenuSystem();
    const int savedLanguage = GetLanguage();
    SetLanguage(2);
    MenuBlockFlags[15] = 0;
    EXPECT_TRUE(OpenSceneRoot(SceneKindTitleSideMenu));
    EXPECT_EQ(MenuBlockFlags[15], 1u << 4);
    using Kivo::Application::TextSeq::TextSeqCaption;
    TextSeqCaption* const caption = TextSeqCaption::Get();
    ASSERT_NE(caption, nullptr);
    EXPECT_EQ(caption->space, 3u);
    EXPECT_EQ(caption->sequenceNumber,
              Kivo::Application::TextSeq::CaptionData::SequenceFor(2, Kivo::Framework::GetSoundVoiceSetting() != 0));
    EXPECT_EQ(caption->runQueuedCallbackAtEnd, 1);
    Kivo::Framework::ShutdownMenuSystem();
    SetLanguage(savedLanguage);
    MenuBlockFlags[15] = 0;
}

TEST(WorldmapNoticeTest, TheNoticeJoinsOnceAndWaitsWhileTheListIsFull) {
    SystemSaveData system;
    SystemSaveData* const saved = g_systemSaveData;
    g_systemSaveData = &system;
    GAME_PROGRESS_RECORD& progress = GetProgressRecord();
    while (NoticeCount(progress) > 0)
        RemoveNotice(progress, 0);

    EXPECT_FALSE(AddWorldmapNotice()); // the tier's notice bit is off
    system.SetSystemFlag(102, true);
    EXPECT_TRUE(AddWorldmapNotice());
    EXPECT_EQ(NoticeCount(progress), 1);
    EXPECT_EQ(GetNotice(progress, 0), (NoticeEntry{5, 0, 0}));
    EXPECT_FALSE(AddWorldmapNotice()); // given once
    EXPECT_EQ(NoticeCount(progress), 1);

    // A full list keeps its ten and the notice stays to be given.
    RemoveNotice(progress, 0);
    system.profile[404] = 0;
    for (u32 i = 0; i < NoticeLimit; ++i)
        ASSERT_TRUE(AddNotice(progress, 1, i + 1, 0));
    EXPECT_FALSE(AddWorldmapNotice());
    EXPECT_EQ(NoticeCount(progress), NoticeLimit);
    EXPECT_EQ(system.profile[404], 0);
    while (NoticeCount(progress) > 0)
        RemoveNotice(progress, 0);
    g_systemSaveData = saved;
}

} // namespace
