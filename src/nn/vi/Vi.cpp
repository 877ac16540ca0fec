#include "nn/vi/Vi.h"

#include <SDL.h>

#include <atomic>
#include <cstdio>
#include <mutex>

#include "nn/diag/Log.h"
#include "nn/host/HostOptions.h"
#include "nn/oe/ApplicationServices.h"

namespace nn::vi {

struct Display {
    int opens = 0;
};

struct Layer {
    NativeWindowRecord window;
};

namespace {

constexpr int kModule = 114;
constexpr int kWindowWidth = 1920;
constexpr int kWindowHeight = 1080;

std::mutex g_mutex;
bool g_initialized = false;
Display g_display;
Layer g_layer;
bool g_layerMade = false;
bool g_videoStarted = false;
std::atomic<int> g_swapIntervalRequest{-1};
// Without a window the settings' own mode and size stand for the window they would make, so
// a headless run writes back what it read.
struct RequestedWindow {
    bool set = false;
    int screenMode = 0, width = 0, height = 0;
};
RequestedWindow g_requestedWindow;

// Closing the window is the host's exit request; the window losing or regaining the keyboard
// focus is the program leaving or coming back to the foreground.
int WatchWindowEvents(void*, SDL_Event* event) {
    if (event->type == SDL_QUIT || (event->type == SDL_WINDOWEVENT && event->window.event == SDL_WINDOWEVENT_CLOSE))
        nn::oe::host::PostExitRequest();
    else if (event->type == SDL_WINDOWEVENT && event->window.event == SDL_WINDOWEVENT_FOCUS_LOST)
        nn::oe::host::PostFocusState(nn::oe::FocusState_Background);
    else if (event->type == SDL_WINDOWEVENT && event->window.event == SDL_WINDOWEVENT_FOCUS_GAINED)
        nn::oe::host::PostFocusState(nn::oe::FocusState_InFocus);
    return 0;
}

} // namespace

Result Initialize() {
    std::lock_guard lock(g_mutex);
    g_initialized = true;
    return ResultSuccess();
}

void Finalize() {
    std::lock_guard lock(g_mutex);
    g_initialized = false;
}

Result OpenDefaultDisplay(Display** outDisplay) {
    std::lock_guard lock(g_mutex);
    if (outDisplay == nullptr || !g_initialized) return Result(kModule, 1);
    ++g_display.opens;
    *outDisplay = &g_display;
    return ResultSuccess();
}

void CloseDisplay(Display* display) {
    std::lock_guard lock(g_mutex);
    if (display == &g_display && g_display.opens > 0) --g_display.opens;
}

Result CreateLayer(Layer** outLayer, Display* display) {
    std::lock_guard lock(g_mutex);
    if (outLayer == nullptr || display != &g_display || g_display.opens == 0) return Result(kModule, 2);
    if (g_layerMade) return Result(kModule, 3);
    g_layer.window = NativeWindowRecord{nullptr, kWindowWidth, kWindowHeight};
    if (nn::host::Options().window) {
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
            std::fprintf(stderr, "kivo: --window: SDL could not start its video: %s\n", SDL_GetError());
            return Result(kModule, 4);
        }
        g_videoStarted = true;
        // The graphics layer makes its context through EGL on the window.
        SDL_SetHint(SDL_HINT_VIDEO_X11_FORCE_EGL, "1");
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 4);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 5);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
        SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
        SDL_Window* w = SDL_CreateWindow("kivo", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, kWindowWidth / 2,
                                         kWindowHeight / 2, SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE);
        if (w == nullptr) {
            std::fprintf(stderr, "kivo: --window: SDL could not open a window: %s\n", SDL_GetError());
            SDL_QuitSubSystem(SDL_INIT_VIDEO);
            g_videoStarted = false;
            return Result(kModule, 5);
        }
        SDL_AddEventWatch(WatchWindowEvents, nullptr);
        g_layer.window.sdlWindow = w;
    }
    g_layerMade = true;
    *outLayer = &g_layer;
    return ResultSuccess();
}

void DestroyLayer(Layer* layer) {
    std::lock_guard lock(g_mutex);
    if (layer != &g_layer || !g_layerMade) return;
    if (g_layer.window.sdlWindow != nullptr) {
        SDL_DelEventWatch(WatchWindowEvents, nullptr);
        SDL_DestroyWindow(static_cast<SDL_Window*>(g_layer.window.sdlWindow));
    }
    if (g_videoStarted) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    g_videoStarted = false;
    g_layer.window = NativeWindowRecord{};
    g_layerMade = false;
}

Result GetNativeWindow(NativeWindowHandle* outWindow, Layer* layer) {
    std::lock_guard lock(g_mutex);
    if (outWindow == nullptr || layer != &g_layer || !g_layerMade) return Result(kModule, 6);
    *outWindow = &g_layer.window;
    return ResultSuccess();
}

} // namespace nn::vi

