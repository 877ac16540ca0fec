#include "kivo/application/fortunering/FortuneRingTreeMenu.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "kivo/application/battle/Battle.h"
#include "kivo/application/battle/BattleManager.h"
#include "kivo/application/battle/BattleRewind.h"
#include "kivo/application/battle/FortuneRingManager.h"
#include "kivo/application/battlemenu/BattleActionHeader.h"
#include "kivo/application/battlemenu/BattleCommandRequest.h"
#include "kivo/application/data/GameStatistics.h"
#include "kivo/application/fortunering/BattleLog.h"
#include "kivo/application/fortunering/FortuneRingLog.h"
#include "kivo/application/fortunering/FortuneRingWindows.h"
#include "kivo/application/hud/ActionForecastPanels.h"
#include "kivo/application/hud/BattleHudUnitPanel.h"
#include "kivo/application/menu/MenuBlockFlags.h"
#include "kivo/application/unit/UNIT_PARAM.h"
#include "kivo/framework/MenuInputState.h"
#include "kivo/framework/MenuSe.h"
#include "nn/diag/Log.h"

namespace Kivo::Application {

namespace {

constexpr int NoUnit = 30;
constexpr int OpenSound = 48;
constexpr int CursorSound = 1;
const UNIT_PARAM* UnitIn(const FortuneRingSnapshotRecord* table, int slot) {
    if (table == nullptr || slot < 0 || slot >= NoUnit) {
        return nullptr;
    }
    const UnitSnapshot& u = table->body.units[slot];
    return u.inUse != 0 ? &u.param : nullptr;
}

void TakeUnit(FortuneRingCellEntry& e, const UNIT_PARAM* unit) {
    e.unit = unit;
    if (unit == nullptr) {
        e.iconKind = 0;
        e.sideMarker = 255;
        return;
    }
    e.iconKind = unit->classId;
    e.sideMarker = unit->side != 1 ? 1 : 0;
}

int Depth(const FortuneRingNode* node) {
    return node->header != nullptr ? node->header->depth - 1 : -1;
}

} // namespace

bool IsPlaceholder(const FortuneRingNode* node) {
    return node != nullptr && node->header != nullptr && (node->header->flags & 0x4) != 0;
}

bool HasNextTurn(const FortuneRingNode* node) {
    return node != nullptr && node->header != nullptr && (node->header->flags & FortuneRingHeaderFlag::Leaf) != 0;
}

u16 GetIconId(const FortuneRingNode* node) {
    if (node == nullptr || node->header == nullptr) {
        return 0xFFFF;
    }
    // The step's first action picks the icon; a plain move or wait shows its own.
    AiCommand step;
    std::memcpy(static_cast<void*>(&step), node->header->side, FortuneRingSideRecordSize);
    for (int i = 0; i < step.stepCount && i < 4; ++i) {
        if (step.steps[i].kind >= 2 && step.steps[i].kind <= 5) {
            return step.steps[i].kind;
        }
    }
    return step.stepCount > 0 ? step.steps[0].kind : 6;
}

const FortuneRingSnapshotRecord* GetUnitTable(const FortuneRingRoot& ring, const FortuneRingNode* node) {
    if (node == nullptr || node->header == nullptr) {
        return nullptr;
    }
    return ring.GetRecord(node->header->recordNumber);
}

int CountColumns(const FortuneRingNode* node) {
    if (node == nullptr) {
        return 0;
    }
    int n = HasNextTurn(node) ? 1 : 0;
    for (const FortuneRingNode* c = node->firstChild; c != nullptr; c = c->next) {
        n += CountColumns(c);
    }
    return n;
}

namespace {
void LargestRow(const FortuneRingNode* node, int& best, bool& any) {
    if (node->header != nullptr) {
        any = true;
        best = std::max(best, Depth(node));
    }
    for (const FortuneRingNode* c = node->firstChild; c != nullptr; c = c->next) {
        LargestRow(c, best, any);
    }
}
} // namespace

int GetDepth(const FortuneRingNode* node) {
    if (node == nullptr) {
        return 0;
    }
    int best = -1;
    bool any = false;
    LargestRow(node, best, any);
    return any ? best + 1 : 0;
}

FortuneRingCellEntry* FortuneRingTreeMenu::NextEntry(int column, int row) {
    if (column < 0 || row < 0 || column >= columns || row >= rows || cellCount >= FortuneRingPlacedLimit) {
        return nullptr;
    }
    FortuneRingCellEntry& e = cells[cellCount++];
    e = FortuneRingCellEntry{};
    e.flags = FortuneRingCell::Occupied;
    e.column = static_cast<i16>(column);
    e.row = static_cast<i16>(row);
    e.x = static_cast<i16>(cellWidth * static_cast<f32>(column));
    e.y = static_cast<i16>(cellHeight * static_cast<f32>(row));
    return &e;
}

void FortuneRingTreeMenu::PlaceNode(const FortuneRingNode* node, int column, int row) {
    FortuneRingCellEntry* e = NextEntry(column, row);
    if (e == nullptr) {
        return;
    }
    e->node = node;
    if (node->parent == nullptr || IsPlaceholder(node)) {
        e->sideMarker = 255;
        e->flags = static_cast<u16>(e->flags & ~FortuneRingCell::Occupied);
    } else {
        const int actor = node->header != nullptr ? node->header->side[0] : NoUnit;
        TakeUnit(*e, UnitIn(GetUnitTable(*ring, node->parent), actor));
        e->iconId = GetIconId(node);
        if (iconCount < FortuneRingCellCapacity) {
            icons[iconCount++] = e->iconId;
        }
    }
    if (node->parent != nullptr) {
        e->flags |= FortuneRingCell::HasParent;
        if (node->previous != nullptr) {
            e->flags |= FortuneRingCell::Branch;
            int pc = column;
            int pr = row;
            FindNodeCell(pc, pr, node->parent);
            e->columnOffset = static_cast<u8>(column - pc);
        }
    }
    if (node == currentNode) {
        if (!HasNextTurn(node)) {
            e->flags |= FortuneRingCell::CurrentEnd;
        }
        cursorColumn = static_cast<i16>(column);
        cursorRow = static_cast<i16>(row);
    }
    if (HasNextTurn(node)) {
        PlaceNextTurnEntry(node, column, row + 1);
    }
}

void FortuneRingTreeMenu::PlaceNextTurnEntry(const FortuneRingNode* node, int column, int row) {
    FortuneRingCellEntry* e = NextEntry(column, row);
    if (e == nullptr) {
        return;
    }
    e->node = node;
    const FortuneRingSnapshotRecord* own = GetUnitTable(*ring, node);
    TakeUnit(*e, UnitIn(own, own != nullptr ? own->body.turnUnitSlot : NoUnit));
    e->iconId = static_cast<u16>(ring->total);
    if (iconCount < FortuneRingCellCapacity) {
        icons[iconCount++] = e->iconId;
    }
    e->flags |= FortuneRingCell::HasParent | FortuneRingCell::NextTurn;
    if (selectedNode == nullptr && node == currentNode) {
        e->flags |= FortuneRingCell::ActivePath | FortuneRingCell::CurrentEnd;
        cursorColumn = static_cast<i16>(column);
        cursorRow = static_cast<i16>(row);
    }
}

void FortuneRingTreeMenu::FindNodeCell(int& column, int& row, const FortuneRingNode* node) const {
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c) {
            for (int i = 0; i < cellCount; ++i) {
                const FortuneRingCellEntry& e = cells[i];
                if (e.column == c && e.row == r && e.node == node && (e.flags & FortuneRingCell::NextTurn) == 0) {
                    column = c;
                    row = r;
                    return;
                }
            }
        }
    }
}

