#include "nn/audio/AudioOut.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include "nn/audio/AudioOutImpl.h"
#include "nn/host/HostOptions.h"

namespace nn::audio {
namespace detail {

void AudioOutImpl::Append(AudioOutBuffer* buffer) {
    std::lock_guard<std::mutex> lock(m_mutex);
    buffer->next = nullptr;
    if (m_playingTail != nullptr)
        m_playingTail->next = buffer;
    else
        m_playingHead = buffer;
    m_playingTail = buffer;
    OnAppendedLocked();
}

AudioOutBuffer* AudioOutImpl::TakeReleased() {
    std::lock_guard<std::mutex> lock(m_mutex);
    AudioOutBuffer* b = m_releasedHead;
    if (b != nullptr) {
        m_releasedHead = b->next;
        if (m_releasedHead == nullptr) m_releasedTail = nullptr;
        b->next = nullptr;
    }
    return b;
}

AudioOutBuffer* AudioOutImpl::PopPlayingLocked() {
    AudioOutBuffer* b = m_playingHead;
    if (b != nullptr) {
        m_playingHead = b->next;
        if (m_playingHead == nullptr) m_playingTail = nullptr;
        b->next = nullptr;
    }
    return b;
}

void AudioOutImpl::PushReleasedLocked(AudioOutBuffer* buffer) {
    buffer->next = nullptr;
    if (m_releasedTail != nullptr)
        m_releasedTail->next = buffer;
    else
        m_releasedHead = buffer;
    m_releasedTail = buffer;
}

namespace {

struct DeviceVolume {
    const char* name;
    std::atomic<float> volume;
};
// The console's output devices; the host plays through the TV one.
DeviceVolume g_devices[] = {
    {"AudioTvOutput", 1.0f},
    {"AudioBuiltInSpeakerOutput", 1.0f},
    {"AudioStereoJackOutput", 1.0f},
};

DeviceVolume* FindDevice(const char* name) {
    for (DeviceVolume& d : g_devices)
        if (std::strcmp(d.name, name) == 0) return &d;
    return nullptr;
}

void PutLe16(u8* p, u32 v) {
    p[0] = u8(v);
    p[1] = u8(v >> 8);
}
void PutLe32(u8* p, u32 v) {
    for (int i = 0; i < 4; ++i)
        p[i] = u8(v >> (8 * i));
}

class TimedAudioOut;
// The sink whose pace follows the game's steps (one at a time is open).
std::mutex g_steppedMutex;
TimedAudioOut* g_stepped = nullptr;

// Plays nowhere, or into a WAV file: a timer releases each buffer once its length has passed,
// as a device would. When every display frame is one game step, the timer is the game's: each
// step lets one step's worth of samples (a 60th of a second) play, so what has been heard
// after a step is the same on any machine.
class TimedAudioOut final : public AudioOutImpl {
public:
    TimedAudioOut(nn::os::SystemEventType* event, i32 rate, i32 channels, std::string path)
        : AudioOutImpl(event, rate, channels), m_path(std::move(path)), m_stepped(nn::host::Options().stepPerFrame) {
        if (m_stepped) {
            std::lock_guard<std::mutex> lock(g_steppedMutex);
            g_stepped = this;
        }
    }
    ~TimedAudioOut() override { Close(); }

    // One game step: grants its samples and plays them here, on the stepping thread, then waits
    // (a second at most) until the engine has queued its next buffers. The device thread takes
    // no part in a step, so a step costs one wake-up of the engine's output thread.
    void AdvanceStep() {
        std::unique_lock<std::mutex> lock(m_mutex);
        if (!m_started) return;
        ++m_steps;
        m_budget += i64(m_rate) * m_steps / StepsPerSecond - i64(m_rate) * (m_steps - 1) / StepsPerSecond;
        const auto caughtUp = [this] {
            if (m_quit || !m_started) return true;
            PlayGrantedLocked();
            if (m_playingHead != nullptr && m_budget >= i64(HeadFrames())) return false; // more to play
            return m_queued >= m_depth; // and the engine has queued what it keeps queued
        };
        m_stepWaiting = true;
        // The engine keeps fewer buffers now (or none): that is its new depth.
        if (!m_stepCv.wait_for(lock, std::chrono::seconds(1), caughtUp)) m_depth = m_queued;
        m_stepWaiting = false;
        // A device with nothing to play lets that time pass unheard.
        if (m_playingHead == nullptr) m_budget = 0;
    }

