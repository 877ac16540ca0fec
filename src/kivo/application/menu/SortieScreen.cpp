#include "kivo/application/menu/SortieScreen.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "kivo/application/army/ARMY.h"
#include "kivo/application/army/ArmyMembership.h"
#include "kivo/application/army/ArmyOperations.h"
#include "kivo/application/army/ArmyRoster.h"
#include "kivo/application/battle/ENTRY_MANAGER.h"
#include "kivo/application/core/GameStateSwitch.h"
#include "kivo/application/core/SystemSaveData.h"
#include "kivo/application/data/BATTLE_DATA_MANAGER.h"
#include "kivo/application/data/GameVariable.h"
#include "kivo/application/event/EventProgress.h"
#include "kivo/application/event/EventSystem.h"
#include "kivo/application/event/StoryPosition.h"
#include "kivo/application/hud/BattleHudUnitPanel.h"
#include "kivo/application/hud/MenuSStatus.h"
#include "kivo/application/menu/DropItemMenu.h"
#include "kivo/application/menu/MenuBlockFlags.h"
#include "kivo/application/menu/MenuChipPicture.h"
#include "kivo/application/menu/MenuCommand.h"
#include "kivo/application/menu/MenuConfirmWindow.h"
#include "kivo/application/menu/MenuDataManager.h"
#include "kivo/application/menu/MenuHelp.h"
#include "kivo/application/menu/MenuIconNames.h"
#include "kivo/application/menu/MenuPaneLookup.h"
#include "kivo/application/menu/MenuPointer.h"
#include "kivo/application/menu/MenuTextEntry.h"
#include "kivo/application/menu/OrganizeRowSprite.h"
#include "kivo/application/menu/OrganizeTop.h"
#include "kivo/application/menu/UnitClassTexts.h"
#include "kivo/application/result/MenuBtMerits.h"
#include "kivo/application/save/Activity.h"
#include "kivo/application/save/GameImage.h"
#include "kivo/application/text/TextLanguage.h"
#include "kivo/application/unit/CharacterStory.h"
#include "kivo/application/worldmap/WorldmapServices.h"
#include "kivo/framework/ContextMenuInfo.h"
#include "kivo/framework/MenuChipTexture.h"
#include "kivo/framework/MenuContextMenu.h"
#include "kivo/framework/MenuDrawObject.h"
#include "kivo/framework/MenuDrawObjectText.h"
#include "kivo/framework/MenuFocusOwner.h"
#include "kivo/framework/MenuInputState.h"
#include "kivo/framework/MenuLayer.h"
#include "kivo/framework/MenuResourceManager.h"
#include "kivo/framework/MenuSe.h"
#include "kivo/framework/SoundEffects.h"
#include "kivo/framework/SoundStream.h"
#include "kivo/platform/FileSystem.h"
#include "ks/lyt/Pane.h"
#include "nn/diag/Log.h"
#include "ov/graphics/Texture.h"
#include "ov/memory/Memory.h"

