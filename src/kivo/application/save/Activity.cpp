#include "kivo/application/save/Activity.h"

#include <cstring>
#include <string>

#include "kivo/application/data/GameVariable.h"
#include "ov/framework/ViewFramework.h"
#include "ov/universaldatasystem/KestoUniversalDataSystemManager.h"

namespace Kivo::Application {

Activity* g_activity = nullptr;

namespace {

using Service = Ov::UniversalDataSystem::UniversalDataSystemManager;

constexpr const char* ActivityIds[ActivityCount] = {
    "Activity_C1_tutorial",
    "Activity_C1",
    "Activity_C2a_CRoute",
    "Activity_C2b_LRoute",
    "Activity_C3a_NRoute",
    "Activity_C3b_CRoute",
    "Activity_C3c_LRoute",
    "Activity_C4_fromNRoute",
    "Activity_C4_fromCRoute",
    "Activity_C4_fromLRoute",
    "Activity_CC",
};

Service* g_service = nullptr;

Service* GetService() {
    if (g_service != nullptr) return g_service;
    Ov::ViewFramework* fw = Ov::ViewFramework::GetInstance();
    return fw != nullptr ? fw->universalDataSystemManager.get() : nullptr;
}

bool Valid(int index) {
    return index >= 0 && index < ActivityCount;
}

// Both under the activity mutex.
void MakeOnlyAvailable(Activity& a, int index) {
    Service* s = GetService();
    if (!Valid(index)) {
        SetActivityAvailability(0, 0, AllActivities);
        return;
    }
    const u32 bit = 1u << index;
    SetActivityAvailability(0, bit, AllActivities & ~bit);
    if (s != nullptr) s->StartActivity(ActivityIds[index]);
    a.currentActivity = index;
}

void EndCurrent(Activity& a, i32 reason) {
    if (!Valid(a.currentActivity)) return;
    if (Service* s = GetService()) s->EndActivity(ActivityIds[a.currentActivity], reason);
    a.currentActivity = -1;
}

} // namespace

const char* ActivityName(int index) {
    if (index == -1) return "Activity_NONE";
    return Valid(index) ? ActivityIds[index] : "Invalid_ActivityId";
}

void SetActivityService(Service* service) {
    g_service = service;
}

void SetActivityAvailability(int user, u32 availableMask, u32 unavailableMask) {
    Service* s = GetService();
    if (s == nullptr) return;
    Service::ActivityAvailability record;
    record.user = user;
    for (int i = 0; i < ActivityCount; ++i) {
        if (availableMask >> i & 1) record.available.push_back(ActivityIds[i]);
        if (unavailableMask >> i & 1) record.unavailable.push_back(ActivityIds[i]);
    }
    s->SetActivityAvailability(record);
}

void PublishActivity() {
    Activity* a = g_activity;
    if (a == nullptr) return;
    std::lock_guard lock(a->mutex);
    if (a->currentActivity != a->pendingActivity) EndCurrent(*a, 0);
    MakeOnlyAvailable(*a, a->pendingActivity);
}

void EndCurrentActivity() {
    Activity* a = g_activity;
    if (a == nullptr) return;
    std::lock_guard lock(a->mutex);
    EndCurrent(*a, 2);
}

bool IsActivityLaunchPending() {
    Service* s = GetService();
    return s != nullptr && s->IsActivityLaunchPending();
}

int GetLaunchActivityIndex() {
    Service* s = GetService();
    if (s == nullptr) return -1;
    const std::string id = s->GetLaunchActivityId();
    for (int i = 0; i < ActivityCount; ++i)
        if (id == ActivityIds[i]) return i;
    return -1;
}

int StoryStageActivityIndex() {
    const FlagStore store = GameFlagWorkStore();
    const int stage = GetVariable(store, 410);
    if (stage == 1) return GetVariable(store, 3594) != 0 ? 1 : 0;
    if (stage >= 2 && stage <= 6) return stage;
    if (stage == 7) {
        if (GetVariable(store, 1162) != 0) return 7;
        if (GetVariable(store, 1163) != 0) return 8;
        if (GetVariable(store, 1164) != 0) return 9;
        return -1;
    }
    return stage == 8 || stage == 9 ? 10 : -1;
}

bool IsActivityMatchingSave() {
    const int launch = GetLaunchActivityIndex();
    return launch != -1 && launch == StoryStageActivityIndex();
}

namespace SaveLoad {

void setPendingActivity(bool none) {
    Activity* a = g_activity;
    if (a == nullptr) return;
    const int index = none ? -1 : StoryStageActivityIndex();
    std::lock_guard lock(a->mutex);
    a->pendingActivity = index;
}

void resyncActivity() {
    Activity* a = g_activity;
    if (a == nullptr) return;
    std::lock_guard lock(a->mutex);
    if (Service* s = GetService()) s->RefreshActivities();
    const int index = StoryStageActivityIndex();
    if (a->currentActivity != index) EndCurrent(*a, 2);
    MakeOnlyAvailable(*a, index);
}

} // namespace SaveLoad

} // namespace Kivo::Application
