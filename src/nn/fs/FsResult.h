#pragma once
#include "nn/Result.h"

namespace nn::fs {

// Every file-system failure is in module 2. Callers test descriptions 1, 2, 7, 8 and the
// no-space range 30-45; the 1000s are this host's own and callers treat them as "other".
constexpr int ResultModule = 2;

enum ResultDescription : int {
    ResultDescription_PathNotFound = 1,
    ResultDescription_PathAlreadyExists = 2,
    ResultDescription_TargetLocked = 7,
    ResultDescription_DirectoryNotEmpty = 8,
    ResultDescription_UsableSpaceNotEnough = 30,
    ResultDescription_UsableSpaceNotEnoughLast = 45,
    ResultDescription_MountNameNotFound = 1001,
    ResultDescription_MountNameAlreadyExists = 1002,
    ResultDescription_WriteNotPermitted = 1003, // the mount is read-only
    ResultDescription_OutOfRange = 1004,        // offset or size outside the file
    ResultDescription_InvalidArgument = 1005,   // null pointer, bad mode, bad name, stale handle
    ResultDescription_InvalidOpenMode = 1006,   // read on a write-only handle and the like
    ResultDescription_TargetNotFound = 1007,    // no save data for the user
    ResultDescription_DataCorrupted = 1008,     // the save store's own bookkeeping is damaged
    ResultDescription_UnexpectedHostError = 1099,
};

constexpr Result MakeResult(int description) {
    return Result(ResultModule, description);
}

constexpr Result ResultPathNotFound() {
    return MakeResult(ResultDescription_PathNotFound);
}
constexpr Result ResultPathAlreadyExists() {
    return MakeResult(ResultDescription_PathAlreadyExists);
}
constexpr Result ResultTargetLocked() {
    return MakeResult(ResultDescription_TargetLocked);
}
constexpr Result ResultDirectoryNotEmpty() {
    return MakeResult(ResultDescription_DirectoryNotEmpty);
}
constexpr Result ResultUsableSpaceNotEnough() {
    return MakeResult(ResultDescription_UsableSpaceNotEnough);
}
constexpr Result ResultMountNameNotFound() {
    return MakeResult(ResultDescription_MountNameNotFound);
}
constexpr Result ResultMountNameAlreadyExists() {
    return MakeResult(ResultDescription_MountNameAlreadyExists);
}
constexpr Result ResultWriteNotPermitted() {
    return MakeResult(ResultDescription_WriteNotPermitted);
}
constexpr Result ResultOutOfRange() {
    return MakeResult(ResultDescription_OutOfRange);
}
constexpr Result ResultInvalidArgument() {
    return MakeResult(ResultDescription_InvalidArgument);
}
constexpr Result ResultInvalidOpenMode() {
    return MakeResult(ResultDescription_InvalidOpenMode);
}
constexpr Result ResultTargetNotFound() {
    return MakeResult(ResultDescription_TargetNotFound);
}
constexpr Result ResultDataCorrupted() {
    return MakeResult(ResultDescription_DataCorrupted);
}
constexpr Result ResultUnexpectedHostError() {
    return MakeResult(ResultDescription_UnexpectedHostError);
}

constexpr bool IsFsResult(Result r, int description) {
    return r.GetModule() == ResultModule && r.GetDescription() == description;
}
constexpr bool IsPathNotFound(Result r) {
    return IsFsResult(r, ResultDescription_PathNotFound);
}
constexpr bool IsUsableSpaceNotEnough(Result r) {
    return r.GetModule() == ResultModule && r.GetDescription() >= ResultDescription_UsableSpaceNotEnough &&
           r.GetDescription() <= ResultDescription_UsableSpaceNotEnoughLast;
}

// The result for a host errno: ENOENT/ENOTDIR 1, EEXIST 2, EBUSY/ETXTBSY 7, ENOTEMPTY 8,
// ENOSPC/EDQUOT 30, EROFS 1003, EINVAL 1005, anything else 1099.
Result ResultFromErrno(int error);

} // namespace nn::fs