namespace Kivo::Application {

NextMenuState g_nextMenu;
UNIT_PARAM* SortieFocusUnit = nullptr;
UNIT_PARAM* SortieHeldUnit = nullptr;
i16 SortieHeldCellX = -1, SortieHeldCellY = -1;
u8 SortieExitCode = 0;
u8 SortieMapTextureState = 0;
u16 SortieBattleIndex = 0;
AttackTeamTop* SortieTopInstance = nullptr;

namespace {

constexpr const char* SortieLayout = "mn_at_organize";
constexpr int SortieLayoutId = 7; // a fixed layout
constexpr int BackgroundPart = 0, PanelPart = 1, ListPart = 3, DragUnitPart = 10;
constexpr u8 DragUnitPriority = 41;
constexpr int ButtonWindowPart = 8, SelectButtonPart = 11;
constexpr u8 SelectButtonPriority = 84;
constexpr u32 SetButtonFirstId = 7590;
constexpr u8 ButtonWindowPriority = 88;
constexpr u32 ButtonFirstId = 7560, ButtonLitFirstId = 7570, LevelGroupId = 7580, LevelOnId = 7581, LevelOffId = 7582,
              LevelFixedId = 7583, LevelOnNumberId = 7584, LevelOffNumberId = 7585, ButtonHelpFirstText = 4076;
// The sortie battle rows and the stage list of the menu data (word 31 is the shops' limited
// stock).
constexpr u32 SortieBattleTableWord = 33, StageListTableWord = 32;
constexpr u16 MapPictureFile = 500, EntryFile = 1001;
constexpr u32 MapPictureFlags = 0x20;
constexpr int SortieMusicCue = 3, MusicChannel = 0;
constexpr u32 MusicFadeMs = 500;
constexpr int ConfirmPriority = 60;
constexpr u8 TopPriority = 91, ListPriority = 86, BackgroundPriority = 90;

// Makes one of the screen's windows that draw a part of its layout and take no input of their
// own; a missing part is logged and the window shows nothing.
void LoadDrawOnlyPart(Framework::MenuWindowWrap& w, int part, u8 priority, const char* what) {
    if (!w.LoadLayout(SortieLayoutId, part))
        nn::diag::LogVerbose(0, "kivo: no layout %s (part %d); %s nothing", SortieLayout, part, what);
    w.SetPriority(priority);
    w.SetInputAccept(false);
}

// Flag-store fields the screen clears or reads.
constexpr u32 MapVariableAt = 0x544, DifficultyAt = 0x5a8, LoadedBattleAt = 0x548, EventBlockAt = 0x542,
              StageStartAt = 0x594;
// Pad buttons of the menu input record.
constexpr u32 StartButton = 0x100, ContextButton = 0x400, RemoveButton = 0x800, LevelSyncButton = 0x1000,
              OrganizeButton = 0x2000, PreviousSetButton = 0x40, NextSetButton = 0x80;
constexpr u32 ListRows = 8;

// Pane ids of the sortie layout.
constexpr u32 MapPictureId = 7001, SetNumberId = 7002, CountId = 7003, HelpId = 7004;
constexpr u32 CellBaseFirstId = 7090, CellFirstId = 7110, CellNameFirstId = 7130, CursorId = 7150, HeldId = 7151;
constexpr u32 RowFirstId = 7310, RowLitId = 7330, RowUnitFirstId = 7350, DragUnitId = 7160;
// The reserved row: sub-layout 6 for each unit; the panel's groups give the places for 1-5 units.
constexpr int ReservedUnitPart = 6;
constexpr u32 ReservedButtonId = 7600, ReservedLitId = 7601, ReservedUnitId = 7602, ReservedNameId = 7603,
              ReservedGroupFirstId = 7170, ReservedItemFirstId = 7175;
constexpr u32 ReservedRowSize = 5;

UnitListEntry g_sortieEntries[UnitListEntries];
u8* g_mapTextureBuffer = nullptr;
u32 g_mapTextureSize = 0;
// The texture made from the buffer, which the name window's picture pane draws.
std::shared_ptr<Ov::Graphics::Texture> g_mapTexture;
u32 g_sortieRandom = 0x5eed;
// The step the map's event picked while the scene opener opens the screen; -1 otherwise.
i32 g_sortieSceneStep = -1;
// The stage the screen opened for.
i32 g_sortieStage = -1;
// The player's level-sync choice for the optional mode (the system save data keeps no byte for
// it): the session remembers it.
u8 g_levelSyncChoice = 0;

u32 IdHash(u32 id) {
    const ks::lyt::PaneIdPath path{id, nullptr};
    return ks::lyt::hashPaneIdPath(&path);
}

DataRow BattleRow() {
    return MenuDataManager::Section(SortieBattleTableWord).Row(SortieBattleIndex);
}

u16 FlagStoreU16(u32 at) {
    const FlagStore s = GameFlagWorkStore();
    return s.bytes != nullptr && at + 1 < s.size ? static_cast<u16>(s.bytes[at] | s.bytes[at + 1] << 8) : 0;
}

void SetFlagStoreU16(u32 at, u16 value) {
    const FlagStore s = GameFlagWorkStore();
    if (s.bytes == nullptr || at + 1 >= s.size) return;
    s.bytes[at] = static_cast<u8>(value);
    s.bytes[at + 1] = static_cast<u8>(value >> 8);
}

void ClearFlagStore(u32 at, u32 n) {
    const FlagStore s = GameFlagWorkStore();
    if (s.bytes != nullptr && at + n <= s.size) std::memset(s.bytes + at, 0, n);
}

const char* UnitName(const UnitListEntry& e, char* buf, size_t n) {
    if (e.rosterSlot < 0) return "";
    const STORED_NAME name = GetMemberNameData(g_army, static_cast<u32>(e.rosterSlot));
    std::snprintf(buf, n, "%.*s", static_cast<int>(sizeof name.text), reinterpret_cast<const char*>(name.text));
    // A member without a name text of its own (a recruit) is named as organize names it: by the
    // name number it was made from.
    if (buf[0] == '\0' && e.unit != nullptr) std::snprintf(buf, n, "%s", UnitDisplayName(*e.unit).c_str());
    return buf;
}

void LogFormation(const char* what, const SortieFormation& f) {
    char line[256];
    int at = std::snprintf(line, sizeof line, "kivo: sortie: %s: set %d:", what, int(f.formationSet + 1));
    for (const SortieCell& c : f.cells)
        if (c.slot >= 0 && at < static_cast<int>(sizeof line) - 24)
            at += std::snprintf(line + at, sizeof line - at, " %d@(%d,%d)", int(c.slot), int(c.column), int(c.row));
    if (f.PlacedCount() == 0) std::snprintf(line + at, sizeof line - at, " empty");
    nn::diag::LogVerbose(1, "%s", line);
}

void ShowMessage(int id) {
    nn::diag::LogVerbose(0, "kivo: sortie: message %d", id);
}

// The question of each confirm the list asks: the start, the leave, the second start and the
// removal of every unit.
int ConfirmMessageOf(u8 kind) {
    switch (kind) {
    case 8:
        return 2015;
    case 17:
        return 2072;
    case 18:
        return 2074;
    case 28:
        return 2098;
    default:
        return 2014;
    }
}

// The game flag that offers the slot-mark commands.
constexpr u32 SlotMarkCommandFlag = 1171;
constexpr u8 CommandPriority = 88;
constexpr i32 SeCommandFocus = 26, SeBackToPanel = 28;

// ---- The map picture ----

SortieMapLoad g_mapLoad;

void FreeMapTexture() {
    // The file layer waits for a busy request before it lets it go.
    if (auto* request = static_cast<Platform::FileDesc*>(const_cast<void*>(g_mapLoad.Unload()))) request->Release();
    g_mapTexture.reset();
    Ov::Memory::Free(g_mapTextureBuffer);
    g_mapTextureBuffer = nullptr;
    g_mapTextureSize = 0;
    SortieMapTextureState = g_mapLoad.state;
}

} // namespace

std::shared_ptr<Ov::Graphics::Texture> SetTextureFromBuffer(const u8* buffer, u32 size) {
    // The chip pictures' reader: a pane draws no palette, so the picture's colours are taken.
    Framework::ChipTexture picture;
    if (buffer == nullptr || !BuildMenuChipTexture(picture, buffer, size)) return {};
    return picture.texture;
}

namespace {

void OnMapPictureLoaded(Platform::FileDesc* desc, void*) {
    // A completion after the screen let the picture go builds nothing.
    if (!g_mapLoad.TakeCompletion(desc)) return;
    const bool cancelled = desc->IsCancelled();
    desc->Release();
    if (cancelled || g_mapTextureBuffer == nullptr) {
        g_mapLoad.Finished(false);
        SortieMapTextureState = g_mapLoad.state;
        nn::diag::LogVerbose(0, "kivo: sortie: the map picture could not be read; no map name window");
        return;
    }
    g_mapTexture = SetTextureFromBuffer(g_mapTextureBuffer, g_mapTextureSize);
    g_mapLoad.Finished(g_mapTexture != nullptr);
    SortieMapTextureState = g_mapLoad.state;
    if (g_mapTexture != nullptr)
        nn::diag::LogVerbose(0, "kivo: sortie: map picture loaded (%u bytes)", g_mapTextureSize);
    else
        nn::diag::LogVerbose(0, "kivo: sortie: the map picture (%u bytes) makes no texture; no map name window",
                             g_mapTextureSize);
}

void LoadMapTexture() {
    FreeMapTexture();
    const u32 index = SortieMapPictureIndex(FlagStoreU16(MapVariableAt), GetLanguage());
    Platform::FileSystem* fs = Platform::g_fileSystem;
    Platform::FileDesc* request =
        fs != nullptr && index <= 0xFFFF ? fs->Read(MapPictureFile, static_cast<u16>(index), MapPictureFlags) : nullptr;
    if (request == nullptr) {
        nn::diag::LogVerbose(1, "kivo: sortie: no map picture %u/%u; no map name window", unsigned(MapPictureFile),
                             index);
        return;
    }
    g_mapLoad.Started(request);
    SortieMapTextureState = g_mapLoad.state;
    request->SetCallback(&OnMapPictureLoaded, nullptr);
    request->Setup(
        [](unsigned long size) -> void* {
            if (g_mapTextureBuffer != nullptr || size == 0) return nullptr;
            g_mapTextureBuffer = static_cast<u8*>(
                Ov::Memory::Allocate(size, 16, Ov::Memory::MS_MENU, "Application/Organize/AttackTeam", 183));
            g_mapTextureSize = g_mapTextureBuffer != nullptr ? static_cast<u32>(size) : 0;
            return g_mapTextureBuffer;
        },
        [](void* data, unsigned long size) {
            if (data == g_mapTextureBuffer && size <= g_mapTextureSize) g_mapTextureSize = static_cast<u32>(size);
        },
        Platform::FormatZip);
}

// The map name window's picture pane takes the loaded map picture; hiding it lets the texture go
// without a pane still pointing at it.
void ShowMapPicture(Framework::MenuWindow* background, bool shown) {
    auto* wrap = dynamic_cast<Framework::MenuWindowWrap*>(background);
    auto* image =
        wrap != nullptr
            ? dynamic_cast<Framework::MenuImageDrawObject*>(FindByPaneHash(wrap->drawObjects, IdHash(MapPictureId)))
            : nullptr;
    if (image == nullptr) {
        nn::diag::LogVerbose(0, "kivo: sortie: the map name window has no picture pane");
        return;
    }
    const i32 id = shown && g_mapTexture != nullptr ? g_mapTexture->GetInstanceId() : -1;
    if (id >= 0) {
        image->SetTextureId(id);
        SetShown(image, true);
        nn::diag::LogVerbose(0, "kivo: sortie: the map picture shows on its pane (texture %d)", int(id));
    } else {
        SetShown(image, false);
        image->SetTextureId(-1);
    }
}

template <class T> T* MakeWindow() {
    T* w = Framework::NewMenuWindow<T>();
    if (w == nullptr) return nullptr;
    w->Open(0, nullptr);
    w->flags |= Framework::MenuWindowFlags::FromFactory;
    return w;
}

// The units of two cells trade places; an empty cell takes the other's unit and leaves its own
// cell empty.
void SwapCells(SortieFormation& f, i16 ax, i16 ay, i16 bx, i16 by) {
    SortieCell* a = f.FindCellAt(ax, ay);
    SortieCell* b = f.FindCellAt(bx, by);
    const i8 sa = a != nullptr ? a->slot : -1, sb = b != nullptr ? b->slot : -1;
    if (a != nullptr) *a = SortieCell{};
    if (b != nullptr) *b = SortieCell{};
    if (sa >= 0) (void)f.PlaceUnitInCell(sa, bx, by);
    if (sb >= 0) (void)f.PlaceUnitInCell(sb, ax, ay);
}

} // namespace

// The battle of the current stage is read ahead. First the files of the step the stage starts
// with: prefetches that fill the file layer's cache, which the stage start's own loads then
// read from (the stage's event data only where the screen enforces the battle's rules). Then
// its stage-list battle (none: nothing more), whose entry file the difficulty picks; the flag
// store keeps the battle that was read.
void PrefetchBattleData(bool withStageData) {
    const i32 step = g_eventFlow.pendingStepId;
    const char* eventData = !withStageData ? "" : RequestStageEventData(true) ? "its event data, " : "no event data, ";
    const int mapFiles = LoadCurrentStageMap(true);
    const bool loadDone = IsBgLoadDone();
    nn::diag::LogVerbose(1, "kivo: sortie: step %d's files are read ahead (%sits map: %d files; map load %s)",
                         int(step), eventData, mapFiles, loadDone ? "idle" : "pending");
    const u16 battle =
        g_sortieStage >= 0 ? FindSortieBattleIndex(1, g_sortieStage, MenuDataManager::Section(StageListTableWord)) : 0;
    if (battle == 0) {
        nn::diag::LogVerbose(0, "kivo: sortie: stage %d has no battle data to read ahead", int(g_sortieStage));
        return;
    }
    u16 difficulty = FlagStoreU16(DifficultyAt);
    if (difficulty == 0) {
        difficulty = 1;
        SetFlagStoreU16(DifficultyAt, difficulty);
    }
    const DataRow row = MenuDataManager::Section(SortieBattleTableWord).Row(battle);
    const u16 entry = row.U16(difficulty == 2 ? SortieBattleColumn::entryIdHard : SortieBattleColumn::entryId);
    SetFlagStoreU16(LoadedBattleAt, battle);
    if (Platform::g_fileSystem != nullptr) (void)Platform::g_fileSystem->Prefetch(EntryFile, entry);
    nn::diag::LogVerbose(1, "kivo: sortie: battle %u's entry data %u/%u is read ahead", unsigned(battle),
                         unsigned(EntryFile), unsigned(entry));
}

// ---- Next menu ----

void SetNextMenu(i32 type) {
    g_nextMenu.previous = g_nextMenu.type;
    g_nextMenu.type = type;
    g_nextMenu.changed = 1;
}

void PostNextMenuRequest(i32 type) {
    if (i32* data = PushDeferredCall([](void* d) { SetNextMenu(*static_cast<const i32*>(d)); }, -1)) data[0] = type;
    nn::diag::LogVerbose(0, "kivo: sortie: next menu %d requested", int(type));
}

void StepNextMenuDispatch() {
    if (g_nextMenu.changed == 0) return;
    g_nextMenu.changed = 0;
    if (g_nextMenu.type == 5) (void)OpenSortieScreen(0, nullptr);
}

// ---- The panel's pad rules ----

UnitListEntry* FindEntryOfSlot(const SortiePanelView& v, i8 slot) {
    for (u32 i = 0; i < v.entryCount && slot >= 0; ++i)
        if (v.entries[i].rosterSlot == slot) return &v.entries[i];
    return nullptr;
}

bool SetCellUnit(const SortiePanelView& v, UnitListEntry* entry, i16 column, i16 row) {
    SortieFormation& f = *v.formation;
    const bool onPanel = column >= 0 && column < SortieColumns && row >= 0 && row < SortieRows;
    if (!onPanel) {
        if (entry == nullptr || f.PlacedCount() >= SortieCellCount) return false;
        for (const SortiePosition& p : SortiePlacementOrder)
            if (f.FindCellAt(p.column, p.row) == nullptr) return SetCellUnit(v, entry, p.column, p.row);
        return false;
    }
    if (SortieCell* old = f.FindCellAt(column, row)) {
        if (UnitListEntry* e = FindEntryOfSlot(v, old->slot)) e->flags &= ~SortieEntryFlag::Placed;
        *old = SortieCell{};
    }
    if (entry == nullptr) return true;
    (void)f.RemoveSlot(entry->rosterSlot);
    if (!f.PlaceUnitInCell(entry->rosterSlot, column, row)) return false;
    entry->flags |= SortieEntryFlag::Placed;
    return true;
}

bool IsInCellDiamond(f32 px, f32 py, f32 centreX, f32 centreY, f32 w, f32 h) {
    if (w <= 0 || h <= 0) return false;
    return std::fabs(px - centreX) / (w / 2) + std::fabs(py - centreY) / (h / 2) < 1.0f;
}

int PanelPointerShapeRow(int hoverKind, u8 state, int dragKind) {
    switch (hoverKind) {
    case 0:
        return 45;
    case 1:
    case 3:
        return 46;
    case 2:
        return state == SortiePanelState::Held || state == SortiePanelState::EntryHeld ? 43 : 0;
    case 4:
        return dragKind == 1 || dragKind == 2 ? 47 : -1;
    default:
        return -1;
    }
}

int SortiePanelPad::PressCell(const SortiePanelView& v, i16 column, i16 row, UnitListEntry* heldEntry) {
    using namespace SortiePanelState;
    SortieFormation& f = *v.formation;
    switch (state) {
    case EntryHeld:
        if (heldEntry == nullptr || !SetCellUnit(v, heldEntry, column, row)) return 0;
        state = Grid;
        cursorX = cursorY = heldX = heldY = -1;
        return 2;
    case Held:
        if (column != heldX || row != heldY) SwapCells(f, heldX, heldY, column, row);
        state = Grid;
        heldX = heldY = -1;
        return 2;
    case Grid:
        heldX = column;
        heldY = row;
        state = Held;
        return 2;
    default:
        return 0;
    }
}

i32 TouchContextMask(int hoverKind, u8 state, bool onHeldCell, u16 entryFlags, bool isHeldEntry) {
    using namespace SortiePanelState;
    const bool holding = state == EntryHeld || state == Held;
    switch (hoverKind) {
    case SortieHover::Nothing:
        return holding ? SortieTouchCancelHold : SortieTouchLeave;
    case SortieHover::UnitCell:
        if (state == EntryHeld) return 0x19;
        if (state == Held) return onHeldCell ? 0x1E : 0x19;
        return 0x1D;
    case SortieHover::FreeCell:
        return holding ? SortieTouchCancelHold : 0;
    case SortieHover::ListEntry:
        if ((entryFlags & SortieEntryFlag::Notice) != 0) return 0;
        return state == EntryHeld && isHeldEntry ? 0x1A : 0x19;
    case SortieHover::ReservedUnit:
        return 0x18;
    default:
        return 0;
    }
}

u32 SortiePanelPad::ContextMaskAt(const SortiePanelView& v) const {
    if (v.formation->FindCellAt(cursorX, cursorY) == nullptr) return 0x10;
    if (state == SortiePanelState::Held) return cursorX == heldX && cursorY == heldY ? 0x1E : 0x19;
    return 0x1D;
}

int SortieButtonPad::TakeInput(u32 trigger, u32 repeat, int& index) {
    using Framework::MenuButton::Cancel, Framework::MenuButton::Decide, Framework::MenuButton::Down,
        Framework::MenuButton::Left, Framework::MenuButton::Up;
    index = cursor;
    if ((repeat & Up) != 0 && reservedCount > 0 && cursor == FirstEnabled()) return 1;
    if ((repeat & Down) != 0 && reservedCount > 0 && cursor == 2) return 1;
    if ((trigger & (Left | Cancel)) != 0) return 0;
    if ((trigger & Decide) != 0) return 2;
    const int step = (repeat & Down) != 0 ? 1 : (repeat & Up) != 0 ? -1 : 0;
    const int next = cursor + step;
    if (step == 0 || next < FirstEnabled() || next > 2) return -1;
    index = cursor = next;
    return 3;
}

u8 ReservedRowTarget(int count, int index, int direction) {
    // Left, right, up, down for each count's units; the row is laid out right to left.
    static constexpr u8 table[15][4] = {
        {0xFF, 0xFE, 0xFC, 0xFD},                                                                               // 1
        {0xFF, 0x01, 0xFC, 0xFD}, {0x00, 0xFE, 0xFC, 0xFD},                                                     // 2
        {0x02, 0x01, 0xFC, 0xFD}, {0x00, 0xFE, 0xFC, 0xFD}, {0xFF, 0x00, 0xFC, 0xFD},                           // 3
        {0x02, 0x01, 0xFC, 0xFD}, {0x00, 0xFE, 0xFC, 0xFD}, {0x03, 0x00, 0xFC, 0xFD},                           // 4
        {0xFF, 0x02, 0xFC, 0xFD}, {0x02, 0x01, 0xFC, 0xFD}, {0x00, 0x04, 0xFC, 0xFD}, {0x03, 0x00, 0xFC, 0xFD}, // 5
        {0xFF, 0x02, 0xFC, 0xFD}, {0x01, 0xFE, 0xFC, 0xFD},
    };
    if (count < 1 || count > 5 || index < 0 || index >= count || direction < 0 || direction > 3) return 0xFE;
    const int first = count * (count - 1) / 2;
    return table[first + index][direction];
}

void SortiePanelPad::EnterReservedRow(u8 reservedCount) {
    state = SortiePanelState::Reserved;
    for (int i = 0; i < reservedCount; ++i)
        if (ReservedRowTarget(reservedCount, i, 0) == 0xFF) reservedCursor = static_cast<i8>(i);
}

int SortiePanelPad::TakeInput(const SortiePanelView& v, u32 trigger, u32 repeat) {
    using namespace SortiePanelState;
    SortieFormation& f = *v.formation;
    if (state == Comment || state == Filter0 || state == Filter1 || state == Context || state == Blocked ||
        state == ShowStatus)
        return 0;
    if ((trigger & StartButton) != 0) {
        if (state == Held) state = Grid;
        HandOver(Start);
        return 0; // the list answers the sound
    }
    if (state == Reserved) {
        if ((trigger & Framework::MenuButton::Cancel) != 0) {
            state = Grid;
            return 3;
        }
        const bool held = v.reservedSlots != nullptr && reservedCursor >= 0 && reservedCursor < v.reservedCount;
        if ((trigger & Framework::MenuButton::Decide) != 0) {
            if (!held) return 0;
            focusSlot = v.reservedSlots[reservedCursor];
            HandOver(ShowStatus);
            return 2;
        }
        if ((trigger & ContextButton) != 0) {
            contextMask = held && v.reservedSlots[reservedCursor] >= 0 ? 0x18 : 0x10;
            HandOver(Context);
            return 0;
        }
        if ((trigger & OrganizeButton) != 0) {
            HandOver(Organize);
            return 52;
        }
        using Framework::MenuButton::Down, Framework::MenuButton::Left, Framework::MenuButton::Right,
            Framework::MenuButton::Up;
        const int dir = (repeat & Left) != 0    ? 0
                        : (repeat & Right) != 0 ? 1
                        : (repeat & Up) != 0    ? 2
                        : (repeat & Down) != 0  ? 3
                                                : -1;
        if (dir < 0 || v.reservedCount == 0) return 0;
        const u8 to = ReservedRowTarget(v.reservedCount, reservedCursor, dir);
        if (to == 0xFE) return 0;
        if (to == 0xFC || to == 0xFD) {
            buttonRow = to == 0xFC ? 2 : -1;
            state = Buttons;
        } else if (to == 0xFF) {
            cursorX = 3;
            cursorY = 0;
            state = Grid;
        } else {
            reservedCursor = static_cast<i8>(to);
        }
        return 1;
    }
    int dx = 0, dy = 0;
    auto step = [&](u32 bit) -> bool { return (repeat & bit) != 0; };
    const u32 right = Framework::MenuButton::Right, left = Framework::MenuButton::Left,
              down = Framework::MenuButton::Down, up = Framework::MenuButton::Up;
    if ((trigger & Framework::MenuButton::Cancel) != 0) {
        if (state == Held) {
            state = Grid;
            heldX = heldY = -1;
            return 3;
        }
        HandOver(Leave);
        return 0;
    }
    if ((trigger & Framework::MenuButton::Decide) != 0) {
        if (state == Grid) {
            heldX = cursorX;
            heldY = cursorY;
            state = Held;
            return 2;
        }
        if (state == Held && (cursorX != heldX || cursorY != heldY)) {
            SwapCells(f, heldX, heldY, cursorX, cursorY);
            heldX = cursorX;
            heldY = cursorY;
            state = Grid;
            return 2;
        }
        if (state == Held) {
            if (v.shownCount == 0) return 4;
            const SortieCell* c = f.FindCellAt(cursorX, cursorY);
            const UnitListEntry* e = c != nullptr ? FindEntryOfSlot(v, c->slot) : nullptr;
            if (e != nullptr && (e->flags & SortieEntryFlag::Required) != 0) {
                focusSlot = c->slot;
                HandOver(ShowStatus);
                previousState = Grid;
            } else {
                HandOver(OfferCell);
            }
            return 2;
        }
        return 2;
    }
    if ((trigger & ContextButton) != 0) {
        contextMask = ContextMaskAt(v);
        HandOver(Context);
        return 0;
    }
    if ((trigger & OrganizeButton) != 0) {
        HandOver(Organize);
        return 52;
    }
    if ((trigger & RemoveButton) != 0) {
        SortieCell* c = f.FindCellAt(cursorX, cursorY);
        if (c == nullptr) return 0;
        const UnitListEntry* e = FindEntryOfSlot(v, c->slot);
        if (e != nullptr && (e->flags & SortieEntryFlag::Required) != 0) {
            focusSlot = c->slot;
            HandOver(ShowStatus);
            previousState = Grid;
        } else {
            (void)SetCellUnit(v, nullptr, cursorX, cursorY);
        }
        return 2;
    }
    // The option turns the pad a quarter with the picture.
    if (step(right)) {
        v.rotate ? dy = -1 : dx = 1;
    } else if (step(left)) {
        v.rotate ? dy = 1 : dx = -1;
    } else if (step(down)) {
        v.rotate ? dx = 1 : dy = 1;
    } else if (step(up)) {
        v.rotate ? dx = -1 : dy = -1;
    } else {
        return 0;
    }
    const int nx = cursorX + dx, ny = cursorY + dy;
    if (nx >= 0 && nx < SortieColumns && ny >= 0 && ny < SortieRows) {
        cursorX = static_cast<i16>(nx);
        cursorY = static_cast<i16>(ny);
        return 1;
    }
    if (state != Grid) return 0;
    if (dx > 0) {
        if (cursorY != 0 || v.reservedCount == 0) {
            buttonRow = -1;
            state = Buttons;
        } else {
            EnterReservedRow(v.reservedCount);
        }
        return 1;
    }
    if (dx < 0) {
        HandOver(LeftGrid);
        return 1;
    }
    if (dy < 0 && v.reservedCount != 0) {
        EnterReservedRow(v.reservedCount);
        return 1;
    }
    return 0;
}

// ---- The unit list and the panel window ----

// The panel's context menu: the items of the mask's bits, the chosen value acted on once the
// menu has gone.
class AttackTeamContextMenu : public Framework::MenuContextMenu {
public:
    bool OnSelect(u16 value) override {
        chosen = static_cast<i16>(value);
        StartClose(false);
        return true;
    }
    void OnCancel() override { StartClose(false); }
    void Hook1() override {}
    void Hook2() override {}
    // Rows 505-509 for mask bits 0-4, values 0-4; false when the mask names none.
    bool OpenForMask(u32 mask, i32 x, i32 y) {
        itemCount = 0;
        for (u32 bit = 0; bit < 5; ++bit) {
            if ((mask & (1u << bit)) == 0) continue;
            Framework::ContextMenuInfo& item = items[itemCount++];
            item.Clear();
            Framework::SetContextMenuInfoFromCommand(item, static_cast<i32>(505 + bit));
            item.value = static_cast<u16>(bit);
            item.enabled = 1;
        }
        chosen = -1;
        if (itemCount == 0) return false;
        Popup(items, static_cast<i16>(itemCount), x, y);
        return true;
    }
    // The command menu's item pair: each item carries its command row as its value.
    bool OpenForItems(const u16* rows, int count, i32 x, i32 y) {
        itemCount = 0;
        for (int i = 0; i < count && itemCount < 5; ++i) {
            Framework::ContextMenuInfo& item = items[itemCount++];
            item.Clear();
            Framework::SetContextMenuInfoFromCommand(item, rows[i]);
            item.value = rows[i];
            item.enabled = 1;
        }
        chosen = -1;
        if (itemCount == 0) return false;
        Popup(items, static_cast<i16>(itemCount), x, y);
        return true;
    }
    i16 chosen = -1;
    int itemCount = 0;
    Framework::ContextMenuInfo items[5];
};

// The element filter of the list: every unit (command row 391), then one item per element the
// listed units have (rows 383 and up); -2 until an item is chosen.
class AttackTeamFilterSubMenu : public Framework::MenuContextMenu {
public:
    bool OnSelect(u16 value) override {
        chosen = static_cast<i32>(static_cast<i16>(value));
        StartClose(false);
        return true;
    }
    void OnCancel() override { StartClose(false); }
    void Hook1() override {}
    void Hook2() override {}
    bool OpenForElements(const u32* ids, u32 count, i32 x, i32 y) {
        if (!StartItems(count)) return false;
        for (u32 i = 0; i < count && itemCount < MaxItems; ++i) {
            Framework::ContextMenuInfo* item = &items[itemCount++];
            item->Clear();
            Framework::SetContextMenuInfoFromCommand(*item, static_cast<i32>(ElementFirstRow + ids[i]));
            item->value = static_cast<u16>(ids[i]);
            item->enabled = 1;
        }
        return PopupItems(x, y, ElementTitleText);
    }
    // The class items name their class by its filter label (the class text rows hold label
    // texts, not command rows).
    bool OpenForClasses(const u16* ids, u32 count, i32 x, i32 y) {
        if (!StartItems(count)) return false;
        for (u32 i = 0; i < count && itemCount < MaxItems; ++i) {
            const int k = ids[i];
            const u8 byte10 = g_battleDataManager.classTable().RowOrFirst(k).U8(10);
            Framework::ContextMenuInfo* item = &items[itemCount++];
            item->Clear();
            item->kind = Framework::ContextMenuInfo::KindMenuText;
            item->label = GetClassLabel(k, ClassFilterLabelIndex(k, byte10, 0));
            item->value = static_cast<u16>(k);
            item->enabled = 1;
        }
        return PopupItems(x, y, ClassTitleText);
    }
    static constexpr i32 AllUnitsRow = 391, ElementFirstRow = 383, ElementTitleText = 8334, ClassTitleText = 8333;
    static constexpr int MaxItems = 9;
    i32 chosen = -2;
    int itemCount = 0;
    Framework::ContextMenuInfo items[MaxItems];

private:
    // The "every unit" item heads both filters; false (no menu) without a unit to filter by.
    bool StartItems(u32 count) {
        itemCount = 0;
        if (count == 0) return false;
        Framework::ContextMenuInfo* item = &items[itemCount++];
        item->Clear();
        Framework::SetContextMenuInfoFromCommand(*item, AllUnitsRow);
        item->value = 0xffff;
        item->enabled = 1;
        return true;
    }
    bool PopupItems(i32 x, i32 y, i32 titleText) {
        chosen = -2;
        Popup(items, static_cast<i16>(itemCount), x, y);
        SetTitle(GetMenuText(titleText, 0));
        return true;
    }
};

namespace {

// A unit of the list or the panel drawn at its pane: placed, notice and unplaceable entries
// half transparent, a dragged one dimmed.
void OnDrawRow(Ov::Graphics::CommandContext& context, Framework::MenuDrawState& state,
               Framework::MenuDrawObject* object, u64 user) {
    const auto* e = reinterpret_cast<const UnitListEntry*>(static_cast<uintptr_t>(user));
    if (e == nullptr || e->unit == nullptr) return;
    RowSpriteStyle style;
    if ((e->flags & (SortieEntryFlag::Placed | SortieEntryFlag::Notice | SortieEntryFlag::Unplaceable)) != 0)
        style.alpha = 127;
    if ((e->flags & SortieEntryFlag::Dragged) != 0) style.brightness = 192;
    (void)DrawRowSprite(context, state, object, *e, style);
}

// A unit standing on the panel: drawn whole.
void OnDrawCell(Ov::Graphics::CommandContext& context, Framework::MenuDrawState& state,
                Framework::MenuDrawObject* object, u64 user) {
    const auto* e = reinterpret_cast<const UnitListEntry*>(static_cast<uintptr_t>(user));
    if (e != nullptr) (void)DrawRowSprite(context, state, object, *e, RowSpriteStyle{});
}

// The pane draws `entry`'s unit with `draw` (null entry: none).
void SetRowUnit(Framework::MenuDrawObject* object, const UnitListEntry* entry,
                Framework::MenuDrawObject::CustomDraw draw = OnDrawRow) {
    auto* image = dynamic_cast<Framework::MenuImageDrawObject*>(object);
    if (image == nullptr || image->IsDummy()) return;
    image->customDraw = entry != nullptr ? draw : nullptr;
    image->customUser = reinterpret_cast<u64>(entry);
}

} // namespace

u64 AttackTeamDragUnit::Procedure(const Framework::WindowMsg& msg) {
    if (msg.id == Framework::WindowMsgId::Create) {
        LoadDrawOnlyPart(*this, DragUnitPart, DragUnitPriority, "the dragged unit shows");
        sprite = FindByPaneHash(drawObjects, IdHash(DragUnitId));
        SetShown(sprite, false);
    }
    return 0;
}

void AttackTeamDragUnit::SetDragUnit(const UnitListEntry* e, i16 gx, i16 gy) {
    entry = e;
    grabX = gx;
    grabY = gy;
    SetRowUnit(sprite, e, OnDrawCell);
    SetShown(sprite, e != nullptr);
    if (e != nullptr)
        nn::diag::LogVerbose(0, "kivo: drag unit: shows roster slot %d", int(e->rosterSlot));
    else
        nn::diag::LogVerbose(0, "kivo: drag unit: empty");
}

void AttackTeamDragUnit::MoveDragUnitTo(int x, int y) {
    f32 w = 0, h = 0;
    if (sprite != nullptr && !sprite->IsDummy()) {
        const Framework::MenuDrawObject::Rect r = sprite->GetPaneRect(false);
        w = r.w;
        h = r.h;
    }
    const int px = static_cast<int>(static_cast<f32>(x) - w / 2 + grabX);
    const int py = static_cast<int>(static_cast<f32>(y) - h / 2 + grabY);
    if (px == placedX && py == placedY) return;
    placedX = px;
    placedY = py;
    PlaceLayoutRoot(static_cast<f32>(px), static_cast<f32>(py));
}

AttackTeamDragUnit* CreateAttackTeamDragUnit() {
    auto* w = MakeWindow<AttackTeamDragUnit>();
    if (w == nullptr) return nullptr;
    if (Framework::MenuLayerRoot* root = Framework::GetMenuRootWindow(0))
        Framework::MenuWindow::Open(root->root, w, nullptr);
    return w;
}

// One unit of the panel's reserved row: a unit the battle requires, waiting beside the panel.
class AttackTeamReservedUnit : public Framework::MenuWindowWrap {
public:
    u64 Procedure(const Framework::WindowMsg& msg) override {
        if (msg.id == Framework::WindowMsgId::Create) {
            LoadDrawOnlyPart(*this, ReservedUnitPart, ListPriority + 1, "the reserved unit shows");
            SetShown(Pane(ReservedLitId), false);
            Show(false);
        }
        return 0;
    }
    Framework::MenuDrawObject* Pane(u32 id) const { return FindByPaneHash(drawObjects, IdHash(id)); }
    void SetEntry(const UnitListEntry* e) {
        entry = e;
        SetRowUnit(Pane(ReservedUnitId), e, OnDrawCell);
        char name[64];
        Framework::SetDrawObjectText(Pane(ReservedNameId), e != nullptr ? UnitName(*e, name, sizeof name) : "");
    }
    void Show(bool on) {
        shown = on ? 1 : 0;
        SetShown(Pane(ReservedButtonId), on);
        SetShown(Pane(ReservedUnitId), on && entry != nullptr);
        SetShown(Pane(ReservedNameId), on);
        if (!on) SetHighlight(false);
    }
    void SetHighlight(bool on) {
        lit = shown != 0 && on ? 1 : 0;
        SetShown(Pane(ReservedLitId), lit != 0);
    }
    const UnitListEntry* entry = nullptr;
    u8 shown = 0, lit = 0;
    i32 atX = 0, atY = 0;
};

// The three buttons beside the panel: level sync, then the list's two filter menus. The list
// hands it the pad while the panel's cursor stands on it.
class AttackTeamButtonWindow : public Framework::MenuWindowWrap {
public:
    u64 Procedure(const Framework::WindowMsg& msg) override {
        if (msg.id == Framework::WindowMsgId::Create) {
            LoadDrawOnlyPart(*this, ButtonWindowPart, ButtonWindowPriority, "the buttons show");
            SetHoveredButton(-1);
        }
        return 0;
    }
    // 0 no level group; 1 sync off; 2 sync on; 3 sync forced on (button 0 takes no input).
    void SetLevelMode(int mode, u32 level) {
        // The labels are the layout's; both sets show the level.
        char text[16];
        std::snprintf(text, sizeof text, "%u", unsigned(level));
        Framework::SetDrawObjectText(Pane(LevelOnNumberId), text);
        Framework::SetDrawObjectText(Pane(LevelOffNumberId), text);
        SetShown(Pane(LevelGroupId), mode != 0);
        SetShown(Pane(LevelOnId), mode >= 2);
        SetShown(Pane(LevelOffId), mode == 1);
        SetShown(Pane(LevelFixedId), mode == 3);
        levelForced = mode == 3 ? 1 : 0;
        levelShown = mode != 0 ? 1 : 0;
        SetShown(Pane(ButtonFirstId), levelShown != 0);
        if (cursor < FirstEnabled()) cursor = FirstEnabled();
    }
    // The lit look on one button (-1 none).
    void SetHoveredButton(int index) {
        for (int i = 0; i < 3; ++i)
            SetShown(Pane(ButtonLitFirstId + static_cast<u32>(i)), i == index);
    }
    int FirstEnabled() const { return levelShown != 0 ? 0 : 1; }
    // The window takes the pad; -1 puts the cursor on the first enabled button.
    // The panel gets command 3 with the cursor, which shows that button's help.
    void Focus(int index, Framework::MenuWindow* panel) {
        cursor = index < 0 ? FirstEnabled() : index;
        SetHoveredButton(cursor);
        if (panel != nullptr) (void)panel->Send(Framework::WindowMsgId::Command, 3, static_cast<u64>(cursor));
    }
    void Unfocus() { SetHoveredButton(-1); }
    // One frame of pad input: answers the report (0 back to the panel, 1 to the reserved row,
    // 2 a button decided, 3 the cursor moved; -1 nothing) with the button in `index`.
    int TakePad(u32 trigger, u32 repeat, int& index) {
        pad.cursor = cursor;
        pad.levelShown = levelShown;
        pad.reservedCount = reservedCount;
        const int report = pad.TakeInput(trigger, repeat, index);
        if (report == 3) {
            cursor = pad.cursor;
            SetHoveredButton(cursor);
        }
        return report;
    }
    void ShowHelp() { ShowButtonHelp(this, cursor); }
    // Button i's help line (the second text of 4076 + i) with `owner` owning the line.
    static void ShowButtonHelp(void* owner, int i) {
        MenuHelp::SetText(owner, 0, GetMenuText(static_cast<i32>(ButtonHelpFirstText) + i, 1), 255, false);
    }
    Framework::MenuDrawObject* Pane(u32 id) const { return FindByPaneHash(drawObjects, IdHash(id)); }
    // The offered button under the pointer (-1 none).
    int ButtonAt(f32 x, f32 y) const {
        for (int i = levelShown != 0 ? 0 : 1; i < 3; ++i)
            if (const Framework::MenuDrawObject* b = Pane(ButtonLitFirstId + static_cast<u32>(i))) {
                const Framework::MenuDrawObject::Rect r = b->GetPaneRect(false);
                if (x >= r.x && x < r.x + r.w && y >= r.y && y < r.y + r.h) return i;
            }
        return -1;
    }

