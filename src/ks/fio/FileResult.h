#pragma once
#include "common/Types.h"

namespace ks::fio {

// Result codes of the engine file layer. They are stored in the object that failed and
// copied outward (stream, FileIO, request, loader); nothing throws.
enum FileResult : u32 {
    FileResultSuccess = 0,
    FileResultDirectoryNotFound = 1,      // directory operation: the path does not exist
    FileResultDirectoryExists = 2,        // directory operation: the path exists already
    FileResultNotOpen = 3,                // stream operation on a closed stream
    FileResultAlreadyOpen = 4,            // open on an open stream
    FileResultEmptyDestination = 5,       // a read whose destination size comes to zero
    FileResultNoSpace = 7,                // createDirectory: the storage is full
    FileResultDirectoryLocked = 8,        // renameDirectory: the target is locked
    FileResultBusy = 19,                  // the loader has a request in flight
    FileResultNoRequestSlot = 20,         // every request slot is in use
    FileResultCancelled = 21,             // cancelled before the worker ran it
    FileResultFileNotFound = 26,          // open: the file does not exist
    FileResultWriteFailed = 27,           // the platform write failed
    FileResultDirectoryNotDeletable = 34, // deleteDirectory: locked or not empty
    FileResultOutOfMemory = 251,          // no object or buffer, or a read of 4 GiB or more
    FileResultPathTooLong = 252,          // prefix and name do not fit in the path buffer
    FileResultBadOpenMode = 253,          // open with a mode of 4 or more
    FileResultPending = 255,              // not run yet, any other failure, or unsupported
};

// The full-path buffer: prefix and name together must stay below 254 characters.
constexpr u32 FilePathBufferSize = 255;
constexpr u32 FilePathLengthLimit = 254;

// Resolves a name into the zeroed path buffer: a name with its own ':' is taken whole,
// anything else goes behind the mount prefix (when there is one). False when it does not fit.
bool resolveFilePath(const char* prefix, const char* name, char (&out)[FilePathBufferSize]);

} // namespace ks::fio
