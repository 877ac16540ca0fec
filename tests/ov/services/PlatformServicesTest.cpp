// Trophies, the universal data system, screenshots and the inactivity extension over the host's
// recorded platform settings.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "nn/oe/ApplicationServices.h"
#include "ov/powermanagement/PowerManagementManagerSwitch.h"
#include "ov/screenshot/ScreenShotManagerSwitch.h"
#include "ov/trophy/KestoTrophyManager.h"
#include "ov/universaldatasystem/KestoUniversalDataSystemManager.h"
#include "ks/util/LittleEndian.h"

using Ov::PowerManagement::Kesto::PowerManagementManagerSwitch;
using Ov::ScreenShot::OverlayImageFile;
using Ov::ScreenShot::OverlayTexture;
using Ov::ScreenShot::Kesto::ScreenShotManagerSwitch;

namespace {

bool InactivityExtended() {
    return nn::oe::host::GetScreenShotState().inactivityDetectionExtended;
}

TEST(PowerManagement, ExtensionEndsOnThe1800thUpdateAfterTheLastExtend) {
    nn::oe::SetUserInactivityDetectionTimeExtended(false);
    PowerManagementManagerSwitch power;
    EXPECT_EQ(power.normalInactivity, 1);
    power.Update(); // nothing to count down
    EXPECT_FALSE(InactivityExtended());

    power.ExtendInactivityTime();
    EXPECT_TRUE(InactivityExtended());
    EXPECT_EQ(power.normalInactivity, 0);
    for (int i = 1; i < 1800; ++i)
        power.Update();
    EXPECT_TRUE(InactivityExtended());
    power.Update();
    EXPECT_FALSE(InactivityExtended());
    EXPECT_EQ(power.normalInactivity, 1);
    EXPECT_EQ(power.extendFrames, 0);
}

TEST(PowerManagement, ANewExtendRestartsTheCountWithoutASecondCall) {
    nn::oe::SetUserInactivityDetectionTimeExtended(false);
    PowerManagementManagerSwitch power;
    power.ExtendInactivityTime();
    for (int i = 0; i < 1000; ++i)
        power.Update();
    // Clear the recorded setting: a second platform call with true would set it again.
    nn::oe::SetUserInactivityDetectionTimeExtended(false);
    power.ExtendInactivityTime();
    EXPECT_FALSE(InactivityExtended());
    EXPECT_EQ(power.extendFrames, 1800);
    nn::oe::SetUserInactivityDetectionTimeExtended(true);
    for (int i = 1; i < 1800; ++i)
        power.Update();
    EXPECT_TRUE(InactivityExtended()); // 2799 updates in all, still extended
    power.Update();
    EXPECT_FALSE(InactivityExtended());
}

TEST(ScreenShot, OverlayPlacementKeepsTheImageInTheFrame) {
    struct Case {
        int x, y, width, height, expectedX, expectedY;
    };
    const Case cases[] = {
        {1800, 1000, 200, 100, 1080, 620}, // clamped from (1200, 666)
        {0, 0, 200, 100, 0, 0},
        {300, 150, 64, 32, 200, 100},
        {1919, 1079, 1, 1, 1279, 719},
        {1000, 500, 1280, 720, 0, 0},
        {0, 0, 1300, 10, -20, 0}, // wider than the frame: the clamp goes negative
    };
    for (const Case& c : cases) {
        int x = -1;
        int y = -1;
        ScreenShotManagerSwitch::PlaceOverlay(c.x, c.y, c.width, c.height, x, y);
        EXPECT_EQ(x, c.expectedX) << c.x << "," << c.y;
        EXPECT_EQ(y, c.expectedY) << c.x << "," << c.y;
    }
}

class MemoryFile : public OverlayImageFile {
public:
    explicit MemoryFile(std::vector<u8> bytes) : bytes(std::move(bytes)) {}
    u64 GetSize() override { return bytes.size(); }
    bool Read(void* buffer, u64 size) override {
        if (size > bytes.size()) return false;
        std::memcpy(buffer, bytes.data(), size);
        return true;
    }
    std::vector<u8> bytes;
};

// A stand-in for the graphics core's reader: "btx\0", u32 width, u32 height, u32 data size,
// then the pixels; `lie` makes it claim more data than the file holds.
bool g_lie = false;
int g_opened = 0;
bool OpenTestTexture(const u8* data, u64 size, OverlayTexture& texture) {
    ++g_opened;
    if (size < 16 || std::memcmp(data, "btx\0", 4) != 0) return false;
    auto u32At = [&](int at) {
        return static_cast<u32>(data[at] | data[at + 1] << 8 | data[at + 2] << 16 | data[at + 3] << 24);
    };
    texture.width = static_cast<i32>(u32At(4));
    texture.height = static_cast<i32>(u32At(8));
    texture.dataSize = u32At(12) + (g_lie ? 1 : 0);
    texture.pixels = data + 16;
    return true;
}

std::vector<u8> TestTexture(u32 width, u32 height) {
    std::vector<u8> b = {'b', 't', 'x', 0};
    b.resize(16 + width * height * 4, 0x7F);
    ks::util::storeLE32(&b[4], width);
    ks::util::storeLE32(&b[8], height);
    ks::util::storeLE32(&b[12], width * height * 4);
    return b;
}

TEST(ScreenShot, OverlayImageReachesThePlatformOnlyWhenReadable) {
    ScreenShotManagerSwitch::SetTextureOpener(&OpenTestTexture);
    ScreenShotManagerSwitch manager;
    ASSERT_NE(manager.GetOverlayFrameBuffer(), nullptr);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(manager.GetOverlayFrameBuffer()) % 4096, 0u);
    EXPECT_TRUE(nn::oe::host::GetScreenShotState().copyrightBufferSet);

