#pragma once
#include "common/Types.h"
#include "ks/fio/FileIORequest.h"
#include "ks/fnd/IntrusiveRefCounter.h"

namespace ks::memory {
class MemoryPool;
}

namespace ks::fio {

struct ReadParam {
    u64 size = 0; // 0: the whole file
    u64 offset = 0;
    u32 origin = 0;
    u32 alignment = 0;
};

// The caller's handle on the file-IO thread: one request at a time, each operation in an
// asynchronous form and a synchronous form that waits. The results of the last request are
// read from the loader once it is no longer busy.
class FileLoader : public ks::fnd::IntrusiveRefCounter {
public:
    explicit FileLoader(ks::memory::MemoryPool* allocator);
    // Frees data the worker allocated when release-data is set.
    ~FileLoader() override;

    virtual bool readSync(const char* name, ks::memory::MemoryPool* pool, const ReadParam& param);
    virtual bool read(const char* name, ks::memory::MemoryPool* pool, const ReadParam& param) = 0;
    virtual bool readTo(const char* name, void* buffer, u64 size, u64 offset, u8 origin) = 0;
    virtual bool writeSync(const char* name, const void* data, u64 size);
    virtual bool write(const char* name, const void* data, u64 size) = 0;
    virtual bool writeAtSync(const char* name, const void* data, u64 size, u64 offset, u8 origin);
    virtual bool writeAt(const char* name, const void* data, u64 size, u64 offset, u8 origin) = 0;
    virtual bool appendSync(const char* name, const void* data, u64 size);
    virtual bool append(const char* name, const void* data, u64 size) = 0;
    virtual bool existsSync(const char* name);
    virtual bool exists(const char* name) = 0;
    virtual bool getSizeSync(const char* name);
    virtual bool getSize(const char* name) = 0;
    virtual bool removeSync(const char* name);
    virtual bool remove(const char* name) = 0;
    virtual bool isBusy() const = 0;
    virtual const char* getRequestName() const = 0;
    // Waits, then resets the results for a request of the kind.
    virtual void prepare(u32 kind);
    virtual void wait() = 0;

    bool readToSync(const char* name, void* buffer, u64 size, u64 offset, u8 origin);

    u32 getKind() const { return kind; }
    u32 getResult() const { return result; }
    void* getData() const { return data; }
    u64 getDataSize() const { return size; }
    bool getFlag() const { return flag != 0; }
    bool isDataOwned() const { return dataOwned != 0; }
    u8 getPriority() const { return priority; }
    void setPriority(u8 value) { priority = value; }
    void setReleaseData(bool value) { releaseData = value ? 1 : 0; }
    // Hands the worker-allocated data to the caller, who frees it by address.
    void* detachData() {
        void* p = data;
        data = nullptr;
        dataOwned = 0;
        return p;
    }

    // Loaders live in pool memory; it goes back there by address.
    static void operator delete(void* ptr);

protected:
    // Clears the results after a refused request.
    void refuse(u32 requestKind, u32 code);

    ks::memory::MemoryPool* allocator;
    u32 kind = FileIORequestIdle;
    u32 result = FileResultPending;
    void* data = nullptr;
    u64 size = 0;
    u32 device = 0;
    u8 priority = FileIODefaultPriority;
    u8 flag = 0;
    u8 dataOwned = 0;
    u8 releaseData = 0;
};

class FileLoaderImpl : public FileLoader, public FileIONotify {
public:
    explicit FileLoaderImpl(ks::memory::MemoryPool* allocator);
    // A request in flight is cancelled (or completes) before the loader goes.
    ~FileLoaderImpl() override;

    bool read(const char* name, ks::memory::MemoryPool* pool, const ReadParam& param) override;
    bool readTo(const char* name, void* buffer, u64 size, u64 offset, u8 origin) override;
    bool write(const char* name, const void* data, u64 size) override;
    bool writeAt(const char* name, const void* data, u64 size, u64 offset, u8 origin) override;
    bool append(const char* name, const void* data, u64 size) override;
    bool exists(const char* name) override;
    bool getSize(const char* name) override;
    bool remove(const char* name) override;
    bool isBusy() const override { return request.load(std::memory_order_acquire) != nullptr; }
    const char* getRequestName() const override;
    // While a request is in flight: sleep 1 ms, then deliver completions.
    void wait() override;
    // Cancels every load still waiting for the file worker (this loader's and all others');
    // each owner is told its request was cancelled. True.
    virtual bool cancelAll();
    virtual void onNotify(FileIORequest& completed);

    void notify(FileIORequest& completed) override { onNotify(completed); }

private:
    struct Arguments {
        void* buffer = nullptr;
        ks::memory::MemoryPool* pool = nullptr;
        u64 size = 0;
        u64 offset = 0;
        u8 origin = 0;
        u32 alignment = 0;
        u8 writeMode = 0;
    };
    bool submit(u32 requestKind, const char* name, const Arguments& arguments);
};

} // namespace ks::fio
