#pragma once
// The platform manager: the platform questions of the framework and the game (language,
// docked or handheld) and hooks that the console leaves empty.
namespace Ov::Platform {

class PlatformManager {
public:
    virtual void Initialize() = 0;
    virtual void Reserved1() = 0;
    virtual void Update() = 0;
    virtual bool QueryA() = 0;
    virtual bool QueryB() = 0;
    virtual bool QueryC() = 0;
    virtual bool QueryD() = 0;
    virtual bool QueryE() = 0;
    virtual int GetLanguageIndex() = 0;
    virtual bool QueryF() = 0;
    virtual void HookA() = 0;
    virtual bool HookQueryA() = 0;
    virtual bool HookQueryB() = 0;
    virtual bool HookQueryC() = 0;
    virtual bool HookQueryD() = 0;
    virtual bool HookQueryE() = 0;
    virtual bool IsConsoleMode() = 0;
    virtual bool IsHandheldMode() = 0;
    virtual ~PlatformManager() = default;
};

namespace Kesto {

class KestoPlatformManagerBase : public PlatformManager {
public:
    void Initialize() override {}
    void Reserved1() override {}
    void Update() override {}
    bool QueryA() override { return false; }
    bool QueryB() override { return false; }
    bool QueryC() override { return false; }
    bool QueryD() override { return false; }
    bool QueryE() override { return false; }
    int GetLanguageIndex() override;
    bool QueryF() override { return false; }
    void HookA() override {}
    bool HookQueryA() override { return false; }
    bool HookQueryB() override { return false; }
    bool HookQueryC() override { return false; }
    bool HookQueryD() override { return false; }
    bool HookQueryE() override { return false; }
    bool IsConsoleMode() override;
    bool IsHandheldMode() override;
};

class KestoPlatformManager : public KestoPlatformManagerBase {
public:
    KestoPlatformManager();
    ~KestoPlatformManager() override;
};

// The platform's language code ("ja", "zh-Hant" ...) to the platform language index: an exact
// match only, 1 for every other code.
int LanguageIndexFromCode(const char* code);

} // namespace Kesto

// The live platform manager, or null.
extern Kesto::KestoPlatformManager* g_platformManager;

} // namespace Ov::Platform