    bool Open() override {
        if (!m_path.empty()) {
            m_file = std::fopen(m_path.c_str(), "wb");
            if (m_file == nullptr) return false;
            u8 header[44] = {};
            WriteHeader(header, 0);
            if (std::fwrite(header, 1, sizeof header, m_file) != sizeof header) {
                std::fclose(m_file);
                m_file = nullptr;
                return false;
            }
        }
        m_thread = std::thread([this] { Run(); });
        return true;
    }

    void Start() override {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_started = true;
        m_cv.notify_all();
    }

    void Stop() override {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_started = false;
        m_cv.notify_all();
        m_stepCv.notify_all();
    }

    void Close() override {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_quit = true;
            m_cv.notify_all();
            m_stepCv.notify_all();
        }
        if (m_thread.joinable()) m_thread.join();
        {
            std::lock_guard<std::mutex> lock(g_steppedMutex);
            if (g_stepped == this) g_stepped = nullptr;
        }
        if (m_file != nullptr) {
            u8 header[44] = {};
            WriteHeader(header, m_dataBytes);
            if (std::fseek(m_file, 0, SEEK_SET) != 0 || std::fwrite(header, 1, sizeof header, m_file) != sizeof header)
                std::fprintf(stderr, "audio: cannot finish the WAV header of '%s'\n", m_path.c_str());
            std::fclose(m_file);
            m_file = nullptr;
        }
    }

private:
    static constexpr i64 StepsPerSecond = 60;

    void OnAppendedLocked() override {
        ++m_queued;
        if (m_queued > m_depth) m_depth = m_queued;
        if (m_stepped) {
            if (m_stepWaiting) m_stepCv.notify_one();
        } else {
            m_cv.notify_all();
        }
    }

    // With m_mutex held, on the stepping thread: plays every buffer the steps' grant covers.
    void PlayGrantedLocked() {
        while (m_playingHead != nullptr && m_budget >= i64(HeadFrames())) {
            m_budget -= i64(HeadFrames());
            AudioOutBuffer* b = PopPlayingLocked();
            --m_queued;
            if (m_file != nullptr) WriteData(b);
            PushReleasedLocked(b);
            Signal();
        }
    }

    std::size_t HeadFrames() const {
        const std::size_t frameBytes = std::size_t(m_channels) * 2;
        const std::size_t frames = m_playingHead != nullptr ? m_playingHead->dataSize / frameBytes : 0;
        return frames == 0 ? 256 : frames; // an empty buffer still takes a device period
    }

    void WriteHeader(u8* h, u32 dataBytes) const {
        const u32 blockAlign = u32(m_channels) * 2;
        std::memcpy(h, "RIFF", 4);
        PutLe32(h + 4, 36 + dataBytes);
        std::memcpy(h + 8, "WAVEfmt ", 8);
        PutLe32(h + 16, 16);
        PutLe16(h + 20, 1); // integer PCM
        PutLe16(h + 22, u32(m_channels));
        PutLe32(h + 24, u32(m_rate));
        PutLe32(h + 28, u32(m_rate) * blockAlign);
        PutLe16(h + 32, blockAlign);
        PutLe16(h + 34, 16);
        std::memcpy(h + 36, "data", 4);
        PutLe32(h + 40, dataBytes);
    }

    void Run() {
        using Clock = std::chrono::steady_clock;
        std::unique_lock<std::mutex> lock(m_mutex);
        Clock::time_point deadline{};
        bool paced = false;
        if (m_stepped) {
            // The game's steps play the buffers (AdvanceStep); this thread only waits to end.
            m_cv.wait(lock, [this] { return m_quit; });
            return;
        }
        while (!m_quit) {
            if (!m_started || m_playingHead == nullptr) {
                paced = false; // the device ran dry or was stopped: pacing restarts with the next buffer
                m_cv.wait(lock, [this] { return m_quit || (m_started && m_playingHead != nullptr); });
                continue;
            }
            AudioOutBuffer* b = m_playingHead;
            const std::size_t frames = HeadFrames();
            const Clock::time_point now = Clock::now();
            if (!paced || deadline + std::chrono::milliseconds(100) < now) deadline = now;
            paced = true;
            deadline += std::chrono::nanoseconds(i64(frames) * 1000000000 / m_rate);
            if (m_cv.wait_until(lock, deadline, [this] { return m_quit || !m_started; })) continue;
            PopPlayingLocked();
            --m_queued;
            if (m_file != nullptr) WriteData(b);
            PushReleasedLocked(b);
            Signal();
        }
    }

