#include "writers/WorldPackWriter.h"

#include <stdexcept>

namespace kivo::tools {

namespace {

Bytes pointRow(u16 index, const WorldmapPoint& p) {
    Bytes row(12);
    putU16(row, 0, index);
    putU16(row, 2, p.icon);
    putF32(row, 4, p.x);
    putF32(row, 8, p.z);
    return row;
}

Bytes pointTable(const std::vector<WorldmapPoint>& points) {
    std::vector<Bytes> rows{Bytes(12)};
    for (size_t i = 0; i < points.size(); ++i)
        rows.push_back(pointRow(static_cast<u16>(i + 1), points[i]));
    return worldmapTable(rows, 12);
}

Bytes routeTable(const std::vector<WorldmapRoute>& routes) {
    std::vector<Bytes> rows{Bytes(108)};
    for (const WorldmapRoute& r : routes)
        rows.push_back(routeRecord(r));
    return worldmapTable(rows, 108);
}

void putSet(Bytes& out, u32 at, const WorldmapCameraSet& s) {
    putU16(out, at, s.pitch);
    putU16(out, at + 2, s.fov);
    for (int i = 0; i < 3; ++i)
        putU16(out, at + 4 + 2 * i, static_cast<u16>(s.deadZone[i]));
    putF32(out, at + 12, s.nearPlane);
    putF32(out, at + 16, s.farPlane);
    putF32(out, at + 20, s.distance);
    putF32(out, at + 24, s.scroll);
}

} // namespace

Bytes worldmapTable(const std::vector<Bytes>& rows, u32 stride) {
    Bytes out(16 + rows.size() * stride);
    putU32(out, 4, static_cast<u32>(rows.size()));
    putU32(out, 8, 16);
    putU32(out, 12, stride);
    for (size_t i = 0; i < rows.size(); ++i) {
        if (rows[i].size() > stride) throw std::invalid_argument("a table row is longer than its stride");
        std::copy(rows[i].begin(), rows[i].end(), out.begin() + 16 + static_cast<long>(i * stride));
    }
    return out;
}

Bytes routeRecord(const WorldmapRoute& r) {
    if (r.points.size() > 10) throw std::invalid_argument("a route record holds at most 10 points");
    Bytes out(108);
    putU16(out, 0, r.from);
    putU16(out, 2, r.to);
    putU16(out, 4, r.openWorldRow);
    putU16(out, 6, r.openGameRow);
    out[8] = r.direction;
    out[9] = r.curvature;
    for (size_t i = 0; i < r.points.size(); ++i) {
        putF32(out, 12 + 4 * i, r.points[i].first);
        putF32(out, 52 + 4 * i, r.points[i].second);
    }
    for (size_t i = 0; i < r.variants.size(); ++i)
        out[92 + i] = r.variants[i];
    // The 11th variant byte doubles as the sea-route mark.
    out[102] = r.sea ? 1 : 0;
    out[103] = r.claimedPoints != 0 ? r.claimedPoints : static_cast<u8>(r.points.size());
    out[104] = r.density;
    return out;
}

Bytes cameraRecord(const WorldmapCamera& c) {
    Bytes out(184);
    putSet(out, 16, c.nearSet);
    putSet(out, 44, c.farSet);
    auto minimap = [&](u32 at, const WorldmapCameraSet& s, bool withDistance) {
        putU16(out, at, s.fov);
        for (int i = 0; i < 3; ++i)
            putU16(out, at + 2 + 2 * i, static_cast<u16>(s.deadZone[i]));
        putF32(out, at + 10, s.nearPlane);
        putF32(out, at + 14, s.farPlane);
        if (withDistance) putF32(out, at + 18, s.distance);
        putF32(out, at + 22, s.scroll);
    };
    minimap(130, c.minimapNear, true);
    minimap(158, c.minimapFar, false);
    return out;
}

Bytes worldPack(const WorldPackSpec& s) {
    std::vector<std::pair<u32, Bytes>> entries;
    for (const auto& [slot, btx] : s.textures) {
        if (slot > 22) throw std::invalid_argument("world pack texture slots are 0-22");
        entries.emplace_back(slot, btx);
    }
    entries.emplace_back(23, pointTable(s.points));
    entries.emplace_back(24, routeTable(s.routes));
    entries.emplace_back(25, cameraRecord(s.camera));
    Bytes scene(36);
    putU32(scene, 20, s.skyTop);
    putU32(scene, 24, s.skyBottom);
    putU32(scene, 28, s.routeColour);
    putU32(scene, 32, s.highlightColour);
    entries.emplace_back(26, scene);
    Bytes limits(80);
    for (int i = 0; i < 4; ++i) {
        putF32(limits, 16 + 4 * i, s.cursorLimits[i]);
        putF32(limits, 32 + 4 * i, s.cameraLimits[i]);
    }
    entries.emplace_back(27, limits);
    if (s.model) entries.emplace_back(28, *s.model);
    return keyedPack(entries);
}

Bytes minimapPack(const MinimapPackSpec& s) {
    std::vector<std::pair<u32, Bytes>> entries;
    if (!s.points.empty()) entries.emplace_back(0x6000, pointTable(s.points));
    entries.emplace_back(0x7FFF, routeTable(s.routes));
    if (!s.areaPicture.empty()) entries.emplace_back(0x6001, s.areaPicture);
    for (const auto& [language, picture] : s.frames) {
        if (language > 0x10) throw std::invalid_argument("frame pictures are 0x6010-0x6020");
        entries.emplace_back(0x6010 + language, picture);
    }
    for (const auto& [code, picture] : s.icons)
        entries.emplace_back(code, picture);
    return keyedPack(entries);
}

} // namespace kivo::tools
