#include "qs/QsEffPrimitive.h"

#include <algorithm>
#include <cstring>

#include "kivo/application/draw/DrawMatrixState.h"
#include "kivo/application/draw/DrawNode.h"
#include "kivo/graphics/OrderTable.h"
#include "kivo/platform/GraphicsDevice.h"
#include "ov/graphics/CommandContext.h"
#include "qs/QsEffView.h"

using Kivo::Graphics::OrderTable;
using Ov::Graphics::CommandContext;

namespace {

constexpr f32 Zero4[4] = {0, 0, 0, 0};
constexpr i32 ModeTable[4] = {0, 1, 2, 3};

struct ColouredVertex {
    u32 colour;
    f32 x, y, z;
};
struct TexturedVertex {
    f32 u, v;
    u32 colour;
    f32 x, y, z;
};
static_assert(sizeof(ColouredVertex) == 16 && sizeof(TexturedVertex) == 24);

template <class T> T* Vertices(int n) {
    return n > 0 ? static_cast<T*>(QsEffFrameAlloc(sizeof(T) * static_cast<u64>(n))) : nullptr;
}

void CombineState(CommandContext& l) {
    const u32 mode = g_qsDrawState.colourCombineMode;
    if (mode != 0) {
        l.SetStateFlag(0x80, true);
        l.SetTexture(mode < 4 ? ModeTable[mode] : 0, Zero4, Zero4);
    } else {
        l.SetStateFlag(0x80, false);
    }
}

// Sampler states from a reference's flags: 1 while the bit is clear.
int StateA(const QsEffTextureRef* ref) {
    return ref != nullptr && (ref->flags & 1) != 0 ? 0 : 1;
}
int StateB(const QsEffTextureRef* ref) {
    return ref != nullptr && (ref->flags & 2) != 0 ? 0 : 1;
}

// The host's executor takes the sampler pair as depth test and depth write. An element is
// translucent and sorted by its order table, so it never writes depth: a glow that did erased
// the units drawn after it.
void SetSamplerStates(CommandContext& l, int a, int) {
    l.SetState13(a, 0);
}

// Row-vector transform of a point (w taken as 1).
void Transform(const f32 p[4], const Mat4& m, f32 out[4]) {
    for (int c = 0; c < 4; ++c)
        out[c] = p[0] * m.at(0, c) + p[1] * m.at(1, c) + p[2] * m.at(2, c) + m.at(3, c);
}

void Centroid(int n, const f32 (*positions)[4], f32 out[4]) {
    f32 c[4] = {0, 0, 0, 1.0f};
    for (int i = 0; i < n; ++i)
        for (int k = 0; k < 3; ++k)
            c[k] += positions[i][k];
    for (int k = 0; k < 3; ++k)
        c[k] /= static_cast<f32>(n);
    Transform(c, g_qsDrawState.modelMatrix, out);
    out[3] = 1.0f;
}

i32 PixelLow(f32 a, f32 b, u32 size) {
    i32 v = static_cast<i32>(static_cast<f32>(size) * std::min(a, b)) - 2;
    if (v < 0) v = 0;
    if (v >= static_cast<i32>(size)) v = static_cast<i32>(size) - 1;
    return v;
}
i32 PixelHigh(f32 a, f32 b, u32 size) {
    const i32 t = static_cast<i32>(static_cast<f32>(size) * std::max(a, b));
    i32 v = t < -2 ? 0 : t + 2;
    if (v >= static_cast<i32>(size)) v = static_cast<i32>(size) - 1;
    return v;
}

void PlainQuadTail(CommandContext& l, const void* vertices, int count) {
    l.SetState2A(QsEffVertexTextured);
    l.SetVertexData(vertices);
    l.Draw(4, count);
    l.SetParamA(0, 0);
    l.SetParamB(1, 1);
}

void TexturedQuadHead(CommandContext& l, const QsEffTextureRef* ref, const f32 paramA[2], const f32 paramB[2],
                      const f32* rect) {
    l.SetStateFlag(8, true);
    if (ref->paramData != nullptr) l.SetUniformData(ref->paramData, static_cast<i32>(ref->paramSize));
    QsEffBindTexture(l, ref, StateA(ref), StateB(ref), rect);
    l.SetParamA(paramA[0], paramA[1]);
    l.SetParamB(paramB[0], paramB[1]);
}

void FillQuad(TexturedVertex* v, const f32 corners[4][4], const f32 uvs[4][2], const u32* colours, bool perCorner) {
    for (int i = 0; i < 4; ++i)
        v[i] = {uvs[i][0], uvs[i][1], perCorner ? colours[i] : colours[0], corners[i][0], corners[i][1], corners[i][2]};
}

constexpr u8 GridPatterns[2][18] = {{0, 1, 3, 4, 5, 7, 8, 8, 8, 6, 6, 6, 7, 3, 4, 5, 1, 2},
                                    {1, 4, 2, 5, 8, 4, 7, 7, 7, 1, 1, 1, 4, 0, 3, 6, 4, 7}};

} // namespace

