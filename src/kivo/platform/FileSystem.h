#pragma once
// The game file layer: a fixed ring of 64 file requests, one priority queue served by a read,
// a decode and a stream thread, the mounted file tables and the prefetch cache. Every game
// file is read through it, by (file id, index) or by path.
#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "common/Types.h"
#include "kivo/platform/FileCache.h"
#include "kivo/platform/FileTable.h"

namespace Ov::IO {
class File;
class FileManager;
} // namespace Ov::IO

namespace Ov::Threading {
class Thread;
}

namespace Kivo::Platform {

// The content directory behind "rom:/": the --data directory, or Data/ beside the executable.
std::string ContentDirectory();

// The file layer's data root, put in front of every name it opens (at most 4095 characters).
// On this host the content directory is the "rom:/" mount, so that is the default.
const char* DataRoot();
void SetDataRoot(const char* root);
// The framework's root of game files to the data root: the console keeps them in the
// framework's folder ("Data/") of its content; here that folder is the content directory
// itself, mounted as "rom:/", so a relative root becomes "rom:/". A mounted or absolute root
// is taken as it stands.
void SetDataRootFromFramework(const char* frameworkRoot);
// Where a data-root path lies on the host ("rom:/x" is x in the content directory).
std::string HostPathOf(const std::string& path);

enum FileStateBits : u32 {
    FileAllocated = 0x1,
    FileFailed = 0x2,
    FileBusy = 0x4,
    FileCancelled = 0x8,
    FileSeekPending = 0x20,
    // Passed as 0x2000000 in the request flags by the file table and movie loads: such a
    // request is not counted in the program-wide request counter.
    FileNotCounted = 0x200,
    FileDone = 0x4000,
    FileInMemory = 0x8000,
    FileEnded = 0x400A,
};

// Block formats of a load: 1 a zip local entry (scrambled in the content), 2 an LZ4 block
// behind an 8-byte header; anything else is taken raw.
enum FormatTypes : int {
    FormatRaw = 0,
    FormatZip = 1,
    FormatLz4 = 2,
};

// Starts made through FileDesc::Start by requests without FileNotCounted, program-wide.
u32 GetFileRequestCount();

class FileDesc {
public:
    using Completion = void (*)(FileDesc* desc, void* user);
    using Allocate = std::function<void*(unsigned long)>;
    using Receive = std::function<void(void*, unsigned long)>;

    FileDesc();
    ~FileDesc();
    FileDesc(const FileDesc&) = delete;
    FileDesc& operator=(const FileDesc&) = delete;

    // Builds the path from the data root and `name` and opens it; false (and the failed bit)
    // when it cannot be opened.
    bool OpenFile(const char* name, bool querySize);

    // Asynchronous load: the allocate callback runs in FileSystem::Update on the main thread,
    // receive on the decode thread. Returns 0.
    int Setup(Allocate allocate, Receive receive, int format);
    // Synchronous load: allocate on the read thread, receive on the decode thread; returns
    // the raw bytes read (0 when the request failed).
    u32 LoadSync(Allocate allocate, Receive receive, int format);
    // Queues a read of len bytes at the position into dst and waits for it: on the game fiber
    // after start-up by yielding the fiber across display frames (0 at once when the layer is
    // shutting down), otherwise on the request's condition variable. Then runs the layer's
    // per-frame update and answers the bytes delivered.
    u32 ReadAndWait(void* dst, u32 len);
    u32 ReadSync(void* dst, u32 len) { return ReadAndWait(dst, len); }
    u32 ReadAllSync(void* dst) { return ReadSync(dst, size > 0 ? static_cast<u32>(size) : 0); }
    // Asynchronous read of the whole file into dst; counted unless FileNotCounted.
    int Start(void* dst);
    // Asynchronous read of len bytes at the position (streams, the cache).
    int StartRead(void* dst, u32 len);
    // Hands the request to the prefetch cache; it then belongs to the file layer.
    int StartPrefetch();

    void Seek(u32 pos);
    void Wait();
    bool IsFinished() const { return (state.load() & FileEnded) != 0; }
    bool IsCancelled() const { return (state.load() & FileCancelled) != 0; }
    void SetCallback(Completion fn, void* userData);
    // Serves this request on the stream thread. The owner of a streamed file (the sound
    // stream's ring buffer when it attaches the request) marks it before the first start.
    void MarkStream(bool stream = true) { streamRequest = stream ? 1 : 0; }

