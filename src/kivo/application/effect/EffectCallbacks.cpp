#include "kivo/application/effect/EffectCallbacks.h"

#include <cstdint>

#include "qs/QsEffView.h"

namespace Kivo::Application::Effect {

namespace {

constexpr u32 UnitColumns = 30;
constexpr u32 MapObjectSlots = 110;
// Unloading is retried until it succeeds; a bank that never unloads gives up after this many.
constexpr u32 UnloadAttempts = 100000;

bool ContextRowAllows(const EffectContext& c, u32 type) {
    if (!c.IsActive()) return true;
    const u8 flags = c.row < ContextRowCount ? c.rows[c.row].flags : 0;
    if (type == 2) return (flags & 2) != 0;
    if (type == 1) return (flags & 1) != 0;
    return true;
}

bool TargetExists(EffectBattleView& battle, const EffectTarget& t) {
    if (t.kind == EffectTarget::Unit) return t.index < UnitColumns && battle.HasUnit(t.index);
    return t.index < MapObjectSlots && battle.IsMapObjectInUse(t.index);
}

void Mark(EffectManager& m, const EffectInstance& instance, const EffectTarget& target) {
    EffectBattleView& battle = *m.battle;
    f32 p[4] = {};
    if (!battle.GetWorldPosition(target, p)) return;
    // The frame's camera, as the effect draws see it (row vectors).
    QsEffPrepareView();
    const f32* v = g_qsDrawState.viewProjection.m;
    f32 clip[4];
    for (int r = 0; r < 4; ++r)
        clip[r] = v[r] * p[0] + v[4 + r] * p[1] + v[8 + r] * p[2] + v[12 + r];
    const f32 w = clip[3] != 0.0f ? clip[3] : 1.0f;
    const f32 z = clip[2] / w;
    const f32 d = static_cast<f32>(instance.depthByte);
    EffectMarking marking;
    marking.marked = 1;
    marking.value = instance.value;
    marking.screen[0] = clip[0] / w;
    marking.screen[1] = clip[1] / w;
    marking.depthA = -(z + d);
    marking.depthB = 255.0f - d - z;
    battle.StoreMarking(target, marking);
}

bool InTargetList(const EffectContext& c, u32 column) {
    const u32 n = c.targetCount < TargetListCapacity ? c.targetCount : TargetListCapacity;
    for (u32 i = 0; i < n; ++i)
        if (c.targets[i].kind == EffectTarget::Unit && c.targets[i].index == column) return true;
    return false;
}

void RowEvent(EffectManager& m, EffectInstance* instance, u32 row, u8 kind) {
    const EffectContext& c = m.context;
    if (!c.IsActive() || row >= c.rowCount || row >= ContextRowCount) return;
    if (!(c.rows[row].flags & (1u << kind))) return;
    if (m.AppendEvent(row, instance, kind, c.rows[row].value) != nullptr && instance != nullptr)
        instance->listByte = static_cast<u8>(instance->listByte | 0x80);
    if (kind == 0) {
        m.reportedRow = static_cast<i32>(row);
        ++m.reportCount;
    }
}

void UnloadUntilDone(EffectManager& m, int bank) {
    for (u32 i = 0; i < UnloadAttempts; ++i)
        if (m.sound.unloadBank(bank, false)) return;
}

} // namespace

u32 ComposeEffectHandle(u32 count, const void* node) {
    return ((count << 12) & 0x0FFFFFFFu) | static_cast<u32>(reinterpret_cast<std::uintptr_t>(node) % 4096u) | HandleTag;
}

u32 StartEffect(EffectManager& m, const EffectStartDesc& desc) {
    const int next = m.depth + 1;
    if (next >= MaxNestingDepth) return 0;
    if (!ContextRowAllows(m.context, desc.type)) return 0;
    EffectInstance* node = m.TakeFreeInstance();
    if (node == nullptr) return 0;
    m.depth = next;
    node->type = desc.type;
    node->value = desc.value;
    node->markFlags = desc.markFlags;
    node->depthByte = desc.depthByte;
    node->targetIndex = desc.targetIndex;
    node->stateFlags = desc.stateFlags;
    node->handle = ComposeEffectHandle(m.startCount++, node);
    RegisterHandle(m, node);
    for (int i = 0; i < 4; ++i)
        node->position[i] = m.context.startPosition[i];
    const i32 own = m.context.ownUnit;
    if (desc.type == 2 && m.battle != nullptr && own >= 0 && own < static_cast<i32>(UnitColumns) &&
        m.battle->HasUnit(own)) {
        f32 cell[4];
        if (m.battle->GetUnitCellPosition(own, cell))
            for (int i = 0; i < 4; ++i)
                node->position[i] = cell[i];
    }
    m.handleStack[m.depth] = node->handle;
    if (desc.layer >= 1 && desc.layer <= 15) node->layer = static_cast<u8>(desc.layer);
    return node->handle;
}

void EndEffectStart(EffectManager& m) {
    if (m.depth > 0) --m.depth;
}

u32 UnitOfColumn(EffectManager& m, u32 column) {
    if (column >= UnitColumns || m.battle == nullptr) return 0;
    return m.battle->HasUnit(static_cast<int>(column)) ? column : 0;
}

void MarkEffectObjects(EffectManager& m, const EffectInstance& instance) {
    const EffectContext& c = m.context;
    if (!c.IsActive() || m.battle == nullptr) return;
    EffectBattleView& battle = *m.battle;
    const u8 flags = instance.markFlags;
    const u32 targets = c.targetCount < TargetListCapacity ? c.targetCount : TargetListCapacity;
    if ((flags & 1) && c.ownUnit >= 0 && c.ownUnit < static_cast<i32>(UnitColumns) && battle.HasUnit(c.ownUnit) &&
        battle.IsUnitLive(c.ownUnit))
        Mark(m, instance, EffectTarget{EffectTarget::Unit, static_cast<u8>(c.ownUnit)});
    if (flags & 2) {
        const u8 i = instance.targetIndex;
        if (i != 255 && i < targets && TargetExists(battle, c.targets[i])) Mark(m, instance, c.targets[i]);
    } else if (flags & 4) {
        for (u32 i = 0; i < targets; ++i)
            if (TargetExists(battle, c.targets[i])) Mark(m, instance, c.targets[i]);
    }
    if (flags & 8) {
        for (u32 col = 0; col < UnitColumns; ++col) {
            if (static_cast<i32>(col) == c.ownUnit || InTargetList(c, col)) continue;
            if (battle.HasUnit(col) && battle.IsUnitLive(col))
                Mark(m, instance, EffectTarget{EffectTarget::Unit, static_cast<u8>(col)});
        }
    }
    if (flags & 16) {
        for (u32 slot = 0; slot < MapObjectSlots; ++slot)
            if (battle.IsMapObjectInUse(slot))
                Mark(m, instance, EffectTarget{EffectTarget::MapObject, static_cast<u8>(slot)});
    }
    if (flags & 64) {
        m.markFlag = 1;
        m.markCounter = 0;
        m.markValue = instance.value;
    }
}

u64 EffectNoOp(u64 argument) {
    return argument;
}

void RowEventA(EffectManager& m, EffectInstance* instance, u32 row) {
    RowEvent(m, instance, row, 0);
}
void RowEventB(EffectManager& m, EffectInstance* instance, u32 row) {
    RowEvent(m, instance, row, 1);
}

void DrawEffectLayer(EffectManager& m, int layer) {
    if (layer < 0 || layer > 5 || layer == 2 || m.layerDraw == nullptr) return;
    EffectLayerDraw& draw = *m.layerDraw;
    draw.SetDrawMode(1);
    if (!(m.layerFlags & (1u << layer))) return;
    if (layer == 4) draw.SetCameraAndLight();
    draw.PrepareLayer(layer);
    draw.DrawLayerPass(layer, 2);
    draw.DrawLayerPass(layer, 1);
}

void EndEffectLayers(EffectManager& m) {
    if (m.layerDraw == nullptr) return;
    m.layerDraw->SetDrawMode(7);
    m.layerDraw->SetStateSwitch(1, false);
    m.layerDraw->SetViewportPair(1.0f, 1.0f);
    m.layerDraw->SetDepthMode(0);
}

void EffectFinished(EffectManager& m, EffectInstance* instance) {
    if (instance == nullptr) return;
    if (m.waitHandle != 0 && instance->handle == m.waitHandle) m.waitHandle = 0;
    if (instance->stateFlags & 4) {
        m.sharedTint = SharedTintRestored;
        instance->stateFlags = static_cast<u8>(instance->stateFlags & ~4);
    }
    if (m.releaseFlag) {
        if (m.library != nullptr) m.library->ReleaseHandle(0);
        m.releaseFlag = 0;
    }
    if (instance->listByte & 0x80) {
        instance->listByte = static_cast<u8>(instance->listByte & 0x7F);
        ReturnEventsOf(m, instance);
    }
    // The node goes back to the table, so finished effects never use it up.
    m.ReturnInstance(instance);
}

void ReleaseEffectSoundBank(EffectManager& m, u32 reference) {
    int bank = static_cast<int>(reference);
    if (reference & SoundBankReferenceBit) {
        const u32 index = reference & ~SoundBankReferenceBit;
        if (index >= SoundBankTableSize) return;
        bank = m.soundBankTable[index];
    }
    if (m.sound.unloadBank == nullptr) return;
    const bool unloaded = m.sound.isBankUnloaded != nullptr && m.sound.isBankUnloaded(bank);
    if (!unloaded && m.sound.stopBankSounds != nullptr) m.sound.stopBankSounds(bank, -1);
    UnloadUntilDone(m, bank);
}

void ReleaseEffectTimeline(EffectManager& m) {
    m.timeline.reset();
}

// Filled before any code runs, so the library finds its callbacks from the first effect on.
EffectCallbackTable g_effectCallbacks = {StartEffect,
                                         UnitOfColumn,
                                         MarkEffectObjects,
                                         EffectNoOp,
                                         RowEventA,
                                         RowEventB,
                                         DrawEffectLayer,
                                         EndEffectLayers,
                                         EffectFinished,
                                         ReleaseEffectSoundBank,
                                         ReleaseEffectTimeline};

void RegisterEffectCallbacks() {
    EffectCallbackTable& t = g_effectCallbacks;
    t.start = StartEffect;
    t.unitOfColumn = UnitOfColumn;
    t.mark = MarkEffectObjects;
    t.noOp = EffectNoOp;
    t.rowEventA = RowEventA;
    t.rowEventB = RowEventB;
    t.layerPass = DrawEffectLayer;
    t.layerEnd = EndEffectLayers;
    t.finished = EffectFinished;
    t.soundBankRelease = ReleaseEffectSoundBank;
    t.timelineRelease = ReleaseEffectTimeline;
}

} // namespace Kivo::Application::Effect
