#pragma once
#include "nn/Result.h"
#include "nn/account/Uid.h"
#include "nn/fs/FsResult.h"

namespace nn::fs {

// Creates the user's save data when it does not exist yet (an empty store).
Result EnsureSaveData(const nn::account::Uid& user);

// Mounts the user's save data under the name. Changes made through the mount stay private
// to it until CommitSaveData; Unmount without a commit drops them. Fails with TargetNotFound
// when EnsureSaveData has not created the user's save data.
Result MountSaveData(const char* name, const nn::account::Uid& user);

// Makes every change of the mount durable at once: after a crash at any point the store
// holds either all of them or none.
Result CommitSaveData(const char* name);
Result Commit(const char* name);

} // namespace nn::fs