    // File layer threads: ends the request (done), queues its completion, wakes waiters.
    void Finish();
    // Ends the request as done and cancelled, with no bytes.
    void Cancel();
    // Gives the slot back (state 0). Only ended or never-started requests are released.
    void Release();
    static void ReleaseIfAny(FileDesc* desc) {
        if (desc != nullptr) desc->Release();
    }
    // The slot's empty form when it is taken.
    void Reset();

    std::string path;
    std::atomic<u32> state{0};
    std::shared_ptr<Ov::IO::File> file;
    u16 fileId = 0xFFFF;
    u16 index = 0xFFFF;
    const void* memoryBase = nullptr;
    i32 size = 0;
    i16 priority = 0;
    u16 channel = 0;
    u32 position = 0;
    u32 seekTarget = 0;
    Completion completion = nullptr;
    FileDesc* next = nullptr;
    std::mutex* mutex = nullptr;
    std::condition_variable* cond = nullptr;
    void* user = nullptr;
    u32 lastStepBytes = 0;
    u32 bytesSinceSeek = 0;
    u32 pathHash = 0;
    u8 streamRequest = 0;
    Allocate allocate;
    Receive receive;
    void* tempBuffer = nullptr;
    u64 tempSize = 0;
    void* destination = nullptr;
    i64 decodedSize = 0;
    int format = 0;
    u32 readCalls = 0;
    // Set by the layer when the block's header or destination is unusable; the decode step
    // then skips the receive callback and ends the request failed.
    u8 decodeFailed = 0;

private:
    friend class FileSystem;
    void StartQueued(void* dst, u32 len, bool busy);
    bool AllocateTemp(int line);
    void FreeTemp();
};

class FileSystem {
public:
    static constexpr int TableSlotCount = 64;
    static constexpr int RequestCount = 64;
    static constexpr int ChannelCount = 8;
    static constexpr u32 ThreadStackSize = 32768;
    static constexpr u32 ReadPriority = 32;
    static constexpr u32 DecompPriority = 35;
    static constexpr u32 StreamPriority = 29;

    struct QueueEntry {
        FileDesc* desc = nullptr;
        void* destination = nullptr; // null: a prefetch
        u32 length = 0;
        u32 stateAtQueue = 0;
    };

    FileSystem();
    ~FileSystem();
    FileSystem(const FileSystem&) = delete;
    FileSystem& operator=(const FileSystem&) = delete;

    // A request for (fileId, index) resolved through the mounted tables; none when all 64 are
    // taken. A file no table lists gives a request without a file, which fails when started.
    FileDesc* Read(u16 fileId, u16 index, u32 flags);
    // A request for a path: through the tables' hash lists when one lists it, else opened
    // directly under the data root; none when it cannot be opened or all 64 are taken.
    FileDesc* Open(const char* path, u32 flags);
    // Reads a whole file ahead into the cache; false when no request was free.
    bool Prefetch(u16 fileId, u16 index);

    // Called by every start with the request's own mutex held. Always true.
    bool Queue(FileDesc* desc, void* destination, u32 length, u32 extraFlags);
    // Main thread, first in every display frame: hands destinations to asynchronous loads
    // and runs the completion functions of ended requests.
    void Update();
    // The first half of `Update`: loads waiting for their destination get it and go on to the
    // decode thread.
    void RunAllocations();
    // Whether a read or decode other than a stream's is queued or running on the layer's
    // threads. Loads waiting for their destination are not: the main thread's update hands
    // them on.
    bool WorkInFlight();
    void StopThreads();

    // Takes a free slot and loads "FileTable.bin" behind `prefix` (none: the data root
    // itself); the slot number, or -1 with the reason in LastError().
    int MountFileTable(const char* prefix);
    // Puts a loaded slot into the first empty place of the order list and sorts the list by
    // priority; the slot becomes the last mounted table.
    void EnterTableOrder(FileTable* table);
    // The name of (fileId, index) as the tables resolve it; empty when none answers.
    void GetFileName(u16 fileId, u16 index, std::string* out) const;
    // The first table in priority order that answers for (fileId, index).
    bool Resolve(u16 fileId, u16 index, FileTable::Element* out) const;
    const std::string& LastError() const { return lastError; }
    // The host path of the table the last mount looked for.
    const std::string& LastPath() const { return lastPath; }

