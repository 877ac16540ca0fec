#pragma once
// The title's gallery: a frame window over three pages (the entry list, the picture viewer and
// the movie page), one active at a time, with the gallery music. The title controller opens
// it and waits for its done byte.
#include <memory>
#include <string>

#include "common/Types.h"
#include "kivo/application/data/GameDataTable.h"
#include "kivo/application/menu/MenuCommand.h"
#include "kivo/application/texture/MenuDynamicTexture.h"
#include "kivo/framework/MenuWindow.h"

namespace Ov::Graphics {
class Font;
}

namespace Kivo::Framework {
class MenuDrawObject;
class MenuWindowFx;
struct MenuInputState;
} // namespace Kivo::Framework

namespace Kivo::Application {

inline constexpr u32 GalleryTableWord = 89;
inline constexpr u16 GalleryPictureFile = 760;
inline constexpr u16 GalleryMovieFile = 2000;
inline constexpr int GalleryMusicCue = 68;

struct GalleryEntry {
    u32 content = 0; // picture index in file 760, or movie index in file 2000
    u8 kind = 0;     // 0 picture, anything else a movie
    f32 zoom = 1.0f;
    u32 nameText = 0;
};

// The table's rows as far as they lie inside the data: 0 for a table whose stride cannot hold a
// row or whose rows run past its end.
i32 GalleryEntryCount(const DataTable& table);
bool ReadGalleryEntry(const DataTable& table, i32 index, GalleryEntry* out);
// The menu data's gallery table.
DataTable GalleryTable();

// How a picture of w x h sits on the 1920 x 1080 screen.
struct GalleryFit {
    f32 fitScale = 1.0f;
    f32 zoomScale = 1.0f;
    f32 zoomWidth = 0, zoomHeight = 0;
    u8 zoomKind = 0; // 0 not zoomable, 1 pans horizontally, 2 vertically
};
GalleryFit FitGalleryPicture(f32 width, f32 height, f32 zoomFactor);
// The picture's scale at zoom step `step` of 30, zooming in or out.
f32 GalleryZoomScale(const GalleryFit& fit, i32 step, bool zoomed);

// A picture's caption: its name and, on a second line, the entry's second text; either alone
// when the other is empty.
std::string GalleryCaption(u32 nameText);
// The caption's opacity (0-255) at zoom step `step` of 30: it gives way to the zoom controls.
u8 GalleryCaptionAlpha(i32 step, bool zoomed);

// One step of the gallery music: what to do for the music state and the music stream's state.
struct GalleryMusicStep {
    u8 next = 0;
    bool start = false; // start cue 68
    bool stop = false;  // stop the stream with a 500 ms fade
};
GalleryMusicStep StepGalleryMusic(u8 musicState, i32 streamState);

class MenuGalleryBase : public Framework::MenuWindowWrap {
public:
    virtual void PageIn(int entry) = 0;
    virtual void PageOut() = 0;
    u8 done = 0;

protected:
    // Active, under layer root 0.
    void ShowOnLayer0();
};

class MenuGalleryList final : public MenuGalleryBase {
public:
    static constexpr u32 ListPane = 0xF3B61B38u, NamePane = 0x1DB87A14u, CursorPane = 0x3854745Bu,
                         BackPane = 0x9E7647A9u, ScrollPane = 0x6ABF4A82u, ItemPane = 0xA630E1F8u;
    static MenuGalleryList* Create();
    u64 Procedure(const Framework::WindowMsg& msg) override;
    void PageIn(int entry) override;
    void PageOut() override;
    void SetupList();
    void RefreshList();
    void OnItemDecide(i32 index);

