#pragma once
#include "common/Types.h"

namespace sonk {

using ResultCode = i32;

inline constexpr ResultCode kResultSuccess = 0;
inline constexpr ResultCode kResultFailure = -1;
inline constexpr ResultCode kResultNotInitialized = static_cast<i32>(0x80000000u);
inline constexpr ResultCode kResultOutOfMemory = static_cast<i32>(0x80000001u);
inline constexpr ResultCode kResultBankNotFound = static_cast<i32>(0x81000000u);
inline constexpr ResultCode kResultBankNotReady = static_cast<i32>(0x81000001u);
inline constexpr ResultCode kResultNullHandle = static_cast<i32>(0x82000000u);
inline constexpr ResultCode kResultStreamBufferOverlap = static_cast<i32>(0x83000000u);
inline constexpr ResultCode kResultIndexOutOfRange = static_cast<i32>(0xF0000000u);
inline constexpr ResultCode kResultUnknownBankMagic = static_cast<i32>(0xF0000003u);
inline constexpr ResultCode kResultNoPendingNode = static_cast<i32>(0xFF000001u);

} // namespace sonk
