#include "nn/oe/ApplicationServices.h"

#include <signal.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>

#include "nn/diag/Log.h"
#include "nn/host/HostOptions.h"
#include "nn/os/SteppedClock.h"
#include "nn/os/Tick.h"

namespace nn::oe {

namespace {

struct State {
    std::mutex mutex;
    std::deque<Message> queue;
    bool operationModeNotify = false;
    bool performanceModeNotify = false;
    bool resumeNotify = false;
    int focusHandlingMode = FocusHandlingMode_Suspend;
    int focusState = FocusState_InFocus;
    int operationMode = OperationMode_Console;
    int performanceMode = PerformanceMode_Boost;
    bool exitPosted = false;    // an exit request was queued (the platform sends one only)
    bool exitDelivered = false; // ... and the program has taken it from the queue
    bool exitReady = false;
    int sectionCount = 0;
    host::ScreenShotState screenShot = {true, false, false, false, false};
};

State& GetState() {
    static State state;
    return state;
}

// Written by the signal handlers only; the queue is filled from it when popping.
std::atomic<int> g_signalExitRequest{0};
static_assert(std::atomic<int>::is_always_lock_free);
std::atomic<bool> g_handlersInstalled{false};

void OnTerminationSignal(int) {
    g_signalExitRequest.store(1, std::memory_order_relaxed);
}

void PostExitRequestLocked(State& s) {
    if (s.exitPosted) return;
    s.exitPosted = true;
    s.queue.push_back(MessageExitRequest);
}

LanguageCode MakeCode(const char* text) {
    LanguageCode code = {};
    std::size_t n = strnlen(text, sizeof(code.string) - 1);
    std::memcpy(code.string, text, n);
    return code;
}

bool SameText(const char* a, std::size_t n, const char* b) {
    return std::strlen(b) == n && std::strncmp(a, b, n) == 0;
}

} // namespace

void Initialize() {
    host::InstallSignalHandlers();
}

void SetOperationModeChangedNotificationEnabled(bool enabled) {
    State& s = GetState();
    std::lock_guard lock(s.mutex);
    s.operationModeNotify = enabled;
}

void SetPerformanceModeChangedNotificationEnabled(bool enabled) {
    State& s = GetState();
    std::lock_guard lock(s.mutex);
    s.performanceModeNotify = enabled;
}

void SetResumeNotificationEnabled(bool enabled) {
    State& s = GetState();
    std::lock_guard lock(s.mutex);
    s.resumeNotify = enabled;
}

void SetFocusHandlingMode(int mode) {
    State& s = GetState();
    std::lock_guard lock(s.mutex);
    s.focusHandlingMode = mode;
}

int GetOperationMode() {
    State& s = GetState();
    std::lock_guard lock(s.mutex);
    return s.operationMode;
}

int GetPerformanceMode() {
    State& s = GetState();
    std::lock_guard lock(s.mutex);
    return s.performanceMode;
}

LanguageCode GetDesiredLanguage() {
    const std::string& forced = nn::host::Options().language;
    if (!forced.empty()) {
        // A locale name ("fr_CA.UTF-8") is mapped; a short code is taken as it stands.
        if (forced.find_first_of("_.@") != std::string::npos) return host::LanguageCodeFromLocale(forced.c_str());
        if (forced.size() < sizeof(LanguageCode::string)) return MakeCode(forced.c_str());
        std::fprintf(stderr, "kivo: ignoring --language '%s' (a code has at most 7 characters)\n", forced.c_str());
    }
    return host::LanguageCodeFromEnvironment();
}

bool TryPopNotificationMessage(Message* message) {
    State& s = GetState();
    std::lock_guard lock(s.mutex);
    if (g_signalExitRequest.exchange(0, std::memory_order_relaxed) != 0) PostExitRequestLocked(s);
    if (s.queue.empty()) return false;
    *message = s.queue.front();
    s.queue.pop_front();
    if (*message == MessageExitRequest) s.exitDelivered = true;
    return true;
}

int GetCurrentFocusState() {
    State& s = GetState();
    std::lock_guard lock(s.mutex);
    return s.focusState;
}

void EnterExitRequestHandlingSection() {
    State& s = GetState();
    std::lock_guard lock(s.mutex);
    ++s.sectionCount;
}

void LeaveExitRequestHandlingSection() {
    State& s = GetState();
    std::lock_guard lock(s.mutex);
    // The program also leaves after handling an exit request without having entered.
    if (s.sectionCount > 0) --s.sectionCount;
    if (s.exitDelivered && s.sectionCount == 0) s.exitReady = true;
}

void InitializeCopyrightFrameBuffer(void* buffer, std::size_t size) {
    State& s = GetState();
    std::lock_guard lock(s.mutex);
    s.screenShot.copyrightBufferSet = buffer != nullptr && size != 0;
}

void SetCopyrightImage(const void* data, std::size_t size, int, int, int, int, int) {
    State& s = GetState();
    std::lock_guard lock(s.mutex);
    s.screenShot.copyrightImageSet = data != nullptr && size != 0;
}

void SetCopyrightVisibility(bool visible) {
    State& s = GetState();
    std::lock_guard lock(s.mutex);
    s.screenShot.copyrightVisible = visible;
}

void EnableScreenShot() {
    State& s = GetState();
    std::lock_guard lock(s.mutex);
    s.screenShot.enabled = true;
}

void DisableScreenShot() {
    State& s = GetState();
    std::lock_guard lock(s.mutex);
    s.screenShot.enabled = false;
}

void SetUserInactivityDetectionTimeExtended(bool extended) {
    State& s = GetState();
    std::lock_guard lock(s.mutex);
    s.screenShot.inactivityDetectionExtended = extended;
}

TimeSpan GetProgramTotalActiveTime() {
    return nn::os::ConvertToTimeSpan(nn::os::GetSystemTick());
}

} // namespace nn::oe

