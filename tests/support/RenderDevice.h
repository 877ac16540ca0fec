#pragma once
// Tests that draw need the render device. Without one they skip, unless the run asks for it
// (KIVO_REQUIRE_RENDER_DEVICE=1, as the CI does): then the missing device fails each of them, so
// a machine that lost its device cannot pass the drawing tests by skipping them all.
//     KIVO_SKIP_WITHOUT_RENDER_DEVICE(GfxCore::deviceReady()) << "no render device";
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

namespace kivo::test {

inline bool RenderDeviceRequired() {
    const char* v = std::getenv("KIVO_REQUIRE_RENDER_DEVICE");
    return v != nullptr && *v != '\0' && std::strcmp(v, "0") != 0;
}

inline ::testing::TestPartResult::Type MissingRenderDeviceResult() {
    return RenderDeviceRequired() ? ::testing::TestPartResult::kFatalFailure : ::testing::TestPartResult::kSkip;
}

inline const char* MissingRenderDeviceNote() {
    return RenderDeviceRequired() ? "the render device is required (KIVO_REQUIRE_RENDER_DEVICE) and missing" : "";
}

} // namespace kivo::test

// Returns from the test (or its set-up) when `ready` is false: skipped, or failed when the device
// is required. The message streamed after it says why.
#define KIVO_SKIP_WITHOUT_RENDER_DEVICE(ready)                                                                         \
    if (ready) {                                                                                                       \
    } else                                                                                                             \
        return ::testing::internal::AssertHelper(::kivo::test::MissingRenderDeviceResult(), __FILE__, __LINE__,       \
                                                 ::kivo::test::MissingRenderDeviceNote()) = ::testing::Message()
