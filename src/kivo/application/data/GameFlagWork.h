#pragma once
// The game flag work: the live flag store, the game-state fields kept beside it and the 32
// store slots (snapshots of the story state taken at fixed points of the story), with their
// serialised forms and the slot operations.
#include <cstddef>

#include "common/Types.h"
#include "kivo/application/data/GAME_DATE.h"
#include "kivo/application/data/GameVariable.h"

namespace Kivo::Application {

struct SaveWriteStream;
struct SaveReadCursor;
struct GameImageSerialisers;

// Versions at which the serialised flag work changed.
namespace GameFlagWorkVersion {
constexpr u32 ShortAreas = 0x81000044; // up to it: 227 bytes of bits, 384 of nibbles
constexpr u32 Long1 = 0x81000065;
constexpr u32 Word10 = 0x81000070;
constexpr u32 Quad1 = 0x81000073;
constexpr u32 Byte20 = 0x81000091; // above it: state long 2 and state byte 21
} // namespace GameFlagWorkVersion

// The packed store of game variables.
struct GameFlagStore {
    static constexpr u32 BlockSize = 1265;     // as written
    static constexpr u32 ShortBlockSize = 852; // streams up to ShortAreas
    static constexpr u32 ShortBits = 227, ShortNibbles = 384;

    u8 bytes[FlagStoreSize];

    u8& operator[](std::size_t i) { return bytes[i]; }
    const u8& operator[](std::size_t i) const { return bytes[i]; }
    FlagStore View() { return {bytes, FlagStoreSize}; }
    FlagStore View() const { return {const_cast<u8*>(bytes), FlagStoreSize}; }

    static u32 BlockSizeFor(u32 version) {
        return version <= GameFlagWorkVersion::ShortAreas ? ShortBlockSize : BlockSize;
    }
    void WriteBlock(SaveWriteStream& out) const;
    // The caller makes sure BlockSizeFor(version) bytes are there.
    void ReadBlock(u32 version, SaveReadCursor& in);
};
static_assert(sizeof(GameFlagStore) == FlagStoreSize);

// One store slot.
struct GameFlagSlot {
    static constexpr u32 Count = 32;
    u16 wordA;
    u8 byteA;
    u8 byteB;
    u16 wordB;
    GameFlagStore store;
    u8 pad1270[2];
    GAME_DATE date;
};
static_assert(sizeof(GameFlagSlot) == 1280);
static_assert(offsetof(GameFlagSlot, date) == 1272);

constexpr u32 UnitTriggerWords = 40; // ten entries {source unit, target unit, kind, value}

struct GAME_FLAG_WORK {
    static constexpr int DatedRecordCount = GameFlagSlot::Count;
    // The newest serialised record.
    static constexpr u32 StreamSize = 42455;
    // The short form of the battle menus.
    static constexpr u32 ShortStreamSize = GameFlagStore::BlockSize + 2 * UnitTriggerWords + 4 + 12;

    GameFlagStore flags;
    u16 unitTriggerTable[UnitTriggerWords];
    u8 stateBytes1[4];  // state bytes 1-4
    u16 stateWords1[4]; // state words 1-4
    u8 stateBytes5[4];  // state bytes 5-8
    u8 stateBlock[60];
    u8 stateBytes9[4]; // state bytes 9-12
    u16 stateWord5;
    u8 stateBytes13[2]; // state bytes 13-14
    u16 stateWord6;
    u16 slotWordA; // state word 7
    u16 stateWord8;
    u8 slotByteA; // state byte 15
    u8 stateByte16;
    u8 slotByteB; // state byte 17
    u8 pad1437;
    u16 slotWordB;  // state word 9
    u8 stateByte18; // the world map's previous area marker
    u8 stateByte19;
    u32 stateLong1;
    u16 stateWord10;
    // The graphics variant of the army's units (7 and 9 special graphics). It has a byte of its
    // own: the state bytes up to state word 10 are the story's and the world map's. The record's
    // stream has no place for it: a load keeps the live byte.
    u8 graphicsVariant;
    GameFlagSlot slots[GameFlagSlot::Count];
    u64 stateQuad1;
    u8 stateByte20;
    u32 stateLong2;
    u8 stateByte21;

    // Serialised size of the record for a stream of `version`.
    static u32 StreamSizeFor(u32 version);
    // Always the newest layout, whatever `version` says.
    void Write(u32 version, SaveWriteStream& out) const;
    // Reads a record of `version`'s layout. A stream shorter than the layout fails the cursor
    // and leaves the record as it was.
    bool Read(u32 version, SaveReadCursor& in);
    void WriteShort(SaveWriteStream& out) const;
    bool ReadShort(u32 version, SaveReadCursor& in);

    // Slot n: n <= 0 is slot 0, otherwise slot min(n - 1, 31).
    static int SlotIndex(int n);
    // Takes a snapshot of the story state into slot n.
    void SaveSlot(int n);
    // Rolls `live`'s story state back to slot n of this work; members of the army whose
    // character the slot does not have leave it.
    void LoadSlot(GAME_FLAG_WORK& live, int n);
    // Takes the story state that a copy carries over (variables without descriptor bit 30).
    void CopyFrom(const GAME_FLAG_WORK& source);
};
using GameFlagWork = GAME_FLAG_WORK;
static_assert(offsetof(GAME_FLAG_WORK, unitTriggerTable) == 1264);
static_assert(offsetof(GAME_FLAG_WORK, stateBytes1) == 1344);
static_assert(offsetof(GAME_FLAG_WORK, stateBytes5) + 3 == 0x54F);
static_assert(offsetof(GAME_FLAG_WORK, stateWord6) == 1428);
static_assert(offsetof(GAME_FLAG_WORK, stateByte19) == 1441);
static_assert(offsetof(GAME_FLAG_WORK, graphicsVariant) == 1450);
static_assert(offsetof(GAME_FLAG_WORK, slots) == 1452);
static_assert(offsetof(GAME_FLAG_WORK, stateByte20) == 42424);

extern GAME_FLAG_WORK g_gameFlagWork;

// The battle's carry value (eight bytes).
void CopyCarryBytes(u8* dst, const u8* src);

// The global byte the world map and the event code keep outside the flag store, copied into
// state byte 19 before the store is saved. Its owner installs the reader; without one the byte
// stays as it is.
void SetFlagWorkMirrorByteSource(u8 (*source)());
void CopyMirrorByteIntoFlagWork();

// The game image's block 1 hooks over the live flag work. A block too short for its version is
// reported and leaves the flag work as it was.
void InstallFlagWorkSerialisers(GameImageSerialisers& serialisers);

} // namespace Kivo::Application
