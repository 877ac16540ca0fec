#include "kivo/application/core/SystemSaveData.h"
#include "kivo/application/menu/MenuSaveLoad.h"

#include "ov/io/SaveIoTestSupport.h"
#include "ov/io/SaveTestSupport.h"
#include "kivo/application/save/SaveImages.h"
#include "kivo/application/save/SaveStream.h"
#include "kivo/framework/SaveDataBase.h"
#include "writers/GameDataWriter.h"
#include "writers/SaveImageWriter.h"
#include "kivo/application/data/GameDataFixture.h"

#include <gtest/gtest.h>

#include "ov/framework/ViewFramework.h"

#include <cstddef>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace Kivo::Application;

namespace {

namespace SaveImage = Kivo::Framework::SaveImage;

std::vector<u8> Image(const std::string& text) {
    std::string error;
    std::vector<u8> image = kivo::tools::WriteSaveImage(text, "fixture", &error);
    EXPECT_TRUE(error.empty()) << error;
    return image;
}

u32 Word(const u8* p) {
    return u32(p[0] | p[1] << 8 | p[2] << 16) | u32(p[3]) << 24;
}

class CountingHandler : public SystemSaveDataEventHandler {
public:
    void OnSystemSaveDataChanged(const SystemSaveData& data) override {
        ++calls;
        pointerSpeed = data.options.pointerSpeed();
    }
    int calls = 0;
    int pointerSpeed = -1;
};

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
    EXPECT_EQ(d->dirty, 0);
}

TEST(SystemSaveDataTest, VoiceByteFollowsTheLanguage) {
    for (int language = 0; language <= 8; ++language) {
        SYSTEM_OPTION_DATA o;
        o.SetDefault(language, false);
        const bool off = language == 0 || language == 5 || language == 6 || language == 7;
        EXPECT_EQ(o.bytes[SYSTEM_OPTION_DATA::VoiceSetting], off ? 0 : 1) << language;
    }
}

// A view framework that publishes itself and reports its confirm and back buttons exchanged.
class ExchangingFramework : public Ov::ViewFramework {
public:
    ExchangingFramework() { s_instance = this; }
    bool AreConfirmAndBackExchanged() override { return true; }
};

TEST(SystemSaveDataTest, TheViewFrameworkQueryDecidesTheDefaultConfirmAndBack) {
    EXPECT_FALSE(ConfirmAndBackExchanged()); // no framework published
    auto d = Fresh();
    {
        ExchangingFramework framework;
        ASSERT_TRUE(ConfirmAndBackExchanged());
        d->ResetSystemData(1, ConfirmAndBackExchanged());
        EXPECT_EQ(d->options.keys.PadMask(0), 0x400u);
        EXPECT_EQ(d->options.keys.PadMask(1), 0x200u);
    }
    EXPECT_FALSE(ConfirmAndBackExchanged());
    Ov::ViewFramework plain; // the base answers as this host's pads do
    EXPECT_FALSE(plain.AreConfirmAndBackExchanged());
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
    std::strcpy(d->nameRecord, "Aria");
    std::strcpy(d->playerName, "Someone");
    d->profile[404] = 3;
    d->saveSlot = 7;
    d->ResetSystemData(2, false);
    EXPECT_EQ(d->lastSaveWord, 255);
    EXPECT_EQ(d->saveSlot, 0);
    EXPECT_EQ(d->profile[404], 0);
    EXPECT_STREQ(d->playerName, "Aria");
    EXPECT_STREQ(d->nameRecord, "Aria");
    EXPECT_EQ(d->language, 2);
}

