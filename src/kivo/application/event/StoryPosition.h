#pragma once
// The story position and the flag script's fields of the game flag work. They live in the
// work's state bytes (saved with the game, zeroed by the game-state reset); the offsets are
// those of the whole GAME_FLAG_WORK record:
//   1344 world byte A        1345 world byte B        1350 local word (u16)
//   1357 world-map-return byte
//   1359 world byte C        1360 script word list (30 u16), its count at 1420
//   1421 world byte D        1423 world byte E        1424 previous location code (u16)
//   1434 chapter             1436 location number     1438 location code (u16)
//   1430 step id (u16)       1435 map parameter       1440 previous location number
//   1444, 1446 location values (u16)                  1448 stage number (u16)
// The rest of the story position sits in the state fields behind the slots (42416 on):
//   42416 map id (u16)       42418 resume step id (u16)                42420 stage battle count
//   42421 environment value  42422 music cue          42423 battle flag byte
//   42424 scenario mode A
//   42432 scenario mode B (the last byte of the record)
#include <cstddef>

#include "common/Types.h"
#include "kivo/application/data/GameFlagWork.h"

namespace Kivo::Application::StoryField {

constexpr u32 WorldByteA = 1344;
constexpr u32 WorldByteB = 1345;
constexpr u32 LocalWord = 1350;
constexpr u32 WorldMapReturn = 1357;
constexpr u32 WorldByteC = 1359;
constexpr u32 ScriptWords = 1360;
constexpr u32 ScriptWordCount = 1420;
constexpr u32 ScriptWordCapacity = 30;
constexpr u32 WorldByteD = 1421;
constexpr u32 WorldByteE = 1423;
constexpr u32 PreviousLocationCode = 1424;
constexpr u32 StepId = 1430;
constexpr u32 Chapter = 1434;
constexpr u32 MapParameter = 1435;
constexpr u32 LocationNumber = 1436;
constexpr u32 LocationCode = 1438;
constexpr u32 PreviousLocationNumber = 1440;
constexpr u32 LocationValue0 = 1444;
constexpr u32 LocationValue1 = 1446;
constexpr u32 StageNumber = 1448;
constexpr u32 MapId = 42416;
constexpr u32 ResumeStepId = 42418;
constexpr u32 StageBattleCount = 42420;
constexpr u32 EnvironmentValue = 42421;
constexpr u32 MusicCue = 42422;
// Set while the step's battle is one that does not count as won outside the story (the third
// battle counter skips it); cleared by the battle's end.
constexpr u32 BattleFlag = 42423;
constexpr u32 ScenarioModeA = 42424;
constexpr u32 ScenarioModeB = 42432;

static_assert(offsetof(GAME_FLAG_WORK, stateBlock) == ScriptWords);
static_assert(offsetof(GAME_FLAG_WORK, stateBytes9) == ScriptWordCount);
static_assert(offsetof(GAME_FLAG_WORK, slotByteA) == Chapter);
static_assert(offsetof(GAME_FLAG_WORK, slotWordA) == StepId);
static_assert(offsetof(GAME_FLAG_WORK, stateQuad1) == MapId);
static_assert(offsetof(GAME_FLAG_WORK, stateByte20) == ScenarioModeA);
static_assert(offsetof(GAME_FLAG_WORK, stateByte21) == ScenarioModeB);
static_assert(offsetof(GAME_FLAG_WORK, slotByteB) == LocationNumber);
static_assert(offsetof(GAME_FLAG_WORK, slotWordB) == LocationCode);
static_assert(offsetof(GAME_FLAG_WORK, stateLong1) == LocationValue0);
static_assert(offsetof(GAME_FLAG_WORK, stateByte16) == MapParameter);
static_assert(offsetof(GAME_FLAG_WORK, stateWord10) == StageNumber);

inline u8* WorkBytes() { return reinterpret_cast<u8*>(&g_gameFlagWork); }

inline u8 Byte(u32 at) { return WorkBytes()[at]; }
inline void SetByte(u32 at, u8 v) { WorkBytes()[at] = v; }
inline u16 Word(u32 at) { return u16(WorkBytes()[at] | WorkBytes()[at + 1] << 8); }
inline void SetWord(u32 at, u16 v) {
    WorkBytes()[at] = u8(v);
    WorkBytes()[at + 1] = u8(v >> 8);
}

} // namespace Kivo::Application::StoryField
