#pragma once
// The game's one window: it carries the framework's window callbacks and follows the
// platform's focus, so the framework can suspend the game while it is in the background.
#include <functional>

#include "common/Types.h"
#include "ks/system/SystemEventHandler.h"

class MainWindow : public ks::system::SystemEventHandler {
public:
    MainWindow();
    virtual ~MainWindow();
    MainWindow(const MainWindow&) = delete;
    MainWindow& operator=(const MainWindow&) = delete;

    bool onFocusLost() override;
    bool onFocusGained() override;
    bool isBusyOnExit() override { return false; }
    bool isAppletBlocked() override { return false; }
    bool onAppletBegin() override;
    bool onAppletEnd() override;

    // The last window created, or null.
    static MainWindow* GetInstance() { return s_instance; }

    std::function<void(int, int, int, int)> rectCallback;
    std::function<void(int, int)> sizeCallback;
    u64 reserved0 = 0;
    u64 reserved1[4] = {};
    u8 inBackground = 0;
    u8 stateFlag = 0;
    u8 optionFlag = 1;
    u64 reserved2 = 0;
    std::function<void()> callbackC;
    std::function<void(bool)> callbackD;
    std::function<void()> appletBeginCallback;
    std::function<void()> appletEndCallback;
    wchar_t title[1024];

private:
    static MainWindow* s_instance;
};
