#pragma once
// The default audio output: buffers are appended, played in order and handed back through the
// released list, with the system event signalled on each release.
//
// Host sinks: SDL2 audio with --window, a WAV file with --audio-out FILE, otherwise a null sink
// that releases buffers at the pace a device would. When the chosen device cannot be opened
// the output falls back to the null sink (with a log line), so a run never stops for sound.
#include <cstddef>
#include "common/Types.h"
#include "nn/Result.h"
#include "nn/os/Event.h"

namespace nn::audio {

namespace detail {
class AudioOutImpl;
}

enum SampleFormat : i32 {
    SampleFormat_Invalid = 0,
    SampleFormat_PcmInt8 = 1,
    SampleFormat_PcmInt16 = 2,
    SampleFormat_PcmInt24 = 3,
    SampleFormat_PcmInt32 = 4,
    SampleFormat_PcmFloat = 5,
};

struct AudioOutParameter {
    i32 sampleRate;   // 0: the device's rate
    i32 channelCount; // 0: the device's channel count
    u32 reserved;
};

struct AudioOut {
    detail::AudioOutImpl* impl;
};

struct AudioOutBuffer {
    void* buffer;
    std::size_t bufferSize;
    std::size_t dataSize;
    AudioOutBuffer* next; // the device's queue link
};

struct AudioDeviceName {
    char name[256];
};

namespace ResultCodes {
constexpr int Module = 153;
}
constexpr Result ResultInvalidParameter() {
    return Result(ResultCodes::Module, 1);
}
constexpr Result ResultDeviceUnavailable() {
    return Result(ResultCodes::Module, 2);
}
constexpr Result ResultInvalidState() {
    return Result(ResultCodes::Module, 3);
}

constexpr i32 AudioOutDefaultSampleRate = 48000;
constexpr i32 AudioOutDefaultChannelCount = 2;

void InitializeAudioOutParameter(AudioOutParameter* parameter);
// Rates other than 0 and 48000, and channel counts other than 0, 1, 2 and 6, are refused.
Result OpenDefaultAudioOut(AudioOut* out, nn::os::SystemEventType* event, const AudioOutParameter& parameter);
void CloseAudioOut(AudioOut* out);
Result StartAudioOut(AudioOut* out);
void StopAudioOut(AudioOut* out);

i32 GetAudioOutChannelCount(const AudioOut* out);
i32 GetAudioOutSampleRate(const AudioOut* out);
SampleFormat GetAudioOutSampleFormat(const AudioOut* out);
std::size_t GetSampleByteSize(SampleFormat format);

void SetAudioOutBufferInfo(AudioOutBuffer* buffer, void* data, std::size_t bufferSize, std::size_t dataSize);
bool AppendAudioOutBuffer(AudioOut* out, AudioOutBuffer* buffer);
// The oldest buffer the device has finished with, or null.
AudioOutBuffer* GetReleasedAudioOutBuffer(AudioOut* out);
void* GetAudioOutBufferDataPointer(const AudioOutBuffer* buffer);
std::size_t GetAudioOutBufferDataSize(const AudioOutBuffer* buffer);

// Output devices by name and their volumes (0 to 1, applied to what the host plays).
i32 ListAudioDeviceName(AudioDeviceName* names, i32 count);
Result SetAudioDeviceOutputVolume(const AudioDeviceName* name, float volume);
Result GetAudioDeviceOutputVolume(float* volume, const AudioDeviceName* name);

} // namespace nn::audio

namespace nn::audio::host {

// With --step-per-frame, called once a display frame before the game's step: a timed sink
// (nowhere or a WAV file) plays one step's worth of samples and the call returns once the
// engine has queued its next buffers. Does nothing otherwise.
void AdvanceStep();

} // namespace nn::audio::host
