#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <cmath>
#include <ctime>
#include <string>
#include <vector>

#include "ks/fio/FileIOSys.h"
#include "ks/gfx/Video.h"
#include "ks/math/Math.h"
#include "ks/math/MathSys.h"
#include "ks/memory/MemoryPool.h"
#include "ks/system/DateTime.h"
#include "ks/system/System.h"
#include "ks/system/Systems.h"
#include "ks/system/TimeSys.h"
#include "nn/fs/Mount.h"
#include "nn/host/HostOptions.h"
#include "nn/oe/ApplicationServices.h"

namespace {

std::vector<std::string> g_calls;

void Record(const char* name, const char* operation) {
    g_calls.push_back(std::string(operation) + " " + name);
}

class TempDataDir {
public:
    TempDataDir() {
        char pattern[] = "/tmp/kivo-systems-XXXXXX";
        const char* made = mkdtemp(pattern);
        if (made != nullptr) m_path = made;
        m_saved = nn::host::Options().dataDir;
        nn::host::Options().dataDir = m_path;
    }
    ~TempDataDir() {
        nn::host::Options().dataDir = m_saved;
        if (!m_path.empty()) rmdir(m_path.c_str());
    }
    bool ok() const { return !m_path.empty(); }

private:
    std::string m_path;
    std::string m_saved;
};

std::vector<std::string> Prefixed(const char* operation, std::vector<const char*> names) {
    std::vector<std::string> out;
    for (const char* n : names)
        out.push_back(std::string(operation) + " " + n);
    return out;
}

TEST(SystemsTest, InitializeUpdateAndFinalizeVisitTheSingletonsInTheirOrders) {
    TempDataDir data;
    ASSERT_TRUE(data.ok());
    g_calls.clear();
    ks::system::setSystemCallObserver(Record);

    InitializeSystems({60, 60});
    EXPECT_EQ(g_calls, Prefixed("initialize", {"MathSys", "MemorySys", "System", "Video", "TimeSys", "FileIOSys"}));
    // Each singleton got the pair.
    EXPECT_EQ(ks::system::TimeSys::getInstance().rate, 60u);
    EXPECT_FALSE(ks::gfx::Video::getInstance().isHalfRate());
    EXPECT_NE(ks::system::System::getInstance().getUser(), nullptr);
    EXPECT_TRUE(ks::fio::FileIOSys::getInstance().isMounted());
    EXPECT_TRUE(nn::fs::IsMounted("rom"));

    g_calls.clear();
    ks::system::updateSystems();
    EXPECT_EQ(g_calls, Prefixed("update", {"MathSys", "Video", "MemorySys", "System", "TimeSys", "FileIOSys"}));

    g_calls.clear();
    FinalizeSystems();
    EXPECT_EQ(g_calls, Prefixed("finalize", {"MathSys", "Video", "TimeSys", "FileIOSys", "MemorySys", "System"}));
    EXPECT_FALSE(nn::fs::IsMounted("rom"));
    ks::system::setSystemCallObserver(nullptr);
    nn::oe::host::ResetState();
}

TEST(SystemsTest, VideoIsHalfRateOnlyAtThirty) {
    struct Case {
        i32 display;
        bool halfRate;
    };
    const Case cases[] = {{30, true}, {60, false}, {0, false}, {29, false}};
    ks::gfx::Video& video = ks::gfx::Video::getInstance();
    for (const Case& c : cases) {
        video.initialize({60, c.display});
        EXPECT_EQ(video.isHalfRate(), c.halfRate) << c.display;
    }
    video.initialize({60, 60});
}

TEST(SystemsTest, MathSysBuildsBothTables) {
    ks::math::MathSys::getInstance().initialize({60, 60});
    const ks::math::SinCosEntry* sinCos = ks::math::getSinCosTable();
    const ks::math::HermiteEntry* hermite = ks::math::getHermiteTable();
    ASSERT_NE(sinCos, nullptr);
    ASSERT_NE(hermite, nullptr);
    float quarter = 3.14159265f / 2.0f;
    EXPECT_NEAR(ks::math::fastSin(quarter), 1.0f, 1e-4f);
}

TEST(SystemsTest, FileIOMountNameIsThePrefixBeforeItsFirstDelimiter) {
    struct Case {
        const char* prefix;
        const char* name;
    };
    const Case cases[] = {{"rom:/", "rom"}, {"save/x", "save"}, {"plain", "plain"}, {":/", ":/"}, {"", ""}};
    for (const Case& c : cases) {
        char out[8];
        ks::fio::FileIOSys::deriveMountName(c.prefix, out, sizeof(out));
        EXPECT_STREQ(out, c.name) << c.prefix;
    }
    char small[4];
    ks::fio::FileIOSys::deriveMountName("abcdefgh:/", small, sizeof(small));
    EXPECT_STREQ(small, "abc");
}

TEST(SystemsTest, FileIOSysOwnsItsPoolsAndTheRomCache) {
    TempDataDir data;
    ASSERT_TRUE(data.ok());
    ks::fio::FileIOSys& fio = ks::fio::FileIOSys::getInstance();
    EXPECT_STREQ(fio.getCallbackPool()->getName(), "fileio callback pool");
    fio.initialize({60, 60});
    ks::memory::MemoryPool* pool = ks::fio::FileIOSys::getMemoryPool();
    ASSERT_NE(pool, nullptr);
    EXPECT_STREQ(pool->getName(), "fileio memory pool");
    ASSERT_NE(ks::fio::FileIOSys::getRomCache(), nullptr);
    EXPECT_TRUE(pool->contains(ks::fio::FileIOSys::getRomCache()));
    u32 withCache = pool->getAllocationCount();

    // The platform file system allocates from the same pool.
    void* p = nn::fs::GetAllocateFunction()(64);
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(pool->contains(p));
    nn::fs::GetDeallocateFunction()(p, 64);
    EXPECT_EQ(pool->getAllocationCount(), withCache);

    fio.finalize();
    EXPECT_FALSE(fio.isMounted());
    EXPECT_EQ(ks::fio::FileIOSys::getRomCache(), nullptr);
    EXPECT_EQ(pool->getAllocationCount(), withCache - 1);
    fio.finalize(); // twice is harmless
}

TEST(SystemsTest, CurrentDateTimeFollowsTheLocalClock) {
    ks::system::TimeSys::getInstance().initialize({60, 60});
    ks::system::DateTime dt = {};
    time_t before = std::time(nullptr);
    ASSERT_TRUE(ks::system::getCurrentDateTime(dt));
    time_t after = std::time(nullptr);
    bool matched = false;
    // time() reads a coarse clock that may trail the precise one across a second boundary.
    for (time_t t = before; t <= after + 1; ++t) {
        struct tm local;
        localtime_r(&t, &local);
        if (dt.year == local.tm_year + 1900 && dt.month == local.tm_mon + 1 && dt.day == local.tm_mday &&
            dt.hour == local.tm_hour && dt.minute == local.tm_min && dt.second == local.tm_sec &&
            dt.dayOfWeek == local.tm_wday)
            matched = true;
    }
    EXPECT_TRUE(matched);
    EXPECT_EQ(dt.milliseconds, dt.second * 1000);
    ks::system::TimeSys::getInstance().finalize();
}

} // namespace
