#pragma once
#include <atomic>

#include "common/Types.h"
#include "sonk/bank/BankFile.h"
#include "sonk/core/Handle.h"
#include "sonk/core/ResultCode.h"
#include "sonk/pool/ObjectTable.h"

namespace sonk {

class SoundCallback;

// Told when a bank is destroyed, so the owner may free the bank's memory.
class BankReleaseCallback {
public:
    virtual ~BankReleaseCallback() = default;
    virtual void Release(u64 userValue) = 0;
};

struct BankLoadParams {
    Handle handle = 0;
    BankReleaseCallback* callback = nullptr;
    u64 userValue = 0;
    i32 kind = 0; // 1 sound bank, 2 music bank
    const void* data = nullptr;
    bool ownsData = false;
};

// A registered bank. Memory banks use this class as it stands; streamed banks derive from it.
class BankObject : public ObjectTableEntry {
public:
    BankObject() = default;
    explicit BankObject(Handle h) : handle(h) {}
    BankObject(const BankObject&) = delete;
    BankObject& operator=(const BankObject&) = delete;
    ~BankObject() override;

    // 1 for memory banks, 2 for streamed ones.
    virtual i32 RegistrationKind() const { return 1; }
    virtual bool CanBeDestroyed() const { return unloadRequested.load() != 0 && referenceCount.load() <= 0; }
    virtual bool LoadingFinished() const { return true; }
    virtual bool IsReady() const { return true; }
    virtual const void* Data() const { return data; }
    virtual ResultCode Initialize(const BankLoadParams& params);
    virtual void Tick(f32 dt);

    BankHeaderView Header() const { return BankHeaderView(Data()); }
    SoundBankView SoundBank() const { return SoundBankView(Header()); }
    MusicBankView MusicBank() const { return MusicBankView(Header()); }
    u32 IdBucket() const { return BankId() % 257u; }
    i32 GetBucket() const override { return static_cast<i32>(IdBucket()); }
    ObjectTableLink* GetLink() override { return &idLink; }
    bool InIdTable() const { return idLink.bucket >= 0; }
    // The header's bank id; 0xFFFF for a bank of another kind.
    u16 BankId() const;

    // Prepared objects from the bank; -1 once its unload was asked.
    ResultCode StartSound(i32 selector, SoundCallback* callback, u64 userValue, i32 flag, u64 value, Handle* out);
    ResultCode StartMusic(i32 selector, SoundCallback* callback, u64 userValue, i32 flag, u64 value, Handle* out);
    void StopAll(f32 fade);
    void AddReference() { referenceCount.fetch_add(1); }
    void DropReference() { referenceCount.fetch_sub(1); }
    void RequestUnload() { unloadRequested.store(1); }
    // Calls the release callback with the user value.
    void Released();

    // One error line for each material of the bank that cannot play (codec 7).
    void NameUnplayableMaterials() const;

    Handle handle = 0;
    std::atomic<i32> referenceCount{0};
    std::atomic<u8> unloadRequested{0};
    u64 userValue = 0;
    BankReleaseCallback* callback = nullptr;
    i32 kind = 0;
    const void* data = nullptr;
    bool ownsData = false;

    // Kept by the bank manager: the bank-id table's link, and whether the object lives in the
    // manager's pool (memory banks) or came from the streamed banks' own allocation.
    ObjectTableLink idLink;
    bool pooled = false;
};

} // namespace sonk
