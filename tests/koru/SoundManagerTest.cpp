#include "GameSoundTestSupport.h"

#include <cstring>

#include "kivo/framework/SoundData.h"
#include "kivo/framework/SoundSystem.h"
#include "sonk/engine/Engine.h"

namespace gamesound_test {
namespace {

TEST_F(GameSoundTest, StartUpReadsTheConfigurationTheCommonFileAndTheThreeParameterFiles) {
    Start();
    const Fw::SoundManager* m = Fw::g_soundManager;
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->ready, 1);
    EXPECT_TRUE(m->engineStarted);
    EXPECT_TRUE(sonk::IsInitialized());
    EXPECT_EQ(m->pending, nullptr) << "every parser releases its request";
    const std::vector<std::string> order = files.Order();
    const std::vector<std::string> expected = {"sonk.config", "common.bin", "param0.bin", "param1.bin", "param2.bin"};
    std::vector<std::string> sound;
    for (const std::string& name : order)
        if (name != "FileTable.bin") sound.push_back(name);
    EXPECT_EQ(sound, expected);

    // Banks in slots 2, 3, 1 and 6; each of the first four ranges takes its bank's slot and the
    // fifth keeps the slot it gives. The count starts at the first record.
    ASSERT_EQ(m->rangeCount, 5);
    const i32 slots[] = {2, 3, 1, 6, 2};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(m->ranges[i].controller, slots[i]) << i;
    for (i32 s : {1, 2, 3, 6})
        EXPECT_NE(Sd::BankControllerTable[s].controller, nullptr) << s;

    // Parameter files: the remap table, the label maps (first label wins, the tag is skipped).
    EXPECT_EQ(m->commonTables[2].count, 3);
    ASSERT_EQ(m->voiceMaps[1].size(), 2u);
    EXPECT_EQ(m->voiceMaps[1].at("DLG_GUESTMENU_01")->cue, 3);
    EXPECT_EQ(m->voiceMaps[1].at("DLG_GUESTMENU_02")->cue, 4);
    EXPECT_EQ(
        std::strncmp(reinterpret_cast<const char*>(m->voiceMaps[1].at("DLG_GUESTMENU_02")->label), "\xEF\xA3\xBC", 3),
        0)
        << "the entry's label field points at the label as stored";
    EXPECT_EQ(m->voiceMaps[2].at("DLG_GUESTMENU_01")->cue, 5);
}

// Six bank chunks for four bank slots and one range record; a parameter file 0 with one of its
// three tables. What the files have is used, nothing past them is read or written.
TEST_F(GameSoundTest, ShortAndOverfullSoundFilesAreReadOnlyAsFarAsTheyGo) {
    common = kivo::tools::CommonSoundFileWriter{};
    common.addRange({-1, 10, 100, 110});
    for (u16 b = 0; b < 6; ++b)
        common.addBank(SoundBank(static_cast<u16>(20 + b), 8));
    param0 = kivo::tools::SoundParamWriter{};
    param0.addTable(0, {});
    Start();
    const Fw::SoundManager* m = Fw::g_soundManager;
    ASSERT_NE(m, nullptr);
    ASSERT_EQ(m->rangeCount, 1);
    EXPECT_EQ(m->ranges[0].controller, 2);
    int banks = 0;
    for (const Sd::BankControllerSlot& slot : Sd::BankControllerTable)
        banks += slot.controller != nullptr ? 1 : 0;
    EXPECT_EQ(banks, 4) << "chunks beyond the fourth bank are not registered";
    EXPECT_EQ(m->commonTables[2].entries, nullptr) << "a missing remap table stays empty";
    EXPECT_EQ(Fw::RemapVoiceCue(5), 5);
    EXPECT_EQ(m->voiceMaps[1].size(), 2u) << "the later parameter files still load";
    EXPECT_EQ(m->voiceMaps[2].size(), 1u);
}

TEST_F(GameSoundTest, AMissingConfigurationLeavesTheGameSilentButRunning) {
    testing::internal::CaptureStderr();
    Start(false);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("sound/sonk.config"), std::string::npos) << err;
    ASSERT_NE(Fw::g_soundManager, nullptr);
    EXPECT_FALSE(Fw::g_soundManager->engineStarted);
    EXPECT_FALSE(sonk::IsInitialized());
    EXPECT_EQ(Fw::PlaySe(105, 0, true, 1.0f), -1);
    Fw::UpdateSound();
    Fw::DestroySoundManager();
    EXPECT_EQ(Fw::g_soundManager, nullptr);
}

