#include "kivo/platform/BgAnimations.h"

#include <algorithm>
#include <cstring>

#include "ks/util/LittleEndian.h"
#include "ov/graphics/GraphicsManager.h"
#include "ov/graphics/Texture.h"
#include "ov/graphics/TextureFactory.h"

namespace Kivo::Platform {

namespace {

using ks::util::loadLE16;
using ks::util::loadLE32;

void PutF32(u8* p, f32 v) {
    std::memcpy(p, &v, 4);
}

// Six vertices (36 bytes: position, normal, colour, texture coordinates) of a rectangle given
// in pixels of a `w` x `h` texture, in that texture's clip space, sampling `uv` (x, y, w, h in
// 0..1).
void WriteQuad(u8* out, f32 x, f32 y, f32 rw, f32 rh, f32 w, f32 h, const f32 uv[4]) {
    const f32 x0 = x * 2.0f / w - 1.0f, x1 = (x + rw) * 2.0f / w - 1.0f;
    const f32 y0 = 1.0f - y * 2.0f / h, y1 = 1.0f - (y + rh) * 2.0f / h;
    const f32 corners[4][4] = {{x0, y0, uv[0], uv[1]},
                               {x1, y0, uv[0] + uv[2], uv[1]},
                               {x0, y1, uv[0], uv[1] + uv[3]},
                               {x1, y1, uv[0] + uv[2], uv[1] + uv[3]}};
    static constexpr int Order[6] = {0, 1, 2, 1, 3, 2};
    for (int i = 0; i < 6; ++i) {
        u8* v = out + 36 * i;
        std::memset(v, 0, 36);
        const f32* c = corners[Order[i]];
        PutF32(v, c[0]);
        PutF32(v + 4, c[1]);
        const u32 white = 0xFFFFFFFFu;
        std::memcpy(v + 24, &white, 4);
        PutF32(v + 28, c[2]);
        PutF32(v + 32, c[3]);
    }
}

} // namespace

u32 BgLerpColour(u32 a, u32 b, f32 t) {
    t = std::clamp(t, 0.0f, 1.0f);
    u32 out = 0;
    for (int i = 0; i < 4; ++i) {
        const f32 x = static_cast<f32>((a >> (8 * i)) & 0xFF), y = static_cast<f32>((b >> (8 * i)) & 0xFF);
        out |= static_cast<u32>(x + (y - x) * t + 0.5f) << (8 * i);
    }
    return out;
}

// ---- Animated parts ----

u16 BgTexAnime::Id() const {
    return partRecord != nullptr ? loadLE16(partRecord) : 0;
}
u16 BgTexAnime::Delay() const {
    return loadLE16(partRecord + 8);
}
u16 BgTexAnime::RepeatCount() const {
    return loadLE16(partRecord + 10);
}
u16 BgTexAnime::FramesPerStep() const {
    return loadLE16(partRecord + 12);
}
u16 BgTexAnime::TileCount() const {
    return partRecord != nullptr ? loadLE16(partRecord + 14) : 0;
}
u16 BgTexAnime::FirstFrame() const {
    return TileCount() != 0 ? loadLE16(partRecord + loadLE16(partRecord + 16) + 2) : 0;
}
u16 BgTexAnime::LastFrame() const {
    return TileCount() != 0 ? loadLE16(partRecord + loadLE16(partRecord + 16) + 4) : 0;
}

void BgTexAnime::Init(BgResourceProxy* owner, const u8* sheetRecordIn, u64 sheetSize, const u8* partRecordIn,
                      std::shared_ptr<Ov::Graphics::Texture> partTextureIn, const f32 colourIn[4],
                      std::shared_ptr<Ov::Graphics::Texture> setB, std::shared_ptr<Ov::Graphics::Texture> setC,
                      std::shared_ptr<Ov::Graphics::Texture> setD, std::shared_ptr<Ov::Graphics::Texture> setD2) {
    if (initialised) return;
    initialised = true;
    proxy = owner;
    sheetRecord = sheetRecordIn;
    partRecord = partRecordIn;
    frame = FirstFrame();
    if (sheetRecord != nullptr && sheetSize >= 4 && std::memcmp(sheetRecord, "btx", 3) == 0) {
        if (Ov::Graphics::GraphicsManager* g = Ov::Graphics::GraphicsManager::GetInstance()) {
            sheet = g->GetTextureFromBtx(sheetRecord, sheetSize, Ov::Graphics::BtxDescription{});
            Ov::Graphics::BtxDescription work;
            work.renderTarget = 1;
            work.writable = 1;
            sheetWork = g->GetTextureFromBtx(sheetRecord, sheetSize, work);
        }
    }
    partTexture = std::move(partTextureIn);
    if (colourIn != nullptr) std::memcpy(colour, colourIn, sizeof colour);
    maskTexture = std::move(setB);
    secondTexture = std::move(setC);
    secondSheet = std::move(setD);
    secondSheetWork = std::move(setD2);
    // Parts of event 0 build their tiles before their first draw.
    if (Id() == 0) dirty = true;
}

void BgTexAnime::Step() {
    if (step != nullptr) (this->*step)();
}

void BgTexAnime::Trigger(bool reverse) {
    counter = 0;
    repeats = 0;
    frame = reverse ? LastFrame() : FirstFrame();
    step = reverse ? &BgTexAnime::BackwardWait : &BgTexAnime::ForwardWait;
    dirty = true;
}

void BgTexAnime::ForwardWait() {
    if (++counter < Delay()) return;
    counter = 0;
    step = &BgTexAnime::ForwardStep;
}

void BgTexAnime::BackwardWait() {
    if (++counter < Delay()) return;
    counter = 0;
    step = &BgTexAnime::BackwardStep;
}

void BgTexAnime::ForwardStep() {
    if (++counter < FramesPerStep()) return;
    counter = 0;
    dirty = true;
    if (frame < LastFrame()) {
        ++frame;
        return;
    }
    frame = LastFrame();
    if (RepeatCount() != 0 && ++repeats >= RepeatCount()) {
        step = nullptr; // stops on its last frame
        return;
    }
    frame = FirstFrame();
}

void BgTexAnime::BackwardStep() {
    if (++counter < FramesPerStep()) return;
    counter = 0;
    dirty = true;
    if (frame > FirstFrame()) {
        --frame;
        return;
    }
    frame = FirstFrame();
    if (RepeatCount() != 0 && ++repeats >= RepeatCount()) {
        step = nullptr; // stops on its first frame
        return;
    }
    frame = LastFrame();
}

int BgTexAnime::GetPartState() const {
    const bool forward = step == &BgTexAnime::ForwardStep;
    const bool backward = step == &BgTexAnime::BackwardStep;
    if (Id() == 0 && (forward || backward)) return 4;
    if (forward) return 0;
    if (backward) return 1;
    if (step != nullptr) return 2;
    return 3;
}

void BgTexAnime::RebuildTiles(u32 partWidth, u32 partHeight, u32 sheetWidth, u32 sheetHeight) {
    const u32 tiles = TileCount();
    tileRects.clear();
    sheetQuads.assign(u64{tiles} * QuadSize, 0);
    targetQuads.assign(u64{tiles} * QuadSize, 0);
    if (tiles == 0) return;
    const u8* list = partRecord + loadLE16(partRecord + 16);
    const u16 firstSheet = loadLE16(list + 2);
    const u32 n = partWidth / TileWidth, m = sheetWidth / TileWidth;
    const f32 pw = static_cast<f32>(std::max(partWidth, 1u)), ph = static_cast<f32>(std::max(partHeight, 1u));
    const f32 sw = static_cast<f32>(std::max(sheetWidth, 1u)), sh = static_cast<f32>(std::max(sheetHeight, 1u));
    for (u32 i = 0; i < tiles; ++i) {
        const u32 t = loadLE16(list + 8 * i);
        const i32 s = frame + (static_cast<i32>(loadLE16(list + 8 * i + 2)) - firstSheet);
        const u32 su = static_cast<u32>(std::max(s, 0));
        TileRect r;
        r.targetX = static_cast<f32>(n == 0 ? t * TileWidth : (t % n) * TileWidth);
        r.targetY = static_cast<f32>(n == 0 ? 0 : (t / n) * TileHeight);
        r.sheetX = static_cast<f32>(m == 0 ? su * TileWidth : (su % m) * TileWidth);
        r.sheetY = static_cast<f32>(m == 0 ? 0 : (su / m) * TileHeight);
        r.width = static_cast<f32>(TileWidth);
        r.height = static_cast<f32>(TileHeight);
        tileRects.push_back(r);
        const f32 uv[4] = {r.sheetX / sw, r.sheetY / sh, r.width / sw, r.height / sh};
        WriteQuad(sheetQuads.data() + u64{i} * QuadSize, r.sheetX, r.sheetY, r.width, r.height, sw, sh, uv);
        WriteQuad(targetQuads.data() + u64{i} * QuadSize, r.targetX, r.targetY, r.width, r.height, pw, ph, uv);
    }
}

int GetPartsState(const std::vector<std::unique_ptr<BgTexAnime>>& parts, int id) {
    int result = 3;
    for (const auto& p : parts) {
        if (p == nullptr || p->Id() != id) continue;
        const int s = p->GetPartState();
        if (s == 2 || s == 4) return s;
        if (s == 0 || (s == 1 && result == 3)) result = s;
    }
    return result;
}

// ---- Colour animations ----

u32 BgColorMimeAnime::Stop(u32 vertex, int k) const {
    const u32 perVertex = loadLE32(stops + 8) + 1;
    const u32 at = loadLE32(stops + 12);
    return loadLE32(stops + at + 4 * (u64{vertex} * perVertex + static_cast<u32>(k)));
}

u32 BgColorMimeAnime::Output(u32 vertex) const {
    return loadLE32(stops + loadLE32(stops + 20) + 4 * u64{vertex});
}

void BgColorMimeAnime::SetUp(u8* stopsIn, u8* vertices, u32 count, u32 strideIn, f32 weightIn) {
    stops = stopsIn;
    target = vertices;
    vertexCount = count;
    stride = strideIn;
    weight = weightIn;
    u8* out = stops + loadLE32(stops + 20);
    for (u32 v = 0; v < vertexCount; ++v)
        ks::util::storeLE32(out + 4 * u64{v}, BgLerpColour(Stop(v, 0), Stop(v, 1), weight));
    active = true;
}

void BgColorMimeAnime::Reset(f32 weightIn) {
    weight = weightIn;
    stopA = 0;
    stopB = 1;
    frame = 0;
    cursor = 0;
    // Half the duration's frames carry ranges (the frame counter moves by two).
    const u32 ranges = static_cast<u32>(std::max(duration / 2, 1));
    perFrame = std::max((vertexCount + ranges - 1) / ranges, 1u);
    active = true;
}

void BgColorMimeAnime::Update() {
    if (!active || stops == nullptr) return;
    const int f = frame;
    frame = f + 1;
    u8* out = stops + loadLE32(stops + 20);
    if (f < duration) {
        const u32 end = f + 1 == duration ? vertexCount : std::min(vertexCount, static_cast<u32>(f + 1) * perFrame);
        for (u32 v = cursor; v < end; ++v)
            ks::util::storeLE32(out + 4 * u64{v}, BgLerpColour(Stop(v, stopA), Stop(v, stopB), weight));
        cursor = std::max(cursor, end);
        ++frame;
        return;
    }
    for (u32 v = 0; v < vertexCount; ++v) {
        u8* colour = target + u64{v} * stride + 24;
        const u32 o = loadLE32(out + 4 * u64{v});
        const u32 c = loadLE32(colour);
        ks::util::storeLE32(colour, (o & 0x00FFFFFFu) | (c & o & 0xFF000000u));
    }
    active = false;
}

} // namespace Kivo::Platform
