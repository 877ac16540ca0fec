#pragma once
// The save/load menus as the game main and the game frame use them. Filled in when the save
// and load subsystem exists.
#include "common/Types.h"

namespace Kivo::Application {

class MenuSaveLoadManager {
public:
    // Closes the display; destroys the save/load window when `destroy` is set.
    void Close(bool destroy) {
        closed = 1;
        windowDestroyed = destroy ? 1 : 0;
    }
    u8 closed = 0;
    u8 windowDestroyed = 0;
};

struct MenuSaveLoadContinueManager {
    void* pointer = nullptr;
};

struct MenuSaveLoadErrorManager {
    u32 pending = 0;
    u32 resultCode = 6;
    u64 resultDetail = 0;
    u32 resultKind = 2;
    u32 shown = 0;
    u8 enabled = 1;
    u32 other[4] = {};
};

struct MenuSaveLoadSuspendManager {
    u32 words[4] = {};
};

struct MenuSaveLoadAutoManager {
    u32 words[4] = {};
};

struct MenuSaveLoadSystemManager {
    void* pointers[2] = {};
};

struct MenuSaveLoadResource {
    u64 words[8] = {};
};

struct Activity {
    u64 words[4] = {};
};

extern MenuSaveLoadManager* g_menuSaveLoadManager;
extern MenuSaveLoadContinueManager* g_menuSaveLoadContinueManager;
extern MenuSaveLoadErrorManager* g_menuSaveLoadErrorManager;
extern MenuSaveLoadSuspendManager* g_menuSaveLoadSuspendManager;
extern MenuSaveLoadAutoManager* g_menuSaveLoadAutoManager;
extern MenuSaveLoadSystemManager* g_menuSaveLoadSystemManager;
extern MenuSaveLoadResource* g_menuSaveLoadResource;
extern Activity* g_activity;

namespace SaveLoad {
// Queues the enumeration of the stored game data on the save/load manager.
void enumGameData();
} // namespace SaveLoad

// The save/load error window, run each frame of the error mode; closed once the player has
// confirmed (the host has no error dialogs yet, so it closes on its first run).
class MenuSaveLoadErrorWindow {
public:
    static void Run(MenuSaveLoadErrorManager* manager);
    static bool IsClosed();
    static inline u32 runCount = 0;
    static inline bool closed = true;
};

// The system save/load windows of the system menus.
struct MenuSaveLoadSystem {
    static void Release() { ++releaseCount; }
    static inline u32 releaseCount = 0;
};

// The option window's callback, registered with the framework.
struct MenuOption {
    static void WindowCallback(bool on) { lastValue = on ? 1 : 0; }
    static inline u8 lastValue = 0;
};

// Releases the organize and shop windows.
void ReleaseOrganizeShopWindows();
// Releases the battle result menus.
void ReleaseBattleResultMenus();
// The battle result sequences and the game-over records, put back by the game-state reset;
// both come with the battle result menus.
void ResetBattleResultSequences();
void ResetGameOverRecords();
// The menu framework's windows.
void ReleaseMenuFrameworkWindows();
// Stops the menu background picture effect.
void StopBgPictureFx();

} // namespace Kivo::Application
