#pragma once
// The fortune ring's branch tree of saved battle moments and the fixed store that holds it.
// The store is the ring heap itself: 50 snapshot records, 50 slot headers (numbered 1 to 50)
// and, at the heap's end, 51 tree nodes. Returning to an older moment and playing on starts a
// new branch beside the old one; when the store is full the oldest leaf (or the root of a
// plain chain) is dropped.
#include <cstddef>

#include "common/Types.h"
#include "kivo/application/ai/AiThinkContext.h"
#include "kivo/application/battle/ActionLog.h"
#include "kivo/application/battle/BattleChallenges.h"
#include "kivo/application/battle/BattleSnapshot.h"
#include "kivo/application/battle/TurnContext.h"

namespace Kivo::Application {

class Battle;
struct FortuneRingSlotHeader;

// The action log a slot header carries: what was done in the step that led to its moment.
using ActionLogRecord = ActionLog;

struct FortuneRingNode {
    FortuneRingNode* next;
    FortuneRingNode* previous;
    FortuneRingNode* firstChild;
    FortuneRingNode* lastChild;
    i32 childCount;
    FortuneRingNode* parent;
    FortuneRingSlotHeader* header; // null when none
    i16 id;                        // the header number; -1 while free
    u8 inUse;
};
static_assert(sizeof(FortuneRingNode) == 64);
static_assert(offsetof(FortuneRingNode, id) == 56 && offsetof(FortuneRingNode, inUse) == 58);

// The nine words of the turn start that follow the side record: two 16-bit values, a 32-bit
// value and six 16-bit values.
struct FortuneRingStepWords {
    u16 values[2];
    u32 value;
    u16 more[6];
};
static_assert(sizeof(FortuneRingStepWords) == 20);

// The side record of a step: the first 36 bytes of the turn's unit-work record (its four
// leading bytes and its four steps).
constexpr u32 FortuneRingSideRecordSize = 36;
static_assert(offsetof(AiCommand, moveCell) == FortuneRingSideRecordSize);

// What a step is told apart by and stored with: the turn's log, its unit-work record and the
// words of its turn start (the turn entry the battle builds at every turn start).
struct FortuneRingLogOwner {
    ActionLogRecord log;
    AiCommand record;
    FortuneRingStepWords words;
    u8 unitSlot;
};

namespace FortuneRingHeaderFlag {
constexpr u16 Filled = 0x7; // bits 0-2, set to 3 on filling
constexpr u16 Leaf = 0x2;   // a node without children
} // namespace FortuneRingHeaderFlag

struct FortuneRingSlotHeader {
    i32 depth;       // the parent's depth + 1; 0 for a root
    i16 startValue;  // the parent's value
    i16 value;       // the sequence number given at creation
    i16 recordNumber; // 1-50; 0 when no record could be taken
    i16 word;
    u16 flags;       // 0: the header is free
    ActionLogRecord log;
    u8 side[FortuneRingSideRecordSize];
    FortuneRingStepWords words;
};

// The body's four-byte record: kept as a save gave it and written back the same.
struct FortuneRingFourByteRecord {
    u8 first;
    i16 value;
    u8 last;
};

// What a snapshot record keeps besides the battle-state body.
struct FortuneRingRecordTail {
    u8 eventObjectBits;
    u8 reinforcementCounter;
    u8 forcedCardKind;
    u16 forcedCardCharacter;
    u8 savedUnitCount; // the units the body holds, as the reader counts them
    FortuneRingFourByteRecord fourByte;
};

// The battle's challenges as the moment left them: the entries' ids and states and the whole
// statistics record.
struct FortuneRingChallenges {
    u8 count;
    SavedChallenge entries[ChallengeLimit];
    BattleStatistics stats;
};

struct FortuneRingSnapshotRecord {
    BattleSnapshot body;
    FortuneRingRecordTail tail;
    FortuneRingChallenges challenges;
    i32 inUse;
};

constexpr int FortuneRingRecordCount = 50;
constexpr int FortuneRingHeaderCount = 50;
constexpr int FortuneRingNodeCount = 51;
constexpr u64 FortuneRingHeapSize = 1503864;
constexpr u64 FortuneRingHeadersOffset = sizeof(FortuneRingSnapshotRecord) * FortuneRingRecordCount;
constexpr u64 FortuneRingNodesOffset = FortuneRingHeapSize - sizeof(FortuneRingNode) * FortuneRingNodeCount;
static_assert(FortuneRingHeadersOffset % alignof(FortuneRingSlotHeader) == 0);
static_assert(FortuneRingNodesOffset % alignof(FortuneRingNode) == 0);
static_assert(FortuneRingHeadersOffset + sizeof(FortuneRingSlotHeader) * FortuneRingHeaderCount <=
                  FortuneRingNodesOffset,
              "the store must fit the ring heap");

// The branch tree's manager: one per battle, beside the ring heap it works in.
struct FortuneRingRoot {
    void* heap = nullptr;
    FortuneRingNode* rootNode = nullptr;
    FortuneRingNode* currentNode = nullptr; // the latest moment
    FortuneRingNode* viewedNode = nullptr;  // the child looked at after a rewind
    i32 total = 0;                          // the next sequence number
    u8 rewindCount = 0;                     // held at 255
    u8 secondByte = 0;
    u8 disabled = 0; // nothing is saved while set
    u8 started = 0;  // the origin moment is stored

