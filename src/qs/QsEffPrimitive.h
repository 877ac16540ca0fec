#pragma once
// The primitive builders every element type records through: the caller's geometry is copied
// into the frame's vertex memory and becomes commands of an entry of the pass's order table,
// in the order and with the payloads the draw back-end runs.
#include "common/Types.h"
#include "qs/QsEffResource.h"

namespace Ov::Graphics {
class CommandContext;
}
namespace Kivo::Graphics {
class OrderTable;
}

// Vertex format words: {colour, x, y, z} and {u, v, colour, x, y, z}.
constexpr i32 QsEffVertexColoured = 0x24;
constexpr i32 QsEffVertexTextured = 0x26;

// Per-frame bytes for vertices; null when the frame's memory is spent.
void* QsEffFrameAlloc(u64 size);

void QsEffDrawPoint(u32 colour, f32 x, f32 y, f32 z);
void QsEffDrawLine(u32 colour0, u32 colour1, f32 x0, f32 y0, f32 z0, f32 w0, f32 x1, f32 y1, f32 z1);
// `rect`: a minimum (u, v) at [0] and a maximum (u, v) at [4]; may be null.
void QsEffBindTexture(Ov::Graphics::CommandContext& list, const QsEffTextureRef* ref, int stateA, int stateB,
                      const f32* rect);
void QsEffCloseEntry(Kivo::Graphics::OrderTable* table, bool resetMode);
// Records into the table's open entry; neither opens nor closes it.
void QsEffRecordQuad(Kivo::Graphics::OrderTable* table, const f32 corners[4][4], const f32 uv[4][2], u32 colour,
                     const QsEffTextureRef* ref);
// A null table: the strip opens, calls the render-state list in and closes an entry of its own.
void QsEffDrawTexturedStrip(Kivo::Graphics::OrderTable* table, int n, const f32 (*positions)[4], const f32 (*uvs)[2],
                            const u32* colours, const Ov::Graphics::CommandContext* subListA,
                            const QsEffTextureRef* ref, const f32* rect, const Ov::Graphics::CommandContext* subListB);
void QsEffDrawColoredStrip(Kivo::Graphics::OrderTable* table, int n, const f32 (*positions)[4], const u32* colours,
                           const Ov::Graphics::CommandContext* subList);
// The quads and the grid record into the caller's open entry.
void QsEffDrawQuad(Kivo::Graphics::OrderTable* table, const f32 corners[4][4], const f32 uvs[4][2], const u32* colour,
                   const QsEffTextureRef* ref, const f32 paramA[2], const f32 paramB[2], const f32* rect, u8 flags);
void QsEffDrawGradientQuad(Kivo::Graphics::OrderTable* table, const f32 corners[4][4], const f32 uvs[4][2],
                           const u32 colours[4], const QsEffTextureRef* ref, const f32 paramA[2], const f32 paramB[2],
                           const f32* rect);
void QsEffDrawGrid(Kivo::Graphics::OrderTable* table, const f32 positions[9][4], const f32 uvs[9][2],
                   const u32 colours[9], const QsEffTextureRef* ref, const f32 paramA[2], const f32 paramB[2],
                   const f32* rect, int pattern, u8 flags);

// Opens an entry of the pass's order table at `pos` with the draw state's priority and layer;
// null when there is no table or it is full.
Ov::Graphics::CommandContext* QsEffOpenEntry(const f32 pos[4]);
// The sub-list calls of the draw state's two lists, recorded only for a list that is not empty.
void QsEffCallRenderState(Ov::Graphics::CommandContext& list);
void QsEffCallRestore(Ov::Graphics::CommandContext& list);
