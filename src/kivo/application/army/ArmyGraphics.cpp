#include "kivo/application/army/ArmyGraphics.h"

#include <vector>

#include "kivo/application/army/ARMY.h"
#include "kivo/application/battle/ENTRY_MANAGER.h"
#include "kivo/application/hud/PictureCache.h"
#include "kivo/application/texture/UnitGraphicTable.h"
#include "nn/diag/Log.h"
#include "ov/memory/Memory.h"

namespace Kivo::Application {

namespace {

constexpr const char* ArmyTag = "Application/Battle/Army";

UnitGraphicTable* TableOf(const ArmyGraphicTargets& t) {
    return t.table != nullptr ? t.table : g_unitGraphicTable;
}
PictureCache* CacheOf(const ArmyGraphicTargets& t) {
    return t.cache != nullptr ? t.cache : GetPictureCache();
}

u32 Clamp32(u64 size) {
    return size < 0xFFFFFFFFu ? static_cast<u32>(size) : 0xFFFFFFFFu;
}

bool IsRosterPicture(const ARMY& army, u16 picture) {
    for (const ARMY_UNIT_SLOT& e : army.roster)
        if (e.inUse && e.param.graphicId == picture) return true;
    return false;
}

bool IsRosterGraphic(const ARMY& army, u16 graphic) {
    for (const ARMY_UNIT_SLOT& e : army.roster)
        if (e.inUse && GetRecordUnitGraphic(e.param) == graphic) return true;
    return false;
}

} // namespace

void ReadResource(ARMY&, const UNIT_PARAM& unit, const ArmyGraphicTargets& targets) {
    UnitGraphicTable* table = TableOf(targets);
    PictureCache* cache = CacheOf(targets);
    const u16 g = GetRecordUnitGraphic(unit);
    const i16 p = static_cast<i16>(unit.graphicId);

    bool graphicFromPack = false;
    if (cache != nullptr && cache->Contains(p)) {
        cache->Add(nullptr, 0, p);
    } else {
        const LoadedGameFile pack =
            LoadGameFileSync(UnitGraphicPackFileId, unit.graphicId, Ov::Memory::MS_OBJECT, ArmyTag, 227);
        ForEachPackItem(pack.bytes, pack.size, [&](u32, u32 id, const u8* bytes, u64 size) {
            if ((id >> 16) == 1) {
                // Stored under the unit's picture id, whatever id the item carries.
                if (cache != nullptr && size <= PictureCache::EntryBytes) cache->Add(bytes, Clamp32(size), p);
            } else if (id == g && table != nullptr && !table->Contains(g)) {
                table->Add(bytes, size, g);
                graphicFromPack = table->Contains(g);
            }
        });
        Ov::Memory::Free(pack.bytes);
        nn::diag::LogVerbose(1, "army: unit %u: pack %u/%u %s", unit.unitId, UnitGraphicPackFileId, unit.graphicId,
                             pack.bytes == nullptr                     ? "is absent"
                             : cache != nullptr && cache->Contains(p) ? "brings its picture"
                                                                      : "brings no picture");
    }
    if (graphicFromPack || table == nullptr) return;
    if (table->Contains(g)) {
        table->AddReference(g);
        return;
    }
    const LoadedGameFile file = LoadGameFileSync(UnitGraphicFileId, g, Ov::Memory::MS_OBJECT, ArmyTag, 286);
    if (file.bytes != nullptr) table->Add(file.bytes, file.size, g);
    Ov::Memory::Free(file.bytes);
    if (table->Contains(g))
        nn::diag::LogVerbose(1, "army: unit graphic %u of unit %u read on its own", g, unit.unitId);
}

void readResourcePack(ARMY& army, const ArmyGraphicTargets& targets) {
    UnitGraphicTable* table = TableOf(targets);
    PictureCache* cache = CacheOf(targets);
    if (table == nullptr || cache == nullptr) return;
    for (u16 packIndex : ArmyBulkPacks) {
        // Graphic numbers and picture ids are counted apart: the same number may be both.
        std::vector<u16> graphics;
        std::vector<u16> pictures;
        auto listed = [](const std::vector<u16>& list, u16 v) {
            for (u16 x : list)
                if (x == v) return true;
            return false;
        };
        for (const ARMY_UNIT_SLOT& e : army.roster) {
            if (!e.inUse) continue;
            const u16 g = GetRecordUnitGraphic(e.param);
            if (!table->Contains(g) && !listed(graphics, g)) graphics.push_back(g);
            const u16 p = e.param.graphicId;
            if (!cache->Contains(static_cast<i16>(p)) && !listed(pictures, p)) pictures.push_back(p);
        }
        const u64 missing = graphics.size() + pictures.size();
        if (missing < ArmyBulkPackThreshold) return;
        const LoadedGameFile pack = LoadGameFileSync(ArmyBulkPackFileId, packIndex, Ov::Memory::MS_BG, ArmyTag, 389);
        if (pack.bytes == nullptr) return;
        nn::diag::LogVerbose(1, "army: %llu graphics missing; bulk pack %u/%u read", static_cast<unsigned long long>(missing),
                             ArmyBulkPackFileId, packIndex);
        ForEachPackItem(pack.bytes, pack.size, [&](u32 index, u32 id, const u8* bytes, u64 size) {
            if (index == 0) return;
            if (((id >> 16) & 0xFF) == 1) {
                const u16 p = static_cast<u16>(id & 0xFFFF);
                if (cache->Contains(static_cast<i16>(p)) || !IsRosterPicture(army, p) ||
                    size > PictureCache::EntryBytes)
                    return;
                cache->Add(bytes, Clamp32(size), static_cast<i16>(p));
                cache->Release(static_cast<i16>(p));
            } else if (id < 0x10000) {
                const u16 g = static_cast<u16>(id);
                if (table->Contains(g) || !IsRosterGraphic(army, g)) return;
                table->Add(bytes, size, g);
                table->Release(g);
            }
        });
        Ov::Memory::Free(pack.bytes);
    }
}

void ReadAll(ARMY& army, bool withPack, const ArmyGraphicTargets& targets) {
    if (withPack) readResourcePack(army, targets);
    for (ARMY_UNIT_SLOT& e : army.roster)
        if (e.inUse) ReadResource(army, e.param, targets);
}

void InstallArmyGraphicServices() {
    ArmyServices s = GetArmyServices();
    s.readResourcePack = [](ARMY& army) { readResourcePack(army); };
    s.readResource = [](ARMY& army, ARMY_UNIT_SLOT& entry) { ReadResource(army, entry.param); };
    s.releasePicture = [](u16 picture) {
        if (PictureCache* c = GetPictureCache()) c->Release(static_cast<i16>(picture));
    };
    s.releaseUnitGraphic = [](u16 graphic) {
        if (g_unitGraphicTable != nullptr) g_unitGraphicTable->Release(graphic);
    };
    s.resetGraphicRefs = [] {
        if (PictureCache* c = GetPictureCache()) c->ResetRefs();
        if (g_unitGraphicTable != nullptr) g_unitGraphicTable->ResetRefs();
    };
    SetArmyServices(s);
}

} // namespace Kivo::Application
