#pragma once
// Placed map objects, dropped items and event-scene objects, and the helpers that the battle
// rules, the AI and the event commands run on them.
#include <memory>

#include "common/Types.h"
#include "kivo/application/battle/OBJECT.h"

namespace Ov::Collision {
class KiCollisionBody;
}

namespace Kivo::Application {

class Battle;
class DataRow;
class UNIT;
class MenuDynamicTexture;

class MAP_OBJECT : public OBJECT {
public:
    enum Kind : u8 { KindOrdinary = 0, KindSpecial = 1 };

    // 2 for a special object; 0 for any other non-zero kind; an ordinary object reads byte 0
    // of its row of the game data's map-object sort table.
    int GetHeight() const override;
    int GetTopHeight() const override { return GetHeight(); }
    int IsMapObject() const override { return 1; }
    ~MAP_OBJECT() override;
    // The 60-frame fade-out of a destroyed object, then the common motion and animation step.
    void Update(int argument) override;
    // Places the object on `cell`: kind 0 takes hit points and flags from its map-object row,
    // kind 1 (a unit's stand-in) constant 301's hit points and constant 302 as its value.
    // With `extras` an ordinary object also gets its pick body and its row's looping effect,
    // started hidden at the object.
    void Setup(PackedCell cell, u8 facing, u8 kind, u8 row, u8 unitSlot, bool extras = false);
    // The object's box in the collision world (kind 4, its object number), unless its row has
    // no sprite; RemovePickBody takes it out again.
    void AddPickBody();
    void RemovePickBody();
    // The pick body names the object by its place in the object list, which a relink changes.
    void SyncPickBodyIndex();
    // At the battle's end: the pick body and the looping effect go.
    void Release();
    // Plays on the looping effect the sequence its row holds at byte 26 + `column`.
    void PlayEffectSequence(u32 column);
    // Kind 0: its row's sprite frame in the row's map-object texture; kind 1: the borrowed
    // unit's frame in its unit graphic and palette.
    void Draw(Ov::Graphics::CommandContext& context, const Vec4* offset) override;
    // True when the hit destroys the object (it then fades out). With `show` the hit's number
    // pops up, a zero among them, and a non-zero hit makes the object bounce.
    bool Damage(u32 amount, bool show);
    // The text id of its name: 3667/3668 for kind 1 by its row, the row's name of its variant
    // for kind 0 (variant 0 here), 0 otherwise.
    u16 GetNameTextId() const;
    // An empty slot: not in use, ordinary kind, row 0, its pick body released.
    void Reset();

    static void* operator new(std::size_t size) noexcept;
    static void operator delete(void* p) noexcept;

