#include "qs/QsEffLibrary.h"

#include <cstring>

#include "ov/memory/Memory.h"
#include "qs/QsEffLoad.h"
#include "qs/QsEffSound.h"
#include "qs/QsEffTrack.h"

QsEffMagicTable g_qsMagic;
QsEffList g_qsList;
QsEffLibraryState g_qsLibrary;
u32 g_qsModelShaderParams[QsEffShaderParamWords];

void* QsMalloc(u64 size, QsEffArea area) {
    return Ov::Memory::Allocate(size, 16, static_cast<Ov::Memory::MemorySpaces>(area), "qs", 0);
}

void* QsCalloc(u64 size, QsEffArea area) {
    void* block = QsMalloc(size, area);
    if (block != nullptr) std::memset(block, 0, size);
    return block;
}

void QsFree(void* block) {
    Ov::Memory::Free(block);
}

namespace {

constexpr u32 SlotFreeHandle(u32 index) {
    return 0x10000000u | index;
}

void UnlinkSlot(QsEffMagicSlot* s) {
    QsEffMagicTable& t = g_qsMagic;
    if (s->prev != nullptr)
        s->prev->next = s->next;
    else
        t.activeHead = s->next;
    if (s->next != nullptr)
        s->next->prev = s->prev;
    else
        t.activeTail = s->prev;
    s->next = s->prev = nullptr;
}

void PushFreeSlot(QsEffMagicSlot* s) {
    s->prev = nullptr;
    s->next = g_qsMagic.freeHead;
    g_qsMagic.freeHead = s;
}

void UnlinkNode(QsEffListNode*& head, QsEffListNode*& tail, QsEffListNode* n) {
    if (n->prev != nullptr)
        n->prev->next = n->next;
    else
        head = n->next;
    if (n->next != nullptr)
        n->next->prev = n->prev;
    else
        tail = n->prev;
    n->next = n->prev = nullptr;
}

void AppendNode(QsEffListNode*& head, QsEffListNode*& tail, QsEffListNode* n) {
    n->next = nullptr;
    n->prev = tail;
    if (tail != nullptr)
        tail->next = n;
    else
        head = n;
    tail = n;
}

// Steps 3-5 of a node release.
void FreeNode(QsEffListNode* n) {
    QsEffList& l = g_qsList;
    UnlinkNode(l.activeHead, l.activeTail, n);
    --l.activeCount;
    AppendNode(l.freeHead, l.freeTail, n);
    ++l.freeCount;
    if (QsEffInstance* i = n->instance; i != nullptr) {
        QsEffUnlinkInstance(i);
        QsEffDestroyInstance(i, true);
    }
    n->handle = 0;
    n->instance = nullptr;
    n->callback = nullptr;
    n->userData = nullptr;
}

int InstanceState(const QsEffInstance* instance) {
    if (instance == nullptr) return 0;
    if ((instance->stateFlags & QsStateStarted) == 0) return 1;
    switch (instance->phase) {
    case 1:
    case 2:
        return 3;
    case 3:
        return 5;
    case 0:
    case 4:
    case 5:
    case 6:
    case 100:
        return 4;
    default:
        return 1;
    }
}

} // namespace

void QsEffInitTables() {
    QsEffMagicTable& t = g_qsMagic;
    for (u32 i = 0; i < 16; ++i) {
        QsEffMagicSlot& s = t.slots[i];
        s.handle = SlotFreeHandle(i);
        s.file = nullptr;
        s.instance = nullptr;
        s.bufferSize = 0;
        s.fileIndex = 0;
        s.definition = 0;
        s.state.store(QsSlotTaken, std::memory_order_release);
        s.releaseRequested = 0;
        s.inUse = 0;
        s.buffer = nullptr;
        s.callback = nullptr;
        s.userData = nullptr;
        s.holdAtEnd = 0;
        s.special = 0;
        s.prev = i > 0 ? &t.slots[i - 1] : nullptr;
        s.next = i < 15 ? &t.slots[i + 1] : nullptr;
    }
    t.freeHead = &t.slots[0];
    t.activeHead = t.activeTail = nullptr;
    t.activeCount = 0;
    t.serial = 0;
    t.loadBusy = 0;

    QsEffList& l = g_qsList;
    if (l.nodes == nullptr) l.nodes = static_cast<QsEffListNode*>(QsMalloc(64 * sizeof(QsEffListNode), QsAreaEffRam));
    l.activeHead = l.activeTail = l.freeHead = l.freeTail = nullptr;
    l.activeCount = l.freeCount = 0;
    l.cursor = nullptr;
    l.serial = 0;
    g_qsLibrary.commonFile = nullptr;
    if (l.nodes == nullptr) return;
    std::memset(static_cast<void*>(l.nodes), 0, 64 * sizeof(QsEffListNode));
    for (u32 i = 0; i < 64; ++i) {
        AppendNode(l.freeHead, l.freeTail, &l.nodes[i]);
        ++l.freeCount;
    }
}

