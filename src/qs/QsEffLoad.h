#pragma once
// Magic effect files read through the game file layer one at a time, the file contexts built
// from them, and the deferred freeing of released contexts.
#include "common/Types.h"
#include "qs/QsEffFile.h"
#include "qs/QsEffLibrary.h"

namespace Kivo::Platform {
class FileDesc;
}

constexpr u16 QsEffFallbackFile = 3;

// Takes a magic slot and starts loading file (group, fileNumber), file 3 when it is missing;
// the handle, or 0.
QsEffHandle QsEffLoadEffect(u32 fileNumber, u8 definition, u8 special);
// Starts the slot's read, or queues it (state 1) while another is in progress; false when no
// request could be had.
bool QsEffMagicEff_EfxFileLoadStart(QsEffMagicSlot* slot);
// The file layer's completion function (main thread).
void QsEffLoadCompleted(Kivo::Platform::FileDesc* desc, void* slot);
// Builds the file context of a slot whose read finished, or frees the slot when a release came
// during the read.
void QsEffLoadFinish(QsEffMagicSlot* slot);
// Once per game frame: finishes read slots, starts queued ones while no read is busy, and frees
// released contexts that no instance uses two frames after their release.
void QsEffUpdateLoads();

QsEffFile* QsEffNewFile(u16 type);
// A context of `type` and `fileId` that takes `buffer` (effect memory it frees with it) and loads
// its records where they lie; null, the buffer not taken, when there is no room for a context.
QsEffFile* QsEffAdoptBuffer(u16 type, u16 fileId, u8* buffer, u64 size);
// Releases a context: its instances and definition tables now, its resources and buffer when
// nothing can reference them any more.
void QsEffFreeFile(QsEffFile* file);
void QsEffFreeAll();
