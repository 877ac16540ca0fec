#pragma once
// Application services of the platform: notifications, focus, operation and performance
// modes, the desired language, the exit-request section and screenshot settings.
#include <cstddef>
#include "common/Types.h"
#include "nn/Result.h"
#include "nn/TimeSpan.h"

namespace nn::oe {

using Message = u32;

constexpr Message MessageExitRequest = 4;
constexpr Message MessageFocusStateChanged = 15;
constexpr Message MessageResume = 16;
constexpr Message MessageOperationModeChanged = 30;
constexpr Message MessagePerformanceModeChanged = 31;

enum FocusState {
    FocusState_InFocus = 1,
    FocusState_OutOfFocus = 2,
    FocusState_Background = 3,
};

enum FocusHandlingMode {
    FocusHandlingMode_Suspend = 0,
    FocusHandlingMode_Notify = 1,
    FocusHandlingMode_SuspendAndNotify = 2,
    FocusHandlingMode_InFocusOnly = 3,
};

enum OperationMode {
    OperationMode_Handheld = 0,
    OperationMode_Console = 1,
};

enum PerformanceMode {
    PerformanceMode_Normal = 0,
    PerformanceMode_Boost = 1,
};

// A language code such as "ja", "en-US" or "zh-Hant", NUL-padded to eight bytes.
struct LanguageCode {
    char string[8];
};
static_assert(sizeof(LanguageCode) == 8);

void Initialize();

void SetOperationModeChangedNotificationEnabled(bool enabled);
void SetPerformanceModeChangedNotificationEnabled(bool enabled);
void SetResumeNotificationEnabled(bool enabled);
void SetFocusHandlingMode(int mode);

int GetOperationMode();
int GetPerformanceMode();
LanguageCode GetDesiredLanguage();

// Takes the oldest pending message; false when none is pending.
bool TryPopNotificationMessage(Message* message);
int GetCurrentFocusState();

void EnterExitRequestHandlingSection();
void LeaveExitRequestHandlingSection();

// Screenshot and inactivity settings: recorded only, there is no capture service on the host.
void InitializeCopyrightFrameBuffer(void* buffer, std::size_t size);
void SetCopyrightImage(const void* data, std::size_t size, int x, int y, int width, int height, int originMode);
void SetCopyrightVisibility(bool visible);
void EnableScreenShot();
void DisableScreenShot();
void SetUserInactivityDetectionTimeExtended(bool extended);

// Time the program has been running: the system tick, so stepped runs see one 60th of a
// second per game step.
TimeSpan GetProgramTotalActiveTime();

} // namespace nn::oe

namespace nn::oe::host {

// What the host fills the notification queue with: the window layer posts focus changes,
// the signal handlers and the --frames limit post exit requests.
void PostExitRequest();
void PostFocusState(int focusState);
void PostResume();
void PostOperationMode(int mode);
void PostPerformanceMode(int mode);

// The host's --frames limit: the frame loop posts the exit request once this many display
// frames have passed (-1: no limit).
i64 GetFrameLimit();

// SIGINT and SIGTERM post an exit request (installed by Initialize; idempotent).
void InstallSignalHandlers();

// True once an exit request has been delivered and no holder keeps the exit-request
// section any more: the frame loop then ends the process.
bool IsExitReady();
// Ends the process with status 0 when IsExitReady(); otherwise returns. The stepped clock is
// released to the machine's clock (no step follows), then the exit hook runs: it ends what
// must not be cut off (the sound engine's thread, an audio file being
// written); destructors still do not run.
void EndProcessIfExitReady();
// Ends the process at once with `status`, the exit hook run first as for an exit request: for
// content the program cannot go on without.
[[noreturn]] void EndProcessWithStatus(int status);
using ExitHook = void (*)();
void SetExitHook(ExitHook hook);
int GetExitRequestSectionCount();

// Maps a POSIX locale name ("en_GB.UTF-8", "zh_TW", "C") to a language code.
LanguageCode LanguageCodeFromLocale(const char* locale);
// The desired language before the --language override: LC_ALL, then LC_MESSAGES, then LANG.
LanguageCode LanguageCodeFromEnvironment();

struct ScreenShotState {
    bool enabled;
    bool copyrightBufferSet;
    bool copyrightImageSet;
    bool copyrightVisible;
    bool inactivityDetectionExtended;
};
ScreenShotState GetScreenShotState();

// Empties the queue, forgets pending exits and section holders and restores the docked
// modes and the focus; the notification enables stay (tests and
// a re-initialised host).
void ResetState();

} // namespace nn::oe::host
