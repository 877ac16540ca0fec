#include "kivo/application/encyclopedia/ChartCommon.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <new>

#include "kivo/application/data/GameVariable.h"
#include "kivo/application/encyclopedia/HRCommon.h"
#include "nn/diag/Log.h"

namespace Kivo::Application::HadrelReport {

namespace {

u16 Le16(const u8* p) {
    return static_cast<u16>(p[0] | p[1] << 8);
}

f32 LeF32(const u8* p) {
    f32 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

constexpr f32 Pi = 3.14159265f;

ChartMemory g_chartMemory;

bool StrictlyInside(f32 px, f32 py, f32 left, f32 top, f32 w, f32 h) {
    return left < px && px < left + w && top < py && py < top + h;
}

} // namespace

ChartMemory& GetChartMemory() {
    return g_chartMemory;
}

bool IsTimeTravelEnabled() {
    return GetVariable(GameFlagWorkStore(), 1174) != 0;
}

void ChartCommon::InitTextureSlots() {
    HRCommon* shared = HRCommon::Get();
    for (int i = 0; i < 25; ++i)
        textureSlots[i] = shared != nullptr && i < HRCommon::HolderCount ? &shared->holders[i] : nullptr;
}

void ChartCommon::Reset(int page) {
    pageIndex = static_cast<u32>(page);
    viewX = viewY = 0.0f;
    cursor = previousCursor = -1;
    currentRegion = -1;
}

void ChartCommon::Release(int) {
    delete[] states;
    states = nullptr;
    if ((pageFlags & 2) != 0) delete[] regions;
    // The node array is never owned here: it lies in the data file.
    pageFlags = 0;
    header = nullptr;
    regions = nullptr;
    nodes = nullptr;
}

bool ChartCommon::AllocateStates(u32 count) {
    if (count == 0) return true;
    states = new (std::nothrow) ChartNodeState[count];
    return states != nullptr;
}

u16 ChartCommon::EntryOf(u32 i) const {
    if (i >= nodeCount) return NoEntry;
    const u16 e = Le16(nodes + NodeBytes * i + 4);
    // An entry past the entry table is no entry.
    return e != NoEntry && e < entries.RowCount() ? e : NoEntry;
}

u16 ChartCommon::KindOf(u32 i) const {
    return i < nodeCount ? Le16(nodes + NodeBytes * i + 6) : ChartKind::Junction;
}

i32 ChartCommon::RegionOf(u32 i) const {
    if (i >= nodeCount) return -1;
    const i32 r = static_cast<i16>(Le16(nodes + NodeBytes * i + 8));
    return r >= 0 && static_cast<u32>(r) < regionCount ? r : -1;
}

u16 ChartCommon::LinkOf(u32 i, int k) const {
    return i < nodeCount && k >= 0 && k < 8 ? Le16(nodes + NodeBytes * i + 32 + 2 * static_cast<u32>(k)) : NoTarget;
}

i32 ChartCommon::LinkTarget(u16 link) const {
    if ((link & ChartLink::None) != 0) return -1;
    const u32 t = link & ChartLink::TargetMask;
    return t < nodeCount ? static_cast<i32>(t) : -1;
}

i32 ChartCommon::DirectionTarget(u32 i, int direction) const {
    if (i >= nodeCount || direction < 0 || direction > 3) return -1;
    const u16 w = Le16(nodes + NodeBytes * i + 48 + 2 * static_cast<u32>(direction));
    if (w == NoTarget) return -1;
    const u32 t = w & 0x0FFFu;
    return t < nodeCount ? static_cast<i32>(t) : -1;
}

const u8* ChartCommon::EntryRecord(u16 entry) const {
    return entry != NoEntry ? entries.Row(entry, EntryBytes) : nullptr;
}

void ChartCommon::PlaceCursor(i32 node) {
    cursor = node;
    currentRegion = RegionOf(static_cast<u32>(node));
    cursorX = states[node].x;
    cursorY = states[node].y;
}

void ChartCommon::Setup(int part) {
    const HRCommon* shared = HRCommon::Get();
    if (shared != nullptr) {
        // Character icons come from sheet holder 0, the others from holder 9.
        characterIconSize = shared->cellSizesF[0] > 0.0f ? shared->cellSizesF[0] : 1.0f;
        otherIconSize = shared->cellSizesF[1] > 0.0f ? shared->cellSizesF[1] : 1.0f;
    }
    if (shared == nullptr || part != 31 || shared->chartBlockOffset == 0 || shared->mainData == nullptr ||
        shared->chartBlockOffset >= shared->mainSize) {
        Setup(nullptr, 0, HRTable{});
        return;
    }
    Setup(shared->mainData + shared->chartBlockOffset, shared->mainSize - shared->chartBlockOffset, shared->tables[18]);
}

void ChartCommon::Setup(const u8* block, u64 size, const HRTable& entryTable) {
    Release(pageIndex);
    pageFlags = 2;
    entries = entryTable;
    cursor = -1;
    u32 n = 0, r = 0;
    if (block != nullptr && size >= HeaderBytes) {
        n = Le16(block + 4);
        r = Le16(block + 6);
        if (HeaderBytes + static_cast<u64>(RegionBytes) * r + static_cast<u64>(NodeBytes) * n > size) {
            nn::diag::LogVerbose(0,
                                 "kivo: encyclopedia: the chart block of 700/0 word 0x84 (%u nodes, %u regions) does "
                                 "not fit its %llu bytes",
                                 n, r, static_cast<unsigned long long>(size));
            n = r = 0;
        }
    }
    if (n > static_cast<u32>(MaxNodes)) {
        nn::diag::LogVerbose(0, "kivo: encyclopedia: the chart has %u nodes; the first %d are read", n, MaxNodes);
        n = MaxNodes;
    }
    header = n + r > 0 ? block : nullptr;
    nodes = header != nullptr ? block + HeaderBytes + RegionBytes * r : nullptr;
    regionCount = r;
    nodeCount = 0;
    if (!AllocateStates(n)) n = 0;
    nodeCount = n;

    // One pass in index order: a shown node reveals the junctions it links to.
    f32 best = -FLT_MAX;
    for (u32 i = 0; i < n; ++i) {
        const u8* node = nodes + NodeBytes * i;
        ChartNodeState& s = states[i];
        s.x = LeF32(node + 12);
        s.y = LeF32(node + 16);
        const u16 e = EntryOf(i);
        if (const u8* entry = EntryRecord(e); entry != nullptr && entry[2] != 0) {
            s.visibility = 2;
            if (KindOf(i) == ChartKind::TravelPoint && travelEnabled == 0) {
                s.visibility = 1;
            } else if (s.x > best && (entry[2] & 2) != 0) {
                best = s.x;
                cursor = static_cast<i32>(i);
            }
            s.iconSize = (entry[1] < 200 ? characterIconSize : otherIconSize) - 2.0f;
        }
        if (s.visibility == 2)
            for (int k = 0; k < 8; ++k) {
                const i32 t = LinkTarget(LinkOf(i, k));
                if (t >= 0 && Le16(nodes + NodeBytes * static_cast<u32>(t) + 4) == NoEntry) states[t].visibility = 2;
            }
    }
    cursorRegion = cursor >= 0 ? RegionOf(static_cast<u32>(cursor)) : 0;
    cursorXCopy = cursor >= 0 ? states[cursor].x : FLT_MAX;
    SortTravelPoints(cursorRegion, cursor);

    if (r > 0) regions = new (std::nothrow) ChartRegion[r];
    if (regions == nullptr) regionCount = r = 0;
    for (u32 k = 0; k < r; ++k) {
        const u8* record = block + HeaderBytes + RegionBytes * k;
        ChartRegion& g = regions[k];
        std::memcpy(&g.label, record, 4);
        std::memcpy(&g.head, record + 20, 4);
        std::memcpy(g.copied, record + 24, 4);
        if (g.head < 0 || static_cast<u32>(g.head) >= n) g.head = -1;
        g.minX = g.minY = FLT_MAX;
        g.maxX = g.maxY = -FLT_MAX;
        g.visible = 0;
    }
    for (u32 i = 0; i < n; ++i) {
        if (KindOf(i) == ChartKind::Junction) continue;
        const i32 region = RegionOf(i);
        if (region < 0) continue;
        ChartRegion& g = regions[region];
        g.minX = std::min(g.minX, states[i].x);
        g.maxX = std::max(g.maxX, states[i].x);
        g.minY = std::min(g.minY, states[i].y);
        g.maxY = std::max(g.maxY, states[i].y);
        if (states[i].visibility != 0) g.visible = 1;
        if (KindOf(i) == ChartKind::RegionHead) g.head = static_cast<i32>(i);
    }
    bounds[0] = bounds[2] = FLT_MAX;
    bounds[1] = bounds[3] = -FLT_MAX;
    for (u32 k = 0; k < r; ++k) {
        ChartRegion& g = regions[k];
        if (g.visible == 0) {
            g.label = -1;
            continue;
        }
        bounds[0] = std::min(bounds[0], g.minX);
        bounds[1] = std::max(bounds[1], g.maxX);
        bounds[2] = std::min(bounds[2], g.minY);
        bounds[3] = std::max(bounds[3], g.maxY);
    }

    // The chart memory: what was shown at the last visit decides whether its view still holds.
    u8 pattern[ChartMemory::PatternBytes] = {};
    for (u32 i = 0; i < n; ++i)
        pattern[i] = states[i].visibility != 0 && Selectable(KindOf(i)) ? 2 : 0;
    ChartMemory& memory = GetChartMemory();
    if (std::memcmp(pattern, memory.pattern, sizeof pattern) != 0 || memory.nodeCount != n) {
        std::memcpy(memory.pattern, pattern, sizeof pattern);
        memory.nodeCount = n;
        memory.zoom = 0.5f;
        memory.cursor = -1;
        memory.viewX = memory.viewY = 0.0f;
    } else if (memory.cursor >= 0 && static_cast<u32>(memory.cursor) < n) {
        PlaceCursor(memory.cursor);
    }
    nn::diag::LogVerbose(0, "kivo: encyclopedia: the chart holds %u nodes in %u regions (cursor node %d)", n, r,
                         cursor);
}

void ChartCommon::SortTravelPoints(i32 region, i32 cursorNode) {
    int count = 0;
    for (TravelPoint& t : travelPoints)
        t = TravelPoint{};
    for (u32 i = 0; i < nodeCount; ++i) {
        if (KindOf(i) != ChartKind::TravelPoint || RegionOf(i) != region) continue;
        if (count == MaxTravelPoints) {
            nn::diag::LogVerbose(0, "kivo: encyclopedia: region %d has more than %d travel points; node %u is left out",
                                 region, MaxTravelPoints, i);
            break;
        }
        travelPoints[count++] = {states[i].x, static_cast<i32>(i)};
    }
    // The empty slots sort too: they hold x 0 like the data's unused entries.
    std::stable_sort(std::begin(travelPoints), std::end(travelPoints),
                     [](const TravelPoint& a, const TravelPoint& b) { return a.x < b.x; });
    cursorTravelPosition = -1;
    for (int k = 0; k < MaxTravelPoints; ++k)
        if (cursorNode >= 0 && travelPoints[k].node == cursorNode) cursorTravelPosition = k;
}

void ChartCommon::UpdateLayout(bool pop, bool pick, f32 px, f32 py) {
    for (u32 i = 0; i < nodeCount; ++i) {
        states[i].screenX = zoom * (states[i].x + viewX) + CentreX;
        states[i].screenY = zoom * (states[i].y + viewY) + CentreY;
    }
    bool found = false;
    i32 region = -1;
    if (cursor >= 0 && static_cast<u32>(cursor) < nodeCount) {
        const ChartNodeState& c = states[cursor];
        if (!(KindOf(static_cast<u32>(cursor)) == ChartKind::TravelPoint && travelEnabled == 0)) {
            const f32 side = 48.0f * c.scale / zoom;
            const bool inside = StrictlyInside(px, py, c.x - side / 2.0f, c.y - side / 2.0f, side, side);
            const bool selectable = SelectableNode(static_cast<u32>(cursor));
            if (selectable && inside) {
                found = true;
                region = RegionOf(static_cast<u32>(cursor));
            } else if (!inside) {
                cursor = previousCursor = -1;
            }
        }
    }
    for (u32 i = 0; i < nodeCount; ++i) {
        ChartNodeState& s = states[i];
        if (pick && !found && static_cast<i32>(i) != previousCursor && s.visibility == 2 && SelectableNode(i)) {
            const f32 side = 48.0f * s.scale / zoom;
            if (StrictlyInside(px, py, s.x - side / 2.0f, s.y - side / 2.0f, side, side)) {
                cursor = static_cast<i32>(i);
                previousCursor = -1;
                found = true;
                region = RegionOf(i);
            }
        }
        if (pop && static_cast<i32>(i) == cursor) {
            const i32 counter = s.pop >= 896 ? 1024 : s.pop + 128;
            s.pop = static_cast<i16>(counter);
            s.scale = zoom + (1.0f - zoom) * std::sin(static_cast<f32>(counter) / 1024.0f * Pi / 2.0f);
        } else {
            s.pop = 0;
            s.scale += (zoom - s.scale) * 0.25f;
            if (std::abs(zoom - s.scale) < 0.01f) s.scale = zoom;
        }
    }
    if (region != -1) {
        currentRegion = region;
        return;
    }
    const f32 sx = zoom * (px + viewX) + CentreX, sy = zoom * (py + viewY) + CentreY;
    i32 picked = -1;
    for (u32 k = 0; k < regionCount; ++k) {
        if (regions[k].visible == 0) continue;
        const ChartRect b = GetRegionBox(static_cast<int>(k));
        if (!StrictlyInside(sx, sy, b.x, b.y, b.w, b.h)) continue;
        if (static_cast<i32>(k) == currentRegion) {
            picked = currentRegion;
            break;
        }
        picked = static_cast<i32>(k);
    }
    currentRegion = picked;
}

ChartRect ChartCommon::GetRegionBox(int region) const {
    if (region < 0 || static_cast<u32>(region) >= regionCount) return {};
    const ChartRegion& g = regions[region];
    const f32 m = characterIconSize + 54.0f;
    return {(g.minX + viewX) * zoom + CentreX - m / 2.0f, (g.minY + viewY) * zoom + CentreY - m / 2.0f,
            m + (g.maxX - g.minX) * zoom, m + (g.maxY - g.minY) * zoom};
}

f32 ChartCommon::DirectionalDistance(int direction, const f32 box[4], f32 cx, f32 cy, f32 x, f32 y) {
    const f32 dx = x - cx, dy = y - cy;
    if (std::isnan(dx) || std::isnan(dy)) return FLT_MAX;
    i32 angle = static_cast<i32>(std::atan2(dx, -dy) * 651.8986f) - direction * 1024;
    while (angle > 2048)
        angle -= 4096;
    while (angle < -2048)
        angle += 4096;
    if (std::abs(angle) > 767) return FLT_MAX;
    if (!(box[0] < x && x < box[1] && box[2] < y && y < box[3])) return FLT_MAX;
    return std::sqrt(dx * dx + dy * dy);
}

bool ChartCommon::MoveCursor(int direction, f32 cx, f32 cy, f32 atZoom) {
    if (direction < 0 || direction > 3 || nodeCount == 0) return false;
    if (cursor >= 0) {
        const i32 t = DirectionTarget(static_cast<u32>(cursor), direction);
        if (t >= 0 && states[t].visibility == 2) {
            PlaceCursor(t);
            return true;
        }
    }
    i32 winner = -1;
    // The same lane: a node drawn last frame in the current region, within 8 units across.
    if (cursor >= 0) {
        const ChartNodeState& c = states[cursor];
        const bool horizontal = direction == 1 || direction == 3;
        const f32 sign = direction == 1 || direction == 2 ? 1.0f : -1.0f;
        f32 nearest = FLT_MAX;
        for (u32 i = 0; i < nodeCount; ++i) {
            if (static_cast<i32>(i) == cursor || states[i].onScreen == 0 || RegionOf(i) != currentRegion) continue;
            const f32 across = horizontal ? states[i].y - c.y : states[i].x - c.x;
            const f32 along = (horizontal ? states[i].x - c.x : states[i].y - c.y) * sign;
            if (std::abs(across) > 8.0f || along <= 0.0f) continue;
            if (along < nearest) {
                nearest = along;
                winner = static_cast<i32>(i);
            }
        }
    }
    // A cone of about 67 degrees each side, first in a band within reach, then anywhere.
    for (int pass = 0; pass < 2 && winner < 0; ++pass) {
        f32 box[4] = {-FLT_MAX, FLT_MAX, -FLT_MAX, FLT_MAX};
        if (pass == 0) {
            const f32 half = 128.0f / atZoom;
            switch (direction) {
            case 0:
                box[0] = cx - half, box[1] = cx + half, box[3] = cy;
                break;
            case 2:
                box[0] = cx - half, box[1] = cx + half, box[2] = cy;
                break;
            case 1:
                box[0] = cx, box[2] = cy - half, box[3] = cy + half;
                break;
            default:
                box[1] = cx, box[2] = cy - half, box[3] = cy + half;
                break;
            }
        }
        const f32 limit = pass == 0 ? 350.0f / atZoom : FLT_MAX;
        f32 nearest = limit;
        for (u32 i = 0; i < nodeCount; ++i) {
            if (static_cast<i32>(i) == cursor || states[i].visibility != 2 || !SelectableNode(i)) continue;
            const f32 d = DirectionalDistance(direction, box, cx, cy, states[i].x, states[i].y);
            if (d < nearest) {
                nearest = d;
                winner = static_cast<i32>(i);
            }
        }
    }
    if (winner >= 0) PlaceCursor(winner);
    return false;
}

i32 ChartCommon::StepRegion(int direction, bool wrap) {
    if (currentRegion == -1 || regionCount < 2) return -1;
    const i32 r = static_cast<i32>(regionCount);
    if (direction >= 0) {
        for (i32 k = 1; k < r; ++k)
            if (JumpToRegion(currentRegion + k, wrap)) return cursor;
        return -1;
    }
    // Backwards from a node that is not the head, the first step is the current region's head.
    const bool onHead = cursor >= 0 && KindOf(static_cast<u32>(cursor)) == ChartKind::RegionHead;
    const i32 base = onHead ? currentRegion : currentRegion + 1;
    for (i32 k = 1; k < r; ++k)
        if (JumpToRegion(base - k, wrap)) return cursor;
    return -1;
}

bool ChartCommon::JumpToRegion(int region, bool wrap) {
    const i32 r = static_cast<i32>(regionCount);
    if (region >= r) {
        if (!wrap) return false;
        region = 0;
    } else if (region < 0) {
        if (!wrap) return false;
        region = r - 1;
    }
    if (r == 0 || regions[region].visible == 0 || regions[region].head < 0) return false;
    PlaceCursor(regions[region].head);
    return true;
}

namespace {

// The route between two points: straight when they share an axis, else one or two bends.
int Route(ChartPoint s, ChartPoint t, u16 link, ChartPoint out[4]) {
    if (s.x == t.x && s.y == t.y) return 0;
    out[0] = s;
    if (s.x == t.x || s.y == t.y) {
        out[1] = t;
        return 2;
    }
    const bool horizontal = (link & ChartLink::HorizontalFirst) != 0;
    if ((link & ChartLink::TwoBends) == 0) {
        out[1] = horizontal ? ChartPoint{t.x, s.y} : ChartPoint{s.x, t.y};
        out[2] = t;
        return 3;
    }
    if (horizontal) {
        const f32 m = (s.x + t.x) / 2.0f;
        out[1] = {m, s.y};
        out[2] = {m, t.y};
    } else {
        const f32 m = (s.y + t.y) / 2.0f;
        out[1] = {s.x, m};
        out[2] = {t.x, m};
    }
    out[3] = t;
    return 4;
}

} // namespace

int ChartCommon::GetLinkRoute(const ChartNodeState& source, u16 link, ChartPoint out[4]) const {
    const i32 target = LinkTarget(link);
    if (target < 0) return 0;
    const ChartPoint s{source.screenX, source.screenY}, t{states[target].screenX, states[target].screenY};
    if ((s.x < -32.0f && t.x < -32.0f) || (s.y < -32.0f && t.y < -32.0f) || (s.x >= 512.0f && t.x >= 512.0f) ||
        (s.y >= 302.0f && t.y >= 302.0f))
        return 0;
    return Route(s, t, link, out);
}

bool ChartCommon::BuildLinkPath(i32 oldNode, bool) {
    if (oldNode < 0 || cursor < 0 || static_cast<u32>(oldNode) >= nodeCount) return false;
    i32 owner = -1, target = -1;
    u16 link = 0;
    for (int k = 0; k < 8 && owner < 0; ++k)
        if (LinkTarget(LinkOf(static_cast<u32>(oldNode), k)) == cursor) {
            owner = oldNode, target = cursor, link = LinkOf(static_cast<u32>(oldNode), k);
            glideReverse = 0;
        }
    for (int k = 0; k < 8 && owner < 0; ++k)
        if (LinkTarget(LinkOf(static_cast<u32>(cursor), k)) == oldNode) {
            owner = cursor, target = oldNode, link = LinkOf(static_cast<u32>(cursor), k);
            glideReverse = 1;
        }
    if (owner < 0) return false;
    glideCount = Route({states[owner].x, states[owner].y}, {states[target].x, states[target].y}, link, glide);
    glideProgress = 0.0f;
    return true;
}

bool ChartCommon::SetStraightPath(f32 x0, f32 y0, f32 x1, f32 y1) {
    glide[0] = {x0, y0};
    glide[1] = {x1, y1};
    glideCount = 2;
    glideProgress = 0.0f;
    glideReverse = 0;
    return true;
}

bool ChartCommon::StepGlide(f32& x, f32& y, f32 seconds) {
    if (glideProgress >= 1.0f) return false;
    glideProgress += 1.0f / (seconds * 60.0f);
    // Twelve steps of 1/12 may add up to just below 1.
    if (glideProgress > 0.9999f) glideProgress = 1.0f;
    f32 t = 0.5f - 0.5f * std::cos(glideProgress * Pi);
    if (glideReverse != 0) t = 1.0f - t;
    if (glideCount < 2) {
        if (glideCount == 1) x = glide[0].x, y = glide[0].y;
        return false;
    }
    f32 total = 0.0f;
    for (int k = 1; k < glideCount; ++k)
        total += std::hypot(glide[k].x - glide[k - 1].x, glide[k].y - glide[k - 1].y);
    f32 remaining = t * total;
    x = glide[glideCount - 1].x, y = glide[glideCount - 1].y;
    for (int k = 1; k < glideCount; ++k) {
        const f32 length = std::hypot(glide[k].x - glide[k - 1].x, glide[k].y - glide[k - 1].y);
        if (remaining <= length) {
            const f32 f = length > 0.0f ? remaining / length : 0.0f;
            x = glide[k - 1].x + (glide[k].x - glide[k - 1].x) * f;
            y = glide[k - 1].y + (glide[k].y - glide[k - 1].y) * f;
            break;
        }
        remaining -= length;
    }
    return true;
}

} // namespace Kivo::Application::HadrelReport
