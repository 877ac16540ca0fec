#pragma once
#include <atomic>
#include "common/Types.h"
#include "ks/fio/FileResult.h"

namespace ks::memory {
class MemoryPool;
}

namespace ks::fio {

class FileIONotify;

enum FileIORequestKind : u32 {
    FileIORequestRead = 0,
    FileIORequestWrite = 1,
    FileIORequestExists = 2,
    FileIORequestSize = 3,
    FileIORequestRemove = 4,
    FileIORequestIdle = 5,
};

constexpr u8 FileIODefaultPriority = 128;
constexpr u32 FileIORequestNameSize = 255;

// What a request asks for and what it answers.
struct FileIOParam {
    u64 offset = 0;                         // where a read or a write starts
    u64 size = 0;                           // in: bytes wanted (0 = whole file); out: bytes read or file size
    const char* name = nullptr;             // the inline name below, or null
    u32 alignment = 0;                      // of a destination the worker allocates; up to 64 counts as 64
    void* buffer = nullptr;                 // in: the caller's destination or source; out: the destination
    ks::memory::MemoryPool* pool = nullptr; // where the worker allocates a destination
    FileIONotify* notify = nullptr;         // told when the request completes
    u32 elapsed = 0;                        // milliseconds the worker spent on it
    u32 result = FileResultPending;
    u8 flag = 0; // answer of an existence or removal request
    u8 device = 0;
    u8 origin = 0;                       // 0 from the start, 2 from the end
    u8 priority = FileIODefaultPriority; // larger runs first
    u8 writeMode = 0;                    // 1 overwrite, 2 append, 3 positioned
};

// One slot of the request pool. Idle: kind 5, delivered 1.
class FileIORequest : public FileIOParam {
public:
    FileIORequest() = default;
    // Run when the completion has been dispatched: the slot goes back to idle.
    virtual ~FileIORequest();

    void setName(const char* text);

    char inlineName[FileIORequestNameSize] = {};
    u32 kind = FileIORequestIdle;
    std::atomic<u32> delivered{1}; // 0 while the worker has it
    std::atomic<u8> done{0};       // the worker has finished with it
    std::atomic<u8> cancel{0};     // its loader went away while it was in flight
    u8 bufferOwned = 0;            // the worker allocated the destination
};

// Told when a request completes. Completion reaches only a live object.
class FileIONotify {
public:
    static constexpr u32 GuardAlive = 0x10203040;
    static constexpr u32 GuardDead = 0xBAD01BAD;

    FileIONotify() = default;
    virtual ~FileIONotify() { guard = GuardDead; }
    virtual void notify(FileIORequest& request) = 0;

    bool isAlive() const { return guard == GuardAlive; }

protected:
    u32 guard = GuardAlive;
    std::atomic<FileIORequest*> request{nullptr}; // the request in flight
};

} // namespace ks::fio
