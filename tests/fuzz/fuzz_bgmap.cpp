// Map blocks built into a resource proxy: every offset and count is checked against the size
// given, so any bytes either build or are refused, and the queries stay inside the map.
#include <cstring>
#include <vector>

#include "FuzzSupport.h"
#include "kivo/platform/BgResourceProxy.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The proxy writes heights into the mesh colours: it gets a copy it may write.
    std::vector<u8> block(data, data + size);
    Kivo::Platform::BgResourceProxy map;
    if (map.Build(block.data(), block.size(), false, false, "fuzz.map") != 0) return 0;
    u32 corners[4];
    for (int z = -1; z <= 33; z += 17)
        for (int x = -1; x <= 33; x += 17) {
            (void)map.GetCellHeight(x, z);
            (void)map.GetCellColour(x, z);
            (void)map.IsCellBlocked(x, z);
            (void)map.GetCornerColours(x, z, corners);
        }
    std::vector<u8> out(Kivo::Platform::BgResourceProxy::OutlineBlockSize);
    for (u32 k = 0; k < map.panelOrder.size(); ++k) {
        map.BuildPanelVertices(k, out.data());
        map.BuildPanelOutline(k, 0, 0, out.data());
    }
    map.RefreshPanelColours();
    // Every cell switched to its alternate kind and back: its face lists move mesh vertices.
    for (int z = 0; z < map.depth; ++z)
        for (int x = 0; x < map.width; ++x)
            if (map.SwitchCellKind(x, z)) map.RestoreCellKind(x, z);
    return 0;
}
