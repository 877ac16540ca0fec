#include "kivo/application/battle/SceneEntry.h"

#include <cstdio>
#include <cstring>

#include "kivo/application/battle/Battle.h"
#include "kivo/application/battle/BattleManager.h"
#include "kivo/application/battle/BattleRewind.h"
#include "kivo/application/battle/FortuneRingManager.h"
#include "kivo/application/battle/MapSwitches.h"
#include "kivo/application/fortunering/FortuneRingSave.h"
#include "kivo/application/save/SaveLoadOperations.h"
#include "kivo/application/battle/BattleSetup.h"
#include "kivo/application/battle/BattleView.h"
#include "kivo/application/battle/ENTRY_MANAGER.h"
#include "kivo/application/army/ARMY.h"
#include "kivo/application/battle/UNIT.h"
#include "kivo/framework/SoundStream.h"
#include "kivo/application/event/EventSoundSlots.h"
#include "kivo/application/battle/UnitPlacement.h"
#include "kivo/application/data/BATTLE_DATA_MANAGER.h"
#include "kivo/application/data/GameVariable.h"
#include "kivo/application/event/FlagScript.h"
#include "kivo/application/event/SceneCommands.h"
#include "kivo/application/event/StoryProgress.h"
#include "kivo/application/unit/CharacterStory.h"
#include "kivo/application/core/GameStateSwitch.h"
#include "kivo/application/background/BgMapRecord.h"
#include "kivo/application/event/EventActorTable.h"
#include "kivo/application/event/EventProgress.h"
#include "kivo/application/event/EventSound.h"
#include "kivo/application/event/EventSystem.h"
#include "kivo/application/event/StepState.h"
#include "kivo/application/event/StoryPosition.h"
#include "kivo/graphics/ScreenFade.h"
#include "kivo/platform/FileSystem.h"
#include "nn/diag/Log.h"

