#include <gtest/gtest.h>

#include "FwTestSupport.h"
#include "ks/fw/InputControlModule.h"
#include "ks/peripheral/InputManager.h"
#include "ks/system/TimeSys.h"
#include "nn/hid/HidHost.h"

namespace ks::fw {
namespace {

using test::TestPool;

class InputControlModuleTest : public ::testing::Test {
protected:
    void SetUp() override { nn::hid::host::ResetForTest(); }
    void TearDown() override { nn::hid::host::ResetForTest(); }

    InputControlModule* make() {
        InputControlModuleDesc desc;
        desc.pool = pool.get();
        InputControlModule* m = new (pool.get(), 16u) InputControlModule(desc);
        m->initialize();
        return m;
    }
    void pressA() {
        nn::hid::host::PressNpadButtons(nn::hid::NpadId_Handheld, nn::hid::NpadButtonBit(nn::hid::NpadButton_A));
    }

    TestPool pool{8u << 20};
};

TEST_F(InputControlModuleTest, OwnsAnInputManagerWithTheProgramsConfiguration) {
    InputControlModule* m = make();
    ks::peripheral::InputManager* manager = m->getInputManager();
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(ks::peripheral::InputManager::getInstance(), manager);
    EXPECT_EQ(manager->config.playerCount, 1u);
    EXPECT_EQ(manager->config.options, 0xE0000u);
    EXPECT_EQ(m->updateMask, 15u);
    EXPECT_EQ(m->autoUpdate, 1);

    m->initialize(); // a second set-up replaces the manager
    ASSERT_NE(m->getInputManager(), nullptr);
    EXPECT_EQ(ks::peripheral::InputManager::getInstance(), m->getInputManager());

    m->finalize();
    EXPECT_EQ(m->getInputManager(), nullptr);
    EXPECT_EQ(ks::peripheral::InputManager::getInstance(), nullptr);
    EXPECT_FALSE(m->isBusy());
    delete m;
    EXPECT_EQ(pool->getAllocationCount(), 0u);
}

TEST_F(InputControlModuleTest, BeginFrameUpdatesOnlyWhenAutomaticAndMasked) {
    struct Case {
        u8 autoUpdate;
        u32 mask;
        bool updates;
    };
    const Case cases[] = {{1, 15, true}, {0, 15, false}, {1, 0, false}, {1, 1, true}};
    ks::system::TimeSys::getInstance().deltaSeconds = 1.0f / 60.0f;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.autoUpdate) << " " << c.mask);
        nn::hid::host::ResetForTest();
        InputControlModule* m = make();
        m->autoUpdate = c.autoUpdate;
        m->updateMask = c.mask;
        pressA();
        m->beginFrame(); // selects the pad
        m->beginFrame(); // reads it
        EXPECT_EQ(m->getInputManager()->getPadState(0).hold != 0, c.updates);
        // The game's own poll still works with the hook off.
        m->getInputManager()->update(7, 1.0f / 60.0f);
        m->getInputManager()->update(7, 1.0f / 60.0f);
        EXPECT_NE(m->getInputManager()->getPadState(0).hold, 0u);
        delete m;
    }
}

} // namespace
} // namespace ks::fw
