// The gallery: the picture fit and zoom, the music step, the table read, and the viewer over the
// real menu layers (no layout; a gallery table installed as menu data, pictures served by a
// fake file reader).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "kivo/application/menu/MenuDataManager.h"
#include "kivo/application/title/MenuGallery.h"
#include "kivo/framework/MenuInputState.h"
#include "kivo/framework/MenuLayer.h"
#include "kivo/graphics/ScreenFade.h"
#include "kivo/platform/GameFileRead.h"
#include "ks/memory/MemoryArea.h"
#include "ks/memory/MemorySys.h"
#include "writers/MenuDataWriter.h"

namespace {

using Kivo::Application::DataTable;
using Kivo::Application::GalleryEntry;
using Kivo::Application::GalleryFit;
using Kivo::Application::MenuGalleryViewer;
namespace App = Kivo::Application;
namespace Id = Kivo::Framework::WindowMsgId;

TEST(GalleryFitTest, FitsThePictureAndPicksThePanAxis) {
    const struct {
        f32 w, h, zoom;
        f32 fit, zoomScale;
        u8 kind;
    } cases[] = {
        {1920, 1080, 2.0f, 1.0f, 2.0f, 0}, // the screen's own size: shown as it is, no zoom
        {3840, 1080, 1.0f, 0.5f, 1.0f, 1}, // wider than the screen: pans sideways
        {1080, 1920, 1.0f, 0.5625f, 1920.0f / 1080.0f, 2}, // taller: pans up and down
        {240, 135, 1.5f, 8.0f, 12.0f, 2},  // the screen's shape, smaller: vertical by default
        {320, 90, 0.1f, 6.0f, 6.0f, 1},    // a zoom factor below fit never zooms out past it
    };
    for (const auto& c : cases) {
        const GalleryFit f = App::FitGalleryPicture(c.w, c.h, c.zoom);
        SCOPED_TRACE(testing::Message() << c.w << " x " << c.h << " zoom " << c.zoom);
        EXPECT_FLOAT_EQ(f.fitScale, c.fit);
        EXPECT_FLOAT_EQ(f.zoomScale, c.zoomScale);
        EXPECT_EQ(f.zoomKind, c.kind);
        EXPECT_FLOAT_EQ(f.zoomWidth, c.w * c.zoomScale);
        EXPECT_GE(f.zoomScale, f.fitScale);
    }
    // A picture without a size changes nothing.
    EXPECT_EQ(App::FitGalleryPicture(0, 90, 1.0f).zoomKind, 0);
}

TEST(GalleryFitTest, ZoomTakesThirtyStepsBothWays) {
    const GalleryFit f = App::FitGalleryPicture(320, 90, 1.0f); // fit 6, zoom 12
    EXPECT_FLOAT_EQ(App::GalleryZoomScale(f, 0, true), 6.0f);
    EXPECT_FLOAT_EQ(App::GalleryZoomScale(f, 15, true), 9.0f);
    EXPECT_FLOAT_EQ(App::GalleryZoomScale(f, 30, true), 12.0f);
    EXPECT_FLOAT_EQ(App::GalleryZoomScale(f, 0, false), 12.0f);
    EXPECT_FLOAT_EQ(App::GalleryZoomScale(f, 30, false), 6.0f);
    EXPECT_FLOAT_EQ(App::GalleryZoomScale(f, 99, true), 12.0f);
}

TEST(GalleryMusicTest, StartsStopsAndRestartsTheCue) {
    const struct {
        u8 state;
        i32 stream;
        u8 next;
        bool start, stop;
    } cases[] = {
        {1, 0, 2, true, false},  {1, 1, 2, true, false}, {1, 3, 2, true, false},
        {1, 5, 4, false, true},  // another music plays: it fades out first
        {1, 6, 4, false, false}, {1, 2, 1, false, false}, // still busy: wait
        {3, 5, 0, false, true},  // a movie entry: the music stops
        {4, 5, 4, false, false}, {4, 0, 2, true, false}, // restarted once the stream is idle
        {2, 5, 2, false, false}, {0, 0, 0, false, false},
    };
    for (const auto& c : cases) {
        const App::GalleryMusicStep s = App::StepGalleryMusic(c.state, c.stream);
        SCOPED_TRACE(testing::Message() << "state " << int(c.state) << " stream " << c.stream);
        EXPECT_EQ(s.next, c.next);
        EXPECT_EQ(s.start, c.start);
        EXPECT_EQ(s.stop, c.stop);
    }
}

// A sub-table: header {word 0, count, row 0 offset, stride}, then the rows.
std::vector<u8> Table(u32 count, u32 stride, u32 rowsStored) {
    std::vector<u8> t(16 + static_cast<size_t>(rowsStored) * stride, 0);
    const u32 header[4] = {0, count, 16, stride};
    std::memcpy(t.data(), header, sizeof header);
    for (u32 i = 0; i < rowsStored && stride >= 16; ++i) {
        u8* row = t.data() + 16 + i * stride;
        const u32 content = 5 + i, name = 6500 + i;
        const f32 zoom = i == 1 ? 0.0f : i == 2 ? std::numeric_limits<f32>::quiet_NaN() : 1.5f;
        std::memcpy(row, &content, 4);
        row[4] = static_cast<u8>(i == 3 ? 1 : 0);
        std::memcpy(row + 8, &zoom, 4);
        std::memcpy(row + 12, &name, 4);
    }
    return t;
}

TEST(GalleryTableTest, ReadsRowsOnlyInsideTheTable) {
    const std::vector<u8> good = Table(4, 16, 4);
    const DataTable t = DataTable::At(good.data(), good.size(), 0);
    ASSERT_EQ(App::GalleryEntryCount(t), 4);
    GalleryEntry e;
    ASSERT_TRUE(App::ReadGalleryEntry(t, 0, &e));
    EXPECT_EQ(e.content, 5u);
    EXPECT_EQ(e.kind, 0);
    EXPECT_FLOAT_EQ(e.zoom, 1.5f);
    EXPECT_EQ(e.nameText, 6500u);
    // A zoom of 0 or NaN reads as 1 (no zoom beyond fit), never as a scale of nothing.
    ASSERT_TRUE(App::ReadGalleryEntry(t, 1, &e));
    EXPECT_FLOAT_EQ(e.zoom, 1.0f);
    ASSERT_TRUE(App::ReadGalleryEntry(t, 2, &e));
    EXPECT_FLOAT_EQ(e.zoom, 1.0f);
    ASSERT_TRUE(App::ReadGalleryEntry(t, 3, &e));
    EXPECT_EQ(e.kind, 1);
    EXPECT_FALSE(App::ReadGalleryEntry(t, 4, &e));
    EXPECT_FALSE(App::ReadGalleryEntry(t, -1, &e));

    // A stride that cannot hold a row, or more rows counted than stored: no entries at all.
    const std::vector<u8> narrow = Table(4, 12, 4);
    EXPECT_EQ(App::GalleryEntryCount(DataTable::At(narrow.data(), narrow.size(), 0)), 0);
    const std::vector<u8> short_ = Table(9, 16, 4);
    EXPECT_EQ(App::GalleryEntryCount(DataTable::At(short_.data(), short_.size(), 0)), 0);
    EXPECT_FALSE(App::ReadGalleryEntry(DataTable::At(short_.data(), short_.size(), 0), 0, &e));
    EXPECT_EQ(App::GalleryEntryCount(DataTable{}), 0);
}

TEST(GalleryCaptionTest, NamesThePictureAndAddsItsSecondTextOnALine) {
    if (!ks::memory::MemorySys::getInstance().areAreasEnabled()) SetupMemoryAreas();
    kivo::tools::MenuDataWriter w;
    kivo::tools::SubTableWriter& texts = w.table(2 + 6, 16); // menu texts 6000-6999
    texts.ensureRows(505);
    texts.setLabel(501, 0, "Banners");
    texts.setLabel(501, 8, "Eight banners side by side.");
    texts.setLabel(502, 0, "Tower");
    texts.setLabel(503, 8, "A meadow at sunrise.");
    std::vector<u8> data = w.build();
    data.push_back(0);
    App::MenuDataManager::Install(data.data(), data.size() - 1);
    const struct {
        u32 id;
        const char* caption;
    } cases[] = {
        {6501, "Banners\nEight banners side by side."},
        {6502, "Tower"},                // no second text: one line, no trailing line feed
        {6503, "A meadow at sunrise."}, // no name: the second text alone
        {6504, ""},
        {19999, ""}, // a table the data lacks
    };
    for (const auto& c : cases)
        EXPECT_EQ(App::GalleryCaption(c.id), c.caption) << c.id;
    App::MenuDataManager::Release();
}

TEST(GalleryCaptionTest, FadesOutWithTheZoomAndBackWithItsEnd) {
    const struct {
        i32 step;
        bool zoomed;
        u8 alpha;
    } cases[] = {
        {30, false, 255}, // fitted, as the viewer opens
        {0, true, 255},   {15, true, 128}, {30, true, 0}, // zooming in
        {0, false, 0},    {30, false, 255},               // zooming out
        {99, true, 0},    {-5, false, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(App::GalleryCaptionAlpha(c.step, c.zoomed), c.alpha) << c.step << " " << c.zoomed;
}

// The picture file the fake reader serves: what each test puts here.
std::vector<u8> g_picture;
bool g_pictureRead = false;

bool ServePicture(const Kivo::Platform::GameFileRequest& r, Kivo::Platform::GameFileAllocate allocate,
                  Kivo::Platform::GameFileReceive receive, void* user) {
    if (r.fileId != App::GalleryPictureFile) return false;
    g_pictureRead = true;
    void* to = allocate(g_picture.size(), user);
    if (to == nullptr) return false;
    std::memcpy(to, g_picture.data(), g_picture.size());
    receive(to, g_picture.size(), user);
    return true;
}

class MenuGalleryViewerTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!ks::memory::MemorySys::getInstance().areAreasEnabled()) SetupMemoryAreas();
        Kivo::Framework::InitMenuSystem();
        Kivo::Graphics::ResetScreenFades();
        kivo::tools::MenuDataWriter w;
        kivo::tools::SubTableWriter& t = w.table(App::GalleryTableWord, 16);
        t.ensureRows(2);
        t.setU32(0, 0, 0);
        t.setF32(0, 8, 1.0f);
        t.setU32(1, 0, 0x10000); // past the file's indices
        t.setF32(1, 8, 1.0f);
        menuData = w.build();
        menuData.push_back(0);
        App::MenuDataManager::Install(menuData.data(), menuData.size() - 1);
        savedReader = Kivo::Platform::g_gameFileReader;
        Kivo::Platform::SetGameFileReader(ServePicture);
        g_pictureRead = false;
        viewer = MenuGalleryViewer::Create();
        ASSERT_NE(viewer, nullptr);
    }
    void TearDown() override {
        if (viewer != nullptr) Kivo::Framework::MenuWindow::Destroy(viewer);
        Kivo::Platform::SetGameFileReader(savedReader);
        App::MenuDataManager::Release();
        Kivo::Framework::ShutdownMenuSystem();
        Kivo::Graphics::ResetScreenFades();
        *Kivo::Framework::GetMenuInputState() = {};
        Kivo::Framework::g_menuSystem.inputMode = 0;
    }
    // The viewer as the frame opens it on a picture of w x h, set directly.
    void ShowFitted(f32 w, f32 h) {
        viewer->PageIn(0);
        viewer->imageWidth = w;
        viewer->imageHeight = h;
        viewer->fit = App::FitGalleryPicture(w, h, 1.0f);
    }
    void Update(int frames) {
        for (int i = 0; i < frames; ++i)
            (void)viewer->Send(Id::Update);
    }
    void Pointer(i16 wheel) {
        Kivo::Framework::MenuInputState& in = *Kivo::Framework::GetMenuInputState();
        in = {};
        in.source = Kivo::Framework::InputSourcePointer;
        in.pointer.wheel = wheel;
        (void)viewer->Send(Id::Input);
    }

