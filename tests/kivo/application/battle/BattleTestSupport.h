#pragma once
// Shared set-up of the battle tests: the memory areas, a battle record made current for the
// look-ups that read the current battle, and a draw-command list over a real buffer.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "kivo/application/battle/BattleManager.h"
#include "kivo/application/battle/UnitCues.h"
#include "kivo/application/battle/UnitStatus.h"
#include "kivo/framework/MenuWindow.h"
#include "kivo/application/data/GameDataFixture.h"
#include "ov/graphics/CommandContext.h"
#include "ov/memory/Memory.h"

namespace battle_test {

using namespace Kivo::Application;

// Makes a battle record (fresh, zeroed map) the current one while it lives, with the
// computer side's scratch record and the preview record behind it as the manager keeps them.
class CurrentBattle {
public:
    CurrentBattle() : records(new Battle[3]), battle(records.get()) {
        saved = g_battleManager.battles;
        savedCurrent = g_battleManager.current;
        records[1].index = 1;
        records[2].index = 2;
        g_battleManager.battles = records.get();
        g_battleManager.current = 0;
    }
    ~CurrentBattle() {
        g_battleManager.battles = saved;
        g_battleManager.current = savedCurrent;
    }
    CurrentBattle(const CurrentBattle&) = delete;
    CurrentBattle& operator=(const CurrentBattle&) = delete;

    // Unit `i` reset into this record and in use on `side`.
    UNIT& Field(int i, int side) {
        UNIT& u = battle->units[i];
        u.Reset(battle);
        u.inUse = 1;
        u.battle = battle;
        u.slot = static_cast<u8>(i);
        u.param.side = static_cast<u8>(side);
        return u;
    }
    // Unit `i` fielded on `cell` of the grid and the object list with 100 hit points, 50 magic
    // points and item 3 (the one-cell weapon of WriteOneCellWeaponData) in hand.
    UNIT& FieldArmed(int i, int side, PackedCell cell) {
        UNIT& u = Field(i, side);
        u.param.derived[0] = u.param.pool0 = 100;
        u.param.derived[1] = u.param.pool1 = 50;
        u.param.equipment.itemIds[0] = 3;
        u.cell = cell;
        battle->grid.At(cell.x, cell.y).occupant = &u;
        battle->grid.At(cell.x, cell.y).shown = &u;
        battle->objects.Add(&u);
        return u;
    }

    // Units 0 and 1 fielded on sides 1 and 2 at (1,1) and (2,1) and listed, each with 80 of 100
    // hit points and 20 of 50 magic points: the actor and target of the effect fixtures.
    void FieldPair() {
        for (int i = 0; i < 2; ++i) {
            UNIT& u = Field(i, i + 1);
            u.param.derived[0] = 100;
            u.param.pool0 = 80;
            u.param.derived[1] = 50;
            u.param.pool1 = 20;
            battle->objects.Add(&u);
        }
        battle->units[0].cell = PackedCell{1, 1};
        battle->units[1].cell = PackedCell{2, 1};
    }
    Battle& operator*() { return *battle; }
    Battle* operator->() { return battle; }
    Battle* get() { return battle; }
    Battle& Scratch() { return records[1]; }

private:
    std::unique_ptr<Battle[]> records;
    Battle* battle;
    Battle* saved = nullptr;
    int savedCurrent = 0;
};

struct Command {
    u16 opcode;
    const u8* payload;
};

class DrawList {
public:
    DrawList() {
        buffer = Ov::Graphics::CreateCommandContextBuffer(Ov::Memory::MS_GRAPHICS, 1 << 16);
        list.SetAllocator(buffer);
    }
    std::vector<Command> Commands() const {
        std::vector<Command> out;
        for (const u8* r = list.GetFirst(); r != nullptr; r = Ov::Graphics::NextCommand(r))
            out.push_back({Ov::Graphics::ReadCommandOpcode(r), Ov::Graphics::CommandPayload(r)});
        return out;
    }
    // The colours of the SetColor records, packed back into RGBA8.
    std::vector<u32> Colors() const {
        std::vector<u32> out;
        for (const Command& c : Commands()) {
            if (c.opcode != 0x19) continue;
            f32 f[4];
            std::memcpy(f, c.payload, sizeof f);
            u32 v = 0;
            for (int i = 0; i < 4; ++i)
                v |= static_cast<u32>(std::lround(f[i] * 255.0f)) << (8 * i);
            out.push_back(v);
        }
        return out;
    }
    // Each quad's first and third vertex {x, y} (the quad's left and right edges at its top).
    struct Quad {
        f32 x0, y0, x2, y2, z;
    };
    std::vector<Quad> Quads() const {
        std::vector<Quad> out;
        for (const Command& c : Commands()) {
            if (c.opcode != 0x09) continue;
            u64 address;
            std::memcpy(&address, c.payload, 8);
            const u8* v = reinterpret_cast<const u8*>(static_cast<uintptr_t>(address));
            Quad q;
            std::memcpy(&q.x0, v + 4, 4);
            std::memcpy(&q.y0, v + 8, 4);
            std::memcpy(&q.z, v + 12, 4);
            std::memcpy(&q.x2, v + 32 + 4, 4);
            std::memcpy(&q.y2, v + 32 + 8, 4);
            out.push_back(q);
        }
        return out;
    }
    std::vector<i32> Ints() const {
        std::vector<i32> out;
        for (const Command& c : Commands()) {
            if (c.opcode != 0x31) continue;
            i32 v;
            std::memcpy(&v, c.payload, 4);
            out.push_back(v);
        }
        return out;
    }

