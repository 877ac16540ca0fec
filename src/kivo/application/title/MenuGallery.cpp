#include "kivo/application/title/MenuGallery.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "kivo/application/menu/MenuDataManager.h"
#include "kivo/application/menu/MenuPaneLookup.h"
#include "kivo/application/menu/MenuTextEntry.h"
#include "kivo/application/text/TextLanguage.h"
#include "kivo/application/title/TitleMovie.h"
#include "kivo/framework/MenuDrawObject.h"
#include "kivo/framework/MenuDrawObjectText.h"
#include "kivo/framework/MenuInputState.h"
#include "kivo/framework/MenuLayer.h"
#include "kivo/framework/MenuListTable.h"
#include "kivo/framework/MenuResourceManager.h"
#include "kivo/framework/MenuWindowFx.h"
#include "kivo/framework/MovieDecoder.h"
#include "kivo/framework/SoundEffects.h"
#include "kivo/framework/SoundStream.h"
#include "kivo/graphics/ScreenFade.h"
#include "kivo/platform/GameFileRead.h"
#include "ks/lyt/Pane.h"
#include "ks/lyt/PaneParam.h"
#include "ks/lyt/TextPane.h"
#include "nn/diag/Log.h"
#include "ov/framework/ViewFramework.h"
#include "ov/graphics/GraphicsManager.h"
#include "ov/graphics/TextBlock.h"
#include "ov/graphics/TextFontKesto.h"
#include "ov/graphics/Texture.h"
#include "ov/memory/Memory.h"
#include "ov/universaldatasystem/KestoUniversalDataSystemManager.h"

