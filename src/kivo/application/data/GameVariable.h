#pragma once
// Game variables: 32-bit descriptors (one per row of a descriptor table of the common event
// data) address 1-bit flags, nibbles, bytes and 16-bit values of a flag store.
#include "common/Types.h"
#include "kivo/application/data/GameDataTable.h"

namespace Kivo::Application {

// Descriptor bits 0-3: the kind; bit 29 marks a variable that ClearMarkedVariables resets.
using VariableDescriptor = u32;
enum VariableKind : u32 { VariableKindBit = 1, VariableKindNibble = 2, VariableKindByte = 3, VariableKindWord = 4 };
constexpr u32 VariableClearMark = 1u << 29;

// Areas of the flag store: the main space (4,096 bits, 1,024 nibbles, 128 bytes, 24 16-bit
// values) and the short space of the event system (128 bits, 64 nibbles, 16 bytes).
constexpr u32 MainNibblesAt = 512;
constexpr u32 MainBytesAt = 1024;
constexpr u32 MainWordsAt = 1152;
constexpr u32 ShortBitsAt = 1200;
constexpr u32 ShortNibblesAt = 1216;
constexpr u32 ShortBytesAt = 1248;
constexpr u32 FlagStoreSize = 1264;

// A flag store as bytes. A descriptor whose index lies outside its area is no variable, and
// no access reaches past the store's size.
struct FlagStore {
    u8* bytes = nullptr;
    u32 size = 0;
};

// The game flag store (GAME_FLAG_WORK, kept with the game state) as bytes.
FlagStore GameFlagWorkStore();
// The flag store's script bit array starts here: 128 bits in the word area, which hold the
// one-shot trigger bits and the characters' presence bits (31-80).
constexpr u32 TriggerBitsAt = 1184;

// The main descriptor table (common event block 3) and the short space's (block 4), as the
// game-state reset loaded them; absent before it, when every variable reads 0.
constexpr int MainVariableBlock = 3;
constexpr int ShortVariableBlock = 4;
DataTable MainVariableTable();
DataTable ShortVariableTable();

// The descriptor of variable `row`; 0 (kind none) outside the descriptor table.
VariableDescriptor GetVariableDescriptor(int row);
VariableDescriptor GetShortVariableDescriptor(int row);

// Decoding of one descriptor against a store; any kind but 1-4 reads 0 and writes nothing.
int ReadVariableAt(const FlagStore& store, VariableDescriptor descriptor);
void WriteVariableAt(const FlagStore& store, VariableDescriptor descriptor, int value);

// The same through the short space's areas (no 16-bit kind).
int ReadShortVariableAt(const FlagStore& store, VariableDescriptor descriptor);
void WriteShortVariableAt(const FlagStore& store, VariableDescriptor descriptor, int value);

int GetVariable(const FlagStore& store, int row);
void SetVariable(const FlagStore& store, int row, int value);

// Resets every variable of rows 1 to count - 1 whose descriptor carries bit 29.
void ClearMarkedVariables(const FlagStore& store);
// Whether a walk over the descriptor table's stored rows stays inside its data; a refused
// table is named in one log line and not walked.
bool WalkableVariableTable(const DataTable& table);
// The game-state reset's starting values: every character's join state (variables 521-570)
// at 4, then variable 521 back to 0.
void SetInitialVariables(const FlagStore& store);

// Whether the variable of the named row is non-zero.
bool IsVariable1175Set(const FlagStore& store);
bool IsVariable1176Set(const FlagStore& store);
bool IsVariable1177Set(const FlagStore& store);
bool IsVariable2086Set(const FlagStore& store);
bool IsVariable2182Set(const FlagStore& store);
bool IsVariable1092Set(const FlagStore& store);

// Ids below 471 give 0; a roster unit whose id + 470 is the id gives 1 (flag 0x20) or 2;
// else the variable of row id.
int ReadUnitOrVariable(const FlagStore& store, int id);
// The encyclopedia's chart entries: 0-99 the variable of row 1702 + index; 100-169 and 170+
// give 2 when row 1916 + index (or 3526 + index) is non-zero.
int ReadChartVariable(const FlagStore& store, int index);

// A trigger record of the battle flow.
struct TriggerRecord {
    u16 variableRow;
    u16 eventId;
    u16 oneShotBit;
};
// 1 when the current event (kind and id, as the event system holds them in the flag store)
// is a kind 7 or 9 event with the trigger's id, the trigger's variable has kind 1-4 and reads
// 1 against the game flag store, and its one-shot bit is clear.
int IsTriggerReady(const TriggerRecord& trigger, u8 currentEventKind, u16 currentEventId);

// Conditional value of id: code 0 gives -1, a positive code itself, a negative code the
// result of the first met condition of id's run (-1 when none).
int GetConditionalValue(int id);

// Variable 2178 clamped to [1, the first level cap].
int GetClampedVariable2178(const FlagStore& store);
void RaiseVariable2178(const FlagStore& store, int value);
void RaiseVariable2178FromData(const FlagStore& store);
void SetVariable2198Inverted(const FlagStore& store, int value);

// 0 or 1: whether variable 1171 (1972) is non-zero.
int ReadGameFlag1171(const FlagStore& store);
int ReadGameFlag1972(const FlagStore& store);

// Bit n of a 128-bit flag array takes the lowest bit of value; the byte is written only when the
// bit changes, and n of 128 or more does nothing.
constexpr u32 FlagBitArrayBytes = 16;
void SetFlagBit(u8 bits[FlagBitArrayBytes], u32 n, u32 value);

struct GAME_PROGRESS;
// The one game-progress record.
GAME_PROGRESS* GetProgressData();

} // namespace Kivo::Application