void FortuneRingTreeMenu::MarkActivePath(const FortuneRingNode* node) {
    for (const FortuneRingNode* n = node; n != nullptr && n->parent != nullptr; n = n->parent) {
        for (int i = 0; i < cellCount; ++i) {
            if (cells[i].node == n && (cells[i].flags & FortuneRingCell::NextTurn) == 0) {
                cells[i].flags |= FortuneRingCell::ActivePath;
            }
        }
    }
}

const FortuneRingCellEntry& FortuneRingTreeMenu::CellAt(int column, int row) const {
    for (int i = 0; i < cellCount; ++i) {
        if (cells[i].column == column && cells[i].row == row) {
            return cells[i];
        }
    }
    return cells[FortuneRingPlacedLimit];
}

void FortuneRingTreeMenu::BuildLayout(const FortuneRingRoot& r, Battle* battle) {
    ring = &r;
    rootNode = r.rootNode;
    const FortuneRingNode* current = r.currentNode;
    if (current == nullptr || rootNode == nullptr) {
        return;
    }
    if (selectedNode != nullptr && selectedNode != current) {
        currentNode = selectedNode;
        if (battle != nullptr) {
            r.SelectForPreview(const_cast<FortuneRingNode*>(selectedNode), false, *battle);
        }
    } else {
        currentNode = current;
        if (battle != nullptr) {
            r.SelectForPreview(const_cast<FortuneRingNode*>(current), true, *battle);
        }
    }
    columns = static_cast<i16>(CountColumns(rootNode));
    rows = static_cast<i16>(GetDepth(rootNode) + 1);
    cellCount = 0;
    for (FortuneRingCellEntry& e : cells) {
        e = FortuneRingCellEntry{};
    }
    iconCount = 0;
    cursorColumn = cursorRow = 0;
    cells[FortuneRingPlacedLimit].flags = FortuneRingCell::Fallback;
    scrollX = scrollY = 0.0f;

    // Down the first children, then across to the next sibling of the nearest ancestor.
    const FortuneRingNode* start = rootNode;
    int column = 0;
    int row = 0;
    while (start != nullptr && column < std::max<int>(columns, 1)) {
        PlaceNode(start, column, row - 1);
        const FortuneRingNode* last = start;
        int r2 = row;
        while (last->firstChild != nullptr) {
            last = last->firstChild;
            ++r2;
            PlaceNode(last, column, r2 - 1);
        }
        while (last->next == nullptr) {
            if (last->parent == nullptr) {
                last = nullptr;
                break;
            }
            last = last->parent;
            --r2;
        }
        if (last == nullptr || last->parent == nullptr) {
            break;
        }
        start = last->next;
        row = r2;
        ++column;
        if (column >= columns) {
            break;
        }
    }

    std::sort(icons, icons + iconCount);
    for (int i = 0; i < cellCount; ++i) {
        FortuneRingCellEntry& e = cells[i];
        if (e.iconId == 0 && e.unit == nullptr && (e.flags & FortuneRingCell::NextTurn) == 0) {
            continue;
        }
        const u16* at = std::lower_bound(icons, icons + iconCount, e.iconId);
        e.iconOrdinal = at != icons + iconCount && *at == e.iconId ? static_cast<u16>(at - icons + 1) : 0;
    }
    const_cast<FortuneRingCellEntry&>(CellAt(cursorColumn, cursorRow)).flags |= FortuneRingCell::Cursor;
    MarkActivePath(currentNode);

    // A branch lights the connector over the earlier columns of its turn while it is on the path.
    for (int i = 0; i < cellCount; ++i) {
        FortuneRingCellEntry& b = cells[i];
        if ((b.flags & FortuneRingCell::Branch) == 0 || b.node == nullptr || b.node->header == nullptr) {
            continue;
        }
        b.groupColumn = static_cast<u8>(b.column);
        for (int j = 0; j < cellCount; ++j) {
            FortuneRingCellEntry& e = cells[j];
            if (e.column >= b.column || e.node == nullptr || e.node->header == nullptr ||
                (e.flags & FortuneRingCell::NextTurn) != 0 ||
                e.node->header->startValue != b.node->header->startValue || e.node->parent != b.node->parent) {
                continue;
            }
            if ((b.flags & FortuneRingCell::ActivePath) != 0) {
                e.flags |= FortuneRingCell::Connector;
            }
            b.groupColumn = static_cast<u8>(std::min<int>(b.groupColumn, e.column));
        }
    }
    for (int i = 0; i < cellCount; ++i) {
        cells[i].y = static_cast<i16>(cells[i].y + 32);
        cells[i].drawOrder = static_cast<i16>((rows - 1 - cells[i].row) + cells[i].column);
    }
    std::stable_sort(cells, cells + cellCount, [](const FortuneRingCellEntry& a, const FortuneRingCellEntry& b) {
        return a.drawOrder > b.drawOrder;
    });
    verticalRange = cellHeight * static_cast<f32>(std::max(rows - 1, 0));
    horizontalRange = cellWidth * static_cast<f32>(std::max<int>(columns, 0));

    const FortuneRingCellEntry& at = CellAt(cursorColumn, cursorRow);
    if (at.node != nullptr) {
        selectedNode = at.node;
    }
    scrollX = static_cast<f32>(cursorColumn) * cellWidth;
    scrollY = static_cast<f32>(std::max<int>(cursorRow, 3) - 3) * cellHeight;
}

