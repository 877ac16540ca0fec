#pragma once
// Sound events: named action lists of the configuration's "evt " chunk, run once per update
// step until they end. One-shot events run their start list; sustained events stay live after
// it and run their stop list when stopped.
#include "common/Types.h"
#include "nn/os/Mutex.h"
#include "sonk/config/ConfigRecord.h"
#include "sonk/core/Handle.h"
#include "sonk/core/ResultCode.h"
#include "sonk/core/SharedHolder.h"
#include "sonk/pool/ObjectTable.h"

namespace sonk {

class ConfigView;

// What a poster hands as the event's 64-bit user value: a pointer to one of these, or 0.
class EventListener {
public:
    virtual ~EventListener() = default;
    virtual void OnEventEnd() = 0;
    virtual void OnSustainEnd() = 0;
    virtual void OnStopEnd() = 0;
};

enum EventState : i32 {
    kEventNone = 0,
    kEventOneShot = 1,
    kEventSustained = 2,
    kEventStopping = 3,
    kEventFinished = 4,
};

struct EventDefinition : ObjectTableEntry {
    i32 GetBucket() const override { return link.bucket; }
    ObjectTableLink* GetLink() override { return &link; }

    DataRecord record;
    const char* name = nullptr;
    ObjectTableLink link;
};

struct EventInstance {
    i32 state = kEventNone;
    const EventDefinition* definition = nullptr;
    Handle handle = 0;
    f32 timer = 0.0f;
    u8 ended = 0;
    u32 offset = 0;
    EventListener* listener = nullptr;
    i32 skip = 0;
};

// Record fields and the walk of one action list; public for the fuzz target.
struct EventRecordView {
    explicit EventRecordView(const DataRecord& r) : record(r) {}
    u8 Version() const { return record.U8(0); }
    const char* Name() const { return record.Text(record.U16(2)); }
    i32 Type() const { return Version() >= 2 ? record.U8(5) : 1; }
    // The list's bytes, cut to the record.
    DataRecord List(bool stopList, u32* length) const;

    DataRecord record;
};

class EventManager {
public:
    EventManager();
    ~EventManager();
    EventManager(const EventManager&) = delete;
    EventManager& operator=(const EventManager&) = delete;

    // -1 for a zero capacity or memory that cannot be had.
    ResultCode Create(i32 capacity, const ConfigView& config);

    ResultCode PostOneShot(const char* name, u64 listener);    // command 56
    ResultCode StartSustained(const char* name, u64 listener); // command 57
    ResultCode StopSustained(const char* name);                // command 58
    void Advance(f32 dt);

    i32 GetLiveCount() const;
    i32 GetCapacity() const { return m_capacity; }

    // One interpreter run over an instance's current list; 0, or -1 when a list that must end
    // with an end action runs out.
    static i32 Run(EventInstance* instance, f32 dt);

private:
    struct Slot {
        i32 prev = -1;
        i32 next = -1;
        bool inUse = false;
        EventInstance instance;
    };

    const EventDefinition* Find(const char* name);
    i32 TakeSlot();
    void FreeSlot(i32 index);
    ResultCode Start(const char* name, u64 listener, bool sustained);

    mutable nn::os::MutexType m_mutex{};
    i32 m_capacity = 0;
    Slot* m_slots = nullptr;
    i32 m_freeHead = -1;
    i32 m_liveHead = -1;
    i32 m_liveTail = -1;
    i32 m_liveCount = 0;
    u32 m_serial = 0;
    EventDefinition* m_definitions = nullptr;
    i32 m_definitionCount = 0;
    ObjectTable m_table;
};

ResultCode CreateEventManager(i32 capacity, const ConfigView& config);
void ReleaseEventManager();
SharedRef<EventManager> GetEventManager();

// Posts command 56.
ResultCode PostEvent(const char* name, u64 listener);

} // namespace sonk
