// The encyclopedia's song page: the unlocked songs (list 6) with their numbers, new and playing
// marks; a chosen song's stream replaces the encyclopedia's music after a short wait and can be
// paused, resumed and restarted. Leaving after a song puts the encyclopedia's music back.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "kivo/application/encyclopedia/HRCommon.h"
#include "kivo/application/encyclopedia/MasterControl.h"
#include "kivo/application/encyclopedia/PageHelpers.h"
#include "kivo/application/menu/MenuCommand.h"
#include "kivo/application/menu/MenuHelp.h"
#include "kivo/application/menu/MenuIconNames.h"
#include "kivo/application/menu/MenuNavigation.h"
#include "kivo/application/menu/MenuPointer.h"
#include "kivo/application/menu/MenuPaneLookup.h"
#include "kivo/application/text/TextLanguage.h"
#include "kivo/framework/MenuContextMenu.h"
#include "kivo/framework/MenuDrawObject.h"
#include "kivo/framework/MenuDrawObjectText.h"
#include "kivo/framework/MenuInputState.h"
#include "kivo/framework/MenuLayer.h"
#include "kivo/framework/MenuListTable.h"
#include "kivo/framework/SoundEffects.h"
#include "kivo/framework/SoundStream.h"
#include "nn/diag/Log.h"
#include "ov/graphics/Texture.h"

