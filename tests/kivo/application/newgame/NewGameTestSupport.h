#pragma once
// What the new-game screen tests share: the menu system over the real layers, the screen
// fades, a menu data file with the month table and the menu texts these screens show, pane
// trees built from hashed panes, and a listener that notes every report.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "../menu/MenuPaneTestSupport.h"
#include "support/RegisteredPool.h"
#include "kivo/application/menu/MenuTextEntry.h"
#include "kivo/application/newgame/ChrMakeListener.h"
#include "kivo/application/newgame/NewGameCommon.h"
#include "kivo/application/text/TextLanguage.h"
#include "kivo/framework/MenuDrawObject.h"
#include "kivo/framework/MenuLayer.h"
#include "kivo/framework/MenuWindow.h"
#include "kivo/graphics/ScreenFade.h"
#include "ks/lyt/Pane.h"
#include "ks/lyt/PaneParam.h"
#include "ks/lyt/RootParam.h"
#include "ks/memory/MemoryArea.h"
#include "ks/memory/MemorySys.h"
#include "writers/MenuDataWriter.h"

namespace newgametest {

// The sample calendar with a 28-day February, so a test sees the table and not the default.
inline const std::vector<u8> MonthDays = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

struct Notes : Kivo::Application::Title::ChrMakeListener {
    std::vector<std::string> log;
    void OnBirthdayMenuOpen() override { log.push_back("birthday open"); }
    void OnBirthdayDecide() override { log.push_back("birthday decide"); }
    void OnAnswerDecide(int a) override { log.push_back("decide " + std::to_string(a)); }
    void OnAnswerSelect(int a) override { log.push_back("select " + std::to_string(a)); }
};

class NewGameTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!ks::memory::MemorySys::getInstance().areAreasEnabled()) SetupMemoryAreas();
        savedPool = ks::memory::GetMemoryAreaTable()[8].pool;
        ks::memory::GetMemoryAreaTable()[8].pool = pool.get();
        savedLanguage = Kivo::Application::GetLanguage();
        Kivo::Framework::InitMenuSystem();
        Kivo::Graphics::ResetScreenFades();
        kivo::tools::MenuDataWriter data;
        static_assert(kivo::tools::MenuDataWriter::kMonthTableWord == Kivo::Application::Title::MenuMonthTableWord);
        data.setMonthTable(MonthDays);
        kivo::tools::SubTableWriter& names = data.table(Kivo::Application::MenuTextFirstWord + 8, 16);
        names.ensureRows(299);
        for (u32 m = 1; m <= 12; ++m)
            names.setLabel(286 + m, 0, "month " + std::to_string(m));
        kivo::tools::SubTableWriter& unions = data.table(Kivo::Application::MenuTextFirstWord + 19, 16);
        unions.ensureRows(66);
        for (u32 m = 0; m < 15; ++m)
            unions.setLabel(51 + m, 0, "Union of month " + std::to_string(m));
        menuData = data.build();
        menuData.push_back(0);
        Kivo::Application::Title::UseMenuMonthData(menuData.data(), menuData.size());
        Kivo::Application::UseMenuTextFile(menuData.data(), menuData.size());
    }
    void TearDown() override {
        Kivo::Framework::ShutdownMenuSystem();
        for (auto& [root, tree] : layouts) {
            tree->finalize();
            ks::lyt::RootPane::destroy(tree);
            ks::lyt::RootParam::destroy(root);
        }
        Kivo::Application::Title::UseMenuMonthData(nullptr, 0);
        Kivo::Application::UseMenuTextFile(nullptr, 0);
        Kivo::Graphics::ResetScreenFades();
        Kivo::Application::SetLanguage(savedLanguage);
        ks::memory::GetMemoryAreaTable()[8].pool = savedPool;
    }

    ks::lyt::RootParam* NewRoot() { return ks::lyt::RootParam::create(pool.get()); }
    static ks::lyt::PaneParamBase* Add(ks::lyt::PaneParamBase* parent, ks::lyt::PaneType type, u32 hash, f32 w = 10,
                                       f32 h = 10, f32 x = 0, f32 y = 0) {
        return menutest::AddHashedPane(parent, type, hash, w, h, x, y);
    }
    // The tree's draw objects become the window's.
    ks::lyt::RootPane* Attach(Kivo::Framework::MenuWindowWrap* w, ks::lyt::RootParam* root) {
        ks::lyt::RootPane* tree = ks::lyt::RootPane::create({root, pool.get(), 0});
        tree->initializePostConstruction();
        layouts.push_back({root, tree});
        EXPECT_TRUE(Kivo::Framework::BuildDrawObjectsFromPanes(w, tree));
        return tree;
    }
    static void Frames(int n) {
        for (int i = 0; i < n; ++i) {
            Kivo::Framework::UpdateMenuLayer(0, false, false);
            Kivo::Graphics::UpdateScreenFades(Kivo::Graphics::ScreenFadeAllChannels);
        }
    }

    kivo::test::RegisteredPool pool{4u << 20, "new game test"};
    ks::memory::MemoryPool* savedPool = nullptr;
    int savedLanguage = 0;
    std::vector<u8> menuData;
    std::vector<std::pair<ks::lyt::RootParam*, ks::lyt::RootPane*>> layouts;
};

} // namespace newgametest
