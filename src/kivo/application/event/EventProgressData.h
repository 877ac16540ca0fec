#pragma once
// The 44-byte record of a progress table: one story step.
#include <cstddef>
#include <cstring>

#include "common/Types.h"

namespace Kivo::Application {

struct EVENT_PROGRESS_DATA {
    u16 stageNumber;   // the stage file index in 900 + chapter
    u16 mapId;         // 0 keeps the map
    u16 stepId;
    u16 branchCase;
    u16 advanceEntry;
    u16 nextStepId;
    u16 conditionEntry;
    u16 afterActionEntry;
    u16 battleId;
    u8 continueInStage;
    u8 scriptSelector; // 100: the mode B common script (block 13)
    u16 stageBlockId;
    i16 conditionOperand;
    u8 conditionCompare;
    u8 conditionType;
    u16 conditionSubject;
    u8 mapParameter;
    u8 environmentOverride;
    u8 replayMask;
    u8 actionType;
    i16 actionOperandA;
    i16 actionOperandB;
    u8 transitionRequest;
    u8 unread37;
    u8 musicCue;
    u8 keepMapObjects;
    u8 musicRestoreMode;
    u8 stopMusic;
    u8 fadeOut;
    u8 unread43;
};
static_assert(sizeof(EVENT_PROGRESS_DATA) == 44);
static_assert(offsetof(EVENT_PROGRESS_DATA, stageBlockId) == 20);
static_assert(offsetof(EVENT_PROGRESS_DATA, mapParameter) == 28);
static_assert(offsetof(EVENT_PROGRESS_DATA, transitionRequest) == 36);

// A progress table: +6 i16 record count, records from +8.
constexpr u32 ProgressTableHeader = 8;

} // namespace Kivo::Application
