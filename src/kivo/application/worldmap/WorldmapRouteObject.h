#pragma once
// A route between two base points: a ribbon along a natural cubic spline through its record's
// points, drawn with a shadow under it, and the polyline the army walks in either direction.
// Routes of an area map are shaped from a direction code and a curvature when they are made.
#include "common/Types.h"
#include "kivo/application/worldmap/WorldmapObject.h"

namespace Kivo::Application {

class BasePointObjectLayer;

// The 108-byte route record, read and written in place.
struct RouteRecordView {
    static constexpr u32 Size = 108;
    static constexpr u32 PackPoints = 10;
    static constexpr u32 GeneratedPoints = 8;
    u8* bytes = nullptr;
    u16 From() const;
    u16 To() const;
    void SetEnds(u16 from, u16 to) const;
    u8 DirectionCode() const { return bytes[8]; }
    u8 Curvature() const { return bytes[9]; }
    f32 X(u32 i) const;
    f32 Z(u32 i) const;
    void SetPoint(u32 i, f32 x, f32 z) const;
    u8 Variant(u32 segment) const { return segment < 11 ? bytes[92 + segment] : 0; }
    u8 PointCount() const { return bytes[103]; }
    void SetPointCount(u8 n) const { bytes[103] = n; }
    u8 Density() const { return bytes[104]; }
    void SetDensity(u8 d) const { bytes[104] = d; }
    // Byte 102, the last variant byte, also marks a sea route.
    bool IsSeaRoute() const { return bytes[102] == 1; }
};

// The route colours (normal, highlighted) every route draw uses; a world pack's scene record
// sets them.
inline u32 g_worldmapRouteColours[2] = {0xFFFFFFFF, 0xFFFFFFFF};

class WorldmapRouteObject : public WorldmapImageObject {
public:
    static constexpr u32 MaxSamples = 200;
    static constexpr u32 MaxSegments = 16;
    static constexpr u32 MaxControlPoints = 15;
    static constexpr u32 VertexFloats = 5;

    // `textures` are route texture slots 4-7; `points` the base points the ends index.
    WorldmapRouteObject(MenuDynamicTexture* const textures[4], u8* record, bool generated,
                        const BasePointObjectLayer* points);
    ~WorldmapRouteObject() override;
    int GetObjectType() const override { return WorldmapObjectRoute; }
    void Setup() override;
    void Draw(Ov::Graphics::CommandContext& context) override;

    // The point `distance` along [from, points, to], walked from the "from" end when
    // `fromIndex` is the record's "from", else from the "to" end; past the end, the far end.
    void PointAtDistance(f32 position[4], f32 direction[4], int fromIndex, f32 distance) const;

    struct Segment {
        u16 first = 0;
        u16 count = 0;
    };
    Segment segments[MaxSegments] = {};
    f32 control[MaxControlPoints][4] = {};
    RouteRecordView record;
    f32* coefficients = nullptr;
    f32* vertices = nullptr;
    u32 vertexCount = 0, sampleCount = 0, segmentCount = 0, pointCount = 0;
    f32 length = 0;
    f32 spacing = 0.05f;
    u8 visible = 0;
    u8 highlighted = 0;
    MenuDynamicTexture* variants[4] = {};
    const BasePointObjectLayer* points;

private:
    bool EndPositions(f32 from[4], f32 to[4]) const;
    void Shape();
    void StripPass(Ov::Graphics::CommandContext& context, int base);
};

// The point count a record may use: 10 explicit points for pack routes; generated routes
// shaped by the game have at most 10, made from at most 8 explicit points.
u32 UsablePointCount(const RouteRecordView& record);

class RouteObjectLayer;
// For every visible route with both ends present: per end, the neighbour in the clockwise
// direction (0 up, 1 right, 2 down, 3 left) the route leaves in, nearest first.
void RecordRouteNeighbours(const RouteObjectLayer& routes, BasePointObjectLayer& points);

} // namespace Kivo::Application
