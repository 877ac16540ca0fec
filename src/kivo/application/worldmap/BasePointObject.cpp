#include "kivo/application/worldmap/BasePointObject.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "kivo/application/texture/MenuDynamicTexture.h"
#include "ov/graphics/CommandContext.h"

namespace Kivo::Application {

namespace {

template <typename T> T Load(const u8* p) {
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

constexpr u32 White = 0xFFFFFFFF;
constexpr u32 LockedGrey = 0xFF404040;

u32 WhiteWithAlpha(int alpha) {
    return static_cast<u32>(alpha) << 24 | 0xFFFFFFu;
}

// A two-corner sprite {s16 u, s16 v, f32 x, y, z} from texel corner (u0, v0) at (x0, y0) to
// (u1, v1) at (x1, y1).
void DrawCornerSprite(Ov::Graphics::CommandContext& context, const i16 rect[4], f32 x0, f32 y0, f32 x1, f32 y1) {
    u8* p = context.AllocateRaw(32);
    if (p == nullptr) return;
    const f32 corners[2][3] = {{x0, y0, 0.0f}, {x1, y1, 0.0f}};
    for (int i = 0; i < 2; ++i) {
        u8* c = p + 16 * i;
        std::memcpy(c, &rect[2 * i], 2);
        std::memcpy(c + 2, &rect[2 * i + 1], 2);
        std::memcpy(c + 4, corners[i], 12);
    }
    context.SetState2A(97);
    context.SetVertexData(p);
    context.Draw(6, 2);
}

// Cell `icon` of an atlas whose cells are w x h texels in a texture W texels wide.
void AtlasRect(i16 out[4], i32 w, i32 h, u32 textureWidth, u32 icon) {
    const i32 W = static_cast<i32>(textureWidth);
    const i32 columns = w == 0 ? 0 : W / w;
    const i32 row = columns == 0 ? 0 : static_cast<i32>(icon) / columns;
    const i32 column = static_cast<i32>(icon) - row * columns;
    out[0] = static_cast<i16>(column * w);
    out[1] = static_cast<i16>(row * h);
    out[2] = static_cast<i16>(column * w + w);
    out[3] = static_cast<i16>(row * h + h);
}

// The cell size drawn on screen: quartered for four-texel-per-unit pictures.
void ScreenCell(const MenuDynamicTexture* t, const i32 cell[2], f32& w, f32& h) {
    const bool quartered = GetSlotKind(t) == 2;
    w = static_cast<f32>(quartered ? cell[0] / 4 : cell[0]);
    h = static_cast<f32>(quartered ? cell[1] / 4 : cell[1]);
}

f32 TexelWidth(const MenuDynamicTexture* t) {
    u32 w = 0, h = 0;
    TextureTexelSize(t, w, h);
    return static_cast<f32>(w);
}

f32 TexelHeight(const MenuDynamicTexture* t) {
    u32 w = 0, h = 0;
    TextureTexelSize(t, w, h);
    return static_cast<f32>(h);
}

void BeginIconDraw(Ov::Graphics::CommandContext& context) {
    static constexpr f32 Zero[4] = {0, 0, 0, 0};
    context.SetStateFlag(128, true);
    context.SetTexture(4, Zero, Zero);
}

} // namespace

i16 PointRecordView::Index() const {
    return Load<i16>(bytes);
}
void PointRecordView::SetIndex(i16 index) const {
    std::memcpy(bytes, &index, 2);
}
u16 PointRecordView::Icon() const {
    return Load<u16>(bytes + 2);
}
f32 PointRecordView::X() const {
    return Load<f32>(bytes + 4);
}
f32 PointRecordView::Z() const {
    return Load<f32>(bytes + 8);
}

bool BasePointObject::HitTest(i16 px, i16 py) const {
    const f32 x = px, y = py;
    return hit[0] <= x && x < hit[0] + hit[2] && hit[1] <= y && y < hit[1] + hit[3];
}

WorldmapBasePointObject::WorldmapBasePointObject(MenuDynamicTexture* nearTexture, MenuDynamicTexture* farTexture,
                                                 MenuDynamicTexture* nearVariant, MenuDynamicTexture* farVariant,
                                                 MenuDynamicTexture* highlightTexture, MenuDynamicTexture* firstMark,
                                                 MenuDynamicTexture* secondMark, u8* recordBytes)
    : BasePointObject(nearTexture, recordBytes), farTexture(farTexture), nearVariant(nearVariant),
      farVariant(farVariant), highlightTexture(highlightTexture), marks{firstMark, secondMark} {
    markAnimated = 1;
    const u32 icon = record.bytes != nullptr ? record.Icon() : 0;
    SpriteCellSize(nearTexture, nearCell[0], nearCell[1]);
    u32 tw = 0, th = 0;
    TextureTexelSize(nearTexture, tw, th);
    AtlasRect(nearRect, nearCell[0], nearCell[1], tw, icon);
    std::copy(nearRect, nearRect + 4, highlightRect);
    SpriteCellSize(farTexture, farCell[0], farCell[1]);
    TextureTexelSize(farTexture, tw, th);
    AtlasRect(farRect, farCell[0], farCell[1], tw, icon);
}

void WorldmapBasePointObject::Setup() {
    u = 0.0f;
    v = static_cast<f32>(nearCell[1] * (record.bytes != nullptr ? record.Icon() : 0));
    world[0] = record.bytes != nullptr ? record.X() : 0.0f;
    world[1] = 0.0f;
    world[2] = record.bytes != nullptr ? record.Z() : 0.0f;
    world[3] = 1.0f;
    state = 1;
}

void WorldmapBasePointObject::PreDraw(Ov::Graphics::CommandContext&) {
    f32 s[2];
    WorldToScreen(s, world);
    screenX = s[0];
    screenY = s[1];
    const f32 left[4] = {world[0] - 0.01f, world[1], world[2], world[3]};
    f32 l[2];
    WorldToScreen(l, left);
    iconScale = s[0] - l[0];
    if (markAnimated != 0) {
        const f32 anchor[4] = {world[0] + 0.2f, 0.0f, world[2] + 0.2f, world[3]};
        WorldToScreen(markAnchor, anchor);
        const f32 anchorLeft[4] = {anchor[0] - 0.01f, anchor[1], anchor[2], anchor[3]};
        WorldToScreen(l, anchorLeft);
        markScale = markAnchor[0] - l[0];
    }
    if (state == 1) palette = 1;
    if (state == 3) palette = 0;
}

void WorldmapBasePointObject::Draw(Ov::Graphics::CommandContext& context) {
    const u8 highlighted = highlight;
    highlight = 0;
    if (state == 0) return;
    BeginIconDraw(context);
    const f32 z = WorldmapZoomRatio();
    const int D = static_cast<int>(std::max(z - 0.5f, 0.0f) * 2.0f * 255.0f);
    const f32 x = screenX, y = screenY, s = iconScale;
    if (D < 255) {
        MenuDynamicTexture* t = palette == 1 ? nearVariant : texture;
        BindWorldmapTexture(context, t, palette);
        context.SetColor(WhiteWithAlpha(255 - D));
        f32 M = 0, N = 0;
        ScreenCell(t, nearCell, M, N);
        hit[0] = x - s * M / 2;
        hit[1] = y - s * N / 2;
        hit[2] = s * M;
        hit[3] = s * N;
        DrawCornerSprite(context, nearRect, x - s * M / 2, y - s * N / 2, x + s * M / 2, y + s * N / 2);
        if (highlighted != 0) {
            BindWorldmapTexture(context, highlightTexture, 2);
            DrawCornerSprite(context, highlightRect, x - s * M / 2, y - s * N / 2, x + s * M / 2, y + s * N / 2);
        }
    }
    if (D == 0) {
        context.SetColor(White);
        if (state != 3) {
            context.SetStateFlag(128, false);
            return;
        }
    } else {
        MenuDynamicTexture* t = palette == 1 ? farVariant : farTexture;
        BindWorldmapTexture(context, t, palette);
        context.SetColor(WhiteWithAlpha(D));
        f32 M = 0, N = 0;
        ScreenCell(t, farCell, M, N);
        hit[0] = x - M / 2;
        hit[1] = y - N / 2;
        hit[2] = M;
        hit[3] = N;
        DrawCornerSprite(context, farRect, x - M / 2, y - N / 2, x + M / 2, y + N / 2);
        context.SetColor(White);
    }
    if (state == 3) {
        const f32 ax = markAnchor[0], ay = markAnchor[1];
        for (int k = 0; k < 2; ++k) {
            if ((k == 0 && D == 255) || (k == 1 && D == 0)) continue;
            MenuDynamicTexture* t = marks[k];
            i32 cell[2] = {};
            SpriteCellSize(t, cell[0], cell[1]);
            f32 cw = 0, ch = 0;
            ScreenCell(t, cell, cw, ch);
            const i16 rect[4] = {static_cast<i16>(cell[0] * markFrame), 0,
                                 static_cast<i16>(cell[0] * markFrame + cell[0]), static_cast<i16>(cell[1])};
            BindWorldmapTexture(context, t, 0);
            const f32 k2 = k == 0 ? markScale : 1.0f;
            context.SetColor(WhiteWithAlpha(k == 0 ? 255 - D : D));
            DrawCornerSprite(context, rect, ax - k2 * cw / 2, ay - k2 * ch, ax + k2 * cw / 2, ay);
        }
    }
    context.SetStateFlag(128, false);
}

void WorldmapBasePointObject::Update() {
    if (markAnimated == 0) return;
    if (++markCounter > 7) {
        markCounter = 0;
        markFrame = static_cast<u8>((markFrame + 1) & 3);
    }
}

MinimapBasePointObject::MinimapBasePointObject(MenuDynamicTexture* icon, MenuDynamicTexture* highlightTexture,
                                               u8* recordBytes, MenuDynamicTexture* stateThreeMark,
                                               MenuDynamicTexture* stateTwoMark)
    : BasePointObject(icon, recordBytes), highlightTexture(highlightTexture), stateThreeMark(stateThreeMark),
      stateTwoMark(stateTwoMark) {
    world[0] = record.X() * 0.005f;
    world[1] = 0.0f;
    world[2] = record.Z() * 0.005f;
    world[3] = 1.0f;
}

void MinimapBasePointObject::PreDraw(Ov::Graphics::CommandContext&) {
    f32 s[2];
    WorldToScreen(s, world);
    screenX = s[0];
    screenY = s[1];
}

void MinimapBasePointObject::Draw(Ov::Graphics::CommandContext& context) {
    const u8 highlighted = highlight;
    highlight = 0;
    if (state == 0) return;
    BeginIconDraw(context);
    BindWorldmapTexture(context, texture, 0);
    const f32 m = WorldmapMinimapScale();
    const f32 tw = TexelWidth(texture) * 0.25f * m, th = TexelHeight(texture) * 0.25f * m;
    const f32 cx = screenX, cy = screenY - 8.0f * m;
    hit[0] = cx - tw / 2;
    hit[1] = cy - th / 2;
    hit[2] = tw;
    hit[3] = th;
    DrawTexturedRect(context, state == 2 ? LockedGrey : White, hit[0], hit[1], tw, th, TexelWidth(texture),
                     TexelHeight(texture));
    if (highlighted != 0 && highlightTexture != nullptr) {
        BindWorldmapTexture(context, highlightTexture, 0);
        DrawTexturedRect(context, White, hit[0], hit[1], tw, th, TexelWidth(highlightTexture),
                         TexelHeight(highlightTexture));
    }
    onScreen = hit[0] <= 480.0f && hit[0] + tw >= 0.0f && hit[1] + th >= 0.0f && hit[1] <= 270.0f ? 1 : 0;
    MenuDynamicTexture* mark = state == 2 ? stateTwoMark : state == 3 ? stateThreeMark : nullptr;
    if (mark != nullptr) {
        BindWorldmapTexture(context, mark, 0);
        const f32 mw = TexelWidth(mark) * 0.25f * m, mh = TexelHeight(mark) * 0.25f * m;
        DrawTexturedRect(context, White, cx - mw / 2, cy - mh / 2, mw, mh, TexelWidth(mark), TexelHeight(mark));
    }
    context.SetStateFlag(128, false);
}

bool MinimapBasePointObject::HitTest(i16 px, i16 py) const {
    const f32 x = hit[0], y = hit[1], w = hit[2], h = hit[3];
    const f32 fx = px, fy = py;
    if (IsHomePoint()) {
        const f32 t = y + 0.05f * w + 0.35f * h;
        return x + 0.3f * w <= fx && fx < x + 0.7f * w && t <= fy && fy < t + 0.3f * h;
    }
    const f32 dx = fx - (x + w / 2), dy = fy - (y + h / 2);
    return std::sqrt(dx * dx + dy * dy) < 0.3f * w;
}

MinimapShadowObject::MinimapShadowObject(MinimapBasePointObject* owner, MenuDynamicTexture* shadow)
    : BasePointObject(shadow, nullptr), owner(owner) {
    std::copy(owner->world, owner->world + 4, world);
}

void MinimapShadowObject::PreDraw(Ov::Graphics::CommandContext&) {
    f32 s[2];
    WorldToScreen(s, world);
    screenX = s[0];
    screenY = s[1];
}

void MinimapShadowObject::Draw(Ov::Graphics::CommandContext& context) {
    if (owner == nullptr || owner->state == 0) return;
    BeginIconDraw(context);
    BindWorldmapTexture(context, texture, 0);
    const f32 m = WorldmapMinimapScale();
    const f32 w = TexelWidth(texture) * 0.25f * m, h = TexelHeight(texture) * 0.25f * m;
    DrawTexturedRect(context, White, screenX - w / 2, screenY - 8.0f * m - h / 2, w, h, TexelWidth(texture),
                     TexelHeight(texture));
    context.SetStateFlag(128, false);
}

void DrawTexturedRect(Ov::Graphics::CommandContext& context, u32 colour, f32 x, f32 y, f32 w, f32 h, f32 textureWidth,
                      f32 textureHeight) {
    u8* p = context.AllocateRaw(40);
    if (p == nullptr) return;
    // Every caller gives the whole texture; this host's back end samples float texture
    // coordinates in 0..1, so its far corner is (1, 1).
    const f32 uw = textureWidth > 0.0f ? 1.0f : 0.0f, vh = textureHeight > 0.0f ? 1.0f : 0.0f;
    const f32 corners[10] = {0.0f, 0.0f, x, y, 0.0f, uw, vh, x + w, y + h, 0.0f};
    std::memcpy(p, corners, sizeof corners);
    context.SetStateFlag(8, true);
    context.SetColor(colour);
    context.SetState2A(98);
    context.SetVertexData(p);
    context.Draw(6, 2);
}

} // namespace Kivo::Application