TEST_F(GameSoundTest, RunTimeBanksCarryBitThirtyAndUnloadFreesOnlyTheirEntry) {
    Start();
    const Bytes bank = SoundBank(77, 2);
    const i32 id = Fw::LoadSoundBank(bank.data(), 64, -1);
    ASSERT_NE(id, -1);
    EXPECT_EQ(id & Fw::LoadedBankIdBit, Fw::LoadedBankIdBit);
    const i32 slot = Fw::SoundBankSlotOf(id);
    EXPECT_EQ(slot, 4) << "the first slot the common banks left free";
    EXPECT_EQ(Fw::GetLoadedBankMask(id & 63), 64u);
    // A plain slot unloads the bank but leaves the table alone.
    Fw::UnloadSoundBankSync(6, true);
    EXPECT_EQ(Sd::BankControllerTable[6].controller, nullptr);
    EXPECT_EQ(Fw::SoundBankSlotOf(id), 4);
    Fw::UnloadSoundBankSync(id, true);
    EXPECT_EQ(Sd::BankControllerTable[4].controller, nullptr);
    EXPECT_EQ(Fw::GetLoadedBankSlot(id & 63), -1);
}

TEST_F(GameSoundTest, VoiceBankMachineLoadsBothBanksAndUnloadsThem) {
    Start();
    Fw::SoundManager* m = Fw::g_soundManager;
    Fw::RequestVoiceBankLoad();
    EXPECT_EQ(m->voiceBankState, Fw::SoundManager::VoiceLoad0) << "taken at once in state 0";
    Fw::UpdateSound();
    EXPECT_EQ(m->voiceBankState, Fw::SoundManager::VoiceWait0);
    EXPECT_FALSE(Fw::LoadVoiceBank(1)) << "one load at a time";
    RunVoiceBanks();
    EXPECT_EQ(Fw::SoundBankSlotOf(m->voiceBankId[0]), 30);
    EXPECT_EQ(Fw::SoundBankSlotOf(m->voiceBankId[1]), 31);
    EXPECT_EQ(Fw::GetLoadedBankMask(m->voiceBankId[0] & 63), 0x100u);
    EXPECT_EQ(m->pending, nullptr);

    // A request while the machine is busy waits for state 0; with both buffers there it passes
    // states 1 and 3 without loading.
    m->voiceBankState = Fw::SoundManager::VoiceLoad1;
    Fw::RequestVoiceBankLoad();
    EXPECT_EQ(m->voiceBankRequest, 1);
    Fw::UpdateSound();
    EXPECT_EQ(m->voiceBankState, Fw::SoundManager::VoiceIdle);
    Fw::UpdateSound();
    EXPECT_EQ(m->voiceBankState, Fw::SoundManager::VoiceLoad0);
    Fw::UpdateSound();
    EXPECT_EQ(m->voiceBankState, Fw::SoundManager::VoiceLoad1);
    Fw::UpdateSound();
    EXPECT_EQ(m->voiceBankState, Fw::SoundManager::VoiceIdle);
    EXPECT_EQ(m->pending, nullptr);

    Fw::RequestVoiceBankUnload();
    Fw::UpdateSound();
    EXPECT_EQ(m->voiceBankState, Fw::SoundManager::VoiceIdle);
    EXPECT_EQ(m->voiceBankId[0], -1);
    EXPECT_EQ(m->voiceBankBuffer[1], nullptr);
    EXPECT_EQ(Sd::BankControllerTable[30].controller, nullptr);
    EXPECT_EQ(Sd::BankControllerTable[31].controller, nullptr);
}