    void WriteData(const AudioOutBuffer* b) {
        const std::size_t bytes = b->dataSize < b->bufferSize ? b->dataSize : b->bufferSize;
        const float volume = HostOutputVolume();
        const i16* samples = static_cast<const i16*>(b->buffer);
        std::size_t count = bytes / 2;
        if (volume != 1.0f) {
            i16 chunk[512];
            for (std::size_t done = 0; done < count;) {
                const std::size_t n = count - done < 512 ? count - done : 512;
                std::memcpy(chunk, samples + done, n * 2);
                ApplyHostVolume(chunk, n);
                WriteSamples(chunk, n);
                done += n;
            }
        } else {
            WriteSamples(samples, count);
        }
    }

    void WriteSamples(const i16* samples, std::size_t count) {
        u8 le[1024];
        for (std::size_t done = 0; done < count;) {
            const std::size_t n = count - done < 512 ? count - done : 512;
            for (std::size_t i = 0; i < n; ++i)
                PutLe16(le + 2 * i, u16(samples[done + i]));
            if (std::fwrite(le, 2, n, m_file) != n && !m_writeFailed) {
                m_writeFailed = true;
                std::fprintf(stderr, "audio: writing '%s' failed; the WAV file is short\n", m_path.c_str());
            }
            m_dataBytes += u32(n * 2);
            done += n;
        }
    }

    std::string m_path;
    std::FILE* m_file = nullptr;
    u32 m_dataBytes = 0;
    bool m_writeFailed = false;
    std::condition_variable m_cv;
    std::condition_variable m_stepCv; // the stepping thread waits here for the engine's buffers
    bool m_stepWaiting = false;
    std::thread m_thread;
    bool m_started = false;
    bool m_quit = false;
    const bool m_stepped;
    i64 m_steps = 0;
    i64 m_budget = 0; // sample frames the game's steps let play and not yet played
    i32 m_queued = 0; // buffers appended and not yet released
    i32 m_depth = 0;  // how many the engine keeps queued
};

} // namespace

void AdvanceSteppedAudio() {
    std::lock_guard<std::mutex> lock(g_steppedMutex);
    if (g_stepped != nullptr) g_stepped->AdvanceStep();
}

float HostOutputVolume() {
    return g_devices[0].volume.load(std::memory_order_relaxed);
}

void ApplyHostVolume(i16* samples, std::size_t count) {
    const float v = HostOutputVolume();
    for (std::size_t i = 0; i < count; ++i)
        samples[i] = i16(float(samples[i]) * v);
}

} // namespace detail

void InitializeAudioOutParameter(AudioOutParameter* parameter) {
    parameter->sampleRate = AudioOutDefaultSampleRate;
    parameter->channelCount = AudioOutDefaultChannelCount;
    parameter->reserved = 0;
}

Result OpenDefaultAudioOut(AudioOut* out, nn::os::SystemEventType* event, const AudioOutParameter& parameter) {
    out->impl = nullptr;
    const i32 rate = parameter.sampleRate == 0 ? AudioOutDefaultSampleRate : parameter.sampleRate;
    const i32 channels = parameter.channelCount == 0 ? AudioOutDefaultChannelCount : parameter.channelCount;
    if (rate != AudioOutDefaultSampleRate) return ResultInvalidParameter();
    if (channels != 1 && channels != 2 && channels != 6) return ResultInvalidParameter();

    nn::os::InitializeEvent(event, false, nn::os::EventClearMode_AutoClear);
    const nn::host::HostOptions& options = nn::host::Options();
    detail::AudioOutImpl* impl = nullptr;
    if (!options.audioOut.empty()) {
        impl = new detail::TimedAudioOut(event, rate, channels, options.audioOut);
        if (!impl->Open()) {
            std::fprintf(stderr, "audio: cannot write '%s'; sound goes nowhere\n", options.audioOut.c_str());
            delete impl;
            impl = nullptr;
        }
    } else if (options.window) {
        // The requested layout, or else stereo.
        for (i32 c : {channels, AudioOutDefaultChannelCount}) {
            impl = detail::CreateSdlAudioOut(event, rate, c);
            if (impl->Open()) break;
            delete impl;
            impl = nullptr;
            if (c == AudioOutDefaultChannelCount) break;
        }
        if (impl == nullptr) std::fprintf(stderr, "audio: no SDL audio device opens; sound goes nowhere\n");
    }
    if (impl == nullptr) {
        impl = new detail::TimedAudioOut(event, rate, channels, std::string());
        impl->Open();
    }
    out->impl = impl;
    return ResultSuccess();
}

