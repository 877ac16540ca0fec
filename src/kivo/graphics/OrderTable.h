#pragma once
// Deferred draw entries per draw stage, sorted by layer and depth and recorded into the frame's
// command list; and the 22 program-wide draw-stage records the draw pass visits in order.
#include <memory>

#include "common/Types.h"

namespace Ov::Graphics {
class CommandContext;
class CommandContextBuffer;
} // namespace Ov::Graphics

namespace Kivo::Graphics {

struct OrderTablePosition {
    f32 x = 0.0f;
    f32 y = 0.0f;
    f32 z = 0.0f;
};

using OrderTableDrawFunction = void (*)(Ov::Graphics::CommandContext& context, void* data);
// Replaces the default depth function when set: the depth value of a position.
using OrderTableDepthFunction = u32 (*)(const OrderTablePosition& position);

constexpr int DrawStageCount = 22;

// A position no farther than this in front of the camera gets depth value 0 (drawn last in
// its layer). One unit: the same cut as the "z > -1" rule, so the two never disagree.
inline f32 g_orderTableNearLimit = 1.0f;
// The view the default depth function transforms by (column-major); the scene draw sets it
// from the game camera.
inline f32 g_orderTableView[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
inline OrderTableDepthFunction g_orderTableDepthHook = nullptr;

class OrderTable {
public:
    struct Bucket;
    struct SortItem {
        u32 key;
        f32 depth;
        u32 order;
    };

    // Storage for `capacity` buckets in the GRAPHICS area; no buckets when it cannot be had.
    explicit OrderTable(u32 capacity);
    virtual ~OrderTable();
    OrderTable(const OrderTable&) = delete;
    OrderTable& operator=(const OrderTable&) = delete;

    // Copies `length` bytes of `params` into the frame's command memory and keeps the entry
    // for `Draw`. An entry past the capacity, or one whose copy the frame memory refuses, is
    // dropped and counted; false then.
    bool AddEntry(OrderTableDrawFunction draw, const void* params, u32 length, const OrderTablePosition* pos, i32 bias,
                  u32 layer, f32 depth);
    u32 ComputeKey(const OrderTablePosition* pos, i32 bias, u32 layer) const;
    // Prepare the next bucket with a depth-range command; the entry added next completes it.
    void AddDepthRange(const OrderTablePosition* pos, i32 bias, u32 layer, f32 depth);
    void AddDepthRangeKey(u32 key, f32 range, f32 depth);
    // Opens entry number count: its list starts with the depth-range command of the bias and
    // takes the caller's commands until CloseEntry. Null, with one more dropped entry, when the
    // table is full.
    Ov::Graphics::CommandContext* AddEntryAt(const f32 pos[4], i32 bias, i32 layer, f32 value);
    Ov::Graphics::CommandContext* AddEntryKeyed(u32 key, f32 bias, f32 value);
    // The open entry's list (entry number count); null when the table is full.
    Ov::Graphics::CommandContext* OpenEntry();
    // The open entry counts from here on.
    void CloseEntry();
    // Sorts this frame's entries and records them into `context`.
    void Draw(Ov::Graphics::CommandContext& context);
    // The frame reset: every bucket's list takes `allocator` and is emptied; count 0.
    void Reset(const std::shared_ptr<Ov::Graphics::CommandContextBuffer>& allocator);

    u32 GetCount() const { return count; }
    // The sort key of entry `index` (0 past the entries in use or open).
    u32 GetEntryKey(u32 index) const;
    u32 GetCapacity() const { return capacity; }
    // Entries dropped since the table was made: over the capacity or refused frame memory.
    u32 GetDroppedCount() const { return droppedCount; }

private:
    Bucket* buckets = nullptr;
    SortItem* sorted = nullptr; // the draw's order, one item per bucket
    u32 count = 0;
    u32 capacity = 0;
    u32 droppedCount = 0;
};

// The sort key: greater first; the layer (0 to 8) in the top nibble as 8 - layer.
u32 MakeOrderTableKey(u32 depthValue, i32 bias, u32 layer);
// The default depth function over `g_orderTableView`.
u32 DefaultOrderTableDepth(const OrderTablePosition& position);

using DrawStageCallback = void (*)(Ov::Graphics::CommandContext& context);

struct DrawStage {
    u8 installed = 0;
    u8 enabled = 1;
    DrawStageCallback preDraw = nullptr;
    DrawStageCallback preDraw2 = nullptr;
    OrderTableDrawFunction draw = nullptr;
    DrawStageCallback postDraw = nullptr;
    void* user = nullptr;
    u32 passMask = 1;
};

inline DrawStage g_drawStages[DrawStageCount];
// The stage the draw pass is visiting; -1 outside it.
inline int g_currentDrawStage = -1;
// Stage 8 selects render state 1 unless this equals 1.
inline int g_drawStage8Mode = 0;

void CreateOrderTables();
void DestroyOrderTables();
OrderTable* GetOrderTable(u32 stage);
// The game draw's reset of every table against the frame's command list.
void ResetOrderTables(Ov::Graphics::CommandContext& frame);
void RunDrawPass(Ov::Graphics::CommandContext& context, u32 passMask);
void SetDrawStage(DrawStage& stage, OrderTableDrawFunction draw, void* user, DrawStageCallback preDraw,
                  DrawStageCallback postDraw, u32 passMask);
// Registers entry `entry` (0-21; others are ignored): its draw function with `argument`, the
// state callbacks around it and the phases it takes part in.
void SetDrawLayerEntry(int entry, OrderTableDrawFunction draw, void* argument, DrawStageCallback stateBefore,
                       DrawStageCallback stateAfter, u32 phaseMask);
// Every record cleared, enabled, pass mask 1: start-up and exit.
void ClearDrawStages();
// The start-up callbacks: the render states of the second pre-draw callbacks, stages 8 and 10.
void SetupDrawStages();

} // namespace Kivo::Graphics
