// The title data through the game file layer: its tables and its five sound banks, and the
// title going on without banks when the file is missing or damaged.
#include "kivo/application/title/TitleCommon.h"

#include "kivo/framework/SoundBanks.h"
#include "kivo/platform/FileLayerTestSupport.h"
#include "koru/driver/SoundDriver.h"
#include "writers/SoundBankWriter.h"
#include "writers/TitleDataWriter.h"

namespace {

using Kivo::Application::Title::TitleCommon;
using kivo::tools::FileTableFile;
using kivo::tools::FileTableRange;
namespace Sd = KORU::Quil::Engine::Sd;

kivo::tools::Bytes Bank(u16 id) {
    kivo::tools::SoundBankWriter bank(kivo::tools::SoundBankWriter::Kind::Sound, id);
    bank.setName("Title" + std::to_string(id));
    kivo::tools::SoundRecordSpec sound;
    sound.id = 1;
    sound.name = "Chime";
    bank.addSound(sound);
    return bank.build();
}

kivo::tools::TitleDataSpec Spec() {
    kivo::tools::TitleDataSpec spec;
    for (u8 r = 0; r < 44; ++r)
        spec.questionRows.push_back(kivo::tools::Bytes(57, r));
    spec.templateRows = {{0, 0, 2, 0, 7}, {0, 0, 1, 0, 9}, {0, 0, 1, 0, 11}};
    for (u16 i = 0; i < 5; ++i)
        spec.banks[i] = Bank(static_cast<u16>(70 + i));
    return spec;
}

class TitleCommonTest : public filelayer_test::FileLayerTest {
protected:
    void SetUp() override {
        FileLayerTest::SetUp();
        Sd::CreateDriver();
    }
    void TearDown() override {
        TitleCommon::Release();
        Sd::DestroyDriverControllers();
        Sd::DestroyDriverHandlers();
        FileLayerTest::TearDown();
    }
    // The title data as file 2500/0 (a zip entry, as the content stores it); none when empty.
    void WriteContent(const kivo::tools::Bytes& file) {
        FileTableFile title;
        title.fileId = 2500;
        FileTableRange r;
        r.first = 0;
        r.kind = 5;
        if (!file.empty())
            r.elements.push_back(
                Add("title/0.bin", kivo::tools::scrambledZipLocalEntry(file, kivo::tools::ZipMethod::Deflate, "t")));
        else
            r.elements.push_back({"title/0.bin", 100});
        title.ranges.push_back(r);
        WriteTable({title});
        MountLayer();
    }
    // The title controller's asset check: wait for the read, give the request back, register.
    TitleCommon* LoadLikeTheTitle() {
        TitleCommon* common = TitleCommon::Create();
        EXPECT_EQ(TitleCommon::Get(), common);
        for (int i = 0; i < 5000 && !common->IsLoadEnded(); ++i) {
            fs->Update();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        fs->Update();
        EXPECT_TRUE(common->IsLoadEnded());
        common->ReleaseRequest();
        common->LoadSoundBanks();
        return common;
    }
};

TEST_F(TitleCommonTest, TablesAndFiveBanksComeFromTheFileAndGoInOrder) {
    WriteContent(kivo::tools::WriteTitleData(Spec()));
    TitleCommon* common = LoadLikeTheTitle();
    ASSERT_TRUE(common->HasData());
    const TitleCommon::Table questions = common->Questions();
    EXPECT_EQ(questions.count, 44u);
    EXPECT_EQ(questions.stride, 57u);
    EXPECT_EQ(questions.Row(43)[56], 43);
    EXPECT_EQ(questions.Row(44), nullptr);
    ASSERT_NE(common->HeroTemplate(), nullptr);
    EXPECT_EQ(common->HeroTemplate()[4], 9) << "the first row of kind 1";
    for (int i = 0; i < TitleCommon::BankCount; ++i)
        EXPECT_GE(common->bankIds[i], 0) << i;
    EXPECT_EQ(Kivo::Framework::GetLoadedSoundBankCount(), 5);
    common->PlayBankSe(0);

    TitleCommon::Release();
    EXPECT_EQ(TitleCommon::Get(), nullptr);
    EXPECT_EQ(Kivo::Framework::GetLoadedSoundBankCount(), 0);
    TitleCommon::Release(); // nothing left to release
}

TEST_F(TitleCommonTest, MissingOrDamagedTitleDataRegistersNoBadBank) {
    struct Case {
        const char* name;
        kivo::tools::Bytes file;
        int banks;
    };
    kivo::tools::Bytes badBank = kivo::tools::WriteTitleData(Spec());
    kivo::tools::putU32(badBank, 36, static_cast<u32>(badBank.size() - 4)); // bank 1 past the end
    kivo::tools::putU32(badBank, 40, 8);                                    // bank 2 not a bank
    u32 bank3;
    std::memcpy(&bank3, badBank.data() + 44, 4);
    kivo::tools::putU32(badBank, bank3 + 12, static_cast<u32>(badBank.size())); // bank 3 longer than the file
    kivo::tools::Bytes badTables = kivo::tools::WriteTitleData(Spec());
    kivo::tools::putU32(badTables, 8, 0xFFFFFF00u);
    kivo::tools::putU32(badTables, 28, static_cast<u32>(badTables.size() - 8));
    const std::vector<Case> cases = {
        {"missing file", {}, 0},
        {"header only", kivo::tools::Bytes(20, 0), 0},
        {"banks out of place", badBank, 2},
        {"tables out of place", badTables, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteContent(c.file);
        TitleCommon* common = LoadLikeTheTitle();
        int registered = 0;
        for (i32 id : common->bankIds)
            registered += id >= 0 ? 1 : 0;
        EXPECT_EQ(registered, c.banks);
        EXPECT_EQ(Kivo::Framework::GetLoadedSoundBankCount(), c.banks);
        EXPECT_EQ(common->Questions().count, std::string(c.name) == "banks out of place" ? 44u : 0u);
        EXPECT_EQ(common->HeroTemplate() != nullptr, std::string(c.name) == "banks out of place");
        common->PlayBankSe(1);
        TitleCommon::Release();
        EXPECT_EQ(Kivo::Framework::GetLoadedSoundBankCount(), 0);
        DestroyLayer();
    }
}

} // namespace