TEST(SystemSaveDataTest, KeyActionsAndButtonsOutsideTheirRanges) {
    KEY_ASSIGN_DATA k = KEY_ASSIGN_DATA::Defaults();
    // Stored word order: actions 0-18, 20, 19, 21-23, then action 24 apart.
    EXPECT_EQ(k.words[1 + 19], 5u) << "action 20's default";
    EXPECT_EQ(k.words[1 + 20], 17u) << "action 19's default";
    EXPECT_EQ(k.GetKey(0, 19), 17u);
    EXPECT_EQ(k.GetKey(0, 24), 40u);
    EXPECT_EQ(k.GetKey(1, 13), 124u);
    k.SetKey(1, 24, 77);
    EXPECT_EQ(k.words[50], 77u);
    const KEY_ASSIGN_DATA before = k;
    for (int action : {-1, 25, 1000}) {
        EXPECT_EQ(k.GetKey(0, action), 0u) << action;
        k.SetKey(0, action, 9);
        k.SetSystemButton(action < 0 ? -1 : 12, 9);
    }
    EXPECT_EQ(std::memcmp(k.words, before.words, sizeof k.words), 0);
    EXPECT_EQ(k.GetSystemButton(12), 0u);
    EXPECT_EQ(k.GetSystemButton(11), 0x20000u);
    // Equals looks past the glyph flag only.
    k.words[0] = 1;
    EXPECT_TRUE(k.Equals(before));
    k.SetSystemButton(3, 1);
    EXPECT_FALSE(k.Equals(before));

    SYSTEM_OPTION_DATA a, b;
    a.SetDefault(1, false);
    b.SetDefault(1, false);
    b.bytes[200] = 1; // extra
    b.keys.SetKey(0, 3, 99);
    EXPECT_TRUE(a.Equals(b));
    b.bytes[45] = 0;
    EXPECT_FALSE(a.Equals(b));
}