    struct Case {
        std::vector<u8> bytes;
        bool lie;
        bool expectedSet;
    };
    std::vector<u8> notTexture = TestTexture(2, 2);
    notTexture[0] = 'x';
    const Case cases[] = {
        {TestTexture(20, 10), false, true},
        {TestTexture(20, 10), true, false}, // the reader claims more than the file has
        {notTexture, false, false},
        {{}, false, false},
    };
    for (const Case& c : cases) {
        nn::oe::SetCopyrightImage(nullptr, 0, 0, 0, 0, 0, 1); // forget the last image
        g_lie = c.lie;
        MemoryFile file(c.bytes);
        manager.SetOverlayImage(file, 1800, 1000);
        EXPECT_EQ(nn::oe::host::GetScreenShotState().copyrightImageSet, c.expectedSet) << (&c - cases);
    }
    g_lie = false;
    ScreenShotManagerSwitch::SetTextureOpener(nullptr);
    nn::oe::SetCopyrightImage(nullptr, 0, 0, 0, 0, 0, 1);
    MemoryFile file(TestTexture(4, 4));
    manager.SetOverlayImage(file, 0, 0); // no reader installed: nothing reaches the platform
    EXPECT_FALSE(nn::oe::host::GetScreenShotState().copyrightImageSet);
}

TEST(ScreenShot, EnableAndDisableReachThePlatform) {
    ScreenShotManagerSwitch manager;
    manager.DisableScreenShot();
    EXPECT_FALSE(nn::oe::host::GetScreenShotState().enabled);
    manager.EnableScreenShot();
    EXPECT_TRUE(nn::oe::host::GetScreenShotState().enabled);
}

TEST(EmptyServices, TrophiesAndUniversalDataSystemDoNothingAndPublishThemselves) {
    {
        auto trophies = std::make_shared<Ov::Trophy::Kesto::KestoTrophyManager>();
        EXPECT_EQ(Ov::Trophy::Kesto::KestoTrophyManager::GetInstance(), trophies.get());
        Ov::Trophy::TrophyManager& t = *trophies;
        for (int i = 0; i < 3; ++i) {
            t.Update();
            t.Unlock(i);
            t.SetProgress(i, 50);
            t.Synchronize();
            EXPECT_EQ(t.GetUnlockedCount(), 0);
        }
        auto uds = std::make_shared<Ov::UniversalDataSystem::Kesto::KestoUniversalDataSystemManager>();
        EXPECT_EQ(Ov::UniversalDataSystem::Kesto::KestoUniversalDataSystemManager::GetInstance(), uds.get());
        Ov::UniversalDataSystem::UniversalDataSystemManager& u = *uds;
        for (int i = 0; i < 3; ++i) {
            u.Initialize();
            u.Update();
            u.BeginSession();
            u.SendEvent();
            u.EndSession();
            u.Flush();
            u.Finalize();
            EXPECT_FALSE(u.IsAvailable());
            EXPECT_TRUE(u.GetPendingData().empty());
        }
    }
    EXPECT_EQ(Ov::Trophy::Kesto::KestoTrophyManager::GetInstance(), nullptr);
    EXPECT_EQ(Ov::UniversalDataSystem::Kesto::KestoUniversalDataSystemManager::GetInstance(), nullptr);
}

} // namespace
