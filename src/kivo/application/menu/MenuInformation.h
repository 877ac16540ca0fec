#pragma once
// The small timed information panel: one line of text in a frame that opens, stays for a
// number of frames or until a press, and goes. Callers show one through ShowInfoWindow, which
// keeps one panel per slot and swaps a panel whose text changed.
#include "common/Types.h"
#include "kivo/framework/MenuWindow.h"

namespace Kivo::Application {

struct InfoWindowParam {
    const char* text = nullptr;
    i32 frames = 0; // 0: until a press
    u8 unused = 0;
    u8 playSound = 0;
    u8 truncate = 0;   // copy the text into the window, at most 254 bytes
    u8 noFocus = 0;    // do not take the input focus
    u8 silentOpen = 0; // no open sound
};

class MenuInformation : public Framework::MenuWindowWrap {
public:
    static constexpr int TextCapacity = 256;
    static constexpr int CutLimit = 254;
    static constexpr int PressGuardFrames = 10;
    static constexpr i32 OpenSe = 2031, CloseSe = 28;

    // Made in the menu area and opened under menu layer 0 for `slot`; null without memory.
    static MenuInformation* Create(const InfoWindowParam& param, int slot);
    // The text as the window keeps it: whole up to 255 bytes, longer ones cut at a character
    // boundary to at most 254 bytes. Answers the bytes copied.
    static int CopyText(const char* text, char (&out)[TextCapacity]);

    u64 Procedure(const Framework::WindowMsg& msg) override;
    // The text the panel shows.
    const char* Text() const { return shownText; }
    // Closes the panel held in the information table at its slot and clears that slot.
    void Close();

    Framework::MenuDrawObject* frame = nullptr;
    Framework::MenuDrawObject* anchor = nullptr;
    Framework::MenuDrawObject* textObject = nullptr;
    i32 remainingFrames = 0;
    char text[TextCapacity] = {};
    const char* shownText = "";
    u8 playSound = 0;
    u8 noFocus = 0;
    u8 silentOpen = 0;
    i32 slot = 0;
    i32 frameCounter = 0;
    i32 closed = 0;

private:
    void OnCreate(const InfoWindowParam& param, int slot);
};

// The information table: one panel per slot.
inline constexpr int InfoWindowSlots = 4;
inline MenuInformation* g_infoWindows[InfoWindowSlots] = {};

// Shows the record's text in `slot`: nothing when that slot's panel shows the same text;
// otherwise the old panel goes without its close sound and the new one opens without its open
// sound (an empty slot's panel opens with it).
void ShowInfoWindow(InfoWindowParam& param, int slot);
// Whether the slot holds no panel (or one that has closed).
bool IsInfoWindowIdle(int slot);

} // namespace Kivo::Application
