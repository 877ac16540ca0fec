#pragma once
// The game's single owner of sound: starts the sound driver and engine, loads the common sound
// file with its banks and id ranges, the three sound parameter files and the two resident voice
// banks, applies the volume options, watches the output switch and runs the per-frame sound
// step. One instance lives from the start-up to the shutdown, published in g_soundManager.
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "common/Types.h"
#include "kivo/application/core/SystemSaveDataEvent.h"
#include "kivo/framework/SoundData.h"
#include "kivo/framework/SoundEffects.h"

namespace Ov::Threading {
class Semaphore;
}

namespace Kivo::Platform {
class FileDesc;
}

namespace Kivo::Framework {

class SoundStream;

constexpr u16 SoundFileId = 400;
constexpr int SoundBusCount = 7;

// Option bytes of the system option block the sound layer reads.
enum SoundOptionBytes : int {
    SoundOptionBusVolume0 = 7, // buses 0-3 at 7-10
    SoundOptionVoiceSetting = 11,
    SoundOptionBusVolume4 = 40, // buses 4 and 5 at 40 and 41
    SoundOptionMasterVolume = 42,
    SoundOptionBusVolume6 = 52,
};
int SoundBusVolumeOption(int bus);
// The factor the options window's volume (option byte 42) is played at.
constexpr f32 SoundOptionBusFactor = 0.8f;

// The output word of the game's system state: sound output stays on exactly while it is 0.
extern u16 SoundOutputMode;

// Registered with the system save data, whose option changes it applies.
class SoundManager : public Kivo::Application::SystemSaveDataEventHandler {
public:
    enum ENUM_PARAM : int { ParamCommon = 0, ParamVoice1 = 1, ParamVoice2 = 2, ParamCount = 3 };
    enum VoiceBankState : i32 {
        VoiceIdle = 0,
        VoiceLoad0 = 1,
        VoiceWait0 = 2,
        VoiceLoad1 = 3,
        VoiceWait1 = 4,
        VoiceUnload = 5,
    };

    SoundManager(u16 fileId, Kivo::Application::SystemSaveData* save);
    ~SoundManager();
    SoundManager(const SoundManager&) = delete;
    SoundManager& operator=(const SoundManager&) = delete;

    // Ask the file layer for (sound file id, index); sync loads at once. The request stays
    // pending until the parser releases it. 1 always.
    int LoadCommon(bool sync, int index);
    int LoadParam(bool sync, int index, ENUM_PARAM kind);
    // The volume options: bus volumes and the master volume.
    void OnSystemOptionsChanged();
    void OnSystemSaveDataChanged(const Kivo::Application::SystemSaveData&) override { OnSystemOptionsChanged(); }
    // An option byte of the system save data; 0 without one.
    u8 OptionByte(int at) const;
    // The options window's volume becomes its setting / 100 x `factor`; the engine's result
    // code (-1 without a started engine, which keeps the factor for its start).
    int SetOptionBusVolumeFactor(f32 factor);
    // One bus, clamped to 0-1, with a fade in milliseconds.
    void SetBusUserVolume(int bus, f32 volume, u32 fadeMs);

    i32 ready = 0;
    // The options the manager reads and the list it is registered with.
    Kivo::Application::SystemSaveData* saveData = nullptr;
    std::shared_ptr<Ov::Threading::Semaphore> semaphore;
    u16 soundFileId = SoundFileId;
    u8* commonData = nullptr;
    u64 commonSize = 0;
    u8* paramData[ParamCount] = {};
    u64 paramSize[ParamCount] = {};
    u8* voiceBankBuffer[2] = {};
    i32 voiceBankId[2] = {-1, -1};
    i32 voiceBankState = VoiceIdle;
    i32 voiceBankRequest = 0;
    SoundRangeRecord* ranges = nullptr;
    i32 rangeCount = 0;
    i32 commonChunkCount = 0;
    // Parameter file 0: three tables, the third the cue remap pairs.
    SoundParamTable commonTables[3];
    // Parameter files 1 and 2: their voice tables.
    std::vector<SoundParamTable> voiceTables[2];
    std::unordered_map<std::string, SoundVoiceRecord*> voiceMaps[ParamCount];
    u8 lastOutputState = 1;
    f32 optionBusFactor = SoundOptionBusFactor;
    f32 busUserVolume[SoundBusCount];
    f32 busBaseLevel[SoundBusCount];
    u8 busMute[SoundBusCount] = {};
    Kivo::Platform::FileDesc* pending = nullptr;
    // Stream 0 the music, stream 1 the spoken lines.
    SoundStream* streams[2] = {};
    // Whether the engine runs: without its configuration the game goes on silent.
    bool engineStarted = false;

private:
    int Load(int index, u8** data, u64* size, bool sync);
};

extern SoundManager* g_soundManager;

// Makes the manager, starts the sound system from "sound/sonk.config" under the data root and
// sets the master volume. The first argument is not read. Without the configuration (or when
// the engine refuses it) the manager exists with the engine stopped: every sound call is
// refused and the game runs on without sound.
void CreateSoundManager(const char* unused, u16 fileId, Kivo::Application::SystemSaveData* save = nullptr);
// The common sound data (400/0) read at once and its banks registered; then the three
// parameter packs (400/500-502). Both do nothing without a started engine.
void LoadCommonSoundData();
void LoadSoundParameters();
// The three in a row: the manager, the common sound file and the parameter files.
void StartGameSound(Kivo::Application::SystemSaveData* save);
// Posts a named event of the sound configuration (the battle's "Play1xSpeed", "Play2xSpeed");
// nothing without a started sound engine.
void PostSoundEvent(const char* name);
// 0 while the pending request is not finished; 1 once the file is parsed (or found unusable).
int ParseCommonSoundData();
int ParseSoundParam(int kind);

// Voice banks of the resident voice files (401/511 in slot 30, 402/512 in slot 31).
bool LoadVoiceBank(int index);
void UnloadVoiceBank(int index);
void RequestVoiceBankLoad();
void RequestVoiceBankUnload();

// Once per game update while the manager is ready.
void UpdateSound();
// The voice record of the label part from `prefix` up to a closing "_TEXT", or null.
const SoundVoiceRecord* FindVoiceEntry(const char* label, const char* prefix);
int RemapVoiceCue(int cue);
// Common parameter table `table` (0-2), read as rows of `rowSize` bytes: its start (null before
// the parameter file has loaded) and in `count` the rows that lie whole inside the file.
const u8* CommonParamRows(int table, u32 rowSize, i32* count);
// 0 or 1: which voice language plays.
int GetSoundVoiceSetting();
bool IsSoundStopped();
void DestroySoundManager();

// The engine's memory callbacks; they serialise on the manager's semaphore.
void* SoundManagerAllocate(std::size_t size, i32 alignment);
void SoundManagerFree(void* block);

// The "SDSema" semaphore guarding the pause records; null without a thread manager.
Ov::Threading::Semaphore* GetSoundPauseSemaphore();

// Waits until the bank (a loaded-bank id or a bank slot) is unloaded and unloads it; with
// stopFirst its sounds are stopped first.
void UnloadSoundBankSync(i32 id, bool stopFirst);

} // namespace Kivo::Framework