    std::shared_ptr<Ov::Graphics::CommandContextBuffer> buffer;
    Ov::Graphics::CommandContext list;
};

// Sets status bit s of a unit's status set.
// Item 3 a one-cell weapon (category 4) as action row 3, every attack landing (hit weights
// 10000), constants 10 and 94 at 100; the constants table comes back for further rows.
inline kivo::tools::SubTableWriter& WriteOneCellWeaponData(kivo::tools::GameDataWriter& w, u32 actionRows = 10) {
    auto& items = w.table(13, 152);
    items.ensureRows(8);
    items.setU8(3, 2, 4);
    auto& cat = w.table(43, 8);
    cat.ensureRows(8);
    cat.setU8(4, 0, 1);
    cat.setU8(4, 2, 1);
    auto& actions = w.table(18, 180);
    actions.ensureRows(actionRows);
    actions.setU8(3, 0, 1); // item 3 reaches one cell
    actions.setU8(3, 1, 2);
    actions.setU8(3, 2, 1);
    w.table(20, 125).ensureRows(89);
    auto& hit = w.table(21, 256);
    hit.ensureRows(10);
    for (u32 row = 0; row < 10; ++row)
        for (u32 column = 113; column <= 115; ++column)
            hit.setU16(row, 2 * column, 10000);
    auto& c = w.table(54, 4);
    c.ensureRows(320);
    c.setI32(10, 0, 100);
    c.setI32(94, 0, 100);
    w.table(27, 110).ensureRows(100);
    return c;
}

inline void GiveStatus(UNIT& unit, int s) {
    unit.param.status.bytes[s >> 3] = static_cast<u8>(unit.param.status.bytes[s >> 3] | (1u << (s & 7)));
}

class BattleTest : public kivo_test::GameDataTest {
protected:
    void TearDown() override {
        g_thinkingUnitMask = 0;
        kivo_test::GameDataTest::TearDown();
    }
    // Loads a status table whose rows for `statuses` are ignored in thinking.
    void IgnoreInThinking(const std::vector<int>& statuses) {
        kivo::tools::GameDataWriter w;
        auto& rows = w.table(20, 120);
        rows.ensureRows(StatusCount);
        for (int s : statuses)
            rows.setU8(static_cast<u32>(s), 20, 1);
        LoadGameData(w);
    }
    // Makes the unit one the computer side thinks for: record 1, its bit in the mask.
    static void Simulate(UNIT& unit, Battle& record) {
        record.index = 1;
        unit.battle = &record;
        g_thinkingUnitMask |= 1u << (unit.slot % 32);
    }
};

// The HUD pop-ups a test's window procedure received (`RecordPopup`), in order.
inline std::vector<HudPopupMessage> g_popups;
inline u64 RecordPopup(Kivo::Framework::MenuWindow*, const Kivo::Framework::WindowMsg& msg) {
    if (msg.id == HudPopupMessageId) g_popups.push_back(*reinterpret_cast<const HudPopupMessage*>(msg.param1));
    return 0;
}

} // namespace battle_test