bool FortuneRingTreeMenu::Selectable(int column, int row) const {
    const FortuneRingCellEntry& e = CellAt(column, row);
    return (e.flags & FortuneRingCell::Fallback) == 0 && (e.flags & FortuneRingCell::Occupied) != 0 &&
           e.node != nullptr && e.node != rootNode;
}

const FortuneRingNode* FortuneRingTreeMenu::CursorNode(bool& kept) const {
    const FortuneRingCellEntry& e = CellAt(cursorColumn, cursorRow);
    kept = (e.flags & FortuneRingCell::CurrentEnd) != 0;
    return e.node;
}

bool FortuneRingTreeMenu::SelectCell(int column, int row, Battle* battle) {
    const FortuneRingCellEntry& e = CellAt(column, row);
    if ((column == cursorColumn && row == cursorRow) || e.node == nullptr || e.node == rootNode) {
        return false;
    }
    cursorColumn = static_cast<i16>(column);
    cursorRow = static_cast<i16>(row);
    selectedNode = e.node;
    if (battle != nullptr && ring != nullptr) {
        ring->SelectForPreview(const_cast<FortuneRingNode*>(e.node), (e.flags & FortuneRingCell::CurrentEnd) != 0,
                               *battle);
    }
    scrollX = cellWidth * static_cast<f32>(column);
    // The view follows only when the cursor leaves the top or goes more than three rows below it.
    const f32 f = cellHeight * static_cast<f32>(row);
    const f32 g = scrollY;
    if (f < g) {
        scrollY = f;
    } else if (f > g + 3.0f * cellHeight) {
        scrollY = std::max(0.0f, f - 3.0f * cellHeight);
    }
    return true;
}