void QsEffInit() {
    g_qsLibrary = {};
    QsEffRandomSetState({0x8cf6e92du, 0xdadbc8bfu, 0x0141f3fau, 0xe3cda095u});
    QsEffSoundInit();
    QsEffInitTables();
    QsEffReleaseGroup(1);
    QsEffReleaseGroup(2);
    QsEffRandomSetState({0x104e67dau, 0xb387f085u, 0x1df6176cu, 0xd25eaabdu});
}

void QsEffShutdownTables() {
    QsFree(g_qsList.nodes);
    g_qsList = {};
}

QsEffHandle QsEffAllocHandle(u32 entry) {
    QsEffList& l = g_qsList;
    QsEffListNode* n = l.freeHead;
    if (n == nullptr) return 0;
    UnlinkNode(l.freeHead, l.freeTail, n);
    --l.freeCount;
    AppendNode(l.activeHead, l.activeTail, n);
    ++l.activeCount;
    ++l.serial;
    // The tag: the node's byte position in the block, which is under 4 KiB.
    const u32 tag = static_cast<u32>(reinterpret_cast<const u8*>(n) - reinterpret_cast<const u8*>(l.nodes)) & 0xfff;
    n->handle = 0x20000000u | ((l.serial << 12) & 0x0ffff000u) | tag;
    n->reserved = 0;
    n->instance = nullptr;
    n->entry = entry;
    n->state = 2;
    n->holdAtEnd = 0;
    n->callback = nullptr;
    n->userData = nullptr;
    return n->handle;
}

QsEffMagicSlot* QsEffTakeSlot() {
    QsEffMagicTable& t = g_qsMagic;
    QsEffMagicSlot* s = t.freeHead;
    if (s == nullptr) return nullptr;
    t.freeHead = s->next;
    s->next = nullptr;
    s->prev = t.activeTail;
    if (t.activeTail != nullptr)
        t.activeTail->next = s;
    else
        t.activeHead = s;
    t.activeTail = s;
    ++t.serial;
    ++t.activeCount;
    s->handle = (s->handle & 0xf000003fu) | ((t.serial << 6) & 0x0fffffc0u);
    return s;
}

void QsEffReturnSlot(QsEffMagicSlot* s) {
    UnlinkSlot(s);
    --g_qsMagic.activeCount;
    PushFreeSlot(s);
    s->handle = SlotFreeHandle(static_cast<u32>(s - g_qsMagic.slots));
    s->inUse = 0;
    s->file = nullptr;
    s->instance = nullptr;
}

QsEffMagicSlot* QsEffFindSlot(QsEffHandle handle) {
    if (handle == 0 || QsEffHandleKind(handle) != QsEffHandleKindMagic) return nullptr;
    const u32 index = handle & 0x3f;
    if (index > 15) return nullptr;
    QsEffMagicSlot* s = &g_qsMagic.slots[index];
    return s->handle == handle ? s : nullptr;
}

QsEffListNode* QsEffFindListNode(QsEffHandle handle) {
    if (handle == 0 || QsEffHandleKind(handle) != QsEffHandleKindList) return nullptr;
    for (QsEffListNode* n = g_qsList.activeHead; n != nullptr; n = n->next)
        if (n->handle == handle) return n;
    return nullptr;
}

void QsEffRelease(QsEffHandle handle) {
    switch (QsEffHandleKind(handle)) {
    case QsEffHandleKindMagic:
        (void)QsEffReleaseSlot(handle);
        break;
    case QsEffHandleKindList:
        QsEffReleaseListNode(handle);
        break;
    default:
        break;
    }
}

void QsEffFreeSlot(QsEffMagicSlot* s) {
    QsEffFreeFile(s->file);
    s->file = nullptr;
    s->instance = nullptr;
    s->handle = SlotFreeHandle(static_cast<u32>(s - g_qsMagic.slots));
    s->state.store(QsSlotTaken, std::memory_order_release);
    s->callback = nullptr;
    s->userData = nullptr;
    --g_qsMagic.activeCount;
    UnlinkSlot(s);
    PushFreeSlot(s);
    s->inUse = 0;
}

bool QsEffReleaseSlot(QsEffHandle handle) {
    QsEffMagicSlot* s = QsEffFindSlot(handle);
    if (s == nullptr) return false;
    const u8 state = s->state.load(std::memory_order_acquire);
    if (state == QsSlotReading || state == QsSlotRead) {
        s->releaseRequested = 1;
        return false;
    }
    if (state == QsSlotTaken) return false;
    QsEffFreeSlot(s);
    return true;
}

void QsEffReleaseListNode(QsEffHandle handle) {
    QsEffListNode* n = QsEffFindListNode(handle);
    if (n == nullptr) return;
    if (g_qsList.cursor == n) g_qsList.cursor = n->next;
    FreeNode(n);
}

