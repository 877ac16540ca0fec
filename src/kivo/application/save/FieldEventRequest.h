#pragma once
// The field event request: a short interruption of the field that the world map or the game
// core asks for (a save menu at a save point, a unit joining or leaving, the organize screen,
// the name input, a notice), run as a small state machine over the screen fade, the message
// before the event and the event's menu. The requester fills the one request, sets state 4 and
// calls Update every frame until it answers 1, then resets it.
#include "common/Types.h"
#include "kivo/application/menu/EntryMessage.h"
#include "kivo/application/unit/UNIT_PARAM.h"

namespace Kivo::Application {

inline constexpr u32 FieldLocationRecordSize = 44;
inline constexpr int FieldPendingUnitCapacity = 30;

struct FieldPendingUnit {
    i32 unit = -1;
    u32 value = 0;
};
static_assert(sizeof(FieldPendingUnit) == 8);

enum FieldEventState : u8 {
    FieldEventIdle = 0,
    FieldEventMenu = 1,
    FieldEventMessage = 2,
    FieldEventEnding = 3,
    FieldEventStart = 4,
    FieldEventDone = 5,
};

enum FieldEventKind : u8 {
    FieldEventUnitJoins = 2,
    FieldEventUnitLeaves = 3,
    FieldEventSaveMenu = 6,
    FieldEventOrganize = 7,
    FieldEventNameInput = 8,
    FieldEventNotice = 13,
    FieldEventQuestion = 16,
};

struct FieldEventRequest {
    // The requester's location records (u16 id, then the music byte), bounded by the count.
    const u8* locations = nullptr;
    u32 locationCount = 0;
    u8 state = FieldEventIdle;
    u8 kind = 0;
    u16 scriptEntry = 0;
    i32 saveArgument = 0;
    UNIT_PARAM unit{};
    FieldPendingUnit pending[FieldPendingUnitCapacity];
    i32 pendingCount = 0;
    u32 value = 0;
    // The messages before (0) and after (1) the event: -1 none, below -1 the joined-unit text.
    EntryMessageRecord messages;
    bool busy = false;

    // One step: 1 once the request is done, else 0.
    int Update();
    void Reset();
    // Takes `entry` (one of the first pendingCount entries) out of the list; any other address
    // changes nothing.
    void RemovePendingUnit(const FieldPendingUnit* entry);
    // Update's steps by state.
    void StepStart();
    void StepMessage();
    void StepMenu();
    void StepEnding();
};

extern FieldEventRequest g_fieldEventRequest;

// The field's bytes the request reads and writes: bit 0 of both request-pending bytes marks a
// running field event; the answer of a kind-16 question; the save-done byte of kind 6.
struct FieldEventBytes {
    u8 requestPending[2] = {};
    u8 answer = 0;
    u8 saveDone = 0;
};
extern FieldEventBytes g_fieldEventBytes;

// The request's message before (0) or after (1): shown in the confirm window; true when one is
// shown or the busy message was already finished.
bool ShowFieldEventMessage(int which);
// True when no message window is busy: that message is then spent (for "before" busy clears).
bool FinishFieldEventMessage(int which);

} // namespace Kivo::Application
