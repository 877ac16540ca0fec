#pragma once
// The display services the render device opens its window through. Headless (the default) the
// native window is a size only; with --window it is an SDL window the graphics layer renders
// into through EGL.
#include <string>
#include <utility>
#include <vector>

#include "common/Types.h"
#include "nn/Result.h"

namespace nn::vi {

struct Display;
struct Layer;

// What the graphics layer's window builder takes: the host's window record.
struct NativeWindowRecord {
    void* sdlWindow = nullptr; // SDL_Window*, or null when headless
    int width = 0;
    int height = 0;
};
using NativeWindowHandle = NativeWindowRecord*;

Result Initialize();
void Finalize();
// The one display of the host; opening it again gives the same display.
Result OpenDefaultDisplay(Display** outDisplay);
void CloseDisplay(Display* display);
// The program's layer on the display: with --window a window titled "kivo" of the docked size
// opens (a start-up error when it cannot, with SDL's reason on stderr).
Result CreateLayer(Layer** outLayer, Display* display);
void DestroyLayer(Layer* layer);
Result GetNativeWindow(NativeWindowHandle* outWindow, Layer* layer);

} // namespace nn::vi

namespace nn::vi::host {

// The host's frame captures (--screenshot, --screenshot-every, --screenshot-frames, --frames,
// --draw-captured-only): whether display frame `frame` is written as a PNG file, and
// whether its GPU work runs at all.
bool IsCapturedFrame(u64 frame);
bool IsDrawnFrame(u64 frame);
// A picture the game reads back (the save thumbnail) needs the frame it is taken on drawn: the
// request holds for the frame being recorded and ends when that frame is presented.
void DrawRecordedFrame();
bool IsRecordedFrameDrawRequested();
void EndRecordedFrame();
// Where the captured frames go; empty without --screenshot.
std::string GetScreenshotDirectory();
// The program's display settings reach the window: mode 0 a window of width x height (when
// both are positive), modes 1 and 2 a full-screen desktop window. False without a window
// (headless), where only the display state below remembers them.
bool ApplyWindowSettings(int screenMode, int width, int height);

// The display as the settings see it. Headless there is one monitor with no modes and no
// native size, a window mode on monitor 0 and zero sizes, unless ApplyWindowSettings asked for
// a mode and window size: those are answered then.
struct DisplayState {
    int screenMode = 0; // 0 window, 1 full screen, 2 full-screen desktop
    int monitor = 0;
    int screenWidth = 0, screenHeight = 0;
    int windowX = 0, windowY = 0, windowWidth = 0, windowHeight = 0;
};
DisplayState GetDisplayState();
int GetMonitorCount();
// The monitor's full-screen sizes as {width, height} pairs.
std::vector<std::pair<int, int>> GetDisplayModes(int monitor);
bool GetNativeDisplaySize(int monitor, int* width, int* height);
// Mode 0 a window of width x height at (x, y) (centred when both are 0), mode 1 full screen at
// width x height, mode 2 a full-screen desktop window; on `monitor`. Ignored headless.
void ApplyDisplayMode(int screenMode, int monitor, int width, int height, int x, int y);
// The swap interval, handed to the presenting thread; ignored headless.
void SetSwapInterval(bool sync);
// The interval asked for since the last call, or -1.
int TakeSwapIntervalRequest();

} // namespace nn::vi::host