bool FortuneRingTreeMenu::MoveCursor(int direction, Battle* battle) {
    if (selectedNode == nullptr || rootNode == nullptr) {
        return false;
    }
    int tc = -1;
    int tr = -1;
    const int c = cursorColumn;
    const int r = cursorRow;
    switch (direction) {
    case Up:
        for (int y = r - 1; y >= 0 && tr < 0; --y) {
            if (Selectable(c, y)) {
                tc = c;
                tr = y;
            }
        }
        if (tr < 0 && selectedNode->parent != nullptr && selectedNode->parent != rootNode) {
            int pc = -1;
            int pr = -1;
            FindNodeCell(pc, pr, selectedNode->parent);
            tc = pc;
            tr = pr;
        }
        break;
    case Down:
        for (int y = r + 1; y < rows && tr < 0; ++y) {
            if (Selectable(c, y)) {
                tc = c;
                tr = y;
            }
        }
        for (int j = 1; j < columns && tr < 0; ++j) {
            for (const int col : {c + j, c - j}) {
                for (int y = r + 1; y < rows && tr < 0; ++y) {
                    if (Selectable(col, y)) {
                        tc = col;
                        tr = y;
                    }
                }
                if (tr >= 0) {
                    break;
                }
            }
        }
        break;
    case Left:
    case Right: {
        const int step = direction == Left ? -1 : 1;
        for (int x = c + step; x >= 0 && x < columns && tr < 0; x += step) {
            if (Selectable(x, r)) {
                tc = x;
                tr = r;
            }
        }
        const int x = c + step;
        for (int y = r; y >= 0 && tr < 0; --y) {
            if (Selectable(x, y)) {
                tc = x;
                tr = y;
            }
        }
        for (int y = r; y < rows && tr < 0; ++y) {
            if (Selectable(x, y)) {
                tc = x;
                tr = y;
            }
        }
        break;
    }
    default:
        break;
    }
    if (tr < 0 || !SelectCell(tc, tr, battle)) {
        return false;
    }
    Framework::PlayMenuSe(CursorSound);
    return true;
}

// The battle's ring screen.