    Framework::MenuDrawObject* listDraw = nullptr;
    Framework::MenuDrawObject* cursorDraw = nullptr;
    i32 selected = -1;
    u8 listState = 0;

private:
    void OnCreate();
    void OnInput();
    void OnListEvent(u64 code, i32 index);
    void Back();
};

class MenuGalleryViewerBg final : public Framework::MenuWindowWrap {
public:
    static constexpr u32 ImagePane = 0x8D076785u;
    static MenuGalleryViewerBg* Create();
    u64 Procedure(const Framework::WindowMsg& msg) override;
    Framework::MenuDrawObject* image = nullptr;
};

class MenuGalleryViewerdBlur final : public Framework::MenuWindowWrap {
public:
    static MenuGalleryViewerdBlur* Create();
    ~MenuGalleryViewerdBlur() override;
    u64 Procedure(const Framework::WindowMsg& msg) override;
    f32 parameters[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    // The screen blur drawn under this window.
    Framework::MenuWindowFx* fx = nullptr;
};

class MenuGalleryViewer final : public MenuGalleryBase {
public:
    static constexpr u32 ImagePane = 0xD65A1577u, VerticalBarPane = 0x483E80D4u, HorizontalBarPane = 0xFD7746B4u,
                         UiPane = 0x5470607Cu, BackPane = 0xD30FC49Eu;
    static constexpr i32 ZoomSteps = 30, UiFrames = 360, CloseFrames = 15;
    static constexpr i32 ZoomInCommand = 418, ZoomOutCommand = 484;
    static MenuGalleryViewer* Create();
    ~MenuGalleryViewer() override;
    u64 Procedure(const Framework::WindowMsg& msg) override;
    void PageIn(int entry) override;
    void PageOut() override;
    void setViewTexture(int entry);
    void ZoomIn();
    void ZoomOut();
    void StepZoom();
    void Pan(f32 dx, f32 dy);
    // Any input while the picture can zoom: the UI timer starts again and a hidden UI returns.
    void NoteInput(bool pointer);

    u8 uiShown = 0, uiSuppressed = 0, dragging = 0, zoomed = 0;
    MenuGalleryViewerBg* backgroundWindow = nullptr;
    MenuGalleryViewerdBlur* blurWindow = nullptr;
    Framework::MenuDrawObject* imageDraw = nullptr;
    Framework::MenuDrawObject* verticalBar = nullptr;
    Framework::MenuDrawObject* horizontalBar = nullptr;
    Framework::MenuDrawObject* uiDraw = nullptr;
    i32 pageState = 0;
    i32 closeCountdown = 0;
    GalleryFit fit;
    f32 imageWidth = 0, imageHeight = 0;
    MenuCommand* commandMenu = nullptr;
    Framework::MenuWindowRef commandMenuRef;
    Framework::ContextMenuInfo commandRows[2];
    MenuCommandOpenInfo commandInfo;
    i32 uiTimer = 0;
    i32 zoomStep = ZoomSteps;
    f32 anchorX = 0, anchorY = 0; // the image's centre when fitted
    f32 imageX = 0, imageY = 0;   // its centre now
    f32 originX = 0, originY = 0; // where the zoom started, from the anchor
    u8* pictureBuffer = nullptr;
    MenuDynamicTexture textureHolder;
    u8 besideAdopted = 0; // the background and blur windows belong to the parent's tree
    Framework::MenuDrawObject* captionPlate = nullptr;
    std::string caption;
    std::shared_ptr<Ov::Graphics::Font> captionFont;

private:
    void OnCreate();
    void OnOpen();
    void OnClose();
    void OnUpdate();
    void OnInput();
    void Back();
    void DrawCaption();
    void ClampPan();
    void PlaceImage();
    void FreePicture();
    void OpenCommandMenu();
    void CloseCommandMenu();
    // The zoom entry names what a decide would do now.
    void SwapZoomEntry();
    void ReleaseCommandMenu();
    // The pointer lies on the open command menu (a press there is a decide, not a drag).
    bool PointerOnCommandMenu(f32 x, f32 y) const;
    u64 OnCommandEvent(u64 code);
};

class MenuGalleryMovie final : public MenuGalleryBase {
public:
    static MenuGalleryMovie* Create();
    u64 Procedure(const Framework::WindowMsg& msg) override;
    void PageIn(int entry) override;
    void PageOut() override {}
    void PlayEntry(int entry);
    u8 movieState = 0; // 0 playing, 1 stopping, 2 closed
};

class MenuGallery final : public MenuGalleryBase {
public:
    enum : u8 { Running = 1, FadingOut = 2, Closing = 3 };
    static MenuGallery* Create();
    ~MenuGallery() override;
    u64 Procedure(const Framework::WindowMsg& msg) override;
    void PageIn(int) override {}
    void PageOut() override {}

    i8 page = -1;
    MenuGalleryBase* pages[3] = {};
    u8 state = 0;
    u8 musicState = 0;

private:
    void OnUpdate();
    void StepMusic();
    void DropPages();
};

} // namespace Kivo::Application
