#pragma once
// The storage processes of a save slot: small state machines that are prepared once and then
// stepped until done, each step making its platform calls synchronously. Every process first
// takes the program's user (asking with the user selector when none is selected) and mounts
// the user's save data under the slot's mount name; it unmounts before it is done.
#include "common/Types.h"
#include "ks/fnd/IntrusiveRefCounter.h"
#include "ks/savedata/SaveDataBody.h"
#include "ks/savedata/SaveDataTypes.h"
#include "ks/savedata/SaveDateFsEntryList.h"
#include "nn/Result.h"

namespace ks::memory {
class MemoryPool;
}

namespace ks::savedata {

// The process result for a platform result: file-system descriptions 1 -> 4, 2 -> 5, 7 -> 13,
// 30-45 -> 9; every other failure, of any module, -> 1.
u32 mapPlatformResult(nn::Result result);

class SaveDataProcessBase : public ks::fnd::IntrusiveRefCounter {
public:
    ~SaveDataProcessBase() override;

    // False: the process failed at once and its result tells why.
    virtual bool prepare() = 0;
    virtual void step() = 0;
    virtual bool isDone() const = 0;

    u32 getResult() const { return result; }
    u32 getState() const { return state; }
    // The body a save wrote or a load read (null when there is none).
    SaveDataBody* getBody() const { return body; }
    SaveDateFsEntryList* getEntryList() const { return entryList; }
    const SaveDataFileDesc& getFile() const { return file; }
    const char* getMountName() const { return mountName; }
    bool isMounted() const { return mounted != 0; }
    ks::memory::MemoryPool* getPool() const { return pool; }

    // Processes live in pools; a delete hands the block back to the pool that holds it.
    static void operator delete(void* ptr);

protected:
    SaveDataProcessBase(ks::memory::MemoryPool* pool, const SaveDataFileDesc& file, const char* mountName);

    // The user, then (with `ensure`) the user's save data, then the mount. False when the
    // process cannot go on; the result says why and nothing is mounted.
    bool mountUserSaveData(bool ensure);
    void unmount();
    // The shape the save, load and list processes share, one state per step: mount (0),
    // the file work (1), unmount (2), done (3). A failed mount goes straight to done.
    template <class Work>
    void stepMountedWork(bool ensure, Work&& work) {
        switch (state) {
        case 0:
            result = SaveDataResultSuccess;
            state = mountUserSaveData(ensure) ? 1 : 3;
            break;
        case 1:
            work();
            state = 2;
            break;
        case 2:
            unmount();
            state = 3;
            break;
        default:
            break;
        }
    }
    // "<mount>:/<file>"; false (result 1) when it does not fit.
    bool makePath(char* out, u64 size, const char* fileName);
    void setBody(SaveDataBody* b);
    void setEntryList(SaveDateFsEntryList* list);

    static constexpr u64 PathBytes = 1100;

    ks::memory::MemoryPool* pool;
    SaveDataFileDesc file;
    SaveDataBody* body = nullptr;
    u32 state = 0;
    SaveDateFsEntryList* entryList = nullptr;
    u32 result = 0;
    u8 mounted = 0;
    const char* mountName;
};

class SaveDataSaveProcess : public SaveDataProcessBase {
public:
    SaveDataSaveProcess(ks::memory::MemoryPool* pool, const SaveDataFileDesc& file, const char* mountName,
                        const void* data, u64 size);
    // Builds and checks the body; false with result 1 when that fails.
    bool prepare() override;
    void step() override;
    bool isDone() const override { return state == 3; }

private:
    void writeFile();

    const void* sourceData;
    u64 sourceSize;
};

class SaveDataLoadProcess : public SaveDataProcessBase {
public:
    SaveDataLoadProcess(ks::memory::MemoryPool* pool, const SaveDataFileDesc& file, const char* mountName);
    bool prepare() override { return true; }
    void step() override;
    bool isDone() const override { return state == 3; }

private:
    void readFile();
};

class SaveDataCopyProcess : public SaveDataProcessBase {
public:
    SaveDataCopyProcess(ks::memory::MemoryPool* pool, const SaveDataFileDesc& source, const SaveDataFileDesc& target,
                        const char* mountName);
    ~SaveDataCopyProcess() override;
    bool prepare() override { return true; }
    void step() override;
    bool isDone() const override { return state == 3; }

    SaveDataLoadProcess* getLoadProcess() const { return load; }
    SaveDataSaveProcess* getSaveProcess() const { return save; }

private:
    SaveDataFileDesc target;
    SaveDataLoadProcess* load = nullptr;
    SaveDataSaveProcess* save = nullptr;
};

class SaveDataRemoveProcess : public SaveDataProcessBase {
public:
    SaveDataRemoveProcess(ks::memory::MemoryPool* pool, const SaveDataFileDesc& file, const char* mountName);
    bool prepare() override {
        state = 0;
        return true;
    }
    void step() override;
    bool isDone() const override { return state == 3; }
};

// Result 0 answers that the user's save data exists.
class SaveDataExistProcess : public SaveDataProcessBase {
public:
    SaveDataExistProcess(ks::memory::MemoryPool* pool, const SaveDataFileDesc& file, const char* mountName);
    bool prepare() override { return true; }
    void step() override;
    bool isDone() const override { return state == 5; }
};

class SaveDataListProcess : public SaveDataProcessBase {
public:
    SaveDataListProcess(ks::memory::MemoryPool* pool, const char* mountName);
    bool prepare() override {
        state = 0;
        return true;
    }
    void step() override;
    bool isDone() const override { return state == 3; }

private:
    void readRoot();
};

} // namespace ks::savedata
