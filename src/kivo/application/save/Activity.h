#pragma once
// Console activities: the eleven story stages the platform may offer as entry points. The game
// keeps the index it last started on the platform and the one that should be current, and
// publishes the difference under one lock.
#include <mutex>

#include "common/Types.h"

namespace Ov::UniversalDataSystem {
class UniversalDataSystemManager;
}

namespace Kivo::Application {

constexpr int ActivityCount = 11;
constexpr u32 AllActivities = (1u << ActivityCount) - 1;

struct Activity {
    std::mutex mutex;
    i32 currentActivity = -1;
    i32 pendingActivity = -1;
};
extern Activity* g_activity;

// "Activity_NONE" for -1, "Invalid_ActivityId" outside the table.
const char* ActivityName(int index);
// The service the activities go to; null takes the view framework's.
void SetActivityService(Ov::UniversalDataSystem::UniversalDataSystemManager* service);

// Hands both id lists, in table order, to the service.
void SetActivityAvailability(int user, u32 availableMask, u32 unavailableMask);
// Ends a differing current activity (reason 0), then makes the pending one the only available
// and starts it, or marks every activity unavailable when none is pending.
void PublishActivity();
// Ends the current activity (reason 2).
void EndCurrentActivity();
// A console activity was launched while the game runs and waits to be taken up.
bool IsActivityLaunchPending();
// The index of the launch id (exact match), -1 when none.
int GetLaunchActivityIndex();
// The activity index of the story stage (flag-store field 410), -1 for none.
int StoryStageActivityIndex();
bool IsActivityMatchingSave();

namespace SaveLoad {
// The pending activity: -1 with `none`, else the story stage's.
void setPendingActivity(bool none);
// After a load: refresh, end a differing current activity (reason 2), then make the story
// stage's the only available one and start it, or mark all unavailable.
void resyncActivity();
} // namespace SaveLoad

} // namespace Kivo::Application
