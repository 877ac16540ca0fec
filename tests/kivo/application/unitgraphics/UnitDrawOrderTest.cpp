// One whole unit draw over the sample battle layout's gauge part: the commands it records, in
// order, with the gauge textures of the common texture pack read through the file layer.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "../menu/SampleLayoutTestSupport.h"
#include "UnitGraphicsSupport.h"
#include "kivo/application/battle/Battle.h"
#include "kivo/application/battle/MapSprite.h"
#include "kivo/application/battle/UNIT.h"
#include "kivo/application/hud/BattleHudSettings.h"
#include "kivo/application/hud/MenuGaugeIcon.h"
#include "kivo/application/menu/MenuIconNames.h"
#include "kivo/application/unit/UnitGaugeDraw.h"
#include "kivo/graphics/OrderTable.h"
#include "ov/graphics/PixelTexture.h"
#include "writers/BtxWriter.h"

using namespace unitgraphics_test;

namespace {

struct GaugeTexture {
    const char* name;
    u16 width, height;
};
// The gauge's frame, bar and cover, the action mark, the target arrow and its plate.
constexpr GaugeTexture kGaugeTextures[] = {{GaugeFrameTexture, 48, 12}, {"bt_chr_gauge_0000_00", 44, 8},
                                           {GaugeCoverTexture, 48, 12}, {BuffMarkTexture, 16, 16},
                                           {ArrowTexture, 24, 24},      {ArrowTextTexture, 56, 20}};

// The common texture pack's archive of the four gauge textures, each a small BTX image.
kivo::tools::Bytes GaugeTextureArchive() {
    std::vector<std::pair<std::string, kivo::tools::Bytes>> textures;
    for (const GaugeTexture& t : kGaugeTextures)
        textures.emplace_back(t.name, kivo::tools::btxFromRgba(t.name, t.width, t.height,
                                                               kivo::tools::Bytes(4u * t.width * t.height, 0xFF)));
    return kivo::tools::menuTextureArchive(textures);
}

class UnitDrawOrderTest : public sample_layout_test::SampleLayoutTest {
protected:
    void SetUp() override {
        FileLayerTest::SetUp();
        scope = std::make_unique<kivo::test::DeviceScope>();
        LoadSampleLayouts({{"mn_bt_main", "bt_main.txt"}}, {GaugeTextureArchive()});
        // Without a texture database the menus' textures keep no size; give each the size the
        // database reads from its image.
        for (const GaugeTexture& t : kGaugeTextures) {
            const i32 id = FindIconTextureId(t.name);
            ASSERT_GE(id, 0) << t.name;
            auto* texture = dynamic_cast<Ov::Graphics::PixelTexture*>(manager->GetTexture(id).get());
            ASSERT_NE(texture, nullptr) << t.name;
            texture->width = t.width;
            texture->height = t.height;
            textures.push_back(texture);
        }
        ASSERT_NE(CreateMenuGaugeIcon(), nullptr);

        // Class row 4 draws graphic 40 (a two-part frame of a 16 x 8 picture).
        kivo::tools::GameDataWriter w;
        w.table(GameDataWord::classTable, kClassStride) = ClassTable();
        w.table(GameDataWord::unitTable, kUnitStride) = UnitTable({{2, 0, 0}});
        gameData = w.build();
        ASSERT_TRUE(g_battleDataManager.Load(gameData.data(), gameData.size()));
        bank = std::make_unique<UnitGraphicTable>();
        ASSERT_TRUE(bank->AllocateMemory());
        savedBank = g_unitGraphicTable;
        g_unitGraphicTable = bank.get();
        raw = RawGraphic(40);
        bank->Add(raw.data(), raw.size(), 40);
        entry = bank->Find(40);
        ASSERT_GE(entry, 0);

        unit = std::make_unique<UNIT>();
        unit->inUse = 1;
        unit->param.unitId = 2;
        unit->param.classId = 4;
        unit->world = {2.5f, 1.0f, 3.5f, 1.0f};
        kivo::tools::SpriteAnimWriter anim;
        anim.addCell({0, {{-8, -8, 8, 8, 0, 0}, {0, -8, 8, 8, 8, 0}}});
        kivo::tools::SpriteAnimMotion m;
        m.length = 10;
        m.commands.push_back(kivo::tools::spriteCommand(0, 0, 0));
        anim.setMotion(0, 0, m);
        animation = anim.build();
        unit->display.SetData(animation.data(), animation.size());
        unit->display.SetMotion(0, 0, true);
        unit->param.derived[0] = 20; // 10 of 20 hit points
        unit->param.pool0 = 10;
        unit->param.ring.head = 0;
        unit->param.ring.tail = 2; // two recent actions
        g_battleHudSettings.showGauges = 1;
        // A battle whose cursor may point at the unit's cell (1, 1).
        battle = std::make_unique<Battle>();
        battle->mapSize = 8 | (8 << 8);
        battle->grid.Clear();
        battle->grid.size = battle->mapSize;
        unit->cell = PackedCell{1, 1};
        battle->grid.At(1, 1).shown = unit.get();
        unit->battle = battle.get();
    }
    void TearDown() override {
        g_battleHudSettings = BattleHudSettings{};
        unit.reset();
        battle.reset();
        if (bank) {
            g_unitGraphicTable = savedBank;
            bank->ReleaseMemory();
            bank.reset();
        }
        g_battleDataManager.Release();
        DestroyMenuGaugeIcon();
        UnloadSampleLayouts();
        scope.reset();
        FileLayerTest::TearDown();
    }

