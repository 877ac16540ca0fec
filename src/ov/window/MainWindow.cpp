#include "ov/window/MainWindow.h"

#include <cstring>

#include "ks/system/System.h"

MainWindow* MainWindow::s_instance = nullptr;

MainWindow::MainWindow() {
    std::memset(title, 0, sizeof title);
    title[0] = L'\0';
    s_instance = this;
    ks::system::System::getInstance().getEvents().addListener(this);
}

MainWindow::~MainWindow() {
    // A listener that goes away must not be called again.
    if (ks::system::System* system = ks::system::System::peekInstance()) system->getEvents().removeListener(this);
    if (s_instance == this) s_instance = nullptr;
}

bool MainWindow::onFocusLost() {
    inBackground = 1;
    return false;
}

bool MainWindow::onFocusGained() {
    inBackground = 0;
    return false;
}

bool MainWindow::onAppletBegin() {
    if (appletBeginCallback) appletBeginCallback();
    return false;
}

bool MainWindow::onAppletEnd() {
    if (appletEndCallback) appletEndCallback();
    return false;
}
