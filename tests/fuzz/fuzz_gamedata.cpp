// Game-data tables and system data. The first byte picks the file; after the load, every
// table, row, label and block the game reads by index is looked up, so that a read through
// an offset the file gave lands inside the file or nowhere.
#include "FuzzSupport.h"
#include "kivo/application/battle/MapIconSet.h"
#include "kivo/application/data/BATTLE_DATA_MANAGER.h"
#include "kivo/application/data/SystemDataManager.h"

using namespace Kivo::Application;

namespace {

volatile u64 g_sink;

void touch(const DataRow& row, u32 stride) {
    if (!row.valid()) return;
    u64 sum = 0;
    const u32 n = stride < 256 ? stride : 256;
    for (u32 at = 0; at < n; ++at)
        sum += row.U8(at);
    sum += row.U64(0) + row.U32(n) + row.U16(n + 1);
    if (const char* label = row.Label(0)) sum += std::strlen(label);
    if (const char* label = row.Label(8)) sum += std::strlen(label);
    g_sink = sum;
}

void walk(const DataTable& table) {
    if (!table.present()) return;
    const i32 count = table.Count();
    const i64 rows = count < 0 ? 0 : (count < 64 ? count : 64);
    const u32 stride = table.Stride() < 0 ? 0 : static_cast<u32>(table.Stride());
    for (i64 r = -1; r <= rows; ++r) {
        touch(table.Row(r), stride);
        touch(table.RowOrFirst(r), stride);
    }
    touch(table.Row(count), stride);
    touch(table.Row(static_cast<i64>(count) * 4 + 1000003), stride);
}

void walk(const OffsetBlock& block) {
    if (!block.present()) return;
    const u32 n = block.Count() < 64 ? block.Count() : 64;
    for (u32 i = 0; i <= n; ++i)
        touch(block.Entry(i), 64);
}

void gameData(const u8* data, size_t size) {
    BATTLE_DATA_MANAGER& m = g_battleDataManager;
    m.ResetForLoading();
    if (m.Load(data, size)) {
        for (u32 w = 0; w <= BATTLE_DATA_MANAGER::HeaderWords; ++w)
            walk(m.Table(w));
        for (u32 e = 0; e <= 70; ++e)
            walk(m.Entry(e));
        for (i64 t = -1; t < 20; ++t)
            touch(m.CardRow(t), 16);
        for (u32 g = 0; g < 40; ++g) {
            const GraphicRow row = m.GetGraphicRow(static_cast<u16>(g * 1637));
            g_sink = row.faceName != nullptr ? std::strlen(row.faceName) : static_cast<u64>(row.graphicNumber);
        }
        for (u32 s = 0; s <= BATTLE_DATA_MANAGER::SpriteAnimationSets; ++s)
            if (const u8* set = m.SpriteAnimationSet(s)) g_sink = set[0];
        for (int language = 0; language < 10; ++language)
            walk(m.LanguageTextureBlock(language));
        walk(m.MapIconBlock());
        walk(m.CommonTextureBlock());
        walk(m.OverlayBlock());
        // The map icons: packed and plain entries unpacked into their bank's areas.
        MapIconSet icons;
        icons.SetSources(m.MapIconBlock(), m.CommonTextureBlock());
        for (int n = 0; n < 14; ++n) {
            if (n == 6) icons.ClearUsed();
            g_sink = icons.GetIcon(n) != nullptr;
            g_sink = icons.BindIcon(n % 3, n);
        }
        walk(m.GrowthPairA().first);
        walk(m.GrowthPairA().second);
        walk(m.GrowthPairB().first);
        walk(m.GrowthPairB().second);
        for (int a = -1; a < 40; ++a)
            if (const char* name = m.GetAffiliationName(a)) g_sink = std::strlen(name);
        g_sink = static_cast<u64>(m.Constant(3)) + m.UnitRow(12).U32(0);
    }
    m.Release();
}

void systemData(const u8* data, size_t size) {
    SystemDataManager& s = g_systemData;
    if (s.Load(data, size)) {
        for (u32 at = 0; at <= 48; at += 4)
            walk(s.SubTable(at));
        const DataTable aliases = s.AliasTable();
        for (i64 r = 0; r < 8; ++r)
            for (u32 at = 0; at < 32; at += 8)
                if (const char* text = aliases.Row(r).Label(at)) g_sink = std::strlen(text);
    }
    s.Release();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::memoryAreas();
    fuzz::Input in{data, size};
    if (in.byte() % 2 == 0)
        gameData(in.data, in.size);
    else
        systemData(in.data, in.size);
    return 0;
}
