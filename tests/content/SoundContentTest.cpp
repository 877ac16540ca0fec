// The sound engine's sample files, built from content/sound and read by the engine's readers.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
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
#include "sonk/category/Bus.h"
#include "sonk/config/SoundConfig.h"
#include "sonk/core/Memory.h"
#include "sonk/decode/OpusDecoderPool.h"
#include "sonk/object/ObjectServices.h"
#include "sonk/object/SoundObject.h"
#include "sonk/object/SoundObjectManager.h"
#include "sonk/sequence/SequencePlayerManager.h"
#include "sonk/sequence/TrackLink.h"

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
    EXPECT_EQ(image.View().BusCount(), 7u);
    EXPECT_EQ(image.View().ParameterCount(), 3u);
    // "Quiet", then "Rooms" and "DryRooms", whose effect entries carry their own preset blocks.
    ASSERT_EQ(image.View().SnapshotCount(), 3u);
    for (u32 row = 0; row < 7; ++row)
        EXPECT_GT(sonk::BusRecord{image.View().Bus(row)}.EffectCount(), 0) << row;
    sonk::SnapshotRecord::EffectSetting rooms{};
    ASSERT_TRUE(sonk::SnapshotRecord{image.View().Snapshot(1)}.GetEffectSetting(5, &rooms));
    EXPECT_EQ(rooms.bus, 2);
    EXPECT_EQ(rooms.slot, 2);
    EXPECT_EQ(rooms.flags, 0);
    EXPECT_EQ(rooms.parameters.F32(8), 0.25f); // the feedback delay's quarter second
    // Rooms raises the ambience by a fifth and switches on the Hall's reflections and its 1.5 s FDN
    // reverb; DryRooms shifts the ambience by 100 Hz, rings the chirps' sends in the 800 ms velvet
    // reverb and opens the Room row's 1000 ms room reverb and 1.5 s comb reverb.
    struct Entry {
        u32 snapshot, index;
        i32 bus, slot, offset;
        f32 value;
    };
    for (const Entry& e : {Entry{1, 6, 3, 0, 0, 1.5f}, Entry{2, 7, 3, 1, 0, 100.0f}, Entry{2, 10, 4, 0, 0, 800.0f},
                           Entry{1, 11, 5, 0, 0, 0.7f}, Entry{1, 12, 5, 1, 16, 1500.0f}, Entry{2, 13, 6, 0, 32, 1000.0f},
                           Entry{2, 14, 6, 1, 24, 1.5f}}) {
        sonk::SnapshotRecord::EffectSetting setting{};
        ASSERT_TRUE(sonk::SnapshotRecord{image.View().Snapshot(e.snapshot)}.GetEffectSetting(e.index, &setting));
        EXPECT_EQ(setting.bus, e.bus) << e.index;
        EXPECT_EQ(setting.slot, e.slot) << e.index;
        EXPECT_EQ(setting.flags, 0) << e.index;
        EXPECT_EQ(setting.parameters.F32(u32(e.offset)), e.value) << e.index;
    }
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

// Counts the notes the sample sequences start; each plays until the next one.
struct NoteCounter : sonk::TrackPlayerFactory, sonk::TrackPlayer, sonk::SoundListener {
    i32 Create(sonk::Handle* out, sonk::Handle, sonk::BankObject*, u32) override {
        ++notes;
        live = true;
        *out = 0x10004;
        return 0;
    }
    sonk::TrackPlayer* Find(sonk::Handle) override { return live ? this : nullptr; }
    i32 Start(f32) override { return 0; }
    void Stop() override { live = false; }
    i32 Pause() override { return 0; }
    i32 Resume() override { return 0; }
    void SetVolumeScale(f32) override {}
    void SetPitchScale(f32) override {}
    void SetPanOffsets(f32, f32, f32) override {}
    void SetControlSwitch(bool) override {}
    void SetControlLevel(f32) override {}
    void SetMainSendLevel(f32) override {}
    void SetSendBus(i32, u8) override {}
    void SetSendLevel(i32, f32) override {}
    void SetEffectParameter(i32, i32, f32) override {}
    void SetRate(f32) override {}
    void OnStarted(u64) override {}
    void OnReleased(u64) override { released = true; }
    void OnMarker(const void* m) override {
        markers.emplace_back(static_cast<const char*>(static_cast<const sonk::SoundMarker*>(m)->payload));
    }
    int notes = 0;
    bool live = false, released = false;
    std::vector<std::string> markers;
};

