#pragma once
// The map background's two layer slots: a resource proxy each, with the decoded map file it
// was built from. They set up a decoded map, draw its mesh and panel passes and release it;
// slot 0 is the battle's current map.
#include <memory>

#include "common/Types.h"
#include "kivo/application/background/BgManager.h"
#include "kivo/platform/BgResourceProxy.h"

namespace Kivo::Application {

class BgLayers final : public BgMapRenderer, public BgMapService {
public:
    static constexpr int SlotCount = 2;

    BgLayers();
    ~BgLayers() override;

    // Builds the next layer slot from a decoded map file: -1 when the file has no blocks, its
    // map block is refused, or both slots are filled.
    int SetUpMap(const u8* mapData, u64 size, bool eventScene) override;
    // The mesh pass of layer 0.
    void DrawModels(Ov::Graphics::CommandContext& context) override;
    // The panel pass of layer 0: type 0 panels and outlines, 1 panels only, 2 outlines only.
    void DrawBrightnessPass(Ov::Graphics::CommandContext& context, int type, u32 alpha) override;
    void SetRenderAlpha(Ov::Graphics::CommandContext& context, u32 alpha) override;
    void DrawScrollingLayer(Ov::Graphics::CommandContext& context, f32 offsetA, f32 offsetB) override;

    void ReleaseAllLayers(int argument) override;
    void ClearLayerBookkeeping() override {}
    // The parts' step functions of layer 0 (each game update while the map animates).
    void AnimateLayers() override;
    void UpdateLayers() override {}
    // The colour animations of layer 0 (each drawn frame).
    void StepColorTransition() override;
    void RecolorCells() override;
    void RecolorObjects(u32, u8) override {}

    bool IsFull() const { return layerCount >= SlotCount; }

    Kivo::Platform::BgResourceProxy slots[SlotCount];
    std::shared_ptr<BgManager::RenderObject> layerData[SlotCount];
    int layerCount = 0;
};

// The program's layers, installed as the map background's renderer and service and published
// as the current map; the map's file name is for the log lines of a refused map.
BgLayers& InstallBgLayers();
void SetBgLayerFileName(const char* name);

// The sky colours of an environment record of common block 202 (12 RGBA8 words: the first
// three colours' stops 0-2 stop by stop, then the fourth colour's three stops) at `level`:
// colour r blends its stop a to a + 1 by min(level - a, 1), a = min(int(level), 1).
void BgSkyColoursOfRecord(const u8* record, f32 level, u32 out[4]);

// A map's light set, a 192-byte row of common block 204 (the map file table's row): bytes 8-179
// are the graphics manager's shading set in order, each of the nine RGB triples at 72 given 1.0
// as a fourth value (52 floats), and bytes 180-191 three further values.
inline constexpr u32 BgLightRowSize = 192;
inline constexpr u32 BgShadingSetFloats = 52;
bool BgShadingSetOfRow(const u8* row, f32 set[BgShadingSetFloats], f32 extra[3]);
// Hands row `mapRow`'s light set to the graphics manager (its shading set and three values);
// false when block 204 has no such row or there is no graphics manager.
bool ApplyBgLightSet(u32 mapRow);

} // namespace Kivo::Application
