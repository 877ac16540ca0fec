#pragma once
// The effect tables: 16 magic slots that each load and run an effect file of their own
// (handle kind 1) and the 64 nodes of the effect list that run definitions of the common file
// (kind 2); the library's file and instance lists and its hooks into the game.
#include <atomic>

#include "common/Types.h"
#include "qs/QsEffTypes.h"

using QsEffCallback = void (*)(QsEffHandle handle, i32 value, void* userData);

// The game's side of the library, installed by the effect manager.
struct QsEffHooks {
    // Stops the sounds of a loaded bank and unloads it, waiting until the unload is accepted.
    void (*unloadBank)(i32 bankHandle) = nullptr;
};

// The running effect as far as the tables and the file contexts need it.
struct QsEffInstance {
    QsEffInstance* next;
    QsEffInstance* prev;
    QsEffHandle handle;
    QsEffFile* file;
    u8 group;   // group list 0-6
    u8 started; // the started bit
    u8 phase;   // 1, 2 running; 3 ending; 0, 4, 5, 6, 100 stopped
};

struct QsEffMagicSlot {
    u32 handle;
    QsEffFile* file;
    QsEffInstance* instance;
    u32 bufferSize;
    u16 fileIndex;
    u8 definition;
    std::atomic<u8> state; // written by the file layer's callbacks: release/acquire
    u8 releaseRequested;
    u8 inUse;
    u8* buffer;
    QsEffCallback callback;
    void* userData;
    u8 holdAtEnd;
    u8 special;
    QsEffMagicSlot* next;
    QsEffMagicSlot* prev;
};

enum QsEffSlotState : u8 {
    QsSlotTaken = 0,
    QsSlotWaiting = 1,
    QsSlotReading = 2,
    QsSlotRead = 3,
    QsSlotReady = 6,
    QsSlotStarted = 7,
};

struct QsEffMagicTable {
    QsEffMagicSlot slots[16];
    QsEffMagicSlot* activeHead;
    QsEffMagicSlot* activeTail;
    QsEffMagicSlot* freeHead;
    i32 activeCount;
    u32 serial;
    u8 loadBusy;
};

struct QsEffListNode {
    QsEffListNode* prev;
    QsEffListNode* next;
    u32 handle;
    u32 reserved;
    QsEffInstance* instance;
    u32 entry;
    i16 state; // 2 issued, 3 started
    u8 holdAtEnd;
    QsEffCallback callback;
    void* userData;
};

struct QsEffList {
    QsEffListNode* nodes; // 64, one block
    QsEffListNode* activeHead;
    QsEffListNode* activeTail;
    i32 activeCount;
    QsEffListNode* freeHead;
    QsEffListNode* freeTail;
    i32 freeCount;
    QsEffListNode* cursor; // the node a walk of the active list visits next
    u32 serial;
};

struct QsEffLibraryState {
    QsEffFile* fileLists[7];
    QsEffInstance* groupLists[7];
    QsEffFile* deferredFiles; // released contexts waiting to be freed
    QsEffFile* commonFile;
    u32 effectFileGroup = 200;
    u32 frame; // library frames, counted by the load update
    QsEffHooks hooks;
};

extern QsEffMagicTable g_qsMagic;
extern QsEffList g_qsList;
extern QsEffLibraryState g_qsLibrary;

// Builds both tables empty (freeing the list's node block of an earlier build).
void QsEffInitTables();
// Frees the list's node block.
void QsEffShutdownTables();

QsEffHandle QsEffAllocHandle(u32 entry);
// Takes a magic slot with a new serial; null when none is free.
QsEffMagicSlot* QsEffTakeSlot();
// Gives a slot that never started loading back to the free list.
void QsEffReturnSlot(QsEffMagicSlot* slot);
QsEffMagicSlot* QsEffFindSlot(QsEffHandle handle);
QsEffListNode* QsEffFindListNode(QsEffHandle handle);

void QsEffRelease(QsEffHandle handle);
bool QsEffReleaseSlot(QsEffHandle handle);
void QsEffReleaseListNode(QsEffHandle handle);
void QsEffReleaseGroup(u32 group);
void QsEffReleaseAllMagic();
void QsEffReleaseAllList();
void QsEffReleaseListByFile(const QsEffFile* file);
void QsEffReleaseListByUserData(const void* userData);
// Frees a slot whose release is due: its file context, then the slot back to the free list.
void QsEffFreeSlot(QsEffMagicSlot* slot);

// 0 no such effect, 1 loading or not started, 2 loaded, 3 running, 4 stopped, 5 ending.
int QsEffGetState(QsEffHandle handle);
int QsEffGetListState(QsEffHandle handle);

// Instances: linked at the head of their group list.
QsEffInstance* QsEffNewInstance(QsEffFile* file, u8 group, QsEffHandle handle);
// Unlinks the instance from its group list; frees it when freeIt is set.
void QsEffDestroyInstance(QsEffInstance* instance, bool freeIt);
