#pragma once
#include "common/Types.h"
#include "nn/os/Mutex.h"
#include "sonk/core/Handle.h"
#include "sonk/core/ResultCode.h"
#include "sonk/core/SharedHolder.h"
#include "sonk/pool/BlockPool.h"
#include "sonk/pool/ObjectTable.h"

namespace sonk {

class BankObject;
class BankReleaseCallback;
class StreamingCallback;

// Registers banks, hands out their handles, finds them by handle and bank id, and destroys them
// once their unload was asked and nothing uses them. The bookkeeping is spread over several
// lists, one serviced per tick.
class BankManager {
public:
    static constexpr u32 kIdBuckets = 257;
    static constexpr i32 kStreamingNodes = 16;

    BankManager();
    ~BankManager();
    BankManager(const BankManager&) = delete;
    BankManager& operator=(const BankManager&) = delete;

    // 0, or -1 when either value is 0 or the lists cannot be had.
    i32 Create(u32 capacity, u32 listCount);

    ResultCode RegisterMemoryBank(const void* data, BankReleaseCallback* callback, u64 userValue, Handle* out);
    ResultCode RegisterStreamingBank(void* buffer, u32 size, StreamingCallback* callback, u64 userValue, Handle* out);
    BankObject* FindByHandle(Handle handle);
    // id: bank id in the high 16 bits, first record id in the low 16 bits.
    BankObject* FindById(u32 id);
    // The ready bank whose header carries the 16-bit bank id, whatever its identity flag.
    BankObject* FindByBankId(u16 bankId);
    i32 BankCount();
    void RequestUnloadAll();
    // Update thread, once per engine update.
    void Tick(f32 dt);

    nn::os::MutexType& Mutex() { return m_mutex; }
    // Banks taken off their list whose release callback or destruction is still running; a
    // waiting unload returns only once this is 0 too. Caller holds the mutex.
    i32 ReleasingCount() const { return m_releasing; }
    u32 ListNodeCount(u32 list) const { return list < m_listCount ? m_lists[list].nodeCount : 0; }

private:
    struct Node {
        Node* prev;
        Node* next;
        i32 index;
        bool inUse;
        BankObject* bank;
    };
    struct List {
        Node* nodes = nullptr;
        u32 nodeCount = 0;
        Node* freeHead = nullptr;
        Node* usedHead = nullptr;
        i32 usedCount = 0;
    };
    struct StreamingNode {
        StreamingNode* next;
        BankObject* bank;
        const u8* buffer;
        u32 size;
    };

    // Caller holds the mutex.
    Node* TakeNode(u32* listOut);
    void FreeNode(u32 list, Node* node);
    void DestroyBank(BankObject* bank);
    void UnlinkStreaming(BankObject* bank);
    ResultCode Register(BankObject* bank, i32 kind, const void* data, BankReleaseCallback* callback, u64 userValue,
                        Handle* out, Node* node, u32 list);

    u32 m_listCount = 0;
    u32 m_roundRobin = 0;
    i32 m_releasing = 0;
    BlockPool m_pool; // memory banks
    List* m_lists = nullptr;
    StreamingNode m_streaming[kStreamingNodes] = {};
    StreamingNode* m_streamingFree = nullptr;
    StreamingNode* m_streamingUsed = nullptr;
    i32 m_streamingCount = 0;
    ObjectTable m_idTable;
    u32 m_serial = 0;
    nn::os::MutexType m_mutex{};
};

// The published manager.
i32 CreateBankManager(u32 capacity, u32 listCount);
void ReleaseBankManager();
SharedRef<BankManager> GetBankManager();
// The manager's mutex, or a static stand-in without a manager.
nn::os::MutexType& GetBankManagerMutex();

} // namespace sonk
