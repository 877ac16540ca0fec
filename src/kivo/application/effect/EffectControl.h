#pragma once
// The game's effect calls: create an effect for an effect id, start it from a start request,
// place it and play its entries. Other parts of the game call some of them by older names,
// given at the end.
#include "common/Types.h"
#include "qs/QsEffInstance.h"
#include "qs/QsEffLibrary.h"

namespace Kivo::Application {

// Effect id -> effect file number of group 200, or 2 for a list effect of the common file.
u32 MapEffectFile(u32 id);
inline u32 MapEffectFileId(u32 id) {
    return MapEffectFile(id);
}
// Reads the effect's file ahead into the file cache; false for a list effect (its common file
// stays loaded) or when no read request was free.
bool PrefetchEffectFile(u32 id);
// True while a run started by entry `entry` of the effect still plays.
bool IsEffectEntryPlaying(QsEffHandle handle, i32 entry);
// fn(handle, value, user data) is called with the value of the effect's callback command.
void SetEffectCallback(QsEffHandle handle, QsEffCallback fn);
// Finished (state 5), gone (0), or stopped while hidden.
bool IsEffectDone(QsEffHandle handle);
// Loaded and ready to start: state 2 of its kind; -1 for a handle of neither kind.
int EffectLoadedState(QsEffHandle handle);
// A list handle (variant + the id's effect number) or a magic handle whose file starts loading,
// with the current battle record as user data; 0 when the table is full or the file cannot be
// requested.
QsEffHandle EffectCreate(u32 id, u32 variant);
// Kind 2 starts the list effect, kind 1 the loaded magic effect; 0 otherwise.
QsEffHandle EffectStart(const QsEffStartParams* params);
// The instance's position, and (x, y) and (z, w) of it in every child effect of its runs.
void EffectSetPosition(QsEffHandle handle, f32 x, f32 y, f32 z);
// Entries 1-15 only.
bool EffectPlayEntry(QsEffHandle handle, i32 entry);
// The user data of the effects the game creates: the current battle record, or null.
void* CurrentEffectUserData();
// Clears a start request: id -1, origin and aim point (0, 0, 0, 1), then class and handle.
void InitEffectStartParams(QsEffStartParams& params, QsEffHandle handle, u32 updateClass);

inline QsEffHandle EffectStop(const QsEffStartParams* params) {
    return EffectStart(params);
}
inline bool EffectGetParam(QsEffHandle handle, i32 entry) {
    return EffectPlayEntry(handle, entry);
}

namespace Effect {
bool PlayEffectEntry(QsEffInstance* instance, i32 entry);
} // namespace Effect

} // namespace Kivo::Application
