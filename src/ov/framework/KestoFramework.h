#pragma once
// The console framework: creates the services and the main window in Run, runs the endless
// frame loop and implements the software-keyboard hooks.
#include "ks/system/SystemEventHandler.h"
#include "ov/framework/ViewFramework.h"

class MainWindow;

namespace Ov::Kesto {

class KestoFramework : public ViewFramework, public ks::system::SystemEventHandler {
public:
    KestoFramework();
    ~KestoFramework() override;

    bool OpenTextService() override;
    void CloseTextService() override;
    void ReleaseTextService() override;
    bool IsTextServiceClosed() override;
    bool WasTextServiceInterrupted() override { return textServiceInterrupted != 0; }
    // Never returns: the platform ends the process after an exit request.
    void Run() override;
    void SetWindowTitle(const wchar_t* title) override;
    void SetWindowOption(bool option) override;
    void PlatformHookA() override;
    bool PlatformHookB() override;
    bool PlatformHookC() override;
    bool PlatformHookD() override;
    void SetWindowCallbackA(std::function<void()> callback) override;
    void SetWindowCallbackB(std::function<void(bool)> callback) override;
    void SetSystemEventCallbacks(std::function<void()> begin, std::function<void()> end) override;
    void SetDebugFlag(bool flag) override { debugFlag = flag ? 1 : 0; }
    bool GetDebugFlag() override { return debugFlag != 0; }
    bool GetLanguageCode(char code[3], char region[3]) override;
    f32 GetGraphicsCounterSum() override;
    f32 GetGraphicsCounter() override;
    bool IsWindowStateSet() override;
    void Finalize() override;
    // Base part of the per-frame step: releases a software keyboard that has finished closing.
    void Update() override;
    virtual void SetRenderSize(u32 width, u32 height);
    virtual void SetSecondaryPair(u32 a, u32 b);
    virtual void SetTertiaryPair(u32 a, u32 b);
    virtual bool InterruptTextService();

    // System events.
    bool onFocusLost() override;
    bool isAppletBlocked() override;
    bool isBusyOnExit() override { return false; }

    // Run without its endless loop: steps 1-10 (window, services, Initialize, timer reset) ...
    void StartUp();
    // ... and one pass of the loop.
    void LoopPass();

    std::shared_ptr<MainWindow> mainWindow;
    u32 renderSize[2] = {0, 0};
    u32 secondaryPair[2] = {0, 0};
    u32 tertiaryPair[2] = {0, 0};
    u8 textServiceInterrupted = 0;
    u8 windowTitleSet = 0;
    u8 suspended = 0;
    u8 reservedFlag = 0;
    // One game step per display frame whatever the wall clock says, for scripted runs; set by
    // whoever makes the framework, before Run.
    bool stepPerFrame = false;

private:
    u8 debugFlag = 0;
};

// The platform language index to a two-letter code, with a region for the two Chinese indices.
bool LanguageCodeFromIndex(int index, char code[3], char region[3]);

// Set by PlatformHookA; the game file layer reads it.
extern u8 g_platformHookFlag;

} // namespace Ov::Kesto
