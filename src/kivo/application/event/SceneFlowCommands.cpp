// The scene-flow commands that steer the scene around the script: the map-object layer's fade,
// menu blocks, sized map markers, the argument-discarding commands and the small event-flow
// bytes that the battle, the story and the world map read.
#include <cstdlib>

#include "kivo/application/background/BgManager.h"
#include "kivo/application/battle/Battle.h"
#include "kivo/application/battle/BattleManager.h"
#include "kivo/application/battle/ENTRY_MANAGER.h"
#include "kivo/application/data/SystemDataManager.h"
#include "kivo/application/event/SceneCommandRows.h"
#include "kivo/application/event/SceneCommands.h"
#include "kivo/application/event/StoryPosition.h"
#include "kivo/application/event/StoryProgress.h"
#include "kivo/application/menu/MenuBlockFlags.h"
#include "kivo/framework/MenuInputState.h"
#include "nn/diag/Log.h"

namespace Kivo::Application {

SceneFlowBytes g_sceneFlowBytes;

namespace {

using namespace SceneCommandRows;

constexpr u32 AllMenusBlocked = 1u << 5;
constexpr int BlockedMenuWords = 15;
constexpr i32 PlatformProgressLast = 33;

void Result(ScriptThread* caller, i32 value) {
    if (caller != nullptr) ScriptSetCommandResult(*caller, value);
}

// The map's kind is byte 26 of its row of the system data's map table (map id 0: kind 0).
constexpr u32 MapTableAt = 0;
constexpr u32 MapKindByte = 26;

int CurrentMapKind() {
    const u16 mapId = StoryField::Word(StoryField::MapId);
    if (mapId == 0) {
        return 0;
    }
    const DataRow row = g_systemData.SubTable(MapTableAt).Row(mapId);
    return row.valid() ? row.U8(MapKindByte) : 0;
}

void SetMapLayerEffect(ScriptThread*, ScriptThread*, u8*, Stack& s) {
    const i32 type = s.PopInt();
    MapObjectLayer::SetEffect(type, CurrentMapKind());
}

void StopMapLayer(ScriptThread*, ScriptThread*, u8*, Stack&) {
    MapObjectLayer::FadeOut();
    nn::diag::LogVerbose(1, "event: the map-object layer fades out");
}

// 265: the top value is not read; the variant lies under it.
void SetMapLayerVariant(ScriptThread*, ScriptThread*, u8*, Stack& s) {
    s.PopInt();
    const i32 variant = s.PopInt();
    SetUnitVisibleInEvent(g_storyMapObjectLayer, variant);
}

bool WaitMapLayer(ScriptThread*, ScriptThread*, u8*) {
    return IsMapLayerBusy(g_storyMapObjectLayer);
}

template <bool Block> void BlockAllMenus(ScriptThread*, ScriptThread*, u8*, Stack&) {
    for (int w = 0; w < BlockedMenuWords; ++w)
        MenuBlockFlags[w] = Block ? MenuBlockFlags[w] | AllMenusBlocked : MenuBlockFlags[w] & ~AllMenusBlocked;
    nn::diag::LogVerbose(1, "event: every menu is %s", Block ? "blocked" : "unblocked");
}

// Takes N values off the stack and keeps none of them; the poll ends at once.
template <int N> void DiscardStart(ScriptThread*, ScriptThread*, u8*, Stack& s) {
    for (int i = 0; i < N; ++i)
        s.Discard();
}
bool NoWait(ScriptThread*, ScriptThread*, u8*) {
    return false;
}

void PushZero(ScriptThread* caller, ScriptThread*, u8*, Stack&) {
    Result(caller, 0);
}

void PlaceMapMarkerSized(ScriptThread*, ScriptThread*, u8*, Stack& s) {
    if (s.count < 5) std::exit(1);
    const i32 size = s.PopInt();
    const f32 lift = s.PopFloat();
    const i32 flag = s.PopInt();
    const f32 y = s.PopFloat();
    const f32 x = s.PopFloat();
    BgManager::AddBgMarker(flag != 0 ? 1 : 0, static_cast<u8>(size), x, y, lift);
    nn::diag::LogVerbose(1, "event: map marker of size %d on (%g, %g), lift %g%s", size, x, y, lift,
                         flag != 0 ? ", turned" : "");
}

void RaiseBattleResultFlag(ScriptThread*, ScriptThread*, u8*, Stack&) {
    g_sceneFlowBytes.battleResult = 1;
}

void IsInputFlag1Set(ScriptThread* caller, ScriptThread*, u8*, Stack&) {
    Result(caller, static_cast<i32>(Kivo::Framework::g_menuInputState.inputFlags >> 1 & 1u));
}

// The platform's progress service takes progress numbers 1-33; this host has none to tell.
void ReportPlatformProgress(ScriptThread*, ScriptThread*, u8*, Stack& s) {
    const i32 n = s.PopInt();
    if (n < 1 || n > PlatformProgressLast) return;
    nn::diag::LogVerbose(1, "event: platform progress %d (no service on this host)", n);
}

void SetUnitsInFront(ScriptThread*, ScriptThread*, u8*, Stack& s) {
    g_sceneFlowBytes.unitsInFront = s.PopInt() != 0 ? 1 : 0;
}

void FastForward(ScriptThread*, ScriptThread*, u8*, Stack&) {
    g_sceneFlowBytes.fastForward = 1;
}

void SetWorldMapMusic(ScriptThread*, ScriptThread*, u8*, Stack& s) {
    g_sceneFlowBytes.worldMapMusic = static_cast<u8>(s.PopInt() & 0xFF);
    nn::diag::LogVerbose(1, "event: the world map's music is cue %u", g_sceneFlowBytes.worldMapMusic);
}

// Both values and a key above 0, else nothing.
void SetBattleEntryPair(ScriptThread*, ScriptThread*, u8*, Stack& s) {
    if (s.count < 2) {
        if (s.count == 1) s.Discard();
        return;
    }
    const i32 key = s.PopInt();
    const i32 value = s.PopInt();
    Battle* battles = g_battleManager.GetBattles();
    if (key <= 0 || battles == nullptr) return;
    battles[0].eventEntryKey = key;
    battles[0].eventEntryValue = value;
    nn::diag::LogVerbose(1, "event: the battle's entry pair is %d, %d", key, value);
}

void MarkBattleEventBit(ScriptThread*, ScriptThread*, u8*, Stack&) {
    const i32 k = g_entryManager.currentEntry;
    if (k < 0 || static_cast<u32>(k) >= BattleManager::EventBitCount) return;
    g_battleManager.eventBits[k >> 3] = static_cast<u8>(g_battleManager.eventBits[k >> 3] | 1u << (k & 7));
    nn::diag::LogVerbose(1, "event: battle entry %d is marked", k);
}

void SetBattleEventByte(ScriptThread*, ScriptThread*, u8*, Stack& s) {
    const u8 value = static_cast<u8>(s.PopInt() & 0xFF);
    if (Battle* battles = g_battleManager.GetBattles())
        for (int i = 0; i < BattleManager::BattleCount; ++i)
            battles[i].eventByte = value;
    nn::diag::LogVerbose(1, "event: the battles' event byte is %u", value);
}

const Row kSceneFlowRows[] = {
    {264, nullptr, nullptr, SetMapLayerEffect},    {265, nullptr, nullptr, SetMapLayerVariant},
    {266, nullptr, nullptr, StopMapLayer},         {267, nullptr, WaitMapLayer, nullptr},
    {270, nullptr, nullptr, BlockAllMenus<true>},
    {271, nullptr, nullptr, BlockAllMenus<false>}, {272, DiscardStart<2>, NoWait, nullptr},
    {273, DiscardStart<4>, NoWait, nullptr},       {274, nullptr, nullptr, PushZero},
    {278, nullptr, nullptr, PlaceMapMarkerSized},  {282, nullptr, nullptr, RaiseBattleResultFlag},
    {316, nullptr, nullptr, IsInputFlag1Set},      {317, nullptr, nullptr, ReportPlatformProgress},
    {320, nullptr, nullptr, SetUnitsInFront},      {325, nullptr, nullptr, FastForward},
    {326, nullptr, nullptr, SetWorldMapMusic},     {318, nullptr, nullptr, SetBattleEntryPair},
    {324, nullptr, nullptr, MarkBattleEventBit},   {327, nullptr, nullptr, SetBattleEventByte},
};

} // namespace

void InstallSceneFlowCommands(ScriptCommandEntry* table, u32 count) {
    Install(table, count, kSceneFlowRows);
}

} // namespace Kivo::Application
