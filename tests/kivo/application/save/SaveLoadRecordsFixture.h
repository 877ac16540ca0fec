#pragma once
// What every save/load test stands on: a real save IO in a temporary directory, the request
// record over it, the menu's save/load manager, the system image and data, and an empty army.
#include <cstring>
#include <memory>

#include "kivo/application/army/ARMY.h"
#include "kivo/application/core/SystemSaveData.h"
#include "kivo/application/menu/MenuSaveLoad.h"
#include "kivo/application/save/SaveImages.h"
#include "kivo/framework/SaveDataBase.h"
#include "kivo/framework/SaveLoadManager.h"
#include "ov/io/SaveIoTestSupport.h"

namespace saveloadtest {

class SaveLoadRecordsFixture : public saveio::SaveIoFixture {
protected:
    void SetUp() override {
        saveio::SaveIoFixture::SetUp();
        makeManager();
        request = std::make_unique<Kivo::Framework::SaveLoadManager>();
        request->SetSaveIo(manager.get());
        Kivo::Framework::g_saveLoadManager = request.get();
        menu = std::make_unique<Kivo::Application::MenuSaveLoadManager>();
        Kivo::Application::g_menuSaveLoadManager = menu.get();
        systemImage = std::make_unique<Kivo::Framework::SaveDataBase>(Kivo::Application::SystemSaveData::Version);
        Kivo::Framework::g_systemSaveImage = systemImage.get();
        system = std::make_unique<Kivo::Application::SystemSaveData>();
        system->Initialize(1, false);
        Kivo::Application::g_systemSaveData = system.get();
        std::memset(static_cast<void*>(&Kivo::Application::g_army), 0, sizeof Kivo::Application::g_army);
    }
    void TearDown() override {
        request->ClearOperation();
        Kivo::Framework::g_saveLoadManager = nullptr;
        Kivo::Application::g_menuSaveLoadManager = nullptr;
        Kivo::Framework::g_systemSaveImage = nullptr;
        Kivo::Application::g_systemSaveData = nullptr;
        Kivo::Application::SaveLoad::GameImage().Release();
        saveio::SaveIoFixture::TearDown();
    }

    // Steps the request once a millisecond until it leaves state 1.
    bool Finish() {
        return saveio::waitFor([this] {
            request->Update();
            return request->state != Kivo::Framework::SaveLoadManager::StateRunning;
        });
    }

    std::unique_ptr<Kivo::Framework::SaveLoadManager> request;
    std::unique_ptr<Kivo::Application::MenuSaveLoadManager> menu;
    std::unique_ptr<Kivo::Framework::SaveDataBase> systemImage;
    std::unique_ptr<Kivo::Application::SystemSaveData> system;
};

} // namespace saveloadtest
