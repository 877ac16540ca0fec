#pragma once
// The host side of the inline keyboard: where its input comes from. The window layer forwards
// SDL's text and key events; a headless run (and the tests) give a scripted text instead.
// Input reaches a keyboard only while it is shown; what arrives before waits in a small queue.
#include "common/Types.h"

union SDL_Event;

namespace nn::swkbd::host {

enum class Key { Return, Escape, Backspace, Left, Right };

// What the script does once its text is typed.
enum class ScriptEnd { Decide, Cancel, None };

// Text typed on the host keyboard (an SDL_TEXTINPUT chunk).
void OnTextInput(const char* utf8);
void OnKey(Key key);

// SDL_TEXTINPUT and the key-down events of Return, keypad Enter, Escape, Backspace, Left and
// Right while a keyboard is shown: forwarded and reported as consumed. Anything else: false.
bool HandleSdlEvent(const SDL_Event& event);
// True while a keyboard is shown and takes the host's text input.
bool IsTextInputActive();

// Once a keyboard is shown, each Calc types one character of `utf8` (malformed bytes are
// skipped); the Calc after the last character ends the script as `end` says. Replaces any
// earlier script. Null or empty text goes straight to the end.
void SetScriptedInput(const char* utf8, ScriptEnd end);
bool HasScriptedInput();

// The next Calc of a shown or hidden keyboard reports `state` once (a test driver for the
// states the host never reaches by itself); the keyboard then returns to what it was.
void ReportStateOnce(i32 state);

// Drops queued events, the script and a pending reported state. Tests call it first.
void ResetForTest();

} // namespace nn::swkbd::host