namespace {

struct RingScreen {
    FortuneRingTreeMenu menu;
    Battle* battle = nullptr;
    int result = FortuneRingTreeMenu::Open;
    bool open = false;
    bool opening = false; // the press that opened the tree is not its first input
    bool detail = false;  // the log window is up
    // The unit panel the battle showed when the tree opened; a cancel shows it again.
    HudPanelRequest shownAtOpen;
};

constexpr u32 DetailButton = 0x400;

// The cell's turn log as the log windows read it: a placeholder's turn is not played yet.
int CellLogLines(const FortuneRingCellEntry& e, LogLineRecord (&lines)[LogLineLimit], u8& flags, bool& extra) {
    flags = 0;
    extra = false;
    if (e.node == nullptr || e.node->header == nullptr || (e.flags & FortuneRingCell::NextTurn) != 0) {
        flags = LogEntryWithoutEvents;
        return 0;
    }
    const ActionLog& log = e.node->header->log;
    extra = log.overflow != 0;
    const size_t used = log.used > 0 ? static_cast<size_t>(log.used) : 0;
    return ParseLogLines(log.buffer, used, lines, LogLineLimit);
}

// The command log window's icons for the cursor cell.
void SendCommandLog(const FortuneRingTreeMenu& m) {
    const FortuneRingCellEntry& e = m.CellAt(m.cursorColumn, m.cursorRow);
    LogLineRecord lines[LogLineLimit];
    u8 flags = 0;
    bool extra = false;
    const int n = CellLogLines(e, lines, flags, extra);
    u8 slots[3];
    PickCommandIconKinds(lines, n, flags, slots);
    nn::diag::LogVerbose(1, "fortune ring: command icons of the cell (%d, %d): %d %d %d", m.cursorColumn, m.cursorRow,
                         slots[0], slots[1], slots[2]);
}

void OpenLogWindow(const FortuneRingTreeMenu& m) {
    const FortuneRingCellEntry& e = m.CellAt(m.cursorColumn, m.cursorRow);
    LogLineRecord lines[LogLineLimit];
    u8 flags = 0;
    bool extra = false;
    const int n = CellLogLines(e, lines, flags, extra);
    std::string text;
    for (int i = 0; i < n; ++i) {
        text += lines[i].kind == 0
                    ? " event " + std::to_string(lines[i].EventKind()) + ":" + std::to_string(lines[i].EventValue())
                    : " message " + std::to_string(lines[i].value);
    }
    const int actor = e.node != nullptr && e.node->header != nullptr ? e.node->header->side[0] : NoUnit;
    nn::diag::LogVerbose(1, "fortune ring: the log window opens on node %d (unit %d): %d lines:%s",
                         e.node != nullptr ? e.node->id : -1, actor, CountLogListLines(lines, n, extra, flags),
                         text.c_str());
}

RingScreen& Screen() {
    static RingScreen screen;
    return screen;
}

FortuneRingRoot* LiveRing() {
    return g_fortuneRingState != nullptr ? g_fortuneRingState->root : nullptr;
}

void LogGrid(const FortuneRingTreeMenu& m) {
    std::string cells;
    for (int i = 0; i < m.cellCount; ++i) {
        const FortuneRingCellEntry& e = m.cells[i];
        cells += " (" + std::to_string(e.column) + "," + std::to_string(e.row) + " node " +
                 std::to_string(e.node != nullptr ? e.node->id : -1) + " flags 0x" +
                 [](u16 v) {
                     char b[8];
                     std::snprintf(b, sizeof b, "%X", v);
                     return std::string(b);
                 }(e.flags) +
                 ")";
    }
    nn::diag::LogVerbose(1, "fortune ring: tree of %d columns and %d rows, cursor on (%d, %d):%s", m.columns, m.rows,
                         m.cursorColumn, m.cursorRow, cells.c_str());
}

void CloseScreen(int result) {
    RingScreen& s = Screen();
    s.open = false;
    s.result = result;
    SetBattleLogViewMode(false);
    CloseBattleLog();
    FinishBattleLog();
}

} // namespace

void ShowPreviewStep(Battle& battle, const AiCommand& step, u8 actor) {
    (void)battle;
    // The moment on the map is the preview's: the HUD shows no unit of the battle as it was,
    // and the map takes the log's view.
    ResetBattleHudView();
    SetBattleLogViewMode(true);
    nn::diag::LogVerbose(1, "fortune ring: the preview shows unit %d to act (steps %d); the HUD shows no unit", actor,
                         step.stepCount);
}

bool CanRewindFortuneRing() {
    // Where the tree would refuse to open, the menus keep their own "nothing to go back to".
    const FortuneRingRoot* ring = LiveRing();
    return ring != nullptr && MenuBlockFlags[3] == 0 && IsFlag1172Set() && HasBattleLogEntries();
}

