// The SDL2 device sink: SDL's callback plays the appended buffers in order and releases each
// one as soon as it has taken all of its data.
#include <SDL.h>

#include <cstdio>
#include <cstring>
#include "nn/audio/AudioOutImpl.h"

namespace nn::audio::detail {
namespace {

class SdlAudioOut final : public AudioOutImpl {
public:
    using AudioOutImpl::AudioOutImpl;
    ~SdlAudioOut() override { Close(); }

    bool Open() override {
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
            std::fprintf(stderr, "audio: SDL audio: %s\n", SDL_GetError());
            return false;
        }
        m_sdlStarted = true;
        SDL_AudioSpec want{};
        want.freq = m_rate;
        want.format = AUDIO_S16SYS;
        want.channels = Uint8(m_channels);
        want.samples = 256;
        want.callback = &SdlAudioOut::Callback;
        want.userdata = this;
        SDL_AudioSpec have{};
        // SDL converts to the real device's layout, so the requested one is what we get.
        m_device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
        if (m_device == 0) {
            std::fprintf(stderr, "audio: SDL audio device (%d channels): %s\n", m_channels, SDL_GetError());
            return false;
        }
        return true;
    }

    void Start() override {
        if (m_device != 0) SDL_PauseAudioDevice(m_device, 0);
    }
    void Stop() override {
        if (m_device != 0) SDL_PauseAudioDevice(m_device, 1);
    }

    void Close() override {
        if (m_device != 0) {
            SDL_CloseAudioDevice(m_device);
            m_device = 0;
        }
        if (m_sdlStarted) {
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
            m_sdlStarted = false;
        }
    }

private:
    static void SDLCALL Callback(void* user, Uint8* stream, int length) {
        static_cast<SdlAudioOut*>(user)->Fill(stream, std::size_t(length));
    }

    void Fill(Uint8* stream, std::size_t length) {
        bool released = false;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            std::size_t done = 0;
            while (done < length && m_playingHead != nullptr) {
                AudioOutBuffer* b = m_playingHead;
                const std::size_t size = b->dataSize < b->bufferSize ? b->dataSize : b->bufferSize;
                const std::size_t n = size - m_offset < length - done ? size - m_offset : length - done;
                std::memcpy(stream + done, static_cast<const u8*>(b->buffer) + m_offset, n);
                ApplyHostVolume(reinterpret_cast<i16*>(stream + done), n / 2);
                done += n;
                m_offset += n;
                if (m_offset >= size) {
                    PopPlayingLocked();
                    PushReleasedLocked(b);
                    m_offset = 0;
                    released = true;
                }
            }
            if (done < length) std::memset(stream + done, 0, length - done);
        }
        if (released) Signal();
    }

    SDL_AudioDeviceID m_device = 0;
    bool m_sdlStarted = false;
    std::size_t m_offset = 0; // bytes of the head buffer already played
};

} // namespace

AudioOutImpl* CreateSdlAudioOut(nn::os::SystemEventType* event, i32 rate, i32 channels) {
    return new SdlAudioOut(event, rate, channels);
}

} // namespace nn::audio::detail
