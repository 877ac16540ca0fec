#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <vector>

#include "../../framework/AreaPool.h"
#include "kivo/application/data/GameFlagWork.h"
#include "kivo/application/event/EventProgressData.h"
#include "kivo/application/event/EventSystem.h"
#include "kivo/application/event/StepState.h"
#include "kivo/application/event/StoryPosition.h"
#include "kivo/platform/GameFileRead.h"
#include "ks/memory/MemorySys.h"
#include "ov/memory/Memory.h"
#include "writers/EventDataPackWriter.h"
#include "writers/StepResourceListWriter.h"

using namespace Kivo::Application;
using namespace kivo::tools;

namespace {

Bytes g_stage;

bool ServeStage(const Kivo::Platform::GameFileRequest&, Kivo::Platform::GameFileAllocate allocate,
                Kivo::Platform::GameFileReceive receive, void* user) {
    void* at = allocate(g_stage.size(), user);
    if (at == nullptr) return false;
    std::memcpy(at, g_stage.data(), g_stage.size());
    receive(at, g_stage.size(), user);
    return true;
}

TEST(StepStateTest, ClearStepStateAndTheChapterTier) {
    using namespace StoryField;
    std::memset(static_cast<void*>(&g_gameFlagWork), 0xAB, sizeof g_gameFlagWork);
    ClearStepState();
    for (u32 at : {1422u, 1423u, 1427u, 1428u, 1429u, 1432u, 1433u, 1200u, 1263u})
        EXPECT_EQ(Byte(at), 0) << at;
    EXPECT_EQ(Byte(1421), 0xAB);
    EXPECT_EQ(Byte(1264), 0xAB);
    EXPECT_EQ(g_stepStateCleared, 1);

    const int tiers[11] = {0, 1, 2, 2, 3, 3, 3, 4, 5, 5, 0};
    for (int chapter = 0; chapter <= 10; ++chapter) {
        SetByte(Chapter, static_cast<u8>(chapter));
        EXPECT_EQ(ChapterTier(), tiers[chapter]) << chapter;
    }
}

TEST(StepStateTest, StepResourcesTakeTheListsOfTheStepsKindOneBlock) {
    ks::memory::MemorySys::getInstance();
    framework_test::AreaPool area(Ov::Memory::MS_EVENT, 1u << 20, "step state test");
    const Kivo::Platform::GameFileReader previous = Kivo::Platform::g_gameFileReader;
    Kivo::Platform::SetGameFileReader(ServeStage);
    Bytes lists = stepResourceLists({{2, {40, 41}}, {9, {1}}, {3, {7}}});
    Bytes cut = stepResourceLists({{1, {1, 2, 3}}});
    putU16(cut, 8 + 4 + 2, 200); // its count runs past the block
    g_stage = taggedEventDataPack({{stageBlockTag(1, 5), lists}, {stageBlockTag(1, 6), cut}});
    EVENT_PROGRESS_DATA r{};
    r.stageNumber = 1;
    EventDataManager& m = g_eventDataManager;
    ASSERT_TRUE(m.LoadStage(&r, 1, false));

    SelectStepResources(5);
    const u8* motions = m.stepResourceLists[1];
    ASSERT_NE(motions, nullptr);
    EXPECT_EQ(motions[0], 2);
    EXPECT_EQ(motions[2], 40);
    EXPECT_NE(m.stepResourceLists[2], nullptr);
    EXPECT_EQ(m.stepResourceLists[0], nullptr); // type 9 is ignored
    SelectStepResources(6);
    for (const u8* l : m.stepResourceLists)
        EXPECT_EQ(l, nullptr);
    SelectStepResources(7); // no block
    for (const u8* l : m.stepResourceLists)
        EXPECT_EQ(l, nullptr);

    m.Release();
    Kivo::Platform::SetGameFileReader(previous);
}

} // namespace