    std::vector<u8> menuData;
    Kivo::Platform::GameFileReader savedReader = nullptr;
    MenuGalleryViewer* viewer = nullptr;
};

TEST_F(MenuGalleryViewerTest, UnreadablePicturesLeaveAnEmptyViewer) {
    // Entry 1 names an index past the file; entry 5 is not in the table; entry 0's bytes are
    // first empty, then no picture at all.
    viewer->setViewTexture(1);
    EXPECT_FALSE(g_pictureRead);
    viewer->setViewTexture(5);
    EXPECT_FALSE(g_pictureRead);
    for (const std::vector<u8>& bytes : {std::vector<u8>{}, std::vector<u8>(64, 0xAB)}) {
        g_picture = bytes;
        g_pictureRead = false;
        viewer->setViewTexture(0);
        EXPECT_TRUE(g_pictureRead);
        EXPECT_EQ(viewer->pictureBuffer, nullptr);
        EXPECT_EQ(viewer->fit.zoomKind, 0);
        EXPECT_EQ(viewer->imageWidth, 0.0f);
    }
}

TEST_F(MenuGalleryViewerTest, TheUiHidesAfter360QuietFramesAndInputShowsIt) {
    ShowFitted(320, 90);
    ASSERT_EQ(viewer->done, 0);
    Update(359);
    EXPECT_EQ(viewer->uiShown, 1);
    Update(1);
    EXPECT_EQ(viewer->uiShown, 0);
    Pointer(0);
    Kivo::Framework::GetMenuInputState()->pointer.moved = 1;
    (void)viewer->Send(Id::Input);
    EXPECT_EQ(viewer->uiShown, 1);
    EXPECT_EQ(viewer->uiTimer, MenuGalleryViewer::UiFrames);

    // A picture that cannot zoom has no UI timer.
    ShowFitted(1920, 1080);
    Update(400);
    EXPECT_EQ(viewer->uiShown, 1);
}

