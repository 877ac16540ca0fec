#pragma once
// The shared menu-input object: the one help line every menu window writes to. The window whose
// text it shows owns it. A release lets the line go only while the object is idle, so a closing
// line or a timed notice is not cut short by someone else's release.
#include "common/Types.h"

namespace Kivo::Framework {

struct MenuFocusOwner {
    void* owner = nullptr;
    u8 busy = 0;      // the line has started to close
    i32 pending = -1; // -1 idle, else the frames a timed text has left
    u8 released = 1;  // raised by a release (and while nothing is shown): the line closes
    bool IsIdle() const { return busy == 0 && pending == -1; }
    // Clears the owner and raises the flag when `window` owns the object (null: whoever does)
    // and it is idle; answers whether it did.
    bool Release(const void* window);
};

// The object of the current help line; null while there is none.
MenuFocusOwner* GetMenuFocusObject();
void SetMenuFocusObject(MenuFocusOwner* object);
// The current help line's owner (null: none, or no line).
void* GetMenuFocusOwner();
// Whether `window` owns the current line.
bool IsMenuFocusOwner(const void* window);
bool ReleaseMenuFocusOwner(const void* window);

} // namespace Kivo::Framework
