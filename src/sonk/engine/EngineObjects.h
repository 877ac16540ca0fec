#pragma once
// What the engine core calls on the mixing categories, the sound objects, the music players
// and the kind-10 objects, and on their managers. Those subsystems implement these classes and
// install their services; without them the commands that reach them do nothing.
#include "common/Types.h"
#include "sonk/config/ConfigRecord.h"
#include "sonk/core/Handle.h"

namespace sonk {

class BankObject;
class ConfigView;
class MusicObject;

// What the sound macros read of an object (sonk/macro/SoundMacro.h).
struct MacroFacts {
    // As macros count states: 2 sounding, 4 held (waiting for its data or fully paused),
    // 6 stopping, 7 finished; 0 and 1 before it was asked to play.
    i32 state = 0;
    i32 type = 0;      // 1 sound, 3 music, other kinds
    DataRecord record; // its "snd ", "musc" or "inst" record; empty when it has no data
    const BankObject* bank = nullptr;
    f32 volume = 0.0f; // audible: the product of its volume factors
    f32 distance = 0.0f;
    f32 elapsed = 0.0f;      // seconds played
    f32 pan[3] = {};         // position in -1..1, then the two further pan values
    u64 userValue = ~u64{0}; // all ones: none
    // Music players: the position and the play-state value.
    i16 bar = 0;
    u8 beat = 0;
    u8 tick = 0;
    i32 playState = 0;
};

// The common operations, in the objects' slot order.
class PlayableObject {
public:
    virtual ~PlayableObject();
    virtual i32 Stop(i32 curve, f32 fadeTime) = 0;
    virtual i32 Pause(i32 curve, f32 fadeTime) = 0;
    virtual i32 Resume(i32 curve, f32 fadeTime) = 0;
    virtual i32 SetVolume(i32 curve, f32 volume, f32 fadeTime) = 0;
    virtual i32 SetPitch(f32 ratio, f32 fadeTime) = 0;
    virtual i32 SetPan(f32 a, f32 b, f32 c, f32 fadeTime) = 0;
    virtual i32 SetOptionA(f32 value) = 0;
    virtual i32 SetOptionB(f32 value) = 0;
    virtual i32 SetFlag(bool flag) = 0;
    virtual i32 SetSubLevel(f32 level, f32 fadeTime) = 0;
    virtual i32 SetIndexedLevel(i32 index, f32 level, f32 fadeTime) = 0;
    virtual i32 AssignSend(u8 busId, bool flag, f32 level) = 0;
    virtual i32 SetSendLevel(u8 busId, f32 level, f32 fadeTime) = 0;
    virtual i32 SetUserValues(u64 a, u64 b) = 0;
    // Override values 0-2: stored, and bit 2 of the object's update flags set.
    virtual void SetOverrideValue(i32 which, u32 value) = 0;

    // What the mixing categories read and set on their members. An object that belongs to no
    // category answers -1 and ignores the scales.
    virtual i32 GetBusId() const { return -1; }
    virtual u8 GetPriority() const { return 0; }
    virtual bool HasOwner() const { return false; }
    virtual i32 SetVolumeScale(f32) { return 0; }
    virtual i32 SetPitchScale(f32) { return 0; }