TEST_F(GameSoundTest, VoiceLookUpsFollowTheVoiceSetting) {
    Start();
    // Setting 0: no remap, the first voice table.
    EXPECT_EQ(Fw::RemapVoiceCue(5), 5);
    const Fw::SoundVoiceRecord* r = Fw::FindVoiceEntry("xDLG_GUESTMENU_01_TEXT", "DLG_GUESTMENU");
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->cue, 3);
    EXPECT_EQ(Fw::FindVoiceEntry("DLG_GUESTMENU_01", "DLG_GUESTMENU"), nullptr) << "no closing _TEXT";
    EXPECT_EQ(Fw::FindVoiceEntry("DLG_GUESTMENU_01_TEXT_X", "DLG_GUESTMENU"), nullptr);
    EXPECT_EQ(Fw::FindVoiceEntry("DLG_OTHER_01_TEXT", "DLG_GUESTMENU"), nullptr);
    // A part of 64 bytes or more is not looked up.
    const std::string longPart = "DLG_GUESTMENU" + std::string(51, 'x');
    EXPECT_EQ(Fw::FindVoiceEntry((longPart + "_TEXT").c_str(), "DLG_GUESTMENU"), nullptr);

    saveData.options.bytes[Fw::SoundOptionVoiceSetting] = 1;
    EXPECT_EQ(Fw::RemapVoiceCue(5), 9) << "the first matching pair";
    EXPECT_EQ(Fw::RemapVoiceCue(6), 1);
    EXPECT_EQ(Fw::RemapVoiceCue(8), 8);
    r = Fw::FindVoiceEntry("DLG_GUESTMENU_01_TEXT", "DLG_GUESTMENU");
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->cue, 5);
}

TEST_F(GameSoundTest, BusOptionsAreCappedForTheUserVolumeButPostedWhole) {
    Start();
    Fw::SoundManager* m = Fw::g_soundManager;
    saveData.options.bytes[Fw::SoundBusVolumeOption(0)] = 150;
    saveData.options.bytes[Fw::SoundBusVolumeOption(6)] = 40;
    m->OnSystemOptionsChanged();
    EXPECT_EQ(m->busUserVolume[0], 1.0f);
    EXPECT_FLOAT_EQ(m->busUserVolume[6], 0.4f);
    // Bus 0 is the configuration's master bus: its category takes 1.5 x its base level.
    EXPECT_TRUE(objects.Saw("root.SetLayerVolume(0,1.5,0)"));
    m->busMute[0] = 1;
    m->OnSystemOptionsChanged();
    EXPECT_TRUE(objects.Saw("root.SetLayerVolume(0,0,0)"));
}

TEST_F(GameSoundTest, TheOutputSwitchActsOnlyOnAChange) {
    Start();
    EXPECT_TRUE(sonk::IsOutputActive());
    Fw::SoundOutputMode = 1;
    Fw::UpdateSound();
    EXPECT_FALSE(sonk::IsOutputActive());
    sonk::SetOutputActive(true); // the switch does not look again while the word stays
    Fw::UpdateSound();
    EXPECT_TRUE(sonk::IsOutputActive());
    Fw::SoundOutputMode = 0;
    Fw::UpdateSound();
    EXPECT_TRUE(sonk::IsOutputActive());
    EXPECT_EQ(Fw::g_soundManager->lastOutputState, 1);
}

TEST_F(GameSoundTest, DestroyUnloadsEveryBankAndStopsTheEngine) {
    Start();
    Fw::RequestVoiceBankLoad();
    RunVoiceBanks();
    const Bytes bank = SoundBank(77, 2);
    ASSERT_NE(Fw::LoadSoundBank(bank.data(), 64, -1), -1);
    ASSERT_GE(Fw::PlaySe(105, 0, true, 1.0f), 0);
    Fw::DestroySoundManager();
    EXPECT_EQ(Fw::g_soundManager, nullptr);
    EXPECT_FALSE(sonk::IsInitialized());
    EXPECT_EQ(Fw::GetLoadedSoundBankCount(), 0);
    for (const Sd::BankControllerSlot& s : Sd::BankControllerTable)
        EXPECT_EQ(s.controller, nullptr);
    EXPECT_EQ(Fw::PlaySe(105, 0, true, 1.0f), -1);
}

