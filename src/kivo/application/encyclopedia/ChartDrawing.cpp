// What the story chart puts on screen: link routes with their bend and junction markers, the
// node icons with their new marks, and the highlighted cursor node on top.
#include <algorithm>

#include "kivo/application/encyclopedia/ChartCommon.h"
#include "kivo/application/encyclopedia/HRCommon.h"
#include "kivo/application/encyclopedia/MasterControl.h"
#include "kivo/application/menu/MenuPaneLookup.h"
#include "kivo/application/texture/MenuDynamicTexture.h"
#include "kivo/application/worldmap/WorldmapObject.h"
#include "kivo/framework/MenuSprite.h"
#include "ov/graphics/CommandContext.h"

namespace Kivo::Application::HadrelReport {

namespace {

constexpr f32 NoStage[4] = {};
constexpr int LinkTexture = 23, NewMarkTexture = 24;
// Routes and markers outside this window are left out.
constexpr f32 CullLeft = -32.0f, CullTop = -32.0f, CullRight = 512.0f, CullBottom = 302.0f;
constexpr f32 LineThickness = 32.0f, StubInset = 5.5f;
// The chart's layers 1 (links), 2 (markers), 5 (nodes) and 7 (the cursor node): the menu lens
// hands z to clip space as it is, so the layers are kept in eighths.
constexpr f32 Layer(int n) {
    return static_cast<f32>(n) / 8.0f;
}

struct Marker {
    u32 mask;
    i32 orientation;
    f32 u;
};
// Connection bits: 1 up, 2 right, 4 down, 8 left. Ends and straight pass-throughs have none.
constexpr Marker Markers[] = {{3, 2, 384.0f},  {6, 1, 384.0f},  {7, 1, 256.0f},  {9, 3, 384.0f}, {11, 2, 256.0f},
                              {12, 0, 384.0f}, {13, 3, 256.0f}, {14, 0, 256.0f}, {15, 0, 128.0f}};

bool RouteKind(u16 kind) {
    return kind == ChartKind::Entry || kind == ChartKind::Junction || kind == ChartKind::TravelPoint ||
           kind == ChartKind::RegionHead;
}

bool BindTexture(Ov::Graphics::CommandContext& c, const MenuDynamicTexture* t) {
    if (t == nullptr || t->GetHeight() == 0) return false;
    BindWorldmapTexture(c, t, 0);
    return true;
}

// The last segment toward a hidden node: opaque at its start, clear at the target.
void DrawStub(Ov::Graphics::CommandContext& c, ChartPoint from, ChartPoint to) {
    const bool horizontal = from.y == to.y;
    const f32 h = LineThickness / 2.0f;
    f32 pos[4][2];
    if (horizontal) {
        pos[0][0] = pos[1][0] = from.x, pos[2][0] = pos[3][0] = to.x;
        pos[0][1] = pos[2][1] = from.y - h, pos[1][1] = pos[3][1] = from.y + h;
    } else {
        pos[0][1] = pos[1][1] = from.y, pos[2][1] = pos[3][1] = to.y;
        pos[0][0] = pos[2][0] = from.x - h, pos[1][0] = pos[3][0] = from.x + h;
    }
    // The line cell: u across the thickness, v along the length.
    const i16 uv[4][2] = {{0, 0}, {128, 0}, {0, 128}, {128, 128}};
    const u32 colour[4] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0x00FFFFFFu, 0x00FFFFFFu};
    HRCommon::DrawColouredStrip(c, pos, uv, colour, Layer(1));
}

f32 Toward(f32 from, f32 to, f32 by) {
    return to > from ? from + by : to < from ? from - by : from;
}

} // namespace

bool ChartCommon::LinkDrawn(u32 node, u16 link) const {
    const i32 t = LinkTarget(link);
    if (t < 0 || node >= nodeCount) return false;
    // A link that needs both ends shown waits until both are.
    return (link & ChartLink::BothShown) == 0 || (states[node].visibility == 2 && states[t].visibility == 2);
}

bool ChartCommon::JunctionMarker(u32 mask, i32& orientation, f32& u) {
    for (const Marker& m : Markers)
        if (m.mask == mask) {
            orientation = m.orientation;
            u = m.u;
            return true;
        }
    return false;
}

