#include "kivo/application/title/TopMenu.h"

#include <cstring>
#include <string>

#include "kivo/application/core/SystemSaveData.h"
#include "kivo/application/menu/MenuOptionWindow.h"
#include "kivo/application/menu/MenuSaveLoad.h"
#include "kivo/application/menu/MenuSaveLoadWindows.h"
#include "kivo/application/text/TextLanguage.h"
#include "kivo/application/title/TitleCommon.h"
#include "kivo/application/title/TitleMovie.h"
#include "kivo/framework/MenuDrawObject.h"
#include "kivo/framework/MenuDrawObjectText.h"
#include "kivo/framework/MenuInputState.h"
#include "kivo/framework/MenuResourceManager.h"
#include "kivo/framework/MenuWindowFx.h"
#include "kivo/framework/MenuLayer.h"
#include "kivo/framework/MovieDecoder.h"
#include "kivo/framework/SoundEffects.h"
#include "kivo/framework/SoundStream.h"
#include "kivo/graphics/ScreenFade.h"
#include "nn/diag/Log.h"
#include "ks/lyt/ImagePane.h"
#include "ks/lyt/ListPane.h"
#include "ks/lyt/Pane.h"
#include "ks/lyt/PaneParam.h"
#include "ks/lyt/PaneAnim.h"
#include "ks/lyt/ResourceManager.h"
#include "ov/universaldatasystem/KestoUniversalDataSystemManager.h"

