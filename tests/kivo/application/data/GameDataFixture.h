#pragma once
// Shared set-up of the game-data tests: the memory areas the loaders copy into, and scopes
// that load writer-built game data, system data and text packs into the game's globals and
// release them afterwards.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "kivo/application/army/ARMY.h"
#include "kivo/application/data/BATTLE_DATA_MANAGER.h"
#include "kivo/application/data/SystemDataManager.h"
#include "kivo/application/item/ItemRecords.h"
#include "kivo/application/text/TEXT_MANAGER.h"
#include "kivo/application/text/TextLanguage.h"
#include "ks/memory/MemoryArea.h"
#include "ks/memory/MemorySys.h"
#include "writers/GameDataWriter.h"
#include "writers/SystemDataWriter.h"
#include "writers/TextPackWriter.h"
#include "kivo/application/data/VariableTables.h"


namespace kivo_test {

// The memory system is brought up first, as SetupMemoryAreas does: its statics must be made
// before the area table so that the table is torn down before them at exit.
inline void EnsureMemoryAreas() {
    ks::memory::MemorySys::getInstance();
    if (!ks::memory::GetAreaPool(Ov::Memory::MS_TEXT)) SetupMemoryAreas();
}

// Resets the game globals that the look-ups read, and puts them back afterwards.
class GameDataTest : public ::testing::Test {
protected:
    void SetUp() override {
        EnsureMemoryAreas();
        ASSERT_NE(ks::memory::GetAreaPool(Ov::Memory::MS_TEXT), nullptr);
        Kivo::Application::g_battleDataManager.Release();
        Kivo::Application::g_systemData.Release();
        ReleaseVariableTables();
        Kivo::Application::ReleaseItemRecords();
        std::memset(&Kivo::Application::g_army, 0, sizeof(Kivo::Application::g_army));
        Kivo::Application::g_gameProgress = Kivo::Application::GAME_PROGRESS{};
        Kivo::Application::ObtainedIdLists() = Kivo::Application::ORDER_LISTS{};
        Kivo::Application::SetLanguage(1);
        text = std::make_unique<Kivo::Application::TEXT_MANAGER>();
        Kivo::Application::g_textManager = text.get();
    }
    void TearDown() override {
        Kivo::Application::g_textManager = nullptr;
        text.reset();
        Kivo::Application::g_battleDataManager.Release();
        Kivo::Application::g_systemData.Release();
        ReleaseVariableTables();
        Kivo::Application::ReleaseItemRecords();
        Kivo::Application::SetLanguage(0);
        Kivo::Application::LevelCaps = {};
    }

    void LoadGameData(const kivo::tools::GameDataWriter& w) {
        const kivo::tools::Bytes bytes = w.build();
        ASSERT_TRUE(Kivo::Application::g_battleDataManager.Load(bytes.data(), bytes.size()));
    }
    void LoadSystemData(const kivo::tools::SystemDataWriter& w) {
        const kivo::tools::Bytes bytes = w.build();
        ASSERT_TRUE(Kivo::Application::g_systemData.Load(bytes.data(), bytes.size()));
    }
    void LoadVariables(const kivo::tools::VariableTableWriter& w) { LoadVariableTables(w); }
    void AddPack(u16 fileId, u16 index, const kivo::tools::Bytes& bytes) {
        ASSERT_TRUE(text->AddResourceBytes(fileId, index, bytes.data(), bytes.size()));
    }

    std::unique_ptr<Kivo::Application::TEXT_MANAGER> text;
};

} // namespace kivo_test
