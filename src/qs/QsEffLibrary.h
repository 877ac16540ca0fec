#pragma once
// The effect tables: 16 magic slots that each load and run an effect file of their own
// (handle kind 1) and the 64 nodes of the effect list that run definitions of the common file
// (kind 2); the library's file and instance lists and its hooks into the game.
#include <atomic>

#include "common/Types.h"
#include "qs/QsEffInstance.h"
#include "qs/QsEffTypes.h"

using QsEffCallback = void (*)(QsEffHandle handle, i32 value, void* userData);

// The game's side of the library: the 22 hooks that the effect manager installs.
struct QsEffHooks {
    bool (*targetPosition)(QsVec4* out, i32 index, i32 mode) = nullptr;                  // 1
    bool (*targetMatrix)(f32 out[16], i32 index, u32 flags) = nullptr;                   // 2
    bool (*unitPosition)(QsVec4* out, i32 number, i32 mode) = nullptr;                   // 3
    i32 (*unitPresent)(i32 number) = nullptr;                                            // 4
    bool (*unitMatrix)(f32 out[16], i32 number, u32 flags) = nullptr;                    // 5
    void (*targetHit)(u32 id, i32 index) = nullptr;                                      // 6
    void (*colourElement)(void* element) = nullptr;                                      // 7
    void (*battleTintElement)(void* element, f32 weight) = nullptr;                      // 8
    void (*spawnChild)(QsEffSeqRun* run, u32 entry, u32 targetMode, u32 play) = nullptr; // 9
    void (*cameraOffset)(void* element) = nullptr;                                       // 10
    void (*cameraHoldBegin)(void* element) = nullptr;                                    // 11
    void (*cameraHoldEnd)(void* element) = nullptr;                                      // 12
    void (*cameraFocus)(QsEffHandle handle) = nullptr;                                   // 13
    void (*unitsShown)(i32 type) = nullptr;                                              // 14
    void (*unitsHidden)(i32 type) = nullptr;                                             // 15
    void (*targetFlag)(i32 index) = nullptr;                                             // 16
    void (*positionNotice)(QsEffHandle handle, QsVec4* point, u32 value) = nullptr;      // 17
    void (*darken)(i32 frames) = nullptr;                                                // 18
    void (*brighten)(i32 frames) = nullptr;                                              // 19
    void (*instanceDestroyed)(QsEffInstance* instance, u32 value) = nullptr;             // 20
    u32 (*event)(i32 code, u32 a, u32 b) = nullptr;                                      // 21
    // Stops the sounds of a loaded bank and unloads it, waiting until the unload is accepted.
    void (*unloadBank)(i32 bankHandle) = nullptr; // 22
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
    u16 groupRunMask = 15; // bit g-1 clear: group g is held
    u16 drawMask = 15;     // a group is drawn when its bit is set in both masks
    u16 drawMaskOverride = 15;
    const void* userDataFilter; // set: instances of other user data neither update nor draw
    u32 effectFileGroup = 200;
    u8 frameLayers; // bit k: an instance of layer k ran this frame
    u32 frame;      // library frames, counted by the load update
    QsEffHooks hooks;
    u32 secondaryState;        // the arcs' own generator
    void* offsetElement;       // the manager-offset element that last applied its offsets
    u8 drawStateBytes[2];      // control records 25 and 1 test and clear them
};

// Record 0 of the settings table: the model shader parameters that mesh drawing reads.
constexpr u32 QsEffShaderParamWords = 29;
extern u32 g_qsModelShaderParams[QsEffShaderParamWords];

extern QsEffMagicTable g_qsMagic;
extern QsEffList g_qsList;
extern QsEffLibraryState g_qsLibrary;

// The library's start: the whole state cleared (hooks included), the generator's start state,
// the effect sound list, both tables empty, then the generator's running state.
void QsEffInit();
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

// A zeroed instance linked at the head of its group list.
QsEffInstance* QsEffNewInstance(QsEffFile* file, u8 group, QsEffHandle handle);