    FortuneRingSnapshotRecord* Records() const;
    FortuneRingSlotHeader* Headers() const;
    FortuneRingNode* Nodes() const;

    // The first free node (in order), marked in use; null when all are used or without a heap.
    FortuneRingNode* AllocNode();
    // The first header (1-50) whose flags are 0; 0 when none.
    int FirstFreeSlotHeader() const;
    // Header `n` (1-50), else null.
    FortuneRingSlotHeader* GetSlotHeader(int n) const;
    // The first record 1..capacity not in use; 0 when none.
    int FirstFreeRecord() const;
    FortuneRingSnapshotRecord* GetRecord(int n) const;
    // Attaches a header and a record to `node` and fills them: the record from `source` when
    // given, else from `battle`. False when no header, no record or no parent header.
    bool CreateNodeSnapshot(FortuneRingNode* node, int value, const FortuneRingLogOwner& owner,
                            const FortuneRingSnapshotRecord* source, const Battle* battle);
    // The node's subtree: records freed, headers cleared, nodes reset.
    void DeleteSubtree(FortuneRingNode* node);
    bool FollowExistingBranch(const FortuneRingLogOwner& owner);
    // True when a free record and a free header exist, else what DropOldest gives.
    bool EnsureRoom();
    bool DropOldest();
    // The node's saved moment put back into `battle` (nothing without a record).
    void LoadNodeSnapshot(const FortuneRingNode* node, Battle& battle) const;
    // The node's own moment (`self`) or its parent's with the node as the viewed child; the
    // loaded node becomes current.
    void LoadForward(FortuneRingNode* node, bool self, Battle& battle);
    void ResumeViewed(Battle& battle);
    void Rewind(FortuneRingNode* node, bool kept, Battle& battle);
    // The preview of a node: its own moment (`kept`), else its parent's with the node's step.
    void SelectForPreview(FortuneRingNode* node, bool kept, Battle& battle) const;
    void PreviewNode(const FortuneRingNode* node, const FortuneRingNode* other, bool sameNode, Battle& battle) const;
    // A turn entry into the tree: the origin moment first (with an empty entry), then a step
    // equal to a child of the current node follows that child, else a new child (after room
    // is made) holds `battle`'s moment and becomes current. Nothing while disabled.
    void Append(const FortuneRingLogOwner& owner, const Battle& battle);
    // Whether the ring has a node to return to: a tree whose root has a child, and the viewed
    // node (else the current one) has a parent.
    bool CanRewind() const;
};

void LinkChild(FortuneRingNode* parent, FortuneRingNode* child);
void Unlink(FortuneRingNode* parent, FortuneRingNode* child);
int CountDescendants(const FortuneRingNode* node);
int CountLeaves(const FortuneRingNode* node);
FortuneRingNode* FindById(FortuneRingNode* node, i16 id);
void MaxDepthPlusOne(const FortuneRingNode* node, int& out);
void ShiftValues(FortuneRingNode* node, int a, int b);
bool HasBranching(const FortuneRingNode* node);
FortuneRingNode* FindOldestLeaf(FortuneRingNode* node, int& best);
bool IsSameStep(const FortuneRingNode* node, const FortuneRingLogOwner& owner);
void FillSlotHeader(FortuneRingSlotHeader& header, int value, const FortuneRingLogOwner& owner);
// Whether two side records are equal.
bool CompareSideRecord36(const u8* a, const u8* b);
bool SameLog(const ActionLogRecord& a, const ActionLogRecord& b);

// The number of snapshot records the ring may use (2-50), from game flag row 2180.
int GetFortuneRingCapacity();

// The battle's side of the store: its state into a record and back, and a node's preview.
void CaptureBattleState(const Battle& battle, FortuneRingSnapshotRecord& record);
void RestoreBattleState(Battle& battle, const FortuneRingSnapshotRecord& record);
// The preview: the record's moment with the step copy's unit-work record shown as the next
// step of unit `actor`.
void ApplyPreviewState(Battle& battle, const FortuneRingSnapshotRecord& record, const AiCommand& step, u8 actor);

// The preview's view: the battle's HUD highlights reset and the step's actor logged as the
// unit the preview shows acting next.
void ShowPreviewStep(Battle& battle, const AiCommand& step, u8 actor);

// The turn start a replay of `node`'s step begins from: the step's unit-work record (its side
// record, the rest cleared) and its words.
void MakeFlashbackTurnStart(const FortuneRingNode* node, TurnStartState& out);

// A root over `heap`, allocated in the "RING" area.
FortuneRingRoot* CreateFortuneRingRoot(void* heap);
// Frees a root made by CreateFortuneRingRoot; null is ignored.
void ReleaseFortuneRingRoot(FortuneRingRoot* root);

} // namespace Kivo::Application
