#pragma once
// The console file-system services the program uses, over POSIX on the host.
#include "nn/fs/Directory.h"
#include "nn/fs/File.h"
#include "nn/fs/FsResult.h"
#include "nn/fs/Mount.h"
#include "nn/fs/SaveData.h"
