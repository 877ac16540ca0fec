// Input scripts. A bad line's message names the file and line and shows the token with its
// unprintable bytes escaped, so it never carries a control byte of the input.
#include <string>
#include <string_view>

#include "FuzzSupport.h"
#include "nn/hid/InputScript.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace nn::hid::host;
    InputScript script;
    std::string error;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (ParseInputScript(text, "fuzz.txt", &script, &error)) {
        if (!error.empty()) std::abort();
        for (size_t i = 1; i < script.events.size(); ++i)
            if (script.events[i].frame < script.events[i - 1].frame) std::abort();
    } else {
        if (error.rfind("fuzz.txt:", 0) != 0) std::abort();
        for (const char c : error)
            if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7F) std::abort();
    }
    return 0;
}