// The key block of each boundary version: the words it holds and the keys it gives.
TEST(SystemSaveDataTest, KeyBlockVersionGates) {
    struct Case {
        u32 version;
        u32 words;     // 32-bit words the block holds
        u32 extra0;    // action 24 of set 0 afterwards
        u32 button11;  // system button 11 afterwards
        bool defaults; // the key words are the defaults
    };
    const Case cases[] = {
        {0x0100000F, 0, 40, 0x20000, true}, {0x01000010, 61, 0, 0x20000, false}, {0x01000018, 61, 0, 0x20000, false},
        {0x01000019, 64, 55, 0x8, false},   {0x01000022, 64, 55, 0x8, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        std::vector<u8> block;
        auto put = [&](u32 v) {
            for (int i = 0; i < 4; ++i)
                block.push_back(u8(v >> (8 * i)));
        };
        const bool extras = c.version >= 0x01000019;
        for (u32 w = 0; w < 48; ++w)
            put(1000 + w);
        if (extras) {
            put(55);
            put(56);
        }
        put(KEY_ASSIGN_DATA::Marker);
        for (u32 i = 0; i < (extras ? 12u : 11u); ++i)
            put(i == 11 ? 0x8 : 0x10 + i);
        put(KEY_ASSIGN_DATA::Marker);
        block.resize(block.size() + 8, 0xEE); // what follows the block
        KEY_ASSIGN_DATA k = KEY_ASSIGN_DATA::Defaults();
        SaveReadCursor in(block.data(), block.size());
        k.Read(c.version, in, false);
        EXPECT_EQ(block.size() - in.Remaining(), c.words * 4u);
        EXPECT_EQ(k.GetKey(0, 24), c.extra0);
        EXPECT_EQ(k.GetSystemButton(11), c.button11);
        if (c.defaults) {
            EXPECT_TRUE(k.Equals(KEY_ASSIGN_DATA::Defaults()));
        } else {
            EXPECT_EQ(k.GetKey(0, 0), 1000u);
            EXPECT_EQ(k.GetKey(0, 19), 1020u) << "action 19 in word 21";
            EXPECT_EQ(k.GetKey(1, 23), 1047u);
            EXPECT_EQ(k.GetSystemButton(0), 0x10u);
        }
    }
    // No decide button: both decide and cancel get theirs back, exchanged when asked.
    for (bool swapped : {false, true}) {
        KEY_ASSIGN_DATA k;
        std::vector<u8> zeros(64 * 4, 0);
        zeros[49 * 4 + 4 * 1] = 0x77; // button 1 set, button 0 not
        SaveReadCursor in(zeros.data(), zeros.size());
        k.Read(0x01000022, in, swapped);
        EXPECT_EQ(k.GetSystemButton(0), swapped ? 0x400u : 0x200u);
        EXPECT_EQ(k.GetSystemButton(1), swapped ? 0x200u : 0x400u);
    }
}

TEST(SystemSaveDataTest, WriteThenReadGivesBackEveryByte) {
    auto d = Fresh(3);
    for (int i = 0; i < 310; ++i)
        d->options.bytes[i] = u8(i % 2); // in range everywhere
    d->options.bytes[26] = 77;
    for (int w = 1; w < KEY_ASSIGN_DATA::WordCount; ++w)
        d->options.keys.words[w] = 0x100 + w;
    d->SetSystemFlag(101, true);
    d->lastSaveWord = 0x1234;
    d->settingsField[12] = 5;
    d->continueMemory = 0x0102030405060708ull;
    d->saveSlot = 7;
    d->saveMemoryA = 12;
    d->saveMemoryB = -1;
    d->saveLoadData[300] = 9;
    d->profile[0] = 4;
    d->profile[404] = 1;
    std::strcpy(d->nameRecord, "Aria");
    d->language = 3;

    u8 form[SystemSaveData::PayloadSize];
    SaveWriteStream out(form, sizeof form);
    d->Write(SystemSaveData::Version, out);
    ASSERT_FALSE(out.failed);
    ASSERT_EQ(GetSaveStreamSize(out), SystemSaveData::PayloadSize);
    for (u32 at : {510u, 562u, 566u, 570u, 1133u})
        EXPECT_EQ(Word(form + at), KEY_ASSIGN_DATA::Marker) << at;
    EXPECT_EQ(form[44] | form[45] << 8, d->options.windowHeight());

    auto back = Fresh(1);
    SaveReadCursor in(form, sizeof form);
    back->Read(SystemSaveData::Version, in, 3, false);
    EXPECT_EQ(in.Remaining(), 0u);
    EXPECT_FALSE(in.failed);
    const u32 firstSaved = offsetof(SystemSaveData, options);
    EXPECT_EQ(std::memcmp(back->options.bytes, d->options.bytes, sizeof d->options.bytes), 0);
    EXPECT_EQ(std::memcmp(&back->options.keys.words[1], &d->options.keys.words[1], 62 * 4), 0);
    EXPECT_EQ(std::memcmp(reinterpret_cast<const u8*>(back.get()) + firstSaved + sizeof(SYSTEM_OPTION_DATA),
                          reinterpret_cast<const u8*>(d.get()) + firstSaved + sizeof(SYSTEM_OPTION_DATA),
                          offsetof(SystemSaveData, playerName) - firstSaved - sizeof(SYSTEM_OPTION_DATA)),
              0);
    EXPECT_STREQ(back->nameRecord, "Aria");
    EXPECT_STREQ(back->playerName, "Aria") << "the language is the current one";
    EXPECT_TRUE(back->SystemFlag(101));
}

// A stored name ends at its first byte that is not UTF-8; a valid one is kept whole.
TEST(SystemSaveDataTest, AStoredNameEndsWhereItStopsBeingUtf8) {
    struct Case {
        const char* stored;
        const char* kept;
    } cases[] = {{"Ari\xC3\xA9", "Ari\xC3\xA9"}, {"Ar\xFFia", "Ar"}, {"Aria\xE3\x81", "Aria"}, {"\xC0\x80x", ""}};
    for (const Case& c : cases) {
        auto d = Fresh();
        std::strcpy(d->nameRecord, c.stored);
        d->language = 3;
        u8 form[SystemSaveData::PayloadSize];
        SaveWriteStream out(form, sizeof form);
        d->Write(SystemSaveData::Version, out);
        ASSERT_FALSE(out.failed);
        auto back = Fresh(1);
        SaveReadCursor in(form, sizeof form);
        back->Read(SystemSaveData::Version, in, 3, false);
        EXPECT_STREQ(back->nameRecord, c.kept) << c.stored;
        EXPECT_STREQ(back->playerName, c.kept) << c.stored;
    }
}

// The option bytes a version does not store keep their defaults; old records are all defaults.
TEST(SystemSaveDataTest, OptionVersionGates) {
    struct Case {
        u32 version;
        int storedUpTo; // option bytes 0..storedUpTo-1 come from the image
    };
    const Case cases[] = {{0x01000010, 48}, {0x01000015, 50}, {0x01000018, 52}, {0x01000021, 54}, {0x01000022, 310}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        std::string text = "image " + std::to_string(c.version) + "\nblock 1\nsettings\n";
        for (int i = 0; i < 54; ++i)
            text += "option " + std::to_string(i) + " 1\n";
        text += "option 100 7\n";
        const std::vector<u8> image = Image(text);
        auto r = Fresh();
        ASSERT_TRUE(r->ReadImage(image.data(), image.size(), "fixture", 1, false));
        SYSTEM_OPTION_DATA defaults;
        defaults.SetDefault(1, false);
        for (int i : {26, 47, 48, 49, 50, 51, 52, 53})
            EXPECT_EQ(r->options.bytes[i], i < c.storedUpTo ? 1 : defaults.bytes[i]) << i;
        EXPECT_EQ(r->options.bytes[100], c.storedUpTo > 100 ? 7 : 0);
    }
    const std::vector<u8> old = Image("image 0x0100000F\nblock 1\nsettings\noption 26 3\nbutton 0 0x8\n");
    auto r = Fresh();
    ASSERT_TRUE(r->ReadImage(old.data(), old.size(), "fixture", 1, false));
    EXPECT_EQ(r->options.pointerSpeed(), 50);
    EXPECT_TRUE(r->options.keys.Equals(KEY_ASSIGN_DATA::Defaults()));
}

// A newer, damaged or blockless image gives the defaults; only an image with the settings
// block tells the listeners.
TEST(SystemSaveDataTest, ImagesThatCannotBeReadGiveTheDefaults) {
    struct Case {
        const char* text;
        int notified;
    };
    const Case cases[] = {
        {"image 0x01000023\nblock 1\nsettings\noption 26 3\n", 1},
        {"block 2\nbytes 1\n", 0},
        {"block 1\nsettings\noption 26 3\nlength 99999\n", 0},
        {"block 1\nsettings\noption 26 3\nnoend\nsize 700\n", 0},
        {"size 10\n", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const std::vector<u8> image = Image(c.text);
        auto r = Fresh();
        CountingHandler h;
        r->handlers.Add(&h);
        r->options.bytes[26] = 3;
        ::testing::internal::CaptureStderr();
        EXPECT_FALSE(r->ReadImage(image.data(), image.size(), "SAVE_DATA:/SYSTEM.SAV", 1, false));
        const std::string log = ::testing::internal::GetCapturedStderr();
        EXPECT_NE(log.find("SAVE_DATA:/SYSTEM.SAV"), std::string::npos) << log;
        EXPECT_EQ(r->options.pointerSpeed(), 50);
        EXPECT_EQ(h.calls, c.notified);
        if (c.notified != 0) {
            EXPECT_EQ(h.pointerSpeed, 50);
        }
        r->handlers.Remove(&h);
    }
    // A short block keeps the defaults of what it lacks.
    std::vector<u8> image = Image("block 1\nsettings\noption 26 3\n");
    const SaveImage::Block b = SaveImage::Find(image.data(), image.size(), 1);
    ASSERT_NE(b.payload, nullptr);
    auto r = Fresh();
    std::strcpy(r->nameRecord, "Kept");
    SaveReadCursor in(b.payload, 600);
    r->Read(SystemSaveData::Version, in, 1, false);
    EXPECT_EQ(r->options.pointerSpeed(), 3);
    EXPECT_STREQ(r->nameRecord, "Kept");
    EXPECT_EQ(r->options.keys.GetSystemButton(0), 0x200u);
}

// Out of range: clamped; a name without an end: cut at byte 63; language 9: the current one.
TEST(SystemSaveDataTest, ReadingRepairsOutOfRangeValues) {
    const std::string text = "block 1\nsettings\n"
                             "option 7 250   # a volume\n"
                             "option 13 7    # a two-way choice\n"
                             "option 27 9    # the cursor style, three ways\n"
                             "option 29 200  # the display index has no range\n"
                             "option 26 80\n"
                             "name " +
                             std::string(64, 'x') +
                             "\n"
                             "language 9\n"
                             "button 1 0xEEEE\n"
                             "key 0 13 111\n";
    const std::vector<u8> image = Image(text);
    auto r = Fresh();
    ASSERT_TRUE(r->ReadImage(image.data(), image.size(), "fixture", 4, false));
    EXPECT_EQ(r->options.bytes[7], 100);
    EXPECT_EQ(r->options.bytes[13], 1);
    EXPECT_EQ(r->options.bytes[27], 2);
    EXPECT_EQ(r->options.bytes[29], 200);
    EXPECT_EQ(r->options.pointerSpeed(), 80);
    EXPECT_EQ(std::strlen(r->nameRecord), 63u);
    EXPECT_EQ(std::strlen(r->playerName), 63u);
    EXPECT_EQ(r->language, 4);
    EXPECT_EQ(r->options.keys.GetSystemButton(0), 0x200u);
    EXPECT_EQ(r->options.keys.GetSystemButton(1), 0x400u);
    EXPECT_EQ(r->options.keys.GetKey(0, 13), 111u);
}

// Images with no block, one block and blocks out of id order: the layout and the look-ups.
// Each part after the options comes only from the version that stores it: an older record's
// parts keep their defaults, a record with the profile but not the name's language keeps the
// language it had, and the slot and memories are stored as the two memories, then the slot.
TEST(SystemSaveDataTest, ProfilePartsComeOnlyFromTheirVersion) {
    struct Case {
        u32 version;
        bool flags, memory, profile, name;
        int language; // the current language (1) where the version stores none
    } cases[] = {
        {0x01000000, false, false, false, false, 1}, {0x01000001, true, false, false, false, 1},
        {0x01000008, true, false, false, false, 1},  {0x01000010, true, true, false, false, 1},
        {0x01000012, true, true, true, false, 1},    {0x01000013, true, true, true, true, 1},
        {0x01000014, true, true, true, true, 2},     {0x01000022, true, true, true, true, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.version);
        const std::vector<u8> image = Image("image " + std::to_string(c.version) +
                                            "\nblock 1\nsettings\nflag 9\nmemory 7 300 65534\nnotice 5\n"
                                            "name Aria\nlanguage 2\noption 26 3\n");
        auto r = Fresh();
        r->language = 3;
        std::strcpy(r->nameRecord, "Before");
        r->saveSlot = 1;
        ASSERT_TRUE(r->ReadImage(image.data(), image.size(), "fixture", 1, false));
        EXPECT_EQ(r->SystemFlag(9), c.flags);
        EXPECT_EQ(r->saveSlot, c.memory ? 7 : 0);
        EXPECT_EQ(r->saveMemoryA, c.memory ? 300 : -1);
        EXPECT_EQ(r->saveMemoryB, c.memory ? -2 : -1);
        EXPECT_EQ(r->profile[404], c.profile ? 1 : 0); // the notice byte is a flag
        EXPECT_STREQ(r->nameRecord, c.name ? "Aria" : c.profile ? "Before" : "");
        EXPECT_EQ(r->language, c.language);
        EXPECT_EQ(r->options.pointerSpeed(), c.version >= SystemSaveData::OldestKeptVersion ? 3 : 50);
    }
}

// A record without the profile takes the default name; a block cut short reads nothing past its
// end and keeps the defaults of the fields it lacks.
class SystemSaveDataNameTest : public kivo_test::GameDataTest {};

TEST_F(SystemSaveDataNameTest, ARecordWithoutTheProfileTakesTheDefaultName) {
    kivo::tools::GameDataWriter w;
    auto& names = w.table(SystemSaveData::DefaultNameTableWord, 8);
    names.ensureRows(3);
    names.setLabel(0, 0, "Nobody");
    names.setLabel(1, 0, "Arlen");
    LoadGameData(w);
    const std::vector<u8> image = Image("image 0x01000011\nblock 1\nsettings\nname Aria\n");
    auto r = Fresh();
    ASSERT_TRUE(r->ReadImage(image.data(), image.size(), "fixture", 1, false));
    EXPECT_STREQ(r->nameRecord, "Arlen");
    EXPECT_STREQ(r->playerName, "Arlen");
    EXPECT_EQ(r->language, 1);
    // The slot information a save carries starts from the same default name.
    Kivo::Application::SaveSlotInfo info;
    info.Reset();
    EXPECT_STREQ(info.nameRecord, "Arlen");
    EXPECT_STREQ(info.playerName, "Arlen");

    const std::vector<u8> full = Image("block 1\nsettings\nmemory 7 8 9\nname Aria\nlanguage 1\n");
    const SaveImage::Block b = SaveImage::Find(full.data(), full.size(), 1);
    ASSERT_NE(b.payload, nullptr);
    // Cut inside the memories: the first memory is read, the second and the slot keep theirs.
    const u32 memories = 310 + 2 * 25 * 4 + 4 + 12 * 4 + 4 + 4 + 4 + 16 + 16 + 8;
    std::vector<u8> cut(b.payload, b.payload + memories + 2);
    cut.resize(cut.size() + 64, 0xEE); // what lies past the block is never read
    auto s = Fresh();
    std::strcpy(s->nameRecord, "Kept");
    SaveReadCursor in(cut.data(), memories + 2);
    s->Read(SystemSaveData::Version, in, 1, false);
    EXPECT_EQ(s->saveMemoryA, 8);
    EXPECT_EQ(s->saveMemoryB, -1);
    EXPECT_EQ(s->saveSlot, 0);
    EXPECT_STREQ(s->nameRecord, "Kept");
    EXPECT_EQ(s->saveLoadData[0], 0);
}

// The options take effect on the host at once: bytes 32 and 33 as fractions, byte 31 a switch.
TEST(SystemSaveDataTest, TheHostTakesTheDisplayOptionsOfARead) {
    ExchangingFramework framework; // published
    const std::vector<u8> image = Image("block 1\nsettings\noption 31 1\noption 32 80\noption 33 25\n");
    auto r = Fresh();
    ASSERT_TRUE(r->ReadImage(image.data(), image.size(), "fixture", 1, false));
    EXPECT_FLOAT_EQ(framework.optionScales[0], 0.80f);
    EXPECT_FLOAT_EQ(framework.optionScales[1], 0.25f);
    EXPECT_TRUE(framework.optionSwitch);
}

TEST(SaveImageTest, ContainerLayoutAndLookUp) {
    struct Case {
        const char* text;
        std::vector<u32> ids;
        std::vector<u32> payloads;
        u32 endOffset;
    };
    const Case cases[] = {
        {"image 0x81000102\n", {}, {}, 64},
        {"image 0x81000102\nblock 4\nbytes 1 2 3 4 5 6 7 8\n", {4}, {8}, 64 + 16 + 12},
        {"image 0x81000102\nblock 12\nbytes 9 9 9\nblock 0\nzeros 5\nblock 7\n", {12, 0, 7}, {3, 5, 0}, 136},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const std::vector<u8> image = Image(c.text);
        EXPECT_EQ(Word(image.data()), 0x81000102u);
        EXPECT_EQ(SaveImage::EndRecordOffset(image.data(), image.size()), i64(c.endOffset));
        EXPECT_EQ(Word(&image[c.endOffset]), 0xFFFFu);
        EXPECT_EQ(Word(&image[c.endOffset + 8]), 0xDEADBEEFu);
        u64 at = 64;
        for (size_t i = 0; i < c.ids.size(); ++i) {
            EXPECT_EQ(at % 4, 0u);
            EXPECT_EQ(Word(&image[at]), c.ids[i]);
            EXPECT_EQ(Word(&image[at + 4]), c.payloads[i] + 4);
            const SaveImage::Block b = SaveImage::Find(image.data(), image.size(), c.ids[i]);
            EXPECT_EQ(b.payload, image.data() + at + 16);
            EXPECT_EQ(b.length, c.payloads[i] + 4);
            EXPECT_EQ(Word(b.payload + c.payloads[i]), b.guard) << "the guard's copy";
            at = SaveImage::Align4(at + 16 + c.payloads[i] + 4);
        }
        bool damaged = true;
        EXPECT_EQ(SaveImage::Find(image.data(), image.size(), 128, &damaged).payload, nullptr);
        EXPECT_FALSE(damaged);
    }
    // Without an end record the walk stops at the buffer's end.
    for (const char* text : {"block 1\nbytes 1\nnoend\n", "block 1\nzeros 40\nsize 70\n", "block 3\nlength 4000\n"}) {
        const std::vector<u8> image = Image(text);
        bool damaged = false;
        EXPECT_EQ(SaveImage::Find(image.data(), image.size(), 2, &damaged).payload, nullptr) << text;
        EXPECT_TRUE(damaged) << text;
        EXPECT_EQ(SaveImage::EndRecordOffset(image.data(), image.size()), -1) << text;
    }
}

TEST(SaveImageTest, TheWritersFrameBlocksLikeTheReaders) {
    Kivo::Framework::SaveDataBase image(0x81000102);
    ASSERT_TRUE(image.Setup("SaveData", Ov::Memory::MS_SAVELOAD, 4096, 20, 64));
    EXPECT_EQ(image.spareBuffer, nullptr) << "area 20 asks for no spare buffer";
    SaveWriteStream s = image.OpenStream();
    image.WriteEndMark();
    EXPECT_EQ(image.GetUsedSize(), 96u);

    ASSERT_TRUE(image.Setup("SaveData", Ov::Memory::MS_SAVELOAD, 4096, 18, 0));
    s = image.OpenStream();
    image.BeginChunk(5, s);
    s.Write("abc", 3);
    image.EndChunk(s);
    image.BeginChunk(2, s);
    s.U32(7);
    image.EndChunk(s);
    image.WriteEndMark();
    u32 length = 0, guard5 = 0, guard2 = 0;
    const u8* five = image.FindChunk(5, &length, &guard5);
    ASSERT_NE(five, nullptr);
    EXPECT_EQ(length, 7u);
    EXPECT_EQ(std::memcmp(five, "abc", 3), 0);
    const u8* two = image.FindChunk(2, &length, &guard2);
    ASSERT_NE(two, nullptr);
    EXPECT_EQ(two - image.image, 64 + 16 + 8 + 16) << "padded to a 4-aligned header";
    EXPECT_EQ(Word(two), 7u);
    EXPECT_EQ(image.GetUsedSize(), u32(two - image.image) + 8 + 32);
    EXPECT_EQ(image.ImageVersion(), 0x81000102u);
    image.Release();
    EXPECT_EQ(image.FindChunk(5, nullptr, nullptr), nullptr);
    EXPECT_EQ(image.ImageVersion(), 0u);

    // The system image: one block and the end record, the dirty flag cleared.
    auto d = Fresh();
    d->dirty = 1;
    d->options.bytes[26] = 61;
    Kivo::Framework::SaveDataBase system(SystemSaveData::Version);
    const u32 used = WriteSystemImage(system, *d);
    EXPECT_EQ(d->dirty, 0);
    EXPECT_EQ(system.capacity, Kivo::Application::SaveLoad::SystemImageCapacity);
    ASSERT_NE(system.FindChunk(1, &length, nullptr), nullptr);
    EXPECT_EQ(length, SystemSaveData::PayloadSize + 4);
    EXPECT_EQ(used, SaveImage::Align4(64 + 16 + length) + 32);
    auto back = Fresh();
    EXPECT_TRUE(back->ReadImage(system.image, used - 16, "system", 1, false));
    EXPECT_EQ(back->options.pointerSpeed(), 61);
}

TEST(SaveImageWriterTest, BadLinesNameTheFileAndLine) {
    const char* bad[] = {"option 1 1",
                         "block 1\nsettings\noption 310 1",
                         "block 1\nsettings\nkey 2 1 1",
                         "block 1\nbutton 12 1",
                         "block 1\nbytes 256",
                         "image",
                         "block 1\nvolume 3"};
    for (const char* text : bad) {
        std::string error;
        EXPECT_TRUE(kivo::tools::WriteSaveImage(std::string("image 0x81000102\n") + text, "list.txt", &error).empty());
        EXPECT_NE(error.rfind("list.txt:", 0), std::string::npos) << text << ": " << error;
    }
}

// The system image goes through the save IO and comes back byte for byte.
class SystemSaveDataIoTest : public saveio::SaveIoFixture {};

TEST_F(SystemSaveDataIoTest, ARoundTripThroughTheSaveIoKeepsEveryByte) {
    makeManager(1u << 20);
    auto d = Fresh(3);
    d->options.bytes[26] = 12;
    d->options.keys.SetKey(0, 13, 44);
    std::strcpy(d->nameRecord, "Lin");
    d->saveSlot = 5;
    d->profile[0] = 9;
    Kivo::Framework::SaveDataBase image(SystemSaveData::Version);
    const u32 used = WriteSystemImage(image, *d);
    ASSERT_GT(used, 0u);

    Ov::IO::SystemSaveData system;
    system.capacity = 8 * 1024;
    system.version = SystemSaveData::Version;
    system.data = image.image;
    system.size = used - 16;
    Ov::IO::SaveIoOpPtr op = manager->Save(nullptr, &system);
    ASSERT_TRUE(saveio::waitDone(op.get()));

    Ov::IO::SystemLoadData load;
    op = manager->LoadSystemData(&load);
    ASSERT_TRUE(saveio::waitDone(op.get()));
    ASSERT_NE(load.body.data, nullptr);
    ASSERT_EQ(load.body.size, used - 16);
    EXPECT_EQ(std::memcmp(load.body.data, image.image, used - 16), 0);
    auto back = Fresh();
    EXPECT_TRUE(back->ReadImage(static_cast<const u8*>(load.body.data), load.body.size, "system save", 3, false));
    savetest::release(load.body);
    EXPECT_EQ(back->options.pointerSpeed(), 12);
    EXPECT_EQ(back->options.keys.GetKey(0, 13), 44u);
    EXPECT_STREQ(back->playerName, "Lin");
    EXPECT_EQ(back->saveSlot, 5);
    EXPECT_EQ(back->profile[0], 9);
}

} // namespace

namespace {

// A tier table of `required` counts, one u16 row each.
std::vector<u8> TierTable(std::initializer_list<u16> required) {
    std::vector<u8> t(16 + 4 * required.size());
    const u32 header[4] = {0, u32(required.size()), 16, 4};
    std::memcpy(t.data(), header, sizeof header);
    u32 at = 16;
    for (u16 r : required) {
        std::memcpy(t.data() + at, &r, 2);
        at += 4;
    }
    return t;
}

} // namespace

TEST(SystemSaveDataTest, TierProgressCountsEachIdOnceAndRisesOnItsCount) {
    const std::vector<u8> bytes = TierTable({3, 1});
    const DataTable tiers = DataTable::At(bytes.data(), bytes.size(), 0);
    auto d = std::make_unique<SystemSaveData>();
    EXPECT_FALSE(d->AddTierProgress(tiers, 7)); // bit 101 is off: nothing counts
    EXPECT_EQ(d->TierIdCount(), 0);
    d->SetSystemFlag(101, true);
    EXPECT_FALSE(d->AddTierProgress(tiers, 7));
    EXPECT_FALSE(d->AddTierProgress(tiers, 7));
    EXPECT_FALSE(d->AddTierProgress(tiers, 9));
    EXPECT_EQ(d->TierIdCount(), 2);
    d->profile[404] = 1;
    EXPECT_TRUE(d->AddTierProgress(tiers, 11));
    EXPECT_TRUE(d->SystemFlag(102));
    EXPECT_EQ(d->profile[404], 0);
    EXPECT_EQ(d->Tier(), 1);
    EXPECT_EQ(d->TierIdCount(), 0);
    for (int i = 4; i < 404; ++i)
        ASSERT_EQ(d->profile[i], 0) << i;
    // While the notice is pending no id is recorded.
    EXPECT_FALSE(d->AddTierProgress(tiers, 5));
    EXPECT_EQ(d->TierIdCount(), 0);
    // The last tier stays the last.
    d->SetSystemFlag(102, false);
    EXPECT_TRUE(d->AddTierProgress(tiers, 5));
    EXPECT_EQ(d->Tier(), 1);
    // A stored tier past the table is brought back to its last row.
    d->SetSystemFlag(102, false);
    d->profile[0] = 9;
    EXPECT_TRUE(d->AddTierProgress(tiers, 6));
    EXPECT_EQ(d->Tier(), 1);
}

TEST(SystemSaveDataTest, TheShownLeaderNameFollowsTheLanguageItWasEnteredIn) {
    auto d = std::make_unique<SystemSaveData>();
    std::strcpy(d->nameRecord, "Aria");
    d->language = 2;
    d->RefreshLeaderName(2);
    EXPECT_STREQ(d->playerName, "Aria");
    // Another language: the default leader name, empty without the game data.
    d->RefreshLeaderName(0);
    const char* fallback = SystemSaveData::DefaultPlayerName();
    EXPECT_STREQ(d->playerName, fallback != nullptr ? fallback : "");
}
