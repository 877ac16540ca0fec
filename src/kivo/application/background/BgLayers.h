#pragma once
// The map background's two layer slots: a resource proxy each, with the decoded map file it
// was built from. They set up a decoded map, draw its mesh and panel passes and release it;
// slot 0 is the battle's current map.
#include <memory>

#include "common/Types.h"
#include "kivo/application/background/BgManager.h"
#include "kivo/application/texture/MenuDynamicTexture.h"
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
    // The overlay of the common pack's overlay texture over every cell top of layer 0, its
    // texture moved by (t1, t2) cells and its alpha layer 0's pulse.
    void DrawMapOverlay(Ov::Graphics::CommandContext& context, f32 t1, f32 t2) override;
    const BgEnvironmentTransition* Transition(int slot) const override {
        return slot >= 0 && slot < layerCount ? &transitions[slot] : nullptr;
    }

    void ReleaseAllLayers(int argument) override;
    void ClearLayerBookkeeping() override {}
    // The parts' step functions of layer 0 (each game update while the map animates).
    void AnimateLayers() override;
    // Layer 0's transition step, started first by a change of the ambience level (towards the
    // level's environment record over 60 frames, with the pulse).
    void UpdateLayers() override;
    // The colour animations of layer 0 (each drawn frame).
    void StepColorTransition() override;
    void RecolorCells() override;
    void RecolorObjects(u32, u8) override {}

    bool IsFull() const { return layerCount >= SlotCount; }
    // The environment step of a layer: the part t of the current step, the colour animations
    // reset on a new level, the environment table and sky colours, the shading colour and blend
    // value from the colour sets, and a stop request taken. Layer 0's colours are the draw's.
    void StepEnvironment(int slot);

    // A filled layer's cell colours (GetCellColour of every cell of the 32 x 32 grid, row by row)
    // and its third cell table as loaded; null for an empty slot.
    const u32* CellColourTable(int slot) const;
    const i16* CellTableCopy(int slot) const;

    Kivo::Platform::BgResourceProxy slots[SlotCount];
    std::shared_ptr<BgManager::RenderObject> layerData[SlotCount];
    static constexpr u32 GridCells =
        Kivo::Platform::BgResourceProxy::GridSize * Kivo::Platform::BgResourceProxy::GridSize;
    u32 colourTables[SlotCount][GridCells] = {};
    i16 cellTableCopies[SlotCount][GridCells] = {};
    int layerCount = 0;
    BgEnvironmentTransition transitions[SlotCount];

    // The event marker of an event map (eventMapState 1 or 2): its two strips live in the map's
    // render object, so a retained map keeps them for the draws that may still read them.
    std::shared_ptr<BgManager::RenderObject> markerObject;
    // An event map's object table over its block 100 (null: none).
    const u8* eventObjectBlock = nullptr;
    u64 eventObjectBlockSize = 0;
    // The marker's picture, from its map file's block 83 (empty: the strips draw in their vertex
    // colours alone).
    MenuDynamicTexture markerPicture;
    // Draws the event marker at alpha `alpha` (0-255) and flips to the other strip.
    void DrawEventMarker(Ov::Graphics::CommandContext& context, u32 alpha);
    // Each marker vertex: the channel average of the four corner colours of the cell under it,
    // with the current marker alpha.
    void RecolourMarker();
    int markerDrawsLogged = 0;
    int overlayDrawsLogged = 0;
};

// The program's layers, installed as the map background's renderer and service and published
// as the current map; the map's file name is for the log lines of a refused map.
BgLayers& InstallBgLayers();
void SetBgLayerFileName(const char* name);

// The environment table of two environment records of common block 202 (12 RGBA8 words each:
// the first three colours' stops 0-2 stop by stop, then the fourth colour's three stops) blended
// by t, colour-major (colour r's stop k at 3r + k).
void BgEnvironmentTableOf(const u8* source, const u8* target, f32 t, u32 table[12]);
// The four sky colours of an environment table at `level`: colour r blends its stop a to a + 1
// by min(level - a, 1), a = min(int(level), 1).
void BgSkyColoursOfTable(const u32 table[12], f32 level, u32 out[4]);
// The shading colour of two RGBA8 colours of a colour-set row (channels as signed bytes) blended
// by t, over 255, with 0 as the fourth value.
void BgShadingColourOf(u32 source, u32 target, f32 t, f32 out[4]);

// A map's light set, a 192-byte row of common block 204 (the map file table's row): bytes 8-179
// are the graphics manager's shading set in order, each of the nine RGB triples at 72 given 1.0
// as a fourth value (52 floats), and bytes 180-191 three further values.
inline constexpr u32 BgLightRowSize = 192;
inline constexpr u32 BgShadingSetFloats = 52;
bool BgShadingSetOfRow(const u8* row, f32 set[BgShadingSetFloats], f32 extra[3]);
// Hands row `mapRow`'s light set to the graphics manager (its shading set and three values);
// false when block 204 has no such row or there is no graphics manager.
bool ApplyBgLightSet(u32 mapRow);

// The battle's lights of a map row, kept after the 192 bytes of its light set: the direction the
// sun's light travels (when bit 0 of the word at 192 is set) and the map's lamp (bit 1).
struct BgBattleLights {
    bool hasSun = false;
    f32 sunDirection[3] = {0.0f, -1.0f, 0.0f};
    bool hasLamp = false;
    f32 lampPosition[3] = {0.0f, 0.0f, 0.0f};
    f32 lampColour[3] = {1.0f, 1.0f, 1.0f};
    f32 lampRange = 1.0f;
    f32 lampIntensity = 1.0f;
};
inline constexpr u32 BgBattleLightsSize = 240;
// False when block 204 has no such row or its rows are too short for them.
bool BgBattleLightsOfRow(u32 mapRow, BgBattleLights& out);

// A light entry of a map background: four colour bytes (R, G, B, A) and an intensity. A map file
// may carry two (block 84), the area light that lights its objects and the ambient light; they
// stand over its row's light set.
struct BgLightEntry {
    u8 colour[4] = {255, 255, 255, 255};
    f32 intensity = 1.0f;
};
struct BgMapLights {
    BgLightEntry area;
    BgLightEntry ambient;
};
// The colour records of a light entry: each colour byte / 255 times the intensity.
void AreaLightParams(const BgLightEntry& entry, f32 out[4]);
void AmbientLightParams(const BgLightEntry& entry, f32 out[4]);
// The light entries of a decoded map file; false when it has none (or a short block).
bool BgMapLightsOf(const u8* mapData, u64 size, BgMapLights& out);
// Hands them to the graphics manager: the area light's colour becomes the objects' colour (the
// shading set's ninth colour, the battle's sun) and the ambient light's the colour adjustment
// (the sky's ambient light). False without a graphics manager.
bool ApplyBgMapLights(const BgMapLights& lights);

// The label text of map row `mapRow` (block 204's text offset, past a tag prefix, and looked up
// through the text manager when there is one); null without a row or a text.
const char* BgMapLabel(u32 mapRow);

// The part animations of layer 0 by event object number: byte n of common block 200 is the part
// id that object number n acts on; without that byte (or a loaded map) nothing is acted on.
// -1 when object number n has no part id.
int EventObjectPartId(int objectNumber);
void SetEventMapObjectTrigger(int objectNumber);
void ReverseEventMapObjectTrigger(int objectNumber);
// 3 (stopped) also for an object number without a part id.
int GetPartsState(int objectNumber);

} // namespace Kivo::Application
