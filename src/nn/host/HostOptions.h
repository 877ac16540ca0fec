#pragma once
#include <string>
#include <vector>
#include "common/Types.h"

namespace nn::host {

// Every step'th display frame from first to last, both included.
struct FrameRange {
    i64 first = 0;
    i64 last = 0;
    i64 step = 1;
};

// Where the calendar starts when every display frame is one game step and --clock gives no
// other: 2024-06-01T12:00:00 UTC.
constexpr i64 DefaultClockStart = 1717243200;

// The host's own command-line options. The program itself takes no arguments; these only
// configure the stand-in platform.
struct HostOptions {
    i64 frames = -1;          // end a run after this many display frames (-1: run until asked to stop)
    std::string dataDir;      // content directory behind "rom:/"; empty: Data/ beside the executable
    std::string saveDir;      // save storage behind "SAVE_DATA:/"; empty: $XDG_DATA_HOME/kivo/save
    std::string inputScript;  // recorded input for headless runs
    std::string language;     // desired language override ("en-US", "ja", ...)
    std::string audioOut;     // WAV file to write the mixed audio to
    std::string screenshotDir;
    i64 screenshotEvery = 1;  // with --screenshot, write every Nth display frame (frame 0 first)
    std::vector<FrameRange> screenshotFrames;  // with --screenshot, write these frames instead
    bool drawCapturedOnly = false;  // run the GPU work only on the frames that are written
    std::string captureDir;   // --capture-dir: the writable folder the game's screen captures go to
    i64 captureAt = -1;       // --capture-at N: the game captures display frame N as a BMP file
    i64 captureTiles = -1;    // --capture-tiles N: frames N..N+15 as tiles, then stitched
    bool window = false;      // open a real window instead of running headless
    std::string menuSample;   // a sample menu window opened over the title (--menu-sample KIND)
    std::string efxSample;    // an effect of efx/sample.arc played over the game (--efx-sample NAME)
    std::string gfxSample;    // a graphics back-end or effect runtime sample (--gfx-sample KIND)
    bool popupDriver = false;      // post damage pop-ups over the battle's first unit
    bool battleEndDriver = false;  // defeat the computer side so the battle ends with a result
    bool battleLoseDriver = false; // defeat the player side so the battle ends in a game over
    bool battleWithdrawDriver = false; // the same in battle mode 1: a result of a stage not cleared
    bool battleLoseRingDriver = false; // the loss waits for the fortune ring's second moment
    bool skipCreation = false;     // a new game skips character creation and takes the template hero
    bool skipAdvertise = false;    // the title starts without the advertise pages
    i64 storyStep = -1;            // a new game starts at this step of the first chapter (-1: step 1)
    i64 systemFlag = -1;           // a system save flag the title sets (-1: none)
    bool stepPerFrame = false;     // one game step per display frame, whatever the wall clock says
    i64 clockStart = DefaultClockStart;  // with --step-per-frame, the calendar's start (--clock)
    bool digest = false;           // print a hash of the game state at the end of the run
    bool collisionDebug = false;   // the physics world and the query line drawn as debug lines
    i64 effectSample = -1;         // --effect-sample ID[:VARIANT]: an effect played at the first unit
    i64 effectSampleVariant = 0;
    int verbose = 0;          // the diagnostic log level (nn::diag::SetLogLevel); 1 and up: a line per content file read
};

HostOptions& Options();

// Whether --screenshot writes display frame `frame`: one of --screenshot-frames when given,
// else every --screenshot-every'th frame, and never a frame past --frames.
bool IsCapturedFrame(const HostOptions& options, u64 frame);

// Whether display frame `frame` is one the game captures itself (--capture-at, --capture-tiles).
bool IsGameCaptureFrame(const HostOptions& options, u64 frame);

// Whether display frame `frame` runs its GPU work: always, unless --draw-captured-only asks for
// the captured frames alone.
bool IsDrawnFrame(const HostOptions& options, u64 frame);

// Seconds since 1970-01-01 00:00:00 UTC of "YYYY-MM-DDTHH:MM:SS" (UTC, years 1970-9999, a
// real day of its month); false for anything else.
bool ParseClockText(const char* text, i64* posix);

// Parses argv; on a bad option writes a message to *error and returns false.
// Sets *helpShown when --help was given (the usage text goes to stdout).
bool ParseHostOptions(int argc, char** argv, HostOptions* options, std::string* error, bool* helpShown);
const char* HostUsage();

// Directory that holds the running executable (with a trailing slash).
std::string ExecutableDirectory();

} // namespace nn::host
