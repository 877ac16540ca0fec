#include "sonk/mixer/MixVoice.h"

#include <cstring>
#include "sonk/effect/Effect.h"
#include "sonk/mixer/Mixer.h"

namespace sonk {
namespace {
struct Guard {
    explicit Guard(nn::os::MutexType* m) : mutex(m) { nn::os::LockMutex(mutex); }
    ~Guard() { nn::os::UnlockMutex(mutex); }
    nn::os::MutexType* mutex;
};

struct ParamGuard {
    ParamGuard() { Mixer::LockVoiceParams(); }
    ~ParamGuard() { Mixer::UnlockVoiceParams(); }
};

constexpr f32 kInt16Scale = 1.0f / 32767.0f;
constexpr f32 kMaxOutputGain = 3.162f;
} // namespace

MixVoice::MixVoice() {
    nn::os::InitializeMutex(&m_stateLock, true, 0);
    nn::os::InitializeMutex(&m_renderLock, true, 0);
    nn::os::InitializeMutex(&m_queueLock, true, 0);
    m_active.gain = 1.0f;
    m_active.pitch = 1.0f;
}

MixVoice::~MixVoice() {
    nn::os::FinalizeMutex(&m_queueLock);
    nn::os::FinalizeMutex(&m_renderLock);
    nn::os::FinalizeMutex(&m_stateLock);
}

i32 MixVoice::GetFramesNeeded() const {
    Guard q(&m_queueLock);
    return m_queued;
}

i32 MixVoice::Setup(const MixFormat& format, i32 sourceRate, i32 channels, i32 sampleFormat, MixVoiceListener* listener,
                    const MixOutput* outputs, i32 outputCount, RenderableEffect* const* effects, i32 effectCount,
                    const MixStage* vibrationRoot) {
    m_format = format;
    m_sourceRate = sourceRate;
    m_channels = channels;
    m_sampleFormat = sampleFormat;
    m_listener = listener;
    m_outputCount = outputCount < MaxOutputs ? (outputCount > 0 ? outputCount : 0) : MaxOutputs;
    for (i32 i = 0; i < m_outputCount; ++i)
        m_outputs[i] = outputs[i];
    m_effectCount = effectCount < MaxEffects ? (effectCount > 0 ? effectCount : 0) : MaxEffects;
    for (i32 i = 0; i < m_effectCount; ++i)
        m_effects[i] = effects[i];
    m_vibrationOutput = -1;
    for (i32 i = 0; i < m_outputCount; ++i)
        if (vibrationRoot != nullptr && m_outputs[i].target == vibrationRoot) {
            m_vibrationOutput = i;
            break;
        }
    if (channels > MaxChannels || channels <= 0 || sampleFormat == 0) return -1;
    m_state.store(MixVoiceState_Ready, std::memory_order_release);
    return 0;
}

bool MixVoice::IsDead() const {
    const i32 s = m_state.load(std::memory_order_acquire);
    return s == MixVoiceState_Idle || s == MixVoiceState_Stopped;
}

i32 MixVoice::Play(bool gated) {
    Guard g(&m_stateLock);
    if (IsDead()) return -1;
    if (gated) m_startGate.store(true, std::memory_order_release);
    m_state.store(MixVoiceState_Playing, std::memory_order_release);
    return 0;
}

i32 MixVoice::Pause() {
    Guard g(&m_stateLock);
    if (IsDead()) return -1;
    m_state.store(MixVoiceState_Paused, std::memory_order_release);
    return 0;
}

i32 MixVoice::Stop() {
    Guard s(&m_stateLock);
    Guard r(&m_renderLock);
    Guard q(&m_queueLock);
    m_listener = nullptr;
    m_state.store(MixVoiceState_Stopped, std::memory_order_release);
    m_effectCount = 0;
    m_queued = 0;
    m_blockFrame = 0;
    return 0;
}

void MixVoice::Quiesce() {
    Guard s(&m_stateLock);
    Guard r(&m_renderLock);
    Guard q(&m_queueLock);
}

void MixVoice::AttachSlot(MatrixSlot* slot) {
    // No lock: the voice is not yet listed, or has left its list (the frame cycle takes the
    // parameter lock before the list lock, the joining voice the list lock).
    m_slot = slot;
}

i32 MixVoice::SetGain(f32 gain) {
    if (IsDead()) return -1;
    ParamGuard p;
    return SetMatrixSlotGain(m_slot, gain) == 0 ? 0 : -1;
}

i32 MixVoice::SetPitch(f32 pitch) {
    if (IsDead()) return -1;
    ParamGuard p;
    m_pendingPitch = pitch;
    return 0;
}

i32 MixVoice::SetMatrix(const f32* matrix) {
    if (IsDead()) return -1;
    ParamGuard p;
    if (m_slot == nullptr) return -1;
    const i32 lanes = m_format.lanes < MaxLanes ? m_format.lanes : MaxLanes;
    for (i32 c = 0; c < m_channels; ++c)
        for (i32 l = 0; l < lanes; ++l)
            if (SetMatrixSlotLevel(m_slot, c, l, matrix[c + l * m_channels]) != 0) return -1;
    return 0;
}

i32 MixVoice::GetMatrix(f32* matrix) const {
    if (IsDead()) return -1;
    ParamGuard p;
    if (m_slot == nullptr) return -1;
    const i32 columns = m_slot->table->columns;
    const i32 lanes = m_format.lanes < MaxLanes ? m_format.lanes : MaxLanes;
    for (i32 c = 0; c < m_channels; ++c)
        for (i32 l = 0; l < lanes; ++l)
            matrix[c + l * m_channels] = m_slot->matrix[l + c * columns];
    return 0;
}

f32 MixVoice::GetGain() const {
    ParamGuard p;
    return m_slot != nullptr ? m_slot->gain : 0.0f;
}

i32 MixVoice::SyncParameters() {
    if (IsDead()) return -1;
    // Opened before the render-lock try, so every gated voice of a frame opens in that frame.
    m_startGate.store(false, std::memory_order_release);
    if (!nn::os::TryLockMutex(&m_renderLock)) return 0;
    m_active.pitch = m_pendingPitch;
    if (m_slot != nullptr) {
        const i32 columns = m_slot->table->columns;
        const i32 lanes = m_format.lanes < MaxLanes ? m_format.lanes : MaxLanes;
        m_active.gain = m_slot->gain;
        for (i32 c = 0; c < m_channels; ++c)
            for (i32 l = 0; l < lanes; ++l)
                m_active.matrix[c + l * m_channels] = m_slot->matrix[l + c * columns];
    }
    if (m_state.load(std::memory_order_acquire) != MixVoiceState_Playing) m_currentGain = m_active.gain;
    for (i32 i = 0; i < m_effectCount; ++i)
        if (m_effects[i]->NeedsBlockUpdate()) m_effects[i]->BlockUpdate();
    nn::os::UnlockMutex(&m_renderLock);
    return 0;
}

i32 MixVoice::QueueBlock(const void* data, i32 length, u64 userValue, i32 startFrame) {
    Guard q(&m_queueLock);
    if (IsDead() || m_queued >= MaxQueued) return -1;
    const i32 frameBytes = m_channels * (m_sampleFormat == MixSampleFormat_Int16 ? 2 : 4);
    // An empty block would be "used up" before a frame of it could be read.
    if (data == nullptr || length <= 0 || length % frameBytes != 0) return -1;
    if (m_queued == 0) m_position = startFrame;
    m_blocks[(m_readIndex + m_queued) % MaxQueued] = {data, length, startFrame, userValue};
    ++m_queued;
    return 0;
}

i32 MixVoice::SetStartDelay(i32 frames) {
    Guard r(&m_renderLock);
    // Set on a voice that is ready and not yet playing, so that it takes its first frame late.
    if (m_state.load(std::memory_order_acquire) == MixVoiceState_Stopped) return -1;
    m_startDelay = -f64(frames);
    return 0;
}

i32 MixVoice::SetCueFrame(i32 frame) {
    Guard r(&m_renderLock);
    m_cueFrame = frame;
    return 0;
}

i32 MixVoice::GetOutput(MixOutput* out, i32 index) const {
    if (index < 0 || index >= m_outputCount) return -1;
    Guard r(&m_renderLock);
    *out = m_outputs[index];
    return 0;
}

i32 MixVoice::SetOutputGain(i32 index, f32 gain) {
    if (index < 0 || index >= m_outputCount) return -1;
    if (!(gain > 0.0f)) gain = 0.0f;
    if (gain > kMaxOutputGain) gain = kMaxOutputGain;
    Guard r(&m_renderLock);
    m_outputs[index].gain = gain;
    return 0;
}

f64 MixVoice::GetStartDelay() const {
    Guard r(&m_renderLock);
    return m_startDelay < 0.0 ? m_startDelay : 0.0;
}

f64 MixVoice::GetPosition() const {
    Guard q(&m_queueLock);
    return m_position;
}

void MixVoice::ReadFrame(i32 index, f32* out) const {
    const Block& b = m_blocks[m_readIndex];
    if (m_sampleFormat == MixSampleFormat_Int16) {
        const i16* s = static_cast<const i16*>(b.data) + std::size_t(index) * std::size_t(m_channels);
        for (i32 c = 0; c < m_channels; ++c)
            out[c] = f32(s[c]);
    } else if (m_sampleFormat == MixSampleFormat_Float) {
        const f32* s = static_cast<const f32*>(b.data) + std::size_t(index) * std::size_t(m_channels);
        for (i32 c = 0; c < m_channels; ++c)
            out[c] = s[c];
    } else {
        for (i32 c = 0; c < m_channels; ++c)
            out[c] = 0.0f;
    }
}

bool MixVoice::AdvanceOne() {
    std::memcpy(m_previousFrame, m_currentFrame, sizeof m_previousFrame);
    const Block& b = m_blocks[m_readIndex];
    if (++m_blockFrame < FramesIn(b)) {
        ReadFrame(m_blockFrame, m_currentFrame);
        return true;
    }
    const u64 user = b.userValue;
    --m_queued;
    m_readIndex ^= 1;
    m_blockFrame = 0;
    if (m_listener != nullptr) m_listener->OnBlockDone(user);
    if (m_queued == 0) return false;
    m_position = f64(m_blocks[m_readIndex].startFrame) + f64(m_frac);
    ReadFrame(0, m_currentFrame);
    return true;
}

i32 MixVoice::FramesIn(const Block& b) const {
    return b.length / (m_channels * (m_sampleFormat == MixSampleFormat_Int16 ? 2 : 4));
}

namespace {
template <typename Sample> f32 Load(const void* data, std::size_t index) {
    return f32(static_cast<const Sample*>(data)[index]);
}
} // namespace

// matrix is channel-major here: lane l of channel c at c * Lanes + l. Channels 0 means the
// voice's own count.
template <int Lanes, int Channels, typename Sample>
i32 MixVoice::Resample(f32* p, f32* v, i32 first, i32 count, f32 step, const f32* matrix) {
    const i32 channels = Channels > 0 ? Channels : m_channels;
    const f32 increment = count > 0 ? (m_active.gain - m_currentGain) / f32(count) : 0.0f;
    f32 prev[MaxChannels], cur[MaxChannels];
    for (i32 c = 0; c < channels; ++c) {
        prev[c] = m_previousFrame[c];
        cur[c] = m_currentFrame[c];
    }
    const void* data = m_blocks[m_readIndex].data;
    i32 frames = FramesIn(m_blocks[m_readIndex]);
    i32 frame = m_blockFrame;
    f32 frac = m_frac;
    f32 gain = m_currentGain;
    f64 position = m_position;
    i32 produced = count;
    bool dry = false;
    for (i32 i = 0; i < count && !dry; ++i) {
        f32 lane[Lanes] = {};
        for (i32 c = 0; c < channels; ++c) {
            const f32 x = prev[c] + frac * (cur[c] - prev[c]);
            for (i32 l = 0; l < Lanes; ++l)
                lane[l] += x * matrix[c * Lanes + l];
        }
        f32* out = p + std::size_t(first + i) * Lanes;
        for (i32 l = 0; l < Lanes; ++l)
            out[l] = gain * lane[l];
        if (v != nullptr) {
            f32* vib = v + std::size_t(first + i) * Lanes;
            for (i32 l = 0; l < Lanes; ++l)
                vib[l] = lane[l];
        }
        frac += step;
        position += f64(step);
        gain += increment;
        if (frac < 1.0f) continue;
        const i32 whole = i32(frac);
        frac -= f32(whole);
        for (i32 k = 0; k < whole; ++k) {
            if (frame + 1 < frames) {
                ++frame;
                const std::size_t at = std::size_t(frame) * std::size_t(channels);
                for (i32 c = 0; c < channels; ++c) {
                    prev[c] = cur[c];
                    cur[c] = Load<Sample>(data, at + std::size_t(c));
                }
                continue;
            }
            // The block ends: the queue's bookkeeping works on the voice's own fields.
            for (i32 c = 0; c < channels; ++c) {
                m_previousFrame[c] = prev[c];
                m_currentFrame[c] = cur[c];
            }
            m_blockFrame = frame;
            m_frac = frac;
            m_position = position;
            const bool more = AdvanceOne();
            for (i32 c = 0; c < channels; ++c) {
                prev[c] = m_previousFrame[c];
                cur[c] = m_currentFrame[c];
            }
            frame = m_blockFrame;
            position = m_position;
            if (!more) {
                dry = true;
                produced = i + 1;
                break;
            }
            data = m_blocks[m_readIndex].data;
            frames = FramesIn(m_blocks[m_readIndex]);
        }
    }
    for (i32 c = 0; c < channels; ++c) {
        m_previousFrame[c] = prev[c];
        m_currentFrame[c] = cur[c];
    }
    m_blockFrame = frame;
    m_position = position;
    m_frac = frac;
    m_currentGain = gain;
    return produced;
}

template <int Lanes> i32 MixVoice::ResampleLanes(f32* p, f32* v, i32 first, i32 count, f32 step, const f32* matrix) {
    if (m_sampleFormat == MixSampleFormat_Int16) {
        if (m_channels == 1) return Resample<Lanes, 1, i16>(p, v, first, count, step, matrix);
        if (m_channels == 2) return Resample<Lanes, 2, i16>(p, v, first, count, step, matrix);
        return Resample<Lanes, 0, i16>(p, v, first, count, step, matrix);
    }
    if (m_sampleFormat == MixSampleFormat_Float) {
        if (m_channels == 1) return Resample<Lanes, 1, f32>(p, v, first, count, step, matrix);
        if (m_channels == 2) return Resample<Lanes, 2, f32>(p, v, first, count, step, matrix);
        return Resample<Lanes, 0, f32>(p, v, first, count, step, matrix);
    }
    return 0; // other formats play silence
}

void MixVoice::Process(f32* scratch, f32* vibrationScratch) {
    Guard r(&m_renderLock);
    MixOutputs(scratch, vibrationScratch, Render(scratch, vibrationScratch));
}

i32 MixVoice::Render(f32* scratch, f32* vibrationScratch) {
    Guard r(&m_renderLock);
    const std::size_t bytes = std::size_t(m_format.frameBufferBytes);
    const i32 lanes = m_format.lanes;
    i32 frames = 0;
    {
        Guard q(&m_queueLock);
        if (m_state.load(std::memory_order_acquire) != MixVoiceState_Playing || m_queued == 0 ||
            m_startGate.load(std::memory_order_acquire)) {
            std::memset(scratch, 0, bytes);
            return 0;
        }
        const f32 step = m_sourceRate == m_format.sampleRate
                             ? m_active.pitch
                             : f32(m_sourceRate) / f32(m_format.sampleRate) * m_active.pitch;
        if (!(step > 0.0f)) {
            std::memset(scratch, 0, bytes);
            return 0;
        }
        frames = m_format.frameLength;
        for (i32 i = 0; i < m_outputCount; ++i)
            if (m_outputs[i].target != nullptr && m_outputs[i].target->GetFramesNeeded() > frames)
                frames = m_outputs[i].target->GetFramesNeeded();
        if (frames > m_format.MaxFrames()) frames = m_format.MaxFrames();
        const f64 span = f64(step) * f64(frames);

        const f64 pos = m_startDelay < 0.0 ? m_startDelay : m_position;
        if (m_listener != nullptr && m_cueFrame >= 0 && f64(m_cueFrame) >= f64(i64(pos)) &&
            f64(m_cueFrame) <= f64(i64(pos + span))) {
            m_listener->OnCue(f32(m_cueFrame), f32(pos + span), f32(span));
            m_cueFrame = -1;
        }

        // Scaled once per frame, and turned channel-major for the lane loop.
        f32 matrix[MaxLanes * MaxChannels];
        const f32 scale = m_sampleFormat == MixSampleFormat_Int16 ? kInt16Scale : 1.0f;
        const i32 usedLanes = lanes <= MaxLanes ? lanes : MaxLanes;
        for (i32 c = 0; c < m_channels; ++c)
            for (i32 l = 0; l < usedLanes; ++l)
                matrix[c * usedLanes + l] = m_active.matrix[c + l * m_channels] * scale;

        if (m_startDelay <= -span) {
            m_startDelay += span;
            return 0;
        }
        f32* vib = m_vibrationOutput >= 0 ? vibrationScratch : nullptr;
        i32 out = 0;
        for (; m_startDelay < 0.0 && out < frames; ++out) {
            std::memset(scratch + std::size_t(out) * std::size_t(lanes), 0, sizeof(f32) * std::size_t(lanes));
            if (vib != nullptr)
                std::memset(vib + std::size_t(out) * std::size_t(lanes), 0, sizeof(f32) * std::size_t(lanes));
            m_startDelay += f64(step);
        }
        ReadFrame(m_blockFrame, m_currentFrame);
        i32 produced = 0;
        if (lanes == 8)
            produced = ResampleLanes<8>(scratch, vib, out, frames - out, step, matrix);
        else if (lanes == 2)
            produced = ResampleLanes<2>(scratch, vib, out, frames - out, step, matrix);
        const i32 end = out + produced;
        if (end < frames) {
            const std::size_t rest = std::size_t(frames - end) * std::size_t(lanes) * sizeof(f32);
            std::memset(scratch + std::size_t(end) * std::size_t(lanes), 0, rest);
            if (vib != nullptr) std::memset(vib + std::size_t(end) * std::size_t(lanes), 0, rest);
        }
    }
    RenderBlock block{scratch, frames, frames, lanes};
    for (i32 i = 0; i < m_effectCount; ++i)
        if (!m_effects[i]->IsBypassed()) m_effects[i]->Render(&block);
    return frames;
}

void MixVoice::MixOutputs(const f32* scratch, const f32* vibrationScratch, i32 frames) {
    if (frames <= 0) return;
    Guard r(&m_renderLock);
    for (i32 i = 0; i < m_outputCount; ++i) {
        if (m_outputs[i].target == nullptr) continue;
        const f32* source = i == m_vibrationOutput ? vibrationScratch : scratch;
        m_outputs[i].target->MixIn(source, frames, m_outputs[i].gain);
    }
}

} // namespace sonk
