#include "kivo/application/worldmap/WorldmapObjectLayer.h"

#include <cmath>

#include "kivo/application/worldmap/BasePointObject.h"
#include "ov/graphics/CommandContext.h"

namespace Kivo::Application {

namespace {

constexpr f32 Identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
constexpr f32 LargestFloat = 3.4028235e38f;

} // namespace

WorldmapObjectLayer::WorldmapObjectLayer(u32 capacity) : capacity(capacity), entries(new Entry[capacity]) {}

WorldmapObjectLayer::~WorldmapObjectLayer() {
    for (u32 i = capacity; i > 0; --i) {
        Entry& e = entries[i - 1];
        delete e.object;
        e.object = nullptr;
    }
    delete[] entries;
    entries = nullptr;
}

int WorldmapObjectLayer::FindFreeEntry() const {
    for (u32 i = capacity; i > 0; --i)
        if (entries[i - 1].object == nullptr) return static_cast<int>(i - 1);
    return -1;
}

void WorldmapObjectLayer::Add(IWorldmapObject* object, u8 pass) {
    const int i = FindFreeEntry();
    if (i >= 0) Set(static_cast<u32>(i), object, pass);
}

void WorldmapObjectLayer::Set(u32 index, IWorldmapObject* object, u8 pass) {
    entries[index].object = object;
    entries[index].pass = pass;
}

void WorldmapObjectLayer::SetupAll() {
    for (u32 i = 0; i < capacity; ++i)
        if (entries[i].object != nullptr) entries[i].object->Setup();
}

void WorldmapObjectLayer::UpdateAll() {
    for (u32 i = 0; i < capacity; ++i)
        if (entries[i].object != nullptr) entries[i].object->Update();
}

void WorldmapObjectLayer::DrawEntries(Ov::Graphics::CommandContext& context, int pass) {
    for (u32 i = 0; i < capacity; ++i) {
        Entry& e = entries[i];
        // The stored pass is a signed byte: 255 never matches a pass asked for.
        if (e.object == nullptr || static_cast<i8>(e.pass) != pass) continue;
        e.object->PreDraw(context);
        e.object->Draw(context);
        e.object->PostDraw(context);
    }
}

void WorldmapObjectLayer::DrawPass(Ov::Graphics::CommandContext& context, int pass) {
    DrawEntries(context, pass);
}

IWorldmapObject* WorldmapObjectLayer::GetObject(u32 index) const {
    if (entries == nullptr || index >= capacity) return nullptr;
    return entries[index].object;
}

void RecordLayerDrawState(Ov::Graphics::CommandContext& context) {
    context.SetMode(0);
    context.SetMatrix(Identity);
    context.SetStateFlag(270, true);
    context.SetStateFlag(1, true);
    context.SetState1B(1);
    context.SetColor(0xFFFFFFFF);
    context.SetParamA(0.0f, 0.0f);
    context.SetParamB(1.0f, 1.0f);
}

void BasePointObjectLayer::DrawPass(Ov::Graphics::CommandContext& context, int pass) {
    RecordLayerDrawState(context);
    DrawEntries(context, pass);
}

void RouteObjectLayer::DrawPass(Ov::Graphics::CommandContext& context, int pass) {
    RecordLayerDrawState(context);
    DrawEntries(context, pass);
}

BasePointObject* BasePointObjectLayer::PointAt(u32 index) const {
    if (entries == nullptr || index >= capacity) return nullptr;
    return static_cast<BasePointObject*>(entries[index].object);
}

int BasePointObjectLayer::FindInDirection(int from, int direction) const {
    if (from < 0 || direction < 0 || direction > 3 || static_cast<u32>(from) >= capacity) return -1;
    const BasePointObject* q = PointAt(static_cast<u32>(from));
    if (q == nullptr) return -1;
    const f32 qx = q->world[0], qz = q->world[2];
    int best = -1;
    f32 bestDistance = 0.0f;
    f32 bestZ = 0.0f;
    for (u32 i = 0; i < capacity; ++i) {
        const BasePointObject* c = PointAt(i);
        if (static_cast<int>(i) == from || c == nullptr || c->onScreen == 0 || c->state == 0) continue;
        const f32 dx = c->world[0] - qx, dz = c->world[2] - qz;
        if (direction <= 1) {
            if (c->world[0] != qx) continue;
            const f32 d = direction == 0 ? -dz : dz;
            if (d > 0.0f && (best < 0 || d < bestDistance)) {
                best = static_cast<int>(i);
                bestDistance = d;
            }
            continue;
        }
        if (std::fabs(dz) > 0.5f || (direction == 2 ? !(dx < 0.0f) : !(dx > 0.0f))) continue;
        const f32 d = dx * dx + dz * dz;
        if (best >= 0 && d > bestDistance) continue;
        if (best >= 0 && std::fabs(bestDistance - d) < 1e-6f &&
            (direction == 2 ? bestZ > c->world[2] : bestZ < c->world[2]))
            continue;
        best = static_cast<int>(i);
        bestDistance = d;
        bestZ = c->world[2];
    }
    return best;
}

void BasePointObjectLayer::FindInCone(int& index, f32& distance, const f32 origin[4], const f32 direction[4]) const {
    int best = -1;
    f32 bestDistance = LargestFloat;
    for (u32 i = 0; i < capacity; ++i) {
        const BasePointObject* o = PointAt(i);
        if (o == nullptr || o->state == 0) continue;
        const f32 v[3] = {o->world[0] - origin[0], o->world[1] - origin[1], o->world[2] - origin[2]};
        const f32 c = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
        if (!(c > 0.0f)) continue;
        const f32 d = direction[0] * v[0] + direction[1] * v[1] + direction[2] * v[2];
        const f32 e = d / c;
        if (std::fabs(e) > 0.49999997f && d > 0.0f && c < bestDistance) {
            best = static_cast<int>(i);
            bestDistance = c;
        }
    }
    index = best;
    distance = bestDistance;
}

void BasePointObjectLayer::FindNearest(int& index, f32& distance, const f32 position[4]) const {
    int best = -1;
    f32 bestDistance = -1.0f;
    for (u32 i = 0; i < capacity; ++i) {
        const BasePointObject* o = PointAt(i);
        if (o == nullptr || o->state == 0) continue;
        const f32 v[3] = {o->world[0] - position[0], o->world[1] - position[1], o->world[2] - position[2]};
        const f32 c = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
        if (bestDistance < 0.0f || bestDistance > c) {
            best = static_cast<int>(i);
            bestDistance = c;
        }
    }
    index = best;
    distance = bestDistance;
}

} // namespace Kivo::Application
