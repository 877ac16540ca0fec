// The record walk of an effect file and the definition tables it fills.
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "ks/util/LittleEndian.h"
#include "nn/diag/Log.h"
#include "qs/QsEffControl.h"
#include "qs/QsEffFile.h"
#include "qs/QsEffInstance.h"
#include "qs/QsEffSpawner.h"
#include "qs/QsEffResource.h"
#include "qs/QsEffTrack.h"

QsEffFile* g_qsCurrentFile = nullptr;

namespace {

using namespace QsEffLayout;
using ks::util::loadLE16;
using ks::util::loadLE32;

struct Walk {
    u8* buffer;
    u64 size;
};

bool Aligned8(const void* p) {
    return (reinterpret_cast<std::uintptr_t>(p) & 7) == 0;
}

// Makes the track's key arrays addresses; a key array that does not lie inside the buffer
// leaves the track without keys.
void FixTrack(const Walk& w, u8* track, std::intptr_t base) {
    auto* t = reinterpret_cast<QsEffTrack*>(track);
    for (int which = 0; which < 2; ++which) {
        u64 offset;
        std::memcpy(&offset, track + 8 * which, 8);
        const std::uintptr_t at = static_cast<std::uintptr_t>(base) + static_cast<std::uintptr_t>(offset);
        u8& count = which == 0 ? t->baseCount : t->rangeCount;
        const std::uintptr_t lo = reinterpret_cast<std::uintptr_t>(w.buffer);
        const bool inside = at >= lo && at <= lo + w.size && (at & 3) == 0 && (lo + w.size - at) / KeySize >= count;
        if (count != 0 && !inside) {
            count = 0;
            std::memset(track + 8 * which, 0, 8);
            continue;
        }
        std::memcpy(track + 8 * which, &at, 8);
    }
}

void StorePointer(u8* at, const void* p) {
    std::memcpy(at, &p, sizeof p);
}

// The first resource (id 0, kind, number); number 0 is no reference.
QsEffResource* Ref(char kind, u8 number) {
    return number == 0 ? nullptr : QsEffFindResource(0, static_cast<u8>(kind), number);
}

void FixLayer(const Walk& w, u8* layer, std::intptr_t base) {
    ForEachTrack(LayerTracks, 0, [&](u32 off) { FixTrack(w, layer + off, base); });
    if (layer[LayerSetting124At] == 0) layer[LayerSetting121At] = 0;
    // Pointers the kind does not resolve are cleared: on this host the file's bytes there are
    // no addresses.
    for (u32 off = LayerMeshPtrAt; off <= LayerAnimationPtrAt; off += 8)
        StorePointer(layer + off, nullptr);
    switch (layer[LayerSourceKindAt]) {
    case 1:
        StorePointer(layer + LayerMeshPtrAt, Ref('T', layer[LayerMeshAt]));
        break;
    case 2: {
        StorePointer(layer + LayerTexturePtrAt, Ref('R', layer[LayerTextureAt]));
        const u8 second = layer[LayerSecondAt];
        StorePointer(layer + LayerSecondPtrAt, (second & 0x80) != 0 ? Ref('S', second & 0x7f) : Ref('R', second));
        break;
    }
    case 3:
        StorePointer(layer + LayerSheetPtrAt, Ref('P', layer[LayerSheetAt]));
        StorePointer(layer + LayerAnimationPtrAt, Ref('Q', layer[LayerAnimationAt]));
        break;
    default:
        break;
    }
}

void FixUp(const Walk& w, u8* object, const DefLayout& layout, std::intptr_t base) {
    ForEachTrack(layout.tracks, 0, [&](u32 off) { FixTrack(w, object + off, base); });
    for (const ResourceRef& r : layout.refs)
        StorePointer(object + r.pointer, Ref(r.kind, object[r.number]));
    for (u16 layer : layout.layers)
        FixLayer(w, object + layer, base);
}

// Drops the keys of a track whose key arrays are not inside [lo, hi).
void KeepKeysWithin(u8* track, const u8* lo, const u8* hi) {
    auto* t = reinterpret_cast<QsEffTrack*>(track);
    auto inside = [&](const u8* keys, u8 count) {
        return count == 0 || (keys >= lo && keys <= hi && static_cast<u64>(hi - keys) / KeySize >= count);
    };
    if (!inside(t->base, t->baseCount)) t->baseCount = 0, t->base = nullptr;
    if (!inside(t->range, t->rangeCount)) t->rangeCount = 0, t->range = nullptr;
}

void ScaleIntTrack(u8* track, i32 factor) {
    auto* t = reinterpret_cast<QsEffTrack*>(track);
    for (int which = 0; which < 2; ++which) {
        u8* keys = const_cast<u8*>(which == 0 ? t->base : t->range);
        const u32 n = which == 0 ? t->baseCount : t->rangeCount;
        for (u32 k = 0; k < n; ++k) {
            u8* at = keys + 8ull * k + 4;
            ks::util::storeLE32(at, static_cast<u32>(static_cast<i32>(loadLE32(at)) * static_cast<i64>(factor)));
        }
    }
}

void RecomputeHighestEntry(QsEffDef& d) {
    if (d.highestEntry == 15) d.intervalSource = 0;
    u8 h = 0;
    if (d.entries[15] != 0)
        h = 15;
    else if (d.entries[14] != 0)
        h = 14;
    else if (d.entries[13] != 0)
        h = 13;
    else
        for (u8 n = 12; n >= 1; --n)
            if (d.entries[n] != 0) {
                h = n;
                break;
            }
    d.highestEntry = h;
}

QsEffDef* DefAt(u32 index) {
    return index < DefCount ? g_qsCurrentFile->defs[index] : nullptr;
}

// The object of a record when `need` bytes of it lie inside the record.
u8* ObjectOf(u8* record, u32 length, u32 at, u32 need) {
    if (at > length || length - at < need) return nullptr;
    return record + at;
}

void DefineStory(u8* rec, u32 length, u16 type) {
    QsEffFile& f = *g_qsCurrentFile;
    const u16 index = loadLE16(rec + 12);
    if (type == DefineDef) {
        u8* object = ObjectOf(rec, length, 16, DefSize);
        if (object == nullptr || index >= DefCount || !Aligned8(object)) return;
        auto* d = reinterpret_cast<QsEffDef*>(object);
        d->index = index;
        std::memset(static_cast<void*>(d->sequences), 0, sizeof d->sequences);
        f.defs[index] = d;
        ++f.defCount;
        RecomputeHighestEntry(*d);
        return;
    }
    QsEffDef* d = DefAt(index);
    const u8 slot = rec[14];
    if (d == nullptr || slot >= SequenceSlots) return;
    if (type == DefineSequence) {
        u8* object = ObjectOf(rec, length, 16, SequenceSize);
        if (object == nullptr || !Aligned8(object)) return;
        auto* s = reinterpret_cast<QsEffSequence*>(object);
        std::memset(static_cast<void*>(s->cues), 0, sizeof s->cues);
        d->sequences[slot] = s;
        return;
    }
    QsEffSequence* s = d->sequences[slot];
    const u8 cueSlot = rec[15], kind = rec[16];
    u8* object = ObjectOf(rec, length, CueRecordOffset, CueMinSize);
    // Cues are read in place, so one at a misaligned offset is a damaged file.
    if (s == nullptr || cueSlot >= CueSlots || object == nullptr || (reinterpret_cast<std::uintptr_t>(object) & 3) != 0)
        return;
    // A command cue keeps its commands inside the record.
    if (kind == 2) {
        const u32 commands = object[16] < 16 ? object[16] : 16;
        if (ObjectOf(rec, length, CueRecordOffset, 20 + 20 * commands) == nullptr) return;
    }
    object[0] = cueSlot;
    object[1] = kind;
    s->cues[cueSlot] = reinterpret_cast<QsEffCue*>(object);
}

void DefineObject(const Walk& w, u8* rec, u32 length, u16 type) {
    QsEffFile& f = *g_qsCurrentFile;
    const i32 dataOffset = static_cast<i32>(loadLE32(rec + 8));
    const u8 kind = rec[14];
    const DefLayout* layout;
    u32 indexAt, kindAt, count;
    u8** table;
    u16 index;
    if (type == DefineNode) {
        layout = NodeLayout(kind), indexAt = NodeIndexAt, kindAt = NodeKindAt, count = NodeDefCount;
        table = f.nodeDefs, index = rec[12];
    } else if (type == DefineSpawner) {
        layout = SpawnerLayout(kind), indexAt = SpawnerIndexAt, kindAt = SpawnerShapeAt, count = SpawnerDefCount;
        table = f.spawnerDefs, index = loadLE16(rec + 12);
    } else {
        layout = ElementLayout(kind), indexAt = ElementIndexAt, kindAt = ElementTypeAt, count = ElementDefCount;
        table = f.elementDefs, index = loadLE16(rec + 12);
    }
    // A known kind must hold its whole layout; another only the fields the loader writes.
    const u32 need = layout != nullptr ? layout->size : (indexAt > kindAt ? indexAt + 2 : kindAt + 1);
    u8* object = ObjectOf(rec, length, 16, need);
    if (table == nullptr || object == nullptr || index >= count || !Aligned8(object)) return;
    ks::util::storeLE16(object + indexAt, index);
    object[kindAt] = kind;
    table[index] = object;
    if (layout == nullptr) return;
    const std::intptr_t base = reinterpret_cast<std::intptr_t>(object) + dataOffset;
    FixUp(w, object, *layout, base);
    if (type == DefineElement && kind == 3) {
        // The scaling writes into the key arrays: only keys in the record's own tail are scaled,
        // so no definition's track fields can be overwritten.
        const u8* lo = object + layout->size;
        const u8* hi = rec + length;
        auto own = [&](u32 at, int tracks) {
            for (int i = 0; i < tracks; ++i)
                KeepKeysWithin(object + at + i * TrackSize, lo, hi);
        };
        own(LineDegreesAt, 3);
        for (u32 at : LinePercentAt)
            own(at, 3);
        own(LineHundredthsAt, 1);
        QsEffScaleVecTrack(*reinterpret_cast<QsEffVecTrack*>(object + LineDegreesAt), 0.017453292f);
        for (u32 at : LinePercentAt)
            QsEffScaleVecTrack(*reinterpret_cast<QsEffVecTrack*>(object + at), 0.01f);
        ScaleIntTrack(object + LineHundredthsAt, 100);
    }
}

int ClassOf(u16 type) {
    switch (type) {
    case DefineDef:
    case DefineSequence:
    case DefineCue:
        return 1;
    case DefineNode:
        return 2;
    case DefineSpawner:
        return 3;
    case DefineElement:
        return 4;
    default:
        return 0;
    }
}

// The control rows a file ran, for the log once its load ends.
struct ControlLog {
    u32 rows;
    char types[96];
    u32 used;
};
ControlLog g_controlLog;

// One row a record: the rest of the body is the record's padding.
void RunControlRecord(const u8* body, u64 length) {
    ControlLog& log = g_controlLog;
    (void)QsEffControlRecord(body, length);
    ++log.rows;
    if (log.used + 5 < sizeof log.types)
        log.used += static_cast<u32>(
            std::snprintf(log.types + log.used, sizeof log.types - log.used, " %d", static_cast<i8>(body[0])));
}

void Single(u8* rec, u32 length, u16 type) {
    QsEffFile& f = *g_qsCurrentFile;
    switch (type) {
    case ReleaseAllDefs:
        QsEffReleaseAllDefs();
        break;
    case ReleaseAllNodes:
        if (f.nodeDefs != nullptr) std::memset(static_cast<void*>(f.nodeDefs), 0, NodeDefCount * sizeof(u8*));
        break;
    case ReleaseAllSpawners:
        if (f.spawnerDefs != nullptr)
            std::memset(static_cast<void*>(f.spawnerDefs + 1), 0, (SpawnerDefCount - 1) * sizeof(u8*));
        break;
    case ReleaseAllElements:
        if (f.elementDefs != nullptr)
            std::memset(static_cast<void*>(f.elementDefs + 1), 0, (ElementDefCount - 1) * sizeof(u8*));
        break;
    case ReleaseResource:
        QsEffReleaseResource(loadLE16(rec + 12), rec[14], rec[15]);
        break;
    case ReleaseDef:
        QsEffReleaseDef(rec[13]);
        break;
    case ReleaseSequence: {
        QsEffDef* d = DefAt(loadLE16(rec + 12));
        const u8 slot = rec[14];
        if (d != nullptr && slot < SequenceSlots && d->sequences[slot] != nullptr) {
            QsEffReleaseSequenceCues(*d->sequences[slot]);
            d->sequences[slot] = nullptr;
        }
        break;
    }
    case DefineResource:
        (void)QsEffDefineResource(loadLE16(rec + 12), rec[14], rec[15], rec + 16, length - 16);
        break;
    case ReleaseInstanceSpawners:
        // The registrations stay: only the spawners and the list's counter and links go.
        if (QsEffInstance* i = g_qsCurrentInstance; i != nullptr) {
            while (i->spawnerList.first != nullptr)
                QsEffSpawnerRelease(i->spawnerList.first);
            i->spawnerList.counter = 0;
            i->spawnerList.first = i->spawnerList.last = nullptr;
        }
        break;
    case Control:
        RunControlRecord(rec + 12, length - 12);
        break;
    default:
        break;
    }
}

} // namespace