namespace Kivo::Application {

using Framework::MenuDrawObject;
using Framework::MenuWindow;
using Framework::WindowMsg;
namespace Id = Framework::WindowMsgId;
namespace Flags = Framework::MenuWindowFlags;

namespace {

constexpr const char* LayoutName = "mn_gallery";
constexpr int FadeChannel = 2;
constexpr u32 FadeFrames = 30;
constexpr u32 Black = 0xFF000000u;
constexpr f32 ScreenW = 1920.0f, ScreenH = 1080.0f;
constexpr u32 RowBytes = 16;
constexpr u32 MovieSpace = 3;
constexpr i32 WheelNotch = 120;
constexpr i32 StickZoom = 64;
constexpr f32 PanStickFactor = -0.2f;
// The stream states the music step tells apart.
constexpr i32 StreamIdle = 0, StreamPlaying = 5, StreamEnded = 6;
// The viewer's command table: the zoom entries in their order; one of them is listed at a time.
constexpr i32 ViewerCommands[2] = {MenuGalleryViewer::ZoomInCommand, MenuGalleryViewer::ZoomOutCommand};
constexpr u32 ViewerCommandStyle = CommandStyle::InputWindow | CommandStyle::NoHelp | CommandStyle::NoRowAnims;
// The caption on its plate: a margin inside it, the glyph size and the gap between the lines.
constexpr const char* CaptionPlateName = "gallery_caption_plate";
constexpr f32 CaptionMargin = 28.0f, CaptionGlyph = 34.0f, CaptionLineGap = 10.0f;
constexpr u32 CaptionColour = 0x00CCF2FFu; // RGBA8, R in the low byte: warm white; alpha apart
// The default font has no Hangul: Korean captions draw in a face that has.
constexpr const char* HangulFontFile = "/NanumSquareR.ttf"; // a name without "/" is the default font
constexpr int KoreanLanguage = 7;

bool PointerMode() {
    return Framework::g_menuSystem.inputMode == 3;
}

bool FadesDone() {
    return Kivo::Graphics::GetScreenFadeState(Kivo::Graphics::ScreenFadeAllChannels) == 1;
}

void StartFade(u32 colour, u32 frames) {
    Kivo::Graphics::SetScreenFade(FadeChannel, {colour, frames, Kivo::Graphics::ScreenFadeDefaultPriority});
}

bool ActivityLaunchPending() {
    auto* m = Ov::UniversalDataSystem::Kesto::KestoUniversalDataSystemManager::GetInstance();
    return m != nullptr && m->IsActivityLaunchPending();
}

const Framework::MenuInputState* InputOf(const MenuWindow* w) {
    const auto* own = static_cast<const Framework::MenuInputState*>(w->inputContext[1]);
    return own != nullptr ? own : Framework::GetMenuInputState();
}

template <class T> T* MakeWindow() {
    auto* w = Framework::NewMenuWindow<T>();
    if (w == nullptr) return nullptr;
    const Framework::MenuWindowArg create{Id::Create, 0, 0};
    w->Open(0, &create);
    w->flags |= Flags::FromFactory;
    return w;
}

// Under its parent when it has one (the tree then takes it down with the parent), else under
// layer root 0.
void OpenUnder(MenuWindow* w) {
    w->SetActive(true);
    w->stateFlags &= static_cast<u8>(~Framework::MenuWindowState::Parked);
    Framework::MenuLayerRoot* root = Framework::GetMenuRootWindow(0);
    MenuWindow* parent = w->parent != nullptr ? w->parent : root != nullptr ? root->root : nullptr;
    MenuWindow::Open(parent, w, nullptr);
}

// Made for `parent`, whose tree owns it from now on.
template <class T> T* MakeChild(MenuWindow* parent) {
    T* w = MakeWindow<T>();
    if (w != nullptr) MenuWindow::AddChild(parent, w);
    return w;
}

void CloseIfOpen(MenuWindow* w) {
    if (w != nullptr && (w->flags & Flags::Open) != 0) (void)MenuWindow::SoftClose(w, false);
}

bool LoadGalleryLayout(MenuWindow* w, int variant, const char* page) {
    const int layout = Framework::GetLayoutIdByName(LayoutName);
    if (layout >= 0 && w->LoadLayout(layout, variant)) return true;
    nn::diag::LogVerbose(1, "gallery: no layout %s for the %s", LayoutName, page);
    return false;
}

void BindButton(MenuDrawObject* b, std::function<void()> decide) {
    if (b == nullptr || b->pane == nullptr) return;
    auto onDecide = std::make_shared<std::function<void()>>(std::move(decide));
    b->pane->onDecideCallback = {[onDecide](unsigned long, unsigned long) { (*onDecide)(); }, {0, 0}};
    b->pane->onSelectCallback = {[](unsigned long, unsigned long) { (void)Framework::PlaySe(101, 0, false, 1.0f); },
                                 {0, 0}};
    b->pane->setResponseEnable(true);
}

// An image pane shows the holder's texture in place of its own.
void GiveTexture(MenuDrawObject* object, const MenuDynamicTexture& holder) {
    if (auto* image = dynamic_cast<Framework::MenuImageDrawObject*>(object))
        image->SetTextureResource(&holder, {});
    else if (object != nullptr)
        Framework::MenuImageDrawObject::SetTextureResource(object->pane, &holder);
}

// The pane placed by its centre.
void PlaceCentred(MenuDrawObject* o, f32 cx, f32 cy, f32 w, f32 h) {
    if (o == nullptr || o->IsDummy()) return;
    o->SetWidth(static_cast<f32>(static_cast<i32>(w)));
    o->SetHeight(static_cast<f32>(static_cast<i32>(h)));
    o->SetPosition(cx - w / 2, cy - h / 2);
}

MenuGallery* g_openGallery = nullptr;

} // namespace

i32 GalleryEntryCount(const DataTable& table) {
    if (!table.present() || table.Stride() < static_cast<i32>(RowBytes) || !table.RowsInside()) return 0;
    return std::max(table.Count(), 0);
}

bool ReadGalleryEntry(const DataTable& table, i32 index, GalleryEntry* out) {
    if (out == nullptr || index < 0 || index >= GalleryEntryCount(table)) return false;
    const u8* row = table.base() + table.Row0Offset() + static_cast<i64>(index) * table.Stride();
    std::memcpy(&out->content, row, 4);
    out->kind = row[4];
    std::memcpy(&out->zoom, row + 8, 4);
    std::memcpy(&out->nameText, row + 12, 4);
    if (!(out->zoom > 0.0f) || !std::isfinite(out->zoom)) out->zoom = 1.0f;
    return true;
}

DataTable GalleryTable() {
    return MenuDataManager::Section(GalleryTableWord);
}

GalleryFit FitGalleryPicture(f32 width, f32 height, f32 zoomFactor) {
    GalleryFit f;
    if (!(width > 0.0f) || !(height > 0.0f)) return f;
    const f32 o = ScreenW / width, v = ScreenH / height;
    f.fitScale = std::min(o, v);
    f.zoomScale = std::max(std::max(o, v) * zoomFactor, f.fitScale);
    f.zoomWidth = width * f.zoomScale;
    f.zoomHeight = height * f.zoomScale;
    f.zoomKind = o == 1.0f && v == 1.0f ? 0 : o < v ? 1 : 2;
    return f;
}

f32 GalleryZoomScale(const GalleryFit& fit, i32 step, bool zoomed) {
    const f32 t = static_cast<f32>(std::clamp(step, 0, MenuGalleryViewer::ZoomSteps)) / MenuGalleryViewer::ZoomSteps;
    return fit.fitScale + (zoomed ? t : 1.0f - t) * (fit.zoomScale - fit.fitScale);
}

std::string GalleryCaption(u32 nameText) {
    const char* name = GetMenuText(static_cast<i32>(nameText), 0);
    const char* second = GetMenuText(static_cast<i32>(nameText), 1);
    std::string caption = name != nullptr ? name : "";
    if (second != nullptr && second[0] != 0) {
        if (!caption.empty()) caption += '\n';
        caption += second;
    }
    return caption;
}

u8 GalleryCaptionAlpha(i32 step, bool zoomed) {
    const f32 t = static_cast<f32>(std::clamp(step, 0, MenuGalleryViewer::ZoomSteps)) / MenuGalleryViewer::ZoomSteps;
    return static_cast<u8>(std::lround((zoomed ? 1.0f - t : t) * 255.0f));
}

GalleryMusicStep StepGalleryMusic(u8 musicState, i32 streamState) {
    GalleryMusicStep s{musicState, false, false};
    switch (musicState) {
    case 1:
        if (streamState == 0 || streamState == 1 || streamState == 3) {
            s.start = true;
            s.next = 2;
        } else if (streamState == StreamPlaying) {
            s.stop = true;
            s.next = 4;
        } else if (streamState == StreamEnded) {
            s.next = 4;
        }
        break;
    case 3:
        s.stop = true;
        s.next = 0;
        break;
    case 4:
        if (streamState == StreamIdle) {
            s.start = true;
            s.next = 2;
        }
        break;
    default:
        break;
    }
    return s;
}

void MenuGalleryBase::ShowOnLayer0() {
    OpenUnder(this);
}

// ---- the frame ----

MenuGallery* MenuGallery::Create() {
    return MakeWindow<MenuGallery>();
}

MenuGallery::~MenuGallery() {
    if (g_openGallery == this) g_openGallery = nullptr;
}

// The pages are the frame's children: its tree takes them down with it.
void MenuGallery::DropPages() {
    pages[0] = pages[1] = pages[2] = nullptr;
}

u64 MenuGallery::Procedure(const WindowMsg& msg) {
    switch (msg.id) {
    case Id::Create:
        pages[0] = MakeChild<MenuGalleryList>(this);
        pages[1] = MakeChild<MenuGalleryViewer>(this);
        pages[2] = MakeChild<MenuGalleryMovie>(this);
        MenuWindow::SetPriority(255);
        g_openGallery = this;
        nn::diag::LogVerbose(1, "gallery: %d entries", GalleryEntryCount(GalleryTable()));
        break;
    case Id::Destroy:
        DropPages();
        break;
    case Id::OpenStarted:
        done = 0;
        page = 0;
        if (pages[0] != nullptr) pages[0]->PageIn(0);
        StartFade(0, FadeFrames);
        state = Running;
        musicState = 1;
        break;
    case Id::CloseStarted:
        for (MenuGalleryBase* p : pages)
            CloseIfOpen(p);
        done = 1;
        break;
    case Id::Update:
        OnUpdate();
        break;
    case Id::Input:
        if (state == Running && page >= 0 && pages[page] != nullptr) (void)pages[page]->Send(msg);
        break;
    default:
        break;
    }
    return 0;
}

void MenuGallery::OnUpdate() {
    if (state == FadingOut) {
        if (FadesDone()) {
            state = Closing;
            (void)MenuWindow::SoftClose(this, false);
            done = 1;
            nn::diag::LogVerbose(1, "gallery: closed");
        }
        StepMusic();
        return;
    }
    if (state != Running) return;
    const bool launch = ActivityLaunchPending();
    MenuGalleryBase* active = page >= 0 ? pages[page] : nullptr;
    if (!launch && (active == nullptr || active->done == 0)) {
        StepMusic();
        return;
    }
    if (!launch && page != 0) {
        active->PageOut();
        if (page == 2) musicState = 1;
        page = 0;
        if (pages[0] != nullptr) pages[0]->PageIn(0);
        nn::diag::LogVerbose(1, "gallery: back to the list");
    } else {
        auto* list = static_cast<MenuGalleryList*>(pages[0]);
        GalleryEntry e;
        if (!launch && list != nullptr && list->selected >= 0 && ReadGalleryEntry(GalleryTable(), list->selected, &e)) {
            list->PageOut();
            if (e.kind == 0) {
                page = 1;
                nn::diag::LogVerbose(1, "gallery: entry %d shows picture %u", list->selected, e.content);
            } else {
                page = 2;
                musicState = 3;
                nn::diag::LogVerbose(1, "gallery: entry %d plays movie %u", list->selected, e.content);
            }
            if (pages[page] != nullptr) pages[page]->PageIn(list->selected);
        } else {
            StartFade(Black, FadeFrames);
            state = FadingOut;
            musicState = 3;
            nn::diag::LogVerbose(1, "gallery: leaving");
        }
    }
    StepMusic();
}

void MenuGallery::StepMusic() {
    const GalleryMusicStep s = StepGalleryMusic(musicState, Framework::GetStreamState(0));
    if (s.stop) Framework::StopStream(0, 500);
    if (s.start) {
        Framework::PlayStreamSound(0, GalleryMusicCue, 0, true);
        nn::diag::LogVerbose(1, "gallery: music cue %d starts", GalleryMusicCue);
    }
    musicState = s.next;
}

// ---- the list ----

MenuGalleryList* MenuGalleryList::Create() {
    return MakeWindow<MenuGalleryList>();
}

void MenuGalleryList::OnCreate() {
    done = 1;
    listState = 0;
    (void)LoadGalleryLayout(this, 2, "list");
    listDraw = FindByPaneHash(drawObjects, ListPane);
    cursorDraw = FindByPaneHash(drawObjects, CursorPane);
    BindButton(FindByPaneHash(drawObjects, BackPane), [this] {
        (void)Framework::PlaySe(2, 0, false, 1.0f);
        selected = -1;
        done = 1;
    });
    SetupList();
    MenuWindow::SetPriority(90);
}

void MenuGalleryList::SetupList() {
    auto* lo = dynamic_cast<Framework::MenuListDrawObject*>(listDraw);
    const i32 count = GalleryEntryCount(GalleryTable());
    if (lo->table != nullptr) {
        lo->table->SetItemCount(count);
        // The page reads the input itself; the table only lays the rows out.
        lo->table->flags &= ~(Framework::ListFlag::HandlesInput | Framework::ListFlag::DrivesMenuCursor |
                              Framework::ListFlag::CancelSound);
        lo->table->flags |= Framework::ListFlag::ScrolledThisFrame;
        if (lo->table->listWindow != nullptr) MenuWindow::SetEnable(lo->table->listWindow, true);
    }
    const i32 shown = std::min(count, lo->GetItemCount());
    lo->SetVisibleItemCount(1, static_cast<u32>(shown));
    for (i32 i = 0; i < shown; ++i) {
        ks::lyt::PaneBase* item = lo->FindItemChild(static_cast<u32>(i), ItemPane);
        if (item == nullptr) continue;
        item->onDecideCallback = {[this](unsigned long, unsigned long k) { OnItemDecide(static_cast<i32>(k)); },
                                  {0, static_cast<unsigned long>(i)}};
        item->onSelectCallback = {[this](unsigned long, unsigned long k) {
                                      if (selected == static_cast<i32>(k)) return;
                                      selected = static_cast<i32>(k);
                                      (void)Framework::PlaySe(101, 0, false, 1.0f);
                                      RefreshList();
                                  },
                                  {0, static_cast<unsigned long>(i)}};
        item->setResponseEnable(true);
    }
    RefreshList();
}

void MenuGalleryList::RefreshList() {
    auto* lo = dynamic_cast<Framework::MenuListDrawObject*>(listDraw);
    if (lo == nullptr) return;
    const DataTable table = GalleryTable();
    const i32 shown = std::min(GalleryEntryCount(table), lo->GetItemCount());
    for (i32 i = 0; i < shown; ++i) {
        GalleryEntry e;
        (void)ReadGalleryEntry(table, i, &e);
        // List items are drawn from their panes: the row's own panes take the text and the
        // highlight.
        const char* text = GetMenuTextEntry(static_cast<i32>(e.nameText));
        if (auto* name = dynamic_cast<ks::lyt::TextPane*>(lo->FindItemChild(static_cast<u32>(i), NamePane)))
            name->setText(text != nullptr ? text : "");
        if (ks::lyt::PaneBase* cursor = lo->FindItemChild(static_cast<u32>(i), CursorPane))
            if (cursor->getParam() != nullptr) cursor->getParam()->getData().hidden = i == selected ? 0 : 1;
    }
}

void MenuGalleryList::OnItemDecide(i32 index) {
    if (listState != 1 || done != 0) return;
    selected = index;
    RefreshList();
    done = 1;
    (void)Framework::PlaySe(2, 0, false, 1.0f);
}

void MenuGalleryList::Back() {
    (void)Framework::PlaySe(3, 0, false, 1.0f);
    selected = -1;
    done = 1;
}

void MenuGalleryList::PageIn(int) {
    ShowOnLayer0();
    StartLayoutAnim("MenuIn", true);
}

void MenuGalleryList::PageOut() {
    (void)PlayLayoutAnim("MenuOut", true);
    listState = 2;
}

void MenuGalleryList::OnInput() {
    if (!FadesDone() || HasAnim("MenuIn", true) || listState != 1 || done != 0) return;
    const Framework::MenuInputState* in = InputOf(this);
    if (in == nullptr) return;
    if (in->source == Framework::InputSourcePointer) {
        if ((in->pointer.trigger & Framework::PointerButton::Right) != 0) Back();
        return;
    }
    const i32 count = GalleryEntryCount(GalleryTable());
    if ((in->trigger & Framework::MenuButton::Cancel) != 0) {
        OnListEvent(Framework::ListEvent::Cancel, -1);
        return;
    }
    if (count <= 0) return;
    i32 moved = selected < 0 ? 0 : selected;
    if ((in->repeat & Framework::MenuButton::Up) != 0) moved = moved > 0 ? moved - 1 : count - 1;
    if ((in->repeat & Framework::MenuButton::Down) != 0) moved = moved + 1 < count ? moved + 1 : 0;
    if (moved != selected) OnListEvent(Framework::ListEvent::CursorMoved, moved);
    if ((in->trigger & Framework::MenuButton::Decide) != 0) OnListEvent(Framework::ListEvent::Decide, selected);
}

void MenuGalleryList::OnListEvent(u64 code, i32 index) {
    if (code == Framework::ListEvent::Cancel) {
        Back();
    } else if (code == Framework::ListEvent::Decide) {
        OnItemDecide(index);
    } else if (code == Framework::ListEvent::CursorMoved) {
        selected = index;
        (void)Framework::PlaySe(101, 0, false, 1.0f);
        RefreshList();
    }
}

u64 MenuGalleryList::Procedure(const WindowMsg& msg) {
    switch (msg.id) {
    case Id::Create:
        OnCreate();
        break;
    case Id::OpenStarted:
        done = 0;
        Framework::PushMenuFocus(Framework::CurrentFocusStack(), this);
        listState = 1;
        // The cursor comes back where it was; the first time it starts on the first entry.
        if (selected < 0 && GalleryEntryCount(GalleryTable()) > 0) selected = 0;
        RefreshList();
        break;
    case Id::CloseStarted:
        Framework::PopMenuFocus(Framework::CurrentFocusStack(), this);
        break;
    case Id::Update:
        if (listState == 2 && !HasAnim("MenuOut", true)) {
            listState = 0;
            (void)MenuWindow::SoftClose(this, false);
        }
        break;
    case Id::Input:
        OnInput();
        break;
    case Id::ListEvent:
        OnListEvent(msg.param1, static_cast<i32>(msg.param2));
        break;
    default:
        break;
    }
    return 0;
}

// ---- the viewer's background and blur ----

MenuGalleryViewerBg* MenuGalleryViewerBg::Create() {
    return MakeWindow<MenuGalleryViewerBg>();
}

u64 MenuGalleryViewerBg::Procedure(const WindowMsg& msg) {
    if (msg.id == Id::Create) {
        (void)LoadGalleryLayout(this, 0, "background");
        image = FindByPaneHash(drawObjects, ImagePane);
        MenuWindow::SetPriority(93);
    }
    return 0;
}

MenuGalleryViewerdBlur* MenuGalleryViewerdBlur::Create() {
    return MakeWindow<MenuGalleryViewerdBlur>();
}

MenuGalleryViewerdBlur::~MenuGalleryViewerdBlur() = default;

u64 MenuGalleryViewerdBlur::Procedure(const WindowMsg& msg) {
    switch (msg.id) {
    case Id::Create:
        MenuWindow::SetPriority(92);
        MenuWindow::SetInputEnable(this, false);
        // The host's screen blur is the framework's layout blur window: it blurs what is
        // drawn under it at full strength.
        fx = Framework::CreateChildWindowFx(this, 92);
        if (fx != nullptr) fx->strength = parameters[0];
        break;
    case Id::OpenStarted:
        if (fx != nullptr) fx->SwitchOn();
        break;
    case Id::Destroy:
        fx = nullptr; // a child: the tree takes it
        break;
    default:
        break;
    }
    return 0;
}

// ---- the viewer ----

MenuGalleryViewer* MenuGalleryViewer::Create() {
    return MakeWindow<MenuGalleryViewer>();
}

MenuGalleryViewer::~MenuGalleryViewer() {
    FreePicture();
}

void MenuGalleryViewer::OnCreate() {
    done = 1;
    uiSuppressed = 0;
    zoomStep = ZoomSteps;
    MenuWindow::SetPriority(91);
    (void)LoadGalleryLayout(this, 1, "viewer");
    imageDraw = FindByPaneHash(drawObjects, ImagePane);
    verticalBar = FindByPaneHash(drawObjects, VerticalBarPane);
    horizontalBar = FindByPaneHash(drawObjects, HorizontalBarPane);
    uiDraw = FindByPaneHash(drawObjects, UiPane);
    for (MenuDrawObject* bar : {verticalBar, horizontalBar})
        if (auto* s = dynamic_cast<Framework::MenuScrollDrawObject*>(bar)) s->SetScrollFlag(0);
    uiDraw->SetAlpha(0);
    backgroundWindow = MenuGalleryViewerBg::Create();
    blurWindow = MenuGalleryViewerdBlur::Create();
    BindButton(FindByPaneHash(drawObjects, BackPane), [this] {
        (void)Framework::PlaySe(2, 0, false, 1.0f);
        done = 1;
    });
    commandMenu = CreateMenuCommand(nullptr, this);
    commandMenuRef = commandMenu;
    const MenuDrawObject::Rect r = imageDraw->GetPaneRect(true);
    anchorX = imageDraw->IsDummy() ? ScreenW / 2 : r.x + r.w / 2;
    anchorY = imageDraw->IsDummy() ? ScreenH / 2 : r.y + r.h / 2;
    captionPlate = FindByPane(drawObjects, FindPaneByName(drawObjects != nullptr ? drawObjects->root : nullptr,
                                                           CaptionPlateName));
    if (captionPlate->IsDummy()) nn::diag::LogVerbose(1, "gallery: the viewer's layout has no caption plate");
    captionPlate->SetVisible(false, false);
    Ov::ViewFramework* view = Ov::ViewFramework::GetInstance();
    if (view != nullptr && view->graphicsManager != nullptr)
        captionFont = view->graphicsManager->LoadFont(GetLanguage() == KoreanLanguage
                                                          ? HangulFontFile
                                                          : Ov::Graphics::ksGraphics::DefaultFontFileName);
}

void MenuGalleryViewer::OnOpen() {
    SetActive(true);
    // The background and the blur draw under the viewer, so they sit beside it in its parent's
    // tree (children would draw over it); that tree owns them from their first opening.
    Framework::MenuLayerRoot* root = Framework::GetMenuRootWindow(0);
    MenuWindow* beside = parent != nullptr ? parent : root != nullptr ? root->root : nullptr;
    for (MenuWindow* w : {static_cast<MenuWindow*>(backgroundWindow), static_cast<MenuWindow*>(blurWindow)}) {
        if (w == nullptr) continue;
        if (w->parent == nullptr && beside != nullptr) {
            MenuWindow::AddChild(beside, w);
            besideAdopted = 1;
        }
        OpenUnder(w);
    }
    uiShown = 1;
    zoomStep = ZoomSteps;
    done = 0;
    zoomed = 0;
    dragging = 0;
    uiTimer = UiFrames;
    uiDraw->SetAlpha(0);
    Framework::PushMenuFocus(Framework::CurrentFocusStack(), this);
    if (PointerMode()) OpenCommandMenu();
}

void MenuGalleryViewer::OnClose() {
    Framework::PopMenuFocus(Framework::CurrentFocusStack(), this);
    CloseCommandMenu();
    CloseIfOpen(backgroundWindow);
    CloseIfOpen(blurWindow);
}

void MenuGalleryViewer::PageIn(int entry) {
    ShowOnLayer0();
    setViewTexture(entry);
    pageState = 1;
}

void MenuGalleryViewer::PageOut() {
    pageState = 2;
    closeCountdown = CloseFrames;
    // The list comes back over the closing viewer: the caption leaves with the plate under it.
    captionPlate->SetVisible(false, false);
}

void MenuGalleryViewer::FreePicture() {
    textureHolder.Release();
    if (pictureBuffer != nullptr) Ov::Memory::Free(pictureBuffer);
    pictureBuffer = nullptr;
}

void MenuGalleryViewer::setViewTexture(int entry) {
    FreePicture();
    imageWidth = imageHeight = 0;
    fit = GalleryFit{};
    GalleryEntry e;
    struct Read {
        MenuGalleryViewer* viewer;
        u64 size;
    } read{this, 0};
    const bool listed = ReadGalleryEntry(GalleryTable(), entry, &e) && e.content <= 0xFFFFu;
    const bool got =
        listed && Kivo::Platform::ReadGameFile(
                      {GalleryPictureFile, static_cast<u16>(e.content), 32, 1},
                      [](u64 size, void* user) -> void* {
                          auto* r = static_cast<Read*>(user);
                          if (size == 0) return nullptr;
                          r->viewer->pictureBuffer = static_cast<u8*>(Ov::Memory::Allocate(
                              size, 16, Ov::Memory::MS_MENU, "Kivo/Application/Title/MenuGalleryViewer", 238));
                          return r->viewer->pictureBuffer;
                      },
                      [](void*, u64 size, void* user) { static_cast<Read*>(user)->size = size; }, &read);
    if (!got || pictureBuffer == nullptr || read.size == 0 ||
        !textureHolder.SetData(pictureBuffer, read.size, "gallery", entry) || textureHolder.GetWidth() == 0 ||
        textureHolder.GetHeight() == 0) {
        nn::diag::LogVerbose(1, "gallery: entry %d has no picture to show (%s); the viewer stays empty", entry,
                             !listed ? "not in the table" : !got ? "file 760 has no such picture" : "unreadable picture");
        FreePicture();
        caption.clear();
        captionPlate->SetVisible(false, false);
        imageDraw->SetVisible(false, false);
        backgroundWindow != nullptr ? backgroundWindow->image->SetVisible(false, false) : void();
        return;
    }
    imageWidth = static_cast<f32>(textureHolder.GetWidth());
    imageHeight = static_cast<f32>(textureHolder.GetHeight());
    fit = FitGalleryPicture(imageWidth, imageHeight, e.zoom);
    GiveTexture(imageDraw, textureHolder);
    imageX = anchorX;
    imageY = anchorY;
    PlaceCentred(imageDraw, imageX, imageY, imageWidth * fit.fitScale, imageHeight * fit.fitScale);
    imageDraw->SetVisible(true, false);
    if (backgroundWindow != nullptr && backgroundWindow->image != nullptr) {
        const f32 s = std::max(ScreenW / imageWidth, ScreenH / imageHeight);
        GiveTexture(backgroundWindow->image, textureHolder);
        PlaceCentred(backgroundWindow->image, ScreenW / 2, ScreenH / 2, imageWidth * s, imageHeight * s);
        backgroundWindow->image->SetVisible(true, false);
    }
    if (auto* v = dynamic_cast<Framework::MenuScrollDrawObject*>(verticalBar)) {
        v->SetScrollViewExtent(ScreenH);
        v->SetScrollContentExtent(ScreenH);
        v->SetScrollLineStep(25.4f);
    }
    if (auto* h = dynamic_cast<Framework::MenuScrollDrawObject*>(horizontalBar)) {
        h->SetScrollViewExtent(ScreenW);
        h->SetScrollContentExtent(ScreenW);
        h->SetScrollLineStep(25.4f);
    }
    verticalBar->SetAlpha(0);
    horizontalBar->SetAlpha(0);
    caption = GalleryCaption(e.nameText);
    captionPlate->SetVisible(!caption.empty(), false);
    if (!caption.empty()) {
        std::string line = caption;
        for (std::size_t at; (at = line.find('\n')) != std::string::npos;)
            line.replace(at, 1, " / ");
        nn::diag::LogVerbose(1, "gallery: entry %d's caption: %s", entry, line.c_str());
    }
    nn::diag::LogVerbose(1, "gallery: picture %u of %.0f x %.0f, fit %.3f, zoom %.3f, %s", e.content, imageWidth,
                         imageHeight, fit.fitScale, fit.zoomScale,
                         fit.zoomKind == 0   ? "not zoomable"
                         : fit.zoomKind == 1 ? "pans horizontally"
                                             : "pans vertically");
}

void MenuGalleryViewer::ZoomIn() {
    dragging = 0;
    zoomStep = 0;
    zoomed = 1;
    (void)Framework::PlaySe(6, 0, false, 1.0f);
    originX = imageX - anchorX;
    originY = imageY - anchorY;
    nn::diag::LogVerbose(1, "gallery: zoom in");
}

void MenuGalleryViewer::ZoomOut() {
    dragging = 0;
    zoomStep = 0;
    zoomed = 0;
    (void)Framework::PlaySe(7, 0, false, 1.0f);
    originX = imageX - anchorX;
    originY = imageY - anchorY;
    nn::diag::LogVerbose(1, "gallery: zoom out");
}

void MenuGalleryViewer::StepZoom() {
    if (zoomStep >= ZoomSteps) return;
    ++zoomStep;
    const f32 t = static_cast<f32>(zoomStep) / ZoomSteps;
    imageX = anchorX + originX * (1.0f - t);
    imageY = anchorY + originY * (1.0f - t);
    if (zoomed != 0) ClampPan();
    PlaceImage();
    const u8 a = static_cast<u8>((zoomed != 0 ? t : 1.0f - t) * 255.0f);
    verticalBar->SetAlpha(a);
    horizontalBar->SetAlpha(a);
    uiDraw->SetAlpha(a);
    if (zoomStep == ZoomSteps) {
        nn::diag::LogVerbose(1, "gallery: zoomed %s to %.0f x %.0f", zoomed != 0 ? "in" : "out",
                             imageWidth * GalleryZoomScale(fit, zoomStep, zoomed != 0),
                             imageHeight * GalleryZoomScale(fit, zoomStep, zoomed != 0));
        SwapZoomEntry();
    }
}

void MenuGalleryViewer::OpenCommandMenu() {
    if (commandMenu == nullptr || commandMenu->live != 0 || fit.zoomKind == 0) return;
    uiSuppressed = 0;
    const i32 skip = zoomed != 0 ? ZoomInCommand : ZoomOutCommand;
    u16 count = 0;
    for (i32 id : ViewerCommands) {
        if (id == skip) continue;
        Framework::ContextMenuInfo& row = commandRows[count++];
        row.Clear();
        Framework::SetContextMenuInfoFromCommand(row, id);
        row.value = static_cast<u16>(id);
        row.enabled = 1;
    }
    commandInfo = MenuCommandOpenInfo{};
    commandInfo.styleFlags = MenuCommand::DefaultStyle | ViewerCommandStyle;
    commandInfo.owner = this;
    commandInfo.rows = commandRows;
    commandInfo.rowCount = count;
    commandInfo.displayedRows = count;
    commandMenu->cursorRow = 0;
    commandMenu->flags |= Flags::AcceptsInput;
    commandMenu->OpenWithParam(commandInfo, false);
    nn::diag::LogVerbose(1, "gallery: the viewer's command menu opens with entry %d", commandRows[0].value);
}

void MenuGalleryViewer::CloseCommandMenu() {
    if (commandMenu == nullptr || commandMenu->live == 0) return;
    commandMenu->flags &= ~Flags::AcceptsInput;
    CloseCommand(commandMenu, commandMenu->cursorRow, false, false);
    nn::diag::LogVerbose(1, "gallery: the viewer's command menu closes");
}

void MenuGalleryViewer::SwapZoomEntry() {
    if (commandMenu == nullptr || commandMenu->live == 0) return;
    const i32 from = zoomed != 0 ? ZoomInCommand : ZoomOutCommand, to = zoomed != 0 ? ZoomOutCommand : ZoomInCommand;
    for (u16 r = 0; r < commandInfo.rowCount; ++r) {
        if (commandRows[r].value != from) continue;
        commandMenu->SetItemFromMenuData(r, to);
        commandRows[r].value = static_cast<u16>(to);
        nn::diag::LogVerbose(1, "gallery: the command menu's zoom entry becomes %d", to);
        return;
    }
}

bool MenuGalleryViewer::PointerOnCommandMenu(f32 px, f32 py) const {
    if (commandMenu == nullptr || commandMenu->live == 0 || commandMenu->list == nullptr ||
        commandMenu->list->IsDummy())
        return false;
    const MenuDrawObject::Rect r = commandMenu->list->GetPaneRect(true);
    const f32 h = commandMenu->rowHeight > 0 ? commandMenu->rowHeight * commandInfo.rowCount : r.h;
    return px >= r.x && px < r.x + r.w && py >= r.y && py < r.y + h;
}

u64 MenuGalleryViewer::OnCommandEvent(u64 code) {
    if (code != CommandCode::Decide || commandMenu == nullptr) return 0;
    const i32 row = commandMenu->cursorRow;
    if (row < 0 || row >= commandInfo.rowCount || done != 0 || zoomStep < ZoomSteps) return DecideKeep;
    const i32 id = commandRows[row].value;
    nn::diag::LogVerbose(1, "gallery: the command menu decides %d", id);
    if (id == ZoomInCommand && zoomed == 0) ZoomIn();
    else if (id == ZoomOutCommand && zoomed != 0) ZoomOut();
    return DecideKeep;
}

void MenuGalleryViewer::ReleaseCommandMenu() {
    MenuCommand* menu = commandMenu;
    commandMenu = nullptr;
    if (menu == nullptr) return;
    // Once opened it sits in layer 0's tree, which takes it down; never opened, it is ours.
    if (commandMenuRef.Get() != menu) return;
    if (menu->parent == nullptr) {
        if (MenuWindow::DestroyTree(menu)) MenuWindow::Delete(menu);
        return;
    }
    if (menu->ownerWindow == this) menu->ownerWindow = nullptr;
    menu->info.owner = nullptr;
    menu->ForgetRows();
    Framework::RemoveInputWindow(menu);
    CloseCommand(menu, menu->cursorRow, false, true);
}

// The picture keeps the screen covered along the axis it pans on and stays centred on the other.
void MenuGalleryViewer::ClampPan() {
    const f32 scale = GalleryZoomScale(fit, zoomStep, zoomed != 0);
    const f32 w = imageWidth * scale, h = imageHeight * scale;
    const f32 slackX = std::max(0.0f, (w - ScreenW) / 2), slackY = std::max(0.0f, (h - ScreenH) / 2);
    imageX = fit.zoomKind == 1 ? std::clamp(imageX, ScreenW / 2 - slackX, ScreenW / 2 + slackX) : anchorX;
    imageY = fit.zoomKind == 2 ? std::clamp(imageY, ScreenH / 2 - slackY, ScreenH / 2 + slackY) : anchorY;
}

void MenuGalleryViewer::PlaceImage() {
    const f32 scale = GalleryZoomScale(fit, zoomStep, zoomed != 0);
    const f32 w = imageWidth * scale, h = imageHeight * scale;
    PlaceCentred(imageDraw, imageX, imageY, w, h);
    // The bars show where the view lies on the picture.
    if (auto* hb = dynamic_cast<Framework::MenuScrollDrawObject*>(horizontalBar)) {
        hb->SetScrollContentExtent(std::max(w, ScreenW));
        hb->ScrollTo(std::max(0.0f, w / 2 - imageX));
    }
    if (auto* vb = dynamic_cast<Framework::MenuScrollDrawObject*>(verticalBar)) {
        vb->SetScrollContentExtent(std::max(h, ScreenH));
        vb->ScrollTo(std::max(0.0f, h / 2 - imageY));
    }
}

void MenuGalleryViewer::Pan(f32 dx, f32 dy) {
    if (zoomed == 0 || fit.zoomKind == 0) return;
    if (fit.zoomKind == 1) imageX += dx;
    if (fit.zoomKind == 2) imageY += dy;
    ClampPan();
    PlaceImage();
}

void MenuGalleryViewer::NoteInput(bool pointer) {
    if (fit.zoomKind == 0) return;
    uiTimer = UiFrames;
    if (uiShown != 0) return;
    uiShown = 1;
    if (pointer) OpenCommandMenu();
    (void)PlayLayoutAnim("UIOpen", true);
    nn::diag::LogVerbose(1, "gallery: the viewer's controls show again");
}

void MenuGalleryViewer::Back() {
    (void)Framework::PlaySe(3, 0, false, 1.0f);
    done = 1;
}

// The caption is queued each frame the picture shows, over the plate.
void MenuGalleryViewer::DrawCaption() {
    if (caption.empty() || captionFont == nullptr || captionPlate->IsDummy()) return;
    Ov::ViewFramework* view = Ov::ViewFramework::GetInstance();
    if (view == nullptr || view->graphicsManager == nullptr) return;
    const u8 alpha = GalleryCaptionAlpha(zoomStep, zoomed != 0);
    captionPlate->SetAlpha(alpha);
    if (alpha == 0) return;
    const MenuDrawObject::Rect plate = captionPlate->GetPaneRect(false);
    Ov::Graphics::TextBlockParams block;
    block.text = caption.c_str();
    block.x = plate.x + CaptionMargin;
    // Centred, a block's first line rises by half the lines below it: its middle lies half a
    // line below y.
    block.y = plate.y + plate.h / 2 - CaptionGlyph / 2;
    block.verticalAlign = 1;
    block.maxWidth = static_cast<i32>(plate.w - 2 * CaptionMargin);
    block.glyphWidth = block.glyphHeight = CaptionGlyph;
    block.lineSpacing = CaptionLineGap;
    block.option = false;
    block.color = CaptionColour | (u32{alpha} << 24);
    view->graphicsManager->DrawTextBlock(captionFont, block);
}

void MenuGalleryViewer::OnUpdate() {
    if (pageState == 1) DrawCaption();
    if (pageState == 2) {
        if (closeCountdown-- <= 1) {
            (void)MenuWindow::SoftClose(this, false);
            pageState = 0;
        }
        return;
    }
    if (pageState != 1 || done != 0) return;
    StepZoom();
    if (!PointerMode()) CloseCommandMenu();
    else if (uiSuppressed == 0) OpenCommandMenu();
    if (fit.zoomKind != 0 && uiTimer > 0 && --uiTimer == 0) {
        uiShown = 0;
        (void)PlayLayoutAnim("UIClose", true);
        if (commandMenu != nullptr && commandMenu->live != 0) {
            CloseCommandMenu();
            uiSuppressed = 1;
        }
        nn::diag::LogVerbose(1, "gallery: the viewer's controls hide after %d frames", UiFrames);
    }
}

void MenuGalleryViewer::OnInput() {
    if (done != 0 || !FadesDone()) return;
    const Framework::MenuInputState* in = InputOf(this);
    if (in == nullptr) return;
    const bool zoomReady = zoomStep >= ZoomSteps;
    const bool pointer = in->source == Framework::InputSourcePointer;
    const bool active = pointer ? (in->pointer.moved != 0 || in->pointer.hold != 0 || in->pointer.trigger != 0 ||
                                   in->pointer.wheel != 0)
                                : (in->hold != 0 || in->trigger != 0);
    if (active) NoteInput(pointer);
    if (pointer) {
        if (fit.zoomKind != 0 && zoomReady) {
            if (in->pointer.wheel >= WheelNotch && zoomed == 0) ZoomIn();
            else if (in->pointer.wheel <= -WheelNotch && zoomed != 0) ZoomOut();
        }
        if ((in->pointer.release & Framework::PointerButton::Right) != 0) {
            Back();
            return;
        }
        if (zoomed != 0) {
            // A press on the command menu is its row's decide.
            if ((in->pointer.trigger & Framework::PointerButton::Left) != 0 &&
                !PointerOnCommandMenu(in->pointer.x, in->pointer.y))
                dragging = 1;
            if ((in->pointer.release & Framework::PointerButton::Left) != 0) dragging = 0;
            if (dragging != 0) Pan(in->pointer.moveX, in->pointer.moveY);
        }
        return;
    }
    dragging = 0;
    if (fit.zoomKind != 0) {
        const i32 stick = in->stick[3];
        bool out = stick >= StickZoom, inward = stick <= -StickZoom;
        if ((in->hold & Framework::MenuButton::Modifier) != 0) {
            out = out || (in->hold & Framework::MenuButton::Down) != 0;
            inward = inward || (in->hold & Framework::MenuButton::Up) != 0;
        }
        if ((out || inward) && zoomReady) {
            if (out && zoomed != 0) ZoomOut();
            else if (inward && zoomed == 0) ZoomIn();
            return;
        }
        if ((in->hold & Framework::MenuButton::Modifier) != 0 && zoomReady) return;
    }
    if ((in->trigger & Framework::MenuButton::Cancel) != 0) {
        Back();
        return;
    }
    if (zoomed != 0 && zoomReady && (in->stick[0] != 0 || in->stick[1] != 0))
        Pan(PanStickFactor * in->stick[0], PanStickFactor * in->stick[1]);
}

u64 MenuGalleryViewer::Procedure(const WindowMsg& msg) {
    switch (msg.id) {
    case Id::Create:
        OnCreate();
        break;
    case Id::Destroy:
        // Once adopted, the parent's tree takes them down; never opened, they are ours.
        if (besideAdopted == 0) {
            for (MenuWindow* w : {static_cast<MenuWindow*>(backgroundWindow), static_cast<MenuWindow*>(blurWindow)})
                if (w != nullptr && MenuWindow::DestroyTree(w)) MenuWindow::Delete(w);
        }
        backgroundWindow = nullptr;
        blurWindow = nullptr;
        ReleaseCommandMenu();
        FreePicture();
        captionFont.reset();
        break;
    case Id::OpenStarted:
        OnOpen();
        break;
    case Id::CloseStarted:
        OnClose();
        break;
    case Id::Update:
        OnUpdate();
        break;
    case Id::Input:
        OnInput();
        break;
    case CommandEventMsg:
        return OnCommandEvent(msg.param1);
    default:
        break;
    }
    return 0;
}

// ---- the movie page ----

MenuGalleryMovie* MenuGalleryMovie::Create() {
    return MakeWindow<MenuGalleryMovie>();
}

void MenuGalleryMovie::PageIn(int entry) {
    ShowOnLayer0();
    PlayEntry(entry);
}

void MenuGalleryMovie::PlayEntry(int entry) {
    GalleryEntry e;
    if (!ReadGalleryEntry(GalleryTable(), entry, &e) || e.content > 0xFFFFu ||
        Framework::MovieDecoder::GetInstance() == nullptr) {
        nn::diag::LogVerbose(1, "gallery: entry %d has no movie to play", entry);
        movieState = 1;
        return;
    }
    Title::PrepareMovie(MovieSpace, GalleryMovieFile, static_cast<u16>(e.content));
    Title::StartMovie();
}

u64 MenuGalleryMovie::Procedure(const WindowMsg& msg) {
    switch (msg.id) {
    case Id::Create:
        // The movie page has no panes of its own; the layout is the event window's.
        if (const int layout = Framework::GetLayoutIdByName("mn_event"); layout >= 0) (void)LoadLayout(layout, 4);
        done = 1;
        break;
    case Id::OpenStarted:
        Framework::PushMenuFocus(Framework::CurrentFocusStack(), this);
        done = 0;
        movieState = 0;
        break;
    case Id::CloseStarted:
        Framework::PopMenuFocus(Framework::CurrentFocusStack(), this);
        done = 1;
        break;
    case Id::Update:
    case Id::DrawPass:
        // The movie steps once a frame, on the update (the page may not be drawn).
        if (msg.id != Id::Update || done != 0) break;
        if (movieState == 0) {
            const int status = Title::UpdateMovie();
            if (status == Title::MovieAtEnd || status == Title::MovieNone) {
                nn::diag::LogVerbose(1, "gallery: the movie ended after %u ms", Title::GetMoviePosition());
                Title::StopMovie(0);
                movieState = 1;
            }
        } else if (movieState == 1) {
            (void)Title::UpdateMovie();
            if (Title::IsMovieStopped() || Framework::MovieDecoder::GetInstance() == nullptr) {
                (void)MenuWindow::SoftClose(this, false);
                movieState = 2;
            }
        }
        break;
    case Id::Input: {
        if (!FadesDone() || movieState == 1 || done != 0) break;
        const Framework::MenuInputState* in = InputOf(this);
        if (in != nullptr && ((in->trigger & 0x3u) != 0 || (in->pointer.trigger & 0x2u) != 0)) {
            nn::diag::LogVerbose(1, "gallery: the movie is stopped");
            Title::StopMovie(0);
            movieState = 1;
        }
        break;
    }
    default:
        break;
    }
    return 0;
}

} // namespace Kivo::Application


