#pragma once
// What the game is started with. The host fills the record once, before the program starts;
// the game's start-up reads it and hands each switch to what it drives.
#include <string>

#include "common/Types.h"

namespace Kivo::Application {

struct GameLaunchOptions {
    std::string menuSample;        // a sample menu window over the title (message, command, ...)
    std::string efxSample;         // an effect of efx/sample.arc played at the centre of the view
    std::string gfxSample;         // a graphics or effect runtime sample (fontmeta, effect-limit)
    bool popupDriver = false;      // damage pop-ups over the battle's first unit
    bool battleEndDriver = false;  // the computer side defeated so the battle ends with a result
    bool battleLoseDriver = false; // the player side defeated so the battle ends in a game over
    bool battleWithdrawDriver = false; // the same in battle mode 1: the result of a stage not cleared
    bool battleLoseRingDriver = false; // the loss waits for the fortune ring's second moment
    bool skipCreation = false;     // a new game takes the template hero
    bool skipAdvertise = false;    // the title starts without the advertise pages
    int storyStep = -1;            // the first chapter's step a new game starts at (-1: step 1)
    int systemFlag = -1;           // a system save flag the title sets (-1: none)
    bool stepPerFrame = false;     // one game step per display frame
    i64 effectSample = -1;         // an effect played at the first unit's cell (-1: none)
    i64 effectSampleVariant = 0;
    bool digest = false;           // the game state's digest printed at the run's end
    bool collisionDebug = false;   // the physics world and the query line drawn as debug lines
    std::string settingsRoot;      // where config.ini is read, with its trailing separator
    i64 captureAt = -1;            // the display frame the game captures into its capture folder (-1: none)
    i64 captureTiles = -1;         // the first of sixteen frames captured as tiles, then stitched (-1: none)
};

// Before the program starts; the start-up reads what was set last.
void SetGameLaunchOptions(const GameLaunchOptions& options);

// The directory config.ini is read from, with its trailing separator.
const std::string& GetSettingsRoot();

// Whether the collision service's debug views of the world and the query line are on.
bool CollisionDebugAsked();

// The screen captures asked for display frame `frame` (shown on screen as that frame): a
// capture into the capture folder, a tile of the tile set, or the stitch of the tiles.
void RequestGameCaptures(u64 frame);

// The start-up's use of the record: the drivers and the title get their switches.
void ApplyGameLaunchOptions();

} // namespace Kivo::Application
