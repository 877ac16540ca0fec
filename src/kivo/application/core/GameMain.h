#pragma once
// The game main and the game frame as the framework's game application drives them.
#include <new>
#include <string>
#include <utility>

#include "common/Types.h"
#include "ov/memory/Memory.h"

namespace Ov::Graphics {
class CommandContext;
}

namespace Kivo::Application {

// Creates the game's singletons; runs once on the "MainUpdate" fiber.
void GameMainInitialize(u16 width, u16 height);
// Releases what GameMainInitialize created and leaves its pointers null.
void GameMainFinalize();
// A teardown step: the callbacks the game gave the framework at start-up are dropped.
void ClearFrameworkCallback();
bool IsGameMainInitialized();
// One game frame; 1 ends the game's update loop.
int GameFrame();
// The current mode's draw; a mode without one draws nothing.
void GameDraw(Ov::Graphics::CommandContext* context);

// The system save-data holder (area 13, kind word the system data's version), published as
// the system image.
void CreateSystemSaveDataHolder();
// Deletes the save/load manager's current operation, then the manager, and clears its
// pointer; nothing without one.
void DestroySaveLoadManager();

// Every object of the game main is allocated through this seam, with its area, tag and line.
struct GameMainAllocator {
    void* (*allocate)(u64 size, u64 alignment, Ov::Memory::MemorySpaces area, const char* tag, int line);
    void (*free)(void* block);
};
// Null restores the memory areas.
void SetGameMainAllocator(const GameMainAllocator* allocator);
const GameMainAllocator& GetGameMainAllocator();

template <class T, class... Args>
T* GameMainNew(Ov::Memory::MemorySpaces area, u64 alignment, const char* tag, int line, Args&&... args) {
    void* block = GetGameMainAllocator().allocate(sizeof(T), alignment, area, tag, line);
    if (block == nullptr) return nullptr;
    return ::new (block) T(std::forward<Args>(args)...);
}

template <class T> void GameMainDelete(T*& object) {
    // The pointer is taken first: some destructors clear the global that refers to them.
    T* doomed = object;
    if (doomed == nullptr) return;
    object = nullptr;
    doomed->~T();
    GetGameMainAllocator().free(doomed);
}

// File table 0 could not be mounted. The handler answers whether to try again (after a
// yield); the host's handler prints the message on stderr and ends the program with status 3,
// since without content nothing can start.
using ContentFailureHandler = bool (*)(const std::string& message);
void SetContentFailureHandler(ContentFailureHandler handler);
inline constexpr int MissingContentExitStatus = 3;
// Looks for file table 0 in the content directory before anything mounts it; on failure the
// handler runs once with the message. True when the table is there and sound.
bool CheckGameContent();
// Prints the message and ends the program with MissingContentExitStatus at once, without static
// destructors (it may run on the game fiber): every content error the start-up cannot go past.
[[noreturn]] void ReportMissingContent(const std::string& message);

// The 20-entry table through which the battle menus read entries by index.
inline void* g_gameMainPointerTable[20] = {};
// Cleared while a save/load window's load, transfer or delete runs, set once it took the result.
inline u8 g_gameMainResultByte = 1;
inline void** g_gameMainPointerTableAddress = nullptr;

// The suspension notice, once per change: the sound engine pauses or resumes ...
void SetGameSoundSuspended(bool suspended);
// ... and the movie controller records the moment.
void NoteSuspendTime(bool suspended);

// What the suspension notices last recorded.
struct SuspendRecord {
    u64 timeNanoseconds = 0;
    u8 suspended = 0;
    u8 soundSuspended = 0;
    u32 noticeCount = 0;
};
const SuspendRecord& GetSuspendRecord();

} // namespace Kivo::Application
