#include "kivo/application/army/ClassListEntry.h"
#include "kivo/application/menu/MenuDataManager.h"

#include <algorithm>
#include <cstring>

#include "kivo/application/army/ArmyOperations.h"
#include "kivo/application/army/ArmyStock.h"
#include "kivo/application/battle/Battle.h"
#include "kivo/application/battle/UnitPlacement.h"
#include "kivo/application/data/BATTLE_DATA_MANAGER.h"
#include "kivo/application/data/ITEM_ID.h"
#include "kivo/application/math/QuickSort.h"
#include "kivo/application/save/GameImage.h"

namespace Kivo::Application {

namespace {

constexpr u64 Bit(u32 n) {
    return u64{1} << (n & 63);
}
constexpr u64 NewMarks = Bit(37) | Bit(38) | Bit(39);
constexpr u64 Seen = Bit(38);
constexpr u64 OrdinaryBits = 0xFFFFu;
constexpr u64 SpecialBits = ~OrdinaryBits;
constexpr u8 NoLook = 255;

DataRow ClassRow(u32 classId) {
    return g_battleDataManager.classTable().RowOrFirst(classId);
}

u8 LookA(const PROGRESS_ENTRY& r) {
    return static_cast<u8>(r.word & 0xFF);
}
u8 LookB(const PROGRESS_ENTRY& r) {
    return static_cast<u8>(r.word >> 8);
}
void SetLookA(PROGRESS_ENTRY& r, u8 v) {
    r.word = static_cast<u16>((r.word & 0xFF00) | v);
}
void SetLookB(PROGRESS_ENTRY& r, u8 v) {
    r.word = static_cast<u16>((r.word & 0x00FF) | (v << 8));
}

bool IsSpecial(u32 classId, const PROGRESS_ENTRY& r) {
    return ClassRow(classId).U8(88) != 0 || (r.value & Bit(36)) != 0;
}
bool IsListed(u32 classId, const PROGRESS_ENTRY& r) {
    return (r.value & (IsSpecial(classId, r) ? SpecialBits : OrdinaryBits)) != 0;
}

// The new-mark bits become the seen bit alone while it is clear (the look is no longer new).
void MarkSeen(PROGRESS_ENTRY& r) {
    if ((r.value & Seen) == 0) r.value = (r.value & ~NewMarks) | Seen;
}
void MarkNew(PROGRESS_ENTRY& r) {
    if ((r.value & Seen) == 0) r.value |= NewMarks;
}

i16 ClampParam(i64 v) {
    return static_cast<i16>(std::clamp<i64>(v, 0, 999));
}

} // namespace

DataTable Requirements() {
    return MenuDataManager::Section(ClassItemMenuWord);
}

u16 GetClassRequiredItem(u32 classId) {
    const DataTable requirements = Requirements();
    if (classId == 0 || !requirements.present() || !requirements.RowsInside()) return 0;
    if (classId >= static_cast<u32>(requirements.Count())) return 0;
    const u16 id = requirements.Row(classId).U16(0);
    if (id == 0) return 0;
    return GetItemRecord(id).U8(2) == RequiredItemCategory ? id : 0;
}

u32 FillClassChangeRows(u8* out) {
    if (out == nullptr) return 0;
    const PROGRESS_ENTRY* records = GetProgressRecord().entries;
    u32 n = 0;
    for (u32 c = 1; c < ClassRecords; ++c)
        if (IsListed(c, records[c])) out[n++] = static_cast<u8>(c);
    return n;
}

void CalcClassBaseParams(i32 out[10], u32 classId, i32 level) {
    const DataRow row = ClassRow(classId);
    const i32 p = level - 1;
    for (u32 k = 0; k < 10; ++k) {
        const i32 v = row.U16(2 + 6 * k) + p * row.U16(4 + 6 * k) / 10;
        out[k] = std::min(v, k == 0 ? 9999 : 999);
    }
    if (row.U8(95) != 0) out[1] = 0;
}

int CompareClassListEntries(const void* a, const void* b) {
    return static_cast<int>(static_cast<const ClassListEntry*>(a)->sortKey) -
           static_cast<int>(static_cast<const ClassListEntry*>(b)->sortKey);
}

u32 BuildClassListEntries(ClassListEntry out[ClassRecords]) {
    std::memset(out, 0, sizeof(ClassListEntry) * ClassRecords);
    PROGRESS_ENTRY* records = GetProgressRecord().entries;
    u32 n = 0;
    for (u32 c = 1; c < ClassRecords; ++c) {
        PROGRESS_ENTRY& r = records[c];
        if (!IsListed(c, r)) continue;
        ClassListEntry& e = out[n];
        std::memset(&e, 0, sizeof e);
        const DataRow row = ClassRow(c);
        e.classId = static_cast<u8>(c);
        e.sortKey = row.U8(168);
        e.level = ClassListLevel;
        for (const ARMY_UNIT_SLOT& slot : g_army.roster)
            e.unitCount = static_cast<u8>(e.unitCount + (slot.inUse && slot.param.classId == c ? 1 : 0));
        if (const u16 item = GetClassRequiredItem(c); item != 0)
            e.itemCount = static_cast<i16>(std::min<u32>(GetStock(g_army.stock, item), 0x7FFF));
        i32 params[10];
        CalcClassBaseParams(params, c, ClassListLevel);
        for (u32 k = 0; k < 8; ++k)
            e.params[k] = static_cast<i16>(params[k + 2]);
        e.paramA = ClampParam(row.U16(66) + 49 * row.U16(68) / 10);
        e.paramB = ClampParam(row.U16(70) + 49 * row.U16(72) / 10);

        const bool ordinary = !IsSpecial(c, r);
        u32 looks = 0;
        const bool first = ordinary && (r.value & Bit(0)) != 0 && LookA(r) != NoLook;
        if (first) {
            e.variant[looks++] = static_cast<i8>(LookA(r));
            e.newMark = 0;
            MarkSeen(r);
        }
        const bool second = ordinary && (r.value & Bit(1)) != 0 && LookB(r) != NoLook;
        if (second) {
            e.variant[looks++] = static_cast<i8>(LookB(r));
            if (!first) e.newMark = 1;
            MarkNew(r);
        }
        if (!first && !second) {
            if (LookA(r) != NoLook) e.variant[looks++] = static_cast<i8>(LookA(r));
            if (LookB(r) != NoLook) e.variant[looks++] = static_cast<i8>(LookB(r));
            if (c == 21) {
                e.newMark = 1;
                MarkNew(r);
            } else {
                MarkSeen(r);
            }
        }
        e.shownVariant = e.variant[0];
        e.shownNew = e.newMark;
        // Bit 0x20 of the record's byte 4 prefers the second look.
        if ((r.value & Bit(37)) != 0 && e.variant[1] != 0) {
            e.shownVariant = e.variant[1];
            e.shownNew = 1;
        }
        e.variantCount = static_cast<u8>(looks);
        if (looks > 0) ++n;
    }
    if (n >= 2) {
        u8 temporary[sizeof(ClassListEntry)];
        QuickSortWork work{};
        work.temporary = temporary;
        QuickSort(work, out, sizeof(ClassListEntry), n, CompareClassListEntries);
    }
    return n;
}

void ApplySlotDefinition(PROGRESS_ENTRY& r, u32 c, u16 u, bool second) {
    if (c >= ClassRecords) return;
    const DataRow row = ClassRow(c);
    const u8 s0 = row.U8(152), s1 = row.U8(153);
    const DataRow unit = GetUnitTableRow(u);
    const u8 k1 = unit.U8(56), k2 = unit.U8(57);
    bool special = false;
    if (k1 == 0) {
        if (s0 != NoLook) {
            r.value |= Bit(36);
            SetLookA(r, s0);
        }
    } else if (k1 == 1) {
        r.value |= Bit(second ? 1 : 0);
        if (second)
            SetLookB(r, s1);
        else
            SetLookA(r, s0);
    } else {
        r.value |= Bit(k1);
        if (c == 60) {
            special = true;
            if (u >= 9 && u <= 12) {
                const u8 t = row.U8(152 + (u - 9));
                if (t != NoLook) {
                    if (LookA(r) == NoLook) {
                        SetLookA(r, t);
                    } else if (LookB(r) != NoLook) {
                        SetLookA(r, LookB(r));
                        SetLookB(r, t);
                    } else if (t != LookA(r)) {
                        SetLookB(r, t);
                    }
                }
            } else if (LookA(r) == NoLook) {
                SetLookA(r, s0);
            }
        } else if (c == 59) {
            special = true;
            if (u == 8) {
                if (LookA(r) == NoLook)
                    SetLookA(r, s1);
                else if (LookB(r) == NoLook)
                    SetLookB(r, s1);
            } else if (LookA(r) == NoLook) {
                SetLookA(r, s0);
            } else if (u == 7 && LookB(r) == NoLook) {
                SetLookB(r, s0);
            }
        } else {
            SetLookA(r, s0);
        }
    }
    if (k2 == 1 && !special) {
        r.value |= Bit(second ? 1 : 0);
        if (second)
            SetLookB(r, s1);
        else
            SetLookA(r, s0);
    } else if (k2 >= 2) {
        r.value |= Bit(k2);
        SetLookA(r, s0);
    }
}

void ClearStockCounts(ArmyStock& block) {
    auto* bytes = reinterpret_cast<u8*>(&block);
    std::memset(bytes, 0, 1522);
    std::memset(bytes + 1536, 0, sizeof(ArmyStock) - 1536);
}

void RecountEquippedItems(bool sortie) {
    ClearStockCounts(g_equippedStock.blocks[0]);
    ClearStockCounts(g_equippedStock.blocks[1]);
    auto count = [](const UNIT_PARAM& p) {
        for (u16 id : p.equipment.itemIds)
            AddCappedStock(g_equippedStock.blocks[0], id);
        for (u16 id : p.linkedIds)
            AddCappedStock(g_equippedStock.blocks[1], id);
    };
    if (sortie) {
        if (Battle* battle = GetCurrentBattle())
            for (const UNIT& u : battle->units)
                if (u.inUse && u.param.side == 1) count(u.param);
        return;
    }
    for (const ARMY_UNIT_SLOT& slot : g_army.roster)
        if (slot.inUse) count(slot.param);
}

void UnlockClassesByItems(bool sortie) {
    const ARMY* battleArmy = sortie ? GetCurrentBattleArmy() : nullptr;
    const ArmyStock& stock = battleArmy != nullptr ? battleArmy->stock : g_army.stock;
    const DataTable requirements = Requirements();
    const i32 limit = requirements.present() ? requirements.Count() : 0;
    PROGRESS_ENTRY* records = GetProgressRecord().entries;
    for (u32 c = 1; static_cast<i32>(c) < limit && c < ClassRecords; ++c) {
        PROGRESS_ENTRY& r = records[c];
        if (IsListed(c, r)) continue;
        const u16 item = GetClassRequiredItem(c);
        if (item == 0 || GetStock(stock, item) == 0) continue;
        const u64 mask = ClassRow(c).U64(136);
        if (mask == 0) continue;
        u32 k = 63;
        while ((mask & Bit(k)) == 0)
            --k;
        const u32 preferred = c == 19 ? 3 : c == 20 ? 5 : c == 21 ? 4 : c == 22 ? 8 : 64;
        if (preferred < 64 && (mask & Bit(preferred)) != 0) k = preferred;
        for (u16 row = 0; row < 512; ++row) {
            const DataRow unit = GetUnitTableRow(row);
            if (unit.U8(56) != k) continue;
            ApplySlotDefinition(r, c, row, unit.U8(3) != 0);
            break;
        }
    }
}

void PrepareOrganize(u8 organizeMode) {
    const bool sortie = organizeMode == 2 || organizeMode == 3;
    RecountEquippedItems(sortie);
    UnlockClassesByItems(sortie);
}

} // namespace Kivo::Application
