#include "kivo/application/worldmap/WorldmapSampleScene.h"

#include "kivo/application/data/GameFlagWork.h"
#include "kivo/application/data/GameVariable.h"
#include "kivo/application/data/SystemDataManager.h"
#include "kivo/application/event/StoryPosition.h"
#include "kivo/application/draw/FrameDraw.h"
#include "kivo/application/worldmap/WorldmapManager.h"
#include "kivo/application/worldmap/WorldmapObjectManager.h"
#include "kivo/application/worldmap/WorldmapStoryBytes.h"
#include "nn/diag/Log.h"
#include "ov/graphics/CommandContext.h"

namespace Kivo::Application {

namespace {

bool g_started = false;

// The title's layouts cover the game list's stages: the sample draws the scene again at the
// head of the menus' list, which runs after them.
void DrawOverTitle(void* manager, Ov::Graphics::CommandContext& commands, Ov::Graphics::Texture*) {
    // The menus' list has no prologue of its own: what the scene sets is put back for them.
    commands.PushStateMask(0xFFFFFFFF);
    // The state the game list's prologue gives its stages: the blend back to plain, blending off.
    static constexpr f32 Zero[4] = {0, 0, 0, 0};
    commands.SetTexture(4, Zero, Zero);
    commands.SetStateFlag(0x80, false);
    commands.SetColor(0xFFFFFFFF);
    static_cast<WorldmapObjectManager*>(manager)->DrawScene(commands);
    commands.PopStateMask();
    commands.SetColor(0xFFFFFFFF);
    commands.SetState13(0, 0);
}

} // namespace

bool StepWorldmapAreaSample(WorldmapObjectManager& m) {
    if (g_started) return true;
    g_started = true;
    const u16 variable = g_smallSystemTable.FirstTable().Row(1).U16(2);
    if (variable == 0) {
        nn::diag::LogVerbose(0, "kivo: world map sample: the world-map data has no area 0");
        return false;
    }
    SetVariable(g_gameFlagWork.flags.View(), variable, 1);
    // The story has begun (its overview routes are open), the party came to the area from the
    // camp (marker 17) by the lake (marker 19) and may leave it for the overview again, and the
    // camp's market is open.
    SetVariable(g_gameFlagWork.flags.View(), 4, 1);
    SetVariable(g_gameFlagWork.flags.View(), 1173, 1);
    // The camp's market is open (the areas' shop gate).
    SetVariable(g_gameFlagWork.flags.View(), 1131, 1);
    WorldmapBytes::SetByte(WorldmapBytes::CurrentMarker, 19);
    WorldmapBytes::SetByte(WorldmapBytes::MoveStartMarker, 19);
    WorldmapBytes::SetByte(WorldmapBytes::PreviousMarker, 17);
    // The story puts the party on the area's entrance (base point id 1).
    StoryField::SetByte(StoryField::LocationCode, 1);
    StoryField::SetByte(StoryField::LocationCode + 1, 0);
    if (g_worldmapManager == nullptr && CreateWorldmapManager() == nullptr) {
        nn::diag::LogVerbose(0, "kivo: world map sample: no room for the world-map manager");
        return false;
    }
    if (g_frameDrawHook.inUse == 0) g_frameDrawHook = {1, DrawOverTitle, &m};
    return true;
}

} // namespace Kivo::Application
