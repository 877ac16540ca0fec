// The scene commands of event scripts: waits, the event end, screen fades and scene presets;
// the speech channels; actor movement.
#include <cstdlib>
#include <cstring>

#include "kivo/application/background/BgManager.h"
#include "kivo/application/event/MapActivation.h"
#include "kivo/application/event/SceneTransition.h"
#include "kivo/application/battle/Battle.h"
#include "kivo/application/battle/UNIT.h"
#include "kivo/application/event/ActorSpeech.h"
#include "kivo/application/event/EventProgress.h"
#include "kivo/application/event/EventSystem.h"
#include "kivo/framework/SoundStream.h"
#include "kivo/framework/SoundEffects.h"
#include "kivo/application/event/EventSoundSlots.h"
#include "kivo/application/event/EventSound.h"
#include "kivo/application/event/EventActorTable.h"
#include "kivo/application/event/EventCamera.h"
#include "kivo/application/event/SceneCommandRows.h"
#include "kivo/application/event/SceneCommands.h"
#include "kivo/application/event/ScriptCommand.h"
#include "kivo/application/event/ScriptCommandNames.h"
#include "kivo/application/event/ScriptInterpreter.h"
#include "kivo/application/event/ScriptMachine.h"
#include "kivo/application/core/SystemSaveData.h"
#include "kivo/application/event/StoryProgress.h"
#include "kivo/application/menu/MenuBlockFlags.h"
#include "kivo/application/menu/MenuConfirmWindow.h"
#include "kivo/application/battle/MapSwitches.h"
#include "kivo/graphics/ScreenFade.h"
#include "nn/diag/Log.h"

