#pragma once
// The battle map's lights and deferred passes. The battle draws them on a screen of its own,
// drawn before screen 0 (whose last layers clear and draw the game's whole frame): its scene has
// the sun, the sky's ambient light and the map's lamp from the map's light set, the sun's shadow
// record fitted to the map, and the geometry buffer, lighting and reduced-translucency passes as
// the deferred sample sets them up. The map background's mesh pass draws into that screen (its
// mesh also casts into the sun's map and receives from it), the banner is one of its models, a
// decal lies on the ground, and the screen's lit picture and its lamp's flare go into the frame
// where the map is drawn.
#include "common/Types.h"

namespace Kivo::Application {

// Once a drawn battle frame, with the battle camera's view and projection (depth in the device's
// range): the first call sets everything up, later ones follow the camera.
void DrawBattleLighting(const f32 view[16], const f32 projection[16]);
// The screen's batches of the frame drawn, once the frame's screens take batches (with the sample
// screens' own); nothing when no battle frame was drawn.
void SubmitBattleLightingBatches();
// Everything let go with the battle; nothing when it was not set up.
void ReleaseBattleLighting();
// The battle's screen id, -1 while there is none.
i32 BattleLightingScreen();

// What the graphics system holds of lighting, read back from its screens: the lights of screen
// 0's scene, the further screens and their scenes' lights, and the screens' shadow records.
struct LightingLeft {
    u32 screenZeroLights = 0;
    u32 furtherScreens = 0;
    u32 furtherLights = 0;
    u32 shadowRecords = 0;
};
LightingLeft ReadLightingLeft();
// A screen that draws without the battle's lighting logs what is left of it (`who` leads the
// line).
void LogLightingLeft(const char* who);

} // namespace Kivo::Application
