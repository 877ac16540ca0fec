#pragma once
// The world map's bytes of the game flag work, saved with the game. The offsets are those of
// the whole GAME_FLAG_WORK record: they lie past the flag store, in its state bytes.
#include "common/Types.h"
#include "kivo/application/event/StoryPosition.h"

namespace Kivo::Application::WorldmapBytes {

constexpr u32 EventKind = 1346;       // u16; 256 = started by the overview's event command
constexpr u32 EventAreaKey = 1348;    // u16
constexpr u32 StageBattleId = 1352;   // u16
constexpr u32 EventAreaKeyB = 1354;   // u16, the key's second copy
constexpr u32 Autosave = 1356;        // cleared before an autosave or a save
constexpr u32 MoveStartMarker = 1358; // overview: the marker a move starts from
constexpr u32 StatusLevel = 1421;     // 1..5
constexpr u32 AreaInitialised = 1422; // the area's variant was applied; cleared on an area change
constexpr u32 AreaPlusOne = 1423;     // current area + 1, 0 on the overview
constexpr u32 PreviousBasePoint = StoryField::PreviousLocationCode; // u16
constexpr u32 EventBlockByte = 1427;
constexpr u32 EventWord = 1428;                            // u16
constexpr u32 EventStageWord = StoryField::StepId;         // u16
constexpr u32 EventPositionWord = 1432;                    // u16
constexpr u32 Chapter = StoryField::Chapter;               // chapter 9 keeps the date
constexpr u32 CurrentMarker = StoryField::LocationNumber;  // overview
constexpr u32 CurrentBasePoint = StoryField::LocationCode; // u16, area maps
constexpr u32 PreviousMarker = StoryField::PreviousLocationNumber;

inline u8 Byte(u32 at) {
    return StoryField::Byte(at);
}
inline void SetByte(u32 at, u8 v) {
    StoryField::SetByte(at, v);
}
inline u16 Word(u32 at) {
    return StoryField::Word(at);
}
inline void SetWord(u32 at, u16 v) {
    StoryField::SetWord(at, v);
}

} // namespace Kivo::Application::WorldmapBytes
