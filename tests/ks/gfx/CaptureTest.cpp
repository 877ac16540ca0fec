// Screen captures: file names by naming mode, the storages they go through, paths that do not
// fit refused, and a capture batch in a frame writing the BMP of a render texture.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "ks/fio/WritableStorage.h"
#include "ks/gfx/GfxFixture.h"
#include "ks/gfx/RenderTexture.h"
#include "ks/gfx/Screen.h"
#include "ks/gfx/StateBatches.h"
#include "ks/gfx/TextureDb.h"
#include "ks/util/Bitmap.h"
#include "nn/time/Time.h"
#include "support/RenderDevice.h"

namespace ks::gfx {
namespace {

namespace fs = std::filesystem;

class CaptureTest : public ::testing::Test {
protected:
    void SetUp() override {
        root = fs::temp_directory_path() / ("kivo-capture-" + std::to_string(::getpid()));
        fs::create_directories(root / "shots");
        storage = std::make_unique<ks::fio::HostDirectoryStorage>(root.string());
        // Storage 4 alone: the capture falls back to it when there is no storage 5.
        ASSERT_TRUE(ks::fio::registerWritableStorage(4, storage.get()));
        ASSERT_TRUE(bitmap.create(pool.get(), 2, 1, 1));
        const u8 rgba[8] = {10, 20, 30, 40, 50, 60, 70, 80};
        std::memcpy(bitmap.pixels, rgba, sizeof rgba);
    }
    void TearDown() override {
        ks::fio::unregisterWritableStorage(4);
        ks::fio::unregisterWritableStorage(5);
        fs::remove_all(root);
    }
    std::vector<std::string> files() const {
        std::vector<std::string> out;
        for (const auto& e : fs::directory_iterator(root / "shots"))
            out.push_back(e.path().filename().string());
        std::sort(out.begin(), out.end());
        return out;
    }
    static std::vector<u8> bytes(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    kivo::test::RegisteredPool pool{4u << 20, "capture"};
    fs::path root;
    std::unique_ptr<ks::fio::HostDirectoryStorage> storage;
    ks::util::Bitmap bitmap;
};

TEST_F(CaptureTest, FilesAreNamedByTheModeAndLongPathsAreRefused) {
    EXPECT_TRUE(writeCaptureFile(pool.get(), bitmap, "shots", "shot", 2, ""));
    EXPECT_TRUE(writeCaptureFile(pool.get(), bitmap, "shots", "", 2, "tag"));
    EXPECT_TRUE(writeCaptureFile(pool.get(), bitmap, "shots", "both", 2, "tag"));
    EXPECT_TRUE(writeCaptureFile(pool.get(), bitmap, "shots", "capture_", 0, ""));
    EXPECT_TRUE(writeCaptureFile(pool.get(), bitmap, "shots", "capture_", 0, ""));
    // The program starts the time service at start-up.
    ASSERT_TRUE(nn::time::Initialize().IsSuccess());
    EXPECT_TRUE(writeCaptureFile(pool.get(), bitmap, "shots", "p", 1, ""));
    EXPECT_FALSE(writeCaptureFile(pool.get(), bitmap, "shots", "odd", 3, "")) << "other modes name nothing";
    // 5 + 1 + 246 + 4 = 256 characters: one too many for the 256-byte path.
    EXPECT_FALSE(writeCaptureFile(pool.get(), bitmap, "shots", std::string(246, 'x').c_str(), 2, ""));
    EXPECT_TRUE(writeCaptureFile(pool.get(), bitmap, "shots", std::string(245, 'y').c_str(), 2, ""));

    const std::vector<std::string> f = files();
    ASSERT_EQ(f.size(), 7u);
    EXPECT_EQ(f[0], "both_tag.bmp");
    // Two captures by number: consecutive numbers of the process-wide sequence.
    const std::regex numbered("capture__(\\d{4})\\.bmp");
    std::smatch a, b;
    ASSERT_TRUE(std::regex_match(f[1], a, numbered)) << f[1];
    ASSERT_TRUE(std::regex_match(f[2], b, numbered)) << f[2];
    EXPECT_EQ(std::stoi(b[1]) - std::stoi(a[1]), 1);
    // Date and time to the minute, then the sequence number after the two above.
    std::smatch dated;
    ASSERT_TRUE(std::regex_match(f[3], dated, std::regex("p_(20\\d{2})(\\d{2})(\\d{2})(\\d{2})(\\d{2})(\\d{4})\\.bmp")))
        << f[3];
    EXPECT_EQ(std::stoi(dated[6]), std::stoi(b[1]) + 1);
    EXPECT_EQ(f[4], "shot.bmp");
    EXPECT_EQ(f[5], "tag.bmp");
    EXPECT_EQ(f[6], std::string(245, 'y') + ".bmp");

    // The two blocks in order: header, then the pixels as they were handed over.
    const std::vector<u8> file = bytes(root / "shots" / "shot.bmp");
    ASSERT_EQ(file.size(), 128u + 8u);
    EXPECT_EQ(file[0], 'B');
    EXPECT_EQ(file[1], 'M');
    EXPECT_EQ(file[128], 10);
    EXPECT_EQ(file[135], 80);
}

TEST_F(CaptureTest, StorageFiveIsTriedFirstAndWithoutStoragesNothingIsWritten) {
    fs::create_directories(root / "five" / "shots");
    ks::fio::HostDirectoryStorage five((root / "five").string());
    ASSERT_TRUE(ks::fio::registerWritableStorage(5, &five));
    EXPECT_FALSE(ks::fio::registerWritableStorage(5, storage.get())) << "the id is taken";
    EXPECT_TRUE(writeCaptureFile(pool.get(), bitmap, "shots", "first", 2, ""));
    EXPECT_TRUE(fs::exists(root / "five" / "shots" / "first.bmp"));
    EXPECT_TRUE(files().empty());
    // A directory storage 5 has not: it makes it when it can, else storage 4 takes the capture.
    EXPECT_TRUE(writeCaptureFile(pool.get(), bitmap, "shots/new", "second", 2, ""));
    EXPECT_TRUE(fs::exists(root / "five" / "shots" / "new" / "second.bmp"));
    fs::create_directories(root / "only4");
    EXPECT_TRUE(writeCaptureFile(pool.get(), bitmap, "only4/sub", "third", 2, ""));
    EXPECT_TRUE(fs::exists(root / "only4" / "sub" / "third.bmp"));

    ks::fio::unregisterWritableStorage(5);
    ks::fio::unregisterWritableStorage(4);
    EXPECT_FALSE(writeCaptureFile(pool.get(), bitmap, "shots", "none", 2, ""));
    EXPECT_TRUE(files().empty());
}

TEST_F(CaptureTest, ACaptureBatchInAFrameWritesTheTextureAsABmp) {
    kivo::test::GfxCore core;
    kivo::test::TestTexture surface(true);
    const std::string longText(256, 'd');
    core.frame([&] {
        EXPECT_EQ(ScreenCaptureBatch::create(&surface, longText.c_str(), pool.get(), nullptr, 2), nullptr);
        EXPECT_EQ(ScreenCaptureBatch::create(&surface, "shots", pool.get(), longText.c_str(), 2), nullptr);
        EXPECT_EQ(ScreenCaptureBatch::create(nullptr, "shots", pool.get(), nullptr, 2), nullptr);
        EXPECT_NE(ScreenCaptureBatch::create(&surface, longText.substr(1).c_str(), pool.get(), nullptr, 2), nullptr);
    });
    KIVO_SKIP_WITHOUT_RENDER_DEVICE(kivo::test::GfxCore::deviceReady()) << "no OpenGL 4.5 context";

    TextureDb db;
    ASSERT_TRUE(db.initialize(pool.get()));
    RenderTextureDesc d;
    d.width = 16;
    d.height = 4;
    d.name = "captured";
    d.flags = RenderTexture::FlagNoDepthStencil;
    auto* rt = new (pool.get(), 16u) RenderTexture(d, pool.get(), &db);
    rt->addReference();
    const f32 orange[4] = {1.0f, 0.5f, 0.0f, 1.0f};
    std::copy(orange, orange + 4, rt->clearColor);
    rt->clearMask = 1;
    core.frame([&] {
        submitDrawingBatch(SurfaceClearBatch::create(rt), {1, 0}, makeScreenId(0));
        submitDrawingBatch(ScreenCaptureBatch::create(rt, "shots", pool.get(), nullptr, 2), {1, 1}, makeScreenId(0));
    });
    rt->releaseReference();

    // No prefix: "capture_"; 128 + 16 x 4 x 4 bytes, the height stored negated, BGRA pixels.
    const std::vector<u8> file = bytes(root / "shots" / "capture_.bmp");
    ASSERT_EQ(file.size(), 128u + 16u * 4u * 4u);
    EXPECT_EQ(file[18], 16);
    EXPECT_EQ(static_cast<i32>(file[22] | file[23] << 8 | file[24] << 16 | file[25] << 24), -4);
    EXPECT_EQ(file[128 + 0], 0) << "blue";
    EXPECT_TRUE(file[128 + 1] == 127 || file[128 + 1] == 128) << "green " << int(file[129]);
    EXPECT_EQ(file[128 + 2], 255) << "red";
    EXPECT_EQ(file[128 + 3], 255) << "alpha";
}

} // namespace
} // namespace ks::gfx
