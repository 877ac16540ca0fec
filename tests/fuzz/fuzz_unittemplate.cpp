// Units made from unit templates: any template row, default level, name list and random
// states over a small game data with every table generation reads, so that no field of a
// template (class, unit, items, spell set, level-column row) reads outside a table.
#include <cstring>

#include "FuzzSupport.h"
#include "kivo/application/data/BATTLE_DATA_MANAGER.h"
#include "kivo/application/unit/UnitGeneration.h"
#include "writers/GameDataWriter.h"

using namespace Kivo::Application;

namespace {

void LoadData() {
    static const bool done = [] {
        kivo::tools::GameDataWriter w;
        auto& constants = w.table(54, 4);
        constants.ensureRows(261);
        constants.setU32(130, 0, 50);
        constants.setU32(131, 0, 20);
        constants.setU32(259, 0, 99);
        constants.setU32(260, 0, 99);
        w.table(16, 200).ensureRows(5);
        w.table(25, 84).ensureRows(5);
        auto& categories = w.table(43, 8);
        categories.ensureRows(30);
        categories.setU8(1, 2, 1);
        auto& items = w.table(13, 152);
        items.ensureRows(6);
        for (u32 i = 1; i < 6; ++i) {
            items.setU8(i, 2, static_cast<u8>(i == 5 ? 23 : i));
            items.setU64(i, 88, ~0ull);
            items.setU8(i, 26, static_cast<u8>(i));
        }
        auto& spells = w.table(15, 120);
        spells.ensureRows(4);
        for (u32 r = 1; r < 4; ++r) {
            spells.setU8(r, 2, 34);
            spells.setU16(r, 4, static_cast<u16>(r + 10));
        }
        auto& actions = w.table(18, 170);
        actions.ensureRows(16);
        for (u32 a = 11; a < 14; ++a) {
            actions.setU16(a, 26, 11);
            actions.setU16(a, 164, 2);
        }
        w.table(53, 8).ensureRows(2);
        auto& sets = w.table(74, 24);
        sets.ensureRows(3);
        sets.setU8(1, 1, 1);
        sets.setU16(1, 2, 13);
        sets.setU16(1, 16, 2);
        w.table(75, 20).ensureRows(2);
        w.table(68, 12).ensureRows(3);
        w.table(87, 12).ensureRows(3);
        const kivo::tools::Bytes bytes = w.build();
        return g_battleDataManager.Load(bytes.data(), bytes.size());
    }();
    if (!done) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::memoryAreas();
    LoadData();
    u8 t[UnitTemplateBytes] = {};
    std::memcpy(t, data, size < sizeof t ? size : sizeof t);
    data += size < sizeof t ? size : sizeof t;
    size -= size < sizeof t ? size : sizeof t;
    u32 states[2] = {};
    const size_t n = size < sizeof states ? size : sizeof states;
    std::memcpy(states, data, n);
    data += n;
    size -= n;
    const u8 level = size > 0 ? data[0] : 0;
    u32 used[UsedNameCount] = {};
    for (u32 i = 0; i < UsedNameCount; ++i)
        used[i] = (static_cast<u32>(t[5]) << 8) | i;
    UNIT_PARAM out;
    MakeUnitParamFromTemplate(out, t, size > 1 && (data[1] & 1) ? used : nullptr, &level, &states[0], &states[1]);
    if (out.level == 0 && (LevelCaps.second & 0xFF) != 0) std::abort();
    for (u16 id : out.equipment.itemIds)
        if (id == TemplateSlotNeverFilled) std::abort();
    return 0;
}
