#include "kivo/framework/MenuLoad.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "FileLayerTestSupport.h"
#include "kivo/framework/MenuWindow.h"
#include "support/RegisteredPool.h"

using Kivo::Framework::MenuLoad;
using namespace filelayer_test;
using kivo::tools::FileTableFile;
using kivo::tools::FileTableRange;

namespace {

struct Seen {
    int calls = 0;
    int result = 99;
    std::vector<u8> bytes;
    bool requestHeld = false;
};

class Target : public Kivo::Framework::MenuWindowWrap {
public:
    u64 Procedure(const Kivo::Framework::WindowMsg& msg) override {
        if (msg.id == Kivo::Framework::MenuLoadFinishedMsg) {
            ++notices;
            result = static_cast<i64>(msg.param2);
        }
        return 0;
    }
    int notices = 0;
    i64 result = 99;
};

class MenuLoadTest : public FileLayerTest {
protected:
    void SetUp() override {
        FileLayerTest::SetUp();
        savedPool = ks::memory::GetMemoryAreaTable()[Ov::Memory::MS_MENU].pool;
        ks::memory::GetMemoryAreaTable()[Ov::Memory::MS_MENU].pool = pool.get();
        original = Pattern(1500, 4);
        FileTableFile f;
        f.fileId = 500;
        FileTableRange r;
        r.first = 0;
        r.kind = 5;
        r.elements.push_back(Add("menu/data.bin", original));
        r.elements.push_back(Add("menu/gone.bin", original));
        r.elements.push_back(Add("menu/short.bin", Pattern(100, 5), 1500));
        f.ranges.push_back(r);
        WriteTable({f});
        std::filesystem::remove(std::filesystem::path(dir) / "menu/gone.bin");
        MountLayer();
        target.Initialize(0, &Kivo::Framework::MenuWindowWrap::DefaultProcedure, nullptr);
        load.target = &target;
        load.user = &seen;
        load.completion = [](MenuLoad* l, int result) {
            auto* s = static_cast<Seen*>(l->user);
            ++s->calls;
            s->result = result;
            s->requestHeld = l->request != nullptr;
            if (l->buffer != nullptr) {
                const u8* b = static_cast<const u8*>(l->buffer);
                s->bytes.assign(b, b + l->size);
                Ov::Memory::Free(l->buffer); // the completion owns the buffer
            }
        };
    }
    void TearDown() override {
        DestroyLayer();
        ks::memory::GetMemoryAreaTable()[Ov::Memory::MS_MENU].pool = savedPool;
        FileLayerTest::TearDown();
    }
    void RunUntilDone() {
        for (int i = 0; i < 5000 && load.IsLoading(); ++i) {
            fs->Update();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    kivo::test::RegisteredPool pool{1u << 20, "menu load test"};
    ks::memory::MemoryPool* savedPool = nullptr;
    std::vector<u8> original;
    Target target;
    Seen seen;
    MenuLoad load;
};

TEST_F(MenuLoadTest, ReadsTheWholeFileAndEndsOnTheMainThreadIdle) {
    EXPECT_EQ(load.state, MenuLoad::StateIdle);
    ASSERT_TRUE(load.Start(500, 0));
    EXPECT_TRUE(load.IsLoading());
    EXPECT_NE(load.buffer, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(load.buffer) % 16, 0u);
    EXPECT_FALSE(load.Start(500, 0)); // one read at a time
    RunUntilDone();
    EXPECT_EQ(seen.calls, 1);
    EXPECT_EQ(seen.result, 0);
    EXPECT_TRUE(seen.requestHeld);
    EXPECT_EQ(seen.bytes, original);
    EXPECT_EQ(target.notices, 1);
    EXPECT_EQ(target.result, 0);
    EXPECT_EQ(load.request, nullptr);
    EXPECT_EQ(load.buffer, nullptr);
    EXPECT_EQ(load.state, 0x800000000u);
    // The load can be used again.
    ASSERT_TRUE(load.Start(500, 0));
    RunUntilDone();
    EXPECT_EQ(seen.calls, 2);
}

TEST_F(MenuLoadTest, FilesThatCannotBeReadAreRefusedOrReportedFailed) {
    EXPECT_FALSE(load.Start(77, 0)); // no table lists it
    EXPECT_FALSE(load.Start(-1, 0)); // not a file id
    EXPECT_FALSE(load.Start(500, 1 << 16));
    EXPECT_EQ(load.request, nullptr);
    EXPECT_EQ(load.state, MenuLoad::StateIdle);

    // Listed, but its file went away after the table was written.
    EXPECT_FALSE(load.Start(500, 1));
    EXPECT_EQ(seen.calls, 0);

    // Shorter than its table says: the read fails, and the completion hears so without a buffer.
    ASSERT_TRUE(load.Start(500, 2));
    RunUntilDone();
    EXPECT_EQ(seen.calls, 1);
    EXPECT_EQ(seen.result, -1);
    EXPECT_TRUE(seen.bytes.empty());
    EXPECT_EQ(target.result, -1);
    EXPECT_EQ(load.state, MenuLoad::StateIdle);
    EXPECT_EQ(load.request, nullptr);
    EXPECT_EQ(load.buffer, nullptr);

    // No file layer: nothing to ask.
    DestroyLayer();
    EXPECT_FALSE(load.Start(500, 0));
}

} // namespace