FortuneRingTreeMenu* BuildFortuneRingGrid() {
    RingScreen& s = Screen();
    FortuneRingRoot* ring = LiveRing();
    if (ring == nullptr || s.battle == nullptr) {
        return nullptr;
    }
    s.menu = FortuneRingTreeMenu{};
    s.shownAtOpen = g_hudPanelPositions[0].current;
    s.menu.BuildLayout(*ring, s.battle);
    nn::diag::LogVerbose(1, "fortune ring: the tree opens on node %d (%d moments, rewound %d times)",
                         ring->currentNode != nullptr ? ring->currentNode->id : -1, CountDescendants(ring->rootNode),
                         ring->rewindCount);
    LogGrid(s.menu);
    SendCommandLog(s.menu);
    return &s.menu;
}

namespace {

bool StartRing(Battle& battle, bool fromMenu) {
    RingScreen& s = Screen();
    s.battle = &battle;
    s.detail = false;
    s.result = FortuneRingTreeMenu::Open;
    if (!(fromMenu ? OpenBattleLogFromMenu() : OpenBattleLog(false))) {
        s.result = FortuneRingTreeMenu::Cancelled;
        return false;
    }
    s.open = true;
    s.opening = true;
    Framework::PlayMenuSe(OpenSound);
    return true;
}

} // namespace

bool StartFortuneRing(Battle& battle) {
    return StartRing(battle, false);
}

bool StartFortuneRingFromMenu(Battle& battle) {
    return StartRing(battle, true);
}

namespace {

void CancelTree(RingScreen& s, FortuneRingRoot& ring, Battle& battle) {
    Framework::PlayMenuSe(Framework::MenuSe::Cancel);
    // The moment the battle had when the tree opened comes back.
    ring.LoadNodeSnapshot(ring.currentNode, battle);
    nn::diag::LogVerbose(1, "fortune ring: cancelled; the battle is back at node %d", ring.currentNode->id);
    if (s.shownAtOpen.unit != nullptr || s.shownAtOpen.object != nullptr) {
        ShowUnitPanel(s.shownAtOpen, 0);
        nn::diag::LogVerbose(1, "fortune ring: the unit panel shown at the opening is shown again");
    }
    CloseScreen(FortuneRingTreeMenu::Cancelled);
}

void ConfirmTree(RingScreen& s, FortuneRingRoot& ring, Battle& battle) {
    bool kept = false;
    const FortuneRingNode* node = s.menu.CursorNode(kept);
    Framework::PlayMenuSe(Framework::MenuSe::Decide);
    if (node == nullptr) {
        CloseScreen(FortuneRingTreeMenu::Cancelled);
        return;
    }
    RewindLiveBattleInTurn(battle, ring, const_cast<FortuneRingNode*>(node), kept);
    nn::diag::LogVerbose(1, "fortune ring: rewound to node %d (kept %d); rewinds counted %u", node->id, kept ? 1 : 0,
                         GetGameStatistics().counters[RewindCounter]);
    CloseScreen(FortuneRingTreeMenu::Confirmed);
}

// The cursor went to another cell: the log windows follow, an open log window closes.
void CursorMoved(RingScreen& s) {
    FortuneRingTreeMenu& m = s.menu;
    nn::diag::LogVerbose(1, "fortune ring: cursor on (%d, %d), node %d", m.cursorColumn, m.cursorRow,
                         m.selectedNode != nullptr ? m.selectedNode->id : -1);
    SendCommandLog(m);
    if (s.detail) {
        CloseFortuneRingLogWindow();
    }
    s.detail = false;
    RefreshFortuneRingWindows(m);
}

void ToggleDetail(RingScreen& s) {
    s.detail = !s.detail;
    if (s.detail) {
        OpenLogWindow(s.menu);
        OpenFortuneRingLogWindow(s.menu);
    } else {
        CloseFortuneRingLogWindow();
        nn::diag::LogVerbose(1, "fortune ring: the log window closes");
    }
}

} // namespace

