#pragma once
#include "support/RegisteredPool.h"
#include <gtest/gtest.h>
#include <cstdlib>
#include <string>
#include "common/Types.h"
#include "ks/memory/MemoryPool.h"
#include "ks/peripheral/InputManager.h"
#include "ks/peripheral/LowInput.h"
#include "nn/hid/HidHost.h"
#include "nn/host/HostOptions.h"
#include "nn/kpr/KeyCodeMap.h"

namespace ks::peripheral::test {

// A registered, thread-safe pool over a block of its own, as the "sys" pool is.
class TestPool : public kivo::test::RegisteredPool {
public:
    explicit TestPool(u64 size) : RegisteredPool(size, "input-test") {}
};

constexpr u32 ProgramOptions = InputOption::Mouse | InputOption::Keyboard | InputOption::SinglePlayer;

// Every test starts from the scripted host: the virtual handheld pad attached and idle.
class InputTest : public ::testing::Test {
protected:
    void SetUp() override {
        nn::hid::host::ResetForTest();
        nn::kpr::host::ClearKeyboardLayout();
        savedLanguage = nn::host::Options().language;
        nn::host::Options().language = "en-US";
    }
    void TearDown() override {
        nn::host::Options().language = savedLanguage;
        nn::kpr::host::ClearKeyboardLayout();
        nn::hid::host::ResetForTest();
    }

    TestPool pool{8 << 20};
    std::string savedLanguage;
};

inline nn::hid::NpadButtonSet bit(nn::hid::NpadButton b) {
    return nn::hid::NpadButtonBit(b);
}

} // namespace ks::peripheral::test
