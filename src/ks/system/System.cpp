#include "ks/system/System.h"

#include <cstring>

#include "ks/memory/MemoryPool.h"
#include "nn/oe/ApplicationServices.h"
#include "nn/os/Thread.h"

namespace ks::system {

namespace {

ks::memory::MemoryPool* createCallbackPool(u8* memory, u64 size) {
    std::memset(memory, 0, size);
    ks::memory::MemoryPoolDesc desc;
    desc.memory = memory;
    desc.size = size;
    desc.name = "system callback pool";
    desc.parent = nullptr;
    desc.kind = ks::memory::MemoryPoolKindDl;
    desc.flags = 0;
    return ks::memory::createMemoryPool(desc);
}

} // namespace

System::PoolEnd::~PoolEnd() {
    if (pool != nullptr) {
        pool->~MemoryPool();
        pool = nullptr;
    }
}

System::System()
    : callbackPool(createCallbackPool(callbackPoolMemory, CallbackPoolMemorySize)), poolEnd{callbackPool},
      events(callbackPool) {}

System::~System() {
    if (user != nullptr) {
        nn::account::CloseUser(user->handle);
        // The callback pool is not in the pool registry, so the record goes back to it directly.
        if (callbackPool != nullptr) callbackPool->free(user);
        user = nullptr;
    }
    // `events` releases its nodes into the pool before poolEnd ends the pool.
}

void System::initialize(const SystemInitParam&) {
    nn::oe::Initialize();
    nn::oe::SetOperationModeChangedNotificationEnabled(true);
    nn::oe::SetPerformanceModeChangedNotificationEnabled(true);
    nn::oe::SetFocusHandlingMode(nn::oe::FocusHandlingMode_Notify);
    nn::oe::SetResumeNotificationEnabled(true);

    operationMode = nn::oe::GetOperationMode();
    performanceMode = nn::oe::GetPerformanceMode();

    UserRecord* record = nullptr;
    if (callbackPool != nullptr) record = static_cast<UserRecord*>(callbackPool->allocate(sizeof(UserRecord), 16));
    if (record != nullptr) std::memset(record, 0, sizeof(UserRecord));
    nn::account::Initialize();
    if (record != nullptr) {
        // A user that cannot be opened leaves the zeroed id and nickname.
        (void)nn::account::TryOpenPreselectedUser(&record->handle);
        (void)nn::account::GetUserId(&record->uid, record->handle);
        (void)nn::account::GetNickname(&record->nickname, record->uid);
    }
    if (user != nullptr) {
        nn::account::CloseUser(user->handle);
        callbackPool->free(user);
    }
    user = record;

    nn::oe::LanguageCode language = nn::oe::GetDesiredLanguage();
    static_assert(sizeof(language) == sizeof(desiredLanguage));
    std::memcpy(&desiredLanguage, &language, sizeof(desiredLanguage));
}

void System::update() {
    nn::oe::Message message;
    if (!nn::oe::TryPopNotificationMessage(&message)) return;
    switch (message) {
    case nn::oe::MessageExitRequest:
        events.dispatch([](SystemEventHandler& h) {
            while (h.isBusyOnExit())
                nn::os::SleepThread(nn::TimeSpan::FromNanoSeconds(1000000));
        });
        nn::oe::LeaveExitRequestHandlingSection();
        inExitHandling = 0;
        break;
    case nn::oe::MessageFocusStateChanged: {
        int state = nn::oe::GetCurrentFocusState();
        if (state == nn::oe::FocusState_Background)
            events.dispatch([](SystemEventHandler& h) { h.onFocusLost(); });
        else if (state == nn::oe::FocusState_InFocus)
            events.dispatch([](SystemEventHandler& h) { h.onFocusGained(); });
        break;
    }
    case nn::oe::MessageResume:
        events.dispatch([](SystemEventHandler& h) { h.onFocusGained(); });
        break;
    case nn::oe::MessageOperationModeChanged:
        operationMode = nn::oe::GetOperationMode();
        events.dispatch([this](SystemEventHandler& h) { h.onOperationModeChanged(operationMode); });
        break;
    case nn::oe::MessagePerformanceModeChanged:
        performanceMode = nn::oe::GetPerformanceMode();
        events.dispatch([this](SystemEventHandler& h) { h.onPerformanceModeChanged(performanceMode); });
        break;
    default:
        break;
    }
}

void System::finalize() {}

void System::enterExitRequestHandling() {
    nn::oe::EnterExitRequestHandlingSection();
    inExitHandling = 1;
}

void System::leaveExitRequestHandling() {
    nn::oe::LeaveExitRequestHandlingSection();
    inExitHandling = 0;
}

} // namespace ks::system
