#include "sonk/bank/BankManager.h"

#include "sonk/bank/BankObject.h"
#include "sonk/bank/SoundObjectServices.h"
#include "sonk/core/Memory.h"

#include <new>

namespace sonk {

namespace {

SharedHolder<BankManager> g_bankManager;

struct FallbackMutex {
    FallbackMutex() { nn::os::InitializeMutex(&mutex, true, 0); }
    nn::os::MutexType mutex{};
};

FallbackMutex g_fallbackMutex;

class ScopedLock {
public:
    explicit ScopedLock(nn::os::MutexType& m) : m_mutex(m) { nn::os::LockMutex(&m_mutex); }
    ~ScopedLock() { nn::os::UnlockMutex(&m_mutex); }
    ScopedLock(const ScopedLock&) = delete;
    ScopedLock& operator=(const ScopedLock&) = delete;

private:
    nn::os::MutexType& m_mutex;
};

u16 FirstRecordId(const BankObject* bank) {
    if (bank->kind == 1) return bank->SoundBank().Sound(0).RecordId();
    return bank->MusicBank().Music(0).RecordId();
}

} // namespace

BankManager::BankManager() {
    nn::os::InitializeMutex(&m_mutex, true, 0);
    m_pool.Init();
    for (i32 i = kStreamingNodes - 1; i >= 0; --i) {
        m_streaming[i].next = m_streamingFree;
        m_streamingFree = &m_streaming[i];
    }
}

BankManager::~BankManager() {
    for (u32 l = 0; l < m_listCount; ++l) {
        for (Node* n = m_lists[l].usedHead; n != nullptr; n = n->next)
            DestroyBank(n->bank);
        DeleteArray(m_lists[l].nodes);
    }
    DeleteArray(m_lists);
    m_pool.Destroy();
    nn::os::FinalizeMutex(&m_mutex);
}

i32 BankManager::Create(u32 capacity, u32 listCount) {
    if (capacity == 0 || listCount == 0) return -1;
    ScopedLock lock(m_mutex);
    if (m_pool.Create(static_cast<i32>(sizeof(BankObject)), static_cast<i32>(capacity), kMemTagCore, 8) != 0) return -1;
    m_idTable.Clear();
    m_lists = NewArray<List>(listCount, kMemTagCore);
    if (m_lists == nullptr) return -1;
    m_listCount = listCount;
    const u32 share = capacity / listCount;
    for (u32 l = 0; l < listCount; ++l) {
        List& list = m_lists[l];
        list.nodeCount = share + (l == 0 ? capacity % listCount : 0);
        if (list.nodeCount == 0) continue;
        list.nodes = NewArray<Node>(list.nodeCount, kMemTagCore);
        if (list.nodes == nullptr) return -1;
        for (u32 i = list.nodeCount; i-- > 0;) {
            Node& n = list.nodes[i];
            n = Node{nullptr, list.freeHead, static_cast<i32>(i), false, nullptr};
            if (list.freeHead != nullptr) list.freeHead->prev = &n;
            list.freeHead = &n;
        }
    }
    return 0;
}

BankManager::Node* BankManager::TakeNode(u32* listOut) {
    List* best = nullptr;
    for (u32 l = 0; l < m_listCount; ++l) {
        List& list = m_lists[l];
        if (list.freeHead == nullptr) continue;
        if (best == nullptr || list.usedCount < best->usedCount) {
            best = &list;
            *listOut = l;
        }
    }
    if (best == nullptr) return nullptr;
    Node* node = best->freeHead;
    best->freeHead = node->next;
    if (best->freeHead != nullptr) best->freeHead->prev = nullptr;
    node->prev = nullptr;
    node->next = best->usedHead;
    if (best->usedHead != nullptr) best->usedHead->prev = node;
    best->usedHead = node;
    node->inUse = true;
    ++best->usedCount;
    return node;
}

void BankManager::FreeNode(u32 l, Node* node) {
    List& list = m_lists[l];
    if (node->prev != nullptr)
        node->prev->next = node->next;
    else
        list.usedHead = node->next;
    if (node->next != nullptr) node->next->prev = node->prev;
    --list.usedCount;
    node->inUse = false;
    node->bank = nullptr;
    node->prev = nullptr;
    node->next = list.freeHead;
    if (list.freeHead != nullptr) list.freeHead->prev = node;
    list.freeHead = node;
}

void BankManager::DestroyBank(BankObject* bank) {
    if (bank == nullptr) return;
    if (bank->pooled) {
        bank->~BankObject();
        m_pool.Free(bank);
    } else {
        Delete(bank);
    }
}

void BankManager::UnlinkStreaming(BankObject* bank) {
    for (StreamingNode** link = &m_streamingUsed; *link != nullptr; link = &(*link)->next) {
        StreamingNode* n = *link;
        if (n->bank != bank) continue;
        *link = n->next;
        n->bank = nullptr;
        n->next = m_streamingFree;
        m_streamingFree = n;
        --m_streamingCount;
        return;
    }
}

ResultCode BankManager::RegisterMemoryBank(const void* data, BankReleaseCallback* callback, u64 userValue,
                                           Handle* out) {
    if (out != nullptr) *out = 0;
    const i32 kind = IsSoundBankImage(data) ? 1 : IsMusicBankImage(data) ? 2 : 0;
    if (kind == 0) return kResultUnknownBankMagic;
    ScopedLock lock(m_mutex);
    void* element = m_pool.Alloc();
    if (element == nullptr) return kResultFailure;
    u32 list = 0;
    Node* node = TakeNode(&list);
    if (node == nullptr) {
        m_pool.Free(element);
        return kResultFailure;
    }
    const Handle handle =
        kHandleKindBank | (static_cast<Handle>(node->index) << 16) | (static_cast<Handle>(++m_serial) << 32);
    BankObject* bank = new (element) BankObject(handle);
    bank->pooled = true;
    return Register(bank, kind, data, callback, userValue, out, node, list);
}

ResultCode BankManager::Register(BankObject* bank, i32 kind, const void* data, BankReleaseCallback* callback,
                                 u64 userValue, Handle* out, Node* node, u32 list) {
    BankLoadParams params;
    params.handle = bank != nullptr ? bank->handle : 0;
    params.callback = callback;
    params.userValue = userValue;
    params.kind = kind;
    params.data = data;
    if (bank == nullptr || bank->Initialize(params) != kResultSuccess) {
        DestroyBank(bank);
        FreeNode(list, node);
        return kResultFailure;
    }
    node->bank = bank;
    if (bank->RegistrationKind() == 1) m_idTable.Insert(bank);
    if (out != nullptr) *out = bank->handle;
    return kResultSuccess;
}

ResultCode BankManager::RegisterStreamingBank(void* buffer, u32 size, StreamingCallback* callback, u64 userValue,
                                              Handle* out) {
    if (out != nullptr) *out = 0;
    ScopedLock lock(m_mutex);
    const u8* start = static_cast<const u8*>(buffer);
    for (StreamingNode* n = m_streamingUsed; n != nullptr; n = n->next) {
        if (start < n->buffer + n->size && n->buffer < start + size) return kResultStreamBufferOverlap;
    }
    SoundObjectServices* services = GetSoundObjectServices();
    if (services == nullptr || m_streamingFree == nullptr) return kResultFailure;
    u32 list = 0;
    Node* node = TakeNode(&list);
    if (node == nullptr) return kResultFailure;
    const Handle handle =
        kHandleKindBank | (static_cast<Handle>(node->index) << 16) | (static_cast<Handle>(++m_serial) << 32);
    BankObject* bank = services->CreateStreamingBank(handle, buffer, size, callback, userValue);
    if (bank == nullptr) {
        FreeNode(list, node);
        return kResultFailure;
    }
    node->bank = bank;
    StreamingNode* s = m_streamingFree;
    m_streamingFree = s->next;
    *s = StreamingNode{m_streamingUsed, bank, start, size};
    m_streamingUsed = s;
    ++m_streamingCount;
    if (out != nullptr) *out = handle;
    return kResultSuccess;
}

BankObject* BankManager::FindByHandle(Handle handle) {
    if (handle == 0 || GetHandleKind(handle) != kHandleKindBank) return nullptr;
    const u32 index = GetHandleSlot(handle);
    ScopedLock lock(m_mutex);
    for (u32 l = 0; l < m_listCount; ++l) {
        const List& list = m_lists[l];
        if (index >= list.nodeCount) continue;
        const Node& n = list.nodes[index];
        if (n.inUse && n.bank != nullptr && n.bank->handle == handle) return n.bank;
    }
    return nullptr;
}

BankObject* BankManager::FindById(u32 id) {
    const u16 bankId = static_cast<u16>(id >> 16);
    ScopedLock lock(m_mutex);
    const i32 bucket = static_cast<i32>(bankId % kIdBuckets);
    for (ObjectTableEntry* e = m_idTable.Head(bucket); e != nullptr; e = e->GetLink()->next) {
        BankObject* bank = static_cast<BankObject*>(e);
        if (!bank->IsReady() || bank->CanBeDestroyed()) continue;
        const BankHeaderView header = bank->Header();
        if (header.BankId() != bankId) continue;
        const bool identity = header.BankFlag() && !(bank->kind == 2 && header.FormatVersion() < 2);
        if (identity && FirstRecordId(bank) != static_cast<u16>(id)) continue;
        m_idTable.MoveToFront(bucket, bank);
        return bank;
    }
    return nullptr;
}

BankObject* BankManager::FindByBankId(u16 bankId) {
    ScopedLock lock(m_mutex);
    const i32 bucket = static_cast<i32>(bankId % kIdBuckets);
    for (ObjectTableEntry* e = m_idTable.Head(bucket); e != nullptr; e = e->GetLink()->next) {
        BankObject* bank = static_cast<BankObject*>(e);
        if (bank->IsReady() && !bank->CanBeDestroyed() && bank->Header().BankId() == bankId) return bank;
    }
    return nullptr;
}

i32 BankManager::BankCount() {
    ScopedLock lock(m_mutex);
    i32 count = 0;
    for (u32 l = 0; l < m_listCount; ++l)
        count += m_lists[l].usedCount;
    return count;
}

void BankManager::RequestUnloadAll() {
    ScopedLock lock(m_mutex);
    for (u32 l = 0; l < m_listCount; ++l)
        for (Node* n = m_lists[l].usedHead; n != nullptr; n = n->next)
            n->bank->RequestUnload();
}

void BankManager::Tick(f32 dt) {
    nn::os::LockMutex(&m_mutex);
    if (m_listCount == 0) {
        nn::os::UnlockMutex(&m_mutex);
        return;
    }
    const u32 serviced = m_roundRobin;
    m_roundRobin = (m_roundRobin + 1) % m_listCount;
    for (StreamingNode* s = m_streamingUsed; s != nullptr; s = s->next) {
        if (!s->bank->CanBeDestroyed() && !s->bank->LoadingFinished()) s->bank->Tick(dt);
    }
    // Only this thread frees nodes, so the next node stays valid while the mutex is let go.
    Node* node = m_lists[serviced].usedHead;
    while (node != nullptr) {
        Node* next = node->next;
        BankObject* bank = node->bank;
        bank->Tick(dt);
        if (bank->CanBeDestroyed()) {
            if (bank->RegistrationKind() == 2) UnlinkStreaming(bank);
            FreeNode(serviced, node);
            if (bank->InIdTable()) m_idTable.Remove(bank);
            ++m_releasing;
            nn::os::UnlockMutex(&m_mutex);
            bank->Released();
            nn::os::LockMutex(&m_mutex);
            DestroyBank(bank);
            --m_releasing;
        } else if (bank->RegistrationKind() == 2 && bank->IsReady() && !bank->InIdTable()) {
            m_idTable.Insert(bank);
        }
        node = next;
    }
    nn::os::UnlockMutex(&m_mutex);
}

i32 CreateBankManager(u32 capacity, u32 listCount) {
    if (g_bankManager.IsSet()) return 0;
    if (capacity == 0 || listCount == 0) return -1;
    BankManager* manager = New<BankManager>(kMemTagCore);
    if (manager == nullptr) return -1;
    if (manager->Create(capacity, listCount) != 0) {
        Delete(manager);
        return -1;
    }
    return g_bankManager.Reset(manager) ? 0 : -1;
}

void ReleaseBankManager() {
    g_bankManager.Reset(nullptr);
}

SharedRef<BankManager> GetBankManager() {
    return g_bankManager.Copy();
}

nn::os::MutexType& GetBankManagerMutex() {
    SharedRef<BankManager> manager = g_bankManager.Copy();
    return manager ? manager->Mutex() : g_fallbackMutex.mutex;
}

} // namespace sonk