    SortieButtonPad pad;
    i32 cursor = 1;
    u8 levelForced = 0, levelShown = 0;
    i32 reservedCount = 0;
};

// The two buttons that step between the five formation sets, with the current set's number.
class AttackTeamSelectButtonWindow : public Framework::MenuWindowWrap {
public:
    u64 Procedure(const Framework::WindowMsg& msg) override {
        if (msg.id == Framework::WindowMsgId::Create) {
            LoadDrawOnlyPart(*this, SelectButtonPart, SelectButtonPriority, "the set buttons show");
        }
        return 0;
    }
    void ShowSetNumber(int set) {
        char text[16];
        std::snprintf(text, sizeof text, "%d", set);
        Framework::SetDrawObjectText(FindByPaneHash(drawObjects, IdHash(SetNumberId)), text);
    }
    // The set button under the pointer: 0 the previous set, 1 the next, -1 none.
    int ButtonAt(f32 x, f32 y) const {
        for (int i = 0; i < 2; ++i)
            if (const Framework::MenuDrawObject* b = FindByPaneHash(drawObjects, IdHash(SetButtonFirstId + u32(i)))) {
                const Framework::MenuDrawObject::Rect r = b->GetPaneRect(false);
                if (x >= r.x && x < r.x + r.w && y >= r.y && y < r.y + r.h) return i;
            }
        return -1;
    }
};

class AttackTeamList : public Framework::MenuWindowWrap {
public:
    u64 Procedure(const Framework::WindowMsg& msg) override;

    AttackTeamTop* top = nullptr;
    SortiePanelPad pad;
    u8 state = 0;      // 11: the panel's turn; 20: the list chooses a unit for the offered cell
    u8 result = 0;     // 3 start, 4 leave, 5 organize, 7 second start, 8
    u8 confirmFor = 0; // 8 start, 9 leave (the panel's hand-overs, or commands 116 and 429), 17, 18
    u8 fromPanel = 0;  // the open confirm was asked by the panel, which gets the focus back
    u8 inputQuiet = 0; // one frame's input is dropped
    i32 confirmAnswer = -1;
    i32 listCursor = 0;
    i32 dragEntry = -1; // the list row the pointer holds
    Framework::MenuWindow* panel = nullptr;
    MenuSStatus* status = nullptr;
    AttackTeamDragUnit* dragUnit = nullptr;
    AttackTeamButtonWindow* buttons = nullptr;
    AttackTeamSelectButtonWindow* setButtons = nullptr;
    int pointerSetButton = -1;
    AttackTeamContextMenu* contextMenu = nullptr;
    AttackTeamFilterSubMenu* filterMenu = nullptr;
    SortieListFilter filter;
    // The entries the list shows, in row order (the filters leave the others out).
    u8 rowEntries[ListRows] = {};
    u32 rowCount = 0;
    const UNIT_PARAM* statusUnit = nullptr;
    MenuSStatusOpenParam statusRecord;
    // The screen's command menu beside the panel (the closing item ends the ids).
    MenuCommand* commandMenu = nullptr;
    u16 commandIds[SortieCommandCapacity] = {};
    Framework::ContextMenuInfo commandInfos[SortieCommandCapacity];
    MenuCommandOpenInfo commandOpen;
    int commandCount = 0;

