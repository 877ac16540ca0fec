#include "sonk/core/HandleCalls.h"

#include <cstring>

#include "sonk/core/CommandQueue.h"

namespace sonk {

namespace {

constexpr u32 kEngineKinds = 0x504; // 2, 8, 10
constexpr u32 kSecondKinds = 0xA80; // 7, 9, 11

template <typename T> void Put(CommandRecord* record, u32 offset, T value) {
    static_assert(sizeof(T) <= 8);
    std::memcpy(record->args + offset, &value, sizeof(T));
}

enum class Route { Engine, Second, Refused };

// 0 when the handle may be posted, else the call's result.
ResultCode Check(const Handle* handle, Route& route) {
    if (handle == nullptr || *handle == kNullHandle) return kResultNullHandle;
    const u32 kind = GetHandleKind(*handle);
    if (kind >= 12) return kResultFailure;
    const u32 bit = 1u << kind;
    if ((bit & kEngineKinds) != 0) {
        route = Route::Engine;
    } else if ((bit & kSecondKinds) != 0) {
        route = Route::Second;
    } else {
        return kResultFailure;
    }
    return kResultSuccess;
}

ResultCode Acquire(Route route, CommandRecord** record) {
    return route == Route::Engine ? AcquireCommand(record) : AcquireCommandB(record);
}

ResultCode Submit(Route route, CommandRecord* record) {
    return route == Route::Engine ? SubmitCommand(record) : SubmitCommandB(record);
}

// Stop, Pause and Resume share one layout; the second queue takes no curve.
ResultCode PostFade(const Handle* handle, i32 engineCommand, i32 secondCommand, f32 fadeTime, i32 curve) {
    Route route = Route::Refused;
    if (ResultCode r = Check(handle, route); r != kResultSuccess) return r;
    CommandRecord* record = nullptr;
    if (ResultCode r = Acquire(route, &record); r != kResultSuccess) return r;
    record->command = route == Route::Engine ? engineCommand : secondCommand;
    Put(record, 0, *handle);
    Put(record, 8, fadeTime);
    if (route == Route::Engine) Put(record, 12, curve);
    return Submit(route, record);
}

} // namespace

i32 MakeBusHandle(Handle* out, i32 busId) {
    *out = static_cast<Handle>(static_cast<i64>(busId));
    return 0;
}

void ClearHandle(Handle* out) {
    *out = kClearedHandle;
}

ResultCode Play(const Handle* handle, i32 curve, f32 a, f32 b, f32 c) {
    Route route = Route::Refused;
    if (ResultCode r = Check(handle, route); r != kResultSuccess) return r;
    const u8 kind = GetHandleKind(*handle);
    CommandRecord* record = nullptr;
    ResultCode acquired = Acquire(route, &record);
    if (acquired != kResultSuccess) {
        return (kind == kHandleKindMusic || kind == kHandleKindKind10) ? kResultFailure : acquired;
    }
    Put(record, 0, *handle);
    switch (kind) {
    case kHandleKindSound:
        record->command = kCmdStartSound;
        Put(record, 8, a);
        Put(record, 12, b);
        Put(record, 16, c);
        Put(record, 20, curve);
        break;
    case kHandleKindMusic:
        record->command = kCmdStartMusic;
        Put(record, 8, a);
        Put(record, 12, b);
        Put(record, 16, c);
        break;
    case kHandleKindKind10:
        record->command = kCmdStartKind10;
        Put(record, 8, kNullHandle);
        Put(record, 16, a);
        Put(record, 20, i16{0});
        Put(record, 22, u8{1});
        break;
    case kHandleKindSecondSound:
        record->command = 5;
        Put(record, 8, a);
        Put(record, 12, b);
        Put(record, 16, c);
        break;
    case kHandleKindSecondMusic:
        record->command = 6;
        Put(record, 8, a);
        Put(record, 12, b);
        Put(record, 16, u64{0});
        break;
    default: // second-manager kind 11
        record->command = 8;
        Put(record, 8, kNullHandle);
        Put(record, 16, a);
        Put(record, 22, u8{2});
        break;
    }
    return Submit(route, record);
}

ResultCode Stop(const Handle* handle, f32 fadeTime, i32 curve) {
    return PostFade(handle, kCmdStop, 12, fadeTime, curve);
}

ResultCode Pause(const Handle* handle, f32 fadeTime, i32 curve) {
    return PostFade(handle, kCmdPause, 18, fadeTime, curve);
}

ResultCode Resume(const Handle* handle, f32 fadeTime, i32 curve) {
    return PostFade(handle, kCmdResume, 19, fadeTime, curve);
}

ResultCode SetVolume(const Handle* handle, f32 volume, f32 fadeTime, i32 curve) {
    Route route = Route::Refused;
    if (ResultCode r = Check(handle, route); r != kResultSuccess) return r;
    CommandRecord* record = nullptr;
    if (ResultCode r = Acquire(route, &record); r != kResultSuccess) return r;
    record->command = route == Route::Engine ? kCmdSetVolume : 15;
    Put(record, 0, *handle);
    Put(record, 8, volume);
    Put(record, 12, fadeTime);
    if (route == Route::Engine) Put(record, 16, curve);
    return Submit(route, record);
}

ResultCode SetBusVolume(const Handle* handle, i32 layer, f32 volume, f32 fadeTime) {
    if (handle == nullptr) return kResultNullHandle;
    CommandRecord* record = nullptr;
    if (AcquireCommand(&record) != kResultSuccess) return kResultFailure;
    record->command = kCmdSetCategoryLayerVolume;
    Put(record, 0, static_cast<u32>(*handle));
    Put(record, 4, volume);
    Put(record, 8, fadeTime);
    Put(record, 12, layer);
    Put(record, 16, static_cast<const char*>(nullptr));
    return Submit(Route::Engine, record);
}

} // namespace sonk