    // What each draw of the list draws with: the slot-0 texture's name ("body" for the unit's
    // graphic) and the vertex format.
    std::vector<std::pair<std::string, i32>> Draws(const kivo::test::RecordedList& d) const {
        const MenuDynamicTexture& holder = bank->entries[entry].holder;
        Ov::Graphics::Texture* backEnd = holder.BackEndTexture();
        const void* body = backEnd != nullptr ? static_cast<const void*>(backEnd) : holder.texture.get();
        std::vector<std::pair<std::string, i32>> out;
        std::string bound = "none";
        i32 format = -1;
        for (const auto& r : d.Records()) {
            if (r.opcode == 0x08 && r.I32(0) == 0) {
                const void* t = reinterpret_cast<const void*>(r.U64(4));
                bound = t == body ? "body" : "other";
                for (std::size_t i = 0; i < textures.size(); ++i)
                    if (t == textures[i]) bound = kGaugeTextures[i].name;
            }
            if (r.opcode == 0x2A) format = r.I32(0);
            if (r.opcode == 0x24) out.emplace_back(bound, format);
        }
        return out;
    }

    std::unique_ptr<kivo::test::DeviceScope> scope;
    std::vector<const Ov::Graphics::PixelTexture*> textures;
    Bytes gameData, raw, animation;
    std::unique_ptr<UnitGraphicTable> bank;
    UnitGraphicTable* savedBank = nullptr;
    int entry = -1;
    std::unique_ptr<UNIT> unit;
    std::unique_ptr<Battle> battle;
};

// The body's strips come first, then the gauge's frame, bar and cover, then one mark per recent
// action, and over the unit the cursor points at the arrow (plain, then its glow) and its plate:
// drawn by the order table (the body's sprite entry ahead of the unit's own) and drawn in place
// outside it alike. An empty bar leaves its place out and keeps the rest in order.
TEST_F(UnitDrawOrderTest, OneUnitDrawsItsBodyThenItsGaugeThenItsMarks) {
    using Draw = std::pair<std::string, i32>;
    const Draw body{"body", MapSpriteVertexFormat};
    const Draw frame{GaugeFrameTexture, GaugeRectFormat};
    const Draw bar{"bt_chr_gauge_0000_00", GaugeStripFormat};
    const Draw cover{GaugeCoverTexture, GaugeRectFormat};
    const Draw mark{BuffMarkTexture, GaugeRectFormat};
    const Draw arrow{ArrowTexture, GaugeRectFormat};
    const Draw plate{ArrowTextTexture, GaugeRectFormat};
    const struct {
        bool inPass;
        i32 hitPoints;
        bool pointedAt;
        std::vector<Draw> expected;
    } cases[] = {
        {true, 10, false, {body, body, body, body, frame, bar, cover, mark, mark}},
        {false, 10, false, {body, body, body, body, frame, bar, cover, mark, mark}},
        {true, 0, false, {body, body, body, body, frame, cover, mark, mark}},
        {true, 10, true, {body, body, body, body, frame, bar, cover, mark, mark, arrow, arrow, plate}},
        {false, 10, true, {body, body, body, body, frame, bar, cover, mark, mark, arrow, arrow, plate}},
    };
    Kivo::Graphics::CreateOrderTables();
    Ov::Graphics::CommandContext frameList;
    frameList.SetAllocator(Ov::Graphics::CreateCommandContextBuffer(Ov::Memory::MS_GRAPHICS, 64 * 1024));
    ObjectList list;
    list.Add(unit.get());
    for (const auto& c : cases) {
        unit->param.pool0 = c.hitPoints;
        battle->cursorCell = c.pointedAt ? PackedCell{1, 1} : PackedCell{5, 5};
        kivo::test::RecordedList d;
        if (c.inPass) {
            Kivo::Graphics::ResetOrderTables(frameList);
            AddObjectsToOrderTables(list, Vec4{1.0f, 0.0f, 0.0f, 0.0f});
            Kivo::Graphics::OrderTable* table = Kivo::Graphics::GetOrderTable(5);
            ASSERT_NE(table, nullptr);
            Kivo::Graphics::g_currentDrawStage = 5;
            table->Draw(d.list);
            Kivo::Graphics::g_currentDrawStage = -1;
        } else {
            unit->Draw(d.list, nullptr);
        }
        EXPECT_EQ(Draws(d), c.expected) << "in the pass " << c.inPass << ", hit points " << c.hitPoints
                                        << ", pointed at " << c.pointedAt;
    }
    Kivo::Graphics::DestroyOrderTables();
}

} // namespace