namespace nn::oe::host {

i64 GetFrameLimit() {
    return nn::host::Options().frames;
}

void PostExitRequest() {
    State& s = GetState();
    std::lock_guard lock(s.mutex);
    PostExitRequestLocked(s);
}

void PostFocusState(int focusState) {
    State& s = GetState();
    std::lock_guard lock(s.mutex);
    if (s.focusState == focusState) return;
    s.focusState = focusState;
    if (s.focusHandlingMode == FocusHandlingMode_Notify || s.focusHandlingMode == FocusHandlingMode_SuspendAndNotify)
        s.queue.push_back(MessageFocusStateChanged);
}

void PostResume() {
    State& s = GetState();
    std::lock_guard lock(s.mutex);
    if (s.resumeNotify) s.queue.push_back(MessageResume);
}

void PostOperationMode(int mode) {
    State& s = GetState();
    std::lock_guard lock(s.mutex);
    if (s.operationMode == mode) return;
    s.operationMode = mode;
    if (s.operationModeNotify) s.queue.push_back(MessageOperationModeChanged);
}

void PostPerformanceMode(int mode) {
    State& s = GetState();
    std::lock_guard lock(s.mutex);
    if (s.performanceMode == mode) return;
    s.performanceMode = mode;
    if (s.performanceModeNotify) s.queue.push_back(MessagePerformanceModeChanged);
}

void InstallSignalHandlers() {
    if (g_handlersInstalled.exchange(true)) return;
    struct sigaction action = {};
    action.sa_handler = OnTerminationSignal;
    sigemptyset(&action.sa_mask);
    // A second signal takes the default action, so a hung shutdown can still be interrupted.
    action.sa_flags = SA_RESTART | SA_RESETHAND;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

bool IsExitReady() {
    State& s = GetState();
    std::lock_guard lock(s.mutex);
    return s.exitReady;
}

namespace {
std::atomic<ExitHook> g_exitHook{nullptr};

double MonotonicSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}
const double g_startSeconds = MonotonicSeconds(); // at load, before main

// How long the run took against what the calling (main) thread spent on the CPU: a run that
// waits on other threads shows it as the gap between the two.
void LogRunTimes() {
    rusage usage{};
    if (getrusage(RUSAGE_THREAD, &usage) != 0) return;
    const double cpu = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                       double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
    const double wall = MonotonicSeconds() - g_startSeconds;
    nn::diag::LogVerbose(1, "host: %.3f s of wall time, %.3f s of the main thread's CPU (%.2fx)", wall, cpu,
                         cpu > 0.0 ? wall / cpu : 0.0);
}
} // namespace

void SetExitHook(ExitHook hook) {
    g_exitHook.store(hook);
}

void EndProcessIfExitReady() {
    if (!IsExitReady()) return;
    LogRunTimes();
    // No game step follows: what the hook ends must not wait on a clock that stands still.
    nn::os::host::ReleaseSteppedClock();
    if (ExitHook hook = g_exitHook.exchange(nullptr)) hook();
    std::fflush(nullptr);
    // The platform ends the program without running its destructors: worker threads may still run.
    std::_Exit(0);
}

void EndProcessWithStatus(int status) {
    nn::os::host::ReleaseSteppedClock();
    if (ExitHook hook = g_exitHook.exchange(nullptr)) hook();
    std::fflush(nullptr);
    std::_Exit(status);
}

int GetExitRequestSectionCount() {
    State& s = GetState();
    std::lock_guard lock(s.mutex);
    return s.sectionCount;
}

LanguageCode LanguageCodeFromLocale(const char* locale) {
    if (locale == nullptr || *locale == '\0') return MakeCode("en-US");
    // language[_territory][.codeset][@modifier]
    const char* p = locale;
    std::size_t langLen = std::strcspn(p, "_.@-");
    const char* territory = "";
    std::size_t territoryLen = 0;
    if (p[langLen] == '_' || p[langLen] == '-') {
        territory = p + langLen + 1;
        territoryLen = std::strcspn(territory, ".@");
    }
    const char* modifier = std::strchr(p, '@');
    auto lang = [&](const char* name) { return SameText(p, langLen, name); };
    auto region = [&](const char* name) { return SameText(territory, territoryLen, name); };

    if (lang("ja")) return MakeCode("ja");
    if (lang("fr")) return MakeCode(region("CA") ? "fr-CA" : "fr");
    if (lang("es")) return MakeCode(territoryLen == 0 || region("ES") ? "es" : "es-419");
    if (lang("de")) return MakeCode("de");
    if (lang("ko")) return MakeCode("ko");
    if (lang("zh")) {
        bool traditional = region("TW") || region("HK") || region("MO") || region("Hant") ||
                           (modifier != nullptr && std::strcmp(modifier, "@Hant") == 0);
        return MakeCode(traditional ? "zh-Hant" : "zh-Hans");
    }
    if (lang("en")) {
        bool british = region("GB") || region("UK") || region("IE") || region("AU") || region("NZ");
        return MakeCode(british ? "en-GB" : "en-US");
    }
    // "C", "POSIX" and languages the program has no texts for.
    return MakeCode("en-US");
}

LanguageCode LanguageCodeFromEnvironment() {
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && *value != '\0') return LanguageCodeFromLocale(value);
    }
    return MakeCode("en-US");
}

ScreenShotState GetScreenShotState() {
    State& s = GetState();
    std::lock_guard lock(s.mutex);
    return s.screenShot;
}

void ResetState() {
    State& s = GetState();
    std::lock_guard lock(s.mutex);
    g_signalExitRequest.store(0);
    s.queue.clear();
    s.exitPosted = false;
    s.exitDelivered = false;
    s.exitReady = false;
    s.sectionCount = 0;
    s.focusState = FocusState_InFocus;
    s.operationMode = OperationMode_Console;
    s.performanceMode = PerformanceMode_Boost;
}

} // namespace nn::oe::host
