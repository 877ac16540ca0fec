// The display services: headless the layer's window is a size only; with --window and a
// display an SDL window opens and closes.
#include <gtest/gtest.h>

#include <cstdlib>

#include "nn/host/HostOptions.h"
#include "nn/vi/Vi.h"

namespace {

struct Opened {
    nn::vi::Display* display = nullptr;
    nn::vi::Layer* layer = nullptr;
    nn::vi::NativeWindowHandle window = nullptr;
};

TEST(ViTest, HeadlessLayerGivesAWindowRecordWithoutAWindow) {
    Opened o;
    EXPECT_TRUE(nn::vi::OpenDefaultDisplay(&o.display).IsFailure()) << "not initialised yet";
    ASSERT_TRUE(nn::vi::Initialize().IsSuccess());
    ASSERT_TRUE(nn::vi::OpenDefaultDisplay(&o.display).IsSuccess());
    EXPECT_TRUE(nn::vi::GetNativeWindow(&o.window, o.layer).IsFailure()) << "no layer yet";
    ASSERT_TRUE(nn::vi::CreateLayer(&o.layer, o.display).IsSuccess());
    nn::vi::Layer* second = nullptr;
    EXPECT_TRUE(nn::vi::CreateLayer(&second, o.display).IsFailure()) << "one layer per program";
    ASSERT_TRUE(nn::vi::GetNativeWindow(&o.window, o.layer).IsSuccess());
    ASSERT_NE(o.window, nullptr);
    EXPECT_EQ(o.window->sdlWindow, nullptr);
    EXPECT_EQ(o.window->width, 1920);
    EXPECT_EQ(o.window->height, 1080);
    nn::vi::DestroyLayer(o.layer);
    nn::vi::CloseDisplay(o.display);
    nn::vi::Finalize();
    // Everything can be opened again.
    ASSERT_TRUE(nn::vi::Initialize().IsSuccess());
    ASSERT_TRUE(nn::vi::OpenDefaultDisplay(&o.display).IsSuccess());
    ASSERT_TRUE(nn::vi::CreateLayer(&o.layer, o.display).IsSuccess());
    nn::vi::DestroyLayer(o.layer);
    nn::vi::CloseDisplay(o.display);
    nn::vi::Finalize();
}

TEST(ViTest, WindowOptionOpensAndClosesAWindowWhereADisplayExists) {
    if (std::getenv("DISPLAY") == nullptr && std::getenv("WAYLAND_DISPLAY") == nullptr) GTEST_SKIP() << "no display";
    nn::host::Options().window = true;
    Opened o;
    ASSERT_TRUE(nn::vi::Initialize().IsSuccess());
    ASSERT_TRUE(nn::vi::OpenDefaultDisplay(&o.display).IsSuccess());
    const bool made = nn::vi::CreateLayer(&o.layer, o.display).IsSuccess();
    if (made) {
        ASSERT_TRUE(nn::vi::GetNativeWindow(&o.window, o.layer).IsSuccess());
        EXPECT_NE(o.window->sdlWindow, nullptr);
        nn::vi::DestroyLayer(o.layer);
    }
    nn::vi::CloseDisplay(o.display);
    nn::vi::Finalize();
    nn::host::Options().window = false;
    EXPECT_TRUE(made) << "a display exists, yet no window opened";
}

} // namespace