void CloseAudioOut(AudioOut* out) {
    if (out->impl == nullptr) return;
    out->impl->Close();
    delete out->impl;
    out->impl = nullptr;
}

Result StartAudioOut(AudioOut* out) {
    if (out->impl == nullptr) return ResultInvalidState();
    out->impl->Start();
    return ResultSuccess();
}

void StopAudioOut(AudioOut* out) {
    if (out->impl != nullptr) out->impl->Stop();
}

i32 GetAudioOutChannelCount(const AudioOut* out) {
    return out->impl != nullptr ? out->impl->Channels() : 0;
}

i32 GetAudioOutSampleRate(const AudioOut* out) {
    return out->impl != nullptr ? out->impl->Rate() : 0;
}

SampleFormat GetAudioOutSampleFormat(const AudioOut* out) {
    return out->impl != nullptr ? SampleFormat_PcmInt16 : SampleFormat_Invalid;
}

std::size_t GetSampleByteSize(SampleFormat format) {
    switch (format) {
    case SampleFormat_PcmInt8:
        return 1;
    case SampleFormat_PcmInt16:
        return 2;
    case SampleFormat_PcmInt24:
        return 3;
    case SampleFormat_PcmInt32:
    case SampleFormat_PcmFloat:
        return 4;
    default:
        return 0;
    }
}

void SetAudioOutBufferInfo(AudioOutBuffer* buffer, void* data, std::size_t bufferSize, std::size_t dataSize) {
    buffer->buffer = data;
    buffer->bufferSize = bufferSize;
    buffer->dataSize = dataSize < bufferSize ? dataSize : bufferSize;
    buffer->next = nullptr;
}

bool AppendAudioOutBuffer(AudioOut* out, AudioOutBuffer* buffer) {
    if (out->impl == nullptr || buffer == nullptr) return false;
    out->impl->Append(buffer);
    return true;
}

AudioOutBuffer* GetReleasedAudioOutBuffer(AudioOut* out) {
    return out->impl != nullptr ? out->impl->TakeReleased() : nullptr;
}

void* GetAudioOutBufferDataPointer(const AudioOutBuffer* buffer) {
    return buffer->buffer;
}

std::size_t GetAudioOutBufferDataSize(const AudioOutBuffer* buffer) {
    return buffer->dataSize;
}

i32 ListAudioDeviceName(AudioDeviceName* names, i32 count) {
    i32 n = 0;
    for (const detail::DeviceVolume& d : detail::g_devices) {
        if (n >= count) break;
        std::snprintf(names[n].name, sizeof names[n].name, "%s", d.name);
        ++n;
    }
    return n;
}

Result SetAudioDeviceOutputVolume(const AudioDeviceName* name, float volume) {
    detail::DeviceVolume* d = detail::FindDevice(name->name);
    if (d == nullptr) return ResultInvalidParameter();
    if (!(volume >= 0.0f)) volume = 0.0f;
    if (volume > 1.0f) volume = 1.0f;
    d->volume.store(volume, std::memory_order_relaxed);
    return ResultSuccess();
}

Result GetAudioDeviceOutputVolume(float* volume, const AudioDeviceName* name) {
    const detail::DeviceVolume* d = detail::FindDevice(name->name);
    if (d == nullptr) return ResultInvalidParameter();
    *volume = d->volume.load(std::memory_order_relaxed);
    return ResultSuccess();
}

} // namespace nn::audio

namespace nn::audio::host {

void AdvanceStep() {
    detail::AdvanceSteppedAudio();
}

} // namespace nn::audio::host