int ChartCommon::CollectJunctions() {
    junctionCount = 0;
    const auto add = [this](f32 x, f32 y) {
        if (!(x > CullLeft && x < CullRight && y > CullTop && y < CullBottom)) return;
        for (int k = 0; k < junctionCount; ++k)
            if (junctions[k].x == x && junctions[k].y == y) return;
        // A full array stops collecting.
        if (junctionCount >= MaxJunctions) return;
        junctions[junctionCount++] = {x, y, 0};
    };
    for (u32 i = 0; i < nodeCount; ++i) {
        if (states[i].visibility == 0) continue;
        const u16 kind = KindOf(i);
        if (kind == ChartKind::Junction) add(states[i].screenX, states[i].screenY);
        if (!RouteKind(kind)) continue;
        for (int k = 0; k < 8; ++k) {
            const u16 link = LinkOf(i, k);
            if (LinkTarget(link) < 0) continue;
            ChartPoint route[4];
            const int n = GetLinkRoute(states[i], link, route);
            for (int p = 1; p + 1 < n; ++p)
                add(route[p].x, route[p].y);
        }
    }
    return junctionCount;
}

template <class Visit> void ChartCommon::ForEachDrawnRoute(Visit&& visit) const {
    for (u32 i = 0; i < nodeCount; ++i) {
        if (states[i].visibility == 0 || !RouteKind(KindOf(i))) continue;
        for (int k = 0; k < 8; ++k) {
            const u16 link = LinkOf(i, k);
            if (!LinkDrawn(i, link)) continue;
            ChartPoint route[4];
            const int n = GetLinkRoute(states[i], link, route);
            if (n >= 2) visit(link, route, n);
        }
    }
}

void ChartCommon::MarkJunctions() {
    ForEachDrawnRoute([this](u16, const ChartPoint* route, int n) {
        for (int s = 0; s + 1 < n; ++s) {
            const ChartPoint a = route[s], b = route[s + 1];
            for (int j = 0; j < junctionCount; ++j) {
                Junction& p = junctions[j];
                if (a.x == b.x && p.x == a.x && p.y >= std::min(a.y, b.y) && p.y <= std::max(a.y, b.y)) {
                    if (std::min(a.y, b.y) < p.y) p.mask |= 1;
                    if (std::max(a.y, b.y) > p.y) p.mask |= 4;
                } else if (a.y == b.y && p.y == a.y && p.x >= std::min(a.x, b.x) && p.x <= std::max(a.x, b.x)) {
                    if (std::min(a.x, b.x) < p.x) p.mask |= 8;
                    if (std::max(a.x, b.x) > p.x) p.mask |= 2;
                }
            }
        }
    });
}

void ChartCommon::DrawJunctions(Ov::Graphics::CommandContext& c) const {
    if (!BindTexture(c, textureSlots[LinkTexture])) return;
    c.SetTexture(4, NoStage, NoStage);
    for (int j = 0; j < junctionCount; ++j) {
        i32 orientation = 0;
        f32 u = 0.0f;
        if (!JunctionMarker(junctions[j].mask, orientation, u)) continue;
        c.AddQuad(orientation, junctions[j].x - 16.0f, junctions[j].y - 16.0f, Layer(2), 32.0f, 32.0f, u, 0.0f, 128.0f,
                  128.0f);
    }
}

void ChartCommon::DrawLinks(Ov::Graphics::CommandContext& c) const {
    if (!BindTexture(c, textureSlots[LinkTexture])) return;
    c.SetTexture(4, NoStage, NoStage);
    ForEachDrawnRoute([this, &c](u16 link, const ChartPoint* route, int n) {
        const bool hidden = states[LinkTarget(link)].visibility == 0;
        for (int s = 0; s + 1 < n; ++s) {
            const ChartPoint a = route[s], b = route[s + 1];
            if (hidden && s + 2 == n) {
                ChartPoint from = a;
                if (a.y == b.y)
                    from.x = Toward(a.x, b.x, StubInset);
                else if (n >= 3)
                    from.y = Toward(a.y, b.y, StubInset);
                DrawStub(c, from, b);
                break;
            }
            if (a.y == b.y)
                c.AddQuad(1, std::min(a.x, b.x), a.y - 16.0f, Layer(1), std::abs(b.x - a.x), LineThickness, 0.0f, 0.0f,
                          128.0f, 128.0f);
            else
                c.AddQuad(0, a.x - 16.0f, std::min(a.y, b.y), Layer(1), LineThickness, std::abs(b.y - a.y), 0.0f, 0.0f,
                          128.0f, 128.0f);
        }
    });
}