void QsEffReleaseGroup(u32 group) {
    if (group > 6) return;
    u32 capacity = 128, count = 0;
    QsEffHandle* handles = static_cast<QsEffHandle*>(QsMalloc(capacity * sizeof(QsEffHandle), QsAreaEffRam));
    for (QsEffInstance* i = g_qsLibrary.groupLists[group]; i != nullptr && handles != nullptr; i = i->next) {
        if (count == capacity) {
            auto* grown = static_cast<QsEffHandle*>(QsMalloc(2ull * capacity * sizeof(QsEffHandle), QsAreaEffRam));
            if (grown != nullptr) std::memcpy(grown, handles, capacity * sizeof(QsEffHandle));
            QsFree(handles);
            handles = grown;
            capacity *= 2;
            if (handles == nullptr) break;
        }
        handles[count++] = i->handle;
    }
    for (u32 k = 0; k < count && handles != nullptr; ++k) {
        const u32 kind = QsEffHandleKind(handles[k]);
        if (kind == QsEffHandleKindMagic)
            (void)QsEffReleaseSlot(handles[k]);
        else if (kind == QsEffHandleKindList)
            QsEffReleaseListNode(handles[k]);
    }
    QsFree(handles);
    g_qsLibrary.groupLists[group] = nullptr;
}

void QsEffReleaseAllMagic() {
    QsEffMagicSlot* s = g_qsMagic.activeHead;
    while (s != nullptr) {
        QsEffMagicSlot* next = s->next;
        (void)QsEffReleaseSlot(s->handle);
        s = next;
    }
    QsEffReleaseGroup(1);
}

void QsEffReleaseAllList() {
    QsEffReleaseGroup(2);
    QsEffList& l = g_qsList;
    while (l.activeHead != nullptr) {
        QsEffListNode* n = l.activeHead;
        UnlinkNode(l.activeHead, l.activeTail, n);
        --l.activeCount;
        AppendNode(l.freeHead, l.freeTail, n);
        ++l.freeCount;
        n->handle = 0;
        n->instance = nullptr;
        n->callback = nullptr;
        n->userData = nullptr;
    }
    l.cursor = nullptr;
}

void QsEffReleaseListByFile(const QsEffFile* file) {
    QsEffList& l = g_qsList;
    l.cursor = l.activeHead;
    while (l.cursor != nullptr) {
        QsEffListNode* n = l.cursor;
        l.cursor = n->next;
        if (n->instance != nullptr && n->instance->file == file) {
            FreeNode(n);
            break;
        }
    }
}

void QsEffReleaseListByUserData(const void* userData) {
    QsEffList& l = g_qsList;
    l.cursor = l.activeHead;
    while (l.cursor != nullptr) {
        QsEffListNode* n = l.cursor;
        l.cursor = n->next;
        if (n->userData == userData) FreeNode(n);
    }
    l.cursor = nullptr;
}

int QsEffGetState(QsEffHandle handle) {
    const QsEffMagicSlot* s = QsEffFindSlot(handle);
    if (s == nullptr) return 0;
    if (s->releaseRequested != 0) return 1;
    switch (s->state.load(std::memory_order_acquire)) {
    case QsSlotTaken:
        return 0;
    case QsSlotReading:
    case QsSlotRead:
        return 1;
    case QsSlotReady:
        return 2;
    default:
        return InstanceState(s->instance);
    }
}

int QsEffGetListState(QsEffHandle handle) {
    const QsEffListNode* n = QsEffFindListNode(handle);
    if (n == nullptr) return 0;
    if (n->state == 2) return 2;
    return InstanceState(n->instance);
}

QsEffInstance* QsEffNewInstance(QsEffFile* file, u8 group, QsEffHandle handle) {
    if (group > 6) return nullptr;
    auto* i = static_cast<QsEffInstance*>(QsCalloc(sizeof(QsEffInstance), QsAreaEffRam));
    if (i == nullptr) return nullptr;
    i->handle = handle;
    i->file = file;
    i->group = group;
    i->next = g_qsLibrary.groupLists[group];
    if (i->next != nullptr) i->next->prev = i;
    g_qsLibrary.groupLists[group] = i;
    return i;
}

void QsEffUnlinkInstance(QsEffInstance* i) {
    if (i == nullptr || i->group > 6) return;
    QsEffInstance*& head = g_qsLibrary.groupLists[i->group];
    if (i->prev != nullptr)
        i->prev->next = i->next;
    else if (head == i)
        head = i->next;
    if (i->next != nullptr) i->next->prev = i->prev;
    i->next = i->prev = nullptr;
    // The slot or node that ran it no longer does.
    for (QsEffMagicSlot& s : g_qsMagic.slots)
        if (s.instance == i) s.instance = nullptr;
    for (QsEffListNode* n = g_qsList.activeHead; n != nullptr; n = n->next)
        if (n->instance == i) n->instance = nullptr;
}