namespace Kivo::Application {

extern u8 g_eventScriptBusy;

SceneState g_sceneState;
SceneCameraControl g_sceneCameraControl;

namespace {

constexpr u32 UnitLinkRecordsAt = 1264;
// The unit row's first row of its scene trigger group (0: none).
constexpr u32 UnitTriggerGroupAt = 38;
constexpr u32 StageChanceByte = 217, StageChanceWord = 218;
constexpr u32 UnitLinkRecordsSize = 80;
constexpr u32 SceneClearFadeFrames = 12;
// The files of scene mode m are file 900 + m, one index per map.
constexpr u16 SceneModeFileBase = 900;

// The step's record becomes the story position and its stage's event data is read.
void TakeStoryPosition(const EVENT_PROGRESS_DATA& r, int chapter, bool loadStage) {
    using namespace StoryField;
    SetWord(StepId, r.stepId);
    SetWord(StageNumber, r.stageNumber);
    SetWord(MapId, r.mapId);
    SetByte(MapParameter, r.mapParameter);
    if (r.musicCue != 0) SetByte(MusicCue, r.musicCue);
    // A scenario mode's table plays over the stage already loaded.
    if (loadStage) g_eventDataManager.LoadStage(&r, chapter, false);
    SelectStepResources(r.stepId);
    g_eventProgress.ResetStepState(r);
    g_eventProgress.battleEnded = 0;
    g_sceneFlowBytes.fastForward = 0;
    std::memset(WorkBytes() + UnitLinkRecordsAt, 0, UnitLinkRecordsSize);
}

// A listed file read ahead into the cache; a file the tables do not list is skipped.
bool PrefetchListed(u16 fileId, u16 index) {
    Kivo::Platform::FileSystem* fs = Kivo::Platform::g_fileSystem;
    Kivo::Platform::FileTable::Element e;
    return fs != nullptr && fs->Resolve(fileId, index, &e) && fs->Prefetch(fileId, index);
}

// The scene mode's file of a map (scene mode 0 has none).
void PrefetchSceneModeFile(u16 mapId) {
    const u8 mode = g_sceneState.sceneMode;
    if (mode == 0) {
        return;
    }
    const bool started = PrefetchListed(static_cast<u16>(SceneModeFileBase + mode), mapId);
    nn::diag::LogVerbose(1, "scene: scene mode %u's file of map %u (%u/%u) %s", mode, mapId,
                         unsigned(SceneModeFileBase + mode), mapId, started ? "read ahead" : "not listed");
}

// The next map's files are read ahead while this scene plays (not from a scenario mode's table).
void PrefetchNextMap(u16 mapId) {
    if (g_sceneState.useAlternateA != 0 || g_sceneState.useAlternateB != 0) return;
    const SceneRow next = FindNextMapRow(g_eventProgress.current, mapId);
    if (!next) {
        return;
    }
    PrefetchSceneModeFile(next.mapId());
    const int started = next.backgroundId() != 0
                            ? Kivo::Platform::PrefetchEntryFiles(next.backgroundId(), next.backgroundVariant())
                            : 0;
    nn::diag::LogVerbose(1, "scene: the next map %u (background %u): %d files prefetched", next.mapId(),
                         next.backgroundId(), started);
}

} // namespace

void StartChapterScenes(int chapter, int sceneId) {
    SceneState& st = g_sceneState;
    StoryField::SetByte(StoryField::ScenarioModeA, 0);
    StoryField::SetByte(StoryField::ScenarioModeB, 0);
    st.ambienceType = 1;
    st.scriptsActive = 1;
    st.chapterPending = st.resumeBattle = st.keepEntries = 0;
    st.exitRequested = st.switchRequested = st.exitArg = st.exitArg2 = 0;
    ChangeChapter(chapter);
    int started = 0;
    static constexpr u16 Shared[3][2] = {{1001, 1}, {30, 320}, {30, 630}};
    for (const auto& f : Shared)
        if (PrefetchListed(f[0], f[1])) ++started;
    const ProgressTable& t = g_eventProgress.chapter;
    SceneRow row{sceneId == 0 && t.Count() > 0 ? t.Record(0) : nullptr};
    for (i32 i = 0; !row && i < t.Count(); ++i)
        if (t.Record(i)->stepId == sceneId) row = SceneRow{t.Record(i)};
    // The scene's map, then the next two.
    for (int n = 0; n < 3 && row; ++n) {
        PrefetchSceneModeFile(row.mapId());
        if (row.backgroundId() != 0) {
            started += Kivo::Platform::PrefetchEntryFiles(row.backgroundId(), row.backgroundVariant());
        }
        row = FindNextMapRow(t, row.mapId());
    }
    nn::diag::LogVerbose(1, "scene: chapter %d's scenes start at scene %d: %d files read ahead", chapter, sceneId,
                         started);
}

bool EnterStepScene(int chapter, int sceneId) {
    if (chapter != g_sceneState.chapter || g_sceneState.currentScene == 0) StartChapterScenes(chapter, sceneId);
    // The first scene after a suspend save made in battle is that battle's: it goes on.
    if (SaveLoad::TakeBattleResume()) g_sceneState.resumeBattle = 1;
    return EnterScene(chapter, sceneId);
}

SceneRow FindNextMapRow(const ProgressTable& table, u16 mapId) {
    if (mapId == 0) return {};
    i32 i = 0;
    while (i < table.Count() && table.Record(i)->stageNumber != mapId)
        ++i;
    for (; i < table.Count(); ++i)
        if (table.Record(i)->stageNumber != mapId) return {table.Record(i)};
    return {};
}

SceneRow FindSceneRow(int sceneId) {
    const ProgressTable& t = g_eventProgress.current;
    if (t.Count() == 0) return {};
    if (sceneId == 0) return {t.Record(0)};
    // A step that several stages carry (the same scene in two battles) is the running stage's.
    const u16 stage = StoryField::Word(StoryField::StageNumber);
    for (i32 i = 0; i < t.Count(); ++i)
        if (t.Record(i)->stepId == sceneId && t.Record(i)->stageNumber == stage) return {t.Record(i)};
    return {g_eventProgress.FindStep(sceneId)};
}

void ForgetCurrentScene() {
    SceneState& s = g_sceneState;
    s.currentMap = s.currentScene = s.currentBackground = 0;
    s.backgroundVariant = 0;
}

namespace {

// A fresh battle forgets any earlier history; a resumed one takes the saved moments into its
// ring and goes on from the latest once its opening ends.
void ResumeSuspendedBattle() {
    SceneState& s = g_sceneState;
    FortuneRingRoot* ring = g_fortuneRingState != nullptr ? g_fortuneRingState->root : nullptr;
    if (s.resumeBattle == 0 || ring == nullptr) {
        DropLoadedFortuneRingHistory();
        SetBattleResume(false);
        return;
    }
    const bool held = HasLoadedFortuneRingHistory();
    const bool resume = held && TakeLoadedFortuneRingHistory(*ring);
    SetBattleResume(resume);
    // The switches' flags came back with the game: the map's parts show them at once.
    RefreshSwitchAnimations(true);
    nn::diag::LogVerbose(1, "scene: battle %u resumes from its suspend save (%s)", s.battleId,
                         resume ? "the ring's latest moment"
                         : held ? "its history is unusable: from its start"
                                : "no history: from its start");
}

} // namespace

bool EnterScene(int chapter, int sceneId) {
    SceneState& s = g_sceneState;
    s.exitRequested = s.switchRequested = s.exitArg = s.exitArg2 = s.finished = s.deferredExit = 0;
    // A new stage's first scene (no event over it), or a scene that waited for a black screen,
    // clears fade layer 2 over 12 frames.
    if ((s.eventOpen == 0 && s.chapterPending != 0) || (s.pendingFade != 0 && IsFadeFinished(1, 255) != 0)) {
        Kivo::Graphics::SetScreenFade(2, Kivo::Graphics::ScreenFadeRequest{0u, SceneClearFadeFrames,
                                                                           Kivo::Graphics::ScreenFadeDefaultPriority});
    }
    s.pendingFade = 0;
    s.chapter = chapter;
    // The scenario modes' tables are the alternates; the main table is the chapter's.
    s.useAlternateA = StoryField::Byte(StoryField::ScenarioModeA) != 0 ? 1 : 0;
    s.useAlternateB = StoryField::Byte(StoryField::ScenarioModeB) != 0 ? 1 : 0;
    const bool alternate = s.useAlternateA != 0 || s.useAlternateB != 0;
    if (!alternate && ChangeChapter(chapter)) RefreshMemberResources(g_army);
    g_eventProgress.SelectScenarioTable();
    bool newMap = false;
    if (sceneId < 0 || sceneId != s.currentScene) {
        const SceneRow row = FindSceneRow(sceneId);
        if (!row) {
            nn::diag::LogVerbose(0, "kivo: chapter %d has no scene %d; the scene stays", chapter, sceneId);
            return false;
        }
        // Only a scene with a battle goes on with a suspended one.
        if (row.battleId() == 0) s.resumeBattle = 0;
        TakeStoryPosition(*row.record, chapter, !alternate);
        s.currentScene = row.sceneId();
        const u16 oldMap = s.currentMap;
        s.currentMap = row.mapId();
        s.entering = 1;
        if (s.currentMap != oldMap || s.resumeBattle != 0) {
            // A background the scene already stands on (same variant) stays, and so does the view.
            newMap = row.backgroundId() != 0 &&
                     (row.backgroundId() != s.currentBackground || row.backgroundVariant() != s.backgroundVariant);
            // The save keeps no scene work: a resumed battle is the one its row names.
            s.battleId = row.battleId();
            s.battleScene = row.sceneId();
            if (s.resumeBattle == 0) {
                // A fresh scene starts from clear scene-local state.
                std::memset(s.localSwitchBits, 0, sizeof s.localSwitchBits);
                s.localCounter = 0;
                s.localCounters[0] = s.localCounters[1] = 0;
                std::memset(s.localBlockA, 0, sizeof s.localBlockA);
                std::memset(s.localBlockB, 0, sizeof s.localBlockB);
                s.sceneByte = row.sceneByte();
                s.ambienceByte = row.ambienceByte();
                if (s.branch == 0) {
                    const DataRow stage = g_battleDataManager.Table(GameDataWord::stageTable).Row(s.battleId);
                    s.branch = DrawSceneBranch(stage.U8(StageChanceByte), stage.U16(StageChanceWord),
                                               &g_battleManager.randomSeed);
                    nn::diag::LogVerbose(2, "scene: battle %u takes branch %u", s.battleId, s.branch);
                }
            }
            s.currentBackground = row.backgroundId();
            s.backgroundVariant = row.backgroundVariant();
            // The battle's set-up loads the background it stands on.
            if (s.battleId != 0 || s.resumeBattle != 0) {
                g_battleManager.stageKind = s.directStart != 0 ? 2 : s.useAlternateB != 0 ? 1 : 0;
                if (EnterStageBattle(s.battleId, row.entryArg(), row.backgroundId(), row.backgroundVariant()) < 0) {
                    s.entering = 0;
                    s.resumeBattle = 0;
                    DropLoadedFortuneRingHistory();
                    nn::diag::LogVerbose(0, "kivo: scene: chapter %d scene %u: its battle %u could not be set up",
                                         chapter, s.currentScene, s.battleId);
                    return false;
                }
                ResumeSuspendedBattle();
                s.resumeBattle = 0;
            } else {
                s.battleScene = 0;
            }
            PrefetchNextMap(s.currentMap);
        }
        s.entering = 0;
    }
    s.scene = s.currentScene;
    SetSceneControl(true);
    s.sceneStep = 1;
    nn::diag::LogVerbose(1, "scene: chapter %d scene %u entered (map %u, battle %u)", chapter, s.currentScene,
                         s.currentMap, s.battleId);
    if (s.directStart != 0) {
        EnterSceneAtStartCell();
        return true;
    }
    StartSceneMusic(g_eventProgress.current, s.currentScene, false);
    // The stage zoom; a new map is shown from its centre, an old one keeps its view.
    const BattleView& view = g_battleManager.view;
    const f32 zoom = view.zoomNear + (view.zoomFar - view.zoomNear) *
                                         (static_cast<f32>(g_battleManager.startOptions.zoomLevel) / 255.0f);
    EnterSceneCamera(newMap, zoom);
    return true;
}

void InitUnitRef(UNIT_PARAM& unit, int value) {
    unit.withdrawn = static_cast<u8>(value);
    // The battle flow's signed byte for withdrawn units starts over with it.
    unit.defaultSkill = 0;
}

void StartSceneMusic(const ProgressTable& table, int sceneId, bool force) {
    (void)StartSceneMusic(table, sceneId, force, IsStream0StoppedNow());
}

bool StartSceneMusic(const ProgressTable& table, int sceneId, bool force, bool streamStopped) {
    if (sceneId < 0 || table.Count() == 0) return false;
    const EVENT_PROGRESS_DATA* r = nullptr;
    for (i32 i = 0; i < table.Count() && r == nullptr; ++i)
        if (table.Record(i)->stepId == sceneId) r = table.Record(i);
    if (r == nullptr) return false;
    const i8 mode = static_cast<i8>(r->musicRestoreMode);
    if (!((mode == 2 && streamStopped) || (mode == 1 && (!force || streamStopped)))) return false;
    const u8 cue = StoryField::Byte(StoryField::MusicCue);
    if (cue == 0) return false;
    Kivo::Framework::PlayStreamSound(0, cue, 0, true);
    EventMusicRequest& m = g_eventSoundTable.music;
    m.currentMusic = m.requestedMusic = cue;
    m.flags[1] = 0;
    nn::diag::LogVerbose(1, "scene: scene %d's music cue %u plays (mode %d%s)", sceneId, cue, mode,
                         force ? ", forced" : "");
    return true;
}

bool RunUnitSceneTriggers() {
    // The scene triggers of single units (the unit table's trigger groups) have no table to walk:
    // the step's condition script alone can change the scene.
    return RunSceneScriptStep(2);
}

bool IsUnitSceneRelevant(const UNIT_PARAM& unit) {
    const SceneState& s = g_sceneState;
    if (s.scriptsActive == 0) return false;
    const u16 id = GetUnitId(unit);
    if (IsInUnitIdList(id)) return true;
    if (s.chapterPending != 0 || (unit.flags & UnitFlagSecondBlock) != 0) return false;
    return GetUnitTableRow(unit.unitId).U8(UnitTriggerGroupAt) != 0 && unit.side != 2;
}

bool RunSceneScriptStep(int step) {
    SceneState& s = g_sceneState;
    FlagScriptContext* c = g_flagScriptSystem.currentIndexed;
    if (s.scriptsActive == 0) return false;
    if (c == nullptr || !c->Bound()) {
        nn::diag::LogVerbose(2, "scene: script step %d of chapter %d: the scene has no condition scripts", step,
                             s.chapter);
        return false;
    }
    if (FlagScriptRunIndexed(*c, step, -1) <= 0 || c->hitCount <= 0) {
        nn::diag::LogVerbose(2, "scene: script step %d of chapter %d asks for no scene", step, s.chapter);
        return false;
    }
    const u16 branchCase = static_cast<u16>(c->hitKeys[0]);
    // The case names the row of the running stage that carries it.
    const ProgressTable& t = g_eventProgress.current;
    const u16 stage = StoryField::Word(StoryField::StageNumber);
    const EVENT_PROGRESS_DATA* row = nullptr;
    for (i32 i = 0; i < t.Count() && row == nullptr; ++i)
        if (t.Record(i)->stageNumber == stage && t.Record(i)->branchCase == branchCase) row = t.Record(i);
    if (row == nullptr) {
        nn::diag::LogVerbose(0, "scene: script step %d holds for case %u, which no row of stage %u carries", step,
                             unsigned(branchCase), unsigned(stage));
        return false;
    }
    nn::diag::LogVerbose(1, "scene: script step %d names scene %u (case %u)", step, unsigned(row->stepId),
                         unsigned(branchCase));
    s.scene = row->stepId;
    if (!EnterScene(s.chapter, s.scene)) return false;
    // The entered scene's step starts at the event flow's next step; the battle waits for it.
    g_eventFlow.pendingChapter = s.chapter;
    g_eventFlow.pendingStepId = s.scene;
    SetEventState(EventState::StepStart);
    g_eventScriptBusy = 1;
    return true;
}

bool RunTurnEndSceneStep() {
    Battle* battle = GetCurrentBattle();
    if (battle == nullptr) return false;
    const FlagStore store = GameFlagWorkStore();
    if (UNIT* u = battle->actingUnit; u != nullptr && u->param.withdrawn == 2 && (u->param.variantFlags & 0x20) != 0 &&
                                      (u->param.variantFlags & 0x40) == 0 && IsCharacterLostAndFree(store, u->param)) {
        InitUnitRef(u->param, 3);
        nn::diag::LogVerbose(1, "scene: turn end: unit %u leaves the story with the battle", u->param.unitId);
    }
    for (UNIT& u : battle->units)
        if (u.inUse != 0 && u.param.side == 1 && u.param.withdrawn == 2 && LoseCharacter(store, u.param))
            nn::diag::LogVerbose(1, "scene: turn end: unit %u is lost to the story", u.param.unitId);
    return RunSceneScriptStep(5);
}

namespace {

constexpr u32 OpaqueBlack = 0xFF000000u;
constexpr u8 CursorSceneBits = 0x3;
constexpr int UnitIdListValue = 104, UnitIdListCount = 30;

Kivo::Framework::CameraRecord& SceneCamera() {
    return Kivo::Framework::g_cameraRecords[1];
}

f32 ZoomFar() {
    return g_battleManager.view.zoomFar;
}

void PushGameState(i32 state) {
    if (i32* data = PushDeferredCall(SetGameStateDeferred, -1)) *data = state;
}

// The fade layer shows `colour` at once unless something of a higher level holds it.
void FadeLayerAtOnce(int layer, u32 colour) {
    Kivo::Graphics::SetScreenFadeAtOnce(layer, colour, Kivo::Graphics::ScreenFadeDefaultPriority);
}

// What every ending request shares once its bytes are set.
void EndRequest() {
    SetSceneControl(true);
    SetSceneCameraZoom(false, ZoomFar());
    g_sceneState.sceneStep = 1;
}

} // namespace

u8 DrawSceneBranch(u8 chance, u16 word, u32* seed) {
    if (chance == 0 || word == 0) return 1;
    *seed = *seed * 214013u + 2531011u;
    const u32 value = (*seed >> 16) & 0x7FFF;
    return value % 100 < chance ? 2 : 1;
}

void SetSceneControl(bool on) {
    SceneState& s = g_sceneState;
    if (s.scriptsActive == 0 && s.chapterPending == 0 && s.exitRequested == 0 && s.deferredExit == 0) return;
    if (Battle* battle = GetCurrentBattle()) {
        if (on)
            battle->cursorFlags |= CursorSceneBits;
        else
            battle->cursorFlags = static_cast<u8>(battle->cursorFlags & ~CursorSceneBits);
    }
    if (s.control != (on ? 1 : 0))
        nn::diag::LogVerbose(1, "scene: the scene %s the game's control", on ? "takes" : "gives back");
    s.control = on ? 1 : 0;
}

void RequestSceneExit() {
    SceneState& s = g_sceneState;
    if (s.exitRequested != 0 || s.switchRequested != 0) return;
    s.switchRequested = 0;
    s.exitRequested = 1;
    s.exitArg = s.exitArg2 = s.deferredExit = 0;
    EndRequest();
}

void RequestSceneSwitch(bool arg) {
    SceneState& s = g_sceneState;
    if (s.exitRequested != 0 || s.switchRequested != 0) return;
    s.switchRequested = 1;
    s.exitArg = arg ? 1 : 0;
    s.exitRequested = 0;
    s.exitArg2 = s.deferredExit = 0;
    EndRequest();
}

void AbortScene() {
    SceneState& s = g_sceneState;
    if (s.exitRequested != 0 || s.switchRequested != 0) return;
    s.finished = s.deferredExit = s.directStart = 0;
    s.exitArg = s.exitArg2 = 0;
    s.ambienceByte = s.backgroundVariant = 0;
    s.currentMap = s.currentScene = s.currentBackground = 0;
    SetSceneControl(true);
}

void FinishSceneBattle() {
    SceneState& s = g_sceneState;
    s.exitRequested = s.switchRequested = s.exitArg = s.deferredExit = 0;
    s.finished = 1;
    s.entering = 0;
    EndRequest();
}

void SetSceneCameraZoom(bool activate, f32 zoom) {
    Kivo::Framework::CameraRecord& camera = SceneCamera();
    g_sceneCameraControl.state = SceneCameraControl::Idle;
    if (camera.active == 0) {
        camera.zoom = zoom;
        if (activate) {
            ResetCameraRecord(camera);
        } else {
            CameraState(camera).hold = 1;
            g_sceneCameraControl.state = SceneCameraControl::Set;
        }
        return;
    }
    if (camera.zoom != zoom) {
        StartCameraZoom(camera, 16, zoom);
        g_sceneCameraControl.state = SceneCameraControl::Zooming;
    }
}

void PlaceSceneCamera(const Vec4& target) {
    const Vec4 eye = ViewEye(target, 0);
    PlaceCameraLookAt(SceneCamera(), eye, target, true);
}

void EnterSceneCamera(bool centre, f32 zoom) {
    if (centre) {
        GetMapBounds(g_sceneCameraControl.boundsMin, g_sceneCameraControl.boundsMax);
        u32 width = 0, depth = 0;
        if (Battle* battle = GetCurrentBattle()) {
            width = battle->MapWidth();
            depth = battle->MapHeight();
        }
        const Vec4 target = GridToWorld(width / 2, depth / 2);
        PlaceSceneCamera(target);
        SetSceneCameraZoom(true, zoom);
        nn::diag::LogVerbose(1, "scene: the scene camera looks at the map's centre (cell %u, %u), zoom %.2f",
                             width / 2, depth / 2, zoom);
    } else {
        SetSceneCameraZoom(false, zoom);
    }
    g_sceneState.sceneStep = 1;
}

bool ReadStageStartCell(u16 background, u16 battleId, PackedCell* cell) {
    constexpr u32 StartCellTableWord = 47, StartPairByte = 14;
    const DataRow stage = g_battleDataManager.Table(GameDataWord::stageTable).Row(battleId);
    const DataTable table = g_battleDataManager.Table(StartCellTableWord);
    const DataRow row = background < table.Count() ? table.Row(background) : DataRow{};
    const i64 at = 2 * static_cast<i64>(stage.U8(StartPairByte));
    // A pair past the row's stride would be the next row's.
    if (!row.valid() || at + 2 > table.Stride() || static_cast<u64>(at + 2) > row.available()) return false;
    *cell = PackedCell{row.U8(static_cast<u32>(at)), row.U8(static_cast<u32>(at + 1))};
    return true;
}

void EnterSceneAtStartCell() {
    SceneState& s = g_sceneState;
    const f32 kept = Kivo::Framework::g_cameraRecords[0].zoom;
    GetMapBounds(g_sceneCameraControl.boundsMin, g_sceneCameraControl.boundsMax);
    PackedCell cell{};
    const bool found = ReadStageStartCell(s.currentBackground, s.battleId, &cell);
    if (Battle* battle = GetCurrentBattle()) {
        battle->cursorCell = battle->previousCursorCell = cell;
        battle->glideElapsed = 0;
    }
    PlaceSceneCamera(GridToWorld(cell.x, cell.y));
    SetSceneCameraZoom(true, kept);
    s.sceneStep = 12;
    nn::diag::LogVerbose(1, "scene: battle %u starts at its start cell (%u, %u)%s, zoom %.2f kept", s.battleId, cell.x,
                         cell.y, found ? "" : " (the start-cell table has none: the first cell)", kept);
}

void HandSceneCameraToBattle() {
    Kivo::Framework::CameraRecord& scene = SceneCamera();
    g_sceneCameraControl.state = SceneCameraControl::Idle;
    CameraState(scene).hold = 0;
    if (scene.active == 0) return;
    // Event scenes are shot with the battle camera: it goes on from where the scene camera looks.
    Kivo::Framework::CameraRecord& battle = BattleCameraRecord();
    const Vec4 eye{scene.eye[0], scene.eye[1], scene.eye[2], 1.0f};
    const Vec4 target{scene.lookAt[0], scene.lookAt[1], scene.lookAt[2], 1.0f};
    PlaceCameraLookAt(battle, eye, target, true);
    battle.zoom = scene.zoom;
    battle.zoomMode = 0;
    g_battleManager.view.zoom = scene.zoom;
    battle.active = 1;
    scene.active = 0;
    scene.motionMode = scene.zoomMode = 0;
    nn::diag::LogVerbose(1, "scene: the scene camera hands the view to the battle camera at (%.1f, %.1f), zoom %.2f",
                         target.x, target.z, scene.zoom);
}

void StartNewStage(int chapter, int sceneId, int value) {
    BeginNewStage(chapter, sceneId, value, true);
    // The last call pushed runs first: state 1, then the follow-up.
    PushGameState(1);
}

void BeginNewStage(int chapter, int sceneId, int value, bool followUp) {
    SceneState& s = g_sceneState;
    s.previousChapter = s.chapter;
    s.previousScene = s.scene;
    s.backgroundVariant = 0;
    s.currentMap = s.currentScene = s.currentBackground = 0;
    s.sceneByte = s.ambienceByte = 0;
    StoryField::SetByte(StoryField::ScenarioModeA, 0);
    StoryField::SetByte(StoryField::ScenarioModeB, 0);
    s.chapter = chapter;
    s.scene = sceneId;
    s.entryValue = value;
    s.savedAmbienceType = s.ambienceType;
    s.ambienceType = 1;
    s.resumeBattle = 0;
    s.keepEntries = 0;
    if (ChangeChapter(chapter)) RefreshMemberResources(g_army);
    // The stage snapshot starts from the army's head block and stock alone.
    StageSnapshot& snapshot = g_entryManager.stageSnapshot;
    snapshot = StageSnapshot{};
    std::memcpy(snapshot.name, g_army.firstName.text, sizeof g_army.firstName.text);
    snapshot.headValue = g_army.firstName.defaultNameId;
    snapshot.headByte = g_army.firstName.languageTag;
    snapshot.stock = g_army.stock;
    if (followUp) PushGameState(StageFollowUpState);
    s.chapterPending = 1;
    nn::diag::LogVerbose(1, "scene: chapter %d's new stage starts at scene %d (after chapter %d scene %d)", chapter,
                         sceneId, s.previousChapter, s.previousScene);
}

void ResetSceneWork(bool reloadOnly) {
    if (reloadOnly) {
        ReloadChapterIfPending();
        return;
    }
    // The scene's actors and their arrays go, then the stage's event data with its banks.
    g_eventActorTable.ReleaseObjects(true);
    g_eventDataManager.UnloadStage();
    g_sceneState.mapLoadDeferred = 0;
    nn::diag::LogVerbose(1, "scene: the scene work is reset");
}

void ReloadChapterIfPending() {
    SceneState& s = g_sceneState;
    if (s.chapterReloadPending != 0) {
        if (ChangeChapter(s.chapter)) RefreshMemberResources(g_army);
        s.chapterPending = 0;
    }
    s.chapterReloadPending = 0;
}

bool UnitIdListHasEntries() {
    const FlagStore store = GameFlagWorkStore();
    for (int i = 0; i < UnitIdListCount; ++i)
        if (GetVariable(store, static_cast<u32>(UnitIdListValue + i)) != 0) return true;
    return false;
}

bool IsInUnitIdList(int id) {
    const FlagStore store = GameFlagWorkStore();
    for (int i = 0; i < UnitIdListCount; ++i)
        if (static_cast<int>(GetVariable(store, static_cast<u32>(UnitIdListValue + i))) == id) return true;
    return false;
}

UNIT* GetBattleUnit(Battle& battle, int i) {
    return i >= 0 && i < GetBattleUnitCount() ? &battle.units[i] : nullptr;
}

void DeferReturnToMapState() {
    FadeLayerAtOnce(4, OpaqueBlack);
    PushGameState(1);
}

void DeferReturnAfterScene() {
    FadeLayerAtOnce(4, OpaqueBlack);
    FadeLayerAtOnce(2, 0);
    const SceneState& s = g_sceneState;
    PushGameState(s.battleId != 0 || s.sceneByte != 0 ? 1 : 2);
}

} // namespace Kivo::Application
