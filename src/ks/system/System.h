#pragma once
#include "common/Types.h"
#include "ks/fnd/Singleton.h"
#include "ks/system/SystemBase.h"
#include "ks/system/SystemEventHandler.h"
#include "nn/account/Account.h"

namespace ks::memory {
class MemoryPool;
}

namespace ks::system {

// The platform's application services and the user account: delivers one platform
// notification per frame to the system-event listeners.
class System : public SystemBase, public ks::fnd::Singleton<System> {
public:
    // Zero-filled before use; a user that could not be opened leaves a zero id and an empty
    // nickname.
    struct UserRecord {
        nn::account::Uid uid;
        nn::account::UserHandle handle;
        nn::account::Nickname nickname;
        u8 reserved[15];
    };
    static_assert(sizeof(UserRecord) % 16 == 0);

    static constexpr u32 CallbackPoolMemorySize = 4096;

    void initialize(const SystemInitParam& param) override;
    void update() override;
    void finalize() override;

    // Held by the save IO while it writes, so an exit request waits for it.
    void enterExitRequestHandling();
    void leaveExitRequestHandling();

    SystemEventTransactor& getEvents() { return events; }
    const UserRecord* getUser() const { return user; }

    UserRecord* user = nullptr;

private:
    friend class ks::fnd::Singleton<System>;
    System();
    ~System();

    // Ends the pool object that lives in callbackPoolMemory after the listener nodes are gone.
    struct PoolEnd {
        ks::memory::MemoryPool*& pool;
        ~PoolEnd();
    };

    alignas(16) u8 callbackPoolMemory[CallbackPoolMemorySize];

public:
    ks::memory::MemoryPool* callbackPool;

private:
    PoolEnd poolEnd;
    SystemEventTransactor events;

public:
    i32 operationMode = 0;
    i32 performanceMode = 0;
    u64 desiredLanguage = 0; // the language code's eight bytes
    u8 inExitHandling = 0;
};

} // namespace ks::system
