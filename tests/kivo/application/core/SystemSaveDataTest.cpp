#include "kivo/application/core/SystemSaveData.h"

#include "ov/io/SaveIoTestSupport.h"
#include "ov/io/SaveTestSupport.h"
#include "writers/SystemSaveWriter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

using namespace Kivo::Application;

namespace {

std::unique_ptr<SystemSaveData> Fresh(int language = 1) {
    auto d = std::make_unique<SystemSaveData>();
    d->Initialize(language, false);
    return d;
}

TEST(SystemSaveDataTest, DefaultOptionsByteForByte) {
    const auto d = Fresh();
    struct Case {
        int offset;
        u8 value;
    };
    const Case cases[] = {
        {0, 0},   {2, 1},     {4, 0},  {6, 1},   {7, 70}, {8, 100}, {9, 100},  {10, 100}, {11, 1},  {12, 1}, {13, 0},
        {16, 0},  {17, 1},    {18, 1}, {19, 0},  {20, 1}, {25, 1},  {26, 50},  {27, 0},   {28, 1},  {29, 0}, {31, 0},
        {32, 50}, {33, 50},   {34, 1}, {37, 1},  {38, 0}, {39, 0},  {40, 100}, {41, 100}, {42, 50}, {43, 0}, {44, 0x38},
        {45, 4},  {46, 0x80}, {47, 7}, {48, 50}, {49, 1}, {50, 1},  {51, 0},   {52, 100}, {53, 0},  {54, 0}, {309, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(d->options.bytes[c.offset], c.value) << "option byte " << c.offset;
    EXPECT_EQ(d->options.bytes[44] | d->options.bytes[45] << 8, 1080);
    EXPECT_EQ(d->options.bytes[46] | d->options.bytes[47] << 8, 1920);
    const KeyAssignment keys = KeyAssignment::Defaults();
    EXPECT_EQ(std::memcmp(d->options.keys.words, keys.words, sizeof keys.words), 0);
    EXPECT_EQ(d->saveMemoryA, -1);
    EXPECT_EQ(d->saveMemoryB, -1);
    EXPECT_EQ(d->language, 1);
    EXPECT_EQ(d->changed, 0);
}

TEST(SystemSaveDataTest, VoiceByteFollowsTheLanguage) {
    for (int language = 0; language <= 8; ++language) {
        SYSTEM_OPTION_DATA o;
        o.SetDefault(language, false);
        const bool off = language == 0 || language == 5 || language == 6 || language == 7;
        EXPECT_EQ(o.bytes[SYSTEM_OPTION_DATA::VoiceSetting], off ? 0 : 1) << language;
    }
}

TEST(SystemSaveDataTest, SwappedConfirmAndBackAndTheResets) {
    SYSTEM_OPTION_DATA o;
    o.SetDefault(1, true);
    EXPECT_EQ(o.keys.PadMask(0), 0x400u);
    EXPECT_EQ(o.keys.PadMask(1), 0x200u);
    // SetDefault keeps the key block's flag word; Reset clears it.
    o.keys.words[0] = 1;
    o.bytes[100] = 9;
    o.SetDefault(1, false);
    EXPECT_EQ(o.keys.Flag(), 1);
    EXPECT_EQ(o.bytes[100], 0);
    o.Reset(1, false);
    EXPECT_EQ(o.keys.Flag(), 0);

    auto d = Fresh();
    std::strcpy(d->defaultName, "Aria");
    std::strcpy(d->playerName, "Someone");
    d->profile[404] = 3;
    d->saveSlot = 7;
    d->ResetSystemData(2, false);
    EXPECT_EQ(d->lastSaveWord, 255);
    EXPECT_EQ(d->saveSlot, 0);
    EXPECT_EQ(d->profile[404], 0);
    EXPECT_STREQ(d->playerName, "Aria");
    EXPECT_STREQ(d->defaultName, "Aria");
    EXPECT_EQ(d->language, 2);
}

// Bad saved data never reaches the record unchecked.
TEST(SystemSaveDataTest, ReadingRefusesAWrongSizeOrVersion) {
    const char* bad[] = {"size 1668", "size 1670", "version 0x01000021", "size 0", "size 3"};
    for (const char* text : bad) {
        std::string error;
        const std::vector<u8> form = kivo::tools::WriteSystemSave(text, "fixture", &error);
        ASSERT_TRUE(error.empty()) << error;
        auto r = Fresh();
        r->options.bytes[26] = 3;
        ::testing::internal::CaptureStderr();
        EXPECT_FALSE(r->ReadSaveForm(form.data(), form.size(), "SAVE_DATA:/SYSTEM.SAV", 1, false)) << text;
        const std::string log = ::testing::internal::GetCapturedStderr();
        EXPECT_NE(log.find("SAVE_DATA:/SYSTEM.SAV"), std::string::npos) << text << ": " << log;
        EXPECT_EQ(r->options.pointerSpeed(), 50) << text;
    }
}

// Out of range: clamped; names without an end: cut at byte 63; language 9: the current one;
// no decide button: the defaults for decide and cancel.
TEST(SystemSaveDataTest, ReadingRepairsOutOfRangeValues) {
    const std::string x64(64, 'x');
    const std::string text = "option 7 250   # a volume\n"
                             "option 13 7    # a two-way choice\n"
                             "option 27 9    # the cursor style, three ways\n"
                             "option 29 200  # the display index has no range\n"
                             "option 26 80\n"
                             "player " +
                             x64 +
                             "\n"
                             "default " +
                             x64 +
                             "\n"
                             "language 9\n"
                             "padmask 0 0\n"
                             "padmask 1 0xEEEE\n"
                             "key 13 111 124\n";
    std::string error;
    const std::vector<u8> form = kivo::tools::WriteSystemSave(text, "fixture", &error);
    ASSERT_TRUE(error.empty()) << error;
    auto r = Fresh();
    ASSERT_TRUE(r->ReadSaveForm(form.data(), form.size(), "SAVE_DATA:/SYSTEM.SAV", 4, false));
    EXPECT_EQ(r->options.bytes[7], 100);
    EXPECT_EQ(r->options.bytes[13], 1);
    EXPECT_EQ(r->options.bytes[27], 2);
    EXPECT_EQ(r->options.bytes[29], 200);
    EXPECT_EQ(r->options.pointerSpeed(), 80);
    EXPECT_EQ(std::strlen(r->playerName), 63u);
    EXPECT_EQ(std::strlen(r->defaultName), 63u);
    EXPECT_EQ(r->language, 4);
    EXPECT_EQ(r->options.keys.PadMask(0), 0x200u);
    EXPECT_EQ(r->options.keys.PadMask(1), 0x400u);
    EXPECT_EQ(r->options.keys.Primary(13), 111u);
    EXPECT_EQ(r->options.keys.Secondary(13), 124u);
}

TEST(SystemSaveWriterTest, BadLinesNameTheFileAndLine) {
    const char* bad[] = {"option 310 1", "key 25 1 2", "padmask 12 1", "byte 31 1", "volume 3", "option 7"};
    for (const char* line : bad) {
        std::string error;
        EXPECT_TRUE(kivo::tools::WriteSystemSave(std::string("language 1\n") + line, "list.txt", &error).empty());
        EXPECT_EQ(error.rfind("list.txt:2: ", 0), 0u) << line << ": " << error;
    }
}

// The save form goes through the save IO and comes back byte for byte.
class SystemSaveDataIoTest : public saveio::SaveIoFixture {};

TEST_F(SystemSaveDataIoTest, ARoundTripThroughTheSaveIoKeepsEveryByte) {
    makeManager(1u << 20);
    auto d = Fresh(3);
    d->options.bytes[26] = 12;
    d->options.keys.words[1 + 13] = 44;
    std::strcpy(d->playerName, "Lin");
    d->saveSlot = 5;
    d->profile[0] = 9;
    d->changed = 1;
    const std::vector<u8> form = d->WriteSaveForm();

    Ov::IO::SystemSaveData system;
    system.capacity = 8 * 1024;
    system.version = SystemSaveData::Version;
    system.data = form.data();
    system.size = u32(form.size());
    Ov::IO::SaveIoOpPtr op = manager->Save(nullptr, &system);
    ASSERT_TRUE(saveio::waitDone(op.get()));

    Ov::IO::SystemLoadData load;
    op = manager->LoadSystemData(&load);
    ASSERT_TRUE(saveio::waitDone(op.get()));
    ASSERT_NE(load.body.data, nullptr);
    auto back = Fresh();
    EXPECT_TRUE(back->ReadSaveForm(static_cast<const u8*>(load.body.data), load.body.size, "system save", 1, false));
    savetest::release(load.body);
    EXPECT_EQ(back->WriteSaveForm(), form);
    EXPECT_EQ(std::memcmp(reinterpret_cast<const u8*>(back.get()) + SystemSaveData::SaveFormOffset,
                          reinterpret_cast<const u8*>(d.get()) + SystemSaveData::SaveFormOffset,
                          SystemSaveData::RecordFormSize),
              0);
}

} // namespace
