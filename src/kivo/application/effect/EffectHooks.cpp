#include "kivo/application/effect/EffectHooks.h"

#include <cstring>

#include "kivo/application/draw/DrawMatrixState.h"
#include "kivo/application/effect/EffectCallbacks.h"
#include "kivo/application/battle/BattleView.h"
#include "kivo/application/effect/EffectManager.h"
#include "qs/QsEffControl.h"

namespace Kivo::Application::Effect {

namespace {

constexpr u32 BattleUpdateClass = 1;
constexpr u32 TargetFlagsAt = 29;

// Without a target list to read, the current instance's aim point stands for every target.
bool TargetPosition(QsVec4* out, i32, i32) {
    if (out != nullptr) *out = g_qsCurrentInstance != nullptr ? g_qsCurrentInstance->aimPoint : QsVec4{0, 0, 0, 1};
    return false;
}

bool IdentityMatrix(f32 out[16], i32, u32) {
    if (out != nullptr) std::memcpy(out, Mat4::Identity().m, sizeof(Mat4));
    return false;
}

bool UnitPosition(QsVec4* out, i32, i32) {
    if (out != nullptr) *out = {0, 0, 0, 1};
    return false;
}

i32 UnitPresent(i32 number) {
    return number < 0 ? 0 : static_cast<i32>(UnitOfColumn(g_effectManager, static_cast<u32>(number)));
}

void NoHit(u32, i32) {}
void NoElement(void*) {}
void NoTint(void*, f32) {}
void NoHandle(QsEffHandle) {}
void NoValue(i32) {}
void PositionNotice(QsEffHandle, QsVec4*, u32) {}

} // namespace

void EffectHookSpawnChild(QsEffSeqRun* run, u32 entry, u32 targetMode, u32 play) {
    QsEffInstance* parent = g_qsCurrentInstance;
    if (run == nullptr || parent == nullptr || run->childCount + 1u >= QsEffChildCount) return;
    if (parent->updateClass == BattleUpdateClass && (targetMode == 1 || targetMode == 2)) {
        const u32 index = run->repeatIndex == 255 ? 0 : run->repeatIndex;
        const u64 at = static_cast<u64>(index) * parent->targetSize + TargetFlagsAt;
        const u8 flags = index < parent->targetCount && at < sizeof parent->targets ? parent->targets[at] : 0;
        if ((flags & (targetMode == 1 ? 1 : 2)) == 0) return;
    }
    const QsEffHandle handle = QsEffAllocHandle(entry);
    if (handle == 0) return;
    if (QsEffListNode* node = QsEffFindListNode(handle); node != nullptr) node->userData = parent->userData;
    run->children[run->childCount++] = handle;
    QsEffStartParams p{};
    p.id = parent->id;
    p.targets = parent->targets;
    p.targetSize = parent->targetSize;
    p.targetCount = parent->targetCount;
    p.updateClass = parent->updateClass;
    p.aimPoint = parent->aimPoint;
    // The map cell of a target's detail entry is not in the battle's target record: mode 2
    // starts at the parent's origin as well.
    p.origin = parent->origin;
    p.handle = handle;
    p.repeatInterval = 0;
    if (QsEffStartList(p, 0) == 0) return;
    QsEffInstance* child = QsEffFindInstance(handle);
    if (child == nullptr) return;
    if (play >= 1 && play <= 15) (void)QsEffPlayEntry(child, static_cast<i32>(play));
    child->childMode = 2;
}

void EffectHookInstanceDestroyed(QsEffInstance* instance, u32) {
    if (instance == nullptr) return;
    EffectManager& m = g_effectManager;
    if ((instance->eventFlags & 4) != 0) {
        m.sharedTint = SharedTintRestored;
        instance->eventFlags &= ~4u;
    }
    if ((instance->flags & QsInstAttached) == 0) return;
    instance->flags = static_cast<u8>(instance->flags & ~QsInstAttached);
    for (EffectAttachment*& head : m.attachmentLists) {
        EffectAttachment** link = &head;
        while (*link != nullptr) {
            EffectAttachment* a = *link;
            if (a->handle != instance->handle) {
                link = &a->next;
                continue;
            }
            *link = a->next;
            if (a->value != 255 && a->unitTint != nullptr) *a->unitTint = 255;
            *a = EffectAttachment{};
            a->next = m.freeAttachments;
            m.freeAttachments = a;
        }
    }
}

u32 EffectHookEvent(i32 code, u32, u32) {
    if (code == 33 || code == 34) EffectGameStepCount = 1;
    return 0;
}

void EffectHookUnloadBank(i32 bank) {
    ReleaseEffectSoundBank(g_effectManager, static_cast<u32>(bank));
}

bool EffectCameraFrame(QsEffCameraFrame* out) {
    const Kivo::Framework::CameraRecord* r = GetActiveCameraRecord();
    if (r == nullptr) return false;
    BuildCameraMatrices(*r, out->view.m, out->projection.m);
    out->eye = {r->eye[0], r->eye[1], r->eye[2], r->eye[3]};
    out->target = {r->lookAt[0], r->lookAt[1], r->lookAt[2], r->lookAt[3]};
    out->screenScale = 1.0f;
    // The layered quads divide by the view scale: on this host's orthographic camera that is its
    // zoom, so a quad of 480 x 270 screen pixels covers the screen at any zoom.
    Kivo::Application::g_drawMatrixState.viewScale = r->zoom > 0.0f ? r->zoom : 1.0f;
    return true;
}

QsEffHooks GameEffectHooks() {
    QsEffHooks h;
    h.targetPosition = TargetPosition;
    h.targetMatrix = IdentityMatrix;
    h.unitPosition = UnitPosition;
    h.unitPresent = UnitPresent;
    h.unitMatrix = IdentityMatrix;
    h.targetHit = NoHit;
    h.colourElement = NoElement;
    h.battleTintElement = NoTint;
    h.spawnChild = EffectHookSpawnChild;
    h.cameraOffset = NoElement;
    h.cameraHoldBegin = NoElement;
    h.cameraHoldEnd = NoElement;
    h.cameraFocus = NoHandle;
    h.unitsShown = NoValue;
    h.unitsHidden = NoValue;
    h.targetFlag = NoValue;
    h.positionNotice = PositionNotice;
    h.darken = NoValue;
    h.brighten = NoValue;
    h.instanceDestroyed = EffectHookInstanceDestroyed;
    h.event = EffectHookEvent;
    h.unloadBank = EffectHookUnloadBank;
    return h;
}

} // namespace Kivo::Application::Effect
