#pragma once
// The device side shared by the host sinks (internal to nn::audio).
#include <mutex>
#include "nn/audio/AudioOut.h"

namespace nn::audio::detail {

class AudioOutImpl {
public:
    AudioOutImpl(nn::os::SystemEventType* event, i32 rate, i32 channels)
        : m_event(event), m_rate(rate), m_channels(channels) {}
    virtual ~AudioOutImpl() = default;
    AudioOutImpl(const AudioOutImpl&) = delete;
    AudioOutImpl& operator=(const AudioOutImpl&) = delete;

    // False when the device could not be opened.
    virtual bool Open() = 0;
    virtual void Start() = 0;
    virtual void Stop() = 0;
    // Stops playing for good; the object is deleted afterwards.
    virtual void Close() = 0;

    void Append(AudioOutBuffer* buffer);
    AudioOutBuffer* TakeReleased();

    i32 Rate() const { return m_rate; }
    i32 Channels() const { return m_channels; }

protected:
    // With m_mutex held: a buffer was appended (a sink that sleeps while it has none wakes).
    virtual void OnAppendedLocked() {}
    // With m_mutex held.
    AudioOutBuffer* PopPlayingLocked();
    void PushReleasedLocked(AudioOutBuffer* buffer);
    void Signal() { nn::os::SignalEvent(m_event); }

    std::mutex m_mutex;
    AudioOutBuffer* m_playingHead = nullptr;
    AudioOutBuffer* m_playingTail = nullptr;
    AudioOutBuffer* m_releasedHead = nullptr;
    AudioOutBuffer* m_releasedTail = nullptr;
    nn::os::SystemEventType* m_event;
    i32 m_rate;
    i32 m_channels;
};

// The output volume the host applies to what it plays (the TV device's).
float HostOutputVolume();
// Scales interleaved 16-bit samples by the host volume.
void ApplyHostVolume(i16* samples, std::size_t count);

// One game step for the timed sink that follows the game's steps, if one is open.
void AdvanceSteppedAudio();

// Creates the SDL2 device sink; null when SDL's audio cannot be started.
AudioOutImpl* CreateSdlAudioOut(nn::os::SystemEventType* event, i32 rate, i32 channels);

} // namespace nn::audio::detail
