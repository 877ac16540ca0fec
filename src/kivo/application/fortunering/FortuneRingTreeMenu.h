#pragma once
// The fortune ring's tree menu: the branch tree of saved moments laid out as a grid of cells
// (one column per leaf, one row per depth), a cursor over the cells that previews the moment
// under it, and the confirm or cancel that rewinds to it or puts the opening moment back.
#include "common/Types.h"
#include "kivo/application/fortunering/FortuneRingRoot.h"

namespace Kivo::Application {

class Battle;
struct UNIT_PARAM;

namespace FortuneRingCell {
constexpr u16 Occupied = 0x1;
constexpr u16 HasParent = 0x2;
constexpr u16 Branch = 0x4;
constexpr u16 ActivePath = 0x8;
constexpr u16 Fallback = 0x10;
constexpr u16 NextTurn = 0x20;
constexpr u16 CurrentEnd = 0x40;
constexpr u16 Connector = 0x80;
constexpr u16 Cursor = 0x100;
} // namespace FortuneRingCell

struct FortuneRingCellEntry {
    const FortuneRingNode* node = nullptr;
    const UNIT_PARAM* unit = nullptr;
    u8 iconKind = 0;
    u8 sideMarker = 0;
    u8 columnOffset = 0;
    u16 flags = 0;
    i16 column = 0;
    i16 row = 0;
    i16 x = 0;
    i16 y = 0;
    u16 iconId = 0;
    u16 iconOrdinal = 0;
    i16 drawOrder = 0;
    u8 groupColumn = 0;
};

constexpr int FortuneRingCellCapacity = 100; // the last is the fallback entry
constexpr int FortuneRingPlacedLimit = FortuneRingCellCapacity - 1;

class FortuneRingTreeMenu {
public:
    enum Direction : int { Up = 4, Down = 8, Left = 16, Right = 32 };
    enum Result : int { Open = 0, Confirmed = 2, Cancelled = 3 };

    // The grid from `ring`'s tree; with a battle the selected (else current) node is previewed.
    void BuildLayout(const FortuneRingRoot& ring, Battle* battle);
    void FindNodeCell(int& column, int& row, const FortuneRingNode* node) const;
    void MarkActivePath(const FortuneRingNode* node);
    // The entry at a cell, else the fallback entry.
    const FortuneRingCellEntry& CellAt(int column, int row) const;

    // Selection and cursor moves; a battle given is shown the selected node's preview.
    bool SelectCell(int column, int row, Battle* battle);
    bool MoveCursor(int direction, Battle* battle);
    // The moment the cursor cell rewinds to: its node, and whether that node's own moment.
    const FortuneRingNode* CursorNode(bool& kept) const;

    int cellCount = 0;
    FortuneRingCellEntry cells[FortuneRingCellCapacity];
    const FortuneRingRoot* ring = nullptr;
    const FortuneRingNode* rootNode = nullptr;
    const FortuneRingNode* currentNode = nullptr;
    const FortuneRingNode* selectedNode = nullptr;
    u16 icons[FortuneRingCellCapacity] = {};
    int iconCount = 0;
    i16 cursorColumn = 0;
    i16 cursorRow = 0;
    i16 rows = 0;
    i16 columns = 0;
    f32 cellWidth = 48.0f;
    f32 cellHeight = 40.0f;
    // Scroll targets (pixels, positive) and the bars' ranges.
    f32 scrollX = 0.0f;
    f32 scrollY = 0.0f;
    f32 verticalRange = 0.0f;
    f32 horizontalRange = 0.0f;

private:
    void PlaceNode(const FortuneRingNode* node, int column, int row);
    void PlaceNextTurnEntry(const FortuneRingNode* node, int column, int row);
    FortuneRingCellEntry* NextEntry(int column, int row);
    bool Selectable(int column, int row) const;
};

// Node queries over the saved moments.
bool IsPlaceholder(const FortuneRingNode* node);
// A leaf's turn was not played on into a stored moment: a placeholder cell shows it.
bool HasNextTurn(const FortuneRingNode* node);
u16 GetIconId(const FortuneRingNode* node);
const FortuneRingSnapshotRecord* GetUnitTable(const FortuneRingRoot& ring, const FortuneRingNode* node);
int CountColumns(const FortuneRingNode* node);
int GetDepth(const FortuneRingNode* node);

// The battle's ring screen: opened by the action menus' ring command and shortcut, stepped
// every frame while open, answering the menus' result word.
bool CanRewindFortuneRing();
bool StartFortuneRing(Battle& battle);
// The battle menus' way in: the menus' hold on the HUD (bit 3 of menu block words 10 and 8) goes
// first.
bool StartFortuneRingFromMenu(Battle& battle);
// The screen's grid from the live ring for the battle the ring was started on; null without.
FortuneRingTreeMenu* BuildFortuneRingGrid();
void StepFortuneRingTree(Battle& battle);
int FortuneRingTreeResult();
bool IsFortuneRingTreeOpen();
// The tree window's buttons: cancel closes the ring (or an open log window), detail toggles the
// log window.
enum class FortuneRingButton { Cancel, Detail };
void PressFortuneRingButton(FortuneRingButton button);
// Installs the start, the result and the rewind check into the battle menus.
void InstallFortuneRingMenuHooks();

} // namespace Kivo::Application
