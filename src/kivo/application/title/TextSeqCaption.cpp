#include "kivo/application/title/TextSeqCaption.h"

#include <cctype>
#include <string>
#include <vector>

#include "kivo/application/menu/MenuNavigation.h"
#include "kivo/application/menu/MenuPointer.h"
#include "kivo/application/text/TEXT_MANAGER.h"
#include "kivo/application/text/TextLanguage.h"
#include "kivo/application/title/CaptionTimeline.h"
#include "kivo/application/title/TitleMovie.h"
#include "kivo/framework/MovieDecoder.h"
#include "kivo/framework/MenuDrawObject.h"
#include "kivo/framework/MenuInputState.h"
#include "kivo/framework/MenuLayer.h"
#include "kivo/framework/MenuResourceManager.h"
#include "kivo/framework/SoundManager.h"
#include "kivo/graphics/ScreenFade.h"
#include "kivo/platform/FileSystem.h"
#include "nn/diag/Log.h"
#include "ks/lyt/Pane.h"
#include "ks/lyt/PaneParam.h"
#include "ks/lyt/PaneAnim.h"
#include "ks/lyt/TextPane.h"
#include "ov/memory/Memory.h"
#include "ov/universaldatasystem/KestoUniversalDataSystemManager.h"

namespace Kivo::Application::TextSeq {

using Framework::MenuWindow;
using Framework::WindowMsg;
namespace Id = Framework::WindowMsgId;
namespace Flags = Framework::MenuWindowFlags;

namespace {

constexpr int FadeChannel = 2;
constexpr i32 PauseNavigationRow = 48;
constexpr u32 ReadFlags = 0x20;
constexpr const char* Source = "Kivo/Application/TextSeq/TextSeqCaption";

TextSeqCaption* g_caption = nullptr;

void StartFade(u32 colour, u32 frames) {
    Kivo::Graphics::SetScreenFade(FadeChannel, {colour, frames, Kivo::Graphics::ScreenFadeDefaultPriority});
}

const char* TextOf(const char* label) {
    if (label == nullptr) return "";
    if (g_textManager == nullptr) return label;
    const char* text = g_textManager->GetText(label, true);
    return text != nullptr ? text : label;
}

ks::lyt::PaneBase* LayoutRootOf(const MenuWindow& w) {
    return w.drawObjects != nullptr ? w.drawObjects->root : nullptr;
}

void SetHidden(ks::lyt::PaneBase* pane, bool hidden) {
    if (pane != nullptr && pane->getParam() != nullptr) pane->getParam()->getData().hidden = hidden ? 1 : 0;
}

std::string Lower(const char* s) {
    std::string out = s != nullptr ? s : "";
    for (char& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Every pane directly under the layout's root is hidden.
void HideRootPanes(const MenuWindow& w) {
    if (ks::lyt::PaneBase* root = LayoutRootOf(w))
        for (ks::lyt::PaneBase* p = root->getFirstChild(); p != nullptr; p = p->getNext())
            SetHidden(p, true);
}

// The captions over the window's caption layout: "mn_opmovie" (the panes under its first group,
// by their lower-cased names) or "mn_movie" (the caption window and its text pane by their ids).
// Each caption also reaches the log.
class LayoutSink final : public CaptionSink {
public:
    static constexpr u32 WindowPane = 0xF4DBDF21u;
    static constexpr u32 TextPane = 0xF3B61B38u;

    explicit LayoutSink(MenuWindow& window) : window_(window) {}

    // The first pane under the root, shown; the names of the panes directly under it.
    std::vector<std::string> OpenCaptionGroup() {
        std::vector<std::string> names;
        ks::lyt::PaneBase* root = LayoutRootOf(window_);
        ks::lyt::PaneBase* group = root != nullptr ? root->getFirstChild() : nullptr;
        if (group == nullptr) return names;
        SetHidden(group, false);
        group_ = group;
        for (ks::lyt::PaneBase* p = group->getFirstChild(); p != nullptr; p = p->getNext())
            if (p->getParam() != nullptr) names.push_back(Lower(p->getParam()->getData().name));
        return names;
    }

    void SetPaneText(const std::string& pane, const char* label) override {
        const char* text = TextOf(label);
        if (auto* t = dynamic_cast<ks::lyt::TextPane*>(Named(pane))) t->setText(text);
        nn::diag::LogVerbose(1, "caption: pane %s text \"%s\"", pane.c_str(), text);
    }
    void ShowPane(const std::string& pane) override { SetHidden(Named(pane), false); }
    void HidePane(const std::string& pane) override { SetHidden(Named(pane), true); }
    void StartPaneAnim(const std::string& pane, const std::string& anim) override {
        if (ks::lyt::PaneBase* p = Named(pane)) ks::lyt::startPaneAnim(p->animState, anim.c_str(), -1, 2, 0.0f, 1.0f);
        nn::diag::LogVerbose(1, "caption: pane %s plays %s", pane.c_str(), anim.c_str());
    }
    f32 PaneVisibility(const std::string& pane) override {
        ks::lyt::PaneBase* p = Named(pane);
        return p != nullptr && p->getParam() != nullptr ? p->getParam()->animColor[3] : 0.0f;
    }
    // The layout steps with the window's frame.
    void StepLayout() override {}
    void ShowCaptionText(const char* label) override {
        const char* text = TextOf(label);
        if (auto* t = dynamic_cast<ks::lyt::TextPane*>(ById(TextPane))) t->setText(text);
        nn::diag::LogVerbose(1, "caption: text \"%s\"", text);
    }
    void CaptionWindowIn() override {
        ks::lyt::PaneBase* w = ById(WindowPane);
        SetHidden(w, false);
        if (w != nullptr) ks::lyt::startPaneAnim(w->animState, "In", -1, 0, 0.0f, 1.0f);
        nn::diag::LogVerbose(1, "caption: window in");
    }
    void CaptionWindowOut() override {
        if (ks::lyt::PaneBase* w = ById(WindowPane)) ks::lyt::startPaneAnim(w->animState, "Out", -1, 0, 0.0f, 1.0f);
        nn::diag::LogVerbose(1, "caption: window out");
    }

private:
    ks::lyt::PaneBase* ById(u32 hash) const {
        ks::lyt::PaneBase* root = LayoutRootOf(window_);
        return root != nullptr ? root->getChildPaneAllByHashId(hash) : nullptr;
    }
    ks::lyt::PaneBase* Named(const std::string& name) const {
        if (group_ == nullptr || name.empty()) return nullptr;
        for (ks::lyt::PaneBase* p = group_->getFirstChild(); p != nullptr; p = p->getNext())
            if (p->getParam() != nullptr && Lower(p->getParam()->getData().name) == name) return p;
        return nullptr;
    }

    MenuWindow& window_;
    ks::lyt::PaneBase* group_ = nullptr;
};

// Without a caption layout the captions reach only the log.
class LogSink final : public CaptionSink {
public:
    void SetPaneText(const std::string&, const char*) override {}
    void ShowPane(const std::string&) override {}
    void HidePane(const std::string&) override {}
    void StartPaneAnim(const std::string& pane, const std::string& anim) override {
        nn::diag::LogVerbose(1, "caption: pane %s plays %s", pane.c_str(), anim.c_str());
    }
    f32 PaneVisibility(const std::string&) override { return 0.0f; }
    void StepLayout() override {}
    void ShowCaptionText(const char* label) override { nn::diag::LogVerbose(1, "caption: text \"%s\"", TextOf(label)); }
    void CaptionWindowIn() override { nn::diag::LogVerbose(1, "caption: window in"); }
    void CaptionWindowOut() override { nn::diag::LogVerbose(1, "caption: window out"); }
};

bool LaunchPending() {
    auto* s = Ov::UniversalDataSystem::Kesto::KestoUniversalDataSystemManager::GetInstance();
    return s != nullptr && s->IsActivityLaunchPending();
}

} // namespace

TextSeqCaption::TextSeqCaption() = default;

TextSeqCaption::~TextSeqCaption() {
    // The pause window is a child: it went with the tree before this.
    pauseWindow = nullptr;
    if (request_ != nullptr) {
        request_->Wait();
        request_->Release();
        request_ = nullptr;
    }
    g_captionBusy = 0;
    timeline.reset();
    Ov::Memory::Free(blob_);
    blob_ = nullptr;
    if (g_caption == this) g_caption = nullptr;
}

TextSeqCaption* TextSeqCaption::Get() {
    return g_caption;
}

TextSeqCaption* TextSeqCaption::Create(u64 owner) {
    auto* w = Framework::NewMenuWindow<TextSeqCaption>();
    if (w == nullptr) return nullptr;
    const Framework::MenuWindowArg create{Id::Create, 0, 0};
    w->Open(owner, &create);
    w->flags |= Flags::FromFactory;
    return w;
}

void TextSeqCaption::OnCreate() {
    state = Idle;
    Kivo::Graphics::SetScreenFade(FadeChannel, {0, 0, Kivo::Graphics::ScreenFadeDefaultPriority});
    pauseWindow = PauseWindow::Create(0, reinterpret_cast<u64>(this));
    callbacks.onMenuOpened = [] {};
    callbacks.onMenuClosed = [this](bool) { Framework::PushMenuFocus(Framework::CurrentFocusStack(), this); };
    callbacks.onSkip = [this] {
        Framework::PushMenuFocus(Framework::CurrentFocusStack(), this);
        Skip();
    };
    if (pauseWindow != nullptr) {
        pauseWindow->callbacks = &callbacks;
        pauseWindow->Show(this);
    }
}

void TextSeqCaption::Reset(u32 runSpace, i16 caption) {
    space = runSpace;
    state = WaitSound;
    loadFailed_ = false;
    const int index = GetLanguage() + 1;
    using Kivo::Platform::g_fileSystem;
    request_ =
        g_fileSystem != nullptr ? g_fileSystem->Read(CaptionData::FileId, static_cast<u16>(index), ReadFlags) : nullptr;
    if (request_ == nullptr) {
        loadFailed_ = true;
        nn::diag::LogVerbose(1, "caption: caption data %u/%d cannot be requested", CaptionData::FileId, index);
    } else {
        request_->Setup(
            [this](unsigned long bytes) -> void* {
                Ov::Memory::Free(blob_);
                blob_ = Ov::Memory::Allocate(bytes, 16, Ov::Memory::MS_MENU, Source, 0);
                blobSize_ = blob_ != nullptr ? bytes : 0;
                return blob_;
            },
            [](void*, unsigned long) {}, Kivo::Platform::FormatZip);
    }
    sequenceNumber = CaptionData::SequenceFor(caption, Framework::GetSoundVoiceSetting() != 0);
    timeline.reset();
    movieNumber = 0;
    frame = 0;
    Framework::PushMenuFocus(Framework::CurrentFocusStack(), this);
}

// The request has ended (it is given back) or could not be made.
bool TextSeqCaption::LoadEnded() {
    if (request_ == nullptr) return true;
    if (!request_->IsFinished()) return false;
    if ((request_->state.load() & (Kivo::Platform::FileFailed | Kivo::Platform::FileCancelled)) != 0)
        loadFailed_ = true;
    request_->Release();
    request_ = nullptr;
    return true;
}

void TextSeqCaption::DataArrived() {
    if (loadFailed_ || blob_ == nullptr || !data.Open(static_cast<const u8*>(blob_), blobSize_, sequenceNumber)) {
        nn::diag::LogVerbose(1, "caption: sequence %d not played: %s", sequenceNumber,
                             loadFailed_ || blob_ == nullptr ? "no caption data" : data.Error().c_str());
        // Nothing to play: the caption closes at once.
        state = Stopping;
        return;
    }
    const bool layoutForm = data.UsesLayoutTimeline();
    const char* layoutName = layoutForm ? "mn_opmovie" : "mn_movie";
    const int layout = Framework::GetLayoutIdByName(layoutName);
    if (layout >= 0 && LoadLayout(layout, layoutForm ? 1 : 0)) {
        HideRootPanes(*this);
        auto layoutSink = std::make_unique<LayoutSink>(*this);
        std::vector<std::string> panes;
        if (layoutForm) panes = layoutSink->OpenCaptionGroup();
        sink = std::move(layoutSink);
        if (layoutForm) timeline = std::make_unique<LytTimeline>(data, *sink, std::move(panes));
    } else {
        nn::diag::LogVerbose(2, "caption: no layout %s; the captions go to the log", layoutName);
        sink = std::make_unique<LogSink>();
        if (layoutForm) timeline = std::make_unique<LytTimeline>(data, *sink, std::vector<std::string>{});
    }
    if (!layoutForm) timeline = std::make_unique<ObjTimeline>(data, *sink);
    timeline->Setup();
    movieNumber = data.MovieNumber();
    Title::PrepareMovie(space, Framework::MovieFileId, movieNumber);
    Title::StartMovie();
    nn::diag::LogVerbose(1, "caption: sequence %d with movie %u (%s form)", sequenceNumber, movieNumber,
                         data.UsesLayoutTimeline() ? "layout" : "window");
    state = Starting;
}

void TextSeqCaption::Skip() {
    state = Skipping;
    StartFade(0xFF000000u, SkipFadeFrames);
    Title::StopMovie(SkipAudioFadeMs);
}

void TextSeqCaption::Step() {
    switch (state) {
    case WaitSound:
        state = Loading;
        [[fallthrough]];
    case Loading:
        if (LoadEnded()) DataArrived();
        break;
    case Starting:
        timeline->Start();
        state = Playing;
        break;
    case Playing:
        timeline->Update(frame);
        break;
    case Stopping:
        if (!Title::IsMovieStopped() && Title::UpdateMovie() != Title::MovieNone) break;
        Finish();
        break;
    default:
        break;
    }
}

void TextSeqCaption::Finish() {
    state = Closed;
    StartFade(0, SkipFadeFrames);
    Framework::RemoveModalWindow(Framework::g_menuSystem.modal, this);
    Framework::RemoveFromWindowStack(Framework::g_menuSystem.modal, this, false);
    Framework::PopMenuFocus(Framework::CurrentFocusStack(), this);
    MenuWindow::SetEnable(this, false);
    flags |= Flags::ClosedForGood;
    if ((flags & Flags::Open) == 0) (void)MenuWindow::RemoveClosedChildren(this);
    nn::diag::LogVerbose(1, "caption: sequence %d closed", sequenceNumber);
}

void TextSeqCaption::FrameStep() {
    if (state >= Playing && state <= Stopping) {
        const int status = Title::UpdateMovie();
        frame = static_cast<i32>(Title::GetMoviePosition() * 6 / 100);
        // Without a playing movie (none could be opened) the sequence ends as at the movie's end.
        if (state == Playing && (status == Title::MovieAtEnd || status == Title::MovieNone)) {
            HideRootPanes(*this);
            state = Stopping;
            Title::StopMovie(0);
        } else if (state == Skipping && Kivo::Graphics::GetScreenFadeState(FadeChannel) == 1) {
            state = Stopping;
            Title::StopMovie(0);
        }
    }
    Step();
}

void TextSeqCaption::OnInput(const Framework::MenuInputState& input) {
    if (state != Playing) return;
    if (attract != 0) {
        const bool press =
            (input.trigger & (Framework::MenuButton::Decide | Framework::MenuButton::Cancel)) != 0 ||
            (input.pointer.trigger & (Framework::PointerButton::Left | Framework::PointerButton::Right)) != 0;
        if (press || LaunchPending()) Skip();
        return;
    }
    RequestPointerShape(PauseNavigationRow, 0);
    if (pauseWindow != nullptr) pauseWindow->HandleInput(input);
}

u64 TextSeqCaption::Procedure(const WindowMsg& msg) {
    switch (msg.id) {
    case Id::Create:
        OnCreate();
        break;
    case Id::Update:
        // The host decoder presents on this thread: the movie steps with the frame.
        FrameStep();
        break;
    case Id::Destroy:
        pauseWindow = nullptr;
        break;
    case Id::Input: {
        const auto* input = static_cast<const Framework::MenuInputState*>(inputContext[1]);
        OnInput(input != nullptr ? *input : *Framework::GetMenuInputState());
        break;
    }
    default:
        break;
    }
    return 0;
}

} // namespace Kivo::Application::TextSeq

namespace Kivo::Application::Title {

void OpenCaption(u32 space, i16 caption, bool runQueuedCallbackAtEnd) {
    if (TextSeq::TextSeqCaption::Get() != nullptr) return;
    TextSeq::TextSeqCaption* w = TextSeq::TextSeqCaption::Create();
    if (w == nullptr) return;
    TextSeq::g_caption = w;
    w->flags |= Framework::MenuWindowFlags::StopWhenClosed;
    w->SetActive(true);
    w->stateFlags &= u8(~Framework::MenuWindowState::Parked);
    Framework::MenuLayerRoot* root = Framework::GetMenuRootWindow(0);
    Framework::MenuWindow::Open(root != nullptr ? root->root : nullptr, w, nullptr);
    w->runQueuedCallbackAtEnd = runQueuedCallbackAtEnd ? 1 : 0;
    w->Reset(space, caption);
    w->attract = 0;
    w->secondState = 0;
    TextSeq::g_captionBusy = 1;
}

void MarkCaptionDemo() {
    if (TextSeq::TextSeqCaption* w = TextSeq::TextSeqCaption::Get()) w->attract = 1;
}

} // namespace Kivo::Application::Title