namespace Kivo::Application::Title {

using Framework::MenuWindow;
using Framework::WindowMsg;
namespace Id = Framework::WindowMsgId;
namespace Flags = Framework::MenuWindowFlags;

namespace {

constexpr int FadeChannel = 2;
constexpr int MusicChannel = 0;
constexpr int GalleryFlag = 101;

// Each entry's name in the log and its label texture (the current language's menu pack holds a
// picture of the entry's words under that name).
struct EntryText {
    u32 entry;
    const char* name;
    const char* label;
};
constexpr EntryText EntryTexts[] = {
    {EntryNewGame, "new game", "title_word00_menu_0003_00"}, {EntryLoad, "load", "title_word00_menu_0004_00"},
    {EntryContinue, "continue", "title_word00_menu_0005_00"}, {EntryCredits, "credits", "title_word00_menu_0002_00"},
    {EntryOptions, "options", "title_word00_menu_0001_00"},   {EntryGallery, "gallery", "title_word00_menu_0010_00"},
};

const EntryText* FindEntryText(u32 entry) {
    for (const EntryText& t : EntryTexts)
        if (t.entry == entry) return &t;
    return nullptr;
}

const char* EntryName(u32 entry) {
    const EntryText* t = FindEntryText(entry);
    return t != nullptr ? t->name : "?";
}

const char* EntryLabel(u32 entry) {
    const EntryText* t = FindEntryText(entry);
    return t != nullptr ? t->label : "";
}

ks::lyt::PaneBase* LayoutRootOf(const MenuWindow* w) {
    return w != nullptr && w->drawObjects != nullptr ? w->drawObjects->root : nullptr;
}

void SetHidden(ks::lyt::PaneBase* pane, bool hidden) {
    if (pane != nullptr && pane->getParam() != nullptr) pane->getParam()->getData().hidden = hidden ? 1 : 0;
}

ks::lyt::PaneBase* PaneOf(const MenuWindow* w, u32 hash) {
    ks::lyt::PaneBase* root = LayoutRootOf(w);
    return root != nullptr ? root->getChildPaneAllByHashId(hash) : nullptr;
}

// Starts an animation of the layout on every pane that has it.
void StartAnim(const MenuWindow* w, const char* name) {
    if (ks::lyt::PaneBase* root = LayoutRootOf(w)) ks::lyt::startPaneAnim(root->animState, name, -1, 2, 0.0f, 1.0f);
}

} // namespace

i32 LayoutTimingFrames(const MenuWindow* window, const char* name) {
    ks::lyt::PaneBase* root = LayoutRootOf(window);
    if (root == nullptr || root->getParam() == nullptr || name == nullptr) return 0;
    for (const ks::lyt::PaneAnimation* a = root->getParam()->getFirstAnimation(); a != nullptr; a = a->next)
        if (std::strcmp(a->getName(), name) == 0) {
            // A length read from the layout file: anything but a sane frame count is none.
            const f32 length = a->length;
            return length >= 0.0f && length < 1.0e6f ? static_cast<i32>(length) : 0;
        }
    return 0;
}

// TitleBG -----------------------------------------------------------------------

TitleBG* TitleBG::Create() {
    auto* w = Framework::NewMenuWindow<TitleBG>();
    if (w == nullptr) return nullptr;
    const Framework::MenuWindowArg create{Id::Create, 0, 0};
    w->Open(0, &create);
    w->flags |= Flags::FromFactory;
    return w;
}

u64 TitleBG::Procedure(const WindowMsg& msg) {
    if (msg.id == Id::Create) {
        const int layout = Framework::GetLayoutIdByName(LayoutName);
        if (layout < 0 || !LoadLayout(layout, 0))
            nn::diag::LogVerbose(1, "title: no layout %s; the background stays empty", LayoutName);
        SetPriority(Priority);
        SetHidden(PaneOf(this, TopMenu::MainGroupPane), true);
        CreateBlurWindow();
        loopDelay = oneShotDelay = loop2Delay = 0;
        return 0;
    }
    if (msg.id == Id::Destroy) {
        blurWindow = nullptr;
        return 0;
    }
    if (msg.id != Id::Update) return 0;
    // The menus draw over fade channels 0-2, so the title back (the plate with the game's name)
    // takes the channel's cover as its own transparency: it comes out of black and goes back
    // into it with the picture under it.
    alpha = static_cast<u8>(255u - (Kivo::Graphics::g_screenFades.currentColour[FadeChannel] >> 24));
    // The timed parts of the title back start when their countdowns run out.
    struct Timed {
        i32* delay;
        const char* anim;
    };
    for (const Timed t : {Timed{&loopDelay, "TitleBackLoop"}, Timed{&oneShotDelay, "TitleBackOneShot"},
                          Timed{&loop2Delay, "TitleBackLoop2"}}) {
        if (*t.delay <= 0) continue;
        if (--*t.delay == 0) StartAnim(this, t.anim);
    }
    return 0;
}

// The scale is the afterimage's colour (one value for the three channels); a layout without
// "BlurScale" keeps it white.
void TitleBG::CreateBlurWindow() {
    blurWindow = Framework::CreateChildWindowFx(this, static_cast<u8>(priority - 1));
    if (blurWindow == nullptr) return;
    const bool hasScale = GetLayoutAnimLength("BlurScale") >= 0.0f;
    const f32 scale = hasScale ? static_cast<f32>(LayoutTimingFrames(this, "BlurScale")) / 100.0f : 1.0f;
    blurWindow->strength = static_cast<f32>(LayoutTimingFrames(this, "BlurPower")) / 100.0f;
    for (f32& c : blurWindow->color)
        c = scale;
}

void TitleBG::Start(bool skip) {
    shown = 1;
    if (blurWindow != nullptr) blurWindow->SwitchOn();
    SetHidden(PaneOf(this, TopMenu::MainGroupPane), false);
    if (skip) {
        loopDelay = oneShotDelay = loop2Delay = 0;
        const f32 frame = static_cast<f32>(LayoutTimingFrames(this, "SkipStartFrame"));
        if (ks::lyt::PaneBase* root = LayoutRootOf(this))
            for (const char* name : {"TitleBackLoopSkip", "TitleBackOneShotSkip", "TitleBackLoop2Skip"})
                ks::lyt::startPaneAnim(root->animState, name, -1, 2, frame, 1.0f);
        // The prompt's loop runs in the skip form too.
        StartAnim(this, "TitleBackLoop");
    } else {
        // A countdown of 0 starts its part on the next frame.
        loopDelay = LayoutTimingFrames(this, "DelayStartAnim") + 1;
        oneShotDelay = LayoutTimingFrames(this, "DelayTitleBack1Shot") + 1;
        loop2Delay = LayoutTimingFrames(this, "DelayTitleBackLoop2") + 1;
    }
    nn::diag::LogVerbose(1, "title: background started%s", skip ? " (skipped to its end)" : "");
}

void TitleBG::Hide() {
    shown = 0;
    SetHidden(PaneOf(this, TopMenu::MainGroupPane), true);
}

void TitleBG::In() {
    StartAnim(this, "TitleBackIn");
    if (blurWindow != nullptr) blurWindow->SwitchOn();
    Start(false);
    nn::diag::LogVerbose(1, "title: background in");
}

// The top menu's host -------------------------------------------------------------

class TopMenu::Host final : public TopMenuHost {
public:
    explicit Host(TopMenu& menu) : menu_(menu) {}

