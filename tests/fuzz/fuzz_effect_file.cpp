// Arbitrary bytes as an effect file: walked, its resources registered and its definitions fixed
// up in place, then every track of every definition evaluated and every texture layer resolved,
// so a reference the checks let through is read here. Then the file plays as a magic effect: its
// first definition runs for a few hundred updates, so sequences, transform nodes, spawners and
// emission read the fuzzed definitions, and every tenth update its spawners' elements are drawn
// into an order table, so the element families' draws read them too.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "kivo/application/draw/DrawMatrixState.h"
#include "kivo/graphics/OrderTable.h"
#include "ks/memory/MemoryArea.h"
#include "ov/graphics/CommandContext.h"
#include "ov/memory/Memory.h"
#include "qs/QsEffDraw.h"
#include "qs/QsEffFamily.h"
#include "qs/QsEffInstance.h"
#include "qs/QsEffLibrary.h"
#include "qs/QsEffLoad.h"
#include "qs/QsEffNode.h"
#include "qs/QsEffSound.h"
#include "qs/QsEffSpawner.h"
#include "qs/QsEffSprite.h"
#include "qs/QsEffView.h"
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

// The hooks' neutral answers: every target and unit at the origin.
bool Position(QsVec4* out, i32, i32) {
    *out = {0, 0, 0, 1};
    return true;
}

// The frame the draws record into; a full table or memory drops what does not fit. Both live to
// the end of the process (the memory areas they come from are gone before static destructors).
std::shared_ptr<Ov::Graphics::CommandContextBuffer>* g_memory = nullptr;
Kivo::Graphics::OrderTable* g_table = nullptr;

void Draw(QsEffInstance* i) {
    (*g_memory)->Rewind();
    g_table->Reset(*g_memory);
    g_qsDrawTarget = {*g_memory, nullptr, nullptr, 1280, 720, g_table};
    QsEffLoadDrawParams(i);
    QsEffPrepareView();
    for (QsEffSpawner* s = i->spawnerList.first; s != nullptr; s = s->next) {
        g_qsCurrentSpawner = s;
        QsEffDrawSpawner(s);
    }
    g_qsCurrentSpawner = nullptr;
}

void Play(QsEffFile* f) {
    QsEffInstance* i = QsEffNewInstance(f, 1, 0);
    if (i == nullptr) return;
    QsEffMakeCurrent(i);
    QsEffResetSpawnerList();
    i->position = {0, 0, 0, 1};
    i->targetCount = 3;
    i->targetIndex = -1;
    for (f32& s : i->drawParams.scale)
        s = 1.0f;
    for (u8& t : i->drawParams.tint)
        t = 128;
    QsEffStartFirstDef();
    for (int k = 0; k < 300; ++k) {
        QsEffMakeCurrent(i);
        QsEffInvalidateView();
        QsEffPrepareView();
        QsEffUpdateNodes(1.0f);
        if (!QsEffStepInstance(1.0f)) break;
        if (k % 10 == 9) Draw(i);
    }
    QsEffUnlinkInstance(i);
    QsEffDestroyInstance(i, true);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    SetupMemoryAreas();
    QsEffInitTables();
    QsEffSoundInit();
    g_qsLibrary.hooks.targetPosition = Position;
    g_qsLibrary.hooks.unitPosition = Position;
    QsEffRegisterBasicElements();
    QsEffRegisterFamilies();
    g_memory = new std::shared_ptr<Ov::Graphics::CommandContextBuffer>(
        Ov::Graphics::CreateCommandContextBuffer(Ov::Memory::MS_GRAPHICS, 1u << 20));
    g_table = new Kivo::Graphics::OrderTable(256);
    QsEffDrawState& d = g_qsDrawState;
    d.modelMatrix = d.cameraViewMatrix = d.billboardMatrix = d.cameraMatrix = Mat4::Identity();
    d.viewProjection = Mat4::Identity();
    Kivo::Application::g_drawMatrixState.viewScale = 1.0f;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    u8* buffer = static_cast<u8*>(QsMalloc(size + 1, QsAreaEffMgc));
    if (buffer == nullptr) return 0;
    std::memcpy(buffer, data, size);
    QsEffFile* f = QsEffAdoptBuffer(1, 0, buffer, size);
    if (f == nullptr) {
        QsFree(buffer);
        return 0;
    }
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
    if ((f->flags & QsEffFileValid) != 0) Play(f);
    QsEffFreeAll();
    return 0;
}