void StepFortuneRingTree(Battle& battle) {
    RingScreen& s = Screen();
    FortuneRingRoot* ring = LiveRing();
    if (!s.open || ring == nullptr || s.battle != &battle) {
        return;
    }
    if (s.opening) {
        s.opening = false;
        return;
    }
    FortuneRingTreeMenu& m = s.menu;
    if (Framework::g_menuInputState.source == Framework::InputSourcePointer) {
        switch (StepFortuneRingTouch(m, &battle, s.detail)) {
        case FortuneRingTouch::Cancel:
            CancelTree(s, *ring, battle);
            break;
        case FortuneRingTouch::Confirm:
            ConfirmTree(s, *ring, battle);
            break;
        case FortuneRingTouch::CloseDetail:
            s.detail = false;
            CloseFortuneRingLogWindow();
            nn::diag::LogVerbose(1, "fortune ring: the log window closes");
            break;
        case FortuneRingTouch::Selected:
            CursorMoved(s);
            break;
        case FortuneRingTouch::None:
            break;
        }
        return;
    }
    const u32 t = Framework::g_menuInputState.trigger;
    if (s.detail) {
        LogWindow* log = g_fortuneRingWindows.log;
        // The log window takes no input while it opens; with the modifier held the pad
        // scrolls its list and the cursor stays.
        if (log != nullptr && !log->TakesInput()) {
            return;
        }
        const u32 held = Framework::g_menuInputState.hold, repeat = Framework::g_menuInputState.repeat;
        if (log != nullptr && (held & Framework::MenuButton::Modifier) != 0) {
            bool scrolled = false;
            if ((repeat & (Framework::MenuButton::Up | Framework::MenuButton::Down)) != 0) {
                scrolled = log->ScrollByPad((repeat & Framework::MenuButton::Up) != 0 ? -1 : 1);
            }
            // While the list scrolls the cursor stays where it is.
            if (scrolled || IsLogListScrolling(*log)) {
                return;
            }
        }
    }
    if ((t & Framework::MenuButton::Cancel) != 0 && s.detail) {
        // Cancel over the log window closes only that window.
        s.detail = false;
        CloseFortuneRingLogWindow();
        nn::diag::LogVerbose(1, "fortune ring: the log window closes");
        return;
    }
    if ((t & DetailButton) != 0) {
        ToggleDetail(s);
        return;
    }
    if ((t & Framework::MenuButton::Cancel) != 0) {
        CancelTree(s, *ring, battle);
        return;
    }
    if ((t & Framework::MenuButton::Decide) != 0) {
        ConfirmTree(s, *ring, battle);
        return;
    }
    for (const int d :
         {FortuneRingTreeMenu::Left, FortuneRingTreeMenu::Right, FortuneRingTreeMenu::Up, FortuneRingTreeMenu::Down}) {
        if ((t & static_cast<u32>(d == FortuneRingTreeMenu::Left    ? Framework::MenuButton::Left
                                  : d == FortuneRingTreeMenu::Right ? Framework::MenuButton::Right
                                  : d == FortuneRingTreeMenu::Up    ? Framework::MenuButton::Up
                                                                    : Framework::MenuButton::Down)) == 0) {
            continue;
        }
        if (m.MoveCursor(d, &battle)) {
            CursorMoved(s);
        }
        break;
    }
}

void PressFortuneRingButton(FortuneRingButton button) {
    RingScreen& s = Screen();
    FortuneRingRoot* ring = LiveRing();
    if (!s.open || ring == nullptr || s.battle == nullptr || s.opening) {
        return;
    }
    nn::diag::LogVerbose(1, "fortune ring: the %s button is pressed",
                         button == FortuneRingButton::Cancel ? "cancel" : "detail");
    if (button == FortuneRingButton::Detail) {
        ToggleDetail(s);
        return;
    }
    if (s.detail) {
        s.detail = false;
        CloseFortuneRingLogWindow();
        nn::diag::LogVerbose(1, "fortune ring: the log window closes");
    }
    CancelTree(s, *ring, *s.battle);
}

int FortuneRingTreeResult() {
    return Screen().result;
}

bool IsFortuneRingTreeOpen() {
    return Screen().open;
}

void InstallFortuneRingMenuHooks() {
    g_battleMenuHooks.canRewind = [] { return CanRewindFortuneRing(); };
    g_battleMenuHooks.pendingRequest = [] { return CanRewindFortuneRing() ? 1 : 0; };
    g_battleMenuHooks.startFortuneRing = [] {
        Battle* battles = g_battleManager.GetBattles();
        if (battles != nullptr) {
            (void)StartFortuneRingFromMenu(battles[0]);
        }
    };
    g_battleMenuHooks.fortuneRingResult = [] { return FortuneRingTreeResult(); };
}

} // namespace Kivo::Application