bool ChartMenu::DrawNode(Ov::Graphics::CommandContext& c, u32 node, f32 z, bool highlight, const f32* newMark,
                         f32 multiplier) {
    if (node >= model.nodeCount) return false;
    ChartNodeState& state = model.states[node];
    state.onScreen = 0;
    const u8* entry = model.EntryRecord(model.EntryOf(node));
    if (state.visibility != 2 || !model.SelectableNode(node) || entry == nullptr) return false;
    const HRCommon* shared = HRCommon::Get();
    const f32 s = state.scale * multiplier;
    const f32 size = state.iconSize * s;
    const f32 left = state.screenX - size / 2.0f, top = state.screenY - size / 2.0f;
    bool drawn = false;
    if (shared != nullptr && top <= 270.0f && state.screenX + size / 2.0f >= 0.0f && left <= 480.0f) {
        const int icon = entry[1];
        if (icon < 200)
            shared->DrawIconCell(c, icon, highlight, (entry[0] & 0xF) != 0, left, top, z, s);
        else
            shared->DrawPortraitCell(c, icon - 200, highlight, left, top, z, s);
        drawn = true;
        const MenuDynamicTexture* mark = model.textureSlots[NewMarkTexture];
        if (newMark != nullptr && !HRCommon::IsEntryRead(model.EntryOf(node)) && BindTexture(c, mark)) {
            c.SetTexture(4, NoStage, NoStage);
            const f32 w = static_cast<f32>(mark->GetWidth()) * 0.25f * s,
                      h = static_cast<f32>(mark->GetHeight()) * 0.25f * s;
            const f32 cx = left + state.iconSize * s / 2.0f + newMark[0] * 0.25f * s, cy = top + newMark[1] * 0.25f * s;
            c.AddQuad(0, cx - w / 2.0f, cy - h / 2.0f, z, w, h, 0.0f, 0.0f, static_cast<f32>(mark->GetWidth()),
                      static_cast<f32>(mark->GetHeight()));
        }
    }
    // The square grown by one more size on every side: what the same-lane search counts as on screen.
    if (left - size <= 480.0f && state.screenX + size / 2.0f + size >= 0.0f && top - size <= 270.0f &&
        state.screenY + size / 2.0f + size >= 0.0f)
        state.onScreen = 1;
    return drawn;
}

void ChartMenu::Draw(Ov::Graphics::CommandContext& c) {
    c.PushStateMask(0xFFFFFFFFu);
    if (travelDone != 0) {
        // The travel is carried out: only white.
        c.SetStateFlag(4, false);
        c.SetStateFlag(2, false);
        Framework::MenuSpriteContext sprite;
        Framework::DrawColorRect(sprite, c, 0, 0, 480, 270, Framework::SpriteColorsOf(0xFFFFFFFFu));
        c.PopStateMask();
        return;
    }
    c.SetStateFlag(4 | 2 | 32 | 8, true);
    c.SetColor(0xFFFFFFFFu);
    c.SetTexture(4, NoStage, NoStage);
    model.CollectJunctions();
    model.MarkJunctions();
    model.DrawJunctions(c);
    model.DrawLinks(c);
    const i32 cursor = model.cursor;
    const f32* mark = newMarkOffsets;
    for (u32 i = 0; i < model.nodeCount; ++i) {
        if (static_cast<i32>(i) == cursor) continue;
        const u8* entry = model.EntryRecord(model.EntryOf(i));
        (void)DrawNode(c, i, Layer(5), false, entry != nullptr && (entry[0] & 0xF) == 0 ? mark : mark + 2, 1.0f);
    }
    if (cursor >= 0 && fadeValue == 0) {
        const u8* entry = model.EntryRecord(model.EntryOf(static_cast<u32>(cursor)));
        (void)DrawNode(c, static_cast<u32>(cursor), Layer(7), true,
                       entry != nullptr && (entry[0] & 0xF) == 0 ? mark : mark + 2, 1.0f);
    }
    DrawTitlePicture();
    // The travel question fading in: its fade and the point's box show, the point on top.
    if (confirmation != nullptr) {
        SetShown(confirmation->fadePart, fadeValue > 0);
        if (fadeValue > 0) confirmation->fadePart->SetAlpha(static_cast<u8>(std::min(fadeValue, 255)));
        SetShown(confirmation->iconBox, fadeValue > 0);
    }
    if (fadeValue > 0 && cursor >= 0) DrawTravelNode(c);
    c.PopStateMask();
    c.SetColor(0xFFFFFFFFu);
}

void ChartMenu::DrawTravelNode(Ov::Graphics::CommandContext& c) {
    if (model.cursor < 0) return;
    c.PushStateMask(0xFFFFFFFFu);
    c.SetStateFlag(4 | 2 | 32 | 8, true);
    c.SetColor(0xFFFFFFFFu);
    c.SetTexture(4, NoStage, NoStage);
    (void)DrawNode(c, static_cast<u32>(model.cursor), Layer(7), false, nullptr, travelIconScale);
    c.PopStateMask();
}

} // namespace Kivo::Application::HadrelReport