    std::shared_ptr<void> owner;
    u8 kind = KindOrdinary;
    u8 tableRow = 0;
    u8 ownerUnit = 0;
    u8 mark = 0;
    u8 fadeOut = 0;
    u8 timerKind = 0;    // 1: the timer counts with the battle's wait time
    u16 timer = 0x8000;  // top bit: not counting
    u8 expired = 0;
    u8 timerFlag = 0;    // cleared when the timer runs out
    f32 pickHeight = 0.2f;
    f32 pickLift = 0.5f;
    u8 flags = 0; // kind 0: bits 0-2 from row bytes 5-7; kind 1: 7
    u8 hitPoints = 0;
    u8 maxHitPoints = 0;
    u8 fadeCounter = 0; // frames since it was destroyed
    u16 extraValue = 0;
    u16 graphicId = 0;
    u8 paletteIndex = 0;
    u8 side = 0; // a stand-in's: its unit's side
    u32 effectHandle = 0; // the looping effect of its row, 0 none
    std::shared_ptr<Ov::Collision::KiCollisionBody> body; // the pick body while it has one

private:
    void StartLoopingEffect(const DataRow& row);
    void DrawSpecial(Ov::Graphics::CommandContext& context, const Vec4* offset);
};

// The map's own objects: values of the third and fourth cell tables of the current map
// background (0 off the map or without one).
i32 GetMapCellValueC(int x, int y);
i32 GetMapCellValueD(int x, int y);
// Sets up the first free of the 110 objects on `cell`: `kind`, `value` its row, `a` its unit
// slot, `b` with its pick body. Null when none is free, or for group 1 (the special objects)
// once its limit is in use as for FindFreeMapObject; the map's own objects are group 0.
MAP_OBJECT* AddMapObject(MAP_OBJECT* objects, PackedCell cell, u8 kind, u8 group, i32 value, i32 a, bool b);
// An object for every cell whose third-table value n is above 0: of the fourth table's kind,
// with value n; the count placed.
u32 CreateMapObjectsFromMap(Battle& battle);
// The texture a map-object row is drawn with: texture-pack slot 6 + row (rows 0-9), else none.
const MenuDynamicTexture* GetMapObjectTexture(u32 row);

// The 14-byte saved record of a map object: cell index (x + 32 y), extra value, in use, kind,
// facing, a byte not written, hit points, maximum, row, the graphic id's low byte, palette
// index and unit slot.
constexpr u32 MapObjectRecordSize = 14;
void WriteMapObjectRecord(const MAP_OBJECT& object, u8 record[MapObjectRecordSize]);
// Back from a record: a free record leaves the slot free; a cell off the map (`mapSize`, width
// | depth << 8) or a unit slot of 30 or more is refused, logged and leaves the slot free.
bool ReadMapObjectRecord(MAP_OBJECT& object, const u8 record[MapObjectRecordSize], u16 mapSize);

class DROP_ITEM : public OBJECT {
public:
    int IsDropItem() const override { return 1; }
    ~DROP_ITEM() override;
    // Per frame while in use: vanishing, the appear animation, the spin and the fade.
    void Update(int argument) override;
    // An empty slot: not in use, no item, its pick body released.
    void Reset();
    // At the battle's end: the display state back to rest and the pick body out of the world.
    void Clear();
    // Taken off the map (flag 0) it also leaves the collision world; `taker` is the unit that
    // took it, if any.
    void SetInUse(u8 flag, const UNIT* taker = nullptr);
    // A dropped item (kind 0) or a chest (kind 1) on `cell`, shown at once when `visible`
    // (else it waits hidden at alpha 0). A chest plays its idle motion, the special-terrain pair
    // on a sinking cell.
    void Setup(const Battle& battle, PackedCell cell, u8 kind, u8 content, u16 value, bool visible);
    // A buff card of `type` on `cell`; `animated` (and visible) lets it come down and spin up
    // from an angle drawn from the manager's generator, starting transparent.
    void SetupCard(const Battle& battle, PackedCell cell, u16 type, bool visible, bool animated);
    // The box the pointer picks the item by (collision kind 64), sized by body mode 0 (chests
    // and cards) or 1 (item icons) and raised by `extraLift`; nothing when it already has one.
    void AddPickBody(u32 mode, f32 extraLift);
    // Chest motions in the item's facing, restarted: idle (sets 2/3) and opening (sets 4/5),
    // the higher set on special terrain. Nothing for other kinds.
    void SetChestIdle();
    void SetChestOpen();
    // Kind 0 a spinning icon of texture 0, kind 1 the chest's sprite frame in texture 4, kind 2
    // a two-sided spinning card of texture 26; nothing while fully transparent.
    void Draw(Ov::Graphics::CommandContext& context, const Vec4* offset) override;
    // A chest off special terrain lies on the ground shadow.
    void DrawShadow(Ov::Graphics::CommandContext& context) override;

    static void* operator new(std::size_t size) noexcept;
    static void operator delete(void* p) noexcept;

