#pragma once
// The cursors the save-image serialisers read and write through. Both are bounded: a reader
// never leaves its block and a writer never leaves its buffer.
#include "common/Types.h"

namespace Kivo::Application {

// A bounded read cursor: a read past the end yields zeros, sets `failed` (with `error` saying
// why) and leaves the cursor at the end.
struct SaveReadCursor {
    const u8* p = nullptr;
    const u8* end = nullptr;
    bool failed = false;
    const char* error = nullptr; // the first failure

    SaveReadCursor() = default;
    SaveReadCursor(const void* data, u64 size)
        : p(static_cast<const u8*>(data)), end(static_cast<const u8*>(data) + size) {}
    u64 Remaining() const { return static_cast<u64>(end - p); }
    // Whether `n` more bytes are there; fails the cursor when they are not.
    bool Need(u64 n);
    // Fails the read with `why` (the first reason is kept).
    void Fail(const char* why);
    void Read(void* out, u64 n);
    void Skip(u64 n);
    u8 U8();
    u16 U16();
    u32 U32();
};

// A save-data write buffer {base, cursor}; writes past `end` are dropped and set `failed`.
struct SaveWriteStream {
    u8* base = nullptr;
    u8* cursor = nullptr;
    u8* end = nullptr;
    bool failed = false;

    SaveWriteStream() = default;
    SaveWriteStream(void* data, u64 size)
        : base(static_cast<u8*>(data)), cursor(static_cast<u8*>(data)), end(static_cast<u8*>(data) + size) {}
    void Write(const void* data, u64 n);
    void Zero(u64 n);
    void U8(u8 v) { Write(&v, 1); }
    void U16(u16 v);
    void U32(u32 v);
};
u64 GetSaveStreamSize(const SaveWriteStream& stream);

} // namespace Kivo::Application
