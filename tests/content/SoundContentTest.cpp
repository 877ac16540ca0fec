// The sound engine's sample files, built from content/sound and read by the engine's readers.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "content/ContentBuilder.h"
#include "sonk/bank/BankCalls.h"
#include "sonk/bank/BankFile.h"
#include "sonk/bank/BankManager.h"
#include "sonk/config/SoundConfig.h"
#include "sonk/core/Memory.h"

namespace {

namespace fs = std::filesystem;

const std::string kSource = KIVO_CONTENT_SOURCE_DIR;

std::vector<u64> ReadAligned(const fs::path& path, u64* size) {
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<u64> block((bytes.size() + 7) / 8);
    std::memcpy(block.data(), bytes.data(), bytes.size());
    *size = bytes.size();
    return block;
}

struct Dir {
    Dir() {
        std::string pattern = (fs::temp_directory_path() / "kivo-sound-XXXXXX").string();
        path = ::mkdtemp(pattern.data());
    }
    ~Dir() {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
    fs::path path;
};

void* Allocate(std::size_t size, i32) {
    return std::malloc(size);
}
void Release(void* p) {
    std::free(p);
}

TEST(SoundContent, TheBootConfigurationAndTheFieldBankLoad) {
    Dir dir;
    kivo::content::BuildContent(kSource, (dir.path / "Data").string());
    sonk::InstallMemoryHooks(&Allocate, &Release);

    u64 size = 0;
    const std::vector<u64> config = ReadAligned(dir.path / "Data/sound/sonk.config", &size);
    sonk::ConfigImage image;
    ASSERT_EQ(image.Load(config.data(), size, "sound/sonk.config"), 0);
    EXPECT_TRUE(image.View().HasBusChunk());
    EXPECT_EQ(image.View().BusCount(), 3u);
    EXPECT_EQ(image.View().ParameterCount(), 3u);
    EXPECT_EQ(image.View().SnapshotCount(), 1u);
    EXPECT_EQ(image.View().EventCount(), 3u);
    // Record 0 stands for no macro; macro 1 opens with its same-sound filter.
    EXPECT_EQ(image.View().MacroCount(), 2u);
    EXPECT_EQ(image.View().MacroCommands(1).U8(2), 18);
    image.Clear();

    const std::vector<u64> bank = ReadAligned(dir.path / "Data/sound/field.sabf", &size);
    ASSERT_TRUE(sonk::CheckBankImage(bank.data(), size));
    ASSERT_EQ(sonk::CreateBankManager(4, 1), 0);
    sonk::Handle handle = 0;
    ASSERT_EQ(sonk::LoadBankFromMemory(&handle, bank.data(), nullptr, 0), 0);
    sonk::SoundInfo info{};
    ASSERT_EQ(sonk::GetBankSoundInfo(&handle, &info, sonk::kSelectByRecordId | 2), 0);
    EXPECT_STREQ(info.name, "Swing");
    EXPECT_EQ(info.byteA, 1);
    sonk::Handle found = 0;
    EXPECT_EQ(sonk::FindBankById(&found, 1u << 16), 0);
    EXPECT_EQ(found, handle);
    sonk::ReleaseBankManager();
    sonk::RemoveMemoryHooks();
}

TEST(SoundContent, ABadDescriptionLineStopsTheBuildAtItsLine) {
    Dir dir;
    const fs::path src = dir.path / "content";
    fs::copy(kSource, src, fs::copy_options::recursive);
    int lines = 0;
    {
        std::ifstream in(src / "sound/sonk.config.txt");
        for (std::string l; std::getline(in, l);)
            ++lines;
    }
    std::ofstream(src / "sound/sonk.config.txt", std::ios::app) << "bus 0 x\n";
    try {
        kivo::content::BuildContent(src.string(), (dir.path / "Data").string());
        ADD_FAILURE() << "built with a bad bus line";
    } catch (const kivo::content::BuildError& e) {
        const std::string expected =
            (src / "sound/sonk.config.txt").string() + ":" + std::to_string(lines + 1) + ": bus needs";
        EXPECT_EQ(std::string(e.what()).rfind(expected, 0), 0u) << e.what();
    }
}

} // namespace