TEST(SoundContent, TheFieldBanksSwingPlaysItsLoopThroughItsSequencePlayer) {
    Dir dir;
    kivo::content::BuildContent(kSource, (dir.path / "Data").string());
    sonk::InstallMemoryHooks(&Allocate, &Release);
    u64 size = 0;
    const std::vector<u64> config = ReadAligned(dir.path / "Data/sound/sonk.config", &size);
    ASSERT_EQ(
        sonk::BusList::Create(sonk::ConfigView(reinterpret_cast<const u8*>(config.data()), static_cast<u32>(size))), 0);
    const std::vector<u64> image = ReadAligned(dir.path / "Data/sound/field.sabf", &size);
    ASSERT_EQ(sonk::CreateBankManager(4, 1), 0);
    ASSERT_TRUE(sonk::InstallStandardObjectServices());
    const i32 sounds = 4, players = 8;
    ASSERT_EQ(sonk::SoundObjectManager::Initialize(&sounds), 0);
    ASSERT_EQ(sonk::SequencePlayerManager::Initialize(&players), 0);
    NoteCounter counter;
    sonk::SetTrackPlayerFactory(&counter);
    sonk::Handle bank = 0;
    ASSERT_EQ(sonk::LoadBankFromMemory(&bank, image.data(), nullptr, 0), 0);
    sonk::SoundRequest request;
    request.bank = bank;
    request.index = sonk::kSelectByRecordId | 2; // Swing
    request.listener = &counter;
    sonk::Handle swing = 0;
    ASSERT_EQ(sonk::GetSoundObjectManager()->CreateSound(&swing, request), 0);
    ASSERT_EQ(sonk::FindSoundObject(swing)->Play(0, 0.0f, 0.0f, 0.0f), 0);
    for (int step = 0; step < 100 && !counter.released; ++step) {
        sonk::GetSoundObjectManager()->UpdateAll(0.01f);
        sonk::GetSequencePlayerManager()->UpdateAll(0.01f);
    }
    EXPECT_EQ(counter.notes, 3) << "a loop drawn with count 2 plays three times";
    EXPECT_EQ(counter.markers, (std::vector<std::string>{"swing", "done"}));
    EXPECT_TRUE(counter.released) << "the note off lets the sound end";
    sonk::SetTrackPlayerFactory(nullptr);
    sonk::SequencePlayerManager::Finalize();
    sonk::SoundObjectManager::Finalize();
    sonk::RemoveStandardObjectServices();
    sonk::ReleaseBankManager();
    sonk::ClearBusList();
    sonk::RemoveMemoryHooks();
}

TEST(SoundContent, TheToneBankHoldsAnOpusMaterialThatDecodes) {
    Dir dir;
    kivo::content::BuildContent(kSource, (dir.path / "Data").string());
    sonk::InstallMemoryHooks(&Allocate, &Release);
    u64 size = 0;
    const std::vector<u64> bank = ReadAligned(dir.path / "Data/sound/tone.sabf", &size);
    ASSERT_TRUE(sonk::CheckBankImage(bank.data(), size));
    const sonk::BankHeaderView header(bank.data());
    EXPECT_EQ(header.BankId(), 2);
    const sonk::DataRecord material = sonk::DataChunk(header.FindChunk(sonk::MakeTag("mtrl"))).Record(0);
    sonk::OpusMaterial info{};
    ASSERT_TRUE(sonk::ReadOpusMaterial(material, &info));
    EXPECT_EQ(info.channels, 2u);
    EXPECT_EQ(info.sampleRate, 48000u);
    const u32 data = material.U16(2) + material.U32(20);
    ASSERT_TRUE(material.Has(data, material.U32(24)));

    ASSERT_EQ(sonk::StartDecodeThread(0, -1), 0);
    sonk::OpusDecoderSlot* d = nullptr;
    ASSERT_EQ(sonk::AcquireOpusDecoder(&d, material, nullptr), 0);
    ASSERT_EQ(sonk::QueueOpusInput(d, material.Data() + data, material.U32(24), sonk::kOpusInputLast, 0), 0);
    // A quarter of a second of the 880 Hz tone: about 220 rising zero crossings on the left.
    std::vector<i16> pcm;
    std::vector<i16> chunk(1024);
    bool ended = false;
    for (int tries = 0; pcm.size() < 12000 * 2 && !ended && tries < 20000; ++tries) {
        const i32 state = sonk::GetOpusDecoderState(d);
        const bool reading =
            state == sonk::kOpusRunning || state == sonk::kOpusDraining || state == sonk::kOpusInputFinished;
        const i32 n = sonk::ReadOpusPcm(d, chunk.data(), 2048, &ended);
        // An empty ring reads as 512 bytes of zeros.
        const bool fill =
            !ended && n == 512 && std::all_of(chunk.begin(), chunk.begin() + 256, [](i16 v) { return v == 0; });
        if (reading && !fill)
            pcm.insert(pcm.end(), chunk.begin(), chunk.begin() + n / 2);
        else
            usleep(1000);
    }
    sonk::ReleaseOpusDecoder(d);
    sonk::StopDecodeThread();
    sonk::RemoveMemoryHooks();
    ASSERT_GE(pcm.size(), 12000u * 2);
    int rising = 0;
    for (std::size_t i = 2; i < 12000 * 2; i += 2)
        rising += pcm[i - 2] < 0 && pcm[i] >= 0 ? 1 : 0;
    EXPECT_NEAR(rising, 220, 6);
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
