#pragma once
// Trophies: the console has none to unlock, so every operation is empty.
namespace Ov::Trophy {

class TrophyManager {
public:
    virtual void Update() = 0;
    virtual int GetUnlockedCount() = 0;
    virtual void Unlock(int id) = 0;
    virtual void SetProgress(int id, int value) = 0;
    virtual void Synchronize() = 0;
    virtual ~TrophyManager() = default;
};

namespace Kesto {

class KestoTrophyManager : public TrophyManager {
public:
    KestoTrophyManager();
    KestoTrophyManager(const KestoTrophyManager&) = delete;
    KestoTrophyManager& operator=(const KestoTrophyManager&) = delete;

    void Update() override {}
    int GetUnlockedCount() override { return 0; }
    void Unlock(int) override {}
    void SetProgress(int, int) override {}
    void Synchronize() override {}
    ~KestoTrophyManager() override;

    static KestoTrophyManager* GetInstance() { return s_instance; }

private:
    static KestoTrophyManager* s_instance;
};

} // namespace Kesto
} // namespace Ov::Trophy
