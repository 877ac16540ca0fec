#pragma once
// The display services the render device opens its window through. Headless (the default) the
// native window is a size only; with --window it is an SDL window the graphics layer renders
// into through EGL.
#include <string>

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
// Where the captured frames go; empty without --screenshot.
std::string GetScreenshotDirectory();
// The program's display settings reach the window: mode 0 a window of width x height (when
// both are positive), modes 1 and 2 a full-screen desktop window. False, changing nothing,
// without a window (headless).
bool ApplyWindowSettings(int screenMode, int width, int height);

} // namespace nn::vi::host