    // What the sound macros read and set. An object that answers false is passed over.
    virtual bool GetMacroFacts(MacroFacts*) const { return false; }
    virtual i32 SetMacroVolume(f32, f32) { return -1; }
    // Values 0 and 1 that macro actions write; their meaning is the object's.
    virtual void SetMacroValue(i32, f32) {}
};

class SoundObject : public PlayableObject {
public:
    virtual i32 StartSound(i32 curve, f32 fadeIn, f32 b, f32 c) = 0;
    virtual void SetSelector(u32 value) = 0;
};

class MusicObject : public PlayableObject {
public:
    virtual i32 StartMusic(f32 fadeIn, f64 position, f64 c) = 0;
    virtual i32 MusicOperation30(u32 index) = 0;
    virtual i32 MusicOperation31(u8 flag) = 0;
    virtual i32 MusicOperation32(f32 level, f32 fadeTime) = 0;
    virtual i32 MusicOperation33(u32 track, f32 level, f32 fadeTime) = 0;
    virtual i32 MusicOperation34(u32 index) = 0;
    virtual i32 MusicOperation35(u32 index, f32 level, f32 fadeTime) = 0;
    virtual i32 MusicOperation36(i32 section, i32 block, f32 fadeIn, f64 b, f64 d) = 0;
    virtual i32 MusicOperation37(u32 position, u32 a, u32 b, f32 fadeIn) = 0;
    virtual i32 MusicOperation38(u32 index, u32 position) = 0;
    virtual i32 MusicOperation39(u32 index, u32 position, f32 a, f32 b, u8 flag) = 0;
    virtual i32 MusicOperation40(u32 index, f32 value) = 0;
    virtual i32 MusicOperation41(u32 value) = 0;
    virtual i32 MusicOperation42(u32 index) = 0;
    virtual i32 MusicOperation44(i32 a, void* b, u64 c) = 0;
    virtual i32 MusicOperation45(i32 index) = 0;
    virtual i32 MusicOperation46(MusicObject* other, i32 a, i32 b) = 0;
};

class Kind10Object : public PlayableObject {
public:
    virtual i32 StartKind10(MusicObject* follow, i32 mode, i32 transpose, f32 fadeIn) = 0;
    virtual i32 Kind10Operation48() = 0;
    virtual void SetSelector(u32 value) = 0;
};

// A mixing category.
class Category {
public:
    virtual ~Category();
    // Stop every member of the category and of its descendants.
    virtual void StopMembers(f32 fadeTime) = 0;
    virtual void PauseTree(f32 fadeTime) = 0;
    virtual void ResumeTree(f32 fadeTime) = 0;
    virtual i32 SetLayerVolume(i32 layer, f32 volume, f32 fadeTime) = 0;
    virtual i32 RampLevel(f32 level, f32 fadeTime) = 0;
    virtual i32 SetFlagsA(bool a, bool b) = 0;
    virtual i32 SetFlagsB(bool a, bool b) = 0;
    virtual i32 PushLayerVolume(i32 layer) = 0;
    virtual i32 PopLayerVolume(f32 fadeTime) = 0;
    virtual i32 PushLevel() = 0;
    virtual i32 PopLevel(f32 fadeTime) = 0;
    // The second level ramp that sound macros set.
    virtual i32 SetSecondLevel(f32, f32) { return -1; }
};

class ObjectVisitor {
public:
    virtual ~ObjectVisitor() = default;
    virtual void Visit(PlayableObject* object) = 0;
};

enum ObjectManagerKind : i32 {
    kManagerSound = 2,
    kManagerKind3 = 3,
    kManagerKind4 = 4,
    kManagerKind5 = 5,
    kManagerMusic = 8,
    kManagerKind10 = 10,
};

// The categories and the object managers, as the engine creates, advances and releases them.
// The category calls default to the engine's bus list (sonk/category/Bus.h).
class EngineObjectServices {
public:
    virtual ~EngineObjectServices();
    virtual i32 CreateCategories(const ConfigView& config);
    virtual void ReleaseCategories();
    virtual Category* FindBus(u32 busId); // 0 is the root category
    virtual void UpdateCategories(f32 dt);

    // capacity and limit as each manager takes them: kind 4 (capacity, voice limit), music
    // (voice limit, player count), the others (capacity, unused).
    virtual i32 CreateManager(ObjectManagerKind kind, u32 a, u32 b) = 0;
    virtual void UpdateManager(ObjectManagerKind kind, f32 dt) = 0;
    virtual void ReleaseManager(ObjectManagerKind kind) = 0;
    virtual bool HasManager(ObjectManagerKind kind) = 0;

    virtual i32 GetActiveSoundCount() = 0;
    virtual void StopAllSounds(f32 fadeTime) = 0;
    virtual void PauseAllSounds(f32 fadeTime) = 0;
    virtual void ResumeAllSounds(f32 fadeTime) = 0;
    virtual void StopAllMusic(f32 fadeTime) = 0;
    virtual void StopAllKind10(f32 fadeTime) = 0;
    // The live objects of a sound id ((bank id << 16) | record id): music players when music is
    // set, else sound objects. Writes at most max and returns the count written.
    virtual i32 GatherObjectsOfSoundId(u32 soundId, bool music, PlayableObject** out, i32 max) = 0;
    // Every live object of the sound-object (2) or music (8) manager, visited while that
    // manager's list mutex is held. The default has no lists.
    virtual void VisitObjects(ObjectManagerKind, ObjectVisitor&) {}
};

void SetEngineObjectServices(EngineObjectServices* services);
EngineObjectServices* GetEngineObjectServices();

} // namespace sonk
