#include "kivo/application/fortunering/FortuneRingRoot.h"

#include <cstring>
#include <new>

#include "kivo/application/battle/Battle.h"
#include "kivo/application/data/GameStatistics.h"
#include "kivo/application/data/GameVariable.h"
#include "ov/memory/Memory.h"

namespace Kivo::Application {

namespace {

constexpr int CapacityFlagRow = 2180;
constexpr int MaxCapacity = 50;
constexpr int OldestLeafStart = 99999999;
constexpr u8 NoUnit = 30;


void ResetNode(FortuneRingNode& node) {
    std::memset(static_cast<void*>(&node), 0, sizeof node);
    node.id = -1;
}

bool IsLeaf(const FortuneRingSlotHeader* h) {
    return h != nullptr && (h->flags & FortuneRingHeaderFlag::Leaf) != 0;
}

void SetLeaf(FortuneRingSlotHeader* h, bool leaf) {
    if (h == nullptr) return;
    h->flags =
        static_cast<u16>(leaf ? (h->flags | FortuneRingHeaderFlag::Leaf) : (h->flags & ~FortuneRingHeaderFlag::Leaf));
}

bool Contains(const FortuneRingNode* tree, const FortuneRingNode* node) {
    if (tree == nullptr || node == nullptr) return false;
    if (tree == node) return true;
    for (const FortuneRingNode* c = tree->firstChild; c != nullptr; c = c->next)
        if (Contains(c, node)) return true;
    return false;
}

} // namespace

FortuneRingSnapshotRecord* FortuneRingRoot::Records() const {
    return static_cast<FortuneRingSnapshotRecord*>(heap);
}

FortuneRingSlotHeader* FortuneRingRoot::Headers() const {
    if (heap == nullptr) return nullptr;
    return reinterpret_cast<FortuneRingSlotHeader*>(static_cast<u8*>(heap) + FortuneRingHeadersOffset);
}

FortuneRingNode* FortuneRingRoot::Nodes() const {
    if (heap == nullptr) return nullptr;
    return reinterpret_cast<FortuneRingNode*>(static_cast<u8*>(heap) + FortuneRingNodesOffset);
}

FortuneRingNode* FortuneRingRoot::AllocNode() {
    FortuneRingNode* nodes = Nodes();
    if (nodes == nullptr) return nullptr;
    for (int i = 0; i < FortuneRingNodeCount; ++i) {
        if (nodes[i].inUse != 0) continue;
        ResetNode(nodes[i]);
        nodes[i].inUse = 1;
        return &nodes[i];
    }
    return nullptr;
}

int FortuneRingRoot::FirstFreeSlotHeader() const {
    const FortuneRingSlotHeader* headers = Headers();
    if (headers == nullptr) return 0;
    for (int n = 1; n <= FortuneRingHeaderCount; ++n)
        if (headers[n - 1].flags == 0) return n;
    return 0;
}

FortuneRingSlotHeader* FortuneRingRoot::GetSlotHeader(int n) const {
    FortuneRingSlotHeader* headers = Headers();
    if (headers == nullptr || n < 1 || n > FortuneRingHeaderCount) return nullptr;
    return &headers[n - 1];
}

int FortuneRingRoot::FirstFreeRecord() const {
    const FortuneRingSnapshotRecord* records = Records();
    if (records == nullptr) return 0;
    const int capacity = GetFortuneRingCapacity();
    for (int n = 1; n <= capacity; ++n)
        if (records[n - 1].inUse == 0) return n;
    return 0;
}

FortuneRingSnapshotRecord* FortuneRingRoot::GetRecord(int n) const {
    FortuneRingSnapshotRecord* records = Records();
    if (records == nullptr || n < 1 || n > FortuneRingRecordCount) return nullptr;
    return &records[n - 1];
}

bool FortuneRingRoot::CreateNodeSnapshot(FortuneRingNode* node, int value, const FortuneRingLogOwner& owner,
                                         const FortuneRingSnapshotRecord* source, const Battle* battle) {
    if (node == nullptr) return false;
    const int n = FirstFreeSlotHeader();
    if (n == 0) return false;
    FortuneRingSlotHeader* header = GetSlotHeader(n);
    node->header = header;
    node->id = static_cast<i16>(n);
    FillSlotHeader(*header, value, owner);
    if (node->parent != nullptr) {
        FortuneRingSlotHeader* ph = node->parent->header;
        if (ph == nullptr) return false;
        SetLeaf(ph, false);
        header->startValue = ph->value;
        header->depth = ph->depth + 1;
    }
    const int r = FirstFreeRecord();
    header->recordNumber = static_cast<i16>(r);
    if (r == 0) return false;
    FortuneRingSnapshotRecord& record = *GetRecord(r);
    record.inUse = 1;
    if (source != nullptr) {
        record.body = source->body;
        record.tail = source->tail;
    } else if (battle != nullptr) {
        CaptureBattleState(*battle, record);
    }
    return true;
}

void FortuneRingRoot::DeleteSubtree(FortuneRingNode* node) {
    if (node == nullptr) return;
    while (node->firstChild != nullptr)
        DeleteSubtree(node->firstChild);
    if (node->parent != nullptr) Unlink(node->parent, node);
    if (FortuneRingSlotHeader* h = node->header) {
        if (FortuneRingSnapshotRecord* r = GetRecord(h->recordNumber)) r->inUse = 0;
        std::memset(static_cast<void*>(h), 0, sizeof *h);
    }
    ResetNode(*node);
}

bool FortuneRingRoot::FollowExistingBranch(const FortuneRingLogOwner& owner) {
    if (currentNode == nullptr || currentNode->childCount == 0) return false;
    bool matched = false;
    for (FortuneRingNode* c = currentNode->firstChild; c != nullptr; c = c->next) {
        if (!IsSameStep(c, owner)) continue;
        // The last equal child wins.
        currentNode = c;
        viewedNode = c->firstChild;
        matched = true;
    }
    return matched;
}

bool FortuneRingRoot::EnsureRoom() {
    if (FirstFreeRecord() != 0 && FirstFreeSlotHeader() != 0) return true;
    return DropOldest();
}

bool FortuneRingRoot::DropOldest() {
    if (rootNode == nullptr) return false;
    FortuneRingNode* drop = nullptr;
    if (!HasBranching(rootNode) || rootNode->childCount == 1) {
        drop = rootNode;
    } else {
        // The current node is never the one dropped.
        FortuneRingSlotHeader* ch = currentNode != nullptr ? currentNode->header : nullptr;
        const bool wasLeaf = IsLeaf(ch);
        SetLeaf(ch, false);
        int best = OldestLeafStart;
        drop = FindOldestLeaf(rootNode, best);
        if (wasLeaf) SetLeaf(ch, true);
    }
    if (drop == nullptr) return false;
    if (drop == rootNode) {
        FortuneRingNode* r = rootNode->firstChild;
        // A lone root holds the only moment there is.
        if (r == nullptr) return false;
        Unlink(rootNode, r);
        if (currentNode == rootNode) {
            currentNode = r;
            viewedNode = nullptr;
        }
        DeleteSubtree(rootNode);
        rootNode = r;
        SetLeaf(r->header, r->childCount == 0);
    } else {
        if (drop->parent != nullptr) SetLeaf(drop->parent->header, drop->parent->childCount < 2);
        if (Contains(drop, viewedNode)) viewedNode = nullptr;
        DeleteSubtree(drop);
    }
    if (const FortuneRingSlotHeader* h = rootNode->header; h != nullptr && (h->depth > 0 || h->startValue > 0)) {
        const int d = h->depth;
        const int s = h->startValue;
        total -= s;
        ShiftValues(rootNode, d, s);
    }
    return true;
}

void FortuneRingRoot::LoadNodeSnapshot(const FortuneRingNode* node, Battle& battle) const {
    if (node == nullptr || node->header == nullptr || heap == nullptr) return;
    const int r = node->header->recordNumber;
    if (r < 1 || r > FortuneRingRecordCount) return;
    RestoreBattleState(battle, *GetRecord(r));
}

void FortuneRingRoot::LoadForward(FortuneRingNode* node, bool self, Battle& battle) {
    if (node == nullptr) return;
    FortuneRingNode* loaded = node;
    if (!self && node->parent != nullptr) {
        loaded = node->parent;
        viewedNode = node;
    }
    LoadNodeSnapshot(loaded, battle);
    currentNode = loaded;
}

void FortuneRingRoot::ResumeViewed(Battle& battle) {
    if (viewedNode != nullptr && viewedNode != currentNode) {
        currentNode = viewedNode;
        LoadForward(viewedNode, false, battle);
    } else {
        LoadForward(currentNode, true, battle);
    }
}

void FortuneRingRoot::Rewind(FortuneRingNode* node, bool kept, Battle& battle) {
    LoadForward(node, kept, battle);
    if (rewindCount != 255) ++rewindCount;
    CountFortuneRingRewind();
}

void FortuneRingRoot::SelectForPreview(FortuneRingNode* node, bool kept, Battle& battle) const {
    if (node == nullptr) return;
    if (kept || node->parent == nullptr)
        PreviewNode(node, node, true, battle);
    else
        PreviewNode(node->parent, node, false, battle);
}

void FortuneRingRoot::PreviewNode(const FortuneRingNode* node, const FortuneRingNode* other, bool sameNode,
                                  Battle& battle) const {
    if (node == nullptr || node->header == nullptr || heap == nullptr) return;
    const int r = node->header->recordNumber;
    if (r < 1 || r > FortuneRingRecordCount) return;
    // The step copy: the side record with the nine words that follow it.
    u8 copy[sizeof(AiCommand)] = {};
    if (other != nullptr && other->header != nullptr) {
        std::memcpy(copy, other->header->side, FortuneRingSideRecordSize);
        std::memcpy(copy + FortuneRingSideRecordSize, &other->header->words, sizeof(FortuneRingStepWords));
    } else {
        copy[0] = copy[1] = NoUnit;
    }
    if (sameNode && other != nullptr && other->parent != nullptr) {
        copy[0] = copy[1];
        copy[1] = NoUnit;
        std::memset(copy + 2, 0, sizeof copy - 2);
    }
    AiCommand step;
    std::memcpy(static_cast<void*>(&step), copy, sizeof step);
    ApplyPreviewState(battle, *GetRecord(r), step, copy[0]);
}

void FortuneRingRoot::Append(const FortuneRingLogOwner& owner, const Battle& battle) {
    if (disabled != 0 || heap == nullptr) return;
    if (started == 0 || rootNode == nullptr) {
        FortuneRingNode* node = AllocNode();
        if (node == nullptr) return;
        FortuneRingLogOwner origin{};
        ClearUnitWork(origin.record);
        origin.unitSlot = owner.unitSlot;
        if (!CreateNodeSnapshot(node, total, origin, nullptr, &battle)) {
            DeleteSubtree(node);
            return;
        }
        rootNode = currentNode = node;
        viewedNode = nullptr;
        started = 1;
        return;
    }
    if (FollowExistingBranch(owner)) return;
    // Room is made before the node is linked, so pruning never sees a node without a moment.
    if (!EnsureRoom() || currentNode == nullptr) return;
    FortuneRingNode* node = AllocNode();
    if (node == nullptr) return;
    LinkChild(currentNode, node);
    if (!CreateNodeSnapshot(node, total, owner, nullptr, &battle)) {
        FortuneRingNode* parent = node->parent;
        DeleteSubtree(node);
        if (parent != nullptr && parent->childCount == 0) SetLeaf(parent->header, true);
        return;
    }
    ++total;
    currentNode = node;
    viewedNode = nullptr;
}

bool FortuneRingRoot::CanRewind() const {
    if (rootNode == nullptr || rootNode->childCount == 0) return false;
    const FortuneRingNode* n = viewedNode != nullptr ? viewedNode : currentNode;
    return n != nullptr && n->parent != nullptr;
}

void LinkChild(FortuneRingNode* parent, FortuneRingNode* child) {
    child->parent = parent;
    child->next = nullptr;
    child->previous = parent->lastChild;
    if (parent->lastChild != nullptr)
        parent->lastChild->next = child;
    else
        parent->firstChild = child;
    parent->lastChild = child;
    ++parent->childCount;
}

void Unlink(FortuneRingNode* parent, FortuneRingNode* child) {
    if (parent == nullptr || child == nullptr || child->parent != parent) return;
    if (child->previous != nullptr)
        child->previous->next = child->next;
    else
        parent->firstChild = child->next;
    if (child->next != nullptr)
        child->next->previous = child->previous;
    else
        parent->lastChild = child->previous;
    child->next = child->previous = nullptr;
    --parent->childCount;
    child->parent = nullptr;
}

int CountDescendants(const FortuneRingNode* node) {
    if (node == nullptr) return 0;
    int n = node->childCount;
    for (const FortuneRingNode* c = node->firstChild; c != nullptr; c = c->next)
        n += CountDescendants(c);
    return n;
}

int CountLeaves(const FortuneRingNode* node) {
    if (node == nullptr) return 0;
    if (node->firstChild == nullptr) return 1;
    int n = 0;
    for (const FortuneRingNode* c = node->firstChild; c != nullptr; c = c->next)
        n += CountLeaves(c);
    return n;
}

FortuneRingNode* FindById(FortuneRingNode* node, i16 id) {
    if (node == nullptr) return nullptr;
    if (node->id == id) return node;
    for (FortuneRingNode* c = node->firstChild; c != nullptr; c = c->next)
        if (FortuneRingNode* f = FindById(c, id)) return f;
    return nullptr;
}

void MaxDepthPlusOne(const FortuneRingNode* node, int& out) {
    if (node == nullptr) return;
    if (node->header != nullptr) {
        if (node->header->depth + 1 > out) out = node->header->depth + 1;
    } else if (out < 0) {
        out = 0;
    }
    for (const FortuneRingNode* c = node->firstChild; c != nullptr; c = c->next)
        MaxDepthPlusOne(c, out);
}

void ShiftValues(FortuneRingNode* node, int a, int b) {
    if (node == nullptr) return;
    if (FortuneRingSlotHeader* h = node->header) {
        if (a > 0 && h->depth >= a) h->depth -= a;
        if (b > 0 && h->startValue >= b) {
            h->startValue = static_cast<i16>(h->startValue - b);
            h->value = static_cast<i16>(h->value - b);
        }
    }
    for (FortuneRingNode* c = node->firstChild; c != nullptr; c = c->next)
        ShiftValues(c, a, b);
}

bool HasBranching(const FortuneRingNode* node) {
    if (node == nullptr) return false;
    if (node->childCount > 1) return true;
    for (const FortuneRingNode* c = node->firstChild; c != nullptr; c = c->next)
        if (HasBranching(c)) return true;
    return false;
}

FortuneRingNode* FindOldestLeaf(FortuneRingNode* node, int& best) {
    if (node == nullptr) return nullptr;
    FortuneRingNode* found = nullptr;
    if (const FortuneRingSlotHeader* h = node->header; IsLeaf(h)) {
        const int score = h->depth + 10 * h->value;
        if (score < best) {
            best = score;
            found = node;
        }
    }
    for (FortuneRingNode* c = node->firstChild; c != nullptr; c = c->next)
        if (FortuneRingNode* f = FindOldestLeaf(c, best)) found = f;
    return found;
}

bool SameLog(const ActionLogRecord& a, const ActionLogRecord& b) {
    if (a.used != b.used || a.count != b.count || a.overflow != b.overflow) return false;
    const u32 n = a.used < 0                                         ? 0u
                  : static_cast<u32>(a.used) < ActionLog::BufferSize ? static_cast<u32>(a.used)
                                                                     : ActionLog::BufferSize;
    return std::memcmp(a.buffer, b.buffer, n) == 0;
}

bool CompareSideRecord36(const u8* a, const u8* b) {
    return std::memcmp(a, b, FortuneRingSideRecordSize) == 0;
}

bool IsSameStep(const FortuneRingNode* node, const FortuneRingLogOwner& owner) {
    if (node == nullptr || node->header == nullptr) return false;
    u8 side[FortuneRingSideRecordSize];
    std::memcpy(side, &owner.record, sizeof side);
    return SameLog(node->header->log, owner.log) && CompareSideRecord36(node->header->side, side);
}

void FillSlotHeader(FortuneRingSlotHeader& header, int value, const FortuneRingLogOwner& owner) {
    header.startValue = 0;
    header.value = static_cast<i16>(value);
    header.flags = static_cast<u16>((header.flags & ~FortuneRingHeaderFlag::Filled) | 3);
    header.log = owner.log;
    std::memcpy(header.side, &owner.record, FortuneRingSideRecordSize);
    header.words = owner.words;
}

int GetFortuneRingCapacity() {
    const VariableDescriptor d = GetVariableDescriptor(CapacityFlagRow);
    const int v = GetVariable(GameFlagWorkStore(), CapacityFlagRow);
    switch (d & 0xF) {
    case VariableKindNibble:
        return v < 2 ? 2 : v;
    case VariableKindByte:
    case VariableKindWord:
        return v < 2 ? 2 : v > MaxCapacity - 1 ? MaxCapacity : v;
    default:
        return 2;
    }
}

void CaptureBattleState(const Battle& battle, FortuneRingSnapshotRecord& record) {
    CaptureBattleSnapshot(battle, record.body, nullptr);
    FortuneRingRecordTail& t = record.tail;
    t = FortuneRingRecordTail{};
    t.eventObjectBits = battle.eventObjectBits;
    t.reinforcementCounter = battle.reinforcementCounter;
    t.forcedCardKind = battle.forcedCardKind;
    t.forcedCardCharacter = battle.forcedCardCharacter;
    FortuneRingChallenges& c = record.challenges;
    c = FortuneRingChallenges{};
    c.count = battle.challenges.count;
    for (int i = 0; i < ChallengeLimit; ++i)
        c.entries[i] = {battle.challenges.entries[i].id, battle.challenges.entries[i].state};
    c.stats = battle.challenges.stats;
}

void RestoreBattleState(Battle& battle, const FortuneRingSnapshotRecord& record) {
    LoadBattleSnapshot(battle, record.body, nullptr, true);
    const FortuneRingRecordTail& t = record.tail;
    battle.eventObjectBits = t.eventObjectBits;
    battle.reinforcementCounter = t.reinforcementCounter;
    battle.forcedCardKind = t.forcedCardKind;
    battle.forcedCardCharacter = t.forcedCardCharacter;
    const FortuneRingChallenges& c = record.challenges;
    if (&battle == GetCurrentBattle()) {
        RestoreChallenges(battle.challenges, c.entries, c.count, c.stats);
        return;
    }
    // A preview or a replay leaves the player's notice list alone.
    u16 ids[ChallengeLimit] = {};
    const int count = c.count < ChallengeLimit ? c.count : ChallengeLimit;
    for (int i = 0; i < count; ++i)
        ids[i] = c.entries[i].id;
    SetChallenges(battle.challenges, ids, count);
    for (int i = 0; i < count; ++i)
        battle.challenges.entries[i].state = c.entries[i].state;
    battle.challenges.stats = c.stats;
}

void ApplyPreviewState(Battle& battle, const FortuneRingSnapshotRecord& record, const AiCommand& step, u8 actor) {
    RestoreBattleState(battle, record);
    ShowPreviewStep(battle, step, actor);
}

void MakeFlashbackTurnStart(const FortuneRingNode* node, TurnStartState& out) {
    out = TurnStartState{};
    ClearUnitWork(out.unitWork);
    if (node == nullptr || node->header == nullptr) return;
    const FortuneRingSlotHeader& h = *node->header;
    std::memcpy(static_cast<void*>(&out.unitWork), h.side, FortuneRingSideRecordSize);
    out.values[0] = h.words.values[0];
    out.values[1] = h.words.values[1];
    out.value = h.words.value;
    for (int i = 0; i < 6; ++i)
        out.more[i] = h.words.more[i];
}

FortuneRingRoot* CreateFortuneRingRoot(void* heap) {
    void* block = Ov::Memory::Allocate(sizeof(FortuneRingRoot), alignof(FortuneRingRoot), Ov::Memory::MS_RING,
                                       "Kivo/Application/FortuneRing/FortuneRingRoot", __LINE__);
    if (block == nullptr) return nullptr;
    auto* root = new (block) FortuneRingRoot();
    root->heap = heap;
    return root;
}

void ReleaseFortuneRingRoot(FortuneRingRoot* root) {
    if (root == nullptr) return;
    root->~FortuneRingRoot();
    Ov::Memory::Free(root);
}

} // namespace Kivo::Application
