#include "sonk/engine/Engine.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "nn/TimeSpan.h"
#include "nn/os/Mutex.h"
#include "nn/os/SteppedClock.h"
#include "nn/os/Thread.h"
#include "sonk/bank/BankManager.h"
#include "sonk/bus/BusManager.h"
#include "sonk/clock/EngineClock.h"
#include "sonk/core/CommandQueue.h"
#include "sonk/core/StringPool.h"
#include "sonk/engine/CommandDispatcher.h"
#include "sonk/engine/DelegateThread.h"
#include "sonk/engine/EngineObjects.h"
#include "sonk/event/EventManager.h"
#include "sonk/macro/SoundMacro.h"
#include "sonk/pan/PanGains.h"
#include "sonk/object/ObjectServices.h"
#include "sonk/param/ConfigManager.h"
#include "nn/diag/Log.h"

namespace sonk {

namespace {

constexpr std::size_t kUpdateStackSize = 64 * 1024;

// The engine state: what the running engine keeps besides its managers' own holders.
struct EngineState {
    std::atomic<i32> suspendCount{0};
    std::atomic<bool> outputActive{true};
    std::atomic<f32> outputLevel{1.0f};
    SharedRef<ConfigManager> config;
    SharedRef<EventManager> events;
    SharedRef<BankManager> banks;
    SharedRef<MacroManager> macros;
    bool objectManagers = false; // created through the object services
    bool categories = false;
};

struct UpdateThreadBlock {
    nn::os::ThreadType thread{};
    bool created = false;
    alignas(nn::os::ThreadStackAlignment) u8 stack[kUpdateStackSize];
};

UpdateThreadBlock g_update;
std::atomic<EngineState*> g_state{nullptr};
std::atomic<bool> g_exit{false};
std::atomic<UpdateListener*> g_listener{nullptr};
i64 g_lastTick = 0;
u64 g_steps = 0;    // steps of the update thread, for the shut-down log
u64 g_offSteps = 0; // of them, runs between two clock steps (woken, or the guard)

struct UpdateLock {
    UpdateLock() { nn::os::InitializeMutex(&mutex, true, 0); }
    ~UpdateLock() { nn::os::FinalizeMutex(&mutex); }
    nn::os::MutexType mutex{};
};
UpdateLock g_updateLock;

constexpr ObjectManagerKind kStepManagers[] = {kManagerSound, kManagerKind3, kManagerKind4, kManagerMusic};

void PostPlain(i32 command) {
    CommandRecord* r = nullptr;
    if (AcquireCommand(&r) != kResultSuccess) return;
    r->command = command;
    SubmitCommand(r);
}

// The engine's own object managers stand in when the host installed none.
bool g_standardServices = false;

void UpdateLoop(void*) {
    std::srand(static_cast<unsigned>(GetEngineMicroseconds()));
    const f64 frequency = static_cast<f64>(GetTickFrequency());
    // On the host's stepped clock the update runs once a game step, at the step's time.
    const bool stepped = nn::os::host::IsSteppedClock();
    const int participant = stepped ? nn::os::host::JoinSteppedClock() : -1;
    u64 step = stepped ? nn::os::host::GetClockStep() : 0;
    while (!g_exit.load(std::memory_order_acquire)) {
        const i64 now = GetEngineTicks();
        const f32 dt = static_cast<f32>(static_cast<f64>(now - g_lastTick) / frequency);
        g_lastTick = now;
        RunUpdateStep(dt);
        ++g_steps;
        if (stepped) {
            nn::os::host::AcknowledgeClockStep(participant, step);
            const u64 next = nn::os::host::WaitForClockStep(participant, step, 10000000);
            if (next == step) ++g_offSteps;
            step = next;
            continue;
        }
        const f32 r = 0.01f - static_cast<f32>(static_cast<f64>(GetEngineTicks() - now) / frequency);
        const i64 ms = r >= 0.0f ? static_cast<i64>(r * 1000.0f) : 1;
        nn::os::SleepThread(nn::TimeSpan::FromNanoSeconds(ms * 1000000));
    }
    if (stepped) nn::os::host::LeaveSteppedClock(participant);
}

// Releases in the shut-down's order whatever exists.
void ReleaseManagers(EngineState* state) {
    EngineObjectServices* objects = GetEngineObjectServices();
    StopDelegateThread();
    if (objects != nullptr && state->objectManagers) {
        for (ObjectManagerKind k : {kManagerKind5, kManagerKind4, kManagerKind3, kManagerSound, kManagerMusic})
            objects->ReleaseManager(k);
    }
    state->banks.Reset();
    ReleaseBankManager();
    if (objects != nullptr && state->categories) objects->ReleaseCategories();
    state->events.Reset();
    ReleaseEventManager();
    state->macros.Reset();
    ReleaseMacroManager();
    ReleaseCommandQueue();
    if (objects != nullptr && state->objectManagers && objects->HasManager(kManagerKind10))
        objects->ReleaseManager(kManagerKind10);
    TeardownSubmixes();
    ReleaseBusManager();
    state->config.Reset();
    ReleaseConfigManager();
    DestroyCommandStringPool();
}

void DestroyState(EngineState* state) {
    if (g_standardServices) RemoveStandardObjectServices();
    g_standardServices = false;
    g_state.store(nullptr, std::memory_order_release);
    SetInitialized(false);
    Delete(state);
}

ResultCode FailStart(EngineState* state, ResultCode result) {
    nn::diag::LogVerbose(0, "sonk: start-up failed (%d)", result);
    ReleaseManagers(state);
    DestroyState(state);
    RemoveMemoryHooks();
    return result;
}

// Hands the "spka" speaker angles to the panner. A set that would leave a circle out
// of ascending order gives no meaningful speaker pair: it is refused with one log line and the
// default circles stay.
void ApplySpeakerAngles(const ConfigView& config, const char* name) {
    ResetSpeakerAngles();
    const SpeakerAngles a = config.GetSpeakerAngles();
    if (!a.present) return;
    if (!SpeakerAnglesAscending(a.stereoDegrees, a.fourDegrees, a.sixDegrees)) {
        nn::diag::LogVerbose(
            0,
            "sonk: %s: the speaker angles of its \"spka\" chunk are not in ascending circle order; the "
            "default speaker circles stay",
            name != nullptr ? name : "the configuration file");
        return;
    }
    SetSpeakerAngles(1, a.stereoDegrees);
    SetSpeakerAngles(2, a.fourDegrees);
    SetSpeakerAngles(3, a.sixDegrees);
}

} // namespace

VoiceBudget ComputeVoiceBudget(const InitParams& params, i32 totalVoiceCount) {
    VoiceBudget b{};
    b.total = totalVoiceCount;
    b.sounds = b.total + 32;
    b.soundVoices = static_cast<i32>(std::min<i64>(params.soundVoiceLimit, 2 * static_cast<i64>(b.sounds)));
    b.musicVoices =
        static_cast<i32>(std::min<i64>(params.musicVoiceLimit, 16 * static_cast<i64>(params.musicPlayerCount)));
    b.voices = static_cast<i32>(params.extraVoices) + b.soundVoices + b.musicVoices;
    return b;
}

ResultCode Initialize(const InitParams& params) {
    if (g_state.load(std::memory_order_acquire) != nullptr) return kResultSuccess;
    g_listener.store(params.updateListener, std::memory_order_release);
    if (params.allocate == nullptr || params.release == nullptr) return kResultFailure;
    InstallMemoryHooks(params.allocate, params.release);
    EngineState* state = New<EngineState>(kMemTagCore);
    if (state == nullptr) return kResultFailure;
    g_state.store(state, std::memory_order_release);
    SetInitialized(true);

    if (CreateConfigManager(params.configuration, params.configurationSize, params.minimumFadeTime) != kResultSuccess)
        return FailStart(state, kResultFailure);
    state->config = GetConfigManager();
    StartEngineClock();
    g_lastTick = GetEngineTicks();

    const ConfigView config = state->config->View();
    ApplySpeakerAngles(config, params.configurationName);
    g_standardServices = InstallStandardObjectServices();
    const VoiceBudget budget = ComputeVoiceBudget(params, state->config->GetTotalVoiceCount());
    if (CreateBusManager() != kResultSuccess) return FailStart(state, kResultFailure);
    BusInitRecord record;
    record.frameLength = 256;
    record.decodePriority = static_cast<i32>(params.decodeThreadPriority);
    record.decodeCoreMask = static_cast<i32>(params.decodeThreadCoreMask);
    record.voiceCount = budget.voices;
    record.optionA = 0;
    record.mixerParameter = params.mixerParameter;
    record.optionB = params.optionB;
    const MachineSettings machine = config.GetMachineSettings();
    record.machineValue = machine.value;
    record.machineByte = machine.byte1;
    record.machineFlag = machine.flag;
    if (ResultCode r = SetupSubmixes(record); r != kResultSuccess) return FailStart(state, r);
    if (ResultCode r = CreateCommandQueue(params.commandQueueCapacity); r != kResultSuccess) return FailStart(state, r);
    if (ResultCode r = CreateEventManager(params.eventInstanceCount, config); r != kResultSuccess)
        return FailStart(state, r);
    state->events = GetEventManager();
    EngineObjectServices* objects = GetEngineObjectServices();
    if (objects != nullptr) {
        if (ResultCode r = objects->CreateCategories(config); r != kResultSuccess) return FailStart(state, r);
        state->categories = true;
    }
    if (ResultCode r = CreateBankManager(params.bankCount, params.bankOption); r != kResultSuccess)
        return FailStart(state, r);
    state->banks = GetBankManager();
    if (objects != nullptr) {
        state->objectManagers = true;
        const u32 s = static_cast<u32>(budget.sounds);
        if (ResultCode r = objects->CreateManager(kManagerSound, s, 0); r != kResultSuccess) return FailStart(state, r);
        if (ResultCode r = objects->CreateManager(kManagerKind3, 2 * s, 0); r != kResultSuccess)
            return FailStart(state, r);
        if (ResultCode r = objects->CreateManager(kManagerKind4, 2 * s, params.soundVoiceLimit); r != kResultSuccess)
            return FailStart(state, r);
        if (ResultCode r = objects->CreateManager(kManagerKind5, static_cast<u32>(budget.voices), 0);
            r != kResultSuccess)
            return FailStart(state, r);
    }
    if (ResultCode r = StartDelegateThread(params.threadPriority, params.coreMask); r != kResultSuccess)
        return FailStart(state, r);
    if (objects != nullptr) {
        if (ResultCode r = objects->CreateManager(kManagerMusic, params.musicVoiceLimit, params.musicPlayerCount);
            r != kResultSuccess)
            return FailStart(state, r);
        if (params.extraVoices != 0) {
            if (ResultCode r = objects->CreateManager(kManagerKind10, params.extraVoices, 0); r != kResultSuccess)
                return FailStart(state, r);
        }
    }
    // Without the macro manager the engine runs on and no macro runs.
    if (CreateMacroManager(params.musicPlayerCount + static_cast<u32>(budget.sounds)) == kResultSuccess)
        state->macros = GetMacroManager();
    if (CreateCommandStringPool() != kResultSuccess) return FailStart(state, kResultFailure);

    g_exit.store(false, std::memory_order_release);
    g_steps = 0;
    g_offSteps = 0;
    if (nn::os::CreateThread(&g_update.thread, &UpdateLoop, nullptr, g_update.stack, kUpdateStackSize,
                             params.threadPriority)
            .IsFailure())
        return FailStart(state, kResultFailure);
    g_update.created = true;
    if (params.coreMask != -1)
        nn::os::SetThreadCoreMask(&g_update.thread, nn::os::IdealCoreDontCare, static_cast<u64>(params.coreMask));
    nn::os::SetThreadName(&g_update.thread, "SonkUpdate");
    nn::os::StartThread(&g_update.thread);
    nn::diag::LogVerbose(1, "sonk: engine started: %d voices, %d buses", budget.voices,
                         GetBusManager() ? GetBusManager()->GetBusCount() : 0);
    return kResultSuccess;
}

ResultCode Finalize() {
    EngineState* state = g_state.load(std::memory_order_acquire);
    if (state == nullptr) return kResultSuccess;
    g_exit.store(true, std::memory_order_release);
    nn::os::host::WakeClockParticipants();
    if (g_update.created) {
        nn::os::WaitThread(&g_update.thread);
        nn::os::DestroyThread(&g_update.thread);
        g_update.created = false;
    }
    nn::diag::LogVerbose(1, "sonk: update thread stopped after %llu steps (%llu between clock steps)",
                         static_cast<unsigned long long>(g_steps), static_cast<unsigned long long>(g_offSteps));
    EngineObjectServices* objects = GetEngineObjectServices();
    if (objects != nullptr && state->objectManagers) {
        // Whatever still plays stops at once; the steps on this thread release it.
        while (objects->GetActiveSoundCount() > 0) {
            objects->StopAllSounds(0.0f);
            objects->StopAllMusic(0.0f);
            if (objects->HasManager(kManagerKind10)) objects->StopAllKind10(0.0f);
            RunUpdateStep(1.0f);
            nn::os::YieldThread();
        }
    }
    ReleaseManagers(state);
    DestroyState(state);
    RemoveMemoryHooks();
    nn::diag::LogVerbose(1, "sonk: engine stopped");
    return kResultSuccess;
}

void RunUpdateStep(f32 dt) {
    nn::os::LockMutex(&g_updateLock.mutex);
    UpdateListener* listener = g_listener.load(std::memory_order_acquire);
    if (listener != nullptr) listener->OnUpdateBegin();
    if (SharedRef<ConfigManager> config = GetConfigManager()) config->Update(dt);
    if (SharedRef<EventManager> events = GetEventManager()) events->Advance(dt);
    DispatchCommand();
    EngineObjectServices* objects = GetEngineObjectServices();
    if (objects != nullptr) objects->UpdateCategories(dt);
    if (SharedRef<BankManager> banks = GetBankManager()) banks->Tick(dt);
    if (objects != nullptr) {
        for (ObjectManagerKind k : kStepManagers)
            objects->UpdateManager(k, dt);
        if (objects->HasManager(kManagerKind10)) objects->UpdateManager(kManagerKind10, dt);
        objects->UpdateManager(kManagerKind5, dt);
    }
    // The bus-linked fade list has no entries in this system: nothing adds to it.
    UpdateSubmixes(dt);
    if (listener != nullptr) listener->OnUpdateEnd();
    nn::os::UnlockMutex(&g_updateLock.mutex);
}

void SuspendEngine() {
    EngineState* state = g_state.load(std::memory_order_acquire);
    if (state == nullptr) return;
    if (state->suspendCount.load(std::memory_order_acquire) == 0) PostPlain(59);
    state->suspendCount.fetch_add(1, std::memory_order_acq_rel);
}

void ResumeEngine() {
    EngineState* state = g_state.load(std::memory_order_acquire);
    if (state == nullptr || state->suspendCount.load(std::memory_order_acquire) <= 0) return;
    if (state->suspendCount.fetch_sub(1, std::memory_order_acq_rel) - 1 > 0) return;
    state->suspendCount.store(0, std::memory_order_release);
    PostPlain(60);
}

ResultCode SetOutputActive(bool on) {
    EngineState* state = g_state.load(std::memory_order_acquire);
    if (state == nullptr) return kResultNotInitialized;
    state->outputActive.store(on, std::memory_order_release);
    if (SharedRef<BusManager> buses = GetBusManager())
        buses->SetSpecialLevel(4, 0, on ? state->outputLevel.load(std::memory_order_acquire) : 0.0f, 0.0f);
    return kResultSuccess;
}

bool IsOutputActive() {
    EngineState* state = g_state.load(std::memory_order_acquire);
    return state != nullptr && state->outputActive.load(std::memory_order_acquire);
}

ResultCode SetMasterVolume(f32 level) {
    EngineState* state = g_state.load(std::memory_order_acquire);
    if (state == nullptr) return kResultNotInitialized;
    state->outputLevel.store(level, std::memory_order_release);
    SharedRef<BusManager> buses = GetBusManager();
    if (!buses || buses->GetSpecial(4) == nullptr) return kResultFailure;
    buses->SetSpecialLevel(4, 0, state->outputActive.load(std::memory_order_acquire) ? level : 0.0f, 0.0f);
    return kResultSuccess;
}

} // namespace sonk
