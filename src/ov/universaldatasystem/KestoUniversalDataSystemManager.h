#pragma once
// The universal data system: the console lacks it, so the service keeps its interface with
// empty operations. Nothing in the program calls them.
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

    static KestoUniversalDataSystemManager* GetInstance() { return s_instance; }

private:
    static KestoUniversalDataSystemManager* s_instance;
};

} // namespace Kesto
} // namespace Ov::UniversalDataSystem
