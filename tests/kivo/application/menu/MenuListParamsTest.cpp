// The list-parameter table read from menu data files made by the menu data writer.
#include "kivo/application/menu/MenuDataManager.h"
#include "kivo/application/menu/MenuListParams.h"

#include <gtest/gtest.h>

#include <cstring>

#include "kivo/framework/MenuListTable.h"
#include "kivo/platform/GameFileRead.h"
#include "ks/memory/MemoryArea.h"
#include "support/RegisteredPool.h"
#include "writers/MenuDataWriter.h"

using namespace Kivo::Application;
using Kivo::Framework::FindListParams;
using Kivo::Framework::g_menuListParams;
using kivo::tools::MenuDataWriter;

namespace {

class MenuListParamsTest : public ::testing::Test {
protected:
    void SetUp() override {
        saved = ks::memory::GetMemoryAreaTable()[8].pool;
        ks::memory::GetMemoryAreaTable()[8].pool = pool.get();
    }
    void TearDown() override {
        ReleaseMenuListParams();
        MenuDataManager::Release();
        ks::memory::GetMemoryAreaTable()[8].pool = saved;
    }
    kivo::test::RegisteredPool pool{1u << 20, "menu data test"};
    ks::memory::MemoryPool* saved = nullptr;
};

TEST_F(MenuListParamsTest, RowsAreFoundByPackageAndPaneName) {
    MenuDataWriter w;
    w.setListParams(
        {{"mn_status", "L_list", {3, -4}}, {"mn_shop2", "L_list", {7, 8}}, {"mn_status", "L_list", {9, 9}}});
    const kivo::tools::Bytes file = w.build();
    ASSERT_TRUE(InstallMenuListParams(file.data(), file.size()));
    EXPECT_EQ(g_menuListParams.count, 3u);
    const auto* row = FindListParams("mn_status", "L_list");
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->values[0], 3); // the first matching row
    EXPECT_EQ(row->values[1], -4);
    ASSERT_NE(FindListParams("mn_shop2", "L_list"), nullptr);
    EXPECT_EQ(FindListParams("mn_shop2", "L_list")->values[0], 7);
    EXPECT_EQ(FindListParams("mn_shop2", "other"), nullptr);
    ReleaseMenuListParams();
    EXPECT_EQ(g_menuListParams.count, 0u);
    EXPECT_EQ(FindListParams("mn_status", "L_list"), nullptr);
}

TEST_F(MenuListParamsTest, DamagedFilesInstallWhatLiesInside) {
    MenuDataWriter good;
    good.setListParams({{"a", "b", {1, 2}}, {"c", "d", {3, 4}}});
    const kivo::tools::Bytes base = good.build();
    const u32 section = base[4 * 86] | base[4 * 86 + 1] << 8 | base[4 * 86 + 2] << 16 | u32(base[4 * 86 + 3]) << 24;

    // No section, a section beyond the file, a file shorter than its header.
    EXPECT_FALSE(InstallMenuListParams(MenuDataWriter{}.build().data(), MenuDataWriter{}.build().size()));
    kivo::tools::Bytes beyond = base;
    beyond[4 * 86 + 3] = 0x7F;
    EXPECT_FALSE(InstallMenuListParams(beyond.data(), beyond.size()));
    EXPECT_FALSE(InstallMenuListParams(base.data(), 100));
    EXPECT_EQ(g_menuListParams.count, 0u);

    // A row count far beyond the rows: only rows inside the file are kept.
    kivo::tools::Bytes many = base;
    many[section + 4] = 0xFF;
    many[section + 5] = 0xFF;
    ASSERT_TRUE(InstallMenuListParams(many.data(), many.size()));
    EXPECT_LT(g_menuListParams.count, 8u);
    ASSERT_NE(FindListParams("c", "d"), nullptr);

    // A name whose offset leaves the file is no name; a negative count is an empty table.
    kivo::tools::Bytes badName = base;
    badName[section + 16 + 7] = 0x40;
    ASSERT_TRUE(InstallMenuListParams(badName.data(), badName.size()));
    EXPECT_EQ(FindListParams("a", "b"), nullptr);
    EXPECT_NE(FindListParams("c", "d"), nullptr);
    kivo::tools::Bytes negative = base;
    negative[section + 7] = 0x80;
    ASSERT_TRUE(InstallMenuListParams(negative.data(), negative.size()));
    EXPECT_EQ(g_menuListParams.count, 0u);
}

TEST_F(MenuListParamsTest, LoadReadsTheMenuDataFile) {
    EXPECT_FALSE(LoadMenuListParams()); // no game file layer
    static kivo::tools::Bytes served;
    MenuDataWriter w;
    w.setListParams({{"mn_common", "L_help", {5, 6}}});
    served = w.build();
    const auto saved = Kivo::Platform::g_gameFileReader;
    Kivo::Platform::SetGameFileReader([](const Kivo::Platform::GameFileRequest& r, Kivo::Platform::GameFileAllocate a,
                                         Kivo::Platform::GameFileReceive receive, void* user) {
        if (r.fileId != MenuDataFileId || r.index != MenuDataFileIndex) return false;
        void* to = a(served.size(), user);
        if (to == nullptr) return false;
        std::memcpy(to, served.data(), served.size());
        receive(to, served.size(), user);
        return true;
    });
    EXPECT_TRUE(LoadMenuListParams());
    Kivo::Platform::SetGameFileReader(saved);
    ASSERT_NE(FindListParams("mn_common", "L_help"), nullptr);
    EXPECT_EQ(FindListParams("mn_common", "L_help")->values[1], 6);
}

} // namespace