void* QsEffFrameAlloc(u64 size) {
    // The render-state list sits on the frame's command memory.
    return Kivo::Platform::LinearAlloc(g_qsDrawState.renderStateList, size);
}

CommandContext* QsEffOpenEntry(const f32 pos[4]) {
    OrderTable* t = g_qsDrawTarget.orderTable;
    if (t == nullptr) return nullptr;
    return t->AddEntryAt(pos, g_qsDrawState.drawPriority, g_qsDrawState.orderLayer, 0.0f);
}

void QsEffCallRenderState(CommandContext& list) {
    if (Kivo::Application::GetFirstWord(g_qsDrawState.renderStateList) != nullptr)
        Kivo::Application::AddDrawNode(list, g_qsDrawState.renderStateList);
}

void QsEffCallRestore(CommandContext& list) {
    if (Kivo::Application::GetFirstWord(g_qsDrawState.restoreList) != nullptr)
        Kivo::Application::AddDrawNode(list, g_qsDrawState.restoreList);
}

void QsEffDrawPoint(u32 colour, f32 x, f32 y, f32 z) {
    auto* v = Vertices<ColouredVertex>(1);
    if (v == nullptr) return;
    *v = {colour, x, y, z};
    const f32 at[4] = {x, y, z, 1.0f};
    CommandContext* l = QsEffOpenEntry(at);
    if (l == nullptr) return;
    l->SetMatrix(Kivo::Application::g_drawMatrixState.matrixA);
    CombineState(*l);
    l->SetStateFlag(8, false);
    l->SetState2A(QsEffVertexColoured);
    l->SetVertexData(v);
    l->Draw(0, 1);
    QsEffCallRestore(*l);
    g_qsDrawTarget.orderTable->CloseEntry();
}

void QsEffDrawLine(u32 colour0, u32 colour1, f32 x0, f32 y0, f32 z0, f32, f32 x1, f32 y1, f32 z1) {
    auto* v = Vertices<ColouredVertex>(2);
    if (v == nullptr) return;
    v[0] = {colour0, x0, y0, z0};
    v[1] = {colour1, x1, y1, z1};
    const f32 at[4] = {(x0 + x1) * 0.5f, (y0 + y1) * 0.5f, (z0 + z1) * 0.5f, 1.0f};
    CommandContext* l = QsEffOpenEntry(at);
    if (l == nullptr) return;
    CombineState(*l);
    l->SetMatrix(Kivo::Application::g_drawMatrixState.matrixA);
    l->SetStateFlag(8, false);
    l->SetState2A(QsEffVertexColoured);
    l->SetVertexData(v);
    l->Draw(1, 2);
    QsEffCallRestore(*l);
    g_qsDrawTarget.orderTable->CloseEntry();
}

void QsEffBindTexture(CommandContext& l, const QsEffTextureRef* ref, int a, int b, const f32* rect) {
    if (ref == nullptr || !ref->texture) return;
    const QsEffDrawTarget& t = g_qsDrawTarget;
    if (ref->texture != t.colourTarget) {
        SetSamplerStates(l, a, b);
        l.PushTextureSlot(0, ref->texture);
        return;
    }
    // The element samples the screen it is drawn into: a copy of it is sampled instead.
    l.SetState13(0, 0);
    if (rect == nullptr) {
        l.PushBufferPair(t.captureTexture, t.colourTarget);
    } else {
        const i32 x0 = PixelLow(rect[0], rect[4], t.width), y0 = PixelLow(rect[1], rect[5], t.height);
        const i32 x1 = PixelHigh(rect[0], rect[4], t.width), y1 = PixelHigh(rect[1], rect[5], t.height);
        l.SetDraw(t.captureTexture, x0, y0, t.colourTarget, x0, y0, x1 - x0 + 1, y1 - y0 + 1);
    }
    l.PushTextureSlot(0, t.captureTexture);
}

