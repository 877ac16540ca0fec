#pragma once
#include "common/Types.h"
#include "sonk/core/Handle.h"
#include "sonk/core/ResultCode.h"

namespace sonk {

// The handle calls only check the handle and post a command; the update thread applies it.
// curve is a "curv" record index; a negative one selects none.
ResultCode Play(const Handle* handle, i32 curve, f32 a, f32 b, f32 c);
ResultCode Stop(const Handle* handle, f32 fadeTime, i32 curve);
ResultCode Pause(const Handle* handle, f32 fadeTime, i32 curve);
ResultCode Resume(const Handle* handle, f32 fadeTime, i32 curve);
ResultCode SetVolume(const Handle* handle, f32 volume, f32 fadeTime, i32 curve);
ResultCode SetBusVolume(const Handle* handle, i32 layer, f32 volume, f32 fadeTime);

} // namespace sonk
