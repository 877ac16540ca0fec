#pragma once
// A unit on a battle map, its event-scene form, and the loops and helpers that run over the
// units and objects of a battle record.
#include <memory>
#include <set>

#include "common/Types.h"
#include "kivo/application/battle/OBJECT.h"
#include "kivo/application/battle/PERFORM.h"
#include "kivo/application/texture/MenuDynamicTexture.h"
#include "kivo/application/data/GameDataTable.h"
#include "kivo/application/unit/UNIT_PARAM.h"
#include "kivo/application/unit/UnitGauges.h"

namespace Ov::Collision {
class KiCollisionBody;
}

namespace Kivo::Application {

class Battle;
// Four {value, unit index} notices; one entry stays free so a full ring is told from an empty one.
struct UnitNoticeRing {
    struct Entry {
        u32 value = 0;
        u8 unit = 0;
    };
    Entry entries[4];
    u8 read = 0;
    u8 write = 0;
};

class UNIT;

// A unit's state handler: what the battle's unit logic runs while the unit is in that state.
struct UnitStateHandler {
    void (*enter)(UNIT* unit, PackedCell cell) = nullptr;
    void (*leave)(UNIT* unit) = nullptr;
    // Moves the display anchor while the unit is in this state (may be null).
    void (*adjustAnchor)(UNIT* unit, Vec4* anchor) = nullptr;
};

// Damage flash: 16-bit remaining and total frames.
struct FlashCountdown {
    u16 remaining = 0;
    u16 total = 0;
};

// Bits of UNIT::flags.
enum UnitFlag : u32 {
    UnitFlagControlLocked = 1u << 0,
    UnitFlagFlying = 1u << 1,
    UnitFlagHidden = 1u << 2,
    UnitFlagHover = 1u << 3,
    UnitFlagLiftBlockA = 1u << 4,
    UnitFlagLiftBlockB = 1u << 5,
    UnitFlagGround = 1u << 6,
    UnitFlagNotDrawn = 1u << 7,
    UnitFlagWithdrawn = 1u << 8,
};

constexpr int UnitTerrainKinds = 32;
constexpr u32 GreyTint = 0xFF808080u; // RGBA (128, 128, 128, 255)
constexpr u32 UnitHandlerWorkSize = 64;
constexpr u8 NoHeldItem = 255;

class BATTLE_DATA_MANAGER;
class UNIT : public OBJECT {
public:
    UNIT() = default;

    // The description of a class, shown as the help text of the class lists: the second label of
    // its class-text row; null when the class has none.
    static const char* GetEquippedAbilityText(const BATTLE_DATA_MANAGER& tables, int classId);

    int GetHeight() const override;
    // The stand height over the floor, plus the unit's own height.
    int GetTopHeight() const override;
    int IsUnit() const override { return 1; }
    ~UNIT() override;
    void Draw(Ov::Graphics::CommandContext& context, const Vec4* offset) override;
    void DrawShadow(Ov::Graphics::CommandContext& context) override;
    void Update(int argument) override;
    // The name its parameter record refers to: the name id and the origin byte as a unit
    // reference (null when the reference names nothing).
    const char* GetDisplayName() const;

    // Back to an empty slot of `owner`: not in use, parameters at their defaults, links -1,
    // the saved pairs restored.
    void Reset(Battle* owner);
    // Base, then the unit stands at its stand height and its wading bits are taken.
    void SetGridPosition(PackedCell cell) override;
    // Base, then the facing goes into the parameters too.
    void SetDirection(u8 direction) override;
    // Raised three height steps over the floor, staggered on cells whose x + y is odd.
    Vec4 GetDisplayPosition() const override;

    // Status bit `status` of the unit's status set, unless the status is suppressed for the unit.
    bool HasStatus(int status) const;
    // Status 2, and whether the unit is down (status 0 or 2), by the same rule.
    bool HasStatus2() const { return HasStatus(2); }
    bool IsDown() const { return HasStatus(0) || HasStatus(2); }
    // The cost of terrain `attribute` for the movement pair in its battle's variant (type 4: 1,
    // type 5: 2, else 0); with `statusFlag`, a unit under status 38 sees attribute 17 instead.
    i32 GetTerrainCost(u16 movePair, u32 attribute, bool statusFlag) const;
    // On the field and none of statuses 1, 4, 11 and 14 (the turn order's test; the status
    // rules keep their own CanTakeTurn).
    bool CanTakeTurn() const;
    bool IsDrawable() const { return inUse != 0 && (flags & UnitFlagNotDrawn) == 0; }
    // Ends the current performance and begins `kind` (idle for a free slot) with a cleared work
    // area; nothing while the performance is locked.
    void SetPerform(u32 kind, const void* params);
    bool IsStateIdle() const { return perform != nullptr && perform->kind == PerformIdle; }

