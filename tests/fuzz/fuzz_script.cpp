// Event-script images of any content: validation at group set-up, then a bounded run of the
// driver over whatever passed. The machine's own fatal stops (exit(1) on malformed values) are
// expected outcomes here, so exit is wrapped at link time and brought back to this function.
#include <csetjmp>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "kivo/application/event/ScriptCommand.h"
#include "kivo/application/event/ScriptDriver.h"

using namespace Kivo::Application;

namespace {

std::jmp_buf g_escape;
bool g_running = false;

void* Allocate(u64 n) {
    return std::malloc(n);
}
void Release(void* p) {
    std::free(p);
}

} // namespace

extern "C" [[noreturn]] void __real_exit(int status);
extern "C" [[noreturn]] void __wrap_exit(int status) {
    if (g_running) std::longjmp(g_escape, 1);
    __real_exit(status);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The group writes its variables into the image, so it gets a copy it may change.
    std::vector<u8> image(data, data + size);
    ScriptResetGroups();
    ScriptResetCommandDirectory();
    if (!ScriptGroupSetup(0, image.data(), static_cast<u32>(image.size()), "fuzz", 0, &Allocate, &Release)) return 0;
    g_running = true;
    if (setjmp(g_escape) == 0) {
        ScriptGroupStart(0);
        if (size > 0 && (data[size - 1] & 1) != 0) ScriptSetSkipBit(0, true, 0);
        for (int frame = 0; frame < 2; ++frame)
            ScriptDriverUpdate(2);
    }
    g_running = false;
    ScriptUnloadAllGroups();
    return 0;
}
