#include "kivo/platform/FileSystem.h"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/WorkInFlight.h"
#include "kivo/application/core/GameFiber.h"
#include "kivo/framework/ThreadManager.h"
#include "kivo/platform/BlockDecoder.h"
#include "kivo/platform/BlockScrambler.h"
#include "kivo/platform/GameFileRead.h"
#include "kivo/platform/HostFiles.h"
#include "nn/diag/Log.h"
#include "nn/fs/Mount.h"
#include "nn/os/SteppedClock.h"
#include "ov/io/FileManager.h"
#include "ov/memory/Memory.h"
#include "ov/threading/ThreadManager.h"

namespace Kivo::Platform {

FileSystem* g_fileSystem = nullptr;

namespace {

constexpr const char* FileDescTag = "Kivo/Platform/Common/File/FileDesc";
constexpr u64 DataRootCapacity = 4096;

char g_dataRoot[DataRootCapacity] = "rom:/";
std::atomic<u32> g_requestCount{0};

// Sets `bits` in a request's state word and ends it: done, completion queued, waiters woken.
// The failed bit goes in with the done bit so no one sees a failure before the layer is done.
void EndRequest(FileDesc* desc, u32 bits) {
    {
        std::lock_guard<std::mutex> guard(*desc->mutex);
        desc->state.fetch_or(bits | FileDone);
        if (desc->completion != nullptr && g_fileSystem != nullptr) g_fileSystem->QueueCompletion(desc);
    }
    desc->cond->notify_all();
}

int ReadThreadEntry(unsigned size, const void* argument);
int DecompThreadEntry(unsigned size, const void* argument);
int StreamThreadEntry(unsigned size, const void* argument);

FileSystem* SelfOf(unsigned size, const void* argument) {
    FileSystem* fs = nullptr;
    if (size == sizeof fs && argument != nullptr) std::memcpy(&fs, argument, sizeof fs);
    return fs;
}

std::shared_ptr<Ov::Threading::Thread> MakeThread(const char* name, Kivo::Framework::ThreadEntry entry, u32 priority) {
    Kivo::Framework::ThreadDesc desc;
    desc.Init();
    desc.SetName(name, false, 0);
    desc.entry = entry;
    desc.priority = priority;
    desc.stackSize = FileSystem::ThreadStackSize;
    return Kivo::Framework::ThreadManager::CreateThread(desc);
}

// The game's synchronous reads by id and index: loaded and decoded by the layer; raw files
// are read whole into the caller's destination.
bool ReadThroughLayer(const GameFileRequest& request, GameFileAllocate allocate, GameFileReceive receive, void* user) {
    FileSystem* fs = g_fileSystem;
    if (fs == nullptr || allocate == nullptr) return false;
    FileDesc* desc = fs->Read(request.fileId, request.index, request.flags);
    if (desc == nullptr) return false;
    bool delivered = false;
    if (request.format == FormatZip || request.format == FormatLz4) {
        void* destination = nullptr;
        u64 decoded = 0;
        desc->LoadSync([&](unsigned long size) { return destination = allocate(size, user); },
                       [&](void* data, unsigned long size) {
                           destination = data;
                           decoded = size;
                           delivered = true;
                       },
                       request.format);
        delivered = delivered && (desc->state.load() & (FileFailed | FileCancelled)) == 0;
        if (delivered && receive != nullptr) receive(destination, decoded, user);
    } else {
        const u32 size = desc->size > 0 ? static_cast<u32>(desc->size) : 0;
        void* destination = (desc->state.load() & FileFailed) == 0 ? allocate(size, user) : nullptr;
        if (destination != nullptr || size == 0) {
            const u32 got = desc->ReadSync(destination, size);
            delivered = got == size && (desc->state.load() & (FileFailed | FileCancelled)) == 0;
            if (delivered && receive != nullptr) receive(destination, size, user);
        }
    }
    if (delivered)
        nn::diag::LogVerbose(1, "kivo: read game file %u/%u (%s)", request.fileId, request.index, desc->path.c_str());
    desc->Release();
    return delivered;
}

// Reads by name hand over the file's packed entry as stored, its scrambling undone.
bool ReadNamedThroughLayer(const char* name, u32 flags, GameFileAllocate allocate, GameFileReceive receive,
                           void* user) {
    FileSystem* fs = g_fileSystem;
    if (fs == nullptr || allocate == nullptr) return false;
    FileDesc* desc = fs->Open(name, flags);
    if (desc == nullptr) return false;
    bool delivered = false;
    const u32 size = desc->size > 0 ? static_cast<u32>(desc->size) : 0;
    void* destination = (desc->state.load() & FileFailed) == 0 ? allocate(size, user) : nullptr;
    if (destination != nullptr) {
        const u32 got = desc->ReadSync(destination, size);
        delivered = got == size && (desc->state.load() & (FileFailed | FileCancelled)) == 0;
        if (delivered) {
            nn::diag::LogVerbose(1, "kivo: read %s (%u bytes)", desc->path.c_str(), size);
            DescrambleBlock(static_cast<u8*>(destination), size);
            if (receive != nullptr) receive(destination, size, user);
        }
    }
    desc->Release();
    return delivered;
}

bool Fail(std::string* why, const std::string& text) {
    if (why != nullptr) *why = text;
    return false;
}

int CompareTables(const void* a, const void* b) {
    const FileTable* x = *static_cast<FileTable* const*>(a);
    const FileTable* y = *static_cast<FileTable* const*>(b);
    const int px = x != nullptr ? x->priority : 0x7FFF;
    const int py = y != nullptr ? y->priority : 0x7FFF;
    return px - py;
}

} // namespace

// Data root ---------------------------------------------------------------------------------

std::string ContentDirectory() {
    return nn::fs::host::GetContentDirectory();
}

const char* DataRoot() {
    return g_dataRoot;
}

void SetDataRoot(const char* root) {
    if (root == nullptr || std::strlen(root) >= DataRootCapacity - 1) return;
    std::snprintf(g_dataRoot, sizeof g_dataRoot, "%s", root);
}

void SetDataRootFromFramework(const char* frameworkRoot) {
    if (frameworkRoot == nullptr) return;
    if (std::strchr(frameworkRoot, ':') != nullptr || frameworkRoot[0] == '/')
        SetDataRoot(frameworkRoot);
    else
        SetDataRoot("rom:/");
}

std::string HostPathOf(const std::string& path) {
    if (path.rfind("rom:/", 0) == 0) return ContentDirectory() + "/" + path.substr(5);
    return path;
}

u32 GetFileRequestCount() {
    return g_requestCount.load();
}

// Requests ----------------------------------------------------------------------------------

FileDesc::FileDesc() : mutex(new std::mutex), cond(new std::condition_variable) {}

FileDesc::~FileDesc() {
    FreeTemp();
    delete cond;
    delete mutex;
}

void FileDesc::FreeTemp() {
    Ov::Memory::Free(tempBuffer);
    tempBuffer = nullptr;
}

bool FileDesc::AllocateTemp(int line) {
    FreeTemp();
    tempSize = size > 0 ? static_cast<u64>(size) : 0;
    tempBuffer = Ov::Memory::Allocate(tempSize != 0 ? tempSize : 1, 16, Ov::Memory::MS_temp, FileDescTag, line);
    return tempBuffer != nullptr;
}

void FileDesc::Reset() {
    state.store(0);
    file.reset();
    lastStepBytes = 0;
    bytesSinceSeek = 0;
    pathHash = 0;
    fileId = 0xFFFF;
    index = 0xFFFF;
    priority = 0;
    channel = 0;
    position = 0;
    seekTarget = 0;
    user = nullptr;
    memoryBase = nullptr;
    size = 0;
    completion = nullptr;
    next = nullptr;
    allocate = nullptr;
    receive = nullptr;
    FreeTemp();
    tempSize = 0;
    format = 0;
    streamRequest = 0;
    destination = nullptr;
    decodedSize = 0;
    readCalls = 0;
    path.clear();
}

bool FileDesc::OpenFile(const char* name, bool querySize) {
    const std::string full = std::string(DataRoot()) + (name != nullptr ? name : "");
    bytesSinceSeek = 0;
    readCalls = 0;
    std::shared_ptr<Ov::IO::File> opened;
    try {
        opened = FileSystem::Files().open(Ov::String(full.c_str()), Ov::IO::FileOpenMode_Read);
    } catch (...) {
        opened.reset();
    }
    u64 fileSize = 0;
    // A file manager that opens lazily shows a missing file only when it is asked its size.
    if (opened && querySize && (!opened->querySize(&fileSize) || fileSize > 0x7FFFFFFFu)) opened.reset();
    if (!opened) {
        state.fetch_or(FileFailed);
        return false;
    }
    file = std::move(opened);
    path = full;
    if (querySize) size = static_cast<i32>(fileSize);
    return true;
}

void FileDesc::StartQueued(void* dst, u32 len, bool busy) {
    FileSystem* fs = g_fileSystem;
    std::unique_lock<std::mutex> guard(*mutex);
    if (busy) state.fetch_or(FileBusy);
    state.fetch_and(~u32(FileDone | FileCancelled));
    // A request that cannot be read (its file did not open, or the layer has no threads to
    // serve it) ends at once, so its owner never releases it while it is still queued.
    if ((state.load() & FileFailed) != 0 || fs == nullptr || !fs->readThread || fs->stopRequested.load() != 0) {
        if (dst == nullptr && tempBuffer == nullptr && allocate == nullptr) {
            // A prefetch belongs to the layer, which gives it back.
            guard.unlock();
            Release();
            return;
        }
        state.fetch_or(FileFailed | FileDone);
        if (completion != nullptr && fs != nullptr) fs->QueueCompletion(this);
        guard.unlock();
        cond->notify_all();
        return;
    }
    fs->Queue(this, dst, len, 0);
}

int FileDesc::Setup(Allocate alloc, Receive recv, int blockFormat) {
    format = blockFormat;
    allocate = std::move(alloc);
    receive = std::move(recv);
    if (!AllocateTemp(447)) state.fetch_or(FileFailed);
    StartQueued(tempBuffer, static_cast<u32>(tempSize), true);
    return 0;
}

u32 FileDesc::LoadSync(Allocate alloc, Receive recv, int blockFormat) {
    format = blockFormat;
    allocate = std::move(alloc);
    receive = std::move(recv);
    if (!AllocateTemp(473)) state.fetch_or(FileFailed);
    return ReadSync(tempBuffer, static_cast<u32>(tempSize));
}

u32 FileDesc::ReadAndWait(void* dst, u32 len) {
    StartQueued(dst, len, false);
    FileSystem* fs = g_fileSystem;
    const bool inFiber = Kivo::Application::FiberYieldEnabled.load() && !Kivo::Application::IsOnMainContext();
    if (inFiber && !nn::os::host::IsSteppedClock()) {
        while ((state.load() & FileDone) == 0) {
            if (fs == nullptr || fs->stopRequested.load() != 0) return 0;
            Kivo::Application::YieldGameFiber();
        }
    } else if (inFiber) {
        // With one game step per display frame the read ends within its step: yielding would let
        // the steps go on for as long as the machine takes to read. Loads that wait for their
        // destination are handed on here, as the frame would.
        std::unique_lock<std::mutex> guard(*mutex);
        while (!cond->wait_for(guard, std::chrono::milliseconds(2), [this] { return (state.load() & FileDone) != 0; })) {
            if (fs == nullptr || fs->stopRequested.load() != 0) return 0;
            guard.unlock();
            fs->RunAllocations();
            guard.lock();
        }
    } else {
        std::unique_lock<std::mutex> guard(*mutex);
        cond->wait(guard, [this] { return (state.load() & FileDone) != 0; });
    }
    if (fs != nullptr) fs->Update();
    return lastStepBytes;
}

int FileDesc::Start(void* dst) {
    if ((state.load() & FileNotCounted) == 0) g_requestCount.fetch_add(1);
    StartQueued(dst, size > 0 ? static_cast<u32>(size) : 0, true);
    return 0;
}

int FileDesc::StartRead(void* dst, u32 len) {
    StartQueued(dst, len, true);
    return 0;
}

int FileDesc::StartPrefetch() {
    StartQueued(nullptr, size > 0 ? static_cast<u32>(size) : 0, true);
    return 0;
}

void FileDesc::Seek(u32 pos) {
    seekTarget = pos;
    state.fetch_or(FileSeekPending);
}

void FileDesc::Wait() {
    if ((state.load() & FileBusy) == 0) return;
    // A load waits for its destination until the layer's update hands it on; a waiter that is
    // itself the one to run that update (a window closing mid-load) would wait for ever, so the
    // waiter hands the waiting loads on itself.
    FileSystem* fs = g_fileSystem;
    std::unique_lock<std::mutex> guard(*mutex);
    while (!cond->wait_for(guard, std::chrono::milliseconds(2), [this] { return (state.load() & FileDone) != 0; })) {
        if (fs == nullptr || fs != g_fileSystem) continue;
        guard.unlock();
        fs->RunAllocations();
        guard.lock();
    }
}

void FileDesc::SetCallback(Completion fn, void* userData) {
    completion = fn;
    user = userData;
}

void FileDesc::Finish() {
    EndRequest(this, 0);
}

void FileDesc::Cancel() {
    lastStepBytes = 0;
    EndRequest(this, FileDone | FileCancelled);
}

void FileDesc::Release() {
    if (FileSystem* fs = g_fileSystem) {
        // A request whose completion has not run yet leaves the completion list first.
        std::lock_guard<std::recursive_mutex> guard(*fs->listMutex);
        auto unlink = [this](FileDesc** link) {
            for (; *link != nullptr; link = &(*link)->next) {
                if (*link == this) {
                    *link = next;
                    return true;
                }
            }
            return false;
        };
        bool found = unlink(&fs->completionList);
        for (FileSystem::RunningCompletions* r = fs->running; r != nullptr && !found; r = r->outer)
            found = unlink(&r->head);
        next = nullptr;
    }
    file.reset();
    path.clear();
    allocate = nullptr;
    receive = nullptr;
    FreeTemp();
    format = 0;
    tempSize = 0;
    state.store(0);
}

// File layer --------------------------------------------------------------------------------

namespace {
std::atomic<Ov::IO::FileManager*> g_installedFiles{nullptr};
}

Ov::IO::FileManager& FileSystem::Files() {
    static HostFileManager host;
    Ov::IO::FileManager* installed = g_installedFiles.load();
    return installed != nullptr ? *installed : host;
}

void FileSystem::SetFileManager(Ov::IO::FileManager* files) {
    g_installedFiles.store(files);
}

FileSystem::FileSystem() {
    for (FileTable& t : tables)
        t = FileTable{};
    cache.Init(Ov::Memory::MS_FILESYSTEM);
    g_fileSystem = this;
    queue.reserve(RequestCount);
    ringMutex = new std::mutex;
    listMutex = new std::recursive_mutex;
    completionMutex = new std::recursive_mutex;
    readMutex = new std::mutex;
    readCond = new std::condition_variable;
    decodeMutex = new std::mutex;
    decodeCond = new std::condition_variable;
    streamMutex = new std::mutex;
    streamCond = new std::condition_variable;
    for (int c = 0; c < ChannelCount; ++c) {
        channelLimit[c] = 255;
        channelCount[c] = 0;
    }
    SetGameFileReader(ReadThroughLayer);
    SetNamedGameFileReader(ReadNamedThroughLayer);
    streamThread = MakeThread("FileSystem::ReadStream", StreamThreadEntry, StreamPriority);
    decompThread = MakeThread("FileSystem::Decomp", DecompThreadEntry, DecompPriority);
    readThread = MakeThread("FileSystem::Read", ReadThreadEntry, ReadPriority);
    if (!streamThread || !decompThread || !readThread) {
        // Without all three nothing could be served: the layer answers every start as failed.
        streamThread.reset();
        decompThread.reset();
        readThread.reset();
        return;
    }
    FileSystem* self = this;
    Kivo::Framework::ThreadManager::StartThread(streamThread, sizeof self, &self);
    Kivo::Framework::ThreadManager::StartThread(decompThread, sizeof self, &self);
    Kivo::Framework::ThreadManager::StartThread(readThread, sizeof self, &self);
}

FileSystem::~FileSystem() {
    if (readThread) {
        StopThreads();
        while (readExited.load() == 0 || decompExited.load() == 0 || streamExited.load() == 0)
            Kivo::Framework::ThreadManager::Sleep(1);
        streamThread->Join();
        decompThread->Join();
        readThread->Join();
    }
    // What the threads left behind ends as cancelled, so no waiter is left hanging.
    std::vector<QueueEntry> left;
    {
        std::lock_guard<std::mutex> guard(*readMutex);
        left.swap(queue);
    }
    for (const QueueEntry& e : left) {
        if (e.destination == nullptr)
            e.desc->Release();
        else
            e.desc->Cancel();
    }
    FileDesc* pending = nullptr;
    {
        std::lock_guard<std::mutex> guard(*decodeMutex);
        pending = decodeList;
        decodeList = nullptr;
    }
    {
        std::lock_guard<std::recursive_mutex> guard(*listMutex);
        FileDesc* tail = allocationList;
        allocationList = nullptr;
        while (tail != nullptr) {
            FileDesc* n = tail->next;
            tail->next = pending;
            pending = tail;
            tail = n;
        }
    }
    while (pending != nullptr) {
        FileDesc* n = pending->next;
        pending->next = nullptr;
        pending->Cancel();
        pending = n;
    }
    Update();
    // Completion functions that ran above may not start anything new: the layer is going.
    cache.Clear();
    for (FileTable& t : tables)
        t.Clear();
    for (FileDesc& d : requests)
        d.Reset();
    streamThread.reset();
    decompThread.reset();
    readThread.reset();
    if (g_fileSystem == this) g_fileSystem = nullptr;
    if (g_gameFileReader == ReadThroughLayer) SetGameFileReader(nullptr);
    if (g_namedGameFileReader == ReadNamedThroughLayer) SetNamedGameFileReader(nullptr);
    delete streamCond;
    delete streamMutex;
    delete decodeCond;
    delete decodeMutex;
    delete readCond;
    delete readMutex;
    delete completionMutex;
    delete listMutex;
    delete ringMutex;
}

void FileSystem::StopThreads() {
    {
        std::lock_guard<std::mutex> guard(*readMutex);
        stopRequested.store(1);
    }
    readCond->notify_all();
    { std::lock_guard<std::mutex> guard(*decodeMutex); }
    decodeCond->notify_all();
    {
        std::lock_guard<std::mutex> guard(*streamMutex);
        stopRequested.store(1);
    }
    streamCond->notify_all();
}

void DestroyFileSystem(void (*freeBlock)(void*)) {
    FileSystem* fs = g_fileSystem;
    if (fs == nullptr) return;
    fs->~FileSystem();
    (freeBlock != nullptr ? freeBlock : Ov::Memory::Free)(fs);
    g_fileSystem = nullptr;
}

FileDesc* FileSystem::TakeRequest(u32 flags) {
    FileDesc* taken = nullptr;
    {
        std::lock_guard<std::mutex> guard(*ringMutex);
        for (int i = 0; i < RequestCount; ++i) {
            const u32 slot = (nextSlot + static_cast<u32>(i)) % RequestCount;
            if (requests[slot].state.load() != 0) continue;
            nextSlot = slot + 1;
            taken = &requests[slot];
            taken->Reset();
            taken->state.store(FileAllocated);
            taken->channel = 0;
            break;
        }
    }
    if (taken == nullptr) return nullptr;
    taken->state.fetch_or(flags >> 16);
    taken->priority = static_cast<i16>(flags & 0xFFFF);
    return taken;
}

bool FileSystem::Resolve(u16 fileId, u16 index, FileTable::Element* out) const {
    for (const FileTable* t : tableOrder) {
        if (t == nullptr || !t->IsLoaded()) continue;
        if (t->Find(fileId, index, out)) return true;
    }
    return false;
}

void FileSystem::GetFileName(u16 fileId, u16 index, std::string* out) const {
    if (out == nullptr) return;
    FileTable::Element e;
    *out = Resolve(fileId, index, &e) ? std::string(e.name) : std::string();
}

FileDesc* FileSystem::Read(u16 fileId, u16 index, u32 flags) {
    FileDesc* desc = TakeRequest(flags);
    if (desc == nullptr) return nullptr;
    FileTable::Element e;
    if (Resolve(fileId, index, &e) && desc->OpenFile(e.name, false)) {
        desc->fileId = fileId;
        desc->index = index;
        desc->size = e.size;
    }
    return desc;
}

FileDesc* FileSystem::Open(const char* path, u32 flags) {
    if (path == nullptr) return nullptr;
    const u32 hash = FileTablePathHash(path);
    for (const FileTable& t : tables) {
        FileTable::HashRecord record;
        if (!t.FindHash(hash, &record)) continue;
        if (FileDesc* desc = Read(record.fileId, record.index, flags)) return desc;
        break;
    }
    FileDesc* desc = TakeRequest(flags);
    if (desc == nullptr) return nullptr;
    desc->pathHash = hash;
    if (!desc->OpenFile(path, true)) {
        desc->Reset();
        return nullptr;
    }
    return desc;
}

bool FileSystem::Prefetch(u16 fileId, u16 index) {
    FileDesc* desc = Read(fileId, index, 32);
    if (desc == nullptr) return false;
    desc->StartPrefetch();
    return true;
}

bool FileSystem::Queue(FileDesc* desc, void* destination, u32 length, u32 extraFlags) {
    FileDesc* victim = nullptr;
    bool victimPrefetch = false;
    {
        std::lock_guard<std::mutex> guard(*readMutex);
        const u16 c = desc->channel % ChannelCount;
        if (channelCount[c] >= channelLimit[c]) {
            for (auto it = queue.end(); it != queue.begin();) {
                --it;
                if (it->desc->channel % ChannelCount != c) continue;
                victim = it->desc;
                victimPrefetch = it->destination == nullptr;
                queue.erase(it);
                --channelCount[c];
                break;
            }
        }
        const QueueEntry entry{desc, destination, length, desc->state.load() | extraFlags};
        auto at = std::upper_bound(queue.begin(), queue.end(), desc->priority,
                                   [](i16 p, const QueueEntry& e) { return p < e.desc->priority; });
        queue.insert(at, entry);
        ++channelCount[c];
        NoteFront();
    }
    readCond->notify_all();
    // The request that made room ends as cancelled (its own lock, then the list lock).
    // A prefetch belongs to the layer, which gives it back instead.
    if (victim != nullptr) {
        if (victimPrefetch)
            victim->Release();
        else
            victim->Cancel();
    }
    return true;
}

void FileSystem::NoteFront() {
    const bool stream = !queue.empty() && queue.front().desc->streamRequest != 0;
    streamFront.store(stream ? 1 : 0);
    if (stream) {
        std::lock_guard<std::mutex> guard(*streamMutex);
        streamCond->notify_all();
    }
}

void FileSystem::QueueCompletion(FileDesc* desc) {
    std::lock_guard<std::recursive_mutex> guard(*listMutex);
    for (FileDesc* d = completionList; d != nullptr; d = d->next)
        if (d == desc) return;
    // Its completion is about to run in an update already: it runs once, where it stands.
    if (IsRunningCompletion(desc)) return;
    desc->next = nullptr;
    FileDesc** link = &completionList;
    while (*link != nullptr)
        link = &(*link)->next;
    *link = desc;
}

void FileSystem::ServeLoop(bool stream) {
    for (;;) {
        if (stream) {
            std::unique_lock<std::mutex> wait(*streamMutex);
            streamCond->wait(wait, [this] { return stopRequested.load() != 0 || streamFront.load() != 0; });
        }
        std::unique_lock<std::mutex> guard(*readMutex);
        if (!stream)
            readCond->wait(guard, [this] {
                return stopRequested.load() != 0 || (!queue.empty() && queue.front().desc->streamRequest == 0);
            });
        if (stopRequested.load() != 0) break;
        while (!queue.empty() && (queue.front().desc->streamRequest != 0) == stream && stopRequested.load() == 0) {
            const QueueEntry entry = queue.front();
            if (!stream) serving.store(1);
            queue.erase(queue.begin());
            --channelCount[entry.desc->channel % ChannelCount];
            NoteFront();
            if (stream) readCond->notify_all();
            guard.unlock();
            Serve(entry);
            guard.lock();
            if (!stream) {
                serving.store(0);
                common::SignalWorkEnd();
            }
        }
    }
    (stream ? streamExited : readExited).store(1);
}

void FileSystem::Serve(const QueueEntry& entry) {
    FileDesc* desc = entry.desc;
    if (entry.destination == nullptr) {
        cache.Advance();
        cache.Insert(desc, [this, desc](void* copy, u32 length) { return ReadStep(desc, copy, length, false); });
        desc->Release();
        return;
    }
    if (!ReadStep(desc, entry.destination, entry.length)) {
        EndRequest(desc, FileFailed);
        return;
    }
    desc->next = nullptr;
    const bool load = desc->tempBuffer != nullptr && entry.destination == desc->tempBuffer;
    if (!load || desc->streamRequest != 0) {
        EndRequest(desc, 0);
        return;
    }
    // A load: its raw block is in the temporary buffer.
    if (!desc->allocate) {
        EndRequest(desc, FileFailed);
        return;
    }
    if (desc->format == FormatZip) DescrambleBlock(static_cast<u8*>(desc->tempBuffer), desc->tempSize);
    if ((desc->state.load() & FileBusy) != 0) {
        std::lock_guard<std::recursive_mutex> guard(*listMutex);
        FileDesc** link = &allocationList;
        while (*link != nullptr)
            link = &(*link)->next;
        *link = desc;
        return;
    }
    PrepareDestination(desc);
    AppendDecode(desc);
}

bool FileSystem::ReadStep(FileDesc* desc, void* destination, u32 length, bool fromCache) {
    desc->lastStepBytes = 0;
    bool seek = false;
    if ((desc->state.load() & FileSeekPending) != 0) {
        desc->state.fetch_and(~u32(FileSeekPending));
        desc->position = desc->seekTarget;
        seek = true;
    }
    if ((desc->state.load() & FileInMemory) != 0) {
        if (desc->memoryBase == nullptr) return false;
        if (desc->size > 0 && u64(desc->position) + length > u64(desc->size)) return false;
        std::memcpy(destination, static_cast<const u8*>(desc->memoryBase) + desc->position, length);
        desc->lastStepBytes = length;
        return true;
    }
    // The cache's own fill is not served from (nor marks superseded) the slot it fills.
    if (fromCache && cache.Take(desc, desc->position, length, destination)) {
        desc->lastStepBytes = length;
        return true;
    }
    if (!desc->file) return false;
    if (seek) {
        desc->file->seek(desc->position);
        desc->bytesSinceSeek = 0;
    }
    ++desc->readCalls;
    const bool ok = length == 0 || desc->file->read(destination, length);
    u64 got = ok ? length : 0;
    if (const HostFile* host = dynamic_cast<const HostFile*>(desc->file.get()); host != nullptr && length != 0)
        got = host->lastRead;
    desc->bytesSinceSeek += static_cast<u32>(got);
    desc->lastStepBytes = static_cast<u32>(got);
    return ok && got == length;
}

// The decoded size from the block header, and the destination from the allocate callback.
// A header that does not fit its block, or no destination for a non-empty block, marks the
// request failed for the decode step.
bool FileSystem::PrepareDestination(FileDesc* desc) {
    u64 decoded = 0;
    bool ok = GetBlockDecodedSize(desc->tempBuffer, desc->tempSize, desc->format, &decoded);
    desc->decodedSize = ok ? static_cast<i64>(decoded) : 0;
    desc->destination = nullptr;
    if (ok && desc->allocate) {
        try {
            desc->destination = desc->allocate(static_cast<unsigned long>(decoded));
        } catch (...) {
            desc->destination = nullptr;
            ok = false;
        }
        if (desc->destination == nullptr && decoded != 0) ok = false;
    } else {
        ok = false;
    }
    if (!ok) desc->decodeFailed = 1;
    return ok;
}

void FileSystem::AppendDecode(FileDesc* desc) {
    {
        std::lock_guard<std::mutex> guard(*decodeMutex);
        desc->next = nullptr;
        FileDesc** link = &decodeList;
        while (*link != nullptr)
            link = &(*link)->next;
        *link = desc;
    }
    decodeCond->notify_all();
}

void FileSystem::DecodeLoop() {
    for (;;) {
        FileDesc* list = nullptr;
        {
            std::unique_lock<std::mutex> guard(*decodeMutex);
            decodeCond->wait(guard, [this] { return stopRequested.load() != 0 || decodeList != nullptr; });
            if (stopRequested.load() != 0) break;
            list = decodeList;
            decodeList = nullptr;
            decoding.store(1);
        }
        while (list != nullptr) {
            FileDesc* desc = list;
            list = list->next;
            desc->next = nullptr;
            Decode(desc);
        }
        decoding.store(0);
        common::SignalWorkEnd();
    }
    decompExited.store(1);
}

void FileSystem::Decode(FileDesc* desc) {
    u32 fail = desc->decodeFailed != 0 ? u32(FileFailed) : 0u;
    if (desc->allocate) {
        if ((desc->state.load() & (FileFailed | FileCancelled)) == 0 && fail == 0) {
            if (!DecodeBlock(desc->tempBuffer, desc->tempSize, desc->format, desc->destination,
                             static_cast<u64>(desc->decodedSize)))
                fail = FileFailed;
            if (fail == 0 && desc->receive)
                desc->receive(desc->destination, static_cast<unsigned long>(desc->decodedSize));
        }
        desc->destination = nullptr;
        desc->decodedSize = 0;
        desc->receive = nullptr;
        desc->FreeTemp();
        desc->tempSize = 0;
        desc->format = 0;
        desc->allocate = nullptr;
    }
    desc->decodeFailed = 0;
    EndRequest(desc, fail);
}

bool FileSystem::WorkInFlight() {
    if (ready == 0 || readMutex == nullptr || decodeMutex == nullptr) return false;
    {
        std::lock_guard<std::mutex> guard(*readMutex);
        for (const QueueEntry& e : queue)
            if (e.desc->streamRequest == 0) return true;
        if (serving.load() != 0) return true;
    }
    std::lock_guard<std::mutex> guard(*decodeMutex);
    return decodeList != nullptr || decoding.load() != 0;
}

void FileSystem::RunAllocations() {
    std::lock_guard<std::recursive_mutex> guard(*listMutex);
    FileDesc* waiting = allocationList;
    allocationList = nullptr;
    if (waiting != nullptr) {
        for (FileDesc* d = waiting; d != nullptr; d = d->next)
            PrepareDestination(d);
        {
            std::lock_guard<std::mutex> decode(*decodeMutex);
            FileDesc** link = &decodeList;
            while (*link != nullptr)
                link = &(*link)->next;
            *link = waiting;
        }
        decodeCond->notify_all();
    }
}

bool FileSystem::IsRunningCompletion(const FileDesc* desc) const {
    for (const RunningCompletions* r = running; r != nullptr; r = r->outer)
        for (const FileDesc* d = r->head; d != nullptr; d = d->next)
            if (d == desc) return true;
    return false;
}

void FileSystem::Update() {
    // The completions run without the list's lock: one that starts the next read takes its
    // request's lock, and the read threads take the list's lock under that one.
    std::lock_guard<std::recursive_mutex> run(*completionMutex);
    RunAllocations();
    RunningCompletions taken;
    {
        std::lock_guard<std::recursive_mutex> guard(*listMutex);
        taken.head = completionList;
        completionList = nullptr;
        taken.outer = running;
        running = &taken;
    }
    struct Leave {
        FileSystem* fs;
        RunningCompletions* taken;
        ~Leave() {
            std::lock_guard<std::recursive_mutex> guard(*fs->listMutex);
            fs->running = taken->outer;
        }
    } leave{this, &taken};
    for (;;) {
        FileDesc* desc = nullptr;
        {
            std::lock_guard<std::recursive_mutex> guard(*listMutex);
            desc = taken.head;
            if (desc == nullptr) break;
            taken.head = desc->next;
            desc->next = nullptr;
        }
        if (desc->completion != nullptr) desc->completion(desc, desc->user);
    }
}

// File tables -------------------------------------------------------------------------------

bool FileTable::Load(const char* prefix, bool clear, bool edat, u16 tablePriority, std::string* why) {
    const char* name = edat ? FileTableEdatName : FileTableName;
    char path[256];
    if (prefix != nullptr)
        std::snprintf(path, sizeof path, "%s%s", prefix, name);
    else
        std::snprintf(path, sizeof path, "%s", name);
    FileSystem* fs = g_fileSystem;
    FileDesc* desc = fs != nullptr ? fs->Open(path, 0x2000000) : nullptr;
    if (desc == nullptr) {
        flags = 0;
        return Fail(why, "not found");
    }
    const u64 want = desc->size > 0 ? static_cast<u64>(desc->size) : 0;
    u8* bytes = static_cast<u8*>(Ov::Memory::Allocate(want != 0 ? want : 1, 16, Ov::Memory::MS_FILESYSTEM,
                                                      "Kivo/Platform/Common/File/FileTable", 281));
    if (bytes == nullptr) {
        desc->Release();
        flags = 0;
        return Fail(why, "no memory for " + std::to_string(want) + " bytes");
    }
    const u32 got = desc->ReadSync(bytes, static_cast<u32>(want));
    desc->Release();
    if (got < want) {
        Ov::Memory::Free(bytes);
        flags = 0;
        return Fail(why, "only " + std::to_string(got) + " of its " + std::to_string(want) + " bytes could be read");
    }
    if (!Adopt(bytes, want, clear, tablePriority, why)) return false;
    if (edat) flags |= FlagEdat;
    return true;
}

int FileSystem::MountFileTable(const char* prefix) {
    lastError.clear();
    std::string hostDir = HostPathOf(std::string(DataRoot()) + (prefix != nullptr ? prefix : ""));
    while (hostDir.size() > 1 && hostDir.back() == '/')
        hostDir.pop_back();
    lastPath = hostDir + "/" + FileTableName;
    int slot = -1;
    for (int i = 0; i < TableSlotCount; ++i) {
        if ((tables[i].flags & (FileTable::FlagLoaded | FileTable::FlagReserved)) == 0) {
            slot = i;
            break;
        }
    }
    if (slot < 0) {
        lastError = "no free file table slot";
        return -1;
    }
    struct stat st;
    if (::stat(hostDir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        lastError = "content directory '" + hostDir + "' not found (it must hold " + std::string(FileTableName) + ")";
        return -1;
    }
    FileTable& t = tables[slot];
    t.flags = FileTable::FlagReserved;
    std::string why;
    if (!t.Load(prefix, true, false, 255, &why)) {
        t.Clear();
        if (why == "not found")
            lastError = "no file table '" + std::string(FileTableName) + "' in content directory '" + hostDir + "'";
        else
            lastError = "file table '" + lastPath + "' is damaged: " + why;
        return -1;
    }
    EnterTableOrder(&t);
    return slot;
}

void FileSystem::EnterTableOrder(FileTable* table) {
    for (FileTable*& place : tableOrder) {
        if (place == table) return;
        if (place == nullptr) {
            place = table;
            break;
        }
    }
    std::qsort(tableOrder, TableSlotCount, sizeof tableOrder[0], CompareTables);
    lastMountedTable = table;
}

bool ProbeFileTable(std::string* why) {
    const std::string hostDir = HostPathOf(DataRoot()).substr(0, HostPathOf(DataRoot()).find_last_not_of('/') + 1);
    const std::string path = hostDir + "/" + FileTableName;
    auto fail = [why](const std::string& text) {
        if (why != nullptr) *why = text;
        return false;
    };
    struct stat st;
    if (::stat(hostDir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return fail("content directory '" + hostDir + "' not found (it must hold " + std::string(FileTableName) + ")");
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr)
        return fail("no file table '" + std::string(FileTableName) + "' in content directory '" + hostDir + "'");
    std::vector<u8> bytes;
    u8 chunk[4096];
    std::size_t n = 0;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0)
        bytes.insert(bytes.end(), chunk, chunk + n);
    const bool readError = std::ferror(f) != 0;
    std::fclose(f);
    if (readError) return fail("file table '" + path + "' could not be read");
    std::string reason;
    if (!ValidateFileTable(bytes.data(), bytes.size(), nullptr, &reason))
        return fail("file table '" + path + "' is damaged: " + reason);
    return true;
}

namespace {

int ReadThreadEntry(unsigned size, const void* argument) {
    if (FileSystem* fs = SelfOf(size, argument)) fs->ServeLoop(false);
    return 0;
}

int StreamThreadEntry(unsigned size, const void* argument) {
    if (FileSystem* fs = SelfOf(size, argument)) fs->ServeLoop(true);
    return 0;
}

int DecompThreadEntry(unsigned size, const void* argument) {
    if (FileSystem* fs = SelfOf(size, argument)) fs->DecodeLoop();
    return 0;
}

} // namespace

} // namespace Kivo::Platform