    UNIT_PARAM param{};
    UnitGaugeState gauges; // the gauge animation and the target arrow's frame
    u8 sideIndex = 0;      // orders equal turn entries
    u8 team = 0;           // 0: the player's side
    i8 index = -1;         // the unit's own link index, negative when it has none
    u8 unitKind = 0;
    u8 equipmentKind = 0;
    u8 classRow = 0;
    u8 terrainKind = 0;                    // from the class row
    u8 terrainSink[UnitTerrainKinds] = {}; // sink values of the class per cell terrain row
    Battle* battle = nullptr;              // owning battle record

    const UnitStateHandler* handler = nullptr;
    u8 handlerWork[UnitHandlerWorkSize] = {};

    FlashCountdown flash;
    u8 flashIntensity = 0;
    u8 frameCounter = 0; // 0-99, the blink counter of the tint
    u8 alphaA = 255;     // the tint's alpha: alphaA x alphaB / 255
    u8 alphaB = 255;
    u8 tints[2] = {};
    u8 stateByte = 0;
    u8 displayFlags = 0; // bit 7: an event scene's staged clear (mode 2) keeps the unit
    u32 flags = 0;
    u16 drawPriority = 0;
    f32 sinkOffset = 0.0f;
    u32 effectHandle = 0; // attached effect, 0 for none
    i32 popupBarValue = 0;
    const void* model = nullptr; // the unit's own model, when it has one

    MenuDynamicTexture texture; // dynamic texture holder
    // An event scene's motion set or appearance: the actor slot's holder the body draws from
    // instead of the unit's graphic, and the appearance data (event units).
    const MenuDynamicTexture* attachedHolder = nullptr;
    const u8* appearanceData = nullptr;
    i16 appearanceId = 0;
    MenuDynamicTexture tempTexture; // released after every draw
    std::shared_ptr<void> displayRef;

    // The battle-unit record proper.
    std::shared_ptr<Ov::Collision::KiCollisionBody> pickBody; // capsule in the collision world, for picking
    f32 pickLength = 0.2f;
    f32 pickRadius = 0.5f;
    u32 pendingState[3] = {}; // state, reward A, reward B queued by the rules
    u8 slot = 0;              // index in the record's unit array; also the unit's side-mask bit
    u8 paletteVariant = 0;
    u8 orderIndex = 0;
    i8 links[2] = {-1, -1}; // the link indices of the units it is tied to, negative: none
    u8 scriptByte = 0;      // set by the flag scripts
    PERFORM* perform = nullptr;
    u64 performWork[20] = {}; // the largest kind's work: an action with a flight and a speech window
    u8 flagRecords[8] = {}; // first byte of each per-unit flag record
    u8 actionFlags = 0;     // bit 4: silent
    u32 savedPairs[2][2] = {};
    u8 randomByte = 0;     // 0-99, drawn at placement
    u8 spriteKind = 0;     // kind byte of the sprite state, from the unit or class row
    u8 lastAttacker = 255; // slot of the unit that last changed this one's hit points
    u8 lastHealer = 255;   // slot of the unit that last healed it
    u8 idlePose = 0;       // motion of the idle pose that the statuses impose
    u8 turnsTaken = 0;
    u16 turnValue = 0;
    u16 previousTurnValue = 0;
    u16 animationSet = 0;
    i16 oneShotSet = -1;
    i32 overlayKind = -1; // the weapon overlay's form; negative for none
    i16 overlayX = 0;     // the overlay record's offsets and layer, this frame
    i16 overlayY = 0;
    i16 overlayLayer = 0;
    u8 fallbackGraphic = 0; // weapon graphic tried when the unit's own has no overlay record
    // The sprite of the status icon over the unit and the status it shows (255: none).
    ObjectDisplay statusSprite;
    u8 shownStatus = 255;
    i16 bodyPaletteSlot = -1; // the palette slot the body last drew with, -1 its graphic's own
    const MenuDynamicTexture* bodyEntryTexture = nullptr; // the texture of the body's last sprite entry
    // The held-item display pair an item motion sets: the icon's kind (NoHeldItem for none) and
    // value (an item icon: its number, the variant in the high half). It shows over the unit
    // while the unit's effect animation runs.
    u8 heldItemKind = NoHeldItem;
    u32 heldItemValue = 0;
    u32 shownHeldItem = 0; // the pair last shown, for the log (kind in the top byte)
    u8 entryNumber = 0;    // 1-based
    u8 triggerByte = 0;    // bit 1: set by a scene's kind-1 unit link
    u8 motionFlags = 0;    // bit 0: performLocked; bits 1 and 2: wading
    i32 resourceId = -1;
    DefeatRequest pendingDefeat; // a defeat that arrived while the performance was locked
    UnitNoticeRing notices;
    std::set<u32> keyedSet; // owned by the unit, emptied on reset
    std::shared_ptr<void> sharedPane;
    u8 complete = 1;
    // Turn order: the countdown of a reinforcement, the regeneration carries and the effect
    // that plays when its turn starts.
    i8 entryCountdown = 0;
    i8 mpRegenCarry = 0;
    i8 hpRegenCarry = 0;
    u16 pendingEffect = 0;
    u16 pendingAction = 0; // an ability action the unit takes by itself when its turn ends
    u8 attackRating = 0;   // 0-10 against the side's best
    u8 exposureRating = 0; // 0-10
    u8 flightShadow = 0;   // shadow value of a flight, 0 on the ground
    // The computer side's block: byte 0 the AI type, u16 at 2 the override, byte 6 the
    // once-per-battle action bits, bytes 7-9 and u16 words at 10 and 12 its tuning; then the
    // unit's 16-byte AI memory (bit 0 of byte 0: stays out of influence).
    u8 aiBlock[16] = {};
    u8 aiMemory[16] = {};
    u8 aiIgnored = 0; // the computer side leaves the unit out
    u8 lootOwner = 0; // the owner id of the unit's loot entries
    // The abilities the unit may use once a battle, each with its used flag.
    struct AbilityUse {
        u16 id = 0;
        u8 used = 0;
    };
    AbilityUse abilityUses[4];
    u8 cardCount = 0; // the cards the unit took, card 13 aside; held at 255
    // How the unit left the field: the unit state and the slots of the unit that made it so
    // and of the unit itself (255: none).
    struct DefeatRecord {
        u32 state = 0;
        u8 actor = 255;
        u8 unit = 255;
    };
    DefeatRecord defeatRecord;
    // The last four units that struck it, and the last four knock-back hits it took; a full
    // ring takes no more.
    struct KnockbackHit {
        u8 slot = 0;
        i16 damage = 0;
    };
    u8 attackers[4] = {};
    u8 attackerCount = 0;
    KnockbackHit knockbacks[4];
    u8 knockbackCount = 0;
    u8 lookAtTimer[2] = {}; // frames the struck unit keeps looking at its attacker
};

// An actor of an event scene: a unit that is allocated on its own and freed by address.
class EventUnit final : public UNIT {
public:
    EventUnit() = default;
    ~EventUnit() override;
    // Drops the holder's texture and the shared display reference, then frees the record.
    void DeleteThis();