void QsEffCloseEntry(OrderTable* table, bool resetMode) {
    if (table == nullptr) return;
    CommandContext* l = table->OpenEntry();
    if (l == nullptr) return;
    if (resetMode) l->PushInt(0);
    l->SetParamA(0.0f, 0.0f);
    l->SetState1C(0, 1);
    QsEffCallRestore(*l);
    table->CloseEntry();
}

void QsEffRecordQuad(OrderTable* table, const f32 corners[4][4], const f32 uv[4][2], u32 colour,
                     const QsEffTextureRef* ref) {
    CommandContext* l = table != nullptr ? table->OpenEntry() : nullptr;
    if (l == nullptr) return;
    auto* v = Vertices<TexturedVertex>(4);
    if (v == nullptr) return;
    FillQuad(v, corners, uv, &colour, false);
    SetSamplerStates(*l, StateA(ref), StateB(ref));
    l->PushTextureSlot(0, ref != nullptr ? ref->texture.get() : nullptr);
    l->SetUniformData(ref != nullptr ? ref->paramData : nullptr, ref != nullptr ? static_cast<i32>(ref->paramSize) : 0);
    l->SetVertexData(v);
    l->Draw(4, 4);
}

void QsEffDrawTexturedStrip(OrderTable* table, int n, const f32 (*positions)[4], const f32 (*uvs)[2],
                            const u32* colours, const CommandContext* subListA, const QsEffTextureRef* ref,
                            const f32* rect, const CommandContext* subListB) {
    auto* v = Vertices<TexturedVertex>(n);
    if (v == nullptr) return;
    for (int i = 0; i < n; ++i)
        v[i] = {uvs[i][0], uvs[i][1], colours[i], positions[i][0], positions[i][1], positions[i][2]};
    const bool own = table == nullptr;
    CommandContext* l = nullptr;
    if (own) {
        f32 at[4];
        Centroid(n, positions, at);
        l = QsEffOpenEntry(at);
        if (l == nullptr) return;
        QsEffCallRenderState(*l);
        table = g_qsDrawTarget.orderTable;
    } else {
        l = table->OpenEntry();
        if (l == nullptr) return;
    }
    if (subListA != nullptr && subListA->GetFirst() != nullptr) Kivo::Application::AddDrawNode(*l, *subListA);
    if (subListB != nullptr && subListB->GetFirst() != nullptr) Kivo::Application::AddDrawNode(*l, *subListB);
    if (ref != nullptr) {
        if (ref->paramData != nullptr) l->SetUniformData(ref->paramData, static_cast<i32>(ref->paramSize));
        QsEffBindTexture(*l, ref, StateA(ref), StateB(ref), rect);
    }
    l->SetVertexData(v);
    l->Draw(4, n);
    // A second list selects a special drawing mode; the close puts mode 0 back.
    if (own) QsEffCloseEntry(table, subListB != nullptr);
}

void QsEffDrawColoredStrip(OrderTable* table, int n, const f32 (*positions)[4], const u32* colours,
                           const CommandContext* subList) {
    auto* v = Vertices<ColouredVertex>(n);
    if (v == nullptr) return;
    for (int i = 0; i < n; ++i)
        v[i] = {colours[i], positions[i][0], positions[i][1], positions[i][2]};
    const bool own = table == nullptr;
    CommandContext* l = nullptr;
    if (own) {
        f32 at[4];
        Centroid(n, positions, at);
        l = QsEffOpenEntry(at);
        if (l == nullptr) return;
        QsEffCallRenderState(*l);
    } else {
        l = table->OpenEntry();
        if (l == nullptr) return;
    }
    if (subList != nullptr && subList->GetFirst() != nullptr) Kivo::Application::AddDrawNode(*l, *subList);
    l->SetVertexData(v);
    l->Draw(4, n);
    if (own) {
        QsEffCallRestore(*l);
        g_qsDrawTarget.orderTable->CloseEntry();
    }
}

