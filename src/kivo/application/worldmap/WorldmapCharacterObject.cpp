#include "kivo/application/worldmap/WorldmapCharacterObject.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "kivo/application/menu/MenuBlockFlags.h"
#include "kivo/application/worldmap/BasePointObject.h"
#include "kivo/application/worldmap/WorldmapCursor.h"
#include "kivo/application/worldmap/WorldmapObjectLayer.h"
#include "kivo/application/worldmap/WorldmapObjectManager.h"
#include "kivo/application/worldmap/WorldmapRouteObject.h"
#include "kivo/framework/SoundEffects.h"
#include "nn/diag/Log.h"
#include "ov/graphics/CommandContext.h"

namespace Kivo::Application {

namespace {

constexpr f32 Pi = 3.14159265f;
constexpr u8 SectorRows[16] = {0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7, 0};
constexpr f32 Zero4[4] = {0, 0, 0, 0};

// Sprite row of a direction on the ground: clockwise from up (-z) in 16 sectors onto 8 rows.
u8 FacingOf(f32 x, f32 z) {
    f32 a = std::atan2(x, -z);
    if (a < 0.0f) a += 2.0f * Pi;
    const int s = std::clamp(static_cast<int>(std::trunc(a / (Pi / 8.0f))), 0, 15);
    return SectorRows[s];
}

RouteObjectLayer* Routes() {
    return g_worldmapObjectManager != nullptr ? g_worldmapObjectManager->CurrentRouteLayer() : nullptr;
}

WorldmapSelectArrowObject* Arrows() {
    return g_worldmapObjectManager != nullptr ? g_worldmapObjectManager->arrows : nullptr;
}

// Direction-code digit of a minimap route onto the arrow slot (0 up, 1 down, 2 left, 3 right).
int SlotOfDigit(int digit) {
    if (digit == 1 || digit == 2) return 0;
    if (digit == 3 || digit == 4) return 2;
    if (digit == 5 || digit == 6) return 1;
    if (digit == 7 || digit == 8) return 3;
    return -1;
}

} // namespace

bool WorldmapBasePointPosition(u32 index, f32 out[4]) {
    out[0] = out[1] = out[2] = out[3] = 0.0f;
    const WorldmapObjectManager* m = g_worldmapObjectManager;
    BasePointObjectLayer* points = m != nullptr ? m->CurrentBasePointLayer() : nullptr;
    const BasePointObject* p = points != nullptr ? points->PointAt(index) : nullptr;
    if (p == nullptr) return false;
    std::copy(p->world, p->world + 4, out);
    return true;
}

WorldmapCharacterObject::WorldmapCharacterObject(MenuDynamicTexture* texture) : WorldmapSpriteObject(texture) {
    for (WorldmapPathRecord& p : paths) {
        p.total = -1;
        p.steps = 0;
        p.valid = 1;
    }
}

void WorldmapCharacterObject::Setup() {
    u = 0.0f;
    facing = 4;
    flags = 0;
    speed = 0.02f;
    currentBasePoint = 25;
    (void)WorldmapBasePointPosition(25, world);
}

void WorldmapCharacterObject::PreDraw(Ov::Graphics::CommandContext& context) {
    WorldmapSpriteObject::PreDraw(context);
    i32 w = 0, h = 0;
    SpriteCellSize(GetTexture(), w, h);
    drawX -= static_cast<f32>(w / 8);
    drawY -= static_cast<f32>(h / 4 - 4);
    u = static_cast<f32>(w * frame);
    v = static_cast<f32>(h * facing);
}

void WorldmapCharacterObject::Draw(Ov::Graphics::CommandContext& context) {
    context.SetStateFlag(128, true);
    context.SetTexture(4, Zero4, Zero4);
    context.SetState1F(2);
    context.SetColor(0xFFFFFFFF);
    WorldmapSpriteObject::Draw(context);
    context.SetStateFlag(128, false);
    context.SetState1F(1);
}

WorldmapRouteObject* WorldmapCharacterObject::CurrentRoute() const {
    RouteObjectLayer* routes = Routes();
    if (routes == nullptr || currentPath == nullptr || currentStep >= WorldmapPathRecord::MaxSteps) return nullptr;
    const i32 r = currentPath->route[currentStep];
    return r >= 0 ? static_cast<WorldmapRouteObject*>(routes->GetObject(static_cast<u32>(r))) : nullptr;
}

void WorldmapCharacterObject::Update() {
    flags &= static_cast<u8>(~Updated);
    if (currentPath == nullptr || (flags & Travelling) == 0 || (flags & (AtBranch | StepReached)) != 0) return;
    const f32 step = WorldmapZoomRatio() != 0.0f ? 0.03f : speed;
    WorldmapRouteObject* route = CurrentRoute();
    if (route == nullptr) return;
    travelled += step;
    if (travelled >= route->length) {
        travelled = 0.0f;
        currentBasePoint = static_cast<u32>(currentPath->point[currentStep]);
        ++currentStep;
        if (PathsDivergeHere()) {
            ComputeBranchArrows();
            flags |= AtBranch | Updated;
        }
        flags |= StepReached;
        if (currentStep == currentPath->steps) {
            --currentStep;
            if ((flags & FastTravel) != 0) {
                facing = 4;
                sonk::StopById(&soundHandle, 0);
                ClearMenuBlockBit(3, 15);
            }
            flags &= static_cast<u8>(~(Travelling | FastTravel));
            if (g_worldmapCursor != nullptr && g_worldmapCursor->mode == WorldmapCursor::ModePad &&
                g_worldmapObjectManager != nullptr)
                g_worldmapObjectManager->SetCursorPoint(static_cast<int>(currentBasePoint));
            ClearRouteHighlights();
        }
        route = CurrentRoute();
    }
    if (route != nullptr) route->PointAtDistance(world, direction, static_cast<int>(currentBasePoint), travelled);
    if ((flags & Travelling) == 0) {
        flags &= static_cast<u8>(~StepReached);
        flags |= Stopped;
        currentStep = 0;
    }
}

void WorldmapCharacterObject::PlaceAt(u32 basePoint) {
    currentBasePoint = basePoint;
    (void)WorldmapBasePointPosition(basePoint, world);
}

bool WorldmapCharacterObject::StartJourney(int target, bool fast) {
    int count = 0, cost = 0;
    GetWorldmapRouteGraph().FindPaths(paths, count, cost, static_cast<int>(currentBasePoint), target, PathCount);
    flags &= 0xC6;
    speed = fast ? 0.03f : 0.02f;
    if (count == 0 || cost == 0) {
        pathCount = 0;
        return false;
    }
    pathCount = static_cast<u32>(count);
    flags |= Travelling;
    if (fast) {
        flags |= FastTravel;
        soundHandle = Framework::PlaySe(55, 0, true, 1.0f);
        SetMenuBlockBit(3, 15);
    }
    ClearRouteHighlights();
    currentPath = &paths[0];
    currentStep = 0;
    travelled = 0.0f;
    HighlightPath();
    for (u32 i = 0; i < pathCount; ++i)
        paths[i].valid = 1;
    if (PathsDivergeHere()) {
        ComputeBranchArrows();
        flags |= AtBranch;
    }
    return true;
}

void WorldmapCharacterObject::SelectPathByNext(u32 basePoint) {
    for (u32 i = 0; i < pathCount && i < PathCount; ++i) {
        WorldmapPathRecord& p = paths[i];
        if (p.valid == 0 || currentStep >= p.steps || p.point[currentStep] != static_cast<i32>(basePoint)) continue;
        currentPath = &p;
        ClearRouteHighlights();
        HighlightPath();
        return;
    }
}

void WorldmapCharacterObject::HighlightPath() {
    RouteObjectLayer* routes = Routes();
    if (routes == nullptr || currentPath == nullptr) return;
    for (i32 s = 0; s < currentPath->steps && s < WorldmapPathRecord::MaxSteps; ++s)
        if (auto* r = static_cast<WorldmapRouteObject*>(routes->GetObject(static_cast<u32>(currentPath->route[s]))))
            r->highlighted = 1;
}

void WorldmapCharacterObject::ClearRouteHighlights() {
    RouteObjectLayer* routes = Routes();
    if (routes == nullptr) return;
    for (u32 i = 0; i < routes->capacity; ++i)
        if (auto* r = static_cast<WorldmapRouteObject*>(routes->GetObject(i))) r->highlighted = 0;
}

void WorldmapCharacterObject::DropOtherPaths(i32 route) {
    for (u32 i = 0; i < pathCount && i < PathCount; ++i) {
        WorldmapPathRecord& p = paths[i];
        if (p.valid != 0 && (currentStep >= p.steps || p.route[currentStep] != route)) p.valid = 0;
    }
}

bool WorldmapCharacterObject::PathsDivergeHere() const {
    i32 first = -1;
    for (u32 i = 0; i < pathCount && i < PathCount; ++i) {
        const WorldmapPathRecord& p = paths[i];
        if (p.valid == 0 || currentStep >= p.steps) continue;
        if (first == -1)
            first = p.route[currentStep];
        else if (p.route[currentStep] != first)
            return true;
    }
    return false;
}

void WorldmapCharacterObject::ComputeBranchArrows() {
    WorldmapSelectArrowObject* arrows = Arrows();
    WorldmapObjectManager* m = g_worldmapObjectManager;
    if (arrows != nullptr) arrows->visible = 1;
    std::fill(std::begin(branchTargets), std::end(branchTargets), 0);
    const u32 c = currentBasePoint;
    for (u32 i = 0; i < pathCount && i < PathCount; ++i) {
        const WorldmapPathRecord& p = paths[i];
        if (p.valid == 0 || currentStep >= p.steps) continue;
        const i32 d = p.point[currentStep];
        int slot = -1;
        if (m != nullptr && m->minimapMode != 0) {
            RouteObjectLayer* routes = Routes();
            for (u32 r = 0; routes != nullptr && r < routes->capacity && slot < 0; ++r) {
                const auto* route = static_cast<const WorldmapRouteObject*>(routes->GetObject(r));
                if (route == nullptr || route->visible == 0) continue;
                const u16 f = route->record.From(), t = route->record.To();
                const int code = route->record.DirectionCode();
                if (f == c && t == d)
                    slot = SlotOfDigit(code / 10);
                else if (f == d && t == c)
                    slot = SlotOfDigit(code % 10);
                else
                    continue;
                break;
            }
        } else if (m != nullptr) {
            slot = m->BranchArrowSlot(static_cast<int>(c), d);
        }
        if (slot >= 0) branchTargets[slot] = d;
    }
    // A base point in more than one slot keeps the first of up, down, left, right.
    for (int a = 0; a < 4; ++a)
        for (int b = a + 1; b < 4; ++b)
            if (branchTargets[a] != 0 && branchTargets[b] == branchTargets[a]) branchTargets[b] = 0;
    if (arrows == nullptr) return;
    arrows->directions = 0;
    for (int s = 0; s < 4; ++s)
        if (branchTargets[s] != 0) arrows->directions |= static_cast<u8>(1u << s);
    arrows->PlaceAt(c);
    arrows->highlighted = 0;
    const i32 next = currentPath != nullptr && currentStep < currentPath->steps ? currentPath->point[currentStep] : -1;
    if (next == branchTargets[0] && (arrows->directions & 1) != 0) {
        arrows->highlighted = 1;
        facing = 0;
    } else if (next == branchTargets[1]) {
        arrows->highlighted = 2;
        facing = 4;
    } else if (next == branchTargets[3]) {
        arrows->highlighted = 8;
        facing = 2;
    } else if (next == branchTargets[2]) {
        arrows->highlighted = 4;
        facing = 6;
    }
    static constexpr const char* Names[4] = {"up", "down", "left", "right"};
    char ways[96] = "";
    size_t used = 0;
    for (int s = 0; s < 4 && used < sizeof ways; ++s) {
        if (branchTargets[s] != 0) {
            const int n = std::snprintf(ways + used, sizeof ways - used, "%s%s to %d", used != 0 ? ", " : "",
                                        Names[s], branchTargets[s]);
            used = n < 0 ? sizeof ways : std::min(sizeof ways, used + static_cast<size_t>(n));
        }
    }
    const int lit = arrows->highlighted == 1 ? 0 : arrows->highlighted == 2 ? 1 : arrows->highlighted == 8 ? 3
                                                                            : arrows->highlighted == 4 ? 2 : -1;
    u32 open = 0;
    for (u32 i = 0; i < pathCount && i < PathCount; ++i) {
        if (paths[i].valid != 0 && currentStep < paths[i].steps) {
            ++open;
        }
    }
    nn::diag::LogVerbose(0, "kivo: world map: a branch at point %u on %u paths: arrows %s; the lit arrow is %s", c,
                         open, used != 0 ? ways : "none", lit >= 0 ? Names[lit] : "none");
}

void WorldmapActorObject::Setup() {
    frameCounter = 4;
    idleTimer = 0.0f;
    WorldmapCharacterObject::Setup();
}

void WorldmapActorObject::Draw(Ov::Graphics::CommandContext& context) {
    context.SetColor(0xFFFFFFFF);
    WorldmapCharacterObject::Draw(context);
}

MenuDynamicTexture* WorldmapActorObject::GetTexture() const {
    const WorldmapObjectManager* m = g_worldmapObjectManager;
    if (m == nullptr || textureIndex > 2) return texture;
    return m->SlotTexture(8 + textureIndex);
}

void WorldmapActorObject::Update() {
    WorldmapCharacterObject::Update();
    if (++frameCounter >= 17) {
        frameCounter = 0;
        frame = static_cast<u8>((frame + 1) & 3);
    }
    if ((flags & Travelling) != 0) {
        if ((flags & FastTravel) != 0) {
            textureIndex = static_cast<u8>(defaultTexture);
            spinCounter = static_cast<u8>(spinCounter + 3);
            facing = static_cast<u8>((spinCounter / 4) % 8);
            return;
        }
        if ((flags & AtBranch) == 0) {
            const f32 len = std::sqrt(direction[0] * direction[0] + direction[2] * direction[2]);
            facing = len > 0.0001f ? FacingOf(direction[0] / len, direction[2] / len) : 0;
        }
        const WorldmapRouteObject* route = CurrentRoute();
        textureIndex = route != nullptr && route->record.IsSeaRoute() ? 2 : static_cast<u8>(defaultTexture);
        return;
    }
    const WorldmapCursor* cursor = g_worldmapCursor;
    if (cursor != nullptr && cursor->snapping != 0 && turnPending == 0) {
        textureIndex = static_cast<u8>(defaultTexture);
        return;
    }
    idleTimer -= 1.0f;
    if (idleTimer > 0.0f) {
        textureIndex = static_cast<u8>(defaultTexture);
        return;
    }
    turnPending = 0;
    facing = 4;
    if (cursor != nullptr) {
        const f32 vx = cursor->world[0] - world[0], vz = cursor->world[2] - world[2];
        if (std::sqrt(vx * vx + vz * vz) > 0.1f) facing = FacingOf(vx, vz);
    }
    textureIndex = static_cast<u8>(defaultTexture);
}

void WorldmapSelectArrowObject::Setup() {
    WorldmapSpriteObject::Setup();
    u = 0.0f;
    directions = 0;
    basePoint = 0;
}

void WorldmapSelectArrowObject::PreDraw(Ov::Graphics::CommandContext& context) {
    if (visible == 0) return;
    WorldmapSpriteObject::PreDraw(context);
    i32 w = 0, h = 0;
    SpriteCellSize(texture, w, h);
    drawX -= std::trunc(static_cast<f32>(w / 2) * 0.25f);
    drawY -= std::trunc(static_cast<f32>(h / 2) * 0.25f);
    u = static_cast<f32>(w * frame);
}

void WorldmapSelectArrowObject::Draw(Ov::Graphics::CommandContext& context) {
    if (visible == 0) return;
    context.SetStateFlag(128, true);
    context.SetTexture(4, Zero4, Zero4);
    i32 w = 0, h = 0;
    SpriteCellSize(texture, w, h);
    if (drawX < static_cast<f32>(-w) || drawY < static_cast<f32>(-h)) return;
    BindWorldmapTexture(context, texture, palette);
    const bool quartered = GetSlotKind(texture) == 2;
    const f32 sw = static_cast<f32>(quartered ? w / 4 : w), sh = static_cast<f32>(quartered ? h / 4 : h);
    struct Arrow {
        u8 bit;
        i32 orientation;
        f32 dx, dy;
    };
    static constexpr Arrow Table[4] = {{Up, 0, 0, -32}, {Down, 2, 0, 8}, {Left, 1, -20, -12}, {Right, 3, 20, -12}};
    for (const Arrow& a : Table) {
        if ((directions & a.bit) == 0) continue;
        const f32 tv = highlighted == a.bit ? static_cast<f32>(h) : v;
        context.AddQuad(a.orientation, drawX + a.dx, drawY + a.dy, 0.0f, sw, sh, u, tv, static_cast<f32>(w),
                        static_cast<f32>(h));
    }
}

void WorldmapSelectArrowObject::Update() {
    if (visible == 0) return;
    if (frameCounter++ == 15) {
        frameCounter = 0;
        frame = static_cast<u8>((frame + 1) & 3);
    }
}

void WorldmapSelectArrowObject::PlaceAt(u32 point) {
    basePoint = point;
    (void)WorldmapBasePointPosition(point, world);
}

u8 WorldmapSelectArrowObject::PickArrow(const f32 point[2]) const {
    const f32 px = std::trunc(point[0] * 0.25f) - drawX, py = std::trunc(point[1] * 0.25f) - drawY;
    static constexpr struct {
        u8 bit;
        f32 x, y;
    } Offsets[4] = {{Up, 0, -32}, {Down, 0, 8}, {Left, -20, -12}, {Right, 20, -12}};
    const f32 pl = std::sqrt(px * px + py * py);
    for (const auto& o : Offsets) {
        if ((directions & o.bit) == 0) continue;
        const f32 ol = std::sqrt(o.x * o.x + o.y * o.y);
        const f32 dot = pl > 0.0f ? (px * o.x + py * o.y) / (pl * ol) : 0.0f;
        const f32 angle = dot >= 1.0f ? 0.0f : dot <= -1.0f ? Pi : std::acos(dot);
        if (angle <= 1.0f) return o.bit;
    }
    return 0;
}

void WorldmapCursorObject::Draw(Ov::Graphics::CommandContext& context) {
    const WorldmapCursor* c = g_worldmapCursor;
    if (c == nullptr || c->guideShown == 0 || drawSwitch == 0 || markerTexture == nullptr) return;
    u32 W = 0, H = 0;
    TextureTexelSize(markerTexture, W, H);
    const f32 x = c->screen[0], y = c->screen[1];
    const f32 fw = static_cast<f32>(W), fh = static_cast<f32>(H);
    if (x < -fw || y - fh / 4.0f < -fh) return;
    BindWorldmapTexture(context, markerTexture, palette);
    context.SetColor(static_cast<u32>(std::trunc(c->alpha * 255.0f)) << 24 | 0xFFFFFFu);
    context.SetStateFlag(128, true);
    context.SetTexture(4, Zero4, Zero4);
    context.SetState13(0, 0);
    const bool quartered = GetSlotKind(markerTexture) == 2;
    const f32 sw = quartered ? fw / 4.0f : fw, sh = quartered ? fh / 4.0f : fh;
    context.AddQuad(0, x, y - fh / 4.0f, 0.0f, sw, sh, u, v, fw, fh);
    context.SetStateFlag(128, false);
    context.SetState13(1, 1);
}

} // namespace Kivo::Application
