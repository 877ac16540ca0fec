#include "ks/fio/FileLoader.h"

#include "ks/fio/FileIOManager.h"
#include "ks/memory/Allocation.h"
#include "nn/os/Thread.h"

namespace ks::fio {

// ---- FileLoader ----

FileLoader::FileLoader(ks::memory::MemoryPool* pool) : allocator(pool) {}

FileLoader::~FileLoader() {
    if (releaseData != 0 && dataOwned != 0 && data != nullptr) {
        ks::memory::free(data);
        data = nullptr;
        dataOwned = 0;
    }
}

void FileLoader::operator delete(void* ptr) {
    ks::memory::free(ptr);
}

void FileLoader::prepare(u32 requestKind) {
    wait();
    kind = requestKind;
    result = FileResultPending;
    data = nullptr;
    size = 0;
    flag = 0;
    dataOwned = 0;
}

void FileLoader::refuse(u32 requestKind, u32 code) {
    result = code;
    kind = requestKind;
    data = nullptr;
    size = 0;
    flag = 0;
    dataOwned = 0;
}

bool FileLoader::readSync(const char* name, ks::memory::MemoryPool* pool, const ReadParam& param) {
    if (!read(name, pool, param)) return false;
    wait();
    return result == FileResultSuccess;
}

bool FileLoader::readToSync(const char* name, void* buffer, u64 bytes, u64 offset, u8 origin) {
    if (!readTo(name, buffer, bytes, offset, origin)) return false;
    wait();
    return result == FileResultSuccess;
}

bool FileLoader::writeSync(const char* name, const void* bytes, u64 count) {
    if (!write(name, bytes, count)) return false;
    wait();
    return result == FileResultSuccess;
}

bool FileLoader::writeAtSync(const char* name, const void* bytes, u64 count, u64 offset, u8 origin) {
    if (!writeAt(name, bytes, count, offset, origin)) return false;
    wait();
    return result == FileResultSuccess;
}

bool FileLoader::appendSync(const char* name, const void* bytes, u64 count) {
    if (!append(name, bytes, count)) return false;
    wait();
    return result == FileResultSuccess;
}

bool FileLoader::existsSync(const char* name) {
    if (!exists(name)) return false;
    wait();
    return result == FileResultSuccess;
}

bool FileLoader::getSizeSync(const char* name) {
    if (!getSize(name)) return false;
    wait();
    return result == FileResultSuccess;
}

bool FileLoader::removeSync(const char* name) {
    if (!remove(name)) return false;
    wait();
    return result == FileResultSuccess;
}

// ---- FileLoaderImpl ----

FileLoaderImpl::FileLoaderImpl(ks::memory::MemoryPool* pool) : FileLoader(pool) {}

FileLoaderImpl::~FileLoaderImpl() {
    if (FileIORequest* inFlight = request.load(std::memory_order_acquire)) {
        inFlight->cancel.store(1, std::memory_order_release);
        releaseData = 1;
        wait();
    }
}

bool FileLoaderImpl::submit(u32 requestKind, const char* name, const Arguments& a) {
    if (isBusy()) {
        refuse(requestKind, FileResultBusy);
        return false;
    }
    prepare(requestKind);
    FileIOManager* manager = FileIOManager::getInstance();
    FileIORequest* fresh = manager != nullptr ? manager->allocateRequest() : nullptr;
    if (fresh == nullptr) {
        refuse(requestKind, FileResultNoRequestSlot);
        return false;
    }
    fresh->setName(name);
    fresh->kind = requestKind;
    fresh->buffer = a.buffer;
    fresh->pool = a.pool;
    fresh->size = a.size;
    fresh->offset = a.offset;
    fresh->origin = a.origin;
    fresh->alignment = a.alignment;
    fresh->writeMode = a.writeMode;
    fresh->priority = priority;
    fresh->notify = this;
    fresh->device = static_cast<u8>(device);
    // Attached before it is queued: the completion may arrive on another thread at once.
    request.store(fresh, std::memory_order_release);
    manager->queueRequest(fresh);
    return true;
}

bool FileLoaderImpl::read(const char* name, ks::memory::MemoryPool* pool, const ReadParam& param) {
    Arguments a;
    a.pool = pool;
    a.size = param.size;
    a.offset = param.offset;
    a.origin = static_cast<u8>(param.origin);
    a.alignment = param.alignment;
    return submit(FileIORequestRead, name, a);
}

bool FileLoaderImpl::readTo(const char* name, void* buffer, u64 bytes, u64 offset, u8 origin) {
    Arguments a;
    a.buffer = buffer;
    a.size = bytes;
    a.offset = offset;
    a.origin = origin;
    return submit(FileIORequestRead, name, a);
}

bool FileLoaderImpl::write(const char* name, const void* bytes, u64 count) {
    Arguments a;
    a.buffer = const_cast<void*>(bytes);
    a.size = count;
    a.writeMode = 1;
    return submit(FileIORequestWrite, name, a);
}

bool FileLoaderImpl::writeAt(const char* name, const void* bytes, u64 count, u64 offset, u8 origin) {
    Arguments a;
    a.buffer = const_cast<void*>(bytes);
    a.size = count;
    a.offset = offset;
    a.origin = origin;
    a.writeMode = 3;
    return submit(FileIORequestWrite, name, a);
}

bool FileLoaderImpl::append(const char* name, const void* bytes, u64 count) {
    Arguments a;
    a.buffer = const_cast<void*>(bytes);
    a.size = count;
    a.origin = 2;
    a.writeMode = 2;
    return submit(FileIORequestWrite, name, a);
}

bool FileLoaderImpl::exists(const char* name) {
    return submit(FileIORequestExists, name, Arguments());
}
bool FileLoaderImpl::getSize(const char* name) {
    return submit(FileIORequestSize, name, Arguments());
}
bool FileLoaderImpl::remove(const char* name) {
    return submit(FileIORequestRemove, name, Arguments());
}

const char* FileLoaderImpl::getRequestName() const {
    FileIORequest* inFlight = request.load(std::memory_order_acquire);
    return inFlight != nullptr ? inFlight->inlineName : nullptr;
}

void FileLoaderImpl::wait() {
    while (isBusy()) {
        nn::os::SleepThread(nn::TimeSpan::FromMilliSeconds(1));
        FileIOManager* manager = FileIOManager::getInstance();
        if (manager == nullptr) {
            // The manager is gone and its requests with it; nothing will complete.
            request.store(nullptr, std::memory_order_release);
            break;
        }
        manager->dispatchCompletions();
    }
}

bool FileLoaderImpl::cancelAll() {
    if (FileIOManager* manager = FileIOManager::getInstance()) return manager->cancelAllPending();
    return true;
}

void FileLoaderImpl::onNotify(FileIORequest& completed) {
    if (&completed != request.load(std::memory_order_acquire)) return;
    if (completed.kind <= FileIORequestRemove) {
        kind = completed.kind;
        result = completed.result;
        flag = completed.flag;
        if (completed.kind == FileIORequestRead) {
            data = completed.buffer;
            size = completed.size;
            dataOwned = completed.bufferOwned;
        } else if (completed.kind == FileIORequestSize) {
            data = nullptr;
            size = completed.size;
            dataOwned = 0;
        } else {
            data = nullptr;
            size = 0;
            dataOwned = 0;
        }
    }
    completed.cancel.store(1, std::memory_order_release);
    completed.notify = nullptr;
    request.store(nullptr, std::memory_order_release);
}

} // namespace ks::fio