TEST_F(MenuGalleryViewerTest, TheWheelZoomsOnlyOnceTheLastZoomHasEnded) {
    ShowFitted(320, 90);
    Pointer(-120); // not zoomed: nothing to zoom out of
    EXPECT_EQ(viewer->zoomed, 0);
    Pointer(120);
    EXPECT_EQ(viewer->zoomed, 1);
    EXPECT_EQ(viewer->zoomStep, 0);
    Update(10);
    Pointer(-120); // the zoom in is still running
    EXPECT_EQ(viewer->zoomed, 1);
    Update(20);
    EXPECT_EQ(viewer->zoomStep, MenuGalleryViewer::ZoomSteps);
    // Zoomed in, the picture pans sideways only and keeps the screen covered.
    viewer->Pan(-5000, 300);
    EXPECT_FLOAT_EQ(viewer->imageX, 960 - (3840 - 1920) / 2.0f);
    EXPECT_FLOAT_EQ(viewer->imageY, viewer->anchorY);
    Pointer(-120);
    EXPECT_EQ(viewer->zoomed, 0);

    // The screen's own size does not zoom at all.
    ShowFitted(1920, 1080);
    Update(30);
    Pointer(120);
    EXPECT_EQ(viewer->zoomed, 0);
}

TEST_F(MenuGalleryViewerTest, TheCommandMenuOffersTheZoomThatApplies) {
    Kivo::Framework::g_menuSystem.inputMode = 3; // pointer
    ASSERT_NE(viewer->commandMenu, nullptr);
    const auto decide = [this] {
        return viewer->Send(App::CommandEventMsg, App::CommandCode::Decide, reinterpret_cast<u64>(viewer->commandMenu));
    };
    ShowFitted(320, 90);
    Update(1);
    ASSERT_NE(viewer->commandMenu->live, 0);
    ASSERT_EQ(viewer->commandInfo.rowCount, 1);
    EXPECT_EQ(viewer->commandRows[0].value, MenuGalleryViewer::ZoomInCommand);

    EXPECT_EQ(decide(), App::DecideKeep);
    EXPECT_EQ(viewer->zoomed, 1);
    Update(10);
    EXPECT_EQ(decide(), App::DecideKeep); // the zoom in is still running
    EXPECT_EQ(viewer->zoomed, 1);
    Update(20);
    EXPECT_EQ(viewer->commandRows[0].value, MenuGalleryViewer::ZoomOutCommand);
    (void)decide();
    EXPECT_EQ(viewer->zoomed, 0);
    Update(30);
    EXPECT_EQ(viewer->commandRows[0].value, MenuGalleryViewer::ZoomInCommand);

    // The UI hiding takes the menu with it, and it stays away until input shows the UI again.
    Update(MenuGalleryViewer::UiFrames);
    EXPECT_EQ(viewer->commandMenu->live, 0);
    EXPECT_EQ(viewer->uiSuppressed, 1);
    Update(5);
    EXPECT_EQ(viewer->commandMenu->live, 0);
    Pointer(0);
    Kivo::Framework::GetMenuInputState()->pointer.moved = 1;
    (void)viewer->Send(Id::Input);
    EXPECT_NE(viewer->commandMenu->live, 0);

    // The pad closes it; a picture that cannot zoom never opens it.
    Kivo::Framework::g_menuSystem.inputMode = 1;
    Update(1);
    EXPECT_EQ(viewer->commandMenu->live, 0);
    Kivo::Framework::g_menuSystem.inputMode = 3;
    ShowFitted(1920, 1080);
    Update(1);
    EXPECT_EQ(viewer->commandMenu->live, 0);
}

} // namespace
