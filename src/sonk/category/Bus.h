#pragma once
// Mixing categories ("ctgr" records): a tree under the master bus that computes a volume and a
// pitch factor for the sound objects assigned to it, pauses and stops them, and limits how many
// play at once. They carry no audio; the mix rows of sonk/bus do.
#include "common/Types.h"
#include "sonk/core/Handle.h"
#include "sonk/core/ResultCode.h"
#include "sonk/curve/Ramp.h"
#include "sonk/engine/EngineObjects.h"

namespace sonk {

class BusList;
class ConfigView;
struct CategoryRecord;

struct BusVoiceSlot {
    BusVoiceSlot* prev = nullptr;
    BusVoiceSlot* next = nullptr;
    i32 index = 0;
    bool inUse = false;
    Handle handle = kNullHandle;
};

// The voices a limited bus admits: a free list and a used list in admission order.
struct BusVoiceSlots {
    i32 capacity = 0;
    i32 active = 0;
    BusVoiceSlot* nodes = nullptr;
    BusVoiceSlot* freeList = nullptr;
    BusVoiceSlot* head = nullptr;
    BusVoiceSlot* tail = nullptr;

    bool Init(i32 count);
    void Release();
    BusVoiceSlot* Take(Handle handle);
    void Remove(BusVoiceSlot* node);
};

// Saved targets, last in first out.
struct BusValueStack {
    static constexpr i32 kCapacity = 4;
    struct Node {
        i32 layer = 0;
        f32 value = 0.0f;
        Node* next = nullptr;
    };
    Node nodes[kCapacity];
    Node* freeList = nullptr;
    Node* top = nullptr;

    BusValueStack();
    bool Push(i32 layer, f32 value);
    bool Pop(i32* layer, f32* value);
};

class Bus final : public Category {
public:
    // An all-zero record (or null) makes the master.
    Bus(BusList* list, const CategoryRecord* record, i32 layers);
    ~Bus() override;
    Bus(const Bus&) = delete;
    Bus& operator=(const Bus&) = delete;
    bool IsValid() const { return volumeRamps != nullptr; }

    i32 Stop(f32 fadeTime);
    i32 Pause(f32 fadeTime);
    i32 Resume(f32 fadeTime);
    // Layer -1 is the base ramp; -1 when layer + 1 is not below layerCount.
    i32 SetLayerVolume(i32 layer, f32 volume, f32 fadeTime) override;
    i32 SetBaseVolume(f32 volume, f32 fadeTime);
    i32 SetPitch(f32 pitch, f32 fadeTime);
    i32 SetSecondPitch(f32 pitch, f32 fadeTime);
    f32 GetVolume() const;
    f32 GetPitch() const;
    i32 PushVolume(i32 layer);
    i32 PopVolume(f32 fadeTime);
    i32 PushPitch();
    i32 PopPitch(f32 fadeTime);
    i32 SetFlagsA(bool a, bool b) override;
    i32 SetFlagsB(bool a, bool b) override;
    // 0 admitted, 1 refused, -1 when the bus limits voices and the handle names no live object.
    i32 Admit(Handle handle);
    void Update(f32 dt);

    // The category seam's names for the same operations.
    void StopMembers(f32 fadeTime) override { Stop(fadeTime); }
    void PauseTree(f32 fadeTime) override { Pause(fadeTime); }
    void ResumeTree(f32 fadeTime) override { Resume(fadeTime); }
    i32 RampLevel(f32 pitch, f32 fadeTime) override { return SetPitch(pitch, fadeTime); }
    i32 PushLayerVolume(i32 layer) override { return PushVolume(layer); }
    i32 PopLayerVolume(f32 fadeTime) override { return PopVolume(fadeTime); }
    i32 PushLevel() override { return PushPitch(); }
    i32 PopLevel(f32 fadeTime) override { return PopPitch(fadeTime); }
    i32 SetSecondLevel(f32 level, f32 fadeTime) override { return SetSecondPitch(level, fadeTime); }

    BusVoiceSlots voiceSlots;
    Ramp* volumeRamps = nullptr; // layerCount ramps
    Ramp pitchRamps[2];
    f32 inheritedVolume = 1.0f;
    f32 inheritedPitch = 1.0f;
    BusValueStack volumeStack;
    BusValueStack pitchStack;
    bool volumeDirty = false;
    bool pitchDirty = false;
    Bus* limiter = nullptr;
    i32 id = 0;
    i32 parentId = -1;
    i32 voiceLimit = 0;
    i32 pauseCount = 0;
    f32 pauseFade = 0.0f;
    const char* name = nullptr;
    i32 layerCount = 2;
    i32 pitchLayerCount = 2;
    bool flagsA[2] = {};
    bool flagsB[2] = {};
    Bus* parent = nullptr;
    Bus* nextSibling = nullptr;
    Bus* firstChild = nullptr;
    i32 depth = 0;

private:
    // The slots whose members this bus walks: the limiter's, else its own.
    BusVoiceSlots& MemberSlots();
    // Live objects of the member slots that belong to this bus and have no owner; dead nodes go.
    template <typename F> void ForEachMember(F&& f);
    template <typename F> void ForSubtree(F&& f);

    BusList* m_list;
};

class BusList {
public:
    BusList() = default;
    ~BusList();
    BusList(const BusList&) = delete;
    BusList& operator=(const BusList&) = delete;

    // -1 when the configuration has no bus records; 0 without change when a list exists.
    static ResultCode Create(const ConfigView& config);

    i32 length = 0;
    Bus** entries = nullptr;
};

// Drops the engine's list (its buses go with the last reference).
void ClearBusList();
// The first entry with the id; null for a negative id or without a list.
Bus* FindBus(i32 id);
void UpdateBuses(f32 dt);

// The object a handle of kind 2, 8 or 10 names, or null.
PlayableObject* ResolveBusMember(Handle handle);

// Bus commands from any thread: -1 without a command record, else the submit result.
ResultCode PostBusStop(Handle bus, f32 fadeTime);
ResultCode PostBusPause(Handle bus, f32 fadeTime);
ResultCode PostBusResume(Handle bus, f32 fadeTime);
ResultCode PostBusPitch(Handle bus, f32 pitch, f32 fadeTime);
ResultCode PostBusFlagsA(Handle bus, bool a, bool b);
ResultCode PostBusFlagsB(Handle bus, bool a, bool b);

} // namespace sonk
