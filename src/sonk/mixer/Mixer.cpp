#include "sonk/mixer/Mixer.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include "nn/os/ConditionVariable.h"
#include "nn/os/Mutex.h"
#include "nn/os/Thread.h"
#include "sonk/core/Memory.h"
#include "sonk/effect/Effect.h"
#include "sonk/mixer/MixVoice.h"
#include "sonk/output/AudioOutput.h"
#include "sonk/pool/BlockPool.h"

namespace sonk {
namespace {

constexpr std::size_t kWorkerBlockBytes = 72 * 1024;
constexpr std::size_t kWorkerStackOffset = 4 * 1024;
constexpr std::size_t kWorkerStackBytes = 64 * 1024;
constexpr std::size_t kWorkerEntryOffset = 68 * 1024;

// A queued piece of work: a voice renders into its slot's buffers, a submix stage in place.
struct Job {
    MixNode* node;
    i32 slot;
};

struct WorkerEntry {
    void (*function)(i32);
    i32 argument;
};
static_assert(sizeof(nn::os::ThreadType) <= kWorkerStackOffset);

struct MixerState {
    MixerState() {
        for (nn::os::MutexType* m : {&graphLock, &submixListLock, &voiceListLock, &heapVoiceListLock, &voiceParamLock,
                                     &jobQueueLock, &renderLock})
            nn::os::InitializeMutex(m, true, 0);
        nn::os::InitializeMutex(&barrierLock, false, 0);
        nn::os::InitializeConditionVariable(&wake);
        nn::os::InitializeConditionVariable(&done);
        frameBufferPool.Init();
        stagePool.Init();
    }

    bool started = false;
    MixerParams params{};
    MixFormat format{};
    OutputRecord* records[Mixer::MaxRecords] = {};
    i32 recordCount = 0;
    BlockPool frameBufferPool;
    BlockPool stagePool;
    MixVoice* voices = nullptr;
    MixVoice* heapVoices = nullptr;
    // One gain and level slot per voice; a voice takes one when it joins.
    MatrixTable matrixTable;
    u64 nextVoiceId = 1;
    SubmixStage* submixes = nullptr;
    f32** scratch = nullptr; // two per worker, one pair without workers
    i32 scratchCount = 0;

    i32 workerCount = 0;
    u8** workerBlocks = nullptr;
    Job* jobs = nullptr; // first-in first-out ring
    i32 jobCapacity = 0;
    // With workers, voices render in parallel into slots and are mixed into their targets
    // afterwards in list order, so the mix does not depend on which worker finished first.
    f32** slotBuffers = nullptr; // two per slot: the frame and the vibration frame
    i32* slotFrames = nullptr;
    i32 jobHead = 0;
    i32 jobCount = 0;
    bool quit = false;
    i32 arrived = 0;
    u64 generation = 0;

