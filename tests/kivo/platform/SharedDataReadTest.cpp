// The encyclopedia's shared data read through the real file layer: a read that fails leaves
// empty tables and still counts as in, the next load reads again, and a release waits for a
// read in flight.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "FileLayerTestSupport.h"
#include "kivo/application/encyclopedia/HRCommon.h"
#include "writers/EncyclopediaDataWriter.h"

namespace {

using namespace filelayer_test;
using Kivo::Application::HadrelReport::HRCommon;
namespace W = kivo::tools::encyclopedia_words;

class SharedDataReadTest : public FileLayerTest {
protected:
    // File 700: index 0 the main file, index 1 the text file (written only when a test says).
    void SetUp() override {
        FileLayerTest::SetUp();
        kivo::tools::EncyclopediaFileWriter main(W::MainHeaderBytes), text(W::TextHeaderBytes);
        main.table(W::Groups, kivo::tools::kEncyclopediaGroupStride).ensureRows(3);
        auto& texts = text.table(W::ListTexts, kivo::tools::kEncyclopediaTextStride);
        texts.ensureRows(2);
        texts.setU16(1, 0, 1);
        // Both are zip entries, as the content builder packs them.
        mainFile = kivo::tools::scrambledZipLocalEntry(main.build(), kivo::tools::ZipMethod::Deflate);
        textFile = kivo::tools::scrambledZipLocalEntry(text.build(), kivo::tools::ZipMethod::Deflate);
        kivo::tools::FileTableFile f;
        f.fileId = 700;
        f.ranges.push_back({0, 5, {Add("e/main.bin", mainFile), {"e/text.bin", static_cast<i32>(textFile.size())}}});
        WriteTable({f});
        MountLayer();
    }
    void TearDown() override {
        HRCommon::Release();
        FileLayerTest::TearDown();
    }
    void WaitLoaded(HRCommon* h, int count) {
        for (int i = 0; i < 5000 && h->LoadedCount() < count; ++i) {
            fs->Update();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    int FreeRequestsOf(FileSystem* layer) {
        int n = 0;
        for (FileDesc& d : layer->requests) n += d.state.load() == 0 ? 1 : 0;
        return n;
    }
    kivo::tools::Bytes mainFile, textFile;
};

TEST_F(SharedDataReadTest, AFailedTextReadCountsAsInWithEmptyTablesAndTheNextLoadReadsAgain) {
    HRCommon* h = HRCommon::Create();
    h->AssetLoad();
    h->TextAssetLoad(); // its file is missing
    WaitLoaded(h, 2);
    EXPECT_EQ(h->LoadedCount(), 2);
    EXPECT_EQ(h->pendingCount.load(), 0);
    EXPECT_NE(h->mainData, nullptr);
    EXPECT_EQ(h->tables[18].RowCount(), 3u);
    EXPECT_EQ(h->textData, nullptr);
    EXPECT_EQ(h->tables[28].RowCount(), 0u);
    EXPECT_EQ(FreeRequestsOf(fs), FileSystem::RequestCount);

    // The file is there now: the next load reads it; the main file is not read again.
    Write("e/text.bin", textFile);
    h->AssetLoad();
    h->TextAssetLoad();
    WaitLoaded(h, 3);
    EXPECT_EQ(h->LoadedCount(), 3);
    EXPECT_NE(h->textData, nullptr);
    EXPECT_EQ(h->tables[28].RowCount(), 2u);
    EXPECT_EQ(files.Reads("main.bin"), 1);
}

TEST_F(SharedDataReadTest, AReleaseWithAReadInFlightReturnsOnceItIsIn) {
    HRCommon* h = HRCommon::Create();
    files.Close("main.bin");
    h->AssetLoad();
    files.WaitAtGate();
    std::thread opener([this] {
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        files.Open();
    });
    const auto start = std::chrono::steady_clock::now();
    HRCommon::Release();
    const auto waited = std::chrono::steady_clock::now() - start;
    opener.join();
    EXPECT_EQ(HRCommon::Get(), nullptr);
    EXPECT_GE(waited, std::chrono::milliseconds(100));
    EXPECT_LT(waited, std::chrono::milliseconds(3000));
    EXPECT_EQ(FreeRequestsOf(fs), FileSystem::RequestCount);
}

} // namespace