    // In the "OBJECT" area; null when it has no room.
    static void* operator new(std::size_t size) noexcept;
    static void operator delete(void* p) noexcept;
};

// The pop-up bar value of a unit (battle HUD). The battle menus install their rule; without
// it the value is the unit's current hit points.
using UnitPopupBarRule = i32 (*)(const UNIT_PARAM& param);
// Moves an effect by handle to a world position (the effect library installs it).
using EffectPositionSetter = void (*)(u32 handle, f32 x, f32 y, f32 z);
void SetEffectPositionSetter(EffectPositionSetter setter);
void SetUnitPopupBarRule(UnitPopupBarRule rule);
i32 GetUnitPopupBarValue(const UNIT_PARAM& param);

// Intensity = remaining / total x 255 (0 when remaining is 0); then remaining counts down.
void UpdateFlashIntensity(FlashCountdown& countdown, UNIT& unit);
// Switches the unit to the state handler of its side (the battle's handler table).
void AttachUnitControl(UNIT* unit, PackedCell cell);
// Position 12 / 11 of every existing, in-use object of the list.
void UpdateAllObjects(const ObjectList& list, int argument);
void DrawAllObjectShadows(const ObjectList& list, Ov::Graphics::CommandContext& context);
// Position 10 of the handle's object with the handle's offset.
void DrawObjectThrough(Ov::Graphics::CommandContext& context, const ObjectDrawHandle& handle);
struct UnitGraphicTable;
// Binds the texture of the unit's class graphic from `bank` and uploads a copy of its palette
// into the frame's memory: its holder, null when the bank does not hold the graphic or cannot
// build it.
const MenuDynamicTexture* BindUnitBodyGraphic(UNIT& unit, Ov::Graphics::CommandContext& context,
                                              UnitGraphicTable* table);
// The palette slot the unit's body draws with: the unit slot's, once it shows a colour table
// and holds colours; else -1 (the graphic's own palette).
i16 UnitBodyPaletteSlot(UNIT& unit);
struct SpriteDrawEntry;
// The unit's body as a sprite entry at its draw position plus `offset` (its palette applied);
// false when there is no body to draw (not drawable, a model, no graphic).
bool MakeUnitBodyEntry(UNIT& unit, const Vec4* offset, SpriteDrawEntry* out);
// The unit's body as a sprite entry of order table `table`, at its draw position plus
// `offset`, ahead of the unit's own entry (its marks); false when there is no body to draw
// (a model, no graphic) or the table refuses it.
bool AddUnitBodyEntry(UNIT& unit, const Vec4& offset, u32 table);
// Appends the non-negative index bytes of the 30 units, in order; answers how many.
int CollectUnitIndices(const UNIT* units, u16* out);
// In a table whose rows start with a 32-bit id grouped into runs: (index after the run << 16)
// | first index of the first run with `id`; 0 when absent (a run at row 0 reads as absent).
u32 FindRowIdRun(const DataTable& table, u16 id);

} // namespace Kivo::Application