    nn::os::MutexType graphLock{};
    nn::os::MutexType submixListLock{};
    nn::os::MutexType voiceListLock{};
    nn::os::MutexType heapVoiceListLock{};
    nn::os::MutexType voiceParamLock{};
    nn::os::MutexType jobQueueLock{};
    nn::os::MutexType barrierLock{};
    nn::os::MutexType renderLock{};
    nn::os::ConditionVariableType wake{};
    nn::os::ConditionVariableType done{};
};

MixerState& S() {
    static MixerState state;
    return state;
}

struct Guard {
    explicit Guard(nn::os::MutexType* m) : mutex(m) { nn::os::LockMutex(mutex); }
    ~Guard() { nn::os::UnlockMutex(mutex); }
    nn::os::MutexType* mutex;
};

bool PushJob(MixNode* node, i32 slot) {
    MixerState& s = S();
    Guard g(&s.jobQueueLock);
    if (s.jobCount >= s.jobCapacity) return false; // sized so this does not happen
    s.jobs[(s.jobHead + s.jobCount) % s.jobCapacity] = {node, slot};
    ++s.jobCount;
    return true;
}

bool PopJob(Job* job) {
    MixerState& s = S();
    Guard g(&s.jobQueueLock);
    if (s.jobCount == 0) return false;
    *job = s.jobs[s.jobHead];
    s.jobHead = (s.jobHead + 1) % s.jobCapacity;
    --s.jobCount;
    return true;
}

void RunJobs() {
    MixerState& s = S();
    Job job;
    while (PopJob(&job)) {
        if (job.node->GetKind() == MixNodeKind_Voice)
            s.slotFrames[job.slot] =
                static_cast<MixVoice*>(job.node)->Render(s.slotBuffers[2 * job.slot], s.slotBuffers[2 * job.slot + 1]);
        else if (job.node->GetKind() == MixNodeKind_Submix)
            static_cast<SubmixStage*>(job.node)->Render();
    }
}

void WorkerLoop(i32) {
    MixerState& s = S();
    nn::os::LockMutex(&s.barrierLock);
    for (;;) {
        if (++s.arrived == s.workerCount) nn::os::SignalConditionVariable(&s.done);
        const u64 seen = s.generation;
        while (s.generation == seen && !s.quit)
            nn::os::WaitConditionVariable(&s.wake, &s.barrierLock);
        if (s.quit) break;
        nn::os::UnlockMutex(&s.barrierLock);
        RunJobs();
        nn::os::LockMutex(&s.barrierLock);
    }
    nn::os::UnlockMutex(&s.barrierLock);
}

void WorkerThread(void* argument) {
    const WorkerEntry* entry = static_cast<const WorkerEntry*>(argument);
    entry->function(entry->argument);
}

// Every worker drains the queue once; returns when all have arrived again.
void BarrierPass() {
    MixerState& s = S();
    nn::os::LockMutex(&s.barrierLock);
    s.arrived = 0;
    ++s.generation;
    nn::os::BroadcastConditionVariable(&s.wake);
    while (s.arrived < s.workerCount)
        nn::os::WaitConditionVariable(&s.done, &s.barrierLock);
    nn::os::UnlockMutex(&s.barrierLock);
}

void WaitForWorkersReady() {
    MixerState& s = S();
    nn::os::LockMutex(&s.barrierLock);
    while (s.arrived < s.workerCount)
        nn::os::WaitConditionVariable(&s.done, &s.barrierLock);
    nn::os::UnlockMutex(&s.barrierLock);
}

std::size_t LargestNode() {
    return std::max({sizeof(MixVoice), sizeof(SubmixStage), sizeof(OutputStage)});
}

void DestroyVoice(MixVoice* v, bool heap) {
    v->Quiesce();
    {
        // Slots are taken and freed under the voice-list lock, heap voices' too.
        nn::os::LockMutex(&S().voiceListLock);
        ReleaseMatrixSlot(v->GetSlot());
        nn::os::UnlockMutex(&S().voiceListLock);
    }
    v->AttachSlot(nullptr);
    if (heap) {
        Delete(v);
    } else {
        v->~MixVoice();
        S().stagePool.Free(v);
    }
}

void StopWorkers() {
    MixerState& s = S();
    if (s.workerBlocks == nullptr) return;
    nn::os::LockMutex(&s.barrierLock);
    s.quit = true;
    nn::os::BroadcastConditionVariable(&s.wake);
    nn::os::UnlockMutex(&s.barrierLock);
    for (i32 i = 0; i < s.workerCount; ++i) {
        u8* block = s.workerBlocks[i];
        if (block == nullptr) continue;
        auto* thread = reinterpret_cast<nn::os::ThreadType*>(block);
        nn::os::WaitThread(thread);
        nn::os::DestroyThread(thread);
        FreeAligned(block);
    }
    FreeAligned(s.workerBlocks);
    s.workerBlocks = nullptr;
    FreeAligned(s.jobs);
    s.jobs = nullptr;
    if (s.slotBuffers != nullptr)
        for (i32 i = 0; i < 2 * s.jobCapacity; ++i)
            FreeAligned(s.slotBuffers[i]);
    FreeAligned(s.slotBuffers);
    s.slotBuffers = nullptr;
    FreeAligned(s.slotFrames);
    s.slotFrames = nullptr;
    s.jobCapacity = s.jobHead = s.jobCount = 0;
    s.workerCount = 0;
}

void FreeGraph() {
    MixerState& s = S();
    for (MixVoice* v = s.voices; v != nullptr;) {
        MixVoice* next = v->nextInList;
        DestroyVoice(v, false);
        v = next;
    }
    s.voices = nullptr;
    for (MixVoice* v = s.heapVoices; v != nullptr;) {
        MixVoice* next = v->nextInList;
        DestroyVoice(v, true);
        v = next;
    }
    s.heapVoices = nullptr;
    for (SubmixStage* st = s.submixes; st != nullptr;) {
        SubmixStage* next = st->nextInList;
        st->~SubmixStage();
        s.stagePool.Free(st);
        st = next;
    }
    s.submixes = nullptr;
    for (OutputRecord*& r : s.records) {
        if (r == nullptr) continue;
        if (r->root != nullptr) {
            r->root->~OutputStage();
            s.stagePool.Free(r->root);
        }
        for (void* b : r->buffers)
            FreeAligned(b);
        Free(r);
        r = nullptr;
    }
    s.recordCount = 0;
    for (i32 i = 0; i < s.scratchCount; ++i)
        FreeAligned(s.scratch[i]);
    FreeAligned(s.scratch);
    s.scratch = nullptr;
    s.scratchCount = 0;
    s.frameBufferPool.Release();
    s.stagePool.Release();
    DestroyMatrixTable(s.matrixTable);
}

// A joining voice takes its matrix slot under the voice-list lock and joins its list; the slot
// table's result (7 when every slot is taken) otherwise.
i32 RegisterVoice(MixVoice* voice, bool heap) {
    MixerState& s = S();
    {
        Guard g(&s.voiceListLock);
        MatrixSlot* slot = nullptr;
        const i32 rc = RegisterMatrixSlot(&s.matrixTable, s.nextVoiceId, &slot);
        if (rc != 0) return rc;
        ++s.nextVoiceId;
        voice->AttachSlot(slot);
        if (!heap) {
            voice->nextInList = s.voices;
            s.voices = voice;
            return 0;
        }
    }
    Guard g(&s.heapVoiceListLock);
    voice->nextInList = s.heapVoices;
    s.heapVoices = voice;
    return 0;
}

i32 FailStart() {
    StopWorkers();
    FreeGraph();
    AudioOutput::Close();
    return -1;
}

} // namespace

i32 Mixer::Start(const MixerParams& params) {
    MixerState& s = S();
    if (params.laneCount > 8 || s.started) return -1;
    s.params = params;
    s.format = {params.sampleRate, params.laneCount, params.frameLength, params.frameLength * 128};
    s.workerCount = params.workerCount > 0 ? params.workerCount : 0;

    // An output that does not open fails the start instead of leaving a mixer without a device.
    if (AudioOutput::Open(params.sampleRate, params.laneCount, &Mixer::RenderCallback, params.frameLength,
                          params.workerPriority, params.workerCoreMask, params.vibration, params.tvVolume,
                          params.speakerVolume, params.externalVolume) != 0) {
        s.workerCount = 0;
        return -1;
    }

    const i32 kinds[2] = {OutputRecordKind_Main, OutputRecordKind_Vibration};
    const i32 deviceRate = AudioOutput::GetDeviceRate();
    const i32 b = BytesPerDeviceSample(AudioOutput::SampleSizeIndex());
    for (i32 k = 0; k < (params.vibration ? 2 : 1); ++k) {
        auto* r = static_cast<OutputRecord*>(Alloc(sizeof(OutputRecord), kMemTagMixer));
        if (r == nullptr) return FailStart();
        new (r) OutputRecord{};
        s.records[s.recordCount++] = r;
        r->kind = kinds[k];
        r->rate = RateConverterState{};
        const i32 c = AudioOutput::ChannelsForKind(r->kind);
        const f32 f = f32(params.frameLength) * 1.1f * f32(deviceRate) / f32(params.sampleRate);
        const i32 unit = c * b;
        r->bufferBytes = unit > 0 ? i32(f * f32(c) * f32(b)) / unit * unit : 0;
        for (void*& buffer : r->buffers) {
            const std::size_t size = r->bufferBytes > 0 ? std::size_t(r->bufferBytes) : 16;
            buffer = AllocAligned(16, size, kMemTagMixer);
            if (buffer == nullptr) return FailStart();
            std::memset(buffer, 0, size);
        }
    }

    const i32 nodes = params.voiceCount + params.submixCount + s.recordCount;
    if (s.frameBufferPool.Create(s.format.frameBufferBytes, params.submixCount + s.recordCount, kMemTagMixer, 16) != 0)
        return FailStart();
    if (s.stagePool.Create(i32(LargestNode()), nodes, kMemTagMixer, 16) != 0) return FailStart();
    // Rows: a voice's channels; columns: the lanes. Room for every voice the pool can hand out
    // and as many heap voices as the voice budget.
    if (!CreateMatrixTable(s.matrixTable, MixVoice::MaxChannels, params.laneCount, nodes + params.voiceCount))
        return FailStart();
    s.scratchCount = 2 * (s.workerCount > 0 ? s.workerCount : 1);
    s.scratch = static_cast<f32**>(AllocAligned(16, sizeof(f32*) * std::size_t(s.scratchCount), kMemTagMixer));
    if (s.scratch == nullptr) {
        s.scratchCount = 0;
        return FailStart();
    }
    for (i32 i = 0; i < s.scratchCount; ++i)
        s.scratch[i] = nullptr;
    for (i32 i = 0; i < s.scratchCount; ++i) {
        s.scratch[i] = static_cast<f32*>(AllocAligned(16, std::size_t(s.format.frameBufferBytes), kMemTagMixer));
        if (s.scratch[i] == nullptr) return FailStart();
        std::memset(s.scratch[i], 0, std::size_t(s.format.frameBufferBytes));
    }
    s.voices = nullptr;
    s.heapVoices = nullptr;
    s.submixes = nullptr;

    if (s.workerCount > 0) {
        s.quit = false;
        s.arrived = 0;
        s.jobCapacity = nodes;
        const std::size_t slots = std::size_t(nodes > 0 ? nodes : 1);
        s.jobs = static_cast<Job*>(AllocAligned(16, sizeof(Job) * slots, kMemTagMixer));
        s.slotFrames = static_cast<i32*>(AllocAligned(16, sizeof(i32) * slots, kMemTagMixer));
        s.slotBuffers = static_cast<f32**>(AllocAligned(16, sizeof(f32*) * 2 * slots, kMemTagMixer));
        s.workerBlocks = static_cast<u8**>(AllocAligned(16, sizeof(u8*) * std::size_t(s.workerCount), kMemTagMixer));
        if (s.jobs == nullptr || s.slotFrames == nullptr || s.slotBuffers == nullptr || s.workerBlocks == nullptr)
            return FailStart();
        for (std::size_t i = 0; i < 2 * slots; ++i)
            s.slotBuffers[i] = nullptr;
        for (std::size_t i = 0; i < 2 * slots; ++i) {
            s.slotBuffers[i] =
                static_cast<f32*>(AllocAligned(16, std::size_t(s.format.frameBufferBytes), kMemTagMixer));
            if (s.slotBuffers[i] == nullptr) return FailStart();
        }
        for (i32 i = 0; i < s.workerCount; ++i)
            s.workerBlocks[i] = nullptr;
        for (i32 i = 0; i < s.workerCount; ++i) {
            u8* block = static_cast<u8*>(AllocAligned(nn::os::ThreadStackAlignment, kWorkerBlockBytes, kMemTagMixer));
            if (block == nullptr) return FailStart();
            std::memset(block, 0, kWorkerStackOffset);
            auto* entry = reinterpret_cast<WorkerEntry*>(block + kWorkerEntryOffset);
            entry->function = &WorkerLoop;
            entry->argument = i;
            auto* thread = reinterpret_cast<nn::os::ThreadType*>(block);
            if (nn::os::CreateThread(thread, &WorkerThread, entry, block + kWorkerStackOffset, kWorkerStackBytes,
                                     params.workerPriority)
                    .IsFailure()) {
                FreeAligned(block);
                return FailStart();
            }
            s.workerBlocks[i] = block;
            char name[32];
            std::snprintf(name, sizeof name, "AudioRenderSlave%d", i + 1);
            nn::os::SetThreadName(thread, name);
            if (params.workerCoreMask != -1)
                nn::os::SetThreadCoreMask(thread, nn::os::IdealCoreDontCare, u64(params.workerCoreMask));
            nn::os::StartThread(thread);
        }
        WaitForWorkersReady();
    }
    s.started = true;
    return 0;
}

i32 Mixer::Shutdown() {
    MixerState& s = S();
    AudioOutput::StopThread();
    AudioOutput::Close();
    Guard render(&s.renderLock);
    StopWorkers();
    FreeGraph();
    s.started = false;
    return 0;
}

bool Mixer::IsStarted() {
    return S().started;
}

i32 Mixer::CreateRootStage(OutputStage** out, RenderableEffect* const* effects, i32 effectCount, i32 recordKind,
                           i32 layout, f32 gain) {
    MixerState& s = S();
    Guard g(&s.graphLock);
    *out = nullptr;
    for (i32 i = 0; i < s.recordCount; ++i) {
        OutputRecord* r = s.records[i];
        if (r->kind != recordKind) continue;
        void* memory = s.stagePool.Alloc();
        f32* buffer = static_cast<f32*>(s.frameBufferPool.Alloc());
        if (memory == nullptr || buffer == nullptr) {
            s.stagePool.Free(memory);
            s.frameBufferPool.Free(buffer);
            return -1;
        }
        auto* stage = new (memory) OutputStage();
        stage->Setup(s.format, buffer, effects, effectCount, layout, gain);
        r->root = stage;
        *out = stage;
        return 0;
    }
    return -1;
}

i32 Mixer::CreateSubmixStage(SubmixStage** out, const MixOutput* outputs, i32 outputCount,
                             RenderableEffect* const* effects, i32 effectCount, i32 layout) {
    MixerState& s = S();
    *out = nullptr;
    void* memory = s.stagePool.Alloc();
    f32* buffer = static_cast<f32*>(s.frameBufferPool.Alloc());
    if (memory == nullptr || buffer == nullptr) {
        s.stagePool.Free(memory);
        s.frameBufferPool.Free(buffer);
        return -1;
    }
    auto* stage = new (memory) SubmixStage();
    stage->Setup(s.format, buffer, outputs, outputCount, effects, effectCount, layout);
    Guard g(&s.submixListLock);
    stage->nextInList = s.submixes;
    s.submixes = stage;
    *out = stage;
    return 0;
}

i32 Mixer::CreateVoice(MixVoice** out, i32 sourceRate, i32 channels, i32 sampleFormat, MixVoiceListener* listener,
                       const MixOutput* outputs, i32 outputCount, RenderableEffect* const* effects, i32 effectCount,
                       bool heap) {
    MixerState& s = S();
    *out = nullptr;
    MixVoice* voice = nullptr;
    if (heap) {
        voice = New<MixVoice>(kMemTagMixer);
    } else if (void* memory = s.stagePool.Alloc()) {
        voice = new (memory) MixVoice();
    }
    if (voice == nullptr) return -1;
    voice->Setup(s.format, sourceRate, channels, sampleFormat, listener, outputs, outputCount, effects, effectCount,
                 GetRootStage(OutputRecordKind_Vibration));
    if (RegisterVoice(voice, heap) != 0) {
        DestroyVoice(voice, heap);
        return -1;
    }
    *out = voice;
    return 0;
}

i32 Mixer::SuspendOutput() {
    AudioOutput::Stop();
    return 0;
}

i32 Mixer::ResumeOutput() {
    AudioOutput::Restart();
    return 0;
}

void Mixer::LockVoiceParams() {
    nn::os::LockMutex(&S().voiceParamLock);
}

void Mixer::UnlockVoiceParams() {
    nn::os::UnlockMutex(&S().voiceParamLock);
}

void Mixer::RenderFrame() {
    MixerState& s = S();
    const bool workers = s.workerCount > 0;
    {
        Guard g(&s.graphLock);
        for (i32 i = 0; i < s.recordCount; ++i)
            if (OutputStage* root = s.records[i]->root) {
                root->BeginFrame();
                root->PlanFrames();
            }
    }
    {
        Guard g(&s.submixListLock);
        for (SubmixStage* st = s.submixes; st != nullptr; st = st->nextInList) {
            st->BeginFrame();
            st->PlanFrames();
        }
    }
    const bool paramsFree = nn::os::TryLockMutex(&s.voiceParamLock);
    if (paramsFree) {
        Guard g(&s.voiceListLock);
        for (MixVoice* v = s.voices; v != nullptr; v = v->nextInList)
            v->SyncParameters();
    }
    i32 slots = 0;
    if (workers) {
        Guard g(&s.jobQueueLock);
        s.jobHead = 0; // the queue is empty between passes; voice slot i is ring entry i
    }
    {
        Guard g(&s.voiceListLock);
        MixVoice** link = &s.voices;
        while (MixVoice* v = *link) {
            if (v->GetState() == MixVoiceState_Stopped) {
                *link = v->nextInList;
                DestroyVoice(v, false);
                continue;
            }
            if (!workers)
                v->Process(s.scratch[0], s.scratch[1]);
            else if (PushJob(v, slots))
                ++slots;
            link = &v->nextInList;
        }
    }
    if (workers) {
        BarrierPass();
        for (i32 i = 0; i < slots; ++i) {
            auto* v = static_cast<MixVoice*>(s.jobs[i].node);
            v->MixOutputs(s.slotBuffers[2 * i], s.slotBuffers[2 * i + 1], s.slotFrames[i]);
        }
    }
    {
        Guard g(&s.heapVoiceListLock);
        MixVoice** link = &s.heapVoices;
        while (MixVoice* v = *link) {
            if (v->GetState() == MixVoiceState_Stopped) {
                *link = v->nextInList;
                DestroyVoice(v, true);
                continue;
            }
            if (paramsFree) v->SyncParameters();
            v->Process(s.scratch[0], s.scratch[1]);
            link = &v->nextInList;
        }
    }
    if (paramsFree) nn::os::UnlockMutex(&s.voiceParamLock);
    {
        Guard g(&s.submixListLock);
        if (!workers) {
            for (SubmixStage* st = s.submixes; st != nullptr; st = st->nextInList)
                st->Process();
        } else {
            // One pass per level; each batch mixes onward in list order after its pass.
            SubmixStage* batch = s.submixes;
            for (SubmixStage* st = s.submixes;; st = st->nextInList) {
                if (batch != st && (st == nullptr || st->GetLevel() != batch->GetLevel())) {
                    BarrierPass();
                    for (SubmixStage* b = batch; b != st; b = b->nextInList)
                        b->MixOutputs();
                    batch = st;
                }
                if (st == nullptr) break;
                PushJob(st, 0);
            }
        }
    }
    {
        Guard g(&s.graphLock);
        for (i32 i = 0; i < s.recordCount; ++i)
            if (OutputStage* root = s.records[i]->root) root->FinishFrame();
    }
}

void Mixer::RenderCallback() {
    MixerState& s = S();
    Guard render(&s.renderLock);
    if (!s.started) return;
    RenderFrame();
    AudioOutput::FrameDescriptor descriptors[MaxRecords];
    const i32 kind = AudioOutput::SampleSizeIndex();
    const i32 bytes = BytesPerDeviceSample(kind);
    const i32 deviceRate = AudioOutput::GetDeviceRate();
    for (i32 i = 0; i < s.recordCount; ++i) {
        OutputRecord* r = s.records[i];
        const i32 channels = AudioOutput::ChannelsForKind(r->kind);
        void* buffer = r->buffers[r->ringIndex];
        if (r->root == nullptr) {
            const i32 frames = i32(i64(s.format.frameLength) * deviceRate / s.format.sampleRate);
            descriptors[i] = {buffer, channels * bytes * frames, r->kind};
            continue;
        }
        i32 size;
        if (deviceRate == s.format.sampleRate)
            size = ConvertFrames(r->root->GetBuffer(), s.format.lanes, s.format.frameLength, buffer, channels, kind);
        else
            size = ConvertFramesWithRate(r->root->GetBuffer(), s.format.lanes, s.format.frameLength, buffer,
                                         r->bufferBytes, channels, kind, f32(s.format.sampleRate) / f32(deviceRate),
                                         &r->rate);
        descriptors[i] = {buffer, size, r->kind};
        r->ringIndex = (r->ringIndex + 1) % 4;
    }
    AudioOutput::Deliver(descriptors, s.recordCount);
}

i32 Mixer::GetSampleRate() {
    return S().format.sampleRate;
}
i32 Mixer::GetLaneCount() {
    return S().format.lanes;
}
i32 Mixer::GetFrameLength() {
    return S().format.frameLength;
}
i32 Mixer::GetFrameBufferBytes() {
    return S().format.frameBufferBytes;
}

i32 Mixer::LanesForLayout(i32 layout) {
    return layout == 0 || layout == 2 ? S().format.lanes : 0;
}

OutputStage* Mixer::GetRootStage(i32 recordKind) {
    MixerState& s = S();
    Guard g(&s.graphLock);
    for (i32 i = 0; i < s.recordCount; ++i)
        if (s.records[i]->kind == recordKind) return s.records[i]->root;
    return nullptr;
}

const OutputRecord* Mixer::GetRecord(i32 index) {
    MixerState& s = S();
    return index >= 0 && index < s.recordCount ? s.records[index] : nullptr;
}

} // namespace sonk