namespace Kivo::Application::HadrelReport {

namespace {

const HRCommon::EntryList* Songs() {
    const HRCommon* shared = HRCommon::Get();
    return shared != nullptr ? shared->List(6) : nullptr;
}

int SongId(int row) {
    const HRCommon::EntryList* l = Songs();
    return l != nullptr && row >= 0 && row < l->count ? l->ids[row] : 0;
}

const u8* SongRow(int row) {
    const HRCommon* shared = HRCommon::Get();
    const int id = SongId(row);
    return shared != nullptr && id != 0 ? shared->EntryRow(6, id) : nullptr;
}

const char* SongText(int row, u32 at) {
    const HRCommon* shared = HRCommon::Get();
    const int id = SongId(row);
    const char* t = shared != nullptr && id != 0 ? shared->GetEntryArticleText(6, id, at) : nullptr;
    return t != nullptr ? t : "";
}

bool SongSeen(int row) {
    const int id = SongId(row);
    return id != 0 && HRCommon::ProgressBit(static_cast<u32>(HRCommon::SeenBitBase(6) + id - 1));
}

void SetAlpha(MenuDrawObject* o, int alpha) {
    if (o != nullptr && !o->IsDummy()) o->SetAlpha(static_cast<u8>(std::clamp(alpha, 0, 255)));
}

// The paused voice is let go (resumed) before another stream replaces it.
void ResumeMusic();

void PauseMusic() {
    if (Framework::SoundStream* s = Framework::GetSoundStream(0)) {
        s->Lock();
        s->Pause(0);
        s->Unlock();
    }
}

void ResumeMusic() {
    if (Framework::SoundStream* s = Framework::GetSoundStream(0)) {
        s->Lock();
        s->Resume(0);
        s->Unlock();
    }
}

constexpr u32 ListPane = 0x878ACEC5u, RowTitlePane = 0x19EE5B66u, RowNumberPane = 0x1F7CFCEAu,
              RowPlayingPane = 0xEF47CA95u, RowNewPane = 0x6EE96BF0u, TitlePane = 0x1E839F7Fu, IdlePane = 0x9F2D3E1Au,
              IndicatorPane = 0x92D786FDu, PlayingPane = 0x04451F37u, CompletionPane = 0x5B2BDEEFu,
              ResumePane = 0xB10CD957u, PausePane = 0xB8BA957Cu, PicturePane = 0x9E91FF84u;
// The resume and pause buttons' name plates: where they stand and the menu texts they carry.
constexpr u32 ResumePlateAnchor = 0xA4EEB2B8u, PausePlateAnchor = 0x3451AF29u;
constexpr i32 ResumePlateText = 7486, PausePlateText = 7487;
constexpr i32 StreamStarted = 5, StreamIdle = 0;

} // namespace

int DivaMenu::SongCue(int row) {
    const u8* r = SongRow(row);
    return r != nullptr ? (r[6] | r[7] << 8) : -1;
}

int DivaMenu::SongNumber(int row) {
    const u8* r = SongRow(row);
    return r != nullptr ? (r[8] | r[9] << 8) : -1;
}

void DivaMenu::FormatCompletion(int count, int total, char* out, int size) {
    // No songs at all show 0.00 rather than a division by zero.
    const f32 rate = total > 0 ? static_cast<f32>(count) * 100.0f / static_cast<f32>(total) : 0.0f;
    std::snprintf(out, static_cast<size_t>(size), "%4.2f", rate);
}

u64 DivaMenu::Procedure(const WindowMsg& msg) {
    switch (msg.id) {
    case Id::Create:
        LoadEntry(this, 4, "song page");
        list = Find(this, ListPane);
        if (Framework::MenuListTable* t = MakeInert(list)) t->topIndex = 0;
        title = Find(this, TitlePane);
        idlePanel = Find(this, IdlePane);
        indicator = Find(this, IndicatorPane);
        playingPanel = Find(this, PlayingPane);
        completion = Find(this, CompletionPane);
        resumeButton = Find(this, ResumePane);
        pauseButton = Find(this, PausePane);
        pictureObject = Find(this, PicturePane);
        SetShown(pictureObject, false);
        SetShown(indicator, false);
        SetShown(playingPanel, false);
        resumeButton->SetDecideCallback(
            [](unsigned long o, unsigned long) { reinterpret_cast<DivaMenu*>(o)->OnResumeButton(); }, this, 0);
        pauseButton->SetDecideCallback(
            [](unsigned long o, unsigned long) { reinterpret_cast<DivaMenu*>(o)->OnPauseButton(); }, this, 0);
        plates.Destroy();
        (void)plates.Add(resumeButton, Find(this, ResumePlateAnchor), ResumePlateText);
        (void)plates.Add(pauseButton, Find(this, PausePlateAnchor), PausePlateText);
        // The buttons answer the pointer through the layout.
        flags |= Flags::CursorOwned | Flags::LayoutPointer;
        break;
    case Id::Update:
        Step();
        plates.Step();
        break;
    case Id::Destroy:
        plates.Destroy();
        break;
    case Id::OpenStarted:
        flags |= Flags::Active;
        MenuWindow::SetInputEnable(this, true);
        SetPlayState(0);
        break;
    case Id::CloseStarted:
        DropContextMenu();
        SaveListPlace(list, savedCursor, savedTop);
        break;
    case Id::Input: {
        RequestPointerShape(17, 0);
        const Framework::MenuInputState& in = InputOf(this);
        if ((in.trigger & Framework::MenuButton::Cancel) != 0) {
            PlaySound(3);
            Back();
            break;
        }
        if (const ListStep step = FeedList(list, in, true); step.event != 0) OnListEvent(step.event, step.row);
        break;
    }
    case Id::ListEvent:
        OnListEvent(msg.param1, static_cast<i64>(msg.param2));
        break;
    case CommandMsg: {
        const u32 command = static_cast<u32>(msg.param1);
        if (command == 39) {
            PlaySound(3);
            Back();
        } else if (command == 38) {
            ShowContextMenu();
        }
        break;
    }
    default:
        break;
    }
    return 0;
}

void DivaMenu::OnListEvent(u64 event, i64 row) {
    switch (event) {
    case Framework::ListEvent::CursorMoved:
        if (row < 0) {
            MenuHelp::Close();
            SendMaster(23, Signed(-1));
        } else {
            MenuHelp::SetText(this, 0, SongText(static_cast<int>(row), 24), 255, true);
            SendMaster(23, Signed(SongNumber(static_cast<int>(row))));
        }
        selection = static_cast<i32>(row);
        break;
    case Framework::ListEvent::Decide:
        if (row >= 0) Play(static_cast<int>(row));
        break;
    case Framework::ListEvent::Cancel:
        if (playing != 0) Pause();
        break;
    default:
        break;
    }
}

void DivaMenu::Open(bool pictureOn) {
    auto* l = dynamic_cast<MenuListDrawObject*>(list);
    const int visible = l != nullptr ? std::max(1, l->GetItemCount()) : 1;
    selection = std::clamp(savedCursor, savedTop, savedTop + visible);
    currentCue = playingIndex = -1;
    playing = 0;
    startCountdown = -1;
    releaseCountdown = -1;
    pulse = idleAlpha = idleFadeStep = 0;
    state = 1;
    Framework::SetDrawObjectText(title, "");
    HRCommon* shared = HRCommon::Get();
    if (shared != nullptr) shared->BuildEntryList(6);
    const HRCommon::EntryList* songs = Songs();
    const int n = songs != nullptr ? songs->count : 0;
    if (n > 0) selection = std::min(selection, n - 1);
    if (Framework::MenuListTable* t = TableOf(list)) {
        t->SetItemCount(n);
        if (n > 0) (void)t->SetCursor(selection, true);
        t->flags |= Framework::ListFlag::ScrolledThisFrame;
    }
    if (l != nullptr) l->SetVisibleItemCount(1, static_cast<u32>(std::min(n, l->GetItemCount())));
    for (int i = 0; i < n && l != nullptr && i < l->GetItemCount(); ++i)
        FillRow(i);
    SendMaster(23, Signed(n > 0 ? SongId(selection) : -1));
    if (n > 0) MenuHelp::SetText(this, 0, SongText(selection, 24), 255, true);
    pictureEnabled = pictureOn ? 1 : 0;
    pictureAlpha = 0;
    pictureBlock = nullptr;
    SetShown(pictureObject, false);
    SetShown(resumeButton, false);
    SetShown(pauseButton, false);
    ShowPlaying(false);
    SendMaster(26, PointerMode() ? 0 : 2);
    SendMaster(27, 10038);
    char text[16];
    FormatCompletion(n, songs != nullptr ? songs->total : 0, text, sizeof text);
    Framework::SetDrawObjectText(completion, text);
    if (Framework::MenuListTable* t = TableOf(list))
        if (t->itemCount > 0) t->SyncScroll(savedTop, std::clamp(selection, 0, t->itemCount - 1), true);
    nn::diag::LogVerbose(0, "kivo: encyclopedia: the song page lists %d songs (%s %%)", n, text);
}

void DivaMenu::FillRow(int row) {
    Framework::SetDrawObjectText(ItemChild(this, list, row, RowTitlePane), SongText(row, 8));
    SetShown(ItemChild(this, list, row, RowNewPane), SongId(row) != 0 && !SongSeen(row));
    SetShown(ItemChild(this, list, row, RowPlayingPane), row == playingIndex);
    char number[12];
    std::snprintf(number, sizeof number, "%d", std::max(0, SongNumber(row)));
    Framework::SetDrawObjectText(ItemChild(this, list, row, RowNumberPane), number);
}

void DivaMenu::ShowPlaying(bool shown) {
    SetShown(indicator, shown);
    SetShown(playingPanel, shown);
    SetShown(idlePanel, !shown);
}

void DivaMenu::Play(int row) {
    const int id = SongId(row);
    if (id == 0) return;
    Framework::SetDrawObjectText(title, SongText(row, 8));
    HRCommon::SetProgressBit(static_cast<u32>(HRCommon::SeenBitBase(6) + id - 1));
    if (const HRCommon* shared = HRCommon::Get()) (void)shared->RunFlagScript(6, Songs()->rows[row]);
    ShowPlaying(true);
    SendMaster(27, 10023);
    const int cue = SongCue(row);
    if (state == 4) {
        if (cue == currentCue) {
            // The same song again: it resumes after the wait.
            startCountdown = StartFrames;
            releaseCountdown = -1;
            playing = 1;
            nn::diag::LogVerbose(0, "kivo: encyclopedia: the song page resumes song %d", id);
            return;
        }
        ResumeMusic();
    }
    const int previous = playingIndex;
    playingIndex = row;
    startCountdown = StartFrames;
    releaseCountdown = -1;
    playing = 1;
    SetPlayState(1);
    pulse = 0;
    currentCue = cue;
    Framework::StopStream(0, 0);
    FillRow(row);
    if (previous >= 0 && previous != row) FillRow(previous);
    nn::diag::LogVerbose(0, "kivo: encyclopedia: the song page plays song %d (cue %d)", id, cue);
}

void DivaMenu::Pause() {
    if (playingIndex >= 0)
        nn::diag::LogVerbose(0, "kivo: encyclopedia: the song page pauses song %d", SongId(playingIndex));
    playing = 0;
    SetPlayState(4);
    PauseMusic();
    ShowPlaying(false);
    idleAlpha = 255;
    idleFadeStep = 0;
    SetAlpha(idlePanel, idleAlpha);
    SendMaster(27, 10038);
}

void DivaMenu::PlayCurrent() {
    const HRCommon::EntryList* songs = Songs();
    for (int i = 0; songs != nullptr && i < songs->count; ++i)
        if (SongCue(i) == currentCue) {
            Play(i);
            return;
        }
}

void DivaMenu::OnResumeButton() {
    if (playingIndex == -1) return;
    ShowPlaying(true);
    Framework::SetDrawObjectText(title, SongText(playingIndex, 8));
    if (state == 3) {
        // While it plays, resume starts the song again.
        playing = 1;
        SetPlayState(1);
        startCountdown = StartFrames;
        releaseCountdown = -1;
        pulse = 0;
        currentCue = SongCue(playingIndex);
        Framework::StopStream(0, 0);
    } else if (state == 4 && currentCue == SongCue(playingIndex)) {
        startCountdown = StartFrames;
        releaseCountdown = -1;
        playing = 1;
        nn::diag::LogVerbose(0, "kivo: encyclopedia: the song page resumes song %d", SongId(playingIndex));
    }
}

void DivaMenu::OnPauseButton() {
    if (playing != 0) Pause();
}

void DivaMenu::OnSongEnded() {
    playing = 0;
    startCountdown = -1;
    Framework::SetDrawObjectText(title, "");
    ShowPlaying(false);
    idleAlpha = 255;
    SetAlpha(idlePanel, idleAlpha);
    SendMaster(27, 10038);
    releaseCountdown = ReleaseFrames;
}

void DivaMenu::SetPlayState(int s) {
    state = s;
    if (s == 2) {
        SetShown(resumeButton, true);
        SetShown(pauseButton, true);
    } else if (s == 0 || s == 4 || s == 5) {
        SetShown(resumeButton, !(PointerMode() && s != 4));
        SetShown(pauseButton, false);
    }
}

void DivaMenu::Step() {
    if (playing != 0) {
        pulse = (pulse + 1) % 64;
        SetAlpha(indicator, static_cast<int>((std::sin(static_cast<f32>(pulse) * 0.0997331f) * 0.5f + 0.5f) * 255.0f));
        const i32 stream = Framework::GetStreamState(0);
        switch (state) {
        case 1:
            if (startCountdown > 0 && --startCountdown == 0) {
                Framework::PlayStreamSound(0, currentCue, 0, false);
                SetPlayState(2);
            }
            break;
        case 2:
            if (stream == StreamStarted) SetPlayState(3);
            break;
        case 3:
            if (stream == StreamIdle) OnSongEnded();
            break;
        case 4:
            if (startCountdown > 0 && --startCountdown == 0) {
                ResumeMusic();
                SetPlayState(2);
            }
            break;
        default:
            break;
        }
    } else if (idleFadeStep != 0) {
        idleAlpha = std::max(0, idleAlpha + idleFadeStep);
        SetAlpha(idlePanel, idleAlpha);
    }
    if (releaseCountdown >= 0) {
        if (releaseCountdown-- == 0) {
            const int previous = playingIndex;
            currentCue = playingIndex = -1;
            playing = 0;
            idleFadeStep = -4;
            SetPlayState(5);
            if (previous >= 0) FillRow(previous);
        }
    }
    StepPicture();
}

DivaMenu::~DivaMenu() {
    picture.Release();
}

void DivaMenu::StepPicture() {
    HRCommon* shared = HRCommon::Get();
    if (pictureEnabled == 0 || shared == nullptr || pictureObject == nullptr || pictureObject->IsDummy()) return;
    Platform::CacheSlot& slot = shared->cacheSlots[0];
    void* block = slot.Request(static_cast<u16>(PictureFile + std::clamp(GetLanguage(), 0, 7)), PictureIndex, 1);
    if (block == nullptr) return;
    if (pictureAlpha == 0 && block != pictureBlock) {
        pictureBlock = block;
        const u32 capacity = slot.CapacityOf(block);
        u32 offset = 0;
        if (capacity >= 16) std::memcpy(&offset, static_cast<const u8*>(block) + 12, 4);
        picture.Release();
        if (offset < capacity &&
            picture.SetData(static_cast<u8*>(block) + offset, capacity - offset, "hr_song_picture", GetLanguage())) {
            if (Ov::Graphics::Texture* t = picture.BackEndTexture())
                Framework::MenuImageDrawObject::SetTextureSlot(pictureObject->pane, t->GetInstanceId(), 0);
            nn::diag::LogVerbose(0, "kivo: encyclopedia: the song page's picture is in (%u x %u)", picture.GetWidth(),
                                 picture.GetHeight());
        } else {
            nn::diag::LogVerbose(0, "kivo: encyclopedia: the song page's picture file holds no picture");
        }
    }
    if (picture.GetWidth() == 0) return;
    pictureAlpha = pictureAlpha + 8 > 246 ? 255 : pictureAlpha + 8;
    SetShown(pictureObject, true);
    SetAlpha(pictureObject, pictureAlpha);
}

int DivaMenu::BuildContextItems() {
    items.clear();
    if (state == 4 && selection != -1)
        items.push_back(SongCue(selection) == currentCue ? CommandItem(422, 422) : CommandItem(420, 420));
    if (state == 3) {
        if (selection != -1) items.push_back(CommandItem(420, 420));
        items.push_back(CommandItem(421, 421));
    }
    if (state == 1 && selection != -1) items.push_back(CommandItem(420, 420));
    items.push_back(CommandItem(BackItem, BackItem));
    return static_cast<int>(items.size());
}

void DivaMenu::ShowContextMenu() {
    (void)BuildContextItems();
    (void)PopupAtPointer(static_cast<int>(items.size()), [this](i16 value) { OnContextItem(value); });
}

void DivaMenu::OnContextItem(i16 value) {
    switch (value) {
    case BackItem:
        Back();
        break;
    case 420:
    case 422:
        if (selection != -1) Play(selection);
        break;
    case 421:
        Pause();
        break;
    default:
        break;
    }
}

void DivaMenu::Back() {
    if (currentCue != -1 || state == 5) {
        if (state == 4) ResumeMusic();
        Framework::PlayStreamSound(0, 23, 0, true);
    }
    MenuHelp::Close();
    SendMaster(26, 0);
    SendMaster(17);
}

} // namespace Kivo::Application::HadrelReport
