#pragma once
// The message dialog. Filled in with the game platform services.
#include "common/Types.h"

namespace Kivo::Platform {

class MessageDialog {
public:
    void Open(u32 message) {
        lastMessage = message;
        state = 1;
        ++openCount;
    }
    // Finished once its state word is back to 0.
    bool IsFinished() const { return state == 0; }

    u32 state = 0; // first word: 0 when no dialog is up
    u32 lastMessage = 0;
    u32 openCount = 0;
};

inline MessageDialog* g_messageDialog = nullptr;

} // namespace Kivo::Platform
