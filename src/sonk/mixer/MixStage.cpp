#include "sonk/mixer/MixStage.h"

#include <cstring>
#include "sonk/effect/Effect.h"

namespace sonk {
namespace {
struct Guard {
    explicit Guard(nn::os::MutexType* m) : mutex(m) { nn::os::LockMutex(mutex); }
    ~Guard() { nn::os::UnlockMutex(mutex); }
    nn::os::MutexType* mutex;
};

template <int Lanes> void Mix(f32* dst, const f32* src, i32 frames, f32 gain, bool first) {
    const i32 n = frames * Lanes;
    if (first)
        for (i32 i = 0; i < n; ++i)
            dst[i] = gain * src[i];
    else
        for (i32 i = 0; i < n; ++i)
            dst[i] += gain * src[i];
}

// The product of the chain's rate factors times frames plus the carried fraction, split into
// whole frames and the fraction carried on.
i32 PlanWithRate(RenderableEffect* const* effects, i32 count, i32 frames, f32* carry) {
    f32 rate = 1.0f;
    for (i32 i = 0; i < count; ++i)
        rate *= effects[i]->GetRateFactor();
    const f32 exact = rate * f32(frames) + *carry;
    const i32 whole = i32(exact);
    *carry = exact - f32(whole);
    return whole;
}
} // namespace

MixStage::MixStage() {
    nn::os::InitializeMutex(&m_mutex, true, 0);
}

MixStage::~MixStage() {
    nn::os::FinalizeMutex(&m_mutex);
}

void MixStage::MixIn(const f32* source, i32 frames, f32 gain) {
    Guard g(&m_mutex);
    const i32 n = frames < m_format.MaxFrames() ? frames : m_format.MaxFrames();
    const bool first = m_inputs == 0;
    switch (m_format.lanes) {
    case 2:
        Mix<2>(m_buffer, source, n, gain, first);
        break;
    case 8:
        Mix<8>(m_buffer, source, n, gain, first);
        break;
    case 16:
        Mix<16>(m_buffer, source, n, gain, first);
        break;
    default:
        break;
    }
    if (n > m_framesWritten) m_framesWritten = n;
    ++m_inputs;
}

void MixStage::ClearFrame(i32 frame) {
    std::memset(m_buffer + std::size_t(frame) * std::size_t(m_format.lanes), 0,
                std::size_t(m_format.lanes) * sizeof(f32));
}

bool MixStage::RunEffects(i32 outFrames, i32 frames) {
    m_inputsSnapshot = m_inputs;
    const bool hadInput = m_inputs != 0;
    if (!hadInput) std::memset(m_buffer, 0, std::size_t(m_format.frameBufferBytes));
    RenderBlock block{m_buffer, outFrames, frames, m_format.lanes};
    bool active = hadInput;
    for (i32 i = 0; i < m_effectCount; ++i) {
        RenderableEffect* e = m_effects[i];
        if (e->NeedsBlockUpdate()) e->BlockUpdate();
        if (e->IsBypassed()) continue;
        if (hadInput || e->HasTail()) {
            e->Render(&block);
            active = true;
        }
    }
    return active;
}

void OutputStage::Setup(const MixFormat& format, f32* buffer, RenderableEffect* const* effects, i32 effectCount,
                        i32 layout, f32 gain) {
    m_format = format;
    m_buffer = buffer;
    m_effectCount = effectCount < MaxEffects ? effectCount : MaxEffects;
    for (i32 i = 0; i < m_effectCount; ++i)
        m_effects[i] = effects[i];
    m_layout = layout;
    m_gain = gain;
    m_framesNeeded = format.frameLength;
}

void OutputStage::BeginFrame() {
    Guard g(&m_mutex);
    m_inputs = 0;
    m_framesWritten = m_format.frameLength;
}

void OutputStage::PlanFrames() {
    Guard g(&m_mutex);
    m_framesNeeded = PlanWithRate(m_effects, m_effectCount, m_format.frameLength, &m_carry);
}

void OutputStage::FinishFrame() {
    Guard g(&m_mutex);
    if (!RunEffects(m_format.frameLength, m_framesWritten)) return;
    if (m_gain != 1.0f) {
        const i32 n = m_format.frameLength * m_format.lanes;
        for (i32 i = 0; i < n; ++i)
            m_buffer[i] *= m_gain;
    }
}

i32 OutputStage::GetParameter(f32* out, i32 id) const {
    if (id != 0) return -1;
    Guard g(&m_mutex);
    out[0] = 0.0f;
    out[1] = m_gain;
    return 0;
}

i32 OutputStage::SetParameter(i32 id, f32 value) {
    if (id != 0) return -1;
    Guard g(&m_mutex);
    m_gain = value;
    return 0;
}

void SubmixStage::Setup(const MixFormat& format, f32* buffer, const MixOutput* outputs, i32 outputCount,
                        RenderableEffect* const* effects, i32 effectCount, i32 layout) {
    m_format = format;
    m_buffer = buffer;
    m_outputCount = outputCount < MaxOutputs ? outputCount : MaxOutputs;
    m_level = -1;
    for (i32 i = 0; i < m_outputCount; ++i) {
        m_outputs[i] = outputs[i];
        const MixStage* t = outputs[i].target;
        if (t == nullptr) continue;
        if (t->GetKind() == MixNodeKind_Output) {
            if (m_level < 0) m_level = 0;
        } else if (t->GetKind() == MixNodeKind_Submix) {
            const i32 l = static_cast<const SubmixStage*>(t)->GetLevel() + 1;
            if (l > m_level) m_level = l;
        }
    }
    m_effectCount = effectCount < MaxEffects ? effectCount : MaxEffects;
    for (i32 i = 0; i < m_effectCount; ++i)
        m_effects[i] = effects[i];
    m_layout = layout;
    m_framesIn = format.frameLength;
    m_framesOut = format.frameLength;
}

void SubmixStage::BeginFrame() {
    Guard g(&m_mutex);
    m_inputs = 0;
    m_framesWritten = m_format.frameLength;
}

void SubmixStage::PlanFrames() {
    Guard g(&m_mutex);
    i32 out = m_format.frameLength;
    for (i32 i = 0; i < m_outputCount; ++i)
        if (m_outputs[i].target != nullptr && m_outputs[i].target->GetFramesNeeded() > out)
            out = m_outputs[i].target->GetFramesNeeded();
    if (out > m_format.MaxFrames()) out = m_format.MaxFrames();
    m_framesOut = out;
    m_framesIn = PlanWithRate(m_effects, m_effectCount, out, &m_carry);
    if (m_framesIn > m_format.MaxFrames()) m_framesIn = m_format.MaxFrames();
}

void SubmixStage::Process() {
    Render();
    MixOutputs();
}

void SubmixStage::Render() {
    Guard g(&m_mutex);
    m_active = RunEffects(m_framesOut, m_framesIn);
}

void SubmixStage::MixOutputs() {
    Guard g(&m_mutex);
    if (!m_active) return;
    for (i32 i = 0; i < m_outputCount; ++i)
        if (m_outputs[i].target != nullptr) m_outputs[i].target->MixIn(m_buffer, m_framesOut, m_outputs[i].gain);
}

i32 SubmixStage::GetOutput(MixOutput* out, i32 index) const {
    if (index < 0 || index >= m_outputCount) return -1;
    Guard g(&m_mutex);
    *out = m_outputs[index];
    return 0;
}

i32 SubmixStage::SetOutputGain(i32 index, f32 gain) {
    if (index < 0 || index >= m_outputCount) return -1;
    Guard g(&m_mutex);
    m_outputs[index].gain = gain;
    return 0;
}

} // namespace sonk
