#include "writers/UnitRecordWriter.h"

#include <cstring>

namespace kivo::tools {

using Kivo::Application::CUSTOM_ITEM_SLOT;
using Kivo::Application::CustomItemSlots;
using Kivo::Application::UNIT_PARAM;

namespace {

void put8(Bytes& b, u32 v) {
    b.push_back(static_cast<u8>(v));
}

void zeros(Bytes& b, u32 n) {
    b.insert(b.end(), n, 0);
}

void raw(Bytes& b, const void* p, u32 n) {
    const u8* s = static_cast<const u8*>(p);
    b.insert(b.end(), s, s + n);
}

template <class T> void words(Bytes& b, const T* v, u32 n) {
    for (u32 i = 0; i < n; ++i)
        appendU16(b, static_cast<u16>(v[i]));
}

void group20(Bytes& b, const UNIT_PARAM& p, u32 v) {
    if (v >= 0x81000095) {
        appendU16(b, p.other20);
        put8(b, static_cast<u8>(p.defaultSkill));
        put8(b, p.other23);
        appendU16(b, p.other24);
        appendU16(b, p.linkClass);
        put8(b, p.linkLevel);
        put8(b, p.linkMarker);
        put8(b, p.reportFlag);
        put8(b, p.levelSync);
    } else if (v >= 0x81000077) {
        appendU16(b, p.other20);
        put8(b, static_cast<u8>(p.defaultSkill));
        put8(b, p.other23);
        appendU16(b, p.other24);
        appendU16(b, p.linkClass);
        put8(b, p.linkLevel);
        put8(b, p.linkMarker);
        zeros(b, 2);
    } else if (v >= 0x81000063) {
        appendU16(b, p.other20);
        put8(b, static_cast<u8>(p.defaultSkill));
        put8(b, p.other23);
        appendU16(b, p.other24);
        zeros(b, 6);
    } else if (v == 0x81000062) {
        appendU16(b, p.other20);
        put8(b, static_cast<u8>(p.defaultSkill));
        zeros(b, 9);
    } else if (v >= 0x81000059) {
        appendU16(b, p.other20);
        zeros(b, 10);
    } else {
        zeros(b, 12);
    }
}

void group32(Bytes& b, const UNIT_PARAM& p, u32 v) {
    if (v >= 0x81000081) {
        put8(b, p.facing);
        put8(b, p.slotMark);
        raw(b, p.other34, 6);
        put8(b, p.effectFlag);
        put8(b, p.tableColumnB);
        raw(b, p.other42, 10);
        words(b, p.heldArts, 8);
    } else if (v >= 0x81000079) {
        zeros(b, 8);
        put8(b, p.effectFlag);
        put8(b, p.tableColumnB);
        raw(b, p.other42, 10);
        words(b, p.heldArts, 8);
    } else if (v >= 0x81000055) {
        zeros(b, 8);
        put8(b, p.effectFlag);
        zeros(b, 11);
        words(b, p.heldArts, 8);
    } else if (v >= 0x81000053) {
        words(b, p.heldArts, 4);
        put8(b, p.effectFlag);
        zeros(b, 11 + 16);
    } else if (v >= 0x81000050) {
        words(b, p.heldArts, 4);
        zeros(b, 12 + 16);
    } else {
        zeros(b, 20);
    }
}

void equipment(Bytes& b, const UNIT_PARAM& p, u32 v) {
    const auto& e = p.equipment;
    if (v >= 0x81000075) {
        words(b, e.itemIds, 7);
        raw(b, e.first, 7);
        raw(b, e.second, 7);
    } else if (v >= 0x81000033) {
        words(b, e.itemIds, 7);
        words(b, e.first, 7);
    } else {
        static const u8 slots[5] = {0, 1, 2, 3, 6};
        for (u8 s : slots)
            appendU16(b, e.itemIds[s]);
        for (u32 i = 0; i < 5; ++i)
            appendU16(b, e.first[i]);
    }
}

void statuses(Bytes& b, const UNIT_PARAM& p, u32 v) {
    const u8* s = p.status.bytes;
    raw(b, s, v >= 0x81000036 ? 12 : 11);
    raw(b, s + 12, 19);
    raw(b, s + 32, 10);
    raw(b, s + 42, 4);
    put8(b, s[46] != 0 ? 1 : 0);
    put8(b, 0);
}

void group237(Bytes& b, const UNIT_PARAM& p, u32 v) {
    if (v >= 0x81000044) {
        words(b, p.setSpells, 4);
        words(b, p.linkedIds, 4);
        raw(b, p.linkedIdBytes, 4);
        raw(b, p.linkedIdFlags, 4);
        zeros(b, 5);
        appendU16(b, p.other280);
        zeros(b, 2);
    } else if (v >= 0x81000025) {
        words(b, p.setSpells, 4);
        words(b, p.linkedIds, 4);
        zeros(b, 5);
        appendU16(b, p.other280);
        zeros(b, 2);
    } else if (v >= 0x81000016) {
        zeros(b, 33);
        words(b, p.linkedIds, 4);
        zeros(b, 5);
        appendU16(b, p.other280);
        zeros(b, 2);
    } else if (v >= 0x81000013) {
        zeros(b, 33 + 5);
        appendU16(b, p.other280);
        zeros(b, 2);
    } else {
        zeros(b, 33 + 5);
    }
}

} // namespace

Bytes WriteUnitRecordAt(const UNIT_PARAM& p, u32 v) {
    Bytes b;
    appendU16(b, p.unitId);
    appendU16(b, p.nameId);
    appendU16(b, p.graphicId);
    appendU16(b, p.other6);
    put8(b, p.origin);
    put8(b, p.copyMarker);
    put8(b, p.withdrawn);
    put8(b, p.templateMarker);
    appendU16(b, p.equipSum);
    appendU16(b, p.equipSum2);
    appendU16(b, p.pool0);
    appendU16(b, p.pool1);
    group20(b, p, v);
    group32(b, p, v);
    for (u8 x : {p.stat10, p.stat11, p.other70, p.other71, p.tableColumnA, p.classId, p.level, p.movementKind,
                 p.graphicsVariant, p.classAttribute, p.flags, u8(0), p.side, static_cast<u8>(p.rosterIndex)})
        put8(b, x);
    appendU16(b, p.variantFlags);
    equipment(b, p, v);
    statuses(b, p, v);
    put8(b, p.blockCHead);
    put8(b, 0);
    appendU16(b, p.poolC);
    appendU16(b, p.poolC2);
    put8(b, p.other164);
    raw(b, p.other165, 7);
    if (v >= 0x81000027) appendU16(b, p.points);
    raw(b, p.abilities.head, 2);
    for (const auto& s : p.abilities.slots) {
        appendU16(b, s.id);
        put8(b, s.a);
        put8(b, s.b);
        appendU16(b, s.c);
    }
    group237(b, p, v);
    if (v < 0x81000017) return b;
    u32 n = 0;
    u16 cards[4];
    for (u32 i = p.ring.head % 5; i != p.ring.tail % 5 && n < 4; i = (i + 1) % 5)
        cards[n++] = p.ring.entries[i];
    put8(b, n);
    words(b, cards, n);
    if (v < 0x81000030) return b;
    raw(b, p.traits, 4);
    if (v < 0x81000034) return b;
    raw(b, p.traitValues, 4);
    if (v < 0x81000037) return b;
    put8(b, p.growthLevel);
    put8(b, static_cast<u8>(p.levelBonus));
    words(b, p.derived, 10);
    if (v < 0x81000038) return b;
    for (const auto& row : p.statBlock)
        words(b, row, 10);
    if (v >= 0x81000074)
        for (u32 r : p.stat0Rows)
            appendU32(b, r);
    if (v >= 0x81000040) put8(b, p.finalByte);
    return b;
}

Bytes WriteNameBlockAt(std::string_view text, u32 len, u16 nameId, u8 nameLanguage, u32 version) {
    Bytes b(len, 0);
    std::memcpy(b.data(), text.data(), text.size() < len ? text.size() : len);
    if (version >= 0x81000068) {
        put8(b, nameLanguage);
        appendU16(b, nameId);
    }
    return b;
}

Bytes WriteOldName(std::string_view text) {
    Bytes b(37, 0);
    for (std::size_t i = 0; i < text.size() && i < 36; ++i)
        b[i] = static_cast<u8>(text[i]);
    return b;
}

Bytes WriteItemSlotsAt(const CUSTOM_ITEM_SLOT slots[CustomItemSlots], const i32 order[CustomItemSlots], i32 counter,
                       u32 version) {
    Bytes b;
    const u32 n = version < 0x81000028 ? 17 : CustomItemSlots;
    for (u32 i = 0; i < n; ++i) {
        const CUSTOM_ITEM_SLOT& s = slots[i];
        put8(b, s.inUse);
        if (version < 0x81000020)
            appendBytes(b, WriteOldName(std::string_view(s.name.text, strnlen(s.name.text, 36))));
        else
            appendBytes(b, WriteNameBlockAt(std::string_view(s.name.text, strnlen(s.name.text, 56)), 57,
                                            s.name.defaultNameId, s.name.languageTag, version));
        raw(b, s.rest, 20);
    }
    if (version >= 0x81000098) {
        for (u32 i = 0; i < CustomItemSlots; ++i)
            appendU32(b, static_cast<u32>(order[i]));
        appendU32(b, static_cast<u32>(counter));
    }
    return b;
}

} // namespace kivo::tools