void QsEffDrawQuad(OrderTable* table, const f32 corners[4][4], const f32 uvs[4][2], const u32* colour,
                   const QsEffTextureRef* ref, const f32 paramA[2], const f32 paramB[2], const f32* rect, u8 flags) {
    CommandContext* l = table != nullptr ? table->OpenEntry() : nullptr;
    if (l == nullptr) return;
    l->SetMatrix(g_qsDrawState.modelMatrix.m);
    l->SetStateFlag(0x100, false);
    auto* v = Vertices<TexturedVertex>(4);
    if (v == nullptr) return;
    FillQuad(v, corners, uvs, colour, false);
    CombineState(*l);
    if (ref != nullptr) {
        TexturedQuadHead(*l, ref, paramA, paramB, rect);
        PlainQuadTail(*l, v, 4);
        return;
    }
    l->SetStateFlag(8, false);
    if ((*colour >> 24) >= 0x81 && (flags & 1) != 0) {
        // Screen distortion: the quad samples a copy of the screen under it. It is drawn into the
        // distortion layer, which takes the scene's depth (so nearer things stay unbent) and is
        // laid over the screen at the end.
        const QsEffDrawTarget& t = g_qsDrawTarget;
        l->BeginDistortion();
        l->PushInt(11);
        l->PushBufferPair(t.captureTexture, t.colourTarget);
        l->SetStateFlag(8, true);
        l->SetStateFlag(0x80, false);
        l->SetStateFlag(0x3000, true);
        l->SetState13(0, 0);
        l->PushTextureSlot(0, t.captureTexture);
        PlainQuadTail(*l, v, 4);
        l->SetStateFlag(0x3000, false);
        l->PushInt(0);
        l->EndDistortion();
        return;
    }
    PlainQuadTail(*l, v, 4);
}

void QsEffDrawGradientQuad(OrderTable* table, const f32 corners[4][4], const f32 uvs[4][2], const u32 colours[4],
                           const QsEffTextureRef* ref, const f32 paramA[2], const f32 paramB[2], const f32* rect) {
    CommandContext* l = table != nullptr ? table->OpenEntry() : nullptr;
    if (l == nullptr) return;
    l->SetMatrix(g_qsDrawState.modelMatrix.m);
    l->SetStateFlag(0x100, false);
    auto* v = Vertices<TexturedVertex>(4);
    if (v == nullptr) return;
    FillQuad(v, corners, uvs, colours, true);
    CombineState(*l);
    if (ref != nullptr)
        TexturedQuadHead(*l, ref, paramA, paramB, rect);
    else
        l->SetStateFlag(8, false);
    PlainQuadTail(*l, v, 4);
}

void QsEffDrawGrid(OrderTable* table, const f32 positions[9][4], const f32 uvs[9][2], const u32 colours[9],
                   const QsEffTextureRef* ref, const f32 paramA[2], const f32 paramB[2], const f32* rect, int pattern,
                   u8 flags) {
    CommandContext* l = table != nullptr ? table->OpenEntry() : nullptr;
    if (l == nullptr) return;
    l->SetMatrix(g_qsDrawState.modelMatrix.m);
    l->SetStateFlag(0x100, false);
    auto* v = Vertices<TexturedVertex>(18);
    if (v == nullptr) return;
    const u8* order = GridPatterns[pattern == 1 ? 1 : 0];
    for (int j = 0; j < 18; ++j) {
        const int k = order[j];
        v[j] = {uvs[k][0], uvs[k][1], colours[k], positions[k][0], positions[k][1], positions[k][2]};
    }
    CombineState(*l);
    if (ref != nullptr)
        TexturedQuadHead(*l, ref, paramA, paramB, rect);
    else
        l->SetStateFlag(8, false);
    if ((flags & 1) != 0) {
        l->PushInt(11);
        l->SetStateFlag(0x4000, true);
        PlainQuadTail(*l, v, 18);
        l->SetStateFlag(0x4000, false);
        l->PushInt(0);
        return;
    }
    PlainQuadTail(*l, v, 18);
}