// The readers on damaged files: no read outside the block, the usable part kept.
TEST(SoundDataFiles, CommonFileRecordsAreCountedFromTheFirstRecordAndExtraBanksIgnored) {
    kivo::tools::CommonSoundFileWriter w;
    w.addRange({-1, 0, 1, 2});
    for (int b = 0; b < 6; ++b)
        w.addBank(Bytes(32, static_cast<u8>(b)));
    Bytes file = w.build();
    Fw::CommonSoundLayout layout;
    ASSERT_TRUE(Fw::ReadCommonSoundFile(file.data(), file.size(), &layout, nullptr));
    EXPECT_EQ(layout.rangeCount, 1);
    EXPECT_EQ(layout.chunkCount, 7);
    EXPECT_EQ(layout.bankCount, 4);

    struct Case {
        const char* what;
        u64 at;
        u32 value;
    };
    const Case cases[] = {
        {"chunk count beyond the file", 4, 0x40000000},
        {"no chunks", 4, 0},
        {"chunk 0 outside the file", 8, 0x10000},
    };
    for (const Case& c : cases) {
        Bytes bad = file;
        kivo::tools::putU32(bad, c.at, c.value);
        std::string why;
        EXPECT_FALSE(Fw::ReadCommonSoundFile(bad.data(), bad.size(), &layout, &why)) << c.what;
        EXPECT_FALSE(why.empty());
    }
    // A first-record offset past the chunk gives no records.
    Bytes far = file;
    kivo::tools::putU32(far, ks::util::loadLE32(far.data() + 8) + 8, 0x100000);
    ASSERT_TRUE(Fw::ReadCommonSoundFile(far.data(), far.size(), &layout, nullptr));
    EXPECT_EQ(layout.rangeCount, 0);
    EXPECT_FALSE(Fw::ReadCommonSoundFile(file.data(), 6, &layout, nullptr));
}

TEST(SoundDataFiles, ParameterFileEntriesOutsideTheFileAreSkipped) {
    kivo::tools::SoundParamWriter w;
    w.addVoiceTable({{"A", 1, 0}, {"B", 2, 0}});
    Bytes file = w.build();
    const u64 chunk = ks::util::loadLE32(file.data() + 8);
    kivo::tools::putU64(file, chunk + 16 + 16, 0xFFFFFFFF); // the second label lies outside
    Fw::SoundParamLayout layout;
    ASSERT_TRUE(Fw::ReadSoundParamFile(file.data(), file.size(), 1, &layout, nullptr));
    ASSERT_EQ(layout.voices.size(), 1u);
    EXPECT_STREQ(layout.voices[0].first, "A");

    Bytes many = w.build();
    kivo::tools::putU32(many, chunk + 4, 0x10000000); // more entries than the file holds
    ASSERT_TRUE(Fw::ReadSoundParamFile(many.data(), many.size(), 1, &layout, nullptr));
    EXPECT_TRUE(layout.voices.empty());
    ASSERT_EQ(layout.tables.size(), 1u);
    EXPECT_EQ(layout.tables[0].entries, nullptr);

    // Two chunks over one table: its entries are not read twice.
    kivo::tools::SoundParamWriter two;
    two.addVoiceTable({{"A", 1, 0}});
    two.addVoiceTable({{"B", 2, 0}});
    Bytes shared = two.build();
    const u32 c0 = ks::util::loadLE32(shared.data() + 8);
    const u32 c1 = ks::util::loadLE32(shared.data() + 12);
    kivo::tools::putU32(shared, c0 + 8, c1 + 16 - c0);
    ASSERT_TRUE(Fw::ReadSoundParamFile(shared.data(), shared.size(), 1, &layout, nullptr));
    for (const auto& [label, record] : layout.voices)
        EXPECT_EQ(reinterpret_cast<const char*>(record->label)[0], label[0]);

    Bytes notPak = w.build();
    notPak[0] = 'x';
    std::string why;
    EXPECT_FALSE(Fw::ReadSoundParamFile(notPak.data(), notPak.size(), 1, &layout, &why));
    EXPECT_NE(why.find("pak"), std::string::npos);
}

} // namespace
} // namespace gamesound_test
