#pragma once
// Sound macros: the small programs of the configuration's "mcr " chunk that run when an object
// starts, is asked to stop, ends, or (second-manager objects) begins to sound. A program gathers
// the other playing objects as candidates, narrows them with filters and acts on what is left:
// at most n instances, stopping the quietest voice, refusing a newcomer, ducking.
#include "common/Types.h"
#include "nn/os/Mutex.h"
#include "sonk/config/ConfigRecord.h"
#include "sonk/core/ResultCode.h"
#include "sonk/core/SharedHolder.h"

namespace sonk {

class PlayableObject;

enum MacroTrigger : i32 {
    kMacroStart = 0,
    kMacroStop = 1,
    kMacroRelease = 3,
    kMacroSounding = 4,
};

// The answer to a start that must not sound.
inline constexpr i32 kMacroRefused = 4;

// Room for a fixed number of candidates: the used nodes in list order, the free ones apart.
class MacroCandidateList {
public:
    struct Node {
        Node* prev = nullptr;
        Node* next = nullptr;
        PlayableObject* object = nullptr;
    };

    MacroCandidateList() = default;
    ~MacroCandidateList();
    MacroCandidateList(const MacroCandidateList&) = delete;
    MacroCandidateList& operator=(const MacroCandidateList&) = delete;

    bool Init(u32 capacity);
    void Clear();
    // False, adding nothing, when the list is full.
    bool PushFront(PlayableObject* object);
    // Unlinks the node and returns the one that followed it.
    Node* Remove(Node* node);
    Node* First() const { return m_used; }
    i32 Count() const { return m_count; }
    u32 Capacity() const { return m_capacity; }

    MacroCandidateList* nextIdle = nullptr;

private:
    Node* m_nodes = nullptr;
    Node* m_used = nullptr;
    Node* m_free = nullptr;
    i32 m_count = 0;
    u32 m_capacity = 0;
};

class MacroManager {
public:
    static constexpr i32 kMaxIdleLists = 32;

    explicit MacroManager(u32 capacity);
    ~MacroManager();
    MacroManager(const MacroManager&) = delete;
    MacroManager& operator=(const MacroManager&) = delete;

    // An idle list, or a new one; null when none can be made.
    MacroCandidateList* TakeList();
    // Kept for reuse while fewer than 32 lists are idle, else deleted.
    void GiveBack(MacroCandidateList* list);
    u32 GetCapacity() const { return m_capacity; }
    i32 GetIdleCount() const;

private:
    mutable nn::os::MutexType m_mutex{};
    u32 m_capacity;
    MacroCandidateList* m_idle = nullptr;
    i32 m_idleCount = 0;
};

// One run of a macro; public for the fuzz target.
struct MacroRun {
    PlayableObject* running = nullptr;
    i32 trigger = kMacroStart;
    MacroCandidateList* candidates = nullptr;
    bool lastActionRan = false;
    i32 result = 0;
};

// Gathers the candidates, then runs the commands in order until an end. A command of length 0,
// or one that runs past the commands' bytes, ends the macro. Returns the run's result.
i32 RunMacroCommands(MacroRun* run, const DataRecord& commands);

// Runs the macro that the object's record names for the trigger: 0 to go on, 4 to refuse the
// object, -1 when no candidate list can be had. 0 without a macro manager, for an object
// without data, for macro 0 and for indexes beyond the chunk.
i32 RunSoundMacro(PlayableObject* object, i32 trigger);

// -1 for a zero capacity or when the manager cannot be made; 0 when it exists already.
ResultCode CreateMacroManager(u32 capacity);
void ReleaseMacroManager();
SharedRef<MacroManager> GetMacroManager();

} // namespace sonk
