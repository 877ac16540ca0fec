#include "kivo/application/effect/EffectControl.h"

#include "kivo/application/battle/BattleManager.h"
#include "kivo/application/effect/EffectManager.h"
#include "kivo/application/text/TextLanguage.h"
#include "kivo/platform/FileSystem.h"
#include "qs/QsEffControl.h"
#include "qs/QsEffLoad.h"

namespace Kivo::Application {

namespace {
constexpr u32 ListEffectFile = 2;
constexpr u32 SpecialEffectId = 788;

} // namespace

void* CurrentEffectUserData() {
    const BattleManager& b = g_battleManager;
    if (b.initialized == 0 || b.battles == nullptr || b.current < 0 || b.current >= BattleManager::BattleCount)
        return nullptr;
    return &b.battles[b.current];
}

u32 MapEffectFile(u32 id) {
    const u32 l = static_cast<u32>(GetLanguage()) & 7;
    if (id == SpecialEffectId) return l + 68;
    if (id >= 789 && id <= 909) return l + 8 * id - 6236;
    if (id >= 911 && id <= 978) return l + 8 * id - 6180;
    if (id >= 980 && id <= 989) return id + 9144;
    if (id >= 991 && id <= 994) return l + 8 * id - 6268;
    if (id >= 996) return l + 8 * id - 6172;
    if (id <= 608) return ListEffectFile;
    return id - 606;
}

bool PrefetchEffectFile(u32 id) {
    const u32 file = MapEffectFileId(id);
    // The common file of the list effects stays loaded.
    if (file == ListEffectFile || Kivo::Platform::g_fileSystem == nullptr || file > 0xFFFFu) return false;
    return Kivo::Platform::g_fileSystem->Prefetch(Effect::EffectFileGroup, static_cast<u16>(file));
}

bool IsEffectEntryPlaying(QsEffHandle handle, i32 entry) {
    return entry >= 1 && entry <= 15 && QsEffHasRunTag(handle, static_cast<u8>(entry));
}

void SetEffectCallback(QsEffHandle handle, QsEffCallback fn) {
    QsEffSetCallback(handle, fn);
}

bool IsEffectDone(QsEffHandle handle) {
    const int state = QsEffHandleKind(handle) == QsEffHandleKindMagic ? QsEffGetState(handle) : QsEffGetListState(handle);
    if (state == 0 || state == 5) return true;
    if (state != 4) return false;
    const QsEffInstance* i = QsEffFindInstance(handle);
    return i != nullptr && (i->stateFlags & QsStateDisabled) != 0;
}

int EffectLoadedState(QsEffHandle handle) {
    switch (QsEffHandleKind(handle)) {
    case QsEffHandleKindMagic:
        return QsEffGetState(handle);
    case QsEffHandleKindList:
        return QsEffGetListState(handle);
    default:
        return -1;
    }
}

QsEffHandle EffectCreate(u32 id, u32 variant) {
    const u32 file = MapEffectFile(id);
    QsEffHandle handle = 0;
    if (file == ListEffectFile) {
        const i32 number = Effect::g_effectManager.EffectNumber(id);
        if (number < 0) return 0;
        handle = QsEffAllocHandle(static_cast<u32>(static_cast<u8>(variant) + number));
    } else {
        handle = QsEffLoadEffect(file, static_cast<u8>(variant), id == SpecialEffectId ? 1 : 0);
    }
    if (handle == 0) return 0;
    QsEffSetUserData(handle, CurrentEffectUserData());
    return handle;
}

QsEffHandle EffectStart(const QsEffStartParams* params) {
    if (params == nullptr) return 0;
    switch (QsEffHandleKind(params->handle)) {
    case QsEffHandleKindList:
        return QsEffStartList(*params, -1);
    case QsEffHandleKindMagic:
        return QsEffStartMagic(*params);
    default:
        return 0;
    }
}

void EffectSetPosition(QsEffHandle handle, f32 x, f32 y, f32 z) {
    QsEffInstance* i = QsEffFindInstance(handle);
    if (i == nullptr) return;
    i->position.x = x;
    i->position.y = y;
    i->position.z = z;
    const QsVec4 p = i->position;
    QsEffForEachChild(i, [&p](QsEffInstance* child) { child->position = p; });
}

bool EffectPlayEntry(QsEffHandle handle, i32 entry) {
    if (entry < 1 || entry > 15) return false;
    QsEffInstance* i = QsEffFindInstance(handle);
    return i != nullptr && QsEffPlayEntry(i, entry);
}

void InitEffectStartParams(QsEffStartParams& p, QsEffHandle handle, u32 updateClass) {
    p = QsEffStartParams{};
    p.id = static_cast<u32>(-1);
    p.origin = {0, 0, 0, 1};
    p.aimPoint = {0, 0, 0, 1};
    p.updateClass = updateClass;
    p.handle = handle;
}

namespace Effect {
bool PlayEffectEntry(QsEffInstance* instance, i32 entry) {
    return QsEffPlayEntry(instance, entry);
}
} // namespace Effect

} // namespace Kivo::Application
