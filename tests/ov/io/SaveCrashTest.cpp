// A save killed at any point leaves a file that loads, holding either what was there before or
// what was being written: a child process saves over the same slot again and again and is
// killed at once, at a random moment, or right after the save directory shows a newer commit.
#include <gtest/gtest.h>

#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "SaveIoTestSupport.h"
#include "ks/memory/Allocation.h"
#include "nn/host/HostOptions.h"
#include "ov/io/KestoSaveIoSwitchManager.h"

namespace {

using namespace Ov::IO;
using namespace Ov::IO::Kesto;

constexpr u32 kSlot = 7;
constexpr u32 kBodySize = 128 * 1024;
constexpr u32 kCapacity = kBodySize + 4096;
constexpr u32 kSettingsSize = 4096;
constexpr u64 kPoolSize = 2u << 20;

// Generation g's bytes: the generation in the first eight bytes, then a stream seeded by it,
// so that any mix of two generations is caught.
std::vector<u8> generationBytes(u64 generation, u32 size) {
    std::vector<u8> bytes(size);
    std::memcpy(bytes.data(), &generation, sizeof(generation));
    u64 x = generation * 0x9E3779B97F4A7C15ull + 1;
    for (u32 i = sizeof(generation); i < size; ++i) {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        bytes[i] = static_cast<u8>(x);
    }
    return bytes;
}

// The generation the bytes hold, or -1 when they are not one generation's bytes.
i64 generationOf(const void* data, u32 size, u32 expectedSize) {
    if (data == nullptr || size != expectedSize) return -1;
    u64 generation = 0;
    std::memcpy(&generation, data, sizeof(generation));
    return std::memcmp(generationBytes(generation, size).data(), data, size) == 0 ? static_cast<i64>(generation) : -1;
}

std::unique_ptr<KestoSaveIoSwitchManager> makeManager(saveio::SharedPool& pool) {
    SaveIoManagerDesc desc;
    desc.pool = pool.get();
    // The files here are small; a smaller work buffer keeps each child's start-up cheap.
    desc.reserveSize = 64 * 1024;
    desc.workSize = 512 * 1024;
    return std::unique_ptr<KestoSaveIoSwitchManager>(new (pool.get(), 16) KestoSaveIoSwitchManager(desc));
}

bool saveGeneration(KestoSaveIoSwitchManager& manager, u64 generation) {
    std::vector<u8> body = generationBytes(generation, kBodySize);
    std::vector<u8> settings = generationBytes(generation, kSettingsSize);
    GameSaveData game;
    game.slot = kSlot;
    game.capacity = kCapacity;
    game.body = {body.data(), kBodySize, 0};
    SystemSaveData system;
    system.capacity = kSettingsSize + 4096;
    system.version = static_cast<u32>(generation);
    system.data = settings.data();
    system.size = kSettingsSize;
    SaveIoOpPtr op = manager.Save(&game, &system);
    while (op != nullptr && op->IsPending())
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    return op != nullptr && static_cast<KestoSaveIoOp*>(op.get())->GetResult() == SaveIoError::Success;
}

// The child: tells the parent it is about to save, then saves newer generations until killed.
[[noreturn]] void saveForever(int ready, u64 firstGeneration) {
    saveio::SharedPool pool(kPoolSize);
    std::unique_ptr<KestoSaveIoSwitchManager> manager = makeManager(pool);
    const char byte = 1;
    if (::write(ready, &byte, 1) != 1) ::_exit(2);
    for (u64 g = firstGeneration; g < firstGeneration + 100000; ++g) {
        if (!saveGeneration(*manager, g)) ::_exit(3);
    }
    ::_exit(0);
}

// The number of the committed generation of the one user's save data under root, or -1.
i64 committedGeneration(const std::string& root) {
    std::error_code ec;
    for (const auto& user : std::filesystem::directory_iterator(root, ec)) {
        const std::filesystem::path target = std::filesystem::read_symlink(user.path() / "current", ec);
        if (ec) continue;
        const std::string name = target.filename().string();
        if (name.rfind("gen-", 0) != 0) continue;
        return static_cast<i64>(std::strtoull(name.c_str() + 4, nullptr, 16));
    }
    return -1;
}

// Waits until the save data has moved `commits` generations past `from`; false if the child
// ended first.
bool waitForCommits(const std::string& root, i64 from, i64 commits, pid_t child) {
    while (committedGeneration(root) < from + commits) {
        int status = 0;
        if (::waitpid(child, &status, WNOHANG) != 0) return false;
        std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
    return true;
}

struct Loaded {
    i64 game = -1;
    i64 system = -1;
};

Loaded loadBoth(saveio::SharedPool& pool) {
    Loaded loaded;
    std::unique_ptr<KestoSaveIoSwitchManager> manager = makeManager(pool);
    GameSaveData game;
    game.slot = kSlot;
    SaveIoOpPtr op = manager->LoadGameData(&game);
    EXPECT_TRUE(saveio::waitDone(op.get()));
    EXPECT_EQ(static_cast<KestoSaveIoOp*>(op.get())->GetResult(), SaveIoError::Success);
    loaded.game = generationOf(game.body.data, game.body.size, kBodySize);
    if (game.body.owned) ks::memory::free(game.body.data);

    SystemLoadData system;
    op = manager->LoadSystemData(&system);
    EXPECT_TRUE(saveio::waitDone(op.get()));
    EXPECT_EQ(static_cast<KestoSaveIoOp*>(op.get())->GetResult(), SaveIoError::Success);
    loaded.system = generationOf(system.body.data, system.body.size, kSettingsSize);
    if (system.body.owned) ks::memory::free(system.body.data);
    return loaded;
}

TEST(SaveCrashTest, AKilledSaveLeavesTheOldOrTheNewSave) {
    saveio::ensureSystemUser();
    // Memory-backed when the machine has it: a kill needs no fsync to be survived, and on a
    // disk the syncs of each commit would leave few saves finished between two kills.
    std::string pattern =
        std::filesystem::is_directory("/dev/shm") ? "/dev/shm/kivo-crash-XXXXXX" : "/tmp/kivo-crash-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    const std::string root = pattern;
    nn::host::Options().saveDir = root;
    saveio::SharedPool pool(kPoolSize);
    {
        std::unique_ptr<KestoSaveIoSwitchManager> manager = makeManager(pool);
        ASSERT_TRUE(saveGeneration(*manager, 1));
    }

    constexpr int kRuns = 120;
    std::mt19937 random(0x5AFE);
    std::uniform_int_distribution<int> delayMicroseconds(0, 15000);
    i64 last = 1;
    int unchanged = 0, advanced = 0;
    for (int run = 0; run < kRuns; ++run) {
        int ready[2];
        ASSERT_EQ(::pipe(ready), 0);
        // No other thread runs here: every manager of this process has ended.
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(ready[0]);
            saveForever(ready[1], static_cast<u64>(last) + 1);
        }
        ::close(ready[1]);
        const i64 generation = committedGeneration(root);
        ASSERT_GE(generation, 0);
        char byte = 0;
        ASSERT_EQ(::read(ready[0], &byte, 1), 1) << "run " << run;
        ::close(ready[0]);
        switch (run % 3) {
        case 0:
            break; // at once: most likely before anything is committed
        case 1:
            // The system file and then the game file commit: two generations on, the game
            // file holds a newer save.
            ASSERT_TRUE(waitForCommits(root, generation, 2, child)) << "run " << run;
            break;
        default:
            std::this_thread::sleep_for(std::chrono::microseconds(delayMicroseconds(random)));
        }
        ASSERT_EQ(::kill(child, SIGKILL), 0);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status)) << "run " << run << ": the child ended by itself, status " << status;

        const Loaded loaded = loadBoth(pool);
        ASSERT_GE(loaded.game, last) << "run " << run << ": the game save is torn or went back";
        // The system file is written and committed just before the game file.
        ASSERT_TRUE(loaded.system == loaded.game || loaded.system == loaded.game + 1)
            << "run " << run << ": system " << loaded.system << ", game " << loaded.game;
        (loaded.game == last ? unchanged : advanced)++;
        last = loaded.game;
    }
    // Both outcomes came up: every kill after a commit left a newer save, and the kills at once
    // landed before one.
    EXPECT_GT(unchanged, 0);
    EXPECT_GE(advanced, kRuns / 3);
    std::printf("save crash test: %d kills, %d left the previous save, %d a newer one (last generation %lld)\n", kRuns,
                unchanged, advanced, static_cast<long long>(last));

    nn::host::Options().saveDir.clear();
    std::filesystem::remove_all(root);
}

} // namespace
