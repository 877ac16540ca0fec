#include "kivo/application/battle/UnitCues.h"

#include "kivo/application/battle/Battle.h"
#include "kivo/application/battle/UnitStatus.h"
#include "kivo/application/battle/BattleManager.h"
#include "kivo/application/battle/BattleRandom.h"
#include "kivo/application/battle/MovePerformances.h"
#include "kivo/application/battle/UnitTerrain.h"
#include "kivo/application/core/SystemSaveData.h"
#include "kivo/application/data/BATTLE_DATA_MANAGER.h"
#include "kivo/application/data/GameDataTable.h"
#include "kivo/framework/MenuWindow.h"
#include "kivo/framework/SoundManager.h"
#include "nn/diag/Log.h"

namespace Kivo::Application {

namespace {

Kivo::Framework::MenuWindow* g_popupWindow = nullptr;
constexpr u8 ActionSilent = 0x10;
constexpr int SplashSound = 2013;
constexpr u8 FixedVoiceFirst = 81;
constexpr int FixedVoices[8] = {2002, 2000, 2007, 2001, 2003, 2004, 2005, 2006};
UnitVoicePlayer g_voicePlayer = nullptr;
constexpr int FixedVoicesB[8] = {2002, 2000, 2007, 2001, 2137, 2138, 2139, 2140};

void PlayVoiceOf(const UNIT& unit, u8 kind, u32 cue, const int (&fixed)[8], bool second) {
    if (unit.actionFlags & ActionSilent) return;
    if (kind >= FixedVoiceFirst && kind < FixedVoiceFirst + 8) {
        Kivo::Framework::PlaySe(fixed[kind - FixedVoiceFirst], 0, true, 1.0f);
        return;
    }
    if (g_voicePlayer != nullptr) g_voicePlayer(unit, kind, cue, second);
}

i32 Room(i32 maximum, i32 current) {
    return maximum > current ? maximum - current : 0;
}

} // namespace

void SetHudPopupWindow(Kivo::Framework::MenuWindow* window) {
    g_popupWindow = window;
}

void PostHudPopupMessage(void* object, u32 kind, u32 value, u32 anchor, u32 priority, u32 finishingMoveId) {
    if (g_popupWindow == nullptr) return;
    HudPopupMessage message{object, kind, value, anchor, priority, finishingMoveId};
    g_popupWindow->Send(HudPopupMessageId, reinterpret_cast<u64>(&message));
}

void PostHudPopupAtPosition(const f32 position[4], u32 kind, u32 value, u32 anchor, u32 priority, u32 finishingMoveId) {
    if (g_popupWindow == nullptr || position == nullptr) return;
    HudPopupMessage message{
        nullptr, kind, value, anchor, priority, finishingMoveId, {position[0], position[1], position[2], position[3]}};
    g_popupWindow->Send(HudPopupMessageId, reinterpret_cast<u64>(&message));
}

i32 ChangeHitPoints(UNIT& unit, i32 amount, bool announce, const UNIT* source) {
    if (source != nullptr) unit.lastAttacker = source->slot;
    if (unit.HasStatus(0)) amount = 0; // a downed unit gains nothing
    const i32 room = Room(unit.param.derived[0], unit.param.pool0);
    if (amount > room) amount = room;
    unit.param.pool0 = static_cast<u16>(unit.param.pool0 + amount);
    if (announce) PostHudPopupMessage(&unit, 2, static_cast<u32>(amount));
    return amount;
}

i32 SpendMagicPoints(UNIT& unit, i32 amount, bool announce) {
    if (amount > unit.param.pool1) amount = unit.param.pool1;
    unit.param.pool1 = static_cast<u16>(unit.param.pool1 - amount);
    if (announce) PostHudPopupMessage(&unit, 5, static_cast<u32>(amount));
    return amount;
}

i32 GainMagicPoints(UNIT& unit, i32 amount, bool announce) {
    const i32 room = Room(unit.param.derived[1], unit.param.pool1);
    if (amount > room) amount = room;
    unit.param.pool1 = static_cast<u16>(unit.param.pool1 + amount);
    if (announce) PostHudPopupMessage(&unit, 6, static_cast<u32>(amount));
    return amount;
}

void PlayUnitCue(const UNIT& unit, int id) {
    if (unit.actionFlags & ActionSilent) return;
    Kivo::Framework::PlaySe(id, 0, true, 1.0f);
}

void PlayUnitSplash(const UNIT& unit) {
    if (unit.actionFlags & ActionSilent || unit.battle == nullptr) return;
    if (IsSinkingCell(unit.battle->grid, unit.cell)) Kivo::Framework::PlaySe(SplashSound, 0, true, 1.0f);
}

namespace {

constexpr u8 LightBody = 1;
constexpr u8 Hovering = 6;
constexpr u32 ClassSizeClass = 85; // class row, byte
constexpr u8 SmallSize = 1;

int BodySound(const UNIT& unit, int light, int other) {
    return unit.terrainKind == LightBody ? light : other;
}

// Footsteps go by the class's size: a small class treads lightly.
int SizeSound(const UNIT& unit, int small, int other) {
    const u8 size = g_battleDataManager.classTable().RowOrFirst(unit.param.classId).U8(ClassSizeClass);
    return size == SmallSize ? small : other;
}

} // namespace

int UnitStepASound(const UNIT& unit) {
    return SizeSound(unit, 2008, 2009);
}

int UnitStepBSound(const UNIT& unit) {
    return SizeSound(unit, 2010, 2011);
}

int UnitLandingSound(const UNIT& unit) {
    const u16 word = GetUnitMoveKind(unit);
    const u8 type = static_cast<u8>(word & 0xFF), crossing = static_cast<u8>(word >> 8);
    if (type == Hovering) return 0;
    // Bytes 0-12 of the terrain row: what each movement type (1-6) and crossing kind (7-12)
    // makes of the cell; a cell entered only by crossing has no ground to land on.
    const DataRow terrain = GetTerrainRow(GetUnitTerrainAt(unit, unit.cell));
    const i8 byType = static_cast<i8>(terrain.U8(type));
    const i8 byCrossing = static_cast<i8>(terrain.U8(crossing));
    if (byType < 0 && byCrossing > 0) return 0;
    return BodySound(unit, 2143, 2144);
}

void PlayUnitMoveSound(const UNIT& unit, int request) {
    int id = 0;
    switch (request) {
    case 1:
        id = UnitStepASound(unit);
        break;
    case 2:
        id = UnitStepBSound(unit);
        break;
    case 3:
        id = SplashSound;
        break;
    case 4:
        id = UnitLandingSound(unit);
        break;
    default:
        break;
    }
    if (id == 0 || (unit.actionFlags & ActionSilent) != 0) return;
    const i32 played = Kivo::Framework::PlaySe(id, 0, true, 1.0f);
    nn::diag::LogVerbose(2, "kivo: unit %u step sound %d (request %d) %s", unit.slot, id, request,
                         played >= 0 ? "plays" : "has no sound");
}

int PickUnitVoiceEntry(UnitVoiceTable& table, u8 voice, u32 cue, int language, u32* random) {
    const int lang = language != 0 ? 1 : 0;
    const i16 last = table.lastPlayed[voice];
    u32 candidates[64];
    u32 n = 0;
    for (u32 i = 0; i < table.count && n < 64; ++i) {
        const UnitVoiceEntry& e = table.entries[i];
        if (e.voice != voice || e.cue != cue || e.sound[lang] <= 0) continue;
        if (static_cast<i32>(i) == last) continue;
        candidates[n++] = i;
    }
    if (n == 0) return -1;
    const u32 r = random != nullptr ? BattleRandom(random) : 0;
    const u32 chosen = candidates[r % n];
    table.lastPlayed[voice] = static_cast<i16>(chosen);
    return static_cast<int>(chosen);
}

UnitVoiceTable g_battleVoiceTable;

void PlayBattleVoice(const UNIT& unit, u8 voice, u32 cue, bool secondForm) {
    const u8 language = GetVoiceSetting() != 0 ? 1 : 0;
    const int i =
        PickUnitVoiceEntry(g_battleVoiceTable, voice, secondForm ? 0 : cue, language, &g_battleManager.randomSeed);
    if (i < 0) return;
    PlayUnitCue(unit, g_battleVoiceTable.entries[i].sound[language]);
}

void InstallUnitCuePlayers() {
    SetUnitStepSoundPlayer(PlayUnitMoveSound);
    SetUnitVoicePlayer(PlayBattleVoice);
}

u8 GetVoiceSetting() {
    return g_systemSaveData != nullptr ? g_systemSaveData->options.bytes[SYSTEM_OPTION_DATA::VoiceSetting] : 0;
}

void SetUnitVoicePlayer(UnitVoicePlayer player) {
    g_voicePlayer = player;
}

void PlayUnitVoice(const UNIT& unit, u32 cue) {
    PlayVoiceOf(unit, unit.param.tableColumnA, cue, FixedVoices, false);
}

void PlayUnitVoiceB(const UNIT& unit) {
    PlayVoiceOf(unit, unit.param.tableColumnB, 0, FixedVoicesB, true);
}

bool PushUnitNotice(UnitNoticeRing& ring, u8 slot, u32 value) {
    const u8 next = static_cast<u8>((ring.write + 1) & 3);
    if (next == (ring.read & 3)) return false;
    ring.entries[ring.write & 3] = {value, slot};
    ring.write = next;
    return true;
}

void AnnounceValue(const UnitValueRef& ref, u32 mode) {
    if (mode == 1 && ref.unit != nullptr) PostHudPopupMessage(ref.unit, 1, ref.value);
}

void PushUnitNoticeFor(const UnitValueRef& ref, u32 mode) {
    if (mode == 1 && ref.unit != nullptr) PushUnitNotice(ref.unit->notices, ref.unit->slot, ref.value);
}

} // namespace Kivo::Application