    std::shared_ptr<void> owner;
    u16 itemId = 0;
    u8 displayKind = 0; // 0, 1 or 2
    u8 content = 0;     // read with display kind 1
    u16 serial = 0;     // order of placement: a new drop replaces the oldest
    u8 covered = 0;     // a unit stands on it
    u8 aiIgnored = 0;   // the computer side does not go for it
    u8 lootOwner = 0;   // whose loot entries the treasure holds
    u8 lifetime = 0;    // turns a timed drop lasts, 0 for none
    std::shared_ptr<Ov::Collision::KiCollisionBody> body; // in the collision world while shown
    // The pick body's (height, lift) for body modes 0 and 1.
    f32 shape[4] = {0.15f, 0.3f, 0.18f, 0.37f};
    // The look on the map: alpha falls to 0 while hidden and rises while not; a vanishing item
    // leaves the map at alpha 0; a frozen one neither spins, fades nor appears.
    u8 hidden = 0;
    u8 onSpecialTerrain = 0;
    u8 vanishing = 0;
    u8 frozen = 0;
    u8 appearing = 0;
    f32 angle = 0.0f;     // radians, within [-pi, pi)
    f32 spinSpeed = 3.0f; // degrees a frame
    f32 appearTime = 0.0f;
    f32 appearScale = 0.0f;
    f32 displayHeight = 0.0f; // sprite pixels a chest stands raised by
};

// A sprite figure of an event scene, drawn from the animation holder of its actor slot with the
// slot's palette (the event actor table owns and binds them).
class EventObject final : public OBJECT {
public:
    void Draw(Ov::Graphics::CommandContext& context, const Vec4* offset) override;
    void DrawShadow(Ov::Graphics::CommandContext& context) override;
    void Update(int argument) override;
    // Destroys and frees a record made on its own.
    void DeleteThis();

    static void* operator new(std::size_t size) noexcept;
    static void operator delete(void* p) noexcept;

    u32 parameter = 0;
    u8 brightness[2] = {128, 128};
};

constexpr int MapObjectCount = 110;
constexpr int DropItemCount = 60;
constexpr int MaxSpecialMapObjects = 10;

// A drop table of the event data: four candidates, their chances in percent and taken flags.
struct DropTable {
    u16 ids[4];
    u8 chances[4];
    u8 taken[4];
};
static_assert(sizeof(DropTable) == 16);
// Reads a stored 16-byte drop table.
DropTable ReadDropTable(const u8* bytes);

// The first record not in use, or null when every record is in use or the objects of `kind` in
// use reach the kind's limit (rule constant 350 + kind; 0 or none: ten special objects, the
// other kinds unlimited).
MAP_OBJECT* SpawnObjectSlot(MAP_OBJECT* objects, u8 kind);
// SpawnObjectSlot for the special objects.
MAP_OBJECT* FindFreeMapObject(MAP_OBJECT* objects);
// Rolls each candidate that is neither zero nor taken (one roll each); the ids that hit go to
// `out`. Answers how many were written.
int RollDropTable(const DropTable& table, u16 out[4], u32* randomState);

// Id set: eight ids (-1 empty) and a flag byte per id.
struct IdFlagSet {
    i32 ids[8];
    u8 flags[8];
};
void InitIdFlagSet(IdFlagSet& set);
// An id already present keeps its flag; a full set is left as it is.
void InsertIdFlag(IdFlagSet& set, i32 id, bool flag);

// Counts the in-use records in state 2 (byte 266) among 30 consecutive 336-byte records.
constexpr u32 StateRecordSize = 336;
constexpr u32 StateRecordInUse = 8; // after the record's 8-byte operation table pointer
constexpr u32 StateRecordState = 266;
int CountRecordsInState2(const u8* records);

// Sets bit n (LSB first) of a byte array.
inline void SetBit(u8* bytes, u32 n) {
    bytes[n >> 3] = static_cast<u8>(bytes[n >> 3] | (1u << (n & 7)));
}

} // namespace Kivo::Application
