#include "kivo/application/save/SaveStream.h"

#include <cstring>

#include "ks/util/LittleEndian.h"

namespace Kivo::Application {

using ks::util::loadLE16;
using ks::util::loadLE32;
using ks::util::storeLE16;
using ks::util::storeLE32;

namespace {
constexpr const char* TruncatedError = "the record runs past the end of its block";
}

void SaveReadCursor::Fail(const char* why) {
    if (error == nullptr) error = why;
    failed = true;
}

bool SaveReadCursor::Need(u64 n) {
    if (Remaining() >= n) return true;
    Fail(TruncatedError);
    p = end;
    return false;
}

void SaveReadCursor::Read(void* out, u64 n) {
    const u64 have = Remaining() < n ? Remaining() : n;
    if (have) std::memcpy(out, p, have);
    if (have < n) {
        std::memset(static_cast<u8*>(out) + have, 0, n - have);
        Fail(TruncatedError);
    }
    p += have;
}

void SaveReadCursor::Skip(u64 n) {
    if (!Need(n)) return;
    p += n;
}

u8 SaveReadCursor::U8() {
    u8 v;
    Read(&v, 1);
    return v;
}

u16 SaveReadCursor::U16() {
    u8 b[2];
    Read(b, 2);
    return loadLE16(b);
}

u32 SaveReadCursor::U32() {
    u8 b[4];
    Read(b, 4);
    return loadLE32(b);
}

void SaveWriteStream::Write(const void* data, u64 n) {
    if (static_cast<u64>(end - cursor) < n) {
        failed = true;
        return;
    }
    std::memcpy(cursor, data, n);
    cursor += n;
}

void SaveWriteStream::Zero(u64 n) {
    if (static_cast<u64>(end - cursor) < n) {
        failed = true;
        return;
    }
    std::memset(cursor, 0, n);
    cursor += n;
}

void SaveWriteStream::U16(u16 v) {
    u8 b[2];
    storeLE16(b, v);
    Write(b, 2);
}

void SaveWriteStream::U32(u32 v) {
    u8 b[4];
    storeLE32(b, v);
    Write(b, 4);
}

u64 GetSaveStreamSize(const SaveWriteStream& stream) {
    return static_cast<u64>(stream.cursor - stream.base);
}

} // namespace Kivo::Application