namespace nn::vi::host {

bool IsCapturedFrame(u64 frame) {
    return nn::host::IsCapturedFrame(nn::host::Options(), frame);
}

bool IsDrawnFrame(u64 frame) {
    return nn::host::IsDrawnFrame(nn::host::Options(), frame);
}

namespace {
std::atomic<bool> g_drawRecordedFrame{false};
} // namespace

void DrawRecordedFrame() {
    g_drawRecordedFrame.store(true, std::memory_order_release);
}

bool IsRecordedFrameDrawRequested() {
    return g_drawRecordedFrame.load(std::memory_order_acquire);
}

void EndRecordedFrame() {
    g_drawRecordedFrame.store(false, std::memory_order_release);
}

std::string GetScreenshotDirectory() {
    return nn::host::Options().screenshotDir;
}

bool ApplyWindowSettings(int screenMode, int width, int height) {
    std::lock_guard lock(g_mutex);
    auto* w = static_cast<SDL_Window*>(g_layer.window.sdlWindow);
    if (!g_layerMade || w == nullptr) {
        g_requestedWindow = {true, screenMode >= 0 && screenMode <= 2 ? screenMode : 0, width, height};
        return false;
    }
    if (screenMode == 0) {
        SDL_SetWindowFullscreen(w, 0);
        if (width > 0 && height > 0) {
            SDL_SetWindowSize(w, width, height);
            SDL_SetWindowPosition(w, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
        }
    } else {
        SDL_SetWindowFullscreen(w, SDL_WINDOW_FULLSCREEN_DESKTOP);
    }
    int shownWidth = 0, shownHeight = 0;
    SDL_GetWindowSize(w, &shownWidth, &shownHeight);
    nn::diag::LogVerbose(1, "kivo: --window: %s %dx%d", screenMode == 0 ? "window" : "full-screen desktop window",
                 shownWidth, shownHeight);
    return true;
}

DisplayState GetDisplayState() {
    std::lock_guard lock(g_mutex);
    DisplayState d;
    auto* w = static_cast<SDL_Window*>(g_layer.window.sdlWindow);
    if (!g_layerMade || w == nullptr) {
        if (g_requestedWindow.set) {
            d.screenMode = g_requestedWindow.screenMode;
            d.windowWidth = g_requestedWindow.width;
            d.windowHeight = g_requestedWindow.height;
        }
        return d;
    }
    const u32 flags = SDL_GetWindowFlags(w);
    d.screenMode = (flags & SDL_WINDOW_FULLSCREEN_DESKTOP) == SDL_WINDOW_FULLSCREEN_DESKTOP ? 2
                   : (flags & SDL_WINDOW_FULLSCREEN) != 0                                   ? 1
                                                                                             : 0;
    d.monitor = SDL_GetWindowDisplayIndex(w);
    SDL_DisplayMode mode{};
    if (d.monitor >= 0 && SDL_GetCurrentDisplayMode(d.monitor, &mode) == 0) {
        d.screenWidth = mode.w;
        d.screenHeight = mode.h;
    }
    SDL_GetWindowPosition(w, &d.windowX, &d.windowY);
    SDL_GetWindowSize(w, &d.windowWidth, &d.windowHeight);
    return d;
}

int GetMonitorCount() {
    std::lock_guard lock(g_mutex);
    if (!g_videoStarted) return 1;
    return SDL_GetNumVideoDisplays();
}

std::vector<std::pair<int, int>> GetDisplayModes(int monitor) {
    std::lock_guard lock(g_mutex);
    std::vector<std::pair<int, int>> modes;
    if (!g_videoStarted) return modes;
    const int n = SDL_GetNumDisplayModes(monitor);
    // SDL lists the largest first; the settings take the list from the smallest.
    for (int i = n - 1; i >= 0; --i) {
        SDL_DisplayMode mode{};
        if (SDL_GetDisplayMode(monitor, i, &mode) != 0) continue;
        const std::pair<int, int> size{mode.w, mode.h};
        if (modes.empty() || modes.back() != size) modes.push_back(size);
    }
    return modes;
}

bool GetNativeDisplaySize(int monitor, int* width, int* height) {
    std::lock_guard lock(g_mutex);
    SDL_DisplayMode mode{};
    if (!g_videoStarted || SDL_GetDesktopDisplayMode(monitor, &mode) != 0) return false;
    *width = mode.w;
    *height = mode.h;
    return true;
}

void ApplyDisplayMode(int screenMode, int monitor, int width, int height, int x, int y) {
    std::lock_guard lock(g_mutex);
    auto* w = static_cast<SDL_Window*>(g_layer.window.sdlWindow);
    if (!g_layerMade || w == nullptr) return;
    if (screenMode == 1 || screenMode == 2) {
        SDL_DisplayMode want{}, got{};
        want.w = width;
        want.h = height;
        if (screenMode == 1 && SDL_GetClosestDisplayMode(monitor, &want, &got) != nullptr)
            (void)SDL_SetWindowDisplayMode(w, &got);
        SDL_SetWindowFullscreen(w, screenMode == 1 ? SDL_WINDOW_FULLSCREEN : SDL_WINDOW_FULLSCREEN_DESKTOP);
    } else {
        SDL_SetWindowFullscreen(w, 0);
        if (width > 0 && height > 0) SDL_SetWindowSize(w, width, height);
        if (x == 0 && y == 0)
            SDL_SetWindowPosition(w, SDL_WINDOWPOS_CENTERED_DISPLAY(monitor), SDL_WINDOWPOS_CENTERED_DISPLAY(monitor));
        else
            SDL_SetWindowPosition(w, x, y);
    }
    nn::diag::LogVerbose(1, "kivo: --window: display mode %d on monitor %d, %dx%d", screenMode, monitor, width, height);
}

void SetSwapInterval(bool sync) {
    std::lock_guard lock(g_mutex);
    if (g_layer.window.sdlWindow != nullptr) g_swapIntervalRequest.store(sync ? 1 : 0);
}

int TakeSwapIntervalRequest() {
    return g_swapIntervalRequest.exchange(-1);
}

} // namespace nn::vi::host