void QsEffLoadFile(u8* buffer, u64 size) {
    if (g_qsCurrentFile == nullptr || buffer == nullptr || size < HeaderSize) return;
    if (std::memcmp(buffer, Magic, sizeof Magic) != 0) return;
    g_qsCurrentFile->flags |= QsEffFileValid;
    const Walk w{buffer, size};
    g_controlLog = {};
    u64 pos = HeaderSize;
    // Records run back to back to the end; a length under a header or past the end stops the
    // walk and keeps what was loaded.
    while (pos < size && size - pos >= RecordHeaderSize) {
        u8* rec = buffer + pos;
        const u32 length = loadLE32(rec);
        if (length < RecordHeaderSize || length > size - pos) {
            nn::diag::LogVerbose(0,
                                 "kivo: effect file %u is damaged (its record at byte %llu runs past its %llu bytes); "
                                 "the records before it are kept",
                                 g_qsCurrentFile->fileId, static_cast<unsigned long long>(pos),
                                 static_cast<unsigned long long>(size));
            break;
        }
        const u16 tag = loadLE16(rec + 4), type = loadLE16(rec + 6);
        if (tag == RecordTag) {
            switch (ClassOf(type)) {
            case 1:
                DefineStory(rec, length, type);
                break;
            case 2:
            case 3:
            case 4:
                DefineObject(w, rec, length, type);
                break;
            default:
                Single(rec, length, type);
                break;
            }
        }
        pos += length;
    }
    if (g_controlLog.rows != 0)
        nn::diag::LogVerbose(0, "kivo: effect file %u ran %u control rows (types%s)", g_qsCurrentFile->fileId,
                             g_controlLog.rows, g_controlLog.types);
}