    void StartFade(u32 colour, i32 frames) override {
        Kivo::Graphics::SetScreenFade(FadeChannel, {colour, static_cast<u32>(frames < 0 ? 0 : frames),
                                                    Kivo::Graphics::ScreenFadeDefaultPriority});
    }
    bool FadeFinished() override { return Kivo::Graphics::GetScreenFadeState(FadeChannel) == 1; }
    bool AllFadesFinished() override {
        return Kivo::Graphics::GetScreenFadeState(Kivo::Graphics::ScreenFadeAllChannels) == 1;
    }
    i32 MenuFrames(const char* name) override { return LayoutTimingFrames(&menu_, name); }
    i32 BackgroundFrames(const char* name) override { return LayoutTimingFrames(menu_.background, name); }
    // The cue goes through the voice-setting remap, as every title music cue does.
    void PlayMusic(int cue) override { Framework::PlayStreamSound(MusicChannel, cue, 0, true); }
    void StopMusic(u32 fadeMs) override { Framework::StopStreamMusic(Framework::GetSoundStream(MusicChannel), fadeMs); }
    bool MusicStopped() override {
        return Framework::GetStreamMusicState(Framework::GetSoundStream(MusicChannel)) == 0;
    }
    bool MusicSlotsEmpty() override { return true; }
    void PlaySe(i32 id) override { (void)Framework::PlaySe(id, 0, true, 1.0f); }
    void PlayTitleBankSe() override {
        if (const TitleCommon* c = TitleCommon::Get()) c->PlayBankSe(0);
    }
    void SendCommand(u32 command, u64 param) override {
        auto* owner = reinterpret_cast<MenuWindow*>(menu_.owner);
        const u64 argument = param != 0 ? reinterpret_cast<u64>(&menu_) : 0;
        nn::diag::LogVerbose(1, "title: top menu sends command %u", command);
        if (owner != nullptr) owner->Send(Id::Command, command, argument, 0);
    }
    bool ActivityLaunchPending() override {
        auto* s = Ov::UniversalDataSystem::Kesto::KestoUniversalDataSystemManager::GetInstance();
        return s != nullptr && s->IsActivityLaunchPending();
    }
    void PlayTitleMovie() override {
        if (Framework::MovieDecoder::GetInstance() == nullptr) return;
        const int language = GetLanguage();
        const u16 index = static_cast<u16>(OpeningMovieBase + (language >= 0 && language < 8 ? language : 0));
        PrepareMovie(MovieSpace, Framework::MovieFileId, index);
        StartMovie();
        movieFrames_ = 0;
        nn::diag::LogVerbose(1, "title: opening movie %u started", index);
    }
    int UpdateMovie() override {
        const int status = Title::UpdateMovie();
        if (status == MoviePlaying) ++movieFrames_;
        if (status == MovieAtEnd && !endLogged_) {
            endLogged_ = true;
            nn::diag::LogVerbose(1, "title: opening movie ended after %u frames at %u ms", movieFrames_,
                                 GetMoviePosition());
        }
        if (status == MovieStoppedDone && !stopLogged_) {
            stopLogged_ = true;
            nn::diag::LogVerbose(1, "title: opening movie stopped");
        }
        return status;
    }
    bool MovieStopped() override { return IsMovieStopped(); }
    bool MovieBusy() override { return IsMovieBusy(); }
    u32 MoviePositionMs() override { return GetMoviePosition(); }
    void StopMovie(u32 fadeMs) override { Title::StopMovie(fadeMs); }
    void BackgroundStart(bool skip) override {
        if (menu_.background != nullptr) menu_.background->Start(skip);
    }
    void BackgroundIn() override {
        if (menu_.background != nullptr) menu_.background->In();
    }
    void BackgroundHide() override {
        if (menu_.background != nullptr) menu_.background->Hide();
    }
    void ShowMenu(bool shown) override {
        if (!shown) return;
        const TopMenuList& list = menu_.flow_.list;
        std::string names;
        for (u32 i = 0; i < list.count; ++i)
            names += std::string(i == 0 ? "" : ", ") + EntryName(list.commands[i]);
        nn::diag::LogVerbose(1, "title: menu shows %s", names.c_str());
    }
    // The save/load window of the title answers through the controller's reply; the menu comes
    // back once the window has closed.
    void HideLoadWindow() override {
        if (g_menuSaveLoadManager != nullptr) g_menuSaveLoadManager->Close(false);
    }
    int PollLoadWindow() override { return g_menuSaveLoadManager != nullptr ? g_menuSaveLoadManager->Poll() : 0; }
    void OpenContinue() override {
        if (g_menuSaveLoadContinueManager != nullptr) OpenContinueWindow(g_menuSaveLoadContinueManager, true, true);
    }
    int PollContinue() override {
        const ContinueWindow* w =
            g_menuSaveLoadContinueManager != nullptr ? g_menuSaveLoadContinueManager->window : nullptr;
        if (w == nullptr) return -1;
        if (w->state != ContinueWindow::Done) return 0;
        return w->loaded != 0 ? 1 : 2;
    }
    void ShowOptions() override {
        if (g_menuOptionWindow == nullptr) nn::diag::LogVerbose(1, "title: no options window; the menu stays");
        ShowOptionWindow(true, true, 0);
    }
    // The menu waits until the window has gone and its save (if any) has started.
    bool OptionsOpen() override { return g_menuOptionWindow != nullptr && UpdatePendingSystemSave() == 0; }

private:
    TopMenu& menu_;
    u32 movieFrames_ = 0;
    bool endLogged_ = false;
    bool stopLogged_ = false;
};

// TopMenu --------------------------------------------------------------------------

TopMenu::TopMenu() : host_(new Host(*this)), flow_(*host_) {}

TopMenu::~TopMenu() {
    delete host_;
}

TopMenu* TopMenu::Create(MenuWindow* owner) {
    auto* w = Framework::NewMenuWindow<TopMenu>();
    if (w == nullptr) return nullptr;
    const Framework::MenuWindowArg create{Id::Create, 0, 0};
    w->Open(reinterpret_cast<u64>(owner), &create);
    w->flags |= Flags::FromFactory;
    return w;
}

void TopMenu::Reset(u32 type) {
    TitleSaves saves;
    if (g_menuSaveLoadManager != nullptr) saves = TitleSavesOf(g_menuSaveLoadManager->slots);
    const bool gallery = g_systemSaveData != nullptr && g_systemSaveData->SystemFlag(GalleryFlag);
    flow_.Reset(type, saves, gallery);
    SetActive(false);
}

u64 TopMenu::Procedure(const WindowMsg& msg) {
    switch (msg.id) {
    case Id::Create:
        if (!LoadLayout(LayoutId, 0)) nn::diag::LogVerbose(1, "title: no layout mn_title; the menu has no panes");
        SetHidden(PaneOf(this, MainGroupPane), true);
        // The background is a child: it shows and goes with the top menu.
        background = TitleBG::Create();
        if (background != nullptr) {
            background->stateFlags &= u8(~Framework::MenuWindowState::Parked);
            MenuWindow::Open(this, background, nullptr);
        }
        break;
    case Id::Destroy:
        background = nullptr;
        break;
    case Id::Update:
        flow_.Step();
        // The host decoder presents on this thread: the movie steps with the frame.
        flow_.MovieStep();
        SyncLayout();
        break;
    case Id::OpenStarted:
        Framework::PushMenuFocus(Framework::CurrentFocusStack(), this);
        break;
    case Id::CloseStarted:
        Framework::PopMenuFocus(Framework::CurrentFocusStack(), this);
        break;
    case Id::Input: {
        const auto* input = static_cast<const Framework::MenuInputState*>(inputContext[1]);
        OnInput(input != nullptr ? *input : *Framework::GetMenuInputState());
        break;
    }
    case Id::Command:
        if (msg.param1 == CommandLoadReply) flow_.OnReply(msg.param2);
        break;
    default:
        break;
    }
    return 0;
}

void TopMenu::SyncLayout() {
    const TopMenuList& list = flow_.list;
    // Once the leave has sent its command the screen is black and the next window takes it; the
    // list goes until the next showing, so a screen opened over the title (the credits, whose
    // pictures draw before the layouts here) does not have the list on top of it.
    const bool shown = flow_.menuShown != 0 && flow_.leavePhase != 5;
    SetHidden(PaneOf(this, MainGroupPane), !shown);
    if (!shown) {
        listIn_ = false;
        return;
    }
    if (!listIn_) {
        listIn_ = true;
        if (ks::lyt::PaneBase* frame = PaneOf(this, ListFramePane))
            ks::lyt::startPaneAnim(frame->animState, "MenuListIn", -1, 0, 0.0f, 1.0f);
    }
    const u32 count = list.count;
    const Variant* active = nullptr;
    for (u32 n = 3; n <= 7; ++n) {
        const Variant& v = Variants[n - 3];
        SetHidden(PaneOf(this, v.list), n != count);
        if (n == count) active = &v;
        else SetHidden(PaneOf(this, v.extra), true);
    }
    if (active == nullptr) return;
    ks::lyt::PaneBase* listPane = PaneOf(this, active->list);
    if (count != shownCount_ || std::memcmp(shownCommands_, list.commands, sizeof(u32) * count) != 0) {
        shownCount_ = count;
        std::memcpy(shownCommands_, list.commands, sizeof(u32) * count);
        // The list's items, one per cell of its grid, each showing its entry's label texture.
        auto* rows = dynamic_cast<ks::lyt::ListPane*>(listPane);
        ks::lyt::ResourceManager* resources = ks::lyt::ResourceManager::getInstance();
        int missing = 0;
        for (u32 i = 0; rows != nullptr && i < count; ++i) {
            ks::lyt::PaneBase* row = rows->getItem(i);
            ks::lyt::PaneBase* label = row != nullptr ? row->getChildPaneAllByHashId(RowLabelPane) : nullptr;
            if (dynamic_cast<ks::lyt::ImagePane*>(label) == nullptr) continue;
            const char* name = EntryLabel(list.commands[i]);
            const i32 id = Framework::FindResourceIdByName(resources, name);
            SetHidden(label, id == -1);
            if (id == -1) {
                ++missing;
                nn::diag::LogVerbose(0, "title: no label texture %s; row %u shows no label", name, i);
                continue;
            }
            Framework::MenuImageDrawObject::SetTextureSlot(label, id, 0);
        }
        nn::diag::LogVerbose(1, "title: the list's %u rows show their label textures (%d missing)", count, missing);
    }
    // The cursor frame sits on the cursor's row.
    ks::lyt::PaneBase* extra = PaneOf(this, active->extra);
    if (extra != nullptr && extra->getParam() != nullptr) {
        SetHidden(extra, false);
        ks::lyt::PaneParamData& d = extra->getParam()->getData();
        const f32 y = RowHeight * static_cast<f32>(flow_.cursorIndex < 0 ? 0 : flow_.cursorIndex);
        if (d.position[1] != y) {
            d.position[1] = y;
            extra->invalidateTransform();
        }
    }
}

void TopMenu::OnInput(const Framework::MenuInputState& input) {
    const bool press =
        (input.trigger & (Framework::MenuButton::Decide | Framework::MenuButton::Cancel)) != 0 ||
        (input.pointer.trigger & (Framework::PointerButton::Left | Framework::PointerButton::Right)) != 0;
    if (press) flow_.OnPress();
    if (flow_.mode != TopMenuFlow::ModeMenu || flow_.phase != 11 || flow_.list.count == 0) return;
    const i32 count = static_cast<i32>(flow_.list.count);
    if ((input.repeat & Framework::MenuButton::Up) != 0 || (input.repeat & Framework::MenuButton::Down) != 0) {
        const i32 step = (input.repeat & Framework::MenuButton::Up) != 0 ? -1 : 1;
        flow_.cursorIndex = (flow_.cursorIndex + step + count) % count;
        flow_.OnCursorMoved();
        (void)Framework::PlaySe(101, 0, true, 1.0f);
    } else if ((input.trigger & Framework::MenuButton::Decide) != 0) {
        flow_.OnDecide(flow_.cursorIndex);
    }
}

} // namespace Kivo::Application::Title
