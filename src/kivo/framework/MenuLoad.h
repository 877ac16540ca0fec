#pragma once
// A data file read whole into a menu-area buffer through the game file layer. The read ends on
// the main thread (in the file layer's update): the user's completion gets the load with the
// buffer still set and owns the buffer from then on; the target window hears of it; the load
// then forgets the request and the buffer.
#include "common/Types.h"

namespace Kivo::Platform {
class FileDesc;
}

namespace Kivo::Framework {

class MenuWindow;

// Sent to a load's target window when its read ended (param1 the load, param2 the result).
inline constexpr u32 MenuLoadFinishedMsg = 29;

class MenuLoad {
public:
    // Result 0: the buffer holds the whole file; -1: the read failed (the buffer is already
    // freed and null).
    using Completion = void (*)(MenuLoad* load, int result);
    static constexpr u64 StateIdle = 0x800000000;
    static constexpr u64 StateLoading = 0x1;

    MenuLoad() = default;
    ~MenuLoad();
    MenuLoad(const MenuLoad&) = delete;
    MenuLoad& operator=(const MenuLoad&) = delete;

    // Starts the read of (fileId, index); false, with nothing held, when a load is already
    // running, the file layer is absent, no request is free, the file is unknown or empty, or
    // the menu area has no room for it.
    bool Start(int fileId, int index);
    bool IsLoading() const { return state == StateLoading; }

    Kivo::Platform::FileDesc* request = nullptr;
    void* buffer = nullptr;
    u32 size = 0;
    MenuWindow* target = nullptr;
    Completion completion = nullptr;
    void* user = nullptr;
    u64 state = StateIdle;

private:
    static void OnRequestDone(Kivo::Platform::FileDesc* desc, void* self);
    void Clear();
};

} // namespace Kivo::Framework
