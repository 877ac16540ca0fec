#pragma once
// The universal data system: this host has neither its data operations nor a launcher that
// offers activities (the story stages as entry points), so the operations do nothing; only
// the launch id can be set, for the host to say what the program was started with.
#include <string>
#include <vector>

#include "common/Types.h"

namespace Ov::UniversalDataSystem {

class UniversalDataSystemManager {
public:
    virtual void Initialize() = 0;
    virtual void Finalize() = 0;
    virtual void Update() = 0;
    virtual void BeginSession() = 0;
    virtual void EndSession() = 0;
    virtual void SendEvent() = 0;
    virtual bool IsAvailable() = 0;
    virtual std::vector<u8> GetPendingData() = 0;
    virtual void Flush() = 0;
    virtual ~UniversalDataSystemManager() = default;

    // Activities, by id.
    struct ActivityAvailability {
        i32 user = 0;
        std::vector<const char*> available;
        std::vector<const char*> unavailable;
    };
    virtual void SetActivityAvailability(const ActivityAvailability& availability) = 0;
    virtual void StartActivity(const char* id) = 0;
    virtual void EndActivity(const char* id, i32 reason) = 0;
    virtual void RefreshActivities() = 0;
    // Whether the program was launched through an activity, and its id ("" when not).
    virtual bool IsActivityLaunchPending() = 0;
    virtual std::string GetLaunchActivityId() = 0;
    virtual void AcknowledgeActivityLaunch() = 0;
};

namespace Kesto {

class KestoUniversalDataSystemManager : public UniversalDataSystemManager {
public:
    KestoUniversalDataSystemManager();
    KestoUniversalDataSystemManager(const KestoUniversalDataSystemManager&) = delete;
    KestoUniversalDataSystemManager& operator=(const KestoUniversalDataSystemManager&) = delete;

    void Initialize() override {}
    void Finalize() override {}
    void Update() override {}
    void BeginSession() override {}
    void EndSession() override {}
    void SendEvent() override {}
    bool IsAvailable() override { return false; }
    std::vector<u8> GetPendingData() override { return {}; }
    void Flush() override {}
    ~KestoUniversalDataSystemManager() override;

    void SetActivityAvailability(const ActivityAvailability&) override {}
    void StartActivity(const char*) override {}
    void EndActivity(const char*, i32) override {}
    void RefreshActivities() override {}
    bool IsActivityLaunchPending() override { return !launchId.empty(); }
    std::string GetLaunchActivityId() override { return launchId; }
    void AcknowledgeActivityLaunch() override { launchId.clear(); }
    // The id the program was launched with; this host has no launcher, so it starts empty.
    void SetLaunchActivityId(std::string id) { launchId = static_cast<std::string&&>(id); }

    static KestoUniversalDataSystemManager* GetInstance() { return s_instance; }

private:
    static KestoUniversalDataSystemManager* s_instance;
    std::string launchId;
};

} // namespace Kesto
} // namespace Ov::UniversalDataSystem
