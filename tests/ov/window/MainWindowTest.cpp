#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ks/system/System.h"
#include "ov/window/MainWindow.h"

namespace {

template <class F> void Raise(F&& f) {
    ks::system::System::getInstance().getEvents().dispatch(f);
}

} // namespace

TEST(MainWindow, FollowsFocusFromTheSystemEvents) {
    MainWindow window;
    EXPECT_EQ(MainWindow::GetInstance(), &window);
    EXPECT_EQ(window.inBackground, 0);
    EXPECT_EQ(window.optionFlag, 1);
    EXPECT_EQ(window.stateFlag, 0);
    EXPECT_EQ(window.title[0], L'\0');
    Raise([](ks::system::SystemEventHandler& h) { h.onFocusLost(); });
    Raise([](ks::system::SystemEventHandler& h) { h.onFocusLost(); });
    EXPECT_EQ(window.inBackground, 1);
    Raise([](ks::system::SystemEventHandler& h) { h.onFocusGained(); });
    EXPECT_EQ(window.inBackground, 0);
    EXPECT_FALSE(window.isBusyOnExit());
    EXPECT_FALSE(window.isAppletBlocked());
}

TEST(MainWindow, AppletCallbacksRunAroundTheScreen) {
    MainWindow window;
    // Without callbacks the screen passes without effect.
    Raise([](ks::system::SystemEventHandler& h) {
        h.onAppletBegin();
        h.onAppletEnd();
    });
    std::vector<std::string> log;
    window.appletBeginCallback = [&] { log.push_back("begin"); };
    window.appletEndCallback = [&] { log.push_back("end"); };
    Raise([&](ks::system::SystemEventHandler& h) {
        h.onAppletBegin();
        log.push_back("screen");
        h.onAppletEnd();
    });
    EXPECT_EQ(log, (std::vector<std::string>{"begin", "screen", "end"}));
}

TEST(MainWindow, LeavesTheListenersWhenDestroyed) {
    auto& events = ks::system::System::getInstance().getEvents();
    const u64 before = events.getListenerCount();
    {
        MainWindow window;
        EXPECT_EQ(events.getListenerCount(), before + 1);
    }
    EXPECT_EQ(events.getListenerCount(), before);
    Raise([](ks::system::SystemEventHandler& h) { h.onFocusLost(); });
}
