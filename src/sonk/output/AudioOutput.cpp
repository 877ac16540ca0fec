#include "sonk/output/AudioOutput.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include "nn/audio/AudioOut.h"
#include "nn/diag/Abort.h"
#include "nn/hid/Npad.h"
#include "nn/hid/Vibration.h"
#include "nn/hid/VibrationConverter.h"
#include "nn/os/Event.h"
#include "nn/os/Mutex.h"
#include "nn/os/Thread.h"
#include "sonk/core/Memory.h"
#include "sonk/output/OutputConvert.h"

namespace sonk {
namespace {

constexpr i32 kBufferCount = 4;
constexpr i32 kMaxHandles = 10;
constexpr std::size_t kThreadStackBytes = 64 * 1024;

struct Ring {
    const void* frames[kBufferCount];
    i32 count;
    i32 readIndex;
    void Clear() {
        for (const void*& f : frames)
            f = nullptr;
        count = 0;
        readIndex = 0;
    }
    void Push(const void* frame) {
        if (count >= kBufferCount) return; // the device has all it can hold
        frames[(readIndex + count) % kBufferCount] = frame;
        ++count;
    }
    const void* Front() const { return frames[readIndex]; }
    void Pop() {
        readIndex = (readIndex + 1) % kBufferCount;
        --count;
    }
};

struct OutputState {
    bool open = false;
    nn::audio::AudioOut device{};
    nn::os::SystemEventType event{};
    i32 deviceChannels = 0;
    i32 deviceRate = 0;
    i32 deviceKind = DeviceSample_None;
    i32 frameLength = 0;
    nn::audio::AudioOutBuffer deviceBuffers[kBufferCount]{};
    void* bufferMemory[kBufferCount]{};
    AudioOutput::RenderCallbackFunction renderCallback = nullptr;
    i32 threadPriority = 0;
    i32 threadCoreMask = -1;
    std::atomic<bool> quit{false};
    bool threadRunning = false;
    Ring pending{};
    Ring vibrationFrames{};
    nn::hid::VibrationDeviceHandle handles[kMaxHandles]{};
    i32 handleCount = 0;
    i32 handheldCount = 0;
    nn::os::MutexType outputLock{};
    bool lockReady = false;
    nn::os::ThreadType thread{};
    alignas(nn::os::ThreadStackAlignment) u8 stack[kThreadStackBytes];
};

OutputState& State() {
    static OutputState state;
    return state;
}

struct Guard {
    explicit Guard(nn::os::MutexType* m) : mutex(m) { nn::os::LockMutex(mutex); }
    ~Guard() { nn::os::UnlockMutex(mutex); }
    nn::os::MutexType* mutex;
};

i32 KindOfFormat(nn::audio::SampleFormat format) {
    if (format == nn::audio::SampleFormat_PcmInt16) return DeviceSample_Int16;
    if (format == nn::audio::SampleFormat_PcmFloat) return DeviceSample_Float;
    return DeviceSample_None;
}

// Sends one vibration value made from the oldest vibration frame.
void SendVibration(OutputState& s, nn::hid::VibrationConverter& converter, i32 chunk) {
    if (s.vibrationFrames.count == 0) return;
    const void* frame = s.vibrationFrames.Front();
    s.vibrationFrames.Pop();
    if (s.handleCount == 0 || frame == nullptr) return;
    i16 samples[nn::hid::VibrationConverter::MaxChunkSamples];
    const i32 n =
        chunk < nn::hid::VibrationConverter::MaxChunkSamples ? chunk : nn::hid::VibrationConverter::MaxChunkSamples;
    // On a float device the frame is converted first: the converter takes 16-bit samples.
    ToInt16Samples(frame, s.deviceKind, samples, n);
    const nn::hid::VibrationValue value = converter.ProcessChunk(samples, n);
    const bool player1 = nn::hid::GetNpadStyleSet(nn::hid::NpadId_No1) != 0;
    const i32 first = player1 ? s.handheldCount : 0;
    const i32 end = player1 ? s.handleCount : s.handheldCount;
    for (i32 i = first; i < end; ++i)
        nn::hid::SendVibrationValue(s.handles[i], value);
}

void OutputThread(void*) {
    OutputState& s = State();
    for (i32 i = 0; i < kBufferCount; ++i) {
        Guard g(&s.outputLock); // the output lock comes before the mixer's render lock
        s.renderCallback();
    }
    nn::hid::VibrationConverter converter(s.deviceRate);
    const i32 chunk = i32(nn::hid::VibrationConverter::ChunkDuration / 1000000 * s.deviceRate / 1000);
    while (!s.quit.load(std::memory_order_acquire)) {
        nn::os::WaitSystemEvent(&s.event);
        if (s.quit.load(std::memory_order_acquire)) break;
        while (nn::audio::AudioOutBuffer* b = nn::audio::GetReleasedAudioOutBuffer(&s.device)) {
            Guard g(&s.outputLock);
            if (s.pending.count == 0) continue; // nothing to play: the buffer stays out
            std::memcpy(nn::audio::GetAudioOutBufferDataPointer(b), s.pending.Front(),
                        nn::audio::GetAudioOutBufferDataSize(b));
            nn::audio::AppendAudioOutBuffer(&s.device, b);
            s.pending.Pop();
            SendVibration(s, converter, chunk);
            s.renderCallback();
        }
    }
}

} // namespace

i32 AudioOutput::Open(i32 sampleRate, i32 lanes, RenderCallbackFunction callback, i32 frameLength, i32 threadPriority,
                      i32 threadCoreMask, bool vibration, f32 tvVolume, f32 speakerVolume, f32 externalVolume) {
    (void)lanes;
    OutputState& s = State();
    s.pending.Clear();
    s.vibrationFrames.Clear();
    s.threadPriority = threadPriority;
    s.threadCoreMask = threadCoreMask;
    s.renderCallback = callback;
    if (sampleRate != 48000 && sampleRate != 32000) return -1;
    if (!s.lockReady) {
        nn::os::InitializeMutex(&s.outputLock, true, 0);
        s.lockReady = true;
    }

    nn::audio::AudioOutParameter parameter;
    nn::audio::InitializeAudioOutParameter(&parameter);
    parameter.sampleRate = sampleRate;
    parameter.channelCount = 6;
    if (nn::audio::OpenDefaultAudioOut(&s.device, &s.event, parameter).IsFailure()) {
        parameter.sampleRate = 0;
        parameter.channelCount = 0;
        NN_ABORT_UNLESS_RESULT_SUCCESS(nn::audio::OpenDefaultAudioOut(&s.device, &s.event, parameter));
    }
    s.open = true;
    s.deviceChannels = nn::audio::GetAudioOutChannelCount(&s.device);
    s.deviceRate = nn::audio::GetAudioOutSampleRate(&s.device);
    s.deviceKind = KindOfFormat(nn::audio::GetAudioOutSampleFormat(&s.device));
    s.frameLength = frameLength;

    const std::size_t dataBytes =
        std::size_t(BytesPerDeviceSample(s.deviceKind)) * std::size_t(frameLength) * std::size_t(s.deviceChannels);
    const std::size_t capacity = (dataBytes + 4095) / 4096 * 4096;
    for (i32 i = 0; i < kBufferCount; ++i) {
        const std::size_t size = capacity > 0 ? capacity : 4096;
        s.bufferMemory[i] = AllocAligned(4096, size, kMemTagMixer);
        if (s.bufferMemory[i] == nullptr) {
            Close();
            return -1;
        }
        std::memset(s.bufferMemory[i], 0, size);
        nn::audio::SetAudioOutBufferInfo(&s.deviceBuffers[i], s.bufferMemory[i], size, dataBytes);
        nn::audio::AppendAudioOutBuffer(&s.device, &s.deviceBuffers[i]);
    }

    s.handleCount = 0;
    s.handheldCount = 0;
    if (vibration) {
        s.handheldCount =
            nn::hid::GetVibrationDeviceHandles(s.handles, 2, nn::hid::NpadId_Handheld, nn::hid::NpadStyleHandheld);
        s.handleCount = s.handheldCount;
        const nn::hid::NpadStyleSet styles[] = {nn::hid::NpadStyleFullKey, nn::hid::NpadStyleJoyDual,
                                                nn::hid::NpadStyleJoyLeft, nn::hid::NpadStyleJoyRight};
        for (nn::hid::NpadStyleSet style : styles) {
            const i32 room = kMaxHandles - s.handleCount < 2 ? kMaxHandles - s.handleCount : 2;
            if (room <= 0) break;
            s.handleCount +=
                nn::hid::GetVibrationDeviceHandles(s.handles + s.handleCount, room, nn::hid::NpadId_No1, style);
        }
        for (i32 i = 0; i < s.handleCount; ++i)
            nn::hid::InitializeVibrationDevice(s.handles[i]);
    }

    nn::audio::AudioDeviceName names[16];
    const i32 count = nn::audio::ListAudioDeviceName(names, 16);
    for (i32 i = 0; i < count; ++i) {
        const char* n = names[i].name;
        if (std::strcmp(n, "AudioTvOutput") == 0)
            nn::audio::SetAudioDeviceOutputVolume(&names[i], tvVolume);
        else if (std::strcmp(n, "AudioBuiltInSpeakerOutput") == 0)
            nn::audio::SetAudioDeviceOutputVolume(&names[i], speakerVolume);
        else if (std::strcmp(n, "AudioExternalOutput") == 0 || std::strcmp(n, "AudioStereoJackOutput") == 0)
            nn::audio::SetAudioDeviceOutputVolume(&names[i], externalVolume);
    }
    return 0;
}

i32 AudioOutput::StartThread() {
    OutputState& s = State();
    if (!s.open || s.threadRunning) return 0;
    nn::audio::StartAudioOut(&s.device);
    s.quit.store(false, std::memory_order_release);
    if (nn::os::CreateThread(&s.thread, &OutputThread, nullptr, s.stack, sizeof s.stack, s.threadPriority).IsFailure())
        return -1;
    nn::os::SetThreadName(&s.thread, "AudioOut");
    if (s.threadCoreMask != -1) nn::os::SetThreadCoreMask(&s.thread, nn::os::IdealCoreDontCare, u64(s.threadCoreMask));
    nn::os::StartThread(&s.thread);
    s.threadRunning = true;
    return 0;
}

void AudioOutput::StopThread() {
    OutputState& s = State();
    if (!s.threadRunning) return;
    // The device may not release another buffer once stopped, so the thread is woken here.
    s.quit.store(true, std::memory_order_release);
    nn::os::SignalEvent(&s.event);
    nn::os::WaitThread(&s.thread);
    nn::os::DestroyThread(&s.thread);
    s.threadRunning = false;
}

void AudioOutput::Stop() {
    OutputState& s = State();
    if (s.open) nn::audio::StopAudioOut(&s.device);
}

void AudioOutput::Restart() {
    OutputState& s = State();
    if (s.open) nn::audio::StartAudioOut(&s.device);
}

i32 AudioOutput::Close() {
    OutputState& s = State();
    StopThread();
    if (s.open) {
        nn::audio::StopAudioOut(&s.device);
        nn::audio::CloseAudioOut(&s.device);
        nn::os::FinalizeEvent(&s.event);
        s.open = false;
    }
    for (void*& b : s.bufferMemory) {
        FreeAligned(b);
        b = nullptr;
    }
    s.pending.Clear();
    s.vibrationFrames.Clear();
    return 0;
}

void AudioOutput::Deliver(const FrameDescriptor* descriptors, i32 count) {
    OutputState& s = State();
    Guard g(&s.outputLock);
    for (i32 i = 0; i < count; ++i) {
        if (descriptors[i].kind == 2)
            s.pending.Push(descriptors[i].data);
        else if (descriptors[i].kind == 8)
            s.vibrationFrames.Push(descriptors[i].data);
    }
}

i32 AudioOutput::ChannelsForKind(i32 kind) {
    return kind == 8 ? 1 : State().deviceChannels;
}

i32 AudioOutput::GetDeviceRate() {
    return State().deviceRate;
}

i32 AudioOutput::SampleSizeIndex() {
    return State().deviceKind;
}

} // namespace sonk