    // The file manager this layer opens its files with: the layer's host files (POSIX, "rom:/"
    // in the content directory) unless another is installed; null restores them.
    static Ov::IO::FileManager& Files();
    static void SetFileManager(Ov::IO::FileManager* files);

    // Appends an ended request to the completion list (Finish, Cancel).
    void QueueCompletion(FileDesc* desc);

    // Thread bodies: the read thread (stream false) and the stream thread serve the queue,
    // the decode thread decodes loads.
    void ServeLoop(bool stream);
    void DecodeLoop();

    u8 ready = 0;

    std::shared_ptr<Ov::Threading::Thread> readThread;
    std::mutex* readMutex = nullptr;
    std::condition_variable* readCond = nullptr;
    std::shared_ptr<Ov::Threading::Thread> decompThread;
    std::mutex* decodeMutex = nullptr;
    std::condition_variable* decodeCond = nullptr;
    FileDesc* decodeList = nullptr;
    std::shared_ptr<Ov::Threading::Thread> streamThread;
    std::mutex* streamMutex = nullptr;
    std::condition_variable* streamCond = nullptr;
    FileTable tables[TableSlotCount];
    FileTable* tableOrder[TableSlotCount] = {};
    FileTable* lastMountedTable = nullptr;
    std::atomic<u8> stopRequested{0};
    std::atomic<u8> serving{0};  // the read thread is serving an entry it took off the queue
    std::atomic<u8> decoding{0}; // the decode thread is working through a list it took
    std::atomic<u8> readExited{0};
    std::atomic<u8> decompExited{0};
    std::atomic<u8> streamExited{0};
    FileCache cache;
    u8 channelLimit[ChannelCount] = {};
    u8 channelCount[ChannelCount] = {};
    u32 nextSlot = 0;
    FileDesc requests[RequestCount];
    std::mutex* ringMutex = nullptr;
    std::vector<QueueEntry> queue;
    // Recursive: a request ended by a start under it (a failed start) queues its completion.
    std::recursive_mutex* listMutex = nullptr;
    FileDesc* completionList = nullptr;
    FileDesc* allocationList = nullptr;
    // Held by `Update` while completion functions run, one at a time and in order. Recursive:
    // a completion may wait for a read and so run the update itself.
    std::recursive_mutex* completionMutex = nullptr;

private:
    friend class FileDesc;
    FileDesc* TakeRequest(u32 flags);
    void Serve(const QueueEntry& entry);
    // fromCache: whether a loaded prefetch copy may serve it (not for the fill of that copy).
    bool ReadStep(FileDesc* desc, void* destination, u32 length, bool fromCache = true);
    void Decode(FileDesc* desc);
    void AppendDecode(FileDesc* desc);
    bool PrepareDestination(FileDesc* desc);
    // Under readMutex: whether the stream thread has the front entry.
    void NoteFront();

    // Under listMutex: the completions each running `Update` took and has still to run,
    // innermost first, so a request released or ended again meanwhile is found in them.
    struct RunningCompletions {
        FileDesc* head = nullptr;
        RunningCompletions* outer = nullptr;
    };
    RunningCompletions* running = nullptr;
    bool IsRunningCompletion(const FileDesc* desc) const;

    std::atomic<u8> streamFront{0};
    std::string lastError;
    std::string lastPath;
};

extern FileSystem* g_fileSystem;

// A request the title sequence keeps across frames, with the id it was taken for.
struct FileRequestHolder {
    i32 id = -1;
    FileDesc* desc = nullptr;
};
inline FileRequestHolder g_fileRequestHolders[3];

// Stops the threads, waits until all three have left their loops, joins them, ends what was
// left queued as cancelled and frees the published file layer with `freeBlock`.
void DestroyFileSystem(void (*freeBlock)(void*) = nullptr);

// The host check before the content mount: whether the content directory holds a file table
// that passes the mount's checks; the reason in `why` when not.
bool ProbeFileTable(std::string* why);

} // namespace Kivo::Platform
