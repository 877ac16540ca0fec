// Arbitrary bytes as an effect file: walked, its resources registered and its definitions fixed
// up in place, then every track of every definition evaluated and every texture layer resolved,
// so a reference the checks let through is read here.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "ks/memory/MemoryArea.h"
#include "qs/QsEffLibrary.h"
#include "qs/QsEffLoad.h"
#include "qs/QsEffResource.h"
#include "qs/QsEffTrack.h"

namespace {

void EvaluateObject(const u8* object, const QsEffLayout::DefLayout* layout) {
    if (object == nullptr || layout == nullptr) return;
    auto eval = [](const u8* at) {
        const auto& t = *reinterpret_cast<const QsEffTrack*>(at);
        for (i32 frame : {-1, 0, 7, 100000}) {
            volatile f32 f = QsEffEvalTrack(t, frame);
            volatile i32 i = QsEffEvalIntTrack(t, frame);
            (void)f, (void)i;
        }
    };
    QsEffLayout::ForEachTrack(layout->tracks, 0, [&](u32 off) { eval(object + off); });
    for (u16 layer : layout->layers) {
        QsEffLayout::ForEachTrack(QsEffLayout::LayerTracks, layer, [&](u32 off) { eval(object + off); });
        for (i32 frame : {0, 1, 5, 300}) {
            QsEffTextureRef ref;
            f32 rect[4];
            (void)QsEffResolveTextureSource(object + layer + QsEffLayout::LayerSourceKindAt, ref, rect, frame);
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    SetupMemoryAreas();
    QsEffInitTables();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    QsEffFile* f = QsEffNewFile(1);
    if (f == nullptr) return 0;
    u8* buffer = static_cast<u8*>(QsMalloc(size + 1, QsAreaEffMgc));
    if (buffer == nullptr) return 0;
    std::memcpy(buffer, data, size);
    f->flags |= QsEffFileInPlace;
    f->buffer = buffer;
    f->bufferSize = size;
    QsEffLoadFile(buffer, size);
    for (u32 i = 0; i < QsEffLayout::NodeDefCount; ++i)
        if (const u8* o = f->nodeDefs[i]) EvaluateObject(o, QsEffLayout::NodeLayout(o[QsEffLayout::NodeKindAt]));
    for (u32 i = 0; i < QsEffLayout::SpawnerDefCount; ++i)
        if (const u8* o = f->spawnerDefs[i])
            EvaluateObject(o, QsEffLayout::SpawnerLayout(o[QsEffLayout::SpawnerShapeAt]));
    for (u32 i = 0; i < QsEffLayout::ElementDefCount; ++i)
        if (const u8* o = f->elementDefs[i])
            EvaluateObject(o, QsEffLayout::ElementLayout(o[QsEffLayout::ElementTypeAt]));
    for (QsEffResource* r = f->resources.head; r != nullptr; r = r->next) {
        if (r->kind != 'Q') continue;
        for (u8 mode = 0; mode < 4; ++mode)
            (void)QsEffFindAnimationFrame(*static_cast<QsEffAnimation*>(r), 9, mode);
    }
    QsEffFreeAll();
    return 0;
}