void QsEffReleaseSequenceCues(QsEffSequence& s) {
    const u32 n = s.cueCount < CueSlots ? s.cueCount : CueSlots;
    for (u32 i = 0; i < n; ++i) {
        if (s.cues[i] == nullptr) continue;
        if (s.cues[i]->subNumber < CueSlots) s.cues[s.cues[i]->subNumber] = nullptr;
        s.cues[i] = nullptr;
    }
}

void QsEffReleaseDef(u32 index) {
    QsEffFile* f = g_qsCurrentFile;
    if (f == nullptr || index >= DefCount || f->defs[index] == nullptr) return;
    for (QsEffSequence*& s : f->defs[index]->sequences) {
        if (s == nullptr) continue;
        QsEffReleaseSequenceCues(*s);
        s = nullptr;
    }
    f->defs[index] = nullptr;
    --f->defCount;
}

void QsEffReleaseAllDefs() {
    QsEffFile* f = g_qsCurrentFile;
    if (f == nullptr) return;
    std::memset(static_cast<void*>(f->defs), 0, sizeof f->defs);
    f->defCount = 0;
}

void QsEffForgetDefinitionReferences(const QsEffResource* resource) {
    QsEffFile* f = g_qsCurrentFile;
    if (f == nullptr || resource == nullptr) return;
    auto clear = [&](u8* at) {
        const void* p;
        std::memcpy(&p, at, sizeof p);
        if (p == resource) StorePointer(at, nullptr);
    };
    // The slots FixUp wrote: the layout's references and each layer's source pointers.
    auto forget = [&](u8* object, const DefLayout* layout) {
        if (object == nullptr || layout == nullptr) return;
        for (const ResourceRef& r : layout->refs)
            clear(object + r.pointer);
        for (u16 layer : layout->layers)
            for (u32 off = LayerMeshPtrAt; off <= LayerAnimationPtrAt; off += 8)
                clear(object + layer + off);
    };
    if (f->nodeDefs != nullptr)
        for (u32 i = 0; i < NodeDefCount; ++i)
            if (u8* o = f->nodeDefs[i]) forget(o, NodeLayout(o[NodeKindAt]));
    if (f->spawnerDefs != nullptr)
        for (u32 i = 0; i < SpawnerDefCount; ++i)
            if (u8* o = f->spawnerDefs[i]) forget(o, SpawnerLayout(o[SpawnerShapeAt]));
    if (f->elementDefs != nullptr)
        for (u32 i = 0; i < ElementDefCount; ++i)
            if (u8* o = f->elementDefs[i]) forget(o, ElementLayout(o[ElementTypeAt]));
}

void QsEffReleaseSpawnerTable() {
    QsEffFile* f = g_qsCurrentFile;
    if (f == nullptr) return;
    QsFree(f->spawnerDefs);
    f->spawnerDefs = nullptr;
}

void QsEffReleaseElementTable() {
    QsEffFile* f = g_qsCurrentFile;
    if (f == nullptr) return;
    QsFree(f->elementDefs);
    f->elementDefs = nullptr;
}
