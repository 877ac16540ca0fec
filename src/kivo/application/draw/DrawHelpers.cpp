#include "kivo/application/draw/DrawHelpers.h"

#include <cmath>
#include <cstring>
#include <utility>

#include "kivo/application/data/GameDataTable.h"
#include "kivo/platform/GraphicsDeviceFrame.h"
#include "ov/graphics/CommandContext.h"

namespace Kivo::Application {

namespace {

void PutColor(u8* out, const u8 rgba[4], f32 rgbScale, f32 alphaScale) {
    const f32 c[4] = {rgba[0] / 255.0f * rgbScale, rgba[1] / 255.0f * rgbScale, rgba[2] / 255.0f * rgbScale,
                      rgba[3] / 255.0f * alphaScale};
    std::memcpy(out, c, sizeof(c));
}

struct Part {
    i16 x, y;
    u16 width, height, u, v;
};

// False when the queue is full: the caller leaves its descriptor unmarked, so a later call asks
// again. While queuing is suspended, requests are dropped as the table intends.
bool CanQueue(Kivo::Platform::TextureTable& t) {
    if (t.suspended != 0) return true;
    if (t.refusedCount == 0 && t.requestCount < Kivo::Platform::TextureTable::RequestCapacity) return true;
    ++t.refusedCount;
    return false;
}

void QueueRequest(Kivo::Platform::TextureTable& t, u16 code, u16 value) {
    if (t.suspended != 0) return;
    t.requests[t.requestCount] = {0, code, value};
    ++t.requestCount;
}

} // namespace

bool BuildLightColors(const Kivo::Platform::LightTable& table, u32 lightIndex, u8 payload[96]) {
    if (table.rows == nullptr || lightIndex >= table.rowCount) return false;
    const Kivo::Platform::LightRow& row = table.rows[lightIndex];
    std::memset(payload, 0, 96);
    PutColor(payload + 0, row.ambient, row.intensity1, row.intensity1);
    PutColor(payload + 16, row.ambient, row.intensity2, row.intensity2);
    std::memcpy(payload + 32, &row.value, 4);
    PutColor(payload + 48, row.diffuse, row.scale, 1.0f);
    PutColor(payload + 64, row.specular, row.scale, 1.0f);
    return true;
}

void RecordLightColors(const Kivo::Platform::LightTable& table, Ov::Graphics::CommandContext& context, bool enabled,
                       u32 lightIndex) {
    if (!enabled) return;
    u8 payload[96];
    if (!BuildLightColors(table, lightIndex, payload)) return;
    context.PushDraw32(payload);
}

u32 DrawSpriteFrame(const Sprite& sprite, Ov::Graphics::CommandContext& context, f32 xOffset, f32 yOffset, f32 x,
                    f32 y, f32 scale, f32 texelScale) {
    const u8* data = sprite.frameData;
    const u64 size = sprite.frameDataSize;
    if (data == nullptr || (sprite.flags & Sprite::Visible) == 0 || size < 12) return 0;
    const u8 divisor = data[4];
    if (divisor == 0) return 0;
    // Frame offsets start four bytes into the offset table; all offsets count from byte 0.
    const u64 table = loadLE32(data + 8);
    const u64 slot = table + 4 + 4ull * sprite.currentFrame;
    if (slot + 4 > size) return 0;
    const u64 frame = loadLE32(data + slot);
    if (frame + 6 > size) return 0;
    const u32 parts = data[frame + 1];
    if (parts == 0 || frame + 6 + 12ull * parts > size) return 0;

    auto* vertices = reinterpret_cast<SpriteVertex*>(context.AllocateRaw(32ull * parts));
    if (vertices == nullptr) return 0;
    const f32 k = scale / static_cast<f32>(divisor);
    const f32 baseX = sprite.x * scale + x;
    const f32 baseY = sprite.y * scale + y;
    const bool mirrorX = (sprite.flags & Sprite::MirrorX) != 0;
    const bool mirrorY = (sprite.flags & Sprite::MirrorY) != 0;
    for (u32 i = 0; i < parts; ++i) {
        const u8* p = data + frame + 6 + 12ull * i;
        const Part part{static_cast<i16>(loadLE16(p)),     static_cast<i16>(loadLE16(p + 2)), loadLE16(p + 4),
                        loadLE16(p + 6),                    loadLE16(p + 8),                   loadLE16(p + 10)};
        f32 x0 = baseX + k * part.x;
        f32 x1 = baseX + k * (part.x + part.width);
        f32 y0 = baseY + k * part.y;
        f32 y1 = baseY + k * (part.y + part.height);
        const f32 u0f = std::trunc(part.u * texelScale + xOffset);
        const f32 v0f = std::trunc(part.v * texelScale + yOffset);
        i16 u0 = static_cast<i16>(u0f);
        i16 u1 = static_cast<i16>(u0f + part.width * texelScale);
        i16 v0 = static_cast<i16>(v0f);
        i16 v1 = static_cast<i16>(v0f + part.height * texelScale);
        if (mirrorX) {
            x0 = baseX + k * -(part.x + part.width);
            x1 = baseX + k * -part.x;
            std::swap(u0, u1);
        }
        if (mirrorY) {
            y0 = baseY + k * -(part.y + part.height);
            y1 = baseY + k * -part.y;
            std::swap(v0, v1);
        }
        const SpriteVertex pair[2] = {{u0, v0, x0, y0, 0.0f}, {u1, v1, x1, y1, 0.0f}};
        std::memcpy(reinterpret_cast<u8*>(vertices) + 32ull * i, pair, sizeof(pair));
    }
    static constexpr f32 zero[4] = {};
    context.SetState13(0, 0);
    context.SetTexture(4, zero, zero);
    context.SetState2A(97);
    context.SetVertexData(vertices);
    context.Draw(6, static_cast<i32>(2 * parts));
    context.SetState13(1, 1);
    return parts;
}

void SetTextureTableFlag(u32 entry, u32 mask, Kivo::Platform::TextureTable* table) {
    Kivo::Platform::TextureTable& t = table != nullptr ? *table : Kivo::Platform::g_textureTable;
    if (entry >= Kivo::Platform::TextureTable::EntryCount) return;
    Kivo::Platform::TextureDescriptor& d = t.entries[entry];
    if ((d.flags & mask) != 0 || (d.flagsByte & 2) != 0) return;
    if (!CanQueue(t)) return;
    d.flags |= mask;
    d.flagsByte |= 2;
    QueueRequest(t, TextureRequestLoad, static_cast<u16>(entry));
}

void BindTextureTable(Ov::Graphics::CommandContext& context, u32 index, bool force,
                      Kivo::Platform::TextureTable* table) {
    Kivo::Platform::TextureTable& t = table != nullptr ? *table : Kivo::Platform::g_textureTable;
    if (index >= Kivo::Platform::TextureTable::IndexCount) return;
    const u32 entry = t.entryOfIndex[index];
    // Entries past the table have no descriptor to mark or bind.
    if (entry >= Kivo::Platform::TextureTable::EntryCount) return;
    Kivo::Platform::TextureDescriptor& d = t.entries[entry];
    if (force) {
        SetTextureTableFlag(entry, 1, &t);
    } else if ((d.flags & 1) != 0 && (d.flagsByte & 2) == 0 && CanQueue(t)) {
        d.flags &= ~1u;
        d.flagsByte |= 2;
        QueueRequest(t, TextureRequestLoad, static_cast<u16>(entry));
    }
    if ((d.flagsByte & 4) == 0 && CanQueue(t)) {
        QueueRequest(t, TextureRequestBind, d.request);
        d.flagsByte |= 4;
    }
    context.PushTextureSlot(d.slot, d.texture);
}

} // namespace Kivo::Application
