#include "kivo/application/battle/OBJECT.h"

#include <cmath>

#include "kivo/application/battle/Battle.h"
#include "kivo/application/battle/MapSprite.h"
#include "kivo/application/battle/UNIT.h"
#include "kivo/application/data/GameDataTextures.h"
#include "kivo/application/texture/MenuDynamicTexture.h"
#include "kivo/graphics/OrderTable.h"
#include "ov/graphics/CommandContext.h"

namespace Kivo::Application {

namespace {

constexpr Vec4 RestOffset{0.0f, 0.0f, 0.0f, 1.0f};

// Floor height of the cell one step in `direction` (0: +x, 1: +y, 2: -x, 3: -y) from `from`;
// 0 off the grid.
u8 NeighbourFloor(const Battle* battle, PackedCell from, int direction) {
    static constexpr int Dx[4] = {1, 0, -1, 0};
    static constexpr int Dy[4] = {0, 1, 0, -1};
    const i32 x = from.SignedX() + Dx[direction];
    const i32 y = from.SignedY() + Dy[direction];
    if (battle == nullptr || x < 0 || y < 0 || x >= static_cast<i32>(MapGridSize) || y >= static_cast<i32>(MapGridSize))
        return 0;
    return battle->grid.cells[CellIndex(static_cast<u32>(x), static_cast<u32>(y))].height;
}

void DrawOrderedObject(Ov::Graphics::CommandContext& context, void* data) {
    const ObjectDrawHandle& handle = *static_cast<const ObjectDrawHandle*>(data);
    if (handle.object != nullptr) handle.object->Draw(context, &handle.offset);
}

constexpr u32 MapLayerTable = 3;
constexpr u32 ObjectTable = 5;
constexpr i32 MapObjectBehindBias = 4;

} // namespace

u8 g_mapObjectLayer = 0;

void AddObjectsToOrderTables(const ObjectList& list, const Vec4& offset) {
    Kivo::Graphics::OrderTable* mapTable = Kivo::Graphics::GetOrderTable(MapLayerTable);
    Kivo::Graphics::OrderTable* objectTable = Kivo::Graphics::GetOrderTable(ObjectTable);
    const u32 count = list.count < ObjectList::Capacity ? list.count : ObjectList::Capacity;
    for (u32 i = 0; i < count; ++i) {
        OBJECT* o = list.entries[i];
        if (o == nullptr || o->inUse == 0) continue;
        const ObjectDrawHandle handle{o, offset};
        const Kivo::Graphics::OrderTablePosition at{o->world.x, o->world.y, o->world.z};
        i32 bias = o->display.SortBias();
        Kivo::Graphics::OrderTable* table = objectTable;
        if (o->IsMapObject()) {
            if (g_mapObjectLayer != 0) {
                table = mapTable;
            } else {
                bias -= MapObjectBehindBias;
            }
        }
        if (table == nullptr) continue;
        // A unit's body goes first, as its own sprite entry; the unit's entry then draws its
        // marks over it.
        if (o->IsUnit()) AddUnitBodyEntry(*static_cast<UNIT*>(o), offset, ObjectTable);
        table->AddEntry(DrawOrderedObject, &handle, sizeof handle, &at, bias, 0, 0.0f);
    }
}

void OBJECT::SetGridPosition(PackedCell newCell) {
    cell = newCell;
    const BattleMapMetrics& m = g_battleMapMetrics;
    const i32 x = newCell.SignedX();
    const i32 y = newCell.SignedY();
    const u16 size = GetMapSize();
    const i32 width = size & 0xFF;
    const i32 depth = size >> 8;
    if (x >= 0 && x < width && y >= 0 && y < depth) {
        const Battle* b = GetCurrentBattle();
        const u8 h = b ? b->grid.cells[CellIndex(static_cast<u32>(x), static_cast<u32>(y))].height : 0;
        world.x = m.cellWidth * (static_cast<f32>(x) + 0.5f);
        world.y = static_cast<f32>(h) * MapHeightStep;
        world.z = m.cellDepth * (static_cast<f32>(y) + 0.5f);
        world.w = 1.0f;
        floorHeight = h;
        return;
    }
    // Parked off the map, at ground level; w is left as it is.
    world.x = m.cellWidth * static_cast<f32>(x) + m.cellWidth * 0.5f;
    world.y = 0.0f;
    world.z = m.cellDepth * static_cast<f32>(y) + m.cellDepth * 0.5f;
    floorHeight = 0;
}

void OBJECT::SetDirection(u8 direction) {
    if (direction == facing) return;
    facing = direction;
    display.direction = direction;
    display.SetMotion(display.set, static_cast<i8>(direction), true);
}

int OBJECT::GetHeight() const {
    return 1;
}
int OBJECT::GetTopHeight() const {
    return 1;
}
int OBJECT::IsUnit() const {
    return 0;
}
int OBJECT::IsMapObject() const {
    return 0;
}
int OBJECT::IsDropItem() const {
    return 0;
}

Vec4 OBJECT::GetDisplayPosition() const {
    Vec4 p = world;
    p.y += 2.0f * MapHeightStep;
    return p;
}

OBJECT::~OBJECT() = default;

void OBJECT::Draw(Ov::Graphics::CommandContext&, const Vec4*) {}
void OBJECT::DrawShadow(Ov::Graphics::CommandContext&) {}
void OBJECT::Update(int) {}

void OBJECT::StartNudge(int walkerFacing) {
    if (nudgeBlocked != 0) return;
    const int left = ((walkerFacing + 3) % 4 + 4) % 4;
    const int right = ((walkerFacing + 1) % 4 + 4) % 4;
    const Battle* b = GetCurrentBattle();
    const u8 h0 = floorHeight;
    const u8 h1 = NeighbourFloor(b, cell, left);
    int side = left;
    // Away from a rise on the left, when the right is lower than it.
    if (h1 > h0 && NeighbourFloor(b, cell, right) < h1) side = right;
    nudgeActive = 1;
    nudgeDirection = side;
    nudgeFrame = 0;
    nudgeOffset = RestOffset;
}

void OBJECT::StartBounce(int axis, f32 strength) {
    bounceActive = 1;
    bounceOffset = RestOffset;
    bounceAmplitude = strength * 0.8f;
    bounceAxis = axis;
    bounceVelocity = bounceAmplitude * 0.3f;
    if (bounceVelocity < 0.01f) bounceVelocity = 0.01f;
    bouncePosition = 0.0f;
}

void OBJECT::UpdateMotionOffsets() {
    if (nudgeActive != 0) {
        const f32 s = nudgeFrame <= 7 ? 0.1f : -0.1f;
        switch (nudgeDirection) {
        case 0:
            nudgeOffset.x += s;
            break;
        case 1:
            nudgeOffset.z += s;
            break;
        case 2:
            nudgeOffset.x -= s;
            break;
        case 3:
            nudgeOffset.z -= s;
            break;
        default:
            break;
        }
        if (nudgeFrame >= 16) {
            nudgeOffset = RestOffset;
            nudgeActive = 0;
        } else {
            ++nudgeFrame;
        }
    }

    if (bounceActive == 0) {
        bounceOffset = RestOffset;
        return;
    }
    bouncePosition += bounceVelocity;
    if (bouncePosition > bounceAmplitude) {
        bounceVelocity = -bounceVelocity;
        bouncePosition = bounceAmplitude;
    }
    if (bouncePosition < -0.1f) {
        bouncePosition = -0.1f;
        bounceAmplitude *= 0.5f;
        bounceVelocity *= -0.6f;
        if (bounceAmplitude < 0.1f) {
            bounceActive = 0;
            bounceOffset = RestOffset;
        }
    }
    const f32 p = bouncePosition;
    switch (bounceAxis) {
    case 0:
        bounceOffset.x = p;
        break;
    case 1:
        bounceOffset.z = p;
        break;
    case 2:
        bounceOffset.x = -p;
        break;
    case 3:
        bounceOffset.z = -p;
        break;
    default:
        break;
    }
}

bool OBJECT::MoveTowards(const Vec4& target, f32 step) {
    f32 dx = target.x - world.x;
    f32 dz = target.z - world.z;
    const f32 length = std::sqrt(dx * dx + dz * dz);
    if (step >= length) {
        world.x = target.x;
        world.z = target.z;
        return true;
    }
    if (length > 1.1920929e-7f) {
        dx /= length;
        dz /= length;
    }
    world.x += dx * step;
    world.z += dz * step;
    return false;
}

Vec4 OBJECT::GetMotionPosition() const {
    return {world.x + nudgeOffset.x + bounceOffset.x, world.y + nudgeOffset.y + bounceOffset.y,
            world.z + nudgeOffset.z + bounceOffset.z, world.w};
}

Vec4 OBJECT::GetDrawPosition() const {
    return {world.x + display.offset.x, world.y + display.offset.y, world.z + display.offset.z, world.w};
}

void DrawShadowQuad(Ov::Graphics::CommandContext& context, const Vec4& centre, u32 colour, f32 size) {
    // Without the shadow image there is no shadow: a bare strip would be a flat dark diamond.
    const MenuDynamicTexture* image = GetDynamicTexture(GroundShadowTexture);
    if (image == nullptr) return;
    constexpr u32 VertexFloats = 5;
    f32* v = reinterpret_cast<f32*>(context.AllocateRaw(4 * VertexFloats * sizeof(f32)));
    if (v == nullptr) return;
    const f32 s = size * 0.5f;
    const f32 corners[4][4] = {{0.5f, 0.0f, -s, -s}, {1.0f, 0.5f, s, -s}, {0.0f, 0.5f, -s, s}, {0.5f, 1.0f, s, s}};
    for (u32 i = 0; i < 4; ++i) {
        f32* out = v + i * VertexFloats;
        out[0] = corners[i][0];
        out[1] = corners[i][1];
        out[2] = centre.x + corners[i][2];
        out[3] = centre.y;
        out[4] = centre.z + corners[i][3];
    }
    image->BindBackEnd(context, 0);
    DrawWorldStrip(context, v, colour);
}

void DrawWorldStrip(Ov::Graphics::CommandContext& context, const f32* vertices, u32 colour) {
    constexpr i32 FloatUvPosition = 0x22; // f32 u, v, then f32 x, y, z
    // The vertices are in world space.
    static constexpr f32 Identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    context.SetMatrix(Identity);
    context.SetState1B(3);
    context.SetStateFlag(128, true);
    context.SetStateFlag(8, true);
    context.SetColor(colour);
    context.SetState2A(FloatUvPosition);
    context.SetVertexData(vertices);
    context.Draw(4, 4);
}

} // namespace Kivo::Application
