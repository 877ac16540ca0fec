#pragma once
// The title's command list and the title controller's window history: which entries the top
// menu lists for the saves on hand and where its cursor starts, and the short history of shown
// title windows that lets the flow step back.
#include "common/Types.h"

namespace Kivo::Application {
struct SaveSlotTable;
}

namespace Kivo::Application::Title {

enum TitleMenuEntry : u32 {
    EntryNewGame = 0,
    EntryLoad = 1,
    EntryContinue = 2,
    EntryCredits = 3,
    EntryOptions = 4,
    EntryGallery = 6,
};

struct TitleSaves {
    // Slot 0 holds data, or a slot of 1-100 holds unbroken data: "load" is listed.
    bool loadable = false;
    // The suspend slot (101) holds data: "continue" is listed.
    bool suspended = false;
};

TitleSaves TitleSavesOf(const SaveSlotTable& slots);

struct TopMenuList {
    static constexpr u32 MaxEntries = 7;
    u32 commands[MaxEntries] = {};
    u32 count = 0;

    // The list position of `entry`, -1 when it is not listed.
    i32 IndexOf(u32 entry) const;
};

// New game, load, continue, options, credits, then the gallery once it is open.
TopMenuList BuildTopMenuList(const TitleSaves& saves, bool galleryOpen);
// Continue when the suspend slot holds data, else load when listed, else new game; a preselected
// entry (-1 none) that is listed wins. 0 when the entry is not listed.
i32 DefaultCursor(const TopMenuList& list, const TitleSaves& saves, i32 preselect);

// The windows shown by the title controller, newest at `top`; 8 is empty.
struct TitleWindowHistory {
    static constexpr u32 Size = 8;
    struct Entry {
        u8 withFade = 0;
        void* window = nullptr;
    };
    Entry entries[Size];
    u32 top = Size;

    bool Empty() const { return top >= Size; }
    void Clear() { top = Size; }
    // Records `window` as the newest unless it already is; a full history forgets its oldest.
    void Push(void* window, bool withFade);
    // Drops the newest entry (its fade byte goes to *withFade). False when that leaves the
    // history empty (or it was); else *window is the entry now on top.
    bool Back(void** window, bool* withFade);
};

} // namespace Kivo::Application::Title
