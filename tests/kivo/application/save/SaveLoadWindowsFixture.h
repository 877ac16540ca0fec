#pragma once
// The save/load windows' fixture: a real save IO in a temporary directory, the menu system,
// menu texts "T<id>", the request record, the save/load manager and a system save; frames step
// the request record, the menu windows and the frame's draw hook.
#include "kivo/application/menu/MenuSaveLoadWindows.h"

#include <gtest/gtest.h>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>
#include "kivo/application/army/ARMY.h"
#include "kivo/application/core/SystemSaveData.h"
#include "kivo/application/draw/FrameDraw.h"
#include "kivo/application/menu/MenuConfirmWindow.h"
#include "kivo/application/menu/MenuSaveLoad.h"
#include "kivo/application/menu/MenuSaveLoadThumbnail.h"
#include "kivo/application/menu/MenuTextEntry.h"
#include "kivo/application/save/SaveImages.h"
#include "kivo/application/save/SaveLoadOperations.h"
#include "kivo/framework/MenuLayer.h"
#include "kivo/framework/SaveDataBase.h"
#include "kivo/framework/SaveLoadManager.h"
#include "kivo/graphics/ScreenFade.h"
#include "ks/memory/MemoryArea.h"
#include "ks/memory/MemorySys.h"
#include "ks/util/LittleEndian.h"
#include "nn/fs/File.h"
#include "ov/graphics/CommandContext.h"
#include "ov/io/SaveFileStorage.h"
#include "ov/io/SaveIoTestSupport.h"
#include "writers/MenuDataWriter.h"
#include "writers/TaggedTextWriter.h"

#include "SaveLoadRecordsFixture.h"

using namespace Kivo::Application;
using Kivo::Framework::SaveLoadManager;

namespace saveloadtest {

// A menu data file whose text entries read "T<id>" but for the ones given (the text manager is
// absent, so labels are shown as they are), with the zero byte past its end loaded files have.
inline std::vector<u8> MenuTextFile(const std::map<i32, std::string>& texts = {}) {
    kivo::tools::MenuDataWriter w;
    for (i32 table = 0; table < MenuTextIdLimit / 1000; ++table) {
        auto& rows = w.table(MenuTextFirstWord + static_cast<u32>(table), table == 2 ? 24 : 16);
        rows.ensureRows(1000);
        for (i32 row = 0; row < 1000; ++row) {
            const i32 id = table * 1000 + row;
            const auto given = texts.find(id);
            rows.setLabel(static_cast<u32>(row), 0, given != texts.end() ? given->second : "T" + std::to_string(id));
        }
    }
    std::vector<u8> bytes = w.build();
    bytes.push_back(0);
    return bytes;
}

inline const std::vector<u8>& MenuTexts() {
    static const std::vector<u8> file = MenuTextFile();
    return file;
}

inline void UseMenuTexts(const std::vector<u8>& file) {
    UseMenuTextFile(file.data(), file.size() - 1);
}

class SaveLoadWindowsTest : public SaveLoadRecordsFixture {
protected:
    static void SetUpTestSuite() {
        if (!ks::memory::MemorySys::getInstance().areAreasEnabled()) SetupMemoryAreas();
    }

    void SetUp() override {
        SaveLoadRecordsFixture::SetUp();
        Kivo::Framework::InitMenuSystem();
        UseMenuTexts(MenuTexts());
        g_menuSaveLoadSystemManager = &systemWindows;
        g_firstStartRequested = 0;
        g_menuSaveLoadErrorManager = &reporting;
    }
    void TearDown() override {
        menu->Close(true);
        DestroyContinueWindow(&continueWindows);
        systemWindows.Close();
        DestroyConfirmWindow();
        Kivo::Framework::ShutdownMenuSystem();
        UseMenuTextFile(nullptr, 0);
        g_menuSaveLoadSystemManager = nullptr;
        g_menuSaveLoadErrorManager = nullptr;
        SaveLoadRecordsFixture::TearDown();
    }

    // One game frame: the request record, the menu windows, then the frame's draw hook.
    void Frame() {
        request->Update();
        Kivo::Graphics::UpdateScreenFades(Kivo::Graphics::ScreenFadeAllChannels);
        Kivo::Framework::UpdateMenuLayer(0, false, false);
        Ov::Graphics::CommandContext list;
        const Kivo::Application::FrameDrawHook& hook = Kivo::Application::g_frameDrawHook;
        if (hook.inUse != 0) hook.function(hook.object, list, nullptr);
        Kivo::Framework::DrawMenuWindows(list);
    }
    bool FramesUntil(const std::function<bool()>& done) {
        return saveio::waitFor([&] {
            Frame();
            return done();
        });
    }
    // The dialog's message once it is open.
    static std::string Shown() {
        MenuConfirmWindow* w = g_confirmWindows.main;
        return w != nullptr && g_confirmWindows.open != 0 && w->param.message != nullptr ? w->param.message : "";
    }
    // The player answers the open dialog with `cursor`.
    static void Answer(i32 cursor) {
        MenuConfirmWindow* w = g_confirmWindows.main;
        ASSERT_NE(w, nullptr);
        w->result = cursor;
        w->state = MenuConfirmWindow::Finished;
    }
    void ListSlots() {
        ASSERT_TRUE(SaveLoad::enumGameData());
        ASSERT_TRUE(Finish());
        ASSERT_TRUE(saveio::waitFor([&] { return !manager->IsQueueBusy(1); }));
    }
    ContinueWindow* Continue() { return continueWindows.window; }
    // A save in `slot` whose header names format `version` (the save-file tool's form).
    void WriteSave(int slot, u32 version) {
        u8 header[40];
        SaveLoad::WriteSaveHeader(header, false);
        ks::util::storeLE32(header + 4 + 16, version);
        const std::vector<u8> image(64, 0x11);
        std::vector<u8> work(Ov::IO::SaveFile::WorkBufferSize);
        withStorage([&] {
            Ov::IO::GameSaveData g;
            g.slot = u32(slot);
            g.capacity = 0x90000;
            g.info2 = {header, 40, 0};
            g.body = {const_cast<u8*>(image.data()), u32(image.size()), 0};
            ASSERT_EQ(Ov::IO::SaveFileStorage::saveGame(g, work.data(), u32(work.size())),
                      Ov::IO::SaveIoError::Success);
        });
    }

    MenuSaveLoadSystemManager systemWindows;
    MenuSaveLoadContinueManager continueWindows;
    MenuSaveLoadErrorManager reporting;
};

} // namespace saveloadtest