namespace Kivo::Application {

SceneBgBlend g_sceneBgBlend;
u8 g_sceneFlag = 0;

void StepSceneBgBlend() {
    SceneBgBlend& b = g_sceneBgBlend;
    b.level += b.step;
    if (b.level < 0.0f || b.level > 1.0f) {
        b.level = b.level < 0.0f ? 0.0f : 1.0f;
        b.step = 0.0f;
    }
}

namespace {

using namespace SceneCommandRows;
constexpr int EventFadeChannel = 4;

template <class T> T& Work(u8* work) {
    static_assert(sizeof(T) <= 16);
    return *reinterpret_cast<T*>(work);
}

// The wait counter: done once the count taken is 0 or less; skipping ends it at once.
bool CountDown(ScriptThread* caller, ScriptThread* target, u8* work) {
    i32& count = Work<i32>(work);
    if (Skipping(caller, target)) count = 0;
    const i32 taken = count--;
    return taken > 0;
}

void WaitStart(ScriptThread* caller, ScriptThread* target, u8* work, Stack& s) {
    const i32 frames = s.PopInt();
    Work<i32>(work) = Skipping(caller, target) ? 0 : frames;
}

void EndEvent(ScriptThread*, ScriptThread*, u8*, Stack&) {
    GiveBackEventCamera();
    SetEventState(EventState::Ending);
}

void FadeTo(u32 colour, i32 frames) {
    if (frames > 0)
        Kivo::Graphics::SetScreenFade(EventFadeChannel, {colour, static_cast<u32>(frames), 128});
    else
        Kivo::Graphics::SetScreenFadeAtOnce(EventFadeChannel, colour, 128);
}

template <u32 Colour> void FadeCommand(ScriptThread* caller, ScriptThread* target, u8*, Stack& s) {
    const i32 frames = s.PopInt();
    FadeTo(Colour, Skipping(caller, target) ? 0 : frames);
}

void FadeToPercent(ScriptThread* caller, ScriptThread* target, u8*, Stack& s) {
    const i32 frames = s.PopInt();
    const i32 percent = s.PopInt();
    // Black at the percent of its alpha on the event's fade layer (slot 0).
    Kivo::Graphics::RequestScreenTint(1, static_cast<f32>(percent), Skipping(caller, target) ? 0 : frames, 0);
}

bool FadeRunning(ScriptThread*, ScriptThread*, u8*) {
    return Kivo::Graphics::GetScreenFadeState(EventFadeChannel) != 1;
}

template <int Sign> void BgBlendStart(ScriptThread* caller, ScriptThread* target, u8* work, Stack& s) {
    i32 f = s.PopInt();
    if (Skipping(caller, target)) f = 0;
    SceneBgBlend& b = g_sceneBgBlend;
    if (f > 0) {
        b.step = static_cast<f32>(Sign) / static_cast<f32>(f);
    } else {
        b.level = Sign > 0 ? 1.0f : 0.0f;
        b.step = 0.0f;
    }
    Work<i32>(work) = f;
    nn::diag::LogVerbose(1, "event: the map background's blend goes %s over %d frames", Sign > 0 ? "up" : "down", f);
}

template <u8 Value> void SceneFlag(ScriptThread*, ScriptThread*, u8*, Stack&) {
    g_sceneFlag = Value;
}

template <u8 Flag> void SpeechTiming(ScriptThread*, ScriptThread*, u8*, Stack&) {
    g_messageAdvanceOverride.flag = Flag;
    g_messageAdvanceOverride.value = 15;
}

// Speech channels.

template <int Ch> void SetTextMode(ScriptThread*, ScriptThread*, u8*, Stack& s) {
    ActorSpeech::Channel(Ch).textMode = static_cast<u8>(s.PopInt());
}

// Two values on the stack (one for the id, one for the flag) carry the trailing flag.
template <int Ch> void RegisterId(ScriptThread*, ScriptThread*, u8*, Stack& s) {
    const bool flag = s.count == 2 ? s.PopInt() != 0 : false;
    ActorSpeech::AddMessage(Ch, s.PopInt(), flag);
}

template <int Ch> void SetWindowParam(ScriptThread*, ScriptThread*, u8*, Stack& s) {
    const i32 second = s.PopInt();
    const i32 first = s.PopInt();
    ActorSpeech::Channel(Ch).windowParameter =
        static_cast<i32>((static_cast<u32>(first) & 0xFFFF) | ((static_cast<u32>(second) & 0xFFFF) << 16));
}

enum SpeechByte { VariantByte, StyleByte, OptionAByte, OptionBByte };
template <int Ch, SpeechByte B> void SetSpeechByte(ScriptThread*, ScriptThread*, u8*, Stack& s) {
    ActorSpeechChannel& c = ActorSpeech::Channel(Ch);
    const u8 v = static_cast<u8>(0x80 | (s.PopInt() & 0xFF));
    switch (B) {
    case VariantByte:
        c.variantOverride = v;
        break;
    case StyleByte:
        c.styleOverride = v;
        break;
    case OptionAByte:
        c.optionA = v;
        break;
    case OptionBByte:
        c.optionB = v;
        break;
    }
}

struct SpeechWaitRecord {
    u8 channel;
    u8 closeWhenRead;
    u8 active;
    u8 keep;
    u8 mode;
    u8 closing;
};

bool SpeechWait(ScriptThread*, ScriptThread*, u8* work) {
    SpeechWaitRecord& w = Work<SpeechWaitRecord>(work);
    if (w.active == 0) return false;
    ActorSpeechChannel& c = ActorSpeech::Channel(w.channel);
    if (w.mode == 1) return c.countPages != 0 && c.countPages >= c.pageTarget && c.pageTotal < c.pageTarget;
    if (c.state == 0 || c.state == 4 || c.state == 7) return false;
    if (w.closing != 0) return true;
    if (c.state != 3) return true;
    if (w.closeWhenRead == 0) return false;
    ActorSpeech::Close(w.channel, false, false);
    if (w.keep == 0) return false;
    w.closing = 1;
    return true;
}

void StartSpeechWait(u8* work, int channel, bool closeWhenRead, int mode) {
    Work<SpeechWaitRecord>(work) = SpeechWaitRecord{
        static_cast<u8>(channel), static_cast<u8>(closeWhenRead ? 1 : 0), 1, 1, static_cast<u8>(mode), 0};
}

// The speaker: an actor id, or with ByThread the actor of a thread of the running group.
template <bool ByThread> int Speaker(i32 value) {
    if (!ByThread) return g_eventActorTable.HandleOf(value);
    const ScriptThread* t = g_currentScriptGroup != nullptr ? g_currentScriptGroup->Thread(value) : nullptr;
    return t != nullptr ? t->actorHandle : -1;
}

template <int Ch, bool Wait, bool CloseWhenRead, bool ByThread>
void Speak(ScriptThread* caller, ScriptThread* target, u8* work, Stack& s) {
    const bool flag = s.count == 3 ? s.PopInt() != 0 : false;
    const i32 message = s.PopInt();
    const int speaker = Speaker<ByThread>(s.PopInt());
    ActorSpeech::Show(Ch, speaker, message, Skipping(caller, target), flag);
    if (Wait) StartSpeechWait(work, Ch, CloseWhenRead, 0);
}

template <int Ch> void WaitShownStart(ScriptThread*, ScriptThread*, u8* work, Stack&) {
    StartSpeechWait(work, Ch, false, 0);
}

template <int Ch> void AdvanceStart(ScriptThread*, ScriptThread*, u8* work, Stack&) {
    ++ActorSpeech::Channel(Ch).pageTarget;
    StartSpeechWait(work, Ch, false, 1);
}

void CloseAllStart(ScriptThread*, ScriptThread*, u8*, Stack&) {
    ActorSpeech::CloseBoth();
}
bool CloseAllPoll(ScriptThread*, ScriptThread*, u8*) {
    return ActorSpeech::Channel(0).state != 0 || ActorSpeech::Channel(1).state != 0;
}

template <int Ch> void CloseStart(ScriptThread*, ScriptThread*, u8*, Stack&) {
    ActorSpeech::Close(Ch, false, false);
}
template <int Ch> bool ClosePoll(ScriptThread*, ScriptThread*, u8*) {
    const u8 st = ActorSpeech::Channel(Ch).state;
    return st != 0 && st != 4 && st != 7;
}

// The int forms of the speech commands convert the top values to ints in place first, so
// that a float argument reads as its truncated int.
template <int N> void ConvertTopToInts(Stack& s) {
    i32 v[N];
    const int n = s.count < N ? s.count : N;
    for (int i = 0; i < n; ++i)
        v[i] = s.PopInt();
    for (int i = n - 1; i >= 0; --i)
        s.PushInt(v[i]);
}
template <int N, void (*Base)(ScriptThread*, ScriptThread*, u8*, Stack&)>
void IntForm(ScriptThread* caller, ScriptThread* target, u8* work, Stack& s) {
    ConvertTopToInts<N>(s);
    Base(caller, target, work, s);
}

bool SpeechClosedPoll(ScriptThread*, ScriptThread*, u8*) {
    return !ActorSpeech::AreBothClosed();
}

void SetPlainMode(ScriptThread*, ScriptThread*, u8*, Stack& s) {
    const u8 v = static_cast<u8>(s.PopInt());
    ActorSpeech::Channel(0).plainMode = v;
    ActorSpeech::Channel(1).plainMode = v;
}

u8 SystemOption(int index) {
    return g_systemSaveData != nullptr ? g_systemSaveData->options.bytes[index] : 0;
}

void GetVoiceSettingInto(ScriptThread* caller, ScriptThread*, u8*, Stack& s) {
    // An empty stack gives address 0: offset 0 of data space 0.
    const i32 address = s.PopInt();
    if (caller == nullptr || caller->groupNumber >= ScriptGroupCount) return;
    if (u8* at = ScriptResolveVariableAddress(g_scriptGroups[caller->groupNumber], *caller, address, 4)) {
        const i32 v = SystemOption(SYSTEM_OPTION_DATA::VoiceSetting);
        std::memcpy(at, &v, 4);
    }
}

void IsVoiceWaitOn(ScriptThread* caller, ScriptThread*, u8*, Stack&) {
    if (caller != nullptr) ScriptSetCommandResult(*caller, SystemOption(SYSTEM_OPTION_DATA::VoiceOption) != 0 ? 1 : 0);
}

// Music and sound effects: frames become milliseconds; skipping keeps what plays.

template <bool Always> void PlayMusicCommand(ScriptThread* caller, ScriptThread* target, u8*, Stack& s) {
    const i32 volume = s.PopInt();
    const i32 cue = s.PopInt();
    EventSound::PlayMusic(cue, volume, !Always && Skipping(caller, target), false);
    nn::diag::LogVerbose(1, "event: music %d plays at %d%%%s", cue, volume,
                         !Always && Skipping(caller, target) ? " (kept while skipping)" : "");
}

void StopMusicCommand(ScriptThread* caller, ScriptThread* target, u8*, Stack& s) {
    const i32 given = s.PopInt();
    const i32 frames = Skipping(caller, target) ? 0 : given;
    EventSound::StopMusic(FramesToMilliseconds(frames), frames > 0 ? frames : 0);
}

bool WaitMusicPoll(ScriptThread*, ScriptThread*, u8*) {
    const i32 state = Kivo::Framework::GetStreamState(0);
    return (state != 0 && state != 6) || g_eventSoundTable.music.fadeFrames != 0;
}

template <bool Fade> void PlaySeCommand(ScriptThread* caller, ScriptThread* target, u8*, Stack& s) {
    const i32 frames = Fade ? s.PopInt() : 0;
    const i32 id = s.PopInt();
    if (!Skipping(caller, target))
        (void)Kivo::Framework::PlaySe(id, static_cast<i32>(FramesToMilliseconds(frames)), true, 1.0f);
}

// 187-191: the stage's sound banks by their place in the step's bank list.
template <bool Fade, bool Keep> void PlayBankSoundCommand(ScriptThread* caller, ScriptThread* target, u8*, Stack& s) {
    const i32 frames = Fade ? s.PopInt() : 0;
    const i32 index = s.PopInt();
    (void)EventSound::PlayBankSound(index, frames, Keep, Skipping(caller, target));
}

void StopBankSoundsCommand(ScriptThread* caller, ScriptThread* target, u8*, Stack& s) {
    const i32 frames = s.PopInt();
    const i32 bank = s.PopInt();
    StopBank(bank, Skipping(caller, target) ? 0 : frames);
}

// Music and voice streams by cue or by the step's lists. The voice waits depend on the voice
// options: A without the voice-wait option, else B with the voice setting on and C with it off.

i32 VoiceOptionWait(i32 a, i32 b, i32 c) {
    if (SystemOption(SYSTEM_OPTION_DATA::VoiceOption) == 0) return a;
    return SystemOption(SYSTEM_OPTION_DATA::VoiceSetting) != 0 ? b : c;
}

// The three frame counts are given only with exactly five values on the stack.
i32 PopVoiceWait(Stack& s) {
    if (s.count != 5) return 0;
    const i32 a = s.PopInt();
    const i32 b = s.PopInt();
    const i32 c = s.PopInt();
    return VoiceOptionWait(a, b, c);
}

void PlayMusicFlagged(ScriptThread* caller, ScriptThread* target, u8*, Stack& s) {
    const i32 volume = s.PopInt();
    const i32 cue = s.PopInt();
    EventSound::PlayMusic(cue, volume, Skipping(caller, target), true);
}

template <bool FromList> void PlayVoiceWaitStart(ScriptThread* caller, ScriptThread* target, u8* work, Stack& s) {
    const i32 wait = PopVoiceWait(s);
    const i32 volume = s.PopInt();
    const i32 which = s.PopInt();
    const bool skipping = Skipping(caller, target);
    if (FromList)
        EventSound::PlayVoiceFromList(which, volume, skipping, false);
    else
        EventSound::PlayVoice(which, volume, skipping, false);
    Work<i32>(work) = skipping ? 0 : wait;
}

void StopVoiceCommand(ScriptThread* caller, ScriptThread* target, u8*, Stack& s) {
    const i32 frames = s.PopInt();
    EventSound::StopVoice(Skipping(caller, target) ? 0 : frames);
}

// 300 keeps what plays while skipping, 301 always starts, 302 is 300 with the music flag.
template <bool Always, bool Flag>
void PlayMusicFromListCommand(ScriptThread* caller, ScriptThread* target, u8*, Stack& s) {
    const i32 volume = s.PopInt();
    const i32 index = s.PopInt();
    EventSound::PlayMusicFromList(index, volume, !Always && Skipping(caller, target), Flag);
    nn::diag::LogVerbose(1, "event: music from list entry %d (cue %d) at %d%%", index,
                         EventSound::StepListCue(4, index), volume);
}

void SetMusicVolumeCommand(ScriptThread*, ScriptThread*, u8*, Stack& s) {
    const i32 frames = s.PopInt();
    const i32 volume = s.PopInt();
    EventSound::FadeMusicVolume(frames, static_cast<f32>(volume) * 0.01f);
    nn::diag::LogVerbose(1, "event: music volume to %d%% over %d frames", volume, frames);
}

void WaitForVoiceOptionsStart(ScriptThread* caller, ScriptThread* target, u8* work, Stack& s) {
    const i32 a = s.PopInt();
    const i32 b = s.PopInt();
    const i32 c = s.PopInt();
    Work<i32>(work) = Skipping(caller, target) ? 0 : VoiceOptionWait(a, b, c);
}

void PlayVoiceBySettingCommand(ScriptThread* caller, ScriptThread* target, u8*, Stack& s) {
    const i32 volume = s.PopInt();
    const i32 indexOn = s.PopInt();
    const i32 indexOff = s.PopInt();
    EventSound::PlayVoiceFromListBySetting(indexOff, indexOn, volume, Skipping(caller, target), false);
    nn::diag::LogVerbose(1, "event: voice by the setting: entry %d of list 5 or %d of list 6 at %d%%", indexOff,
                         indexOn, volume);
}

void SetBus4VolumeCommand(ScriptThread*, ScriptThread*, u8*, Stack& s) {
    const i32 frames = s.PopInt();
    const i32 volume = s.PopInt();
    EventSound::SetBusVolume(4, frames, static_cast<f32>(volume) * 0.01f);
    nn::diag::LogVerbose(1, "event: bus 4 to %d%% over %d frames", volume, frames);
}

// Map markers: the map background's eight marker entries, size 4.

void PlaceMapMarker(ScriptThread*, ScriptThread*, u8*, Stack& s) {
    const f32 lift = s.PopFloat();
    const i32 flag = s.PopInt();
    const f32 y = s.PopFloat();
    const f32 x = s.PopFloat();
    BgManager::AddBgMarker(flag != 0 ? 1 : 0, 4, x, y, lift);
    nn::diag::LogVerbose(1, "event: map marker on (%g, %g), lift %g%s", x, y, lift, flag != 0 ? ", turned" : "");
}

void ClearMapMarkers(ScriptThread*, ScriptThread*, u8*, Stack&) {
    for (BgMarker& m : g_bgLoadState.markers)
        m.used = 0;
}

// 229-231: the scene clear of the old map, and the change to the pending step's map.

template <bool ClearAll> void SceneFadeStart(ScriptThread* caller, ScriptThread* target, u8*, Stack&) {
    g_eventActorTable.StartSceneFade(ClearAll, Skipping(caller, target));
}

bool SceneFadePoll(ScriptThread*, ScriptThread*, u8*) {
    return !g_eventActorTable.IsSceneFadeDone();
}

void ChangeSceneMapStart(ScriptThread*, ScriptThread*, u8*, Stack&) {
    BeginStageChange();
}

bool ChangeSceneMapPoll(ScriptThread*, ScriptThread*, u8*) {
    return !PollStageChange();
}

// 232-234: the map's animation groups by the index table; 237/238: the cell colour table.

void PlayMapAnimationCommand(ScriptThread*, ScriptThread*, u8*, Stack& s) {
    const i32 index = s.PopInt();
    // A part a switch of the map moves is moved by its switch: the flag is written and the map's
    // switches show their states.
    if (const int sw = FindMapSwitchOfAnimation(index); sw >= 0) {
        const SwitchRow row = GetSwitchRow(sw);
        WriteSwitchFlag(row, 1);
        nn::diag::LogVerbose(1, "event: the map's switch %d is written on (variable %u)", sw, unsigned(row.flag()));
        RefreshSwitchAnimations(false);
    } else {
        PlayMapAnimationForward(index);
    }
    nn::diag::LogVerbose(1, "event: map animation %d plays forwards (state %d)", index, GetMapAnimationState(index));
}

void PlayMapAnimationReverseCommand(ScriptThread*, ScriptThread*, u8*, Stack& s) {
    const i32 index = s.PopInt();
    PlayMapAnimationBackward(index);
    nn::diag::LogVerbose(1, "event: map animation %d plays backwards (state %d)", index, GetMapAnimationState(index));
}

struct MapAnimationWait {
    i32 index;
    i32 running;
};

void WaitMapAnimationStart(ScriptThread*, ScriptThread*, u8* work, Stack& s) {
    Work<MapAnimationWait>(work) = {s.PopInt(), 1};
}

bool WaitMapAnimationPoll(ScriptThread*, ScriptThread*, u8* work) {
    MapAnimationWait& w = Work<MapAnimationWait>(work);
    const int state = GetMapAnimationState(w.index);
    if (state != 3 && state != 4) return true;
    w.running = 0;
    nn::diag::LogVerbose(1, "event: map animation %d has ended (state %d)", w.index, state);
    return false;
}

void CopyCellColourCommand(ScriptThread*, ScriptThread*, u8*, Stack& s) {
    const i32 sourceY = s.PopInt();
    const i32 sourceX = s.PopInt();
    const i32 targetY = s.PopInt();
    const i32 targetX = s.PopInt();
    auto inside = [](i32 v) { return v >= 0 && v < MapCellGrid; };
    if (!inside(sourceX) || !inside(sourceY) || !inside(targetX) || !inside(targetY)) return;
    g_cellColourTable[targetY][targetX] = g_cellColourTable[sourceY][sourceX];
    nn::diag::LogVerbose(1, "event: cell (%d, %d) takes the colour %08X of cell (%d, %d)", targetX, targetY,
                         g_cellColourTable[targetY][targetX], sourceX, sourceY);
}

void RebuildCellColoursCommand(ScriptThread*, ScriptThread*, u8*, Stack&) {
    BuildCellColourTable();
    nn::diag::LogVerbose(1, "event: the cell colours are taken from the map again");
}

// Actor movement.

struct WalkWaitRecord {
    i16 handle;
    u8 active;
    u8 mode;
    i16 x;
    i16 y;
    u8 skip;
};

int ActorFromStack(Stack& s) {
    return g_eventActorTable.HandleOf(s.PopInt());
}

// 167-182: the battle camera. The first pop is the speed (frames for 171, 172 and 181), with the
// camera's float rule; while skipping speeds become 1024 and frames 0.

f32 CameraSpeed(ScriptThread* caller, ScriptThread* target, Stack& s) {
    const f32 speed = s.PopFloat();
    return Skipping(caller, target) ? EventCameraSkipSpeed : speed;
}
int CameraFrames(ScriptThread* caller, ScriptThread* target, Stack& s) {
    const f32 frames = s.PopFloat();
    return Skipping(caller, target) ? 0 : static_cast<int>(frames);
}

template <bool Own> int CameraActor(ScriptThread* target, Stack& s) {
    const int handle = Own ? ScriptTargetActor(target) : ActorFromStack(s);
    g_eventActorTable.RefreshBattleUnit(handle);
    return handle;
}

template <int Kind, bool Own> void CameraToActorCommand(ScriptThread* caller, ScriptThread* target, u8*, Stack& s) {
    const f32 speed = CameraSpeed(caller, target, s);
    EventCameraCommand(Kind, 0, CameraActor<Own>(target, s), 0.0f, speed);
}

template <bool Height> void CameraToCellCommand(ScriptThread* caller, ScriptThread* target, u8*, Stack& s) {
    const f32 speed = CameraSpeed(caller, target, s);
    const i32 y = s.PopInt();
    const i32 height = Height ? s.PopInt() : -1;
    const i32 x = s.PopInt();
    EventCameraCommand(3, y, x, static_cast<f32>(height), speed);
}

void CameraResetCommand(ScriptThread* caller, ScriptThread* target, u8*, Stack& s) {
    const int frames = CameraFrames(caller, target, s);
    (void)s.PopInt();
    (void)s.PopInt();
    EventCameraCommand(4, 0, 0, 0.0f, static_cast<f32>(frames));
}

void CameraScrollCommand(ScriptThread* caller, ScriptThread* target, u8*, Stack& s) {
    // A malformed script ends the program, as the machine does for its own pops.
    if (s.count < 2) std::exit(1);
    const int frames = CameraFrames(caller, target, s);
    const f32 distance = s.PopFloat();
    const i32 direction = s.PopInt();
    EventCameraCommand(5, 0, direction, distance, static_cast<f32>(frames));
}

template <int Kind> void CameraToSideCommand(ScriptThread* caller, ScriptThread* target, u8*, Stack& s) {
    EventCameraCommand(Kind, 0, 0, 0.0f, CameraSpeed(caller, target, s));
}

constexpr f32 CameraWaitSpeed = 8.0f;

template <bool Own> void CameraToActorWaitStart(ScriptThread* caller, ScriptThread* target, u8* work, Stack& s) {
    const f32 speed = Skipping(caller, target) ? EventCameraSkipSpeed : CameraWaitSpeed;
    EventCameraCommand(2, 0, CameraActor<Own>(target, s), 0.0f, speed);
    Work<i32>(work) = 1;
}

void CameraFrameActorsStart(ScriptThread* caller, ScriptThread* target, u8* work, Stack& s) {
    const int a = CameraActor<false>(target, s);
    const int b = CameraActor<false>(target, s);
    const f32 speed = Skipping(caller, target) ? EventCameraSkipSpeed : CameraWaitSpeed;
    EventCameraCommand(1, 0, b, static_cast<f32>(a), speed);
    Work<i32>(work) = 1;
}

void CameraWaitStart(ScriptThread*, ScriptThread*, u8* work, Stack&) {
    Work<i32>(work) = 1;
}

bool CameraMovePoll(ScriptThread*, ScriptThread*, u8* work) {
    return Work<i32>(work) != 0 && IsEventCameraMoving();
}

bool CameraZoomPoll(ScriptThread*, ScriptThread*, u8* work) {
    return Work<i32>(work) != 0 && IsEventCameraZooming();
}

void CameraZoomCommand(ScriptThread* caller, ScriptThread* target, u8*, Stack& s) {
    const int frames = CameraFrames(caller, target, s);
    SetEventCameraZoom(frames, s.PopFloat());
}

template <bool AlongY, bool Marked, bool Own>
void WalkAlongCommand(ScriptThread* caller, ScriptThread* target, u8*, Stack& s) {
    const i32 speed = s.PopInt();
    const i32 cells = s.PopInt();
    const int handle = Own ? ScriptTargetActor(target) : ActorFromStack(s);
    const bool instant = Skipping(caller, target);
    EventActorTable& t = g_eventActorTable;
    if (AlongY)
        Marked ? t.WalkAlongYMarked(handle, cells, speed, instant) : t.WalkAlongY(handle, cells, speed, instant);
    else
        Marked ? t.WalkAlongXMarked(handle, cells, speed, instant) : t.WalkAlongX(handle, cells, speed, instant);
}

template <bool Own> void MoveToPointCommand(ScriptThread* caller, ScriptThread* target, u8*, Stack& s) {
    const i32 frames = s.PopInt();
    const f32 y = s.PopFloat();
    const f32 x = s.PopFloat();
    const int handle = Own ? ScriptTargetActor(target) : ActorFromStack(s);
    g_eventActorTable.MoveToCellTimed(handle, Skipping(caller, target) ? 0 : frames, false, x, y);
}

template <bool Own, bool SkipCell> void AddCellCommand(ScriptThread*, ScriptThread* target, u8*, Stack& s) {
    const i32 y = s.PopInt();
    const i32 x = s.PopInt();
    const int handle = Own ? ScriptTargetActor(target) : ActorFromStack(s);
    SkipCell ? g_eventActorTable.AddSkipCell(handle, x, y) : g_eventActorTable.AddMoveTarget(handle, x, y);
}

template <bool Own> void WaitWalkStart(ScriptThread*, ScriptThread* target, u8* work, Stack& s) {
    const int handle = Own ? ScriptTargetActor(target) : ActorFromStack(s);
    Work<WalkWaitRecord>(work) = WalkWaitRecord{static_cast<i16>(handle), 1, 0, 0, 0, 0};
}

bool WaitWalkPoll(ScriptThread*, ScriptThread*, u8* work) {
    const WalkWaitRecord& w = Work<WalkWaitRecord>(work);
    if (w.handle < 0) return false;
    const EventActorSlot* slot = g_eventActorTable.FindByHandle(w.handle);
    return slot != nullptr && slot->walkState != WalkIdle;
}

template <bool Own, bool Leaving> void WaitCellStart(ScriptThread* caller, ScriptThread* target, u8* work, Stack& s) {
    const i32 y = s.PopInt();
    const i32 x = s.PopInt();
    const int handle = Own ? ScriptTargetActor(target) : ActorFromStack(s);
    Work<WalkWaitRecord>(work) = WalkWaitRecord{static_cast<i16>(handle),
                                                1,
                                                static_cast<u8>(Leaving ? 1 : 0),
                                                static_cast<i16>(x),
                                                static_cast<i16>(y),
                                                static_cast<u8>(Skipping(caller, target) ? 1 : 0)};
}

bool WaitCellPoll(ScriptThread*, ScriptThread*, u8* work) {
    const WalkWaitRecord& w = Work<WalkWaitRecord>(work);
    if (w.active == 0 || w.skip != 0) return false;
    return !g_eventActorTable.PollWalkCell(w.handle, w.x, w.y, w.mode != 0);
}

void SetWalkDelayCommand(ScriptThread* caller, ScriptThread* target, u8*, Stack& s) {
    const i32 frames = s.PopInt();
    g_eventActorTable.SetWalkDelay(ScriptTargetActor(target), Skipping(caller, target) ? 0 : frames);
}

enum WalkToKind { Plain, Marked, Near };
template <WalkToKind K> void WalkToCommand(ScriptThread* caller, ScriptThread* target, u8*, Stack& s) {
    const i32 speed = s.PopInt();
    const i32 y = s.PopInt();
    const i32 x = s.PopInt();
    const int handle = ScriptTargetActor(target);
    const bool instant = Skipping(caller, target);
    if (K == Plain) g_eventActorTable.WalkTo(handle, x, y, speed, instant);
    if (K == Marked) g_eventActorTable.WalkToMarked(handle, x, y, speed, instant);
    if (K == Near) g_eventActorTable.WalkToNear(handle, x, y, speed, instant);
}

bool WaitAllWalksPoll(ScriptThread*, ScriptThread*, u8*) {
    return g_eventActorTable.AnyWalking();
}

// Actor binding and display.

void SetOwnActor(ScriptThread* target, int handle) {
    if (target != nullptr) target->actorHandle = static_cast<i16>(handle);
}

void BindActor(ScriptThread*, ScriptThread* target, u8*, Stack& s) {
    SetOwnActor(target, ActorFromStack(s));
}

void BindCurrentUnit(ScriptThread*, ScriptThread* target, u8*, Stack&) {
    SetOwnActor(target, g_eventActorTable.FindCurrentUnitActor());
}

void ReleaseActor(ScriptThread*, ScriptThread*, u8*, Stack& s) {
    const int handle = ActorFromStack(s);
    if (handle >= 0) g_eventActorTable.Release(handle);
}

void ReleaseOwnActor(ScriptThread*, ScriptThread* target, u8*, Stack&) {
    const int handle = ScriptTargetActor(target);
    if (handle >= 0) g_eventActorTable.Release(handle);
    SetOwnActor(target, -1);
}

void ReleaseAllActors(ScriptThread*, ScriptThread*, u8*, Stack&) {
    g_eventActorTable.DeactivateAll(false);
}

void IsOwnActorActive(ScriptThread* caller, ScriptThread* target, u8*, Stack&) {
    const EventActorSlot* slot = g_eventActorTable.FindByHandle(ScriptTargetActor(target));
    if (caller != nullptr) ScriptSetCommandResult(*caller, slot != nullptr && slot->IsActive() ? 1 : 0);
}

void AdjustCellHeightCommand(ScriptThread*, ScriptThread*, u8*, Stack& s) {
    const i32 delta = s.PopInt();
    const i32 y = s.PopInt();
    const i32 x = s.PopInt();
    g_eventActorTable.AdjustCellHeight(x, y, delta);
}

void SpawnPlacedActor(ScriptThread*, ScriptThread* target, u8*, Stack& s) {
    SetOwnActor(target, g_eventActorTable.SpawnFromPlacement(s.PopInt()));
}

void BindPlacedActor(ScriptThread*, ScriptThread* target, u8*, Stack& s) {
    SetOwnActor(target, g_eventActorTable.FindPlaced(s.PopInt()));
}

void BindByEntryCode(ScriptThread*, ScriptThread* target, u8*, Stack& s) {
    SetOwnActor(target, g_eventActorTable.FindBattleUnitByEntryCode(s.PopInt()));
}

void BindByFormation(ScriptThread*, ScriptThread* target, u8*, Stack& s) {
    SetOwnActor(target, g_eventActorTable.FindBattleUnitByFormation(s.PopInt()));
}

void SpawnAllPlacedActors(ScriptThread*, ScriptThread*, u8*, Stack&) {
    g_eventActorTable.SpawnAllFromPlacement();
}

template <bool Own> void PortraitFromListCommand(ScriptThread*, ScriptThread* target, u8*, Stack& s) {
    const int handle = Own ? ScriptTargetActor(target) : ActorFromStack(s);
    g_eventActorTable.SetPortraitFromList(handle, s.PopInt());
}

template <bool Own, u8 InUse> void ShowObjectCommand(ScriptThread*, ScriptThread* target, u8*, Stack& s) {
    EventActorSlot* slot = g_eventActorTable.FindByHandle(Own ? ScriptTargetActor(target) : ActorFromStack(s));
    if (OBJECT* o = slot != nullptr ? g_eventActorTable.ObjectOf(*slot) : nullptr) o->inUse = InUse;
}

template <bool Own, bool Shown> void ShowCommand(ScriptThread*, ScriptThread* target, u8*, Stack& s) {
    g_eventActorTable.SetShown(Own ? ScriptTargetActor(target) : ActorFromStack(s), Shown);
}

// 140-152: placing and shifting; positions are float pops.
template <bool Own> void PlaceCommand(ScriptThread*, ScriptThread* target, u8*, Stack& s) {
    const f32 y = s.PopFloat();
    const f32 x = s.PopFloat();
    g_eventActorTable.PlaceAtCell(Own ? ScriptTargetActor(target) : ActorFromStack(s), x, y);
}

template <bool Own, bool WithY> void MoveByCommand(ScriptThread*, ScriptThread* target, u8*, Stack& s) {
    const f32 dz = s.PopFloat();
    const f32 dy = WithY ? s.PopFloat() : 0.0f;
    const f32 dx = s.PopFloat();
    g_eventActorTable.MoveBy(Own ? ScriptTargetActor(target) : ActorFromStack(s), dx, dy, dz);
}

template <bool Own> void PlaceFacingCommand(ScriptThread*, ScriptThread* target, u8*, Stack& s) {
    const f32 facing = s.PopFloat();
    const f32 y = s.PopFloat();
    const f32 x = s.PopFloat();
    const int handle = Own ? ScriptTargetActor(target) : ActorFromStack(s);
    EventActorSlot* slot = g_eventActorTable.FindByHandle(handle);
    if (OBJECT* o = slot != nullptr ? g_eventActorTable.ObjectOf(*slot) : nullptr) o->inUse = 1;
    g_eventActorTable.PlaceAtCell(handle, x, y);
    g_eventActorTable.TurnTo(handle, static_cast<int>(facing));
}

template <u8 InUse> void SideObjectsCommand(ScriptThread*, ScriptThread*, u8*, Stack& s) {
    const i32 mask = s.PopInt();
    for (EventActorSlot& slot : g_eventActorTable.slots) {
        if (!slot.IsActive() || slot.handle < 0 || slot.kind != EventActorBattleUnit) continue;
        UNIT* u = g_eventActorTable.UnitOf(slot);
        const int side = u != nullptr ? u->param.side : 0;
        if (side >= 1 && side <= 3 && (mask & (1 << (side - 1))) != 0) u->inUse = InUse;
    }
}

// Actor fades: skipping takes them to their end at once.

template <u8 Target> void FadeActorTo(ScriptThread* caller, ScriptThread* target, u8*, Stack& s) {
    g_eventActorTable.FadeAlpha(ActorFromStack(s), Target, Skipping(caller, target) ? 0 : 16);
}

template <bool Own> void FadeActorAlpha(ScriptThread* caller, ScriptThread* target, u8*, Stack& s) {
    const i32 frames = s.PopInt();
    const i32 to = s.PopInt();
    const int handle = Own ? ScriptTargetActor(target) : ActorFromStack(s);
    g_eventActorTable.FadeAlpha(handle, static_cast<u8>(to), Skipping(caller, target) ? 0 : static_cast<u8>(frames));
}

template <u8 Target> void OwnFadeTo(ScriptThread* caller, ScriptThread* target, u8*, Stack&) {
    g_eventActorTable.FadeAlpha(ScriptTargetActor(target), Target, Skipping(caller, target) ? 0 : 16);
}

template <bool Own> void FadeActorBrightness(ScriptThread* caller, ScriptThread* target, u8*, Stack& s) {
    const i32 frames = s.PopInt();
    const i32 to = s.PopInt();
    const int handle = Own ? ScriptTargetActor(target) : ActorFromStack(s);
    g_eventActorTable.FadeBrightness(handle, static_cast<u8>(to),
                                     Skipping(caller, target) ? 0 : static_cast<u8>(frames));
}

// The fade waits keep the handle; an inactive or unknown actor ends the wait.
struct FadeWaitRecord {
    i16 handle;
    u8 active;
};

template <bool Own> void FadeWaitStart(ScriptThread*, ScriptThread* target, u8* work, Stack& s) {
    const int handle = Own ? ScriptTargetActor(target) : ActorFromStack(s);
    Work<FadeWaitRecord>(work) = FadeWaitRecord{static_cast<i16>(handle), 1};
}

template <u16 Flag> bool FadeWaitPoll(ScriptThread*, ScriptThread*, u8* work) {
    const EventActorSlot* slot = g_eventActorTable.FindByHandle(Work<FadeWaitRecord>(work).handle);
    return slot != nullptr && slot->IsActive() && (slot->flags & Flag) != 0;
}

// Scene flow: the question and the battle's end.

// Bit 1 of both pause flag bytes is held while the question is open.
constexpr u8 QuestionPauseBit = 0x02;
// Menu block word 14 bit 0: the question blocks the battle menus.
constexpr int QuestionBlockWord = 14;

void AskQuestion(ScriptThread*, ScriptThread*, u8*, Stack& s) {
    const i32 id = s.PopInt();
    EventFlow& f = g_eventFlow;
    f.pauseFlags[0] |= QuestionPauseBit;
    f.pauseFlags[1] |= QuestionPauseBit;
    EndEventSkip(true, true);
    g_eventProgress.noticeIds[0] = static_cast<i16>(id);
    if (id == -1) return;
    SetMenuBlockBit(0, QuestionBlockWord);
    ConfirmParam r = DefaultConfirmDescription();
    const char* text = g_eventDataManager.GetText(static_cast<u16>(id), true, nullptr, nullptr);
    SetConfirmTexts(&r, text != nullptr ? text : "", GetConfirmTextOption(0), 60);
    OpenConfirmWindow(&r);
    nn::diag::LogVerbose(1, "event: question %d asked", id);
}

bool QuestionWait(ScriptThread*, ScriptThread*, u8*) {
    if (g_confirmWindows.main != nullptr && g_confirmWindows.open != 0 && GetConfirmWindowState() == 9)
        nn::diag::LogVerbose(1, "event: question answered with %d", GetConfirmWindowCursor());
    if (!ResetOrganizeCursor(g_eventProgress, false)) return true;
    g_eventFlow.pauseFlags[0] &= static_cast<u8>(~QuestionPauseBit);
    g_eventFlow.pauseFlags[1] &= static_cast<u8>(~QuestionPauseBit);
    return false;
}

template <bool NoResult> void EndBattleStart(ScriptThread*, ScriptThread*, u8*, Stack& s) {
    const i32 retreat = s.PopInt();
    nn::diag::LogVerbose(1, "event: the scene ends the battle (retreat %d)", retreat != 0 ? 1 : 0);
    g_eventProgress.EndStepBattle(retreat != 0, NoResult);
}

bool EndBattlePoll(ScriptThread*, ScriptThread*, u8*) {
    return !FinishBattleResult();
}

const Row kBuilt[] = {
    {0, WaitStart, CountDown, nullptr},
    {1, nullptr, nullptr, EndEvent},
    {2, nullptr, nullptr, FadeCommand<0x00000000u>},
    {3, nullptr, nullptr, FadeCommand<0xFF000000u>},
    {4, nullptr, nullptr, FadeToPercent},
    {5, nullptr, nullptr, FadeCommand<0xFFFFFFFFu>},
    {6, nullptr, FadeRunning, nullptr},
    {7, BgBlendStart<1>, CountDown, nullptr},
    {8, BgBlendStart<-1>, CountDown, nullptr},
    {9, nullptr, nullptr, SceneFlag<1>},
    {10, nullptr, nullptr, SceneFlag<0>},
    {11, nullptr, nullptr, SpeechTiming<1>},
    {12, nullptr, nullptr, SpeechTiming<0>},
    {13, nullptr, nullptr, SetTextMode<0>},
    {14, nullptr, nullptr, SetTextMode<1>},
    {15, nullptr, nullptr, RegisterId<0>},
    {16, nullptr, nullptr, RegisterId<1>},
    {17, nullptr, nullptr, SetWindowParam<0>},
    {18, nullptr, nullptr, SetWindowParam<1>},
    {19, nullptr, nullptr, SetSpeechByte<0, VariantByte>},
    {20, nullptr, nullptr, SetSpeechByte<1, VariantByte>},
    {21, nullptr, nullptr, SetSpeechByte<0, StyleByte>},
    {22, nullptr, nullptr, SetSpeechByte<1, StyleByte>},
    {23, nullptr, nullptr, SetSpeechByte<0, OptionAByte>},
    {24, nullptr, nullptr, SetSpeechByte<1, OptionAByte>},
    {25, nullptr, nullptr, SetSpeechByte<0, OptionBByte>},
    {26, nullptr, nullptr, SetSpeechByte<1, OptionBByte>},
    {27, Speak<0, true, true, false>, SpeechWait, nullptr},
    {28, Speak<1, true, true, false>, SpeechWait, nullptr},
    {29, Speak<0, true, false, false>, SpeechWait, nullptr},
    {30, Speak<1, true, false, false>, SpeechWait, nullptr},
    {31, nullptr, nullptr, Speak<0, false, false, false>},
    {32, nullptr, nullptr, Speak<1, false, false, false>},
    {33, Speak<0, true, true, true>, SpeechWait, nullptr},
    {34, Speak<1, true, true, true>, SpeechWait, nullptr},
    {35, Speak<0, true, false, true>, SpeechWait, nullptr},
    {36, Speak<1, true, false, true>, SpeechWait, nullptr},
    {37, nullptr, nullptr, Speak<0, false, false, true>},
    {38, nullptr, nullptr, Speak<1, false, false, true>},
    {39, WaitShownStart<0>, SpeechWait, nullptr},
    {40, WaitShownStart<1>, SpeechWait, nullptr},
    {41, AdvanceStart<0>, SpeechWait, nullptr},
    {42, AdvanceStart<1>, SpeechWait, nullptr},
    {43, CloseAllStart, CloseAllPoll, nullptr},
    {44, CloseAllStart, CloseAllPoll, nullptr},
    {45, CloseStart<0>, ClosePoll<0>, nullptr},
    {46, CloseStart<1>, ClosePoll<1>, nullptr},
    {100, nullptr, nullptr, WalkAlongCommand<false, true, false>},
    {101, nullptr, nullptr, WalkAlongCommand<true, true, false>},
    {102, nullptr, nullptr, MoveToPointCommand<false>},
    {103, nullptr, nullptr, AddCellCommand<false, false>},
    {104, nullptr, nullptr, AddCellCommand<false, true>},
    {105, WaitWalkStart<false>, WaitWalkPoll, nullptr},
    {106, WaitCellStart<false, false>, WaitCellPoll, nullptr},
    {107, WaitCellStart<false, true>, WaitCellPoll, nullptr},
    {108, nullptr, nullptr, SetWalkDelayCommand},
    {109, nullptr, nullptr, WalkToCommand<Plain>},
    {110, nullptr, nullptr, WalkToCommand<Marked>},
    {111, nullptr, nullptr, WalkToCommand<Near>},
    {112, nullptr, nullptr, WalkAlongCommand<false, false, true>},
    {113, nullptr, nullptr, WalkAlongCommand<true, false, true>},
    {114, nullptr, nullptr, WalkAlongCommand<false, true, true>},
    {115, nullptr, nullptr, WalkAlongCommand<true, true, true>},
    {116, nullptr, nullptr, MoveToPointCommand<true>},
    {117, nullptr, nullptr, AddCellCommand<true, false>},
    {118, nullptr, nullptr, AddCellCommand<true, true>},
    {119, WaitWalkStart<true>, WaitWalkPoll, nullptr},
    {120, WaitCellStart<true, false>, WaitCellPoll, nullptr},
    {121, WaitCellStart<true, true>, WaitCellPoll, nullptr},
    {122, nullptr, WaitAllWalksPoll, nullptr},
    {123, nullptr, nullptr, AdjustCellHeightCommand},
    {124, nullptr, nullptr, SpawnPlacedActor},
    {125, nullptr, nullptr, BindActor},
    {126, nullptr, nullptr, BindPlacedActor},
    {127, nullptr, nullptr, BindByEntryCode},
    {128, nullptr, nullptr, BindCurrentUnit},
    {129, nullptr, nullptr, BindByFormation},
    {130, nullptr, nullptr, ReleaseActor},
    {131, nullptr, nullptr, ReleaseOwnActor},
    {132, nullptr, nullptr, SpawnAllPlacedActors},
    {133, nullptr, nullptr, ReleaseAllActors},
    {134, nullptr, nullptr, IsOwnActorActive},
    {135, nullptr, nullptr, PortraitFromListCommand<false>},
    {136, nullptr, nullptr, ShowObjectCommand<false, 1>},
    {137, nullptr, nullptr, ShowObjectCommand<false, 0>},
    {138, nullptr, nullptr, ShowCommand<false, true>},
    {139, nullptr, nullptr, ShowCommand<false, false>},
    {140, nullptr, nullptr, PlaceCommand<false>},
    {141, nullptr, nullptr, MoveByCommand<false, false>},
    {142, nullptr, nullptr, MoveByCommand<false, true>},
    {143, nullptr, nullptr, PlaceFacingCommand<false>},
    {144, nullptr, nullptr, PortraitFromListCommand<true>},
    {145, nullptr, nullptr, ShowObjectCommand<true, 1>},
    {146, nullptr, nullptr, ShowObjectCommand<true, 0>},
    {147, nullptr, nullptr, ShowCommand<true, true>},
    {148, nullptr, nullptr, ShowCommand<true, false>},
    {149, nullptr, nullptr, PlaceCommand<true>},
    {150, nullptr, nullptr, MoveByCommand<true, false>},
    {151, nullptr, nullptr, MoveByCommand<true, true>},
    {152, nullptr, nullptr, PlaceFacingCommand<true>},
    {153, nullptr, nullptr, SideObjectsCommand<1>},
    {154, nullptr, nullptr, SideObjectsCommand<0>},
    {155, nullptr, nullptr, FadeActorTo<128>},
    {156, nullptr, nullptr, FadeActorTo<255>},
    {157, nullptr, nullptr, OwnFadeTo<128>},
    {158, nullptr, nullptr, OwnFadeTo<255>},
    {159, nullptr, nullptr, FadeActorAlpha<false>},
    {160, nullptr, nullptr, FadeActorAlpha<true>},
    {161, FadeWaitStart<false>, FadeWaitPoll<EventActorFlags::AlphaFade>, nullptr},
    {162, FadeWaitStart<true>, FadeWaitPoll<EventActorFlags::AlphaFade>, nullptr},
    {163, nullptr, nullptr, FadeActorBrightness<false>},
    {164, nullptr, nullptr, FadeActorBrightness<true>},
    {165, FadeWaitStart<false>, FadeWaitPoll<EventActorFlags::BrightnessFade>, nullptr},
    {166, FadeWaitStart<true>, FadeWaitPoll<EventActorFlags::BrightnessFade>, nullptr},
    {167, nullptr, nullptr, CameraToActorCommand<0, false>},
    {168, nullptr, nullptr, CameraToActorCommand<0, true>},
    {169, nullptr, nullptr, CameraToCellCommand<false>},
    {170, nullptr, nullptr, CameraToCellCommand<true>},
    {171, nullptr, nullptr, CameraResetCommand},
    {172, nullptr, nullptr, CameraScrollCommand},
    {173, nullptr, nullptr, CameraToActorCommand<2, false>},
    {174, nullptr, nullptr, CameraToActorCommand<2, true>},
    {175, CameraToActorWaitStart<false>, CameraMovePoll, nullptr},
    {176, CameraToActorWaitStart<true>, CameraMovePoll, nullptr},
    {177, CameraFrameActorsStart, CameraMovePoll, nullptr},
    {178, nullptr, nullptr, CameraToSideCommand<7>},
    {179, nullptr, nullptr, CameraToSideCommand<6>},
    {180, CameraWaitStart, CameraMovePoll, nullptr},
    {181, nullptr, nullptr, CameraZoomCommand},
    {182, CameraWaitStart, CameraZoomPoll, nullptr},
    {183, nullptr, nullptr, PlayMusicCommand<false>},
    {184, nullptr, nullptr, PlayMusicCommand<true>},
    {185, nullptr, nullptr, StopMusicCommand},
    {186, nullptr, WaitMusicPoll, nullptr},
    {187, nullptr, nullptr, PlayBankSoundCommand<false, false>},
    {188, nullptr, nullptr, PlayBankSoundCommand<true, false>},
    {189, nullptr, nullptr, PlayBankSoundCommand<false, true>},
    {190, nullptr, nullptr, PlayBankSoundCommand<true, true>},
    {191, nullptr, nullptr, StopBankSoundsCommand},
    {192, nullptr, nullptr, PlaySeCommand<false>},
    {193, nullptr, nullptr, PlaySeCommand<true>},
    {229, SceneFadeStart<true>, SceneFadePoll, nullptr},
    {230, SceneFadeStart<false>, SceneFadePoll, nullptr},
    {231, ChangeSceneMapStart, ChangeSceneMapPoll, nullptr},
    {232, nullptr, nullptr, PlayMapAnimationCommand},
    {233, nullptr, nullptr, PlayMapAnimationReverseCommand},
    {234, WaitMapAnimationStart, WaitMapAnimationPoll, nullptr},
    {235, nullptr, nullptr, PlaceMapMarker},
    {236, nullptr, nullptr, ClearMapMarkers},
    {237, nullptr, nullptr, CopyCellColourCommand},
    {238, nullptr, nullptr, RebuildCellColoursCommand},
    {268, AskQuestion, QuestionWait, nullptr},
    {286, nullptr, nullptr, IntForm<2, RegisterId<0>>},
    {287, nullptr, nullptr, IntForm<2, RegisterId<1>>},
    {288, IntForm<3, Speak<0, true, true, false>>, SpeechWait, nullptr},
    {289, IntForm<3, Speak<1, true, true, false>>, SpeechWait, nullptr},
    {290, IntForm<3, Speak<0, true, false, false>>, SpeechWait, nullptr},
    {291, IntForm<3, Speak<1, true, false, false>>, SpeechWait, nullptr},
    {292, nullptr, nullptr, IntForm<3, Speak<0, false, false, false>>},
    {293, nullptr, nullptr, IntForm<3, Speak<1, false, false, false>>},
    {294, IntForm<3, Speak<0, true, true, true>>, SpeechWait, nullptr},
    {295, IntForm<3, Speak<1, true, true, true>>, SpeechWait, nullptr},
    {296, IntForm<3, Speak<0, true, false, true>>, SpeechWait, nullptr},
    {297, IntForm<3, Speak<1, true, false, true>>, SpeechWait, nullptr},
    {298, nullptr, nullptr, IntForm<3, Speak<0, false, false, true>>},
    {299, nullptr, nullptr, IntForm<3, Speak<1, false, false, true>>},
    {309, nullptr, SpeechClosedPoll, nullptr},
    {310, nullptr, nullptr, SetPlainMode},
    {314, nullptr, nullptr, GetVoiceSettingInto},
    {315, nullptr, nullptr, IsVoiceWaitOn},
    {279, nullptr, nullptr, PlayMusicFlagged},
    {283, PlayVoiceWaitStart<false>, CountDown, nullptr},
    {284, IntForm<5, PlayVoiceWaitStart<false>>, CountDown, nullptr},
    {285, nullptr, nullptr, StopVoiceCommand},
    {300, nullptr, nullptr, PlayMusicFromListCommand<false, false>},
    {301, nullptr, nullptr, PlayMusicFromListCommand<true, false>},
    {302, nullptr, nullptr, PlayMusicFromListCommand<false, true>},
    {303, PlayVoiceWaitStart<true>, CountDown, nullptr},
    {304, IntForm<5, PlayVoiceWaitStart<true>>, CountDown, nullptr},
    {311, nullptr, nullptr, SetMusicVolumeCommand},
    {312, WaitForVoiceOptionsStart, CountDown, nullptr},
    {313, nullptr, nullptr, PlayVoiceBySettingCommand},
    {319, nullptr, nullptr, SetBus4VolumeCommand},
    {269, EndBattleStart<false>, EndBattlePoll, nullptr},
    {281, EndBattleStart<true>, EndBattlePoll, nullptr},
};

} // namespace

void InstallSceneCommands(ScriptCommandEntry* table, const char** names, u32 count) {
    InstallActorCommands(table, count);
    InstallEffectCommands(table, count);
    InstallSceneFlowCommands(table, count);
    Install(table, count, kBuilt);
    for (const ScriptCommandNameEntry& n : ScriptCommandNames)
        if (n.number < count) names[n.number] = n.name;
}

} // namespace Kivo::Application