    SortiePanelView View() const;
    // The status window shows the unit with the marks of what the level sync changes on it.
    void ShowStatusFor(const UNIT_PARAM* unit);
    void Attach(AttackTeamTop* owner);
    void Refresh();
    void TakeInput();
    void TakePointer(const Framework::MenuInputState& in);
    void ActOnHandOver();
    // Rebuilds the rows from the entries the filters let through.
    void RebuildRows();
    int EntryOfRow(int row) const { return row >= 0 && static_cast<u32>(row) < rowCount ? rowEntries[row] : -1; }
    // Back from the organize screens after a list-entry drag: the list on the focused (else the
    // held) unit, the pad holding the drag's cell.
    void ResumeHeldUnit();
    // The element filter pops up beside its button.
    // Mode 0 the class filter, 1 the element filter.
    void OpenFilterMenu(int mode);
    int filterMode = 1;
    void OnFilterClosed(i32 chosen);
    // The button window holds the pad: acts on its report, through the panel's commands.
    void TakeButtonInput(u32 trigger, u32 repeat);
    // The panel's commands (message 28): 0 back to the grid, 1 to the reserved row, 2 button
    // `argument` decided, 3 button `argument`'s help line.
    void OnPanelCommand(u32 command, u32 argument);
    // A button's action, decided by the pad or the pointer.
    void DecideButton(int index);
    int pointerButton = -1; // the button under the pointer
    // The level group follows the battle's level mode and the toggle.
    void ShowButtonLevel();
    void LogReservedCursor() const;
    void OpenContextMenu();
    // The context menu's choice once it has gone (-1 nothing chosen).
    void OnContextClosed(i16 chosen);
    // Commands 416 and 565 pop up their item pair beside the command menu's cursor row.
    void OpenCommandContext(u16 command);
    void OnCommandContextClosed(i16 chosen);
    void PlaceListRow(int row);
    // A placed, unplaceable or talking entry answers with its message or comment instead of
    // being placed; true when it did.
    bool RefusesPlacing(const UnitListEntry& e);
    void CreateCommandMenu();
    void FocusCommandMenu();
    // Back to the panel in its grid state.
    void FocusPanel();
    u64 OnCommandEvent(u32 code);
    u64 OnCommand(u16 id);
    void AskConfirm(u8 kind, int message);
    // Every unit the battle does not require leaves the panel; answers how many left.
    u32 RemoveAllRemovable();
    void CloseCommandMenu();
    int RowAt(f32 x, f32 y) const;
    bool CellAt(f32 x, f32 y, i16& column, i16& row) const;
    AttackTeamReservedUnit* reserved[ReservedRowSize] = {};
    // The touch step: the panel's pointer mode, what the pointer is over (`SortieHover`) and the
    // list entry a press holds for placing.
    u8 touchMode = 0;
    u8 modeCheckDelay = 0;
    int hoverKind = SortieHover::Nothing;
    i16 hoverX = -1, hoverY = -1;
    int hoverRow = -1, hoverReserved = -1;
    i32 heldEntry = -1;
    // A press on a unit's cell; moving the pointer while it is held drags that unit.
    int pressKind = SortieHover::Nothing;
    i16 pressX = -1, pressY = -1;
    u8 touchLatch = 0, cellDrag = 0;
    UnitListEntry* contextEntry = nullptr; // the entry a pointer's context menu was opened on
    i32 contextX = -1, contextY = -1;      // where it opens (-1: beside the cursor)
    // From the fourth quiet frame on, a change of the input device switches the panel's mode.
    void StepInputMode();
    void SetTouchMode(bool on);
    void UpdateHover(f32 x, f32 y);
    void TouchPress();
    // A double click: a cell's unit leaves the panel (a required one stays), a list entry goes to
    // the first free cell.
    void TouchActivate();
    void TouchSecondaryPress(f32 x, f32 y);
    void StartCellDrag(const Framework::MenuInputState& in);
    // The dragged unit is let go over what the pointer is over.
    void DropCellDrag(bool onScreen);
    int ReservedAt(f32 x, f32 y) const;
    const UnitListEntry* HoveredEntry() const;
    // The row shows the battle's required units on the places its group gives their count.
    void SetReservedUnits();
    // The highlight and the status window follow the reserved cursor while the row has the pad.
    void RefreshReservedRow();
    UnitListEntry* ReservedEntry(int index) const;
    // The entry of a roster slot, listed or reserved (null: none).
    UnitListEntry* FindRosterEntry(i8 slot) const;
    // The unit the organize screens open on: the row's unit under its cursor, else the cursor
    // cell's (null: none).
    UNIT_PARAM* OrganizeUnit() const;
};

class AttackTeamPanel : public Framework::MenuWindowWrap {
public:
    u64 Procedure(const Framework::WindowMsg& msg) override {
        if (msg.id == Framework::WindowMsgId::Create) {
            LoadDrawOnlyPart(*this, PanelPart, ListPriority + 1, "the panel shows");
        } else if (msg.id == Framework::WindowMsgId::Command && list != nullptr) {
            list->OnPanelCommand(static_cast<u32>(msg.param1), static_cast<u32>(msg.param2));
        }
        return 0;
    }
    // The list that keeps the panel's state and acts on its commands.
    AttackTeamList* list = nullptr;
};

class AttackTeamBG : public Framework::MenuWindowWrap {
public:
    u64 Procedure(const Framework::WindowMsg& msg) override {
        if (msg.id == Framework::WindowMsgId::Create) {
            LoadDrawOnlyPart(*this, BackgroundPart, BackgroundPriority, "the background shows");
        }
        return 0;
    }
};

void AttackTeamList::ResumeHeldUnit() {
    const UNIT_PARAM* wanted = SortieFocusUnit != nullptr ? SortieFocusUnit : SortieHeldUnit;
    for (u32 row = 0; row < rowCount; ++row)
        if (EntryOfRow(static_cast<int>(row)) >= 0 && g_sortieEntries[EntryOfRow(static_cast<int>(row))].unit == wanted)
            listCursor = static_cast<i32>(row);
    // A drag begun with no cursor on the panel (opened under the pointer) leaves the pad as it is.
    const bool onPanel = SortieHeldCellX >= 0 && SortieHeldCellX < SortieColumns && SortieHeldCellY >= 0 &&
                         SortieHeldCellY < SortieRows;
    if (onPanel) {
        pad.cursorX = pad.heldX = SortieHeldCellX;
        pad.cursorY = pad.heldY = SortieHeldCellY;
        pad.state = SortiePanelState::Held;
    }
    if (EntryOfRow(listCursor) >= 0) ShowStatusFor(g_sortieEntries[EntryOfRow(listCursor)].unit);
    nn::diag::LogVerbose(0, "kivo: sortie: the drag of roster slot %d resumes: list row %d, the pad %s (%d, %d)",
                         SortieHeldUnit != nullptr ? int(SortieHeldUnit->rosterIndex) : -1, int(listCursor),
                         onPanel ? "holds cell" : "stays off the panel at", int(SortieHeldCellX),
                         int(SortieHeldCellY));
    SortieHeldUnit = nullptr;
}

SortiePanelView AttackTeamList::View() const {
    SortiePanelView v;
    v.formation = &top->formation;
    v.entries = g_sortieEntries;
    v.entryCount = top->unitCount;
    v.reservedCount = top->reservedCount;
    v.reservedSlots = top->reservedSlots;
    for (u32 i = 0; i < v.entryCount; ++i)
        v.shownCount += (g_sortieEntries[i].flags & SortieEntryFlag::Filtered) == 0 ? 1 : 0;
    v.rotate = g_systemSaveData != nullptr && g_systemSaveData->options.bytes[13] != 0;
    return v;
}

void AttackTeamList::Attach(AttackTeamTop* owner) {
    top = owner;
    // Units already standing in the formation are marked placed.
    for (u32 i = 0; i < top->unitCount; ++i) {
        UnitListEntry& e = g_sortieEntries[i];
        i16 c, r;
        if (top->formation.FindUnitCell(e.rosterSlot, c, r))
            e.flags |= SortieEntryFlag::Placed;
        else
            e.flags &= ~SortieEntryFlag::Placed;
    }
    state = 11;
    result = 1;
    pad = SortiePanelPad{};
    // Opened under the pointer, the panel starts in its pointer mode without a cursor.
    touchMode = Framework::GetMenuInputState()->source == Framework::InputSourcePointer ? 1 : 0;
    modeCheckDelay = 0;
    if (touchMode != 0) pad.cursorX = pad.cursorY = pad.heldX = pad.heldY = -1;
    hoverKind = SortieHover::Nothing;
    hoverX = hoverY = -1;
    hoverRow = hoverReserved = -1;
    heldEntry = -1;
    filter.Collect(g_sortieEntries, top->unitCount);
    (void)filter.Apply(g_sortieEntries, top->unitCount);
    RebuildRows();
    if (panel == nullptr) {
        auto* p = MakeWindow<AttackTeamPanel>();
        if (p != nullptr) {
            p->list = this;
            if (Framework::MenuLayerRoot* root = Framework::GetMenuRootWindow(0))
                Framework::MenuWindow::AddChild(root->root, p);
        }
        panel = p;
    }
    if (status == nullptr) status = MenuSStatus::Open(0, 1);
    if (dragUnit == nullptr) dragUnit = CreateAttackTeamDragUnit();
    if (buttons == nullptr) {
        buttons = MakeWindow<AttackTeamButtonWindow>();
        if (buttons != nullptr)
            if (Framework::MenuLayerRoot* root = Framework::GetMenuRootWindow(0))
                Framework::MenuWindow::AddChild(root->root, buttons);
    }
    if (setButtons == nullptr) {
        setButtons = MakeWindow<AttackTeamSelectButtonWindow>();
        if (setButtons != nullptr)
            if (Framework::MenuLayerRoot* root = Framework::GetMenuRootWindow(0))
                Framework::MenuWindow::AddChild(root->root, setButtons);
    }
    for (AttackTeamReservedUnit*& w : reserved)
        if (w == nullptr) {
            w = MakeWindow<AttackTeamReservedUnit>();
            if (w != nullptr)
                if (Framework::MenuLayerRoot* root = Framework::GetMenuRootWindow(0))
                    Framework::MenuWindow::AddChild(root->root, w);
        }
    SetReservedUnits();
    ShowButtonLevel();
    statusUnit = nullptr;
    if (SortieHeldUnit != nullptr && Framework::GetMenuInputState()->source != Framework::InputSourcePointer)
        ResumeHeldUnit();
    CreateCommandMenu();
    Framework::MenuWindow::SetEnable(this, true);
    SetActive(true);
    Framework::MenuWindow::SetInputEnable(this, true);
    Framework::PushMenuFocus(Framework::CurrentFocusStack(), this);
    Framework::AddInputWindow(this);
    // The first open shows the battle's card; the panel waits until it has closed.
    if (top->returnedFromOrganize == 0) {
        (void)Framework::ReleaseMenuFocusOwner(nullptr);
        SetMenuBlockBit(3, 15);
        state = 17;
        MenuBtMerits::ShowStageObjective(MenuBtMerits::ModeBanner, SortieBattleIndex,
                                         MenuBtMerits::DefaultPriorityOffset);
        nn::diag::LogVerbose(1, "kivo: sortie: the first open shows the battle information for battle %u",
                             unsigned(SortieBattleIndex));
    }
    Refresh();
}

void AttackTeamList::ShowStatusFor(const UNIT_PARAM* unit) {
    if (status == nullptr || unit == nullptr || unit == statusUnit) return;
    statusRecord = MenuSStatusOpenParam{};
    statusRecord.unitParam = unit;
    statusUnit = unit;
    ShowUnitPanelFor2(status, statusRecord);
    status->UpdateLevelSyncMarks();
    nn::diag::LogVerbose(1, "kivo: sortie: the status window shows roster slot %d with %u level-sync marks",
                         int(unit->rosterIndex), unsigned(status->levelSyncMarkCount));
}

void AttackTeamList::Refresh() {
    char name[64], text[96];
    for (u32 i = 0; i < ListRows; ++i) {
        Framework::MenuDrawObject* row = FindByPaneHash(drawObjects, IdHash(RowFirstId + i));
        Framework::MenuDrawObject* lit = FindByPaneHash(drawObjects, IdHash(RowLitId + i));
        Framework::MenuDrawObject* unit = FindByPaneHash(drawObjects, IdHash(RowUnitFirstId + i));
        const int at = EntryOfRow(static_cast<int>(i));
        const bool shown = at >= 0;
        SetShown(row, shown);
        SetShown(unit, shown);
        SetRowUnit(unit, shown ? &g_sortieEntries[at] : nullptr);
        SetShown(lit, shown && ((state == 20 && static_cast<i32>(i) == listCursor) ||
                                (pad.state == SortiePanelState::EntryHeld && at == heldEntry)));
        if (!shown) continue;
        const UnitListEntry& e = g_sortieEntries[at];
        std::snprintf(text, sizeof text, "%s%s Lv%u", (e.flags & SortieEntryFlag::Placed) != 0 ? "* " : "",
                      UnitName(e, name, sizeof name), e.unit != nullptr ? unsigned(e.unit->level) : 0u);
        Framework::SetDrawObjectText(row, text);
        if (row != nullptr)
            row->SetAlpha((e.flags & (SortieEntryFlag::Placed | SortieEntryFlag::Unplaceable)) != 0 ? 127 : 255);
    }
    const bool onRow = pad.state == SortiePanelState::Reserved;
    const UnitListEntry* hovered = touchMode != 0 ? HoveredEntry() : nullptr;
    if (state == 20 && EntryOfRow(listCursor) >= 0)
        ShowStatusFor(g_sortieEntries[EntryOfRow(listCursor)].unit);
    else if (hovered != nullptr)
        ShowStatusFor(hovered->unit);
    else if (const SortieCell* at = onRow ? nullptr : top->formation.FindCellAt(pad.cursorX, pad.cursorY))
        if (const UnitListEntry* e = FindEntryOfSlot(View(), at->slot)) ShowStatusFor(e->unit);
    RefreshReservedRow();
    if (panel == nullptr) return;
    for (u32 k = 0; k < SortieCellCount; ++k) {
        const i16 c = static_cast<i16>(k % SortieColumns), r = static_cast<i16>(k / SortieColumns);
        const SortieCell* cell = top->formation.FindCellAt(c, r);
        const UnitListEntry* e = cell != nullptr ? FindEntryOfSlot(View(), cell->slot) : nullptr;
        Framework::SetDrawObjectText(FindByPaneHash(panel->drawObjects, IdHash(CellNameFirstId + k)),
                                     e != nullptr ? UnitName(*e, name, sizeof name) : "");
        if (Framework::MenuDrawObject* unit = FindByPaneHash(panel->drawObjects, IdHash(CellFirstId + k))) {
            SetShown(unit, e != nullptr);
            SetRowUnit(unit, e, OnDrawCell);
        }
    }
    auto placeOn = [&](u32 id, i16 c, i16 r, bool shown) {
        Framework::MenuDrawObject* mark = FindByPaneHash(panel->drawObjects, IdHash(id));
        const Framework::MenuDrawObject* cell =
            shown ? FindByPaneHash(panel->drawObjects, IdHash(CellBaseFirstId + r * SortieColumns + c)) : nullptr;
        if (mark == nullptr || cell == nullptr) {
            SetShown(mark, false);
            return;
        }
        const Framework::MenuVec2 at = cell->GetLocalPosition();
        mark->SetPosition(at.x, at.y);
        SetShown(mark, true);
    };
    placeOn(CursorId, pad.cursorX, pad.cursorY, pad.cursorX >= 0 && !onRow);
    placeOn(HeldId, pad.heldX, pad.heldY, pad.state == SortiePanelState::Held && pad.heldX >= 0);
    if (setButtons != nullptr) setButtons->ShowSetNumber(int(top->formation.formationSet + 1));
    const u32 placed = top->formation.PlacedCount();
    std::snprintf(text, sizeof text, "%u / %u", placed, unsigned(top->limit));
    Framework::MenuDrawObject* count = FindByPaneHash(panel->drawObjects, IdHash(CountId));
    Framework::SetDrawObjectText(count, text);
    // Above the limit the count turns red.
    if (count != nullptr) count->SetColor(placed > top->limit ? 0xff0000ffu : 0xffffffffu);
}

int AttackTeamList::RowAt(f32 x, f32 y) const {
    for (u32 i = 0; i < ListRows && i < rowCount; ++i)
        if (const Framework::MenuDrawObject* row = FindByPaneHash(drawObjects, IdHash(RowFirstId + i))) {
            const Framework::MenuDrawObject::Rect r = row->GetPaneRect(false);
            if (x >= r.x && x < r.x + r.w && y >= r.y && y < r.y + r.h) return static_cast<int>(i);
        }
    return -1;
}

bool AttackTeamList::CellAt(f32 x, f32 y, i16& column, i16& row) const {
    if (panel == nullptr) return false;
    for (u32 k = 0; k < SortieCellCount; ++k) {
        const Framework::MenuDrawObject* cell = FindByPaneHash(panel->drawObjects, IdHash(CellBaseFirstId + k));
        if (cell == nullptr) continue;
        const Framework::MenuDrawObject::Rect r = cell->GetPaneRect(false);
        if (IsInCellDiamond(x, y, r.x + r.w / 2, r.y + r.h / 2, r.w, r.h)) {
            column = static_cast<i16>(k % SortieColumns);
            row = static_cast<i16>(k / SortieColumns);
            return true;
        }
    }
    return false;
}

UnitListEntry* AttackTeamList::FindRosterEntry(i8 slot) const {
    for (UnitListEntry& e : g_sortieEntries)
        if (e.unit != nullptr && e.rosterSlot == slot) return &e;
    return nullptr;
}

UnitListEntry* AttackTeamList::ReservedEntry(int index) const {
    if (index < 0 || index >= top->reservedCount) return nullptr;
    // The required units' entries stand behind the listed ones.
    for (u32 i = top->unitCount; i < UnitListEntries; ++i)
        if (g_sortieEntries[i].unit != nullptr && g_sortieEntries[i].rosterSlot == top->reservedSlots[index])
            return &g_sortieEntries[i];
    return nullptr;
}

void AttackTeamList::SetReservedUnits() {
    // Filling the row resets every cell's look, as a change of the input mode does.
    if (panel != nullptr)
        for (u32 k = 0; k < SortieCellCount; ++k)
            if (Framework::MenuDrawObject* cell = FindByPaneHash(panel->drawObjects, IdHash(CellBaseFirstId + k)))
                cell->SetAlpha(255);
    const u32 n = std::min<u32>(top->reservedCount, ReservedRowSize);
    if (buttons != nullptr) buttons->reservedCount = static_cast<i32>(n);
    char line[160];
    int at = std::snprintf(line, sizeof line, "kivo: sortie: the reserved row shows %u units:", n);
    for (u32 i = 0; i < ReservedRowSize; ++i) {
        AttackTeamReservedUnit* w = reserved[i];
        if (w == nullptr) continue;
        const UnitListEntry* e = i < n ? ReservedEntry(static_cast<int>(i)) : nullptr;
        w->SetEntry(e);
        w->Show(i < n);
        if (i >= n) continue;
        // Back from the organize screens opened on this unit, the pad is on its place again.
        if (e != nullptr && e->unit != nullptr && e->unit == SortieFocusUnit && top->returnedFromOrganize != 0 &&
            Framework::GetMenuInputState()->source != Framework::InputSourcePointer) {
            pad.reservedCursor = static_cast<i8>(i);
            pad.state = SortiePanelState::Reserved;
            LogReservedCursor();
        }
        // Unit i stands on item i of the group for n units.
        const Framework::MenuDrawObject* item =
            panel != nullptr ? FindByPaneHash(panel->drawObjects, IdHash(ReservedItemFirstId + n * (n - 1) / 2 + i))
                             : nullptr;
        if (item != nullptr && !item->IsDummy()) {
            const Framework::MenuDrawObject::Rect r = item->GetPaneRect(false);
            w->atX = static_cast<i32>(r.x);
            w->atY = static_cast<i32>(r.y);
            w->PlaceLayoutRoot(r.x, r.y);
        }
        if (at < static_cast<int>(sizeof line) - 24)
            at += std::snprintf(line + at, sizeof line - at, " slot %d at (%d, %d)",
                                e != nullptr ? int(e->rosterSlot) : -1, int(w->atX), int(w->atY));
    }
    if (n != 0) nn::diag::LogVerbose(1, "%s", line);
}

void AttackTeamList::RefreshReservedRow() {
    for (u32 i = 0; i < ReservedRowSize; ++i)
        if (reserved[i] != nullptr && reserved[i]->shown != 0) {
            reserved[i]->SetHighlight(false);
            if (UnitListEntry* e = ReservedEntry(static_cast<int>(i))) e->flags &= ~SortieEntryFlag::Highlight;
        }
    if (touchMode != 0 && hoverKind == SortieHover::ReservedUnit && hoverReserved >= 0 &&
        static_cast<u32>(hoverReserved) < ReservedRowSize && reserved[hoverReserved] != nullptr) {
        // Under the pointer the unit is lit; the status window already follows the hover.
        reserved[hoverReserved]->SetHighlight(true);
        if (UnitListEntry* e = ReservedEntry(hoverReserved)) e->flags |= SortieEntryFlag::Highlight;
        return;
    }
    if (pad.state != SortiePanelState::Reserved) return;
    const int i = pad.reservedCursor;
    if (i < 0 || i >= top->reservedCount || static_cast<u32>(i) >= ReservedRowSize || reserved[i] == nullptr) return;
    reserved[i]->SetHighlight(true);
    UnitListEntry* e = ReservedEntry(i);
    if (e == nullptr) return;
    e->flags |= SortieEntryFlag::Highlight;
    if (dragEntry < 0) ShowStatusFor(e->unit);
}

UNIT_PARAM* AttackTeamList::OrganizeUnit() const {
    const bool onRow = pad.state == SortiePanelState::Reserved ||
                       (pad.state == SortiePanelState::Organize && pad.previousState == SortiePanelState::Reserved) ||
                       (pad.state == SortiePanelState::Context && pad.previousState == SortiePanelState::Reserved);
    if (onRow) {
        const UnitListEntry* e = ReservedEntry(pad.reservedCursor);
        return e != nullptr ? e->unit : nullptr;
    }
    if (const SortieCell* c = top->formation.FindCellAt(pad.cursorX, pad.cursorY))
        if (const UnitListEntry* e = FindEntryOfSlot(View(), c->slot)) return e->unit;
    return nullptr;
}

bool AttackTeamList::RefusesPlacing(const UnitListEntry& e) {
    if ((e.flags & SortieEntryFlag::Placed) != 0) {
        ShowMessage(5060);
        return true;
    }
    if ((e.flags & SortieEntryFlag::Unplaceable) != 0) {
        ShowMessage(5075);
        return true;
    }
    if ((e.flags & SortieEntryFlag::Notice) != 0) {
        nn::diag::LogVerbose(0, "kivo: sortie: roster slot %d says its comment and stays", int(e.rosterSlot));
        return true;
    }
    return false;
}

void AttackTeamList::PlaceListRow(int row) {
    if (EntryOfRow(row) < 0) return;
    UnitListEntry& e = g_sortieEntries[EntryOfRow(row)];
    if (RefusesPlacing(e)) return;
    const SortiePanelView v = View();
    if (!SetCellUnit(v, &e, pad.cursorX, pad.cursorY)) {
        ShowMessage(5102);
        return;
    }
    nn::diag::LogVerbose(1, "kivo: sortie: roster slot %d placed on cell (%d, %d) by the pad", int(e.rosterSlot),
                         int(pad.cursorX), int(pad.cursorY));
    state = 11;
    pad.state = SortiePanelState::Grid;
    pad.heldX = pad.heldY = -1;
}

void AttackTeamList::TakePointer(const Framework::MenuInputState& in) {
    const f32 x = in.pointer.x, y = in.pointer.y;
    if (setButtons != nullptr && dragEntry < 0) {
        // A set button chimes as the pointer enters it; a press steps the set.
        const int b = setButtons->ButtonAt(x, y);
        if (b != pointerSetButton) {
            pointerSetButton = b;
            if (b >= 0) (void)Framework::PlaySe(101, 0, true, 1.0f);
        }
        if (b >= 0 && (in.pointer.trigger & Framework::PointerButton::Left) != 0) {
            if (pad.state == SortiePanelState::Held) pad.state = SortiePanelState::Grid;
            top->StepFormationSet(b == 1 ? 1 : -1);
            Framework::PlayMenuSe(24);
            Refresh();
            return;
        }
    }
    if (buttons != nullptr && dragEntry < 0) {
        // Entering a button lights it with its help; a press on it is its decide.
        const int b = buttons->ButtonAt(x, y);
        if (b != pointerButton) {
            // Leaving a button lets its help line go, unless the line is closing or timed.
            if (pointerButton >= 0 && Framework::ReleaseMenuFocusOwner(nullptr))
                nn::diag::LogVerbose(0, "kivo: sortie: the pointer leaves button %d; the help line is let go",
                                     pointerButton);
            pointerButton = b;
            buttons->SetHoveredButton(b);
            if (b >= 0) {
                (void)Framework::PlaySe(101, 0, true, 1.0f);
                buttons->cursor = b;
                buttons->ShowHelp();
                nn::diag::LogVerbose(0, "kivo: sortie: the pointer is over button %d", b);
            }
        }
        if (b >= 0 && (in.pointer.trigger & Framework::PointerButton::Left) != 0) {
            DecideButton(b);
            return;
        }
    }
    if (dragEntry >= 0) {
        if ((in.pointer.hold & Framework::PointerButton::Left) != 0 &&
            (in.pointer.release & Framework::PointerButton::Left) == 0) {
            if (dragUnit != nullptr) dragUnit->MoveDragUnitTo(static_cast<int>(x), static_cast<int>(y));
            return;
        }
        UnitListEntry& e = g_sortieEntries[dragEntry];
        e.flags &= ~SortieEntryFlag::Dragged;
        const int from = dragEntry;
        dragEntry = -1;
        if (dragUnit != nullptr) dragUnit->SetDragUnit(nullptr, 0, 0);
        i16 c, r;
        if (CellAt(x, y, c, r) && SetCellUnit(View(), &e, c, r)) {
            Framework::PlayMenuSe(2);
            nn::diag::LogVerbose(0, "kivo: sortie: roster slot %d dropped on cell (%d, %d) by the pointer",
                                 int(e.rosterSlot), int(c), int(r));
            heldEntry = -1;
            pad.state = SortiePanelState::Grid;
        } else if (EntryOfRow(RowAt(x, y)) == from) {
            // Let go on its own row, the entry stays held for a press on a cell.
            nn::diag::LogVerbose(0, "kivo: sortie: roster slot %d is held for a cell", int(e.rosterSlot));
        } else {
            // A drop beside the panel places nobody.
            ShowMessage(5099);
            heldEntry = -1;
            pad.state = SortiePanelState::Grid;
        }
        Refresh();
        return;
    }
    if (touchMode == 0) return;
    UpdateHover(x, y);
    const bool held = (in.pointer.hold & Framework::PointerButton::Left) != 0 &&
                      (in.pointer.release & Framework::PointerButton::Left) == 0;
    if (cellDrag != 0) {
        if (held) {
            if (dragUnit != nullptr) dragUnit->MoveDragUnitTo(static_cast<int>(x), static_cast<int>(y));
        } else {
            DropCellDrag(x >= 0 && y >= 0 && x < 1920 && y < 1080);
        }
        return;
    }
    const int shape = PanelPointerShapeRow(hoverKind, pad.state, dragEntry >= 0 ? 2 : 0);
    if (shape >= 0) RequestPointerShape(shape, 0);
    if ((in.pointer.doubleClick & Framework::PointerButton::Left) != 0)
        TouchActivate();
    else if ((in.pointer.trigger & Framework::PointerButton::Left) != 0)
        TouchPress();
    else if ((in.pointer.trigger & Framework::PointerButton::Right) != 0)
        TouchSecondaryPress(x, y);
    if (!held) {
        touchLatch = 0;
        pressKind = SortieHover::Nothing;
    } else if (touchLatch == 0 && pressKind == SortieHover::UnitCell &&
               (in.pointer.dragButton & Framework::PointerButton::Left) != 0) {
        StartCellDrag(in);
    }
}

void AttackTeamList::StartCellDrag(const Framework::MenuInputState& in) {
    touchLatch = 1;
    const SortieCell* c = top->formation.FindCellAt(pressX, pressY);
    const UnitListEntry* e = c != nullptr ? FindEntryOfSlot(View(), c->slot) : nullptr;
    if (e == nullptr) return;
    cellDrag = 1;
    pad.state = SortiePanelState::Held;
    pad.heldX = pressX;
    pad.heldY = pressY;
    if (dragUnit != nullptr) {
        dragUnit->SetDragUnit(e, 0, 0);
        dragUnit->MoveDragUnitTo(static_cast<int>(in.pointer.x), static_cast<int>(in.pointer.y));
    }
    nn::diag::LogVerbose(0, "kivo: sortie: the pointer drags the unit of cell (%d, %d)", int(pressX), int(pressY));
}

void AttackTeamList::DropCellDrag(bool onScreen) {
    using namespace SortiePanelState;
    cellDrag = 0;
    touchLatch = 0;
    pressKind = SortieHover::Nothing;
    if (dragUnit != nullptr) dragUnit->SetDragUnit(nullptr, 0, 0);
    const i16 fx = pad.heldX, fy = pad.heldY;
    const SortiePanelView v = View();
    if (hoverKind == SortieHover::UnitCell || hoverKind == SortieHover::FreeCell) {
        if (hoverX != fx || hoverY != fy) {
            (void)pad.PressCell(v, hoverX, hoverY, nullptr);
            Framework::PlayMenuSe(2);
            nn::diag::LogVerbose(0, "kivo: sortie: the pointer moves the unit of cell (%d, %d) to (%d, %d)", int(fx),
                                 int(fy), int(hoverX), int(hoverY));
        }
    } else if (hoverKind == SortieHover::Nothing && onScreen) {
        // Let go away from the panel the unit leaves it, unless it must go out.
        const SortieCell* c = top->formation.FindCellAt(fx, fy);
        const UnitListEntry* e = c != nullptr ? FindEntryOfSlot(v, c->slot) : nullptr;
        Framework::PlayMenuSe(2);
        if (e != nullptr && (e->flags & SortieEntryFlag::Required) != 0) {
            pad.focusSlot = e->rosterSlot;
            pad.state = Grid;
            pad.HandOver(ShowStatus);
            ActOnHandOver();
        } else if (c != nullptr) {
            nn::diag::LogVerbose(0, "kivo: sortie: the pointer takes the unit of cell (%d, %d) off the panel", int(fx),
                                 int(fy));
            (void)SetCellUnit(v, nullptr, fx, fy);
        }
    }
    if (pad.state != ShowStatus && pad.state != Comment) {
        pad.state = Grid;
        pad.heldX = pad.heldY = -1;
    }
    pad.cursorX = hoverX;
    pad.cursorY = hoverY;
    Refresh();
}

int AttackTeamList::ReservedAt(f32 x, f32 y) const {
    for (u32 i = 0; i < ReservedRowSize && i < top->reservedCount; ++i)
        if (const AttackTeamReservedUnit* w = reserved[i]; w != nullptr && w->shown != 0)
            if (const Framework::MenuDrawObject* b = w->Pane(ReservedButtonId); b != nullptr && !b->IsDummy()) {
                const Framework::MenuDrawObject::Rect r = b->GetPaneRect(false);
                const f32 left = static_cast<f32>(w->atX), topY = static_cast<f32>(w->atY);
                if (x >= left && x < left + r.w && y >= topY && y < topY + r.h) return static_cast<int>(i);
            }
    return -1;
}

const UnitListEntry* AttackTeamList::HoveredEntry() const {
    switch (hoverKind) {
    case SortieHover::UnitCell:
        if (const SortieCell* c = top->formation.FindCellAt(hoverX, hoverY)) return FindEntryOfSlot(View(), c->slot);
        return nullptr;
    case SortieHover::ListEntry:
        return EntryOfRow(hoverRow) >= 0 ? &g_sortieEntries[EntryOfRow(hoverRow)] : nullptr;
    case SortieHover::ReservedUnit:
        return ReservedEntry(hoverReserved);
    default:
        return nullptr;
    }
}

void AttackTeamList::UpdateHover(f32 x, f32 y) {
    int kind = SortieHover::Nothing, row = -1;
    i16 cx = -1, cy = -1;
    const int res = ReservedAt(x, y);
    if (res >= 0)
        kind = SortieHover::ReservedUnit;
    else if (CellAt(x, y, cx, cy))
        kind = top->formation.FindCellAt(cx, cy) != nullptr ? SortieHover::UnitCell : SortieHover::FreeCell;
    else if ((row = RowAt(x, y)) >= 0)
        kind = SortieHover::ListEntry;
    if (kind == hoverKind && cx == hoverX && cy == hoverY && row == hoverRow && res == hoverReserved) return;
    hoverKind = kind;
    hoverX = cx;
    hoverY = cy;
    hoverRow = row;
    hoverReserved = res;
    // The pad's cursor follows the pointer over the cells and leaves them otherwise.
    pad.cursorX = cx;
    pad.cursorY = cy;
    switch (kind) {
    case SortieHover::UnitCell:
    case SortieHover::FreeCell:
        nn::diag::LogVerbose(0, "kivo: sortie: the pointer is over cell (%d, %d)%s", int(cx), int(cy),
                             kind == SortieHover::FreeCell ? ", a free one" : "");
        break;
    case SortieHover::ListEntry:
        nn::diag::LogVerbose(0, "kivo: sortie: the pointer is over list row %d", row);
        break;
    case SortieHover::ReservedUnit:
        nn::diag::LogVerbose(0, "kivo: sortie: the pointer is over reserved unit %d", res);
        break;
    default:
        break;
    }
    if (kind != SortieHover::Nothing) (void)Framework::PlaySe(101, 0, true, 1.0f);
    Refresh();
}

void AttackTeamList::TouchPress() {
    using namespace SortiePanelState;
    switch (hoverKind) {
    case SortieHover::UnitCell:
    case SortieHover::FreeCell: {
        pressKind = hoverKind;
        pressX = hoverX;
        pressY = hoverY;
        const u8 before = pad.state;
        const i16 hx = pad.heldX, hy = pad.heldY;
        UnitListEntry* held = heldEntry >= 0 ? &g_sortieEntries[heldEntry] : nullptr;
        const int sound = pad.PressCell(View(), hoverX, hoverY, held);
        if (sound != 0) Framework::PlayMenuSe(sound);
        if (before == EntryHeld && sound != 0)
            nn::diag::LogVerbose(0, "kivo: sortie: roster slot %d placed on cell (%d, %d) by the pointer",
                                 int(held->rosterSlot), int(hoverX), int(hoverY));
        else if (before == Held)
            nn::diag::LogVerbose(0, "kivo: sortie: the pointer swaps cells (%d, %d) and (%d, %d)", int(hx), int(hy),
                                 int(hoverX), int(hoverY));
        else if (before == Grid)
            nn::diag::LogVerbose(0, "kivo: sortie: the pointer holds cell (%d, %d)", int(hoverX), int(hoverY));
        if (pad.state != EntryHeld) heldEntry = -1;
        pad.cursorX = hoverX;
        pad.cursorY = hoverY;
        Refresh();
        return;
    }
    case SortieHover::ListEntry: {
        const int at = EntryOfRow(hoverRow);
        if (at < 0) return;
        UnitListEntry& e = g_sortieEntries[at];
        // A placed, unplaceable or talking unit answers as a decide on its row does.
        if (RefusesPlacing(e)) return;
        if (pad.state == Held) {
            // The held cell takes the entry.
            if (SetCellUnit(View(), &e, pad.heldX, pad.heldY)) {
                Framework::PlayMenuSe(2);
                nn::diag::LogVerbose(0, "kivo: sortie: roster slot %d placed on cell (%d, %d) by the pointer",
                                     int(e.rosterSlot), int(pad.heldX), int(pad.heldY));
                pad.state = Grid;
                pad.heldX = pad.heldY = -1;
            }
            Refresh();
            return;
        }
        // The entry is held for a cell, and the picture follows the pointer until the press ends.
        heldEntry = at;
        pad.state = EntryHeld;
        dragEntry = at;
        SortieHeldUnit = e.unit;
        SortieHeldCellX = pad.cursorX;
        SortieHeldCellY = pad.cursorY;
        e.flags |= SortieEntryFlag::Dragged;
        const Framework::MenuInputState& in = *Framework::GetMenuInputState();
        if (dragUnit != nullptr) {
            i16 gx = 0, gy = 0;
            if (const Framework::MenuDrawObject* pic =
                    FindByPaneHash(drawObjects, IdHash(RowUnitFirstId + static_cast<u32>(hoverRow)))) {
                const Framework::MenuDrawObject::Rect r = pic->GetPaneRect(false);
                gx = static_cast<i16>(r.x + r.w / 2 - in.pointer.x);
                gy = static_cast<i16>(r.y + r.h / 2 - in.pointer.y);
            }
            dragUnit->SetDragUnit(&e, gx, gy);
            dragUnit->MoveDragUnitTo(static_cast<int>(in.pointer.x), static_cast<int>(in.pointer.y));
        }
        Framework::PlayMenuSe(52);
        nn::diag::LogVerbose(0, "kivo: sortie: the pointer drags list row %d (roster slot %d)", hoverRow,
                             int(e.rosterSlot));
        Refresh();
        return;
    }
    case SortieHover::ReservedUnit:
        if (const UnitListEntry* e = ReservedEntry(hoverReserved)) {
            Framework::PlayMenuSe(2);
            pad.reservedCursor = static_cast<i8>(hoverReserved);
            pad.state = Grid;
            pad.focusSlot = e->rosterSlot;
            pad.HandOver(ShowStatus);
            ActOnHandOver();
        }
        return;
    default:
        return;
    }
}

void AttackTeamList::TouchActivate() {
    using namespace SortiePanelState;
    const SortiePanelView v = View();
    if (hoverKind == SortieHover::UnitCell) {
        const SortieCell* c = top->formation.FindCellAt(hoverX, hoverY);
        const UnitListEntry* e = c != nullptr ? FindEntryOfSlot(v, c->slot) : nullptr;
        Framework::PlayMenuSe(2);
        pad.state = Grid;
        pad.heldX = pad.heldY = -1;
        if (e != nullptr && (e->flags & SortieEntryFlag::Required) != 0) {
            pad.focusSlot = e->rosterSlot;
            pad.HandOver(ShowStatus);
            ActOnHandOver();
        } else {
            nn::diag::LogVerbose(0, "kivo: sortie: the pointer takes the unit of cell (%d, %d) off the panel",
                                 int(hoverX), int(hoverY));
            (void)SetCellUnit(v, nullptr, hoverX, hoverY);
        }
        hoverKind = SortieHover::Nothing;
    } else if (hoverKind == SortieHover::ListEntry) {
        const int at = EntryOfRow(hoverRow);
        if (at < 0) return;
        UnitListEntry& e = g_sortieEntries[at];
        if ((e.flags & (SortieEntryFlag::Placed | SortieEntryFlag::Unplaceable | SortieEntryFlag::Notice)) != 0) return;
        if (!SetCellUnit(v, &e, -1, -1)) {
            ShowMessage(5102);
            return;
        }
        Framework::PlayMenuSe(2);
        i16 c = -1, r = -1;
        (void)top->formation.FindUnitCell(e.rosterSlot, c, r);
        nn::diag::LogVerbose(0, "kivo: sortie: roster slot %d placed on cell (%d, %d) by the pointer",
                             int(e.rosterSlot), int(c), int(r));
        heldEntry = -1;
        pad.state = Grid;
    } else {
        return;
    }
    Refresh();
}

void AttackTeamList::TouchSecondaryPress(f32 x, f32 y) {
    using namespace SortiePanelState;
    const UnitListEntry* e = HoveredEntry();
    const i32 mask =
        TouchContextMask(hoverKind, pad.state, hoverX == pad.heldX && hoverY == pad.heldY, e != nullptr ? e->flags : 0,
                         hoverKind == SortieHover::ListEntry && EntryOfRow(hoverRow) == heldEntry);
    if (mask == SortieTouchCancelHold) {
        Framework::PlayMenuSe(3);
        pad.state = Grid;
        pad.heldX = pad.heldY = -1;
        heldEntry = -1;
        nn::diag::LogVerbose(0, "kivo: sortie: the pointer lets the held unit go");
        Refresh();
    } else if (mask == SortieTouchLeave) {
        pad.HandOver(Leave);
        ActOnHandOver();
    } else if (mask > 0) {
        if (hoverKind == SortieHover::ReservedUnit) pad.reservedCursor = static_cast<i8>(hoverReserved);
        contextEntry = hoverKind == SortieHover::ListEntry || hoverKind == SortieHover::ReservedUnit
                           ? const_cast<UnitListEntry*>(e)
                           : nullptr;
        contextX = static_cast<i32>(x);
        contextY = static_cast<i32>(y);
        pad.contextMask = static_cast<u32>(mask);
        pad.HandOver(Context);
        OpenContextMenu();
    }
}

void AttackTeamList::StepInputMode() {
    using namespace SortiePanelState;
    const u8 s = pad.state;
    const bool quiet = (state == 11 || state == 20) && s != ShowStatus && s != Comment && s != Filter0 &&
                       s != Filter1 && s != Context && s != Blocked && contextMenu == nullptr &&
                       filterMenu == nullptr && Framework::g_menuSystem.modal.count == 0;
    if (!quiet) {
        modeCheckDelay = 0;
        return;
    }
    if (modeCheckDelay < 3) {
        ++modeCheckDelay;
        return;
    }
    const bool pointer = Framework::GetMenuInputState()->source == Framework::InputSourcePointer;
    if (pointer != (touchMode != 0)) SetTouchMode(pointer);
}

void AttackTeamList::SetTouchMode(bool on) {
    using namespace SortiePanelState;
    touchMode = on ? 1 : 0;
    // The pad or the pointer takes the panel back from the list, the commands or the buttons.
    if (state == 20) state = 11;
    if (pad.state == Inactive) FocusPanel();
    if (pad.state == Buttons && buttons != nullptr) buttons->Unfocus();
    pad.state = Grid;
    heldEntry = -1;
    hoverKind = SortieHover::Nothing;
    hoverX = hoverY = -1;
    hoverRow = hoverReserved = -1;
    if (on) {
        pad.cursorX = pad.cursorY = pad.heldX = pad.heldY = -1;
        const bool released = Framework::ReleaseMenuFocusOwner(nullptr);
        nn::diag::LogVerbose(0, "kivo: sortie: the pointer takes the panel%s",
                             released ? "; the help line is let go" : "");
    } else {
        pad.cursorX = pad.heldX = 0;
        pad.cursorY = pad.heldY = 2;
        nn::diag::LogVerbose(0, "kivo: sortie: the pad takes the panel back on cell (0, 2)");
    }
    Refresh();
}

void AttackTeamList::TakeInput() {
    // The context menu takes the input while it is up.
    if (contextMenu != nullptr || filterMenu != nullptr) return;
    const Framework::MenuInputState& in = *Framework::GetMenuInputState();
    if (in.source == Framework::InputSourcePointer) {
        if (state == 11) TakePointer(in);
        return;
    }
    // The pad's input waits until the panel has left its pointer mode.
    if (touchMode != 0) return;
    if (state == 20) {
        // The list picks the unit for the offered cell.
        if ((in.trigger & Framework::MenuButton::Cancel) != 0) {
            Framework::PlayMenuSe(3);
            state = 11;
            pad.state = SortiePanelState::Grid;
        } else if ((in.trigger & Framework::MenuButton::Decide) != 0) {
            Framework::PlayMenuSe(2);
            PlaceListRow(listCursor);
        } else if ((in.repeat & (Framework::MenuButton::Down | Framework::MenuButton::Up)) != 0) {
            const int step = (in.repeat & Framework::MenuButton::Down) != 0 ? 1 : -1;
            const int n = static_cast<int>(rowCount);
            if (n > 0) listCursor = (listCursor + step + n) % n;
            Framework::PlayMenuSe(1);
        }
        Refresh();
        return;
    }
    if (state != 11) return;
    // The command menu holds the focus.
    if (pad.state == SortiePanelState::Inactive) {
        return;
    }
    if ((in.trigger & (PreviousSetButton | NextSetButton)) != 0) {
        const int step = (in.trigger & NextSetButton) != 0 ? 1 : -1;
        if (pad.state == SortiePanelState::Held) pad.state = SortiePanelState::Grid;
        top->StepFormationSet(step);
        Framework::PlayMenuSe(24);
        Refresh();
        return;
    }
    if ((in.trigger & LevelSyncButton) != 0) {
        const bool before = top->levelSyncOn != 0;
        if (top->ToggleLevelSync() != before) {
            Framework::PlayMenuSe(2);
            ShowButtonLevel();
        } else {
            // Outside the optional mode the toggle is refused with its message.
            ShowMessage(BattleRow().U8(46) == 3 ? 5124 : 5116);
            Framework::PlayMenuSe(4);
        }
        return;
    }
    if (pad.state == SortiePanelState::Buttons && buttons != nullptr) {
        TakeButtonInput(in.trigger, in.repeat);
        Refresh();
        return;
    }
    const u8 before = pad.state;
    const i8 beforeReserved = pad.reservedCursor;
    const int sound = pad.TakeInput(View(), in.trigger, in.repeat);
    if (sound != 0) Framework::PlayMenuSe(sound);
    if (pad.state == SortiePanelState::Reserved &&
        (before != SortiePanelState::Reserved || beforeReserved != pad.reservedCursor))
        LogReservedCursor();
    ActOnHandOver();
    Refresh();
}

void AttackTeamList::ActOnHandOver() {
    using namespace SortiePanelState;
    switch (pad.state) {
    case OfferCell:
        state = 20;
        for (listCursor = 0; listCursor < static_cast<i32>(rowCount); ++listCursor)
            if ((g_sortieEntries[EntryOfRow(listCursor)].flags &
                 (SortieEntryFlag::Placed | SortieEntryFlag::Notice | SortieEntryFlag::Unplaceable)) == 0)
                break;
        if (listCursor >= static_cast<i32>(rowCount)) listCursor = 0;
        pad.state = Inactive;
        break;
    case Start: {
        const int check = CheckPlacedCount(top->formation.PlacedCount(), top->limit);
        Framework::PlayMenuSe(check != 0 ? 4 : 2);
        if (check != 0) {
            ShowMessage(check);
            pad.state = pad.previousState;
            break;
        }
        confirmFor = 8;
        fromPanel = 1;
        confirmAnswer = -1;
        state = 2;
        nn::diag::LogVerbose(1, "kivo: sortie: the start is asked (%u of %u units placed)",
                             top->formation.PlacedCount(), unsigned(top->limit));
        OpenConfirmWindowDefault(2015, ConfirmPriority);
        break;
    }
    case Leave:
        if (BattleRow().U8(SortieBattleColumn::leaveAllowed) == 0) {
            ShowMessage(5043);
            Framework::PlayMenuSe(4);
            pad.state = pad.previousState;
            break;
        }
        confirmFor = 9;
        fromPanel = 1;
        confirmAnswer = -1;
        state = 2;
        OpenConfirmWindowDefault(2014, ConfirmPriority);
        break;
    case ShowStatus:
        // A unit the battle requires: asked to leave, or decided in the reserved row.
        if (const UnitListEntry* e = FindRosterEntry(pad.focusSlot)) ShowStatusFor(e->unit);
        nn::diag::LogVerbose(0, "kivo: sortie: roster slot %d must go out; its status shows", int(pad.focusSlot));
        pad.state = pad.previousState;
        break;
    case Context:
        OpenContextMenu();
        break;
    case LeftGrid:
        FocusCommandMenu();
        break;
    case Organize:
        // The panel's organize button opens the organize screens on the cursor's unit.
        SortieFocusUnit = OrganizeUnit();
        nn::diag::LogVerbose(0, "kivo: sortie: the organize hand-over (this unit: roster slot %d)",
                             SortieFocusUnit != nullptr ? int(SortieFocusUnit->rosterIndex) : -1);
        result = 5;
        state = 10;
        break;
    case Buttons:
        if (buttons == nullptr) {
            pad.state = Grid;
            break;
        }
        buttons->Focus(pad.buttonRow, panel);
        nn::diag::LogVerbose(0, "kivo: sortie: the button window takes the input on button %d", int(buttons->cursor));
        break;
    case Reserved:
        if (top->reservedCount == 0) pad.state = Grid;
        break;
    default:
        break;
    }
}

void AttackTeamList::LogReservedCursor() const {
    const i8 i = pad.reservedCursor;
    const int slot = i >= 0 && i < top->reservedCount ? top->reservedSlots[i] : -1;
    nn::diag::LogVerbose(0, "kivo: sortie: the reserved row takes the input on unit %d (roster slot %d)", int(i), slot);
}

void AttackTeamList::ShowButtonLevel() {
    if (buttons == nullptr) return;
    const int mode = top->levelMode == 0 ? 0 : top->levelMode == 1 ? 3 : top->levelSyncOn != 0 ? 2 : 1;
    buttons->SetLevelMode(mode, top->syncLevel);
}

void AttackTeamList::TakeButtonInput(u32 trigger, u32 repeat) {
    int index = 0;
    const int report = buttons->TakePad(trigger, repeat, index);
    if (report < 0 || panel == nullptr) return;
    // Moving along the buttons changes only the help line: command 3.
    const u32 command = report == 0 ? 0 : report == 1 ? 1 : report == 2 ? 2 : 3;
    if (report == 3) {
        Framework::PlayMenuSe(1);
        nn::diag::LogVerbose(0, "kivo: sortie: the button window's cursor moves to button %d", index);
    }
    (void)panel->Send(Framework::WindowMsgId::Command, command, static_cast<u64>(index));
}

void AttackTeamList::OnPanelCommand(u32 command, u32 argument) {
    nn::diag::LogVerbose(1, "kivo: sortie: the panel takes command %u (%u)", command, argument);
    switch (command) {
    case 0:
        if (buttons != nullptr) buttons->Unfocus();
        pad.state = SortiePanelState::Grid;
        Framework::PlayMenuSe(1);
        nn::diag::LogVerbose(0, "kivo: sortie: the button window gives the input back to the panel");
        break;
    case 1:
        if (buttons != nullptr) buttons->Unfocus();
        pad.state = SortiePanelState::Reserved;
        Framework::PlayMenuSe(1);
        LogReservedCursor();
        break;
    case 2:
        DecideButton(static_cast<int>(argument));
        break;
    case 3:
        // The pointer's own help follows its hover.
        if (touchMode == 0 && argument < 3) AttackTeamButtonWindow::ShowButtonHelp(panel, static_cast<int>(argument));
        break;
    default:
        break;
    }
}

void AttackTeamList::DecideButton(int index) {
    {
        nn::diag::LogVerbose(0, "kivo: sortie: button %d is decided", index);
        if (index == 0 && buttons->levelForced == 0) {
            const bool before = top->levelSyncOn != 0;
            Framework::PlayMenuSe(top->ToggleLevelSync() != before ? 2 : 4);
            ShowButtonLevel();
        } else if (index == 1 || index == 2) {
            Framework::PlayMenuSe(2);
            OpenFilterMenu(index == 1 ? 0 : 1);
        } else {
            // A forced level sync refuses the toggle.
            Framework::PlayMenuSe(4);
        }
    }
}

void AttackTeamList::RebuildRows() {
    rowCount = 0;
    for (u32 i = 0; i < top->unitCount && rowCount < ListRows; ++i)
        if ((g_sortieEntries[i].flags & SortieEntryFlag::Filtered) == 0) rowEntries[rowCount++] = static_cast<u8>(i);
}

void AttackTeamList::OpenFilterMenu(int mode) {
    if ((mode == 0 ? filter.classCount : filter.elementCount) == 0) return;
    filterMode = mode;
    if (filterMenu == nullptr) {
        filterMenu = MakeWindow<AttackTeamFilterSubMenu>();
        if (filterMenu == nullptr) return;
    }
    filterMenu->onClosed = [this] {
        Framework::RemoveModalWindow(Framework::g_menuSystem.modal, filterMenu);
        const i32 chosen = filterMenu->chosen;
        filterMenu = nullptr;
        OnFilterClosed(chosen);
    };
    // Beside its button, opening to its left.
    i32 x = 1400, y = 700;
    if (buttons != nullptr)
        if (const Framework::MenuDrawObject* b = buttons->Pane(ButtonFirstId + (mode == 0 ? 1 : 2))) {
            const Framework::MenuDrawObject::Rect r = b->GetPaneRect(false);
            x = static_cast<i32>(r.x) - 420;
            y = static_cast<i32>(r.y) - 200;
        }
    Framework::PushModalWindow(Framework::g_menuSystem.modal, filterMenu);
    const bool opened = mode == 0 ? filterMenu->OpenForClasses(filter.classes, filter.classCount, x, y)
                                  : filterMenu->OpenForElements(filter.elements, filter.elementCount, x, y);
    if (!opened) {
        Framework::RemoveModalWindow(Framework::g_menuSystem.modal, filterMenu);
        return;
    }
    pad.state = mode == 0 ? SortiePanelState::Filter0 : SortiePanelState::Filter1;
    nn::diag::LogVerbose(0, "kivo: sortie: the %s filter opens with %d items", mode == 0 ? "class" : "element",
                         filterMenu->itemCount);
}

void AttackTeamList::OnFilterClosed(i32 chosen) {
    if (chosen != -2) {
        // Each filter keeps the other's choice.
        if (filterMode == 0) {
            filter.classIndex = -1;
            for (u32 i = 0; i < filter.classCount; ++i)
                if (chosen >= 0 && filter.classes[i] == static_cast<u32>(chosen))
                    filter.classIndex = static_cast<i32>(i + 1);
        } else {
            filter.elementIndex = -1;
            for (u32 i = 0; i < filter.elementCount; ++i)
                if (chosen >= 0 && filter.elements[i] == static_cast<u32>(chosen))
                    filter.elementIndex = static_cast<i32>(i + 1);
        }
        const u32 shown = filter.Apply(g_sortieEntries, top->unitCount);
        RebuildRows();
        listCursor = 0;
        nn::diag::LogVerbose(0, "kivo: sortie: the %s filter chose %d: %u of %u units listed",
                             filterMode == 0 ? "class" : "element", int(chosen), shown, unsigned(top->unitCount));
    }
    // Back on the button that opened it.
    pad.state = SortiePanelState::Buttons;
    if (buttons != nullptr) buttons->Focus(filterMode == 0 ? 1 : 2, panel);
    Refresh();
}

void AttackTeamList::OpenContextMenu() {
    if (contextMenu == nullptr) {
        contextMenu = MakeWindow<AttackTeamContextMenu>();
        if (contextMenu == nullptr) {
            pad.state = pad.previousState;
            return;
        }
    }
    contextMenu->onClosed = [this] {
        Framework::RemoveModalWindow(Framework::g_menuSystem.modal, contextMenu);
        const i16 chosen = contextMenu->chosen;
        contextMenu = nullptr;
        OnContextClosed(chosen);
    };
    i32 x = 960, y = 540;
    const int at = pad.reservedCursor;
    if (contextX >= 0) {
        // The pointer's context menu opens where it was pressed.
        x = contextX;
        y = contextY;
        contextX = contextY = -1;
    } else if (pad.previousState == SortiePanelState::Reserved && at >= 0 && static_cast<u32>(at) < ReservedRowSize &&
               reserved[at] != nullptr) {
        // Below the reserved unit.
        x = reserved[at]->atX;
        y = reserved[at]->atY + 100;
    } else if (panel != nullptr)
        if (const Framework::MenuDrawObject* cell = FindByPaneHash(
                panel->drawObjects, IdHash(CellBaseFirstId + pad.cursorY * SortieColumns + pad.cursorX))) {
            const Framework::MenuDrawObject::Rect r = cell->GetPaneRect(false);
            x = static_cast<i32>(r.x + r.w);
            y = static_cast<i32>(r.y);
        }
    Framework::PushModalWindow(Framework::g_menuSystem.modal, contextMenu);
    if (!contextMenu->OpenForMask(pad.contextMask, x, y)) {
        Framework::RemoveModalWindow(Framework::g_menuSystem.modal, contextMenu);
        pad.state = pad.previousState;
        return;
    }
    nn::diag::LogVerbose(0, "kivo: sortie: the context menu opens with mask 0x%X (%d items)", unsigned(pad.contextMask),
                         contextMenu->itemCount);
}

void AttackTeamList::OpenCommandContext(u16 command) {
    static constexpr u16 SystemItems[2] = {33, 568}, SlotMarkItems[2] = {567, 566};
    auto* menu = MakeWindow<AttackTeamContextMenu>();
    if (menu == nullptr) return;
    menu->onClosed = [this, menu] {
        Framework::RemoveModalWindow(Framework::g_menuSystem.modal, menu);
        OnCommandContextClosed(menu->chosen);
    };
    i32 x = 960, y = 540;
    if (commandMenu != nullptr)
        if (const Framework::MenuDrawObject* row =
                commandMenu->RowObject(commandMenu->cursorRow, MenuCommand::RowButtonHash)) {
            const Framework::MenuDrawObject::Rect r = row->GetPaneRect(false);
            x = static_cast<i32>(r.x + r.w);
            y = static_cast<i32>(r.y);
        }
    if (commandMenu != nullptr) Framework::PopMenuFocus(Framework::CurrentFocusStack(), commandMenu);
    Framework::PushModalWindow(Framework::g_menuSystem.modal, menu);
    if (!menu->OpenForItems(command == 416 ? SystemItems : SlotMarkItems, 2, x, y)) {
        Framework::RemoveModalWindow(Framework::g_menuSystem.modal, menu);
        FocusCommandMenu();
        return;
    }
    state = 9;
    nn::diag::LogVerbose(0, "kivo: sortie: the context menu of command %u opens with %d items", unsigned(command),
                         menu->itemCount);
}

void AttackTeamList::OnCommandContextClosed(i16 chosen) {
    nn::diag::LogVerbose(0, "kivo: sortie: the command's context menu chose %d", int(chosen));
    state = 11;
    switch (chosen) {
    case 33: {
        // The item window, as the map shows it: without an obtained-item record.
        SetMenuBlockBit(3, 15);
        state = 13;
        static const DropItemMenuData none{};
        DropItemMenu::ShowList(none);
        nn::diag::LogVerbose(0, "kivo: sortie: the item window opens");
        return;
    }
    case 566:
        ResetSlotMarks(g_army);
        nn::diag::LogVerbose(0, "kivo: sortie: the slot marks are reset");
        break;
    case 567:
        RestoreSlotMarks(g_army);
        nn::diag::LogVerbose(0, "kivo: sortie: the slot marks are restored");
        break;
    case 568:
        fromPanel = 0;
        AskConfirm(28, 2098);
        return;
    default:
        break;
    }
    FocusCommandMenu();
}

void AttackTeamList::OnContextClosed(i16 chosen) {
    using namespace SortiePanelState;
    pad.state = pad.previousState;
    nn::diag::LogVerbose(0, "kivo: sortie: the context menu chose %d", int(chosen));
    const SortiePanelView v = View();
    switch (chosen) {
    case 0: // pick up: the cell press, or a list entry held for a cell
        if (contextEntry != nullptr && pad.state == Grid) {
            heldEntry = static_cast<i32>(contextEntry - g_sortieEntries);
            pad.state = EntryHeld;
        } else if (pad.state == Grid) {
            pad.heldX = pad.cursorX;
            pad.heldY = pad.cursorY;
            pad.state = Held;
        }
        break;
    case 1: // cancel the hold
        pad.heldX = pad.heldY = -1;
        heldEntry = -1;
        pad.state = Grid;
        break;
    case 2: // remove, unless the unit must go out
        if (const SortieCell* c = top->formation.FindCellAt(pad.cursorX, pad.cursorY)) {
            const UnitListEntry* e = FindEntryOfSlot(v, c->slot);
            if (e != nullptr && (e->flags & SortieEntryFlag::Required) != 0)
                nn::diag::LogVerbose(0, "kivo: sortie: roster slot %d must go out; it stays", int(c->slot));
            else
                (void)SetCellUnit(v, nullptr, pad.cursorX, pad.cursorY);
        }
        pad.state = Grid;
        break;
    case 3:
        // The organize screens open on the unit of the cursor's cell or reserved place.
        SortieFocusUnit = contextEntry != nullptr ? contextEntry->unit : OrganizeUnit();
        nn::diag::LogVerbose(0, "kivo: sortie: the organize hand-over (this unit: roster slot %d)",
                             SortieFocusUnit != nullptr ? int(SortieFocusUnit->rosterIndex) : -1);
        result = 5;
        state = 10;
        break;
    case 4:
        nn::diag::LogVerbose(0, "kivo: sortie: the organize hand-over (the army)");
        result = 5;
        state = 10;
        break;
    default:
        break;
    }
    contextEntry = nullptr;
    Framework::PushMenuFocus(Framework::CurrentFocusStack(), this);
    Refresh();
}

u64 AttackTeamList::Procedure(const Framework::WindowMsg& msg) {
    switch (msg.id) {
    case Framework::WindowMsgId::Create:
        if (!LoadLayout(SortieLayoutId, ListPart))
            nn::diag::LogVerbose(0, "kivo: no layout %s (part %d); the sortie list shows no rows", SortieLayout,
                                 ListPart);
        SetPriority(ListPriority);
        SetOpenAnimName("");
        SetCloseAnimName("");
        if (Framework::MenuLayerRoot* root = Framework::GetMenuRootWindow(0))
            Framework::MenuWindow::AddChild(root->root, this);
        break;
    case Framework::WindowMsgId::Update:
        if (top != nullptr) StepRowSprites(g_sortieEntries, static_cast<int>(top->unitCount));
        // A drag ends on the release wherever the input went.
        if (dragEntry >= 0 && state == 11) TakePointer(*Framework::GetMenuInputState());
        if (result == 1) StepInputMode();
        if (state == 17 && MenuBtMerits::IsClosed()) {
            ClearMenuBlockBit(3, 15);
            state = 11;
            nn::diag::LogVerbose(1, "kivo: sortie: the battle information is closed; the panel takes the input");
            FocusPanel();
            // The press that closed the card does not reach the panel.
            inputQuiet = 1;
        }
        if (state == 1 && MenuBtMerits::IsClosed()) {
            ClearMenuBlockBit(3, 15);
            state = 11;
            nn::diag::LogVerbose(0, "kivo: sortie: the battle information is closed");
            FocusCommandMenu();
        }
        if (state == 13 && DropItemMenu::IsDone() != 0) {
            ClearMenuBlockBit(3, 15);
            state = 11;
            nn::diag::LogVerbose(0, "kivo: sortie: the item window is closed");
            FocusCommandMenu();
        }
        if (state == 2) {
            switch (GetConfirmWindowState()) {
            case MenuConfirmWindow::Finished:
                confirmAnswer = GetConfirmWindowCursor();
                CloseConfirmWindow();
                break;
            case MenuConfirmWindow::Closed:
                nn::diag::LogVerbose(1, "kivo: sortie: confirm %d answered %d", ConfirmMessageOf(confirmFor),
                                     int(confirmAnswer));
                if (confirmAnswer == 0 && confirmFor == 18) {
                    const u32 removed = RemoveAllRemovable();
                    nn::diag::LogVerbose(0, "kivo: sortie: every removable unit leaves the panel (%u removed)",
                                         removed);
                    state = 11;
                    Refresh();
                    FocusCommandMenu();
                } else if (confirmAnswer == 0) {
                    result = confirmFor == 8 ? 3 : confirmFor == 17 ? 7 : confirmFor == 28 ? 8 : 4;
                    state = 10;
                } else if (fromPanel != 0) {
                    state = 11;
                    pad.state = pad.previousState;
                } else {
                    state = 11;
                    FocusCommandMenu();
                }
                break;
            default:
                break;
            }
        }
        break;
    case Framework::WindowMsgId::Input:
        if (inputQuiet != 0) {
            inputQuiet = 0;
            break;
        }
        if (result == 1) TakeInput();
        break;
    case CommandEventMsg:
        return result == 1 && state == 11 ? OnCommandEvent(static_cast<u32>(msg.param1)) : 0;
    case Framework::WindowMsgId::CloseStarted:
    case Framework::WindowMsgId::Destroy:
        CloseCommandMenu();
        if (dragUnit != nullptr) Framework::MenuWindow::Close(dragUnit);
        dragUnit = nullptr;
        if (buttons != nullptr) Framework::MenuWindow::Close(buttons);
        buttons = nullptr;
        if (setButtons != nullptr) Framework::MenuWindow::Close(setButtons);
        setButtons = nullptr;
        for (AttackTeamReservedUnit*& w : reserved) {
            if (w != nullptr) Framework::MenuWindow::Close(w);
            w = nullptr;
        }
        if (filterMenu != nullptr) {
            Framework::RemoveModalWindow(Framework::g_menuSystem.modal, filterMenu);
            filterMenu->onClosed = nullptr;
            Framework::MenuWindow::Close(filterMenu);
        }
        filterMenu = nullptr;
        break;
    default:
        break;
    }
    return 0;
}

void AttackTeamList::CreateCommandMenu() {
    if (commandMenu != nullptr) {
        return;
    }
    const DataRow row = BattleRow();
    commandCount = BuildSortieCommandIds(row.U8(SortieBattleColumn::secondStart) != 0,
                                         GetVariable(GameFlagWorkStore(), SlotMarkCommandFlag) != 0,
                                         row.U8(SortieBattleColumn::leaveAllowed) != 0, commandIds);
    // The closing item ends the ids; the menu shows the commands before it.
    const int shown = commandCount - 1;
    for (int i = 0; i < shown; ++i) {
        Framework::ContextMenuInfo& item = commandInfos[i];
        item.Clear();
        Framework::SetContextMenuInfoFromCommand(item, commandIds[i]);
        MenuCommandRow r;
        if (GetMenuCommandRow(commandIds[i], r)) {
            item.SetIconName(GetIconPartsName(r.iconRow));
        }
        item.value = static_cast<u16>(i);
        item.enabled = 1;
    }
    commandOpen = MenuCommandOpenInfo{};
    commandOpen.styleFlags = MenuCommand::DefaultStyle;
    commandOpen.owner = this;
    commandOpen.rows = commandInfos;
    commandOpen.rowCount = static_cast<u16>(shown);
    commandOpen.displayedRows = static_cast<u16>(shown);
    commandMenu = CreateMenuCommand(nullptr, this);
    if (commandMenu == nullptr) {
        return;
    }
    if (Framework::MenuLayerRoot* root = Framework::GetMenuRootWindow(0)) {
        Framework::MenuWindow::AddChild(root->root, commandMenu);
    }
    commandMenu->SetPriority(CommandPriority);
    commandMenu->flags |= Framework::MenuWindowFlags::AcceptsInput;
    commandMenu->OpenWithParam(commandOpen, false);
    char line[160];
    int at = std::snprintf(line, sizeof line, "kivo: sortie: the command menu holds %d items:", commandCount);
    for (int i = 0; i < commandCount && at < static_cast<int>(sizeof line) - 8; ++i) {
        at += std::snprintf(line + at, sizeof line - at, " %u", unsigned(commandIds[i]));
    }
    nn::diag::LogVerbose(1, "%s", line);
}

void AttackTeamList::CloseCommandMenu() {
    MenuCommand* m = commandMenu;
    commandMenu = nullptr;
    if (m == nullptr) {
        return;
    }
    Framework::PopMenuFocus(Framework::CurrentFocusStack(), m);
    if (m->live != 0) {
        m->CloseCommand(-1, true, true);
    }
    m->ownerWindow = nullptr;
    m->ForgetRows();
    (void)Framework::MenuWindow::Close(m);
}

void AttackTeamList::FocusCommandMenu() {
    if (commandMenu == nullptr || commandMenu->live == 0) {
        pad.state = SortiePanelState::Grid;
        return;
    }
    Framework::PlayMenuSe(SeCommandFocus);
    pad.state = SortiePanelState::Inactive;
    Framework::PopMenuFocus(Framework::CurrentFocusStack(), this);
    Framework::PushMenuFocus(Framework::CurrentFocusStack(), commandMenu);
    commandMenu->UpdateCursorHighlight();
    nn::diag::LogVerbose(0, "kivo: sortie: the command menu takes the focus");
}

void AttackTeamList::FocusPanel() {
    pad.state = SortiePanelState::Grid;
    if (commandMenu != nullptr) {
        Framework::PopMenuFocus(Framework::CurrentFocusStack(), commandMenu);
    }
    Framework::PushMenuFocus(Framework::CurrentFocusStack(), this);
    if (commandMenu != nullptr) {
        commandMenu->UpdateCursorHighlight();
    }
    Refresh();
}

u64 AttackTeamList::OnCommandEvent(u32 code) {
    switch (code) {
    case CommandCode::Decide: {
        const int row = commandMenu != nullptr ? commandMenu->cursorRow : -1;
        if (row < 0 || row >= commandCount - 1) {
            return DecideRefuse;
        }
        return OnCommand(commandIds[row]);
    }
    case CommandCode::Cancel:
    case CommandCode::Button6Alt:
        Framework::PlayMenuSe(SeBackToPanel);
        FocusPanel();
        if (commandMenu != nullptr) {
            commandMenu->PlayStoredAnimOnce();
        }
        nn::diag::LogVerbose(0, "kivo: sortie: the panel takes the focus back from the command menu");
        return 1;
    default:
        return 0;
    }
}

void AttackTeamList::AskConfirm(u8 kind, int message) {
    confirmFor = kind;
    fromPanel = 0;
    confirmAnswer = -1;
    state = 2;
    if (commandMenu != nullptr) {
        Framework::PopMenuFocus(Framework::CurrentFocusStack(), commandMenu);
    }
    OpenConfirmWindowDefault(message, ConfirmPriority);
}

u64 AttackTeamList::OnCommand(u16 id) {
    nn::diag::LogVerbose(0, "kivo: sortie: command %u chosen", unsigned(id));
    switch (id) {
    case 116: {
        const int check = CheckPlacedCount(top->formation.PlacedCount(), top->limit);
        if (check != 0) {
            ShowMessage(check);
            Framework::PlayMenuSe(4);
            return DecideRefuse;
        }
        nn::diag::LogVerbose(1, "kivo: sortie: the start is asked (%u of %u units placed)",
                             top->formation.PlacedCount(), unsigned(top->limit));
        AskConfirm(8, 2015);
        return DecideKeep;
    }
    case 117:
        AskConfirm(17, 2072);
        return DecideKeep;
    case 118:
        AskConfirm(18, 2074);
        return DecideKeep;
    case 429:
        AskConfirm(9, 2014);
        return DecideKeep;
    case 114:
        // The battle information of the sortie's battle, as a card the player closes.
        if (commandMenu != nullptr) Framework::PopMenuFocus(Framework::CurrentFocusStack(), commandMenu);
        SetMenuBlockBit(3, 15);
        state = 1;
        (void)Framework::ReleaseMenuFocusOwner(nullptr);
        MenuBtMerits::ShowStageObjective(MenuBtMerits::ModeDialog, SortieBattleIndex,
                                         MenuBtMerits::DefaultPriorityOffset);
        nn::diag::LogVerbose(0, "kivo: sortie: the battle information opens for battle %u",
                             unsigned(SortieBattleIndex));
        return DecideKeep;
    case 416:
    case 565:
        OpenCommandContext(id);
        return DecideKeep;
    case 115:
        // The screen's owner takes the army to the organize screen and brings it back here.
        if (commandMenu != nullptr) Framework::PopMenuFocus(Framework::CurrentFocusStack(), commandMenu);
        result = 5;
        state = 10;
        return DecideKeep;
    default:
        // Any other id has no window here.
        nn::diag::LogVerbose(0, "kivo: sortie: command %u has no window to open", unsigned(id));
        Framework::PlayMenuSe(4);
        return DecideRefuse;
    }
}

u32 AttackTeamList::RemoveAllRemovable() {
    const SortiePanelView v = View();
    u32 removed = 0;
    for (const SortieCell& c : top->formation.cells) {
        if (c.slot < 0) {
            continue;
        }
        const UnitListEntry* e = FindEntryOfSlot(v, c.slot);
        if (e != nullptr && (e->flags & SortieEntryFlag::Required) != 0) {
            continue;
        }
        const i16 column = c.column, row = c.row;
        if (SetCellUnit(v, nullptr, column, row)) {
            ++removed;
        }
    }
    return removed;
}

// ---- The top window ----

bool AttackTeamTop::ToggleLevelSync() {
    if (levelMode != 2) return levelSyncOn != 0;
    levelSyncOn = levelSyncOn != 0 ? 0 : 1;
    RefreshLevelSync();
    u32 held = 0;
    for (const ARMY_UNIT_SLOT& m : g_army.roster)
        held += m.inUse != 0 && m.param.levelSync != 0 && m.param.levelBonus < 0 ? 1 : 0;
    nn::diag::LogVerbose(0, "kivo: sortie: level sync %s (level %u): %u units held below their own level",
                         levelSyncOn != 0 ? "on" : "off", unsigned(syncLevel), held);
    return levelSyncOn != 0;
}

void AttackTeamTop::RefreshLevelSync() {
    if (levelSyncOn != 0)
        ApplyLevelSync(g_army, static_cast<i32>(syncLevel));
    else
        RestoreOwnLevels(g_army);
}

void AttackTeamTop::StepFormationSet(int step) {
    const int set = Application::StepFormationSet(formation.formationSet, step);
    formation.SelectFormationSet(GetProgressRecord().work, set, g_sortieEntries, unitCount,
                                 BattleRow().U8(SortieBattleColumn::forcedUnit) != 0);
    for (u32 i = 0; i < unitCount; ++i) {
        i16 c, r;
        UnitListEntry& e = g_sortieEntries[i];
        if (formation.FindUnitCell(e.rosterSlot, c, r))
            e.flags |= SortieEntryFlag::Placed;
        else
            e.flags &= ~SortieEntryFlag::Placed;
    }
    LogFormation(step > 0 ? "next formation set" : "previous formation set", formation);
}

void AttackTeamTop::OnCreate() {
    SortieFocusUnit = nullptr;
    formation.formationLoaded = 1;
    returnedFromOrganize = commitPending = 0;
    const DataRow row = BattleRow();
    syncLevel = row.U8(GetVariable(GameFlagWorkStore(), 724) == 2 ? SortieBattleColumn::syncLevelAlt
                                                                  : SortieBattleColumn::syncLevel);
    // The level mode's table is not given: a battle with a sync level lets the player choose.
    levelMode = syncLevel != 0 ? 2 : 0;
    levelSyncOn = levelMode == 2 ? g_levelSyncChoice : levelMode == 1 ? 1 : 0;
    formation.formationSet = 0;
    for (UnitListEntry& e : g_sortieEntries) {
        e.unit = nullptr;
        e.index = 255;
        e.rosterSlot = -1;
        e.flags = 0;
    }
    formation.ResetCells();
    SetPriority(TopPriority);
    state = subState = 0;
    RefreshLevelSync();
}

void AttackTeamTop::OnOpen() {
    const DataRow row = BattleRow();
    SetUnitListMode(0);
    unitCount = static_cast<u8>(BuildArmyUnitList(g_sortieEntries));
    for (u32 i = 0; i < unitCount; ++i) {
        UnitListEntry& e = g_sortieEntries[i];
        e.flags &= ~(SortieEntryFlag::Required | SortieEntryFlag::Unplaceable | SortieEntryFlag::Placed |
                     SortieEntryFlag::Notice);
        if (e.unit == nullptr) continue;
        if (e.unit->pool0 == 0 && e.motion == DownMotion) e.flags |= SortieEntryFlag::Unplaceable;
        // A unit with its notice flag says its comment instead of going out.
        if ((e.unit->variantFlags & 0x20) != 0) e.flags |= SortieEntryFlag::Notice;
        if (mode == 0 && IsSortieRequiredUnit(row, GetUnitId(*e.unit)) && row.U8(SortieBattleColumn::forcedUnit) != 0)
            e.flags |= SortieEntryFlag::Required;
    }
    // Required units of a battle that does not fix them on the panel wait in the reserved row.
    reservedCount = 0;
    if (mode == 0 && row.U8(SortieBattleColumn::forcedUnit) == 0) {
        u32 kept = unitCount;
        reservedCount = TakeReservedUnits(row, g_sortieEntries, kept, reservedSlots);
        unitCount = static_cast<u8>(kept);
        if (reservedCount != 0)
            nn::diag::LogVerbose(0, "kivo: sortie: %u required units wait in the reserved row",
                                 unsigned(reservedCount));
    }
    GAME_PROGRESS_WORK& work = GetProgressRecord().work;
    const u32 dropped = SanitizeFormationSets(work);
    if (dropped != 0) nn::diag::LogVerbose(0, "kivo: sortie: %u saved cells off the panel are empty", dropped);
    formation.OpenCurrentSet(work, g_sortieEntries, unitCount, row.U8(SortieBattleColumn::forcedUnit) != 0);
    limit = GetSortieUnitLimit(row, FlagStoreU16(DifficultyAt));
    if (background == nullptr) {
        background = MakeWindow<AttackTeamBG>();
        if (background != nullptr)
            if (Framework::MenuLayerRoot* root = Framework::GetMenuRootWindow(0))
                Framework::MenuWindow::AddChild(root->root, background);
    }
    if (list == nullptr) list = MakeWindow<AttackTeamList>();
    if (list != nullptr) list->Attach(this);
    StartScreenFade(0, 12, 1);
    StartScreenFade(0, 12, 0);
    nn::diag::LogVerbose(1, "kivo: sortie: the screen opens for battle %u with %u units, limit %u, level mode %u",
                         unsigned(SortieBattleIndex), unsigned(unitCount), unsigned(limit), unsigned(levelMode));
    std::string names;
    for (u32 i = 0; i < unitCount && i < UnitListEntries; ++i) {
        char name[64];
        names += (i == 0 ? "" : ", ") + std::string(UnitName(g_sortieEntries[i], name, sizeof name));
    }
    nn::diag::LogVerbose(1, "kivo: sortie: the list names %s", names.c_str());
    LogFormation("the working formation", formation);
    returnedFromOrganize = 0;
}

void AttackTeamTop::TakeListResult(u8 result) {
    switch (result) {
    case 3:
    case 7: {
        commitPending = 0;
        CommitSortie(formation, GetProgressRecord().work, g_army, limit);
        g_sortieCommitted = 1;
        g_levelSyncChoice = levelSyncOn;
        char line[256];
        int at =
            std::snprintf(line, sizeof line, "kivo: sortie: committed (limit %u):", unsigned(g_sortieRecord.limit));
        for (u32 i = 0; i < SortieUnits; ++i) {
            const SORTIE_UNIT& u = g_sortieRecord.units[i];
            if (u.inUse != 0 && at < static_cast<int>(sizeof line) - 32)
                at += std::snprintf(line + at, sizeof line - at, " %u=slot %d order %u cell (%d,%d)", i,
                                    int(u.rosterSlot), unsigned(u.order), int(SortiePlacementOrder[i].column),
                                    int(SortiePlacementOrder[i].row));
        }
        nn::diag::LogVerbose(1, "%s", line);
        // The team's characters are marked present in the battle.
        if (result == 3) {
            u32 marked = 0;
            for (const SortieCell& c : formation.cells)
                if (c.slot >= 0 && static_cast<u32>(c.slot) < ArmyRosterSlots && g_army.roster[c.slot].inUse != 0) {
                    SetCharacterFlag(GameFlagWorkStore(), &g_army.roster[c.slot].param, true);
                    ++marked;
                }
            nn::diag::LogVerbose(1, "kivo: sortie: %u units marked for the battle", marked);
        }
        // The second start command reads ahead only the map's files and the battle's data.
        PrefetchBattleData(result == 3 && mode == 0);
        action = result;
        (void)Framework::ReleaseMenuFocusOwner(nullptr);
        // The background stays for the map name window.
        if (list != nullptr && list->status != nullptr) Framework::MenuWindow::Close(list->status);
        Framework::MenuWindow::Close(list);
        Framework::MenuWindow::Close(list != nullptr ? list->panel : nullptr);
        timer = 36;
        state = 5;
        subState = 1;
        break;
    }
    case 4: {
        RestoreOwnLevels(g_army);
        u32 held = 0;
        for (const ARMY_UNIT_SLOT& m : g_army.roster)
            held += m.inUse != 0 && m.param.levelBonus < 0 ? 1 : 0;
        nn::diag::LogVerbose(0, "kivo: sortie: the team stays home; own levels back (%u units held)", held);
        action = 4;
        commitPending = 1;
        Framework::StopStream(MusicChannel, MusicFadeMs);
        StartScreenFade(1, 12, 0);
        if (list != nullptr && list->status != nullptr) Framework::MenuWindow::Close(list->status);
        Framework::MenuWindow::Close(list);
        Framework::MenuWindow::Close(list != nullptr ? list->panel : nullptr);
        Framework::MenuWindow::Close(background);
        SortieExitCode = 0;
        state = 2;
        timer = 4;
        break;
    }
    case 8: {
        // Leaving through the system items: the screen fades and goes with its windows.
        action = 8;
        commitPending = 0;
        // Whoever shows a help line lets it go with the screen.
        (void)Framework::ReleaseMenuFocusOwner(nullptr);
        StartScreenFade(1, 12, 1);
        Framework::StopStream(MusicChannel, MusicFadeMs);
        SortieExitCode = 3;
        state = 2;
        timer = 4;
        nn::diag::LogVerbose(0, "kivo: sortie: the screen is left through the system items");
        break;
    }
    case 5: {
        action = 5;
        commitPending = 1;
        StartScreenFade(1, 12, 0);
        DropOwnedWindows();
        SortieExitCode = 0;
        state = 2;
        timer = 4;
        nn::diag::LogVerbose(0, "kivo: sortie: the screen makes way for the organize screen");
        break;
    }
    default:
        break;
    }
}

void AttackTeamTop::DropOwnedWindows() {
    if (list != nullptr) {
        list->CloseCommandMenu();
        Framework::PopMenuFocus(Framework::CurrentFocusStack(), list);
        Framework::RemoveInputWindow(list);
        if (list->status != nullptr) Framework::MenuWindow::Close(list->status);
        Framework::MenuWindow::Close(list->panel);
        Framework::MenuWindow::Close(list->dragUnit);
        Framework::MenuWindow::Close(list->buttons);
        Framework::MenuWindow::Close(list->setButtons);
        list->buttons = nullptr;
        list->setButtons = nullptr;
        list->status = nullptr;
        list->panel = nullptr;
        list->dragUnit = nullptr;
        Framework::MenuWindow::Close(list);
    }
    Framework::MenuWindow::Close(background);
    list = nullptr;
    background = nullptr;
}

void AttackTeamTop::Step() {
    switch (state) {
    case 0:
        if (list != nullptr && list->result >= 3) {
            const u8 r = list->result;
            list->result = 0;
            TakeListResult(r);
        }
        break;
    case 2:
        // Closed: the working formation is written back once the map picture is not loading.
        if (--timer > 0 || SortieMapTextureState == 1) break;
        if (commitPending != 0) {
            CommitSortie(formation, GetProgressRecord().work, g_army, limit);
            commitPending = 0;
        }
        if (action == 5) {
            // The organize screen works over the screen's own unit list, the required units
            // (kept behind the listed ones) with it.
            state = 4;
            if (SortieFocusUnit != nullptr) OrganizeLastUnit = SortieFocusUnit;
            if (OpenOrganizeForSortie(SortieFocusUnit != nullptr ? 10 : 0, g_sortieEntries,
                                      static_cast<unsigned>(unitCount + reservedCount)) == nullptr) {
                nn::diag::LogVerbose(0, "kivo: sortie: the organize screen did not open");
            }
            break;
        }
        state = 3;
        break;
    case 4:
        if (!IsOrganizeClosed()) break;
        returnedFromOrganize = 1;
        state = 0;
        nn::diag::LogVerbose(0, "kivo: sortie: the organize screen has closed: the screen opens again");
        OnOpen();
        SortieFocusUnit = nullptr;
        break;
    case 3:
        // The music fades out before the screen goes.
        if (action != 7 && Framework::GetStreamState(MusicChannel) != 0) break;
        if (action == 8) DropOwnedWindows();
        state = 7;
        Framework::MenuWindow::Close(this);
        break;
    case 5:
        if (subState == 1) {
            if (--timer > 0) break;
            // Without the picture there is no map name window; the screen still closes.
            if (SortieMapTextureState == 2) {
                Framework::PlayMenuSe(104);
                nn::diag::LogVerbose(0, "kivo: sortie: the map name window opens with the map picture");
                ShowMapPicture(background, true);
                timer = 96;
            } else {
                timer = 0;
            }
            subState = 2;
        } else if (subState == 2) {
            // The music fades as the map name window closes.
            if (timer == 32 && action != 7) Framework::StopStream(MusicChannel, MusicFadeMs);
            if (--timer > 0) break;
            if (action != 7) Framework::StopStream(MusicChannel, MusicFadeMs);
            ShowMapPicture(background, false);
            Framework::MenuWindow::Close(background);
            StartScreenFade(1, 72, 0);
            subState = 3;
        } else if (subState == 3) {
            if (IsFadeSlotFinished(0) == 0) break;
            SortieExitCode = action == 7 ? 2 : 1;
            state = 3;
        }
        break;
    default:
        break;
    }
}

u64 AttackTeamTop::Procedure(const Framework::WindowMsg& msg) {
    switch (msg.id) {
    case Framework::WindowMsgId::Create:
        OnCreate();
        break;
    case Framework::WindowMsgId::Destroy:
        // The list is a child: the tree destroyed it before this message, and its own
        // deletion let go of its focus and input entries.
        list = nullptr;
        break;
    case Framework::WindowMsgId::OpenStarted:
        OnOpen();
        break;
    case Framework::WindowMsgId::Update:
        Step();
        break;
    default:
        break;
    }
    return 0;
}

AttackTeamTop::~AttackTeamTop() {
    SetMenuActiveBit(1, false);
    FreeMapTexture();
    if (SortieTopInstance == this) SortieTopInstance = nullptr;
    if (list != nullptr) {
        Framework::PopMenuFocus(Framework::CurrentFocusStack(), list);
        Framework::RemoveInputWindow(list);
    }
    nn::diag::LogVerbose(1, "kivo: sortie: the screen is gone with exit code %u", unsigned(SortieExitCode));
    if (sceneOwned != 0) {
        PostSortieSceneRequests(SortieExitCode);
        return;
    }
    switch (SortieExitCode) {
    case 0:
        PostNextMenuRequest(2);
        break;
    case 2:
        PostNextMenuRequest(1);
        break;
    case 3:
        PostNextMenuRequest(3);
        // The story stage's console activity ends with the preparations.
        EndCurrentActivity();
        break;
    default:
        break;
    }
}

// The next menus as scene kinds: a leave drops the stage queued under the screen and goes back
// to the map, the second start queues the stage, the system items' quit the title; then the
// top queued scene runs (for a battle, the stage the map queued).
void PostSortieSceneRequests(u8 exitCode) {
    const auto post = [](i32 kind) {
        if (i32* data = PushDeferredCall(SetGameStateDeferred, -1)) data[0] = kind;
        nn::diag::LogVerbose(0, "kivo: sortie: next menu %d requested", int(kind));
    };
    switch (exitCode) {
    case 0:
        // No stage follows: its id and the flag-store word of the stage's start go.
        g_eventSystemBytes.currentStage = 0;
        SetFlagStoreU16(StageStartAt, 0);
        RunDeferredCall();
        post(2);
        break;
    case 2:
        post(1);
        break;
    case 3:
        post(3);
        EndCurrentActivity();
        break;
    default:
        break;
    }
    RunDeferredCall();
}

// ---- Opening ----

void OnSortieEntryLoaded(const u8* records, i32 count) {
    const u32 joined = JoinSortieGuests(g_army, records, count, &g_sortieRandom);
    nn::diag::LogVerbose(1, "kivo: sortie: the battle's entry data has %d records; %u guests join", int(count), joined);
    if (SortieTopInstance != nullptr) SortieTopInstance->openPending = 1;
}

AttackTeamTop* OpenSortieScreen(int mode, Framework::MenuWindow* owner) {
    // Carried items without a stock copy are checked first, as the map does.
    if (g_army.equipCheckPending != 0) {
        const EquipCheckResult r = RunEquipmentNotices(g_army, GetProgressRecord(), g_systemSaveData, false);
        nn::diag::LogVerbose(0, "kivo: sortie: equipment checked (%d, unbacked %d)", int(r.checked), int(r.unbacked));
    }
    SortieExitCode = 0;
    ClearFlagStore(0x4a0, 16);
    ClearFlagStore(0x540, 2);
    ClearFlagStore(0x546, 2);
    ClearFlagStore(0x54f, 1);
    if (mode == 0) {
        // The unit pictures and unit graphics keep references for the roster alone, which
        // re-reads them below.
        if (const ArmyServices& services = GetArmyServices(); services.resetGraphicRefs != nullptr) {
            services.resetGraphicRefs();
            nn::diag::LogVerbose(1, "kivo: sortie: the unit pictures and unit graphics hold no references");
        }
        ReviveLeader(g_army);
        for (ARMY_UNIT_SLOT& slot : g_army.roster)
            ReadMemberResource(g_army, slot);
        // A battle an event of the map starts (its event block written) enforces no required units.
        const FlagStore store = GameFlagWorkStore();
        if (store.bytes != nullptr && EventBlockAt + 1 < store.size &&
            (store.bytes[EventBlockAt] != 0 || store.bytes[EventBlockAt + 1] != 0)) {
            mode = 1;
            nn::diag::LogVerbose(1, "kivo: sortie: the map's event block is set: mode 1 (no required units)");
        }
    }
    // The game-state byte is read as "a story stage is running". The map's stage start names the
    // step it picked; its record's stage is the one the battle belongs to.
    const EVENT_PROGRESS_DATA* picked = g_sortieSceneStep >= 0 ? g_eventProgress.FindStep(g_sortieSceneStep) : nullptr;
    const i32 stage = picked != nullptr ? static_cast<i32>(picked->stageNumber)
                                        : static_cast<i32>(StoryField::Word(StoryField::StageNumber));
    g_sortieStage = stage;
    SortieBattleIndex = FindSortieBattleIndex(stage > 0 ? 1 : 0, stage, MenuDataManager::Section(StageListTableWord));
    SetMenuActiveBit(1, true);
    LoadMapTexture();
    Framework::PlayStreamSound(MusicChannel, SortieMusicCue, 0, true);
    AttackTeamTop* top = SortieTopInstance;
    if (top == nullptr) {
        top = Framework::NewMenuWindow<AttackTeamTop>();
        if (top == nullptr) return nullptr;
        SortieTopInstance = top;
        top->mode = static_cast<u8>(mode);
        const Framework::MenuWindowArg arg{1, 0, 0};
        top->Open(0, &arg);
        top->flags |= Framework::MenuWindowFlags::FromFactory;
        if (owner != nullptr)
            Framework::MenuWindow::AddChild(owner, top);
        else if (Framework::MenuLayerRoot* root = Framework::GetMenuRootWindow(0))
            Framework::MenuWindow::AddChild(root->root, top);
    }
    nn::diag::LogVerbose(1, "kivo: sortie: opening for stage %d, battle %u", int(stage), unsigned(SortieBattleIndex));
    if (top->openPending == 0) {
        const u16 entry = BattleRow().U16(SortieBattleColumn::entryId);
        if (!ENTRY_MANAGER::LoadEntry(
                [](const ENTRY_UNIT_DATA* records, i32 count, void*) {
                    OnSortieEntryLoaded(records != nullptr ? records->bytes : nullptr, count);
                },
                entry)) {
            // Without the entry data the screen opens without guests.
            OnSortieEntryLoaded(nullptr, 0);
        }
    }
    return top;
}

bool OpenSortieScene() {
    g_sortieSceneStep = g_eventSystemBytes.currentStage;
    AttackTeamTop* top = OpenSortieScreen(0, nullptr);
    g_sortieSceneStep = -1;
    if (top == nullptr) return false;
    top->sceneOwned = 1;
    return true;
}

void OpenSortieWhenReady() {
    AttackTeamTop* top = SortieTopInstance;
    if (top == nullptr || top->openPending == 0) return;
    top->openPending = 0;
    Framework::MenuWindow::SetEnable(top, true);
    Framework::MenuWindow::Open(
        Framework::GetMenuRootWindow(0) != nullptr ? Framework::GetMenuRootWindow(0)->root : nullptr, top, nullptr);
}

} // namespace Kivo::Application
