#pragma once
// Writes the world map's packs: the world pack (file 800 index 0) and an area's minimap pack
// (file 850 index (area + 1) x 100 + variant). Both are keyed packs {u32 word, i32 n,
// u32 offset[n + 1], u32 id[n]} whose ids are the entries' types.
#include <array>
#include <optional>
#include <utility>
#include <vector>

#include "writers/ArcBytes.h"
#include "writers/SystemDataWriter.h"

namespace kivo::tools {

// A data table: {u32 word 0, row count, offset of row 0 (16), stride} then the rows.
Bytes worldmapTable(const std::vector<Bytes>& rows, u32 stride);

struct WorldmapPoint {
    u16 icon = 0; // 255: no base point
    f32 x = 0, z = 0;
};

struct WorldmapRoute {
    u16 from = 0, to = 0;
    u16 openWorldRow = 0, openGameRow = 0;
    u8 direction = 0; // tens: leaving "from", units: arriving at "to"; 0 straight
    u8 curvature = 0;
    std::vector<std::pair<f32, f32>> points; // at most 10
    std::array<u8, 10> variants{};           // per curve segment, 0 or 1
    bool sea = false;                        // byte 102
    u8 density = 0;
    // A record claiming more points than it holds (for readers' tests); 0 = points.size().
    u8 claimedPoints = 0;
};
Bytes routeRecord(const WorldmapRoute& route);

struct WorldmapCameraSet {
    u16 pitch = 45, fov = 30;
    i16 deadZone[3] = {40, 30, 135};
    f32 nearPlane = 0.1f, farPlane = 100, distance = 3, scroll = 0.05f;
};
struct WorldmapCamera {
    WorldmapCameraSet nearSet, farSet;
    WorldmapCameraSet minimapNear, minimapFar; // pitch unused
};
Bytes cameraRecord(const WorldmapCamera& camera);

struct WorldPackSpec {
    // Texture slot (0-22) -> BTX image.
    std::vector<std::pair<u32, Bytes>> textures;
    std::vector<WorldmapPoint> points; // records 1..n; record 0 is written empty
    std::vector<WorldmapRoute> routes; // records 1..n
    WorldmapCamera camera;
    u32 skyTop = 0xFFFFFFFF, skyBottom = 0xFFFFFFFF, routeColour = 0xFFFFFFFF, highlightColour = 0xFFFFFFFF;
    // World cursor and world camera rectangles {x min, x max, z min, z max}.
    std::array<f32, 4> cursorLimits{}, cameraLimits{};
    std::optional<Bytes> model;
};
Bytes worldPack(const WorldPackSpec& spec);

struct MinimapPackSpec {
    Bytes areaPicture;                         // 0x6001
    std::vector<std::pair<u32, Bytes>> frames; // language -> 0x6010 + language
    std::vector<std::pair<u32, Bytes>> icons;  // code -> picture (highlights under code + 4096)
    std::vector<WorldmapRoute> routes;         // 0x7FFF, records 1..n
    // 0x6000: the sample's area base points (12-byte records {u16 id, u16 icon, f32 x, f32 y}
    // in minimap units, record 0 empty), read by the sample driver's area set-up.
    std::vector<WorldmapPoint> points;
};
Bytes minimapPack(const MinimapPackSpec& spec);

} // namespace kivo::tools
