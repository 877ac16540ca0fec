#include "kivo/application/menu/MenuSaveLoad.h"

#include <memory>

#include "kivo/framework/SaveLoadManager.h"

namespace Kivo::Application {

MenuSaveLoadManager* g_menuSaveLoadManager = nullptr;
MenuSaveLoadContinueManager* g_menuSaveLoadContinueManager = nullptr;
MenuSaveLoadErrorManager* g_menuSaveLoadErrorManager = nullptr;
MenuSaveLoadSuspendManager* g_menuSaveLoadSuspendManager = nullptr;
MenuSaveLoadAutoManager* g_menuSaveLoadAutoManager = nullptr;
MenuSaveLoadSystemManager* g_menuSaveLoadSystemManager = nullptr;
MenuSaveLoadResource* g_menuSaveLoadResource = nullptr;
Activity* g_activity = nullptr;

namespace SaveLoad {

void enumGameData() {
    Kivo::Framework::SaveLoadManager* manager = Kivo::Framework::g_saveLoadManager;
    if (manager == nullptr) return;
    (void)manager->Queue(std::make_unique<Kivo::Framework::EnumGameDataOp>());
}

} // namespace SaveLoad

void MenuSaveLoadErrorWindow::Run(MenuSaveLoadErrorManager* manager) {
    (void)manager;
    ++runCount;
}

bool MenuSaveLoadErrorWindow::IsClosed() {
    return closed;
}

void ReleaseOrganizeShopWindows() {}
void ReleaseBattleResultMenus() {}
void ResetBattleResultSequences() {}
void ResetGameOverRecords() {}
void ReleaseMenuFrameworkWindows() {}
void StopBgPictureFx() {}

} // namespace Kivo::Application
