#include "kivo/graphics/OrderTable.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>

#include "ov/graphics/CommandContext.h"
#include "ov/memory/Memory.h"

namespace Kivo::Graphics {

struct OrderTable::Bucket {
    u32 key = 0;
    f32 depth = 0.0f;
    Ov::Graphics::CommandContext list;
    void* data = nullptr;
    OrderTableDrawFunction draw = nullptr;
    u32 order = 0;
};

namespace {

constexpr const char* SourceFile = "Framework/Graphics/OrderTable";

struct TableConfig {
    i32 area;
    u32 capacity;
};

// Stages whose bit is set here have no table.
constexpr u32 NoTableMask = 0x3DFD05;

constexpr TableConfig Configs[DrawStageCount] = {
    {0, 0}, {5, 100}, {0, 0}, {0, 64}, {5, 100}, {5, 1024}, {5, 512}, {1, 10}, {0, 0}, {5, 100}, {0, 0},
    {0, 0}, {0, 0},   {0, 0}, {0, 0},  {0, 0},   {0, 0},    {5, 100}, {0, 0},  {0, 0}, {0, 0},   {0, 0},
};

OrderTable* g_orderTables[DrawStageCount] = {};

// Greater keys first, then smaller depth, then the order of adding: a total order, so any
// sort gives the same sequence. The keys are sorted apart from the buckets, which stay put.
bool SortBefore(const OrderTable::SortItem& x, const OrderTable::SortItem& y) {
    if (x.key != y.key) return x.key > y.key;
    if (x.depth != y.depth) return x.depth < y.depth;
    return x.order < y.order;
}

u32 DepthValue(const OrderTablePosition* pos) {
    const OrderTablePosition p = pos != nullptr ? *pos : OrderTablePosition{};
    return g_orderTableDepthHook != nullptr ? g_orderTableDepthHook(p) : DefaultOrderTableDepth(p);
}

void SelectRenderState1(Ov::Graphics::CommandContext& context) {
    context.SetState1F(1);
}
void SelectRenderState2(Ov::Graphics::CommandContext& context) {
    context.SetState1F(2);
}
void DrawStage8(Ov::Graphics::CommandContext& context, void*) {
    if (g_drawStage8Mode != 1) context.SetState1F(1);
}

} // namespace

u32 MakeOrderTableKey(u32 depthValue, i32 bias, u32 layer) {
    const i64 biased = static_cast<i64>(depthValue) - bias;
    const u32 depth = biased > 0 ? static_cast<u32>(biased) : 0u;
    return (depth & 0x0FFFFFFFu) - (layer << 28) + 0x80000000u;
}

u32 DefaultOrderTableDepth(const OrderTablePosition& p) {
    const f32* m = g_orderTableView;
    const f32 z = m[2] * p.x + m[6] * p.y + m[10] * p.z + m[14];
    const f32 x = -z;
    if (!(x > g_orderTableNearLimit)) return 0;
    if (z > -1.0f) return 0;
    return static_cast<u32>((std::min(x, 1000.0f) - 1.0f) * 40.04004f);
}

OrderTable::OrderTable(u32 capacityIn) {
    if (capacityIn == 0) return;
    void* block = Ov::Memory::Allocate(sizeof(Bucket) * capacityIn, 16, Ov::Memory::MS_GRAPHICS, SourceFile, 0);
    if (block == nullptr) return;
    void* order = Ov::Memory::Allocate(sizeof(SortItem) * capacityIn, 16, Ov::Memory::MS_GRAPHICS, SourceFile, 0);
    if (order == nullptr) {
        Ov::Memory::Free(block);
        return;
    }
    sorted = static_cast<SortItem*>(order);
    buckets = static_cast<Bucket*>(block);
    for (u32 i = 0; i < capacityIn; ++i) {
        ::new (&buckets[i]) Bucket();
        buckets[i].order = i;
    }
    capacity = capacityIn;
}

OrderTable::~OrderTable() {
    if (buckets == nullptr) return;
    for (u32 i = 0; i < capacity; ++i)
        buckets[i].~Bucket();
    Ov::Memory::Free(buckets);
    Ov::Memory::Free(sorted);
}

u32 OrderTable::ComputeKey(const OrderTablePosition* pos, i32 bias, u32 layer) const {
    return MakeOrderTableKey(DepthValue(pos), bias, layer);
}

bool OrderTable::AddEntry(OrderTableDrawFunction draw, const void* params, u32 length, const OrderTablePosition* pos,
                          i32 bias, u32 layer, f32 depth) {
    if (count >= capacity) {
        ++droppedCount;
        return false;
    }
    Bucket& b = buckets[count];
    void* copy = nullptr;
    if (length > 0) {
        // The copy is read back as its caller's struct: it starts on that struct's boundary,
        // whatever the lengths of the entries before it. A multiple of the boundary is taken,
        // so the buffer's next users keep the alignment they had.
        constexpr uintptr_t Align = alignof(std::max_align_t);
        u8* raw = b.list.AllocateRaw(((length + Align - 1) & ~(Align - 1)) + Align);
        if (raw == nullptr) {
            ++droppedCount;
            return false;
        }
        copy = reinterpret_cast<void*>((reinterpret_cast<uintptr_t>(raw) + Align - 1) & ~(Align - 1));
        if (params != nullptr) std::memcpy(copy, params, length);
    }
    b.key = ComputeKey(pos, bias, layer);
    b.depth = depth;
    b.draw = draw;
    b.data = copy;
    ++count;
    return true;
}

void OrderTable::AddDepthRange(const OrderTablePosition* pos, i32 bias, u32 layer, f32 depth) {
    if (count >= capacity) return;
    Bucket& b = buckets[count];
    const f32 range[4] = {0.0f, 65535.0f, -20000.0f, 30000.0f + static_cast<f32>(bias)};
    b.list.Append(0x20, sizeof range, range);
    b.key = ComputeKey(pos, bias, layer);
    b.depth = depth;
}

void OrderTable::AddDepthRangeKey(u32 key, f32 range, f32 depth) {
    if (count >= capacity) return;
    Bucket& b = buckets[count];
    const f32 values[4] = {0.0f, 65535.0f, -20000.0f, 30000.0f + static_cast<f32>(static_cast<i32>(range))};
    b.list.Append(0x20, sizeof values, values);
    b.key = key;
    b.depth = depth;
}

Ov::Graphics::CommandContext* OrderTable::AddEntryKeyed(u32 key, f32 bias, f32 value) {
    if (count >= capacity) {
        ++droppedCount;
        return nullptr;
    }
    Bucket& b = buckets[count];
    b.list.Clear();
    const f32 range[4] = {0.0f, 65535.0f, -20000.0f, 30000.0f + static_cast<f32>(static_cast<i32>(bias))};
    b.list.Append(0x20, sizeof range, range);
    b.key = key;
    b.depth = value;
    b.draw = nullptr;
    b.data = nullptr;
    return &b.list;
}

Ov::Graphics::CommandContext* OrderTable::AddEntryAt(const f32 pos[4], i32 bias, i32 layer, f32 value) {
    const OrderTablePosition p{pos[0], pos[1], pos[2]};
    return AddEntryKeyed(ComputeKey(&p, bias, static_cast<u32>(layer)), static_cast<f32>(bias), value);
}

u32 OrderTable::GetEntryKey(u32 index) const {
    return index < capacity && index <= count ? buckets[index].key : 0;
}

Ov::Graphics::CommandContext* OrderTable::OpenEntry() {
    return count < capacity ? &buckets[count].list : nullptr;
}

void OrderTable::CloseEntry() {
    if (count < capacity) ++count;
}

void OrderTable::Draw(Ov::Graphics::CommandContext& context) {
    if (count == 0) return;
    for (u32 i = 0; i < count; ++i)
        sorted[i] = {buckets[i].key, buckets[i].depth, buckets[i].order};
    std::sort(sorted, sorted + count, SortBefore);
    for (u32 i = 0; i < count; ++i) {
        Bucket& b = buckets[sorted[i].order];
        if (b.draw != nullptr)
            b.draw(context, b.data);
        else if (b.list.GetFirst() != nullptr)
            context.PushSubList(b.list);
    }
}

void OrderTable::Reset(const std::shared_ptr<Ov::Graphics::CommandContextBuffer>& allocator) {
    for (u32 i = 0; i < capacity; ++i) {
        Bucket& b = buckets[i];
        // The same frame buffer as last frame: only the list is emptied.
        if (b.list.buffer == allocator)
            b.list.Clear();
        else
            b.list.SetAllocator(allocator);
        b.key = 0;
        b.depth = 0.0f;
        b.order = i;
        b.data = nullptr;
        b.draw = nullptr;
    }
    count = 0;
}

void CreateOrderTables() {
    for (int i = 0; i < DrawStageCount; ++i) {
        if ((NoTableMask >> i) & 1u) continue;
        if (g_orderTables[i] != nullptr) continue;
        const auto area = static_cast<Ov::Memory::MemorySpaces>(Configs[i].area & 0xFF);
        void* block = Ov::Memory::Allocate(sizeof(OrderTable), 8, area, SourceFile, 49);
        if (block == nullptr) continue;
        g_orderTables[i] = ::new (block) OrderTable(Configs[i].capacity);
    }
}

void DestroyOrderTables() {
    for (OrderTable*& t : g_orderTables) {
        if (t == nullptr) continue;
        t->~OrderTable();
        Ov::Memory::Free(t);
        t = nullptr;
    }
}

OrderTable* GetOrderTable(u32 stage) {
    return stage < static_cast<u32>(DrawStageCount) ? g_orderTables[stage] : nullptr;
}

void ResetOrderTables(Ov::Graphics::CommandContext& frame) {
    for (OrderTable* t : g_orderTables)
        if (t != nullptr) t->Reset(frame.buffer);
}

void RunDrawPass(Ov::Graphics::CommandContext& context, u32 passMask) {
    for (int i = 0; i < DrawStageCount; ++i) {
        DrawStage& s = g_drawStages[i];
        if (s.enabled == 0) continue;
        g_currentDrawStage = i;
        if ((s.passMask & passMask) == 0) continue;
        if (s.preDraw != nullptr) s.preDraw(context);
        if (s.preDraw2 != nullptr) s.preDraw2(context);
        if (s.draw != nullptr) s.draw(context, s.user);
        if (OrderTable* t = g_orderTables[i]) t->Draw(context);
        if (s.postDraw != nullptr) s.postDraw(context);
    }
    g_currentDrawStage = -1;
}

void SetDrawStage(DrawStage& stage, OrderTableDrawFunction draw, void* user, DrawStageCallback preDraw,
                  DrawStageCallback postDraw, u32 passMask) {
    stage.draw = draw;
    stage.user = user;
    stage.preDraw = preDraw;
    stage.postDraw = postDraw;
    stage.passMask = passMask;
    stage.installed = 1;
}

void SetDrawLayerEntry(int entry, OrderTableDrawFunction draw, void* argument, DrawStageCallback stateBefore,
                       DrawStageCallback stateAfter, u32 phaseMask) {
    if (entry < 0 || entry >= DrawStageCount) return;
    SetDrawStage(g_drawStages[entry], draw, argument, stateBefore, stateAfter, phaseMask);
}

void ClearDrawStages() {
    for (DrawStage& s : g_drawStages)
        s = DrawStage{};
}

void SetupDrawStages() {
    for (int i : {0, 2, 12})
        g_drawStages[i].preDraw2 = SelectRenderState2;
    for (int i : {1, 3, 4, 6, 7, 9, 11, 16, 17, 20})
        g_drawStages[i].preDraw2 = SelectRenderState1;
    SetDrawStage(g_drawStages[8], DrawStage8, nullptr, nullptr, nullptr, 7);
    // Stage 10's draw belongs to the code that draws there; only its pass mask is set here.
    SetDrawStage(g_drawStages[10], g_drawStages[10].draw, g_drawStages[10].user, nullptr, nullptr, 3);
}

} // namespace Kivo::Graphics
