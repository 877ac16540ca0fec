// Vibration devices and the vibration graph.
#include "nn/hid/Vibration.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <new>

#include "nn/hid/HidBackend.h"

namespace nn::hid {

namespace {

// One lock for the whole graph: its links and the players' positions.
std::mutex& GraphMutex() {
    static std::mutex m;
    return m;
}

VibrationNode*& GraphHead() {
    static VibrationNode* head = nullptr;
    return head;
}

u64& GraphBeat() {
    static u64 beat = 0;
    return beat;
}

float LoadFloatLE(const u8* p) {
    const u32 bits = u32(p[0]) | (u32(p[1]) << 8) | (u32(p[2]) << 16) | (u32(p[3]) << 24);
    float f;
    std::memcpy(&f, &bits, sizeof(f));
    return f;
}

bool SameValue(const VibrationValue& a, const VibrationValue& b) {
    return a.amplitudeLow == b.amplitudeLow && a.frequencyLow == b.frequencyLow && a.amplitudeHigh == b.amplitudeHigh &&
           a.frequencyHigh == b.frequencyHigh;
}

} // namespace

const TimeSpan VibrationNode::DefaultVibrationSampleInterval = TimeSpan::FromMilliSeconds(5);

// Devices.

int GetVibrationDeviceHandles(VibrationDeviceHandle* handles, int count, NpadIdType id, NpadStyleSet style) {
    const int npad = detail::NpadIndex(id);
    const int s = detail::StyleIndex(style);
    if (handles == nullptr || npad < 0 || s < 0 || count <= 0) return 0;
    const int n = std::min(count, detail::DeviceCountOfStyle(s));
    for (int i = 0; i < n; ++i)
        handles[i].value = detail::MakeHandle(detail::VibrationHandleTag, npad, s, i);
    return n;
}

void InitializeVibrationDevice(VibrationDeviceHandle) {}

void GetVibrationDeviceInfo(VibrationDeviceInfo* info, VibrationDeviceHandle handle) {
    int n, s, d;
    if (!detail::DecodeHandle(handle.value, detail::VibrationHandleTag, &n, &s, &d)) {
        *info = {VibrationDeviceType_Unknown, VibrationDevicePosition_None};
        return;
    }
    // A right Joy-Con's one motor sits on the right; two-motor styles have left then right.
    const bool right = s == 4 || d == 1;
    *info = {VibrationDeviceType_LinearResonantActuator,
             right ? u32(VibrationDevicePosition_Right) : u32(VibrationDevicePosition_Left)};
}

void SendVibrationValue(VibrationDeviceHandle handle, const VibrationValue& value) {
    int n, s, d;
    if (!detail::DecodeHandle(handle.value, detail::VibrationHandleTag, &n, &s, &d)) return;
    detail::Backend& b = detail::GetBackend();
    std::lock_guard lock(b.mutex);
    VibrationValue v = value;
    v.amplitudeLow = std::clamp(v.amplitudeLow, 0.0f, 1.0f);
    v.amplitudeHigh = std::clamp(v.amplitudeHigh, 0.0f, 1.0f);
    b.vibration[n][s][d].value = v;
    ++b.vibration[n][s][d].count;
    detail::UpdateRumbleLocked(b, n);
}

void GetActualVibrationValue(VibrationValue* value, VibrationDeviceHandle handle) {
    int n, s, d;
    if (!detail::DecodeHandle(handle.value, detail::VibrationHandleTag, &n, &s, &d)) {
        *value = VibrationValue::Make();
        return;
    }
    detail::Backend& b = detail::GetBackend();
    std::lock_guard lock(b.mutex);
    *value = b.vibration[n][s][d].value;
}

// Nodes.

VibrationNode::VibrationNode() : m_current(VibrationValue::Make()) {
    std::lock_guard lock(GraphMutex());
    m_nextNode = GraphHead();
    if (m_nextNode != nullptr) m_nextNode->m_prevNode = this;
    GraphHead() = this;
}

VibrationNode::~VibrationNode() {
    std::lock_guard lock(GraphMutex());
    // Connections into this node lose their destination.
    for (VibrationNodeConnection* c = m_inputs; c != nullptr;) {
        VibrationNodeConnection* next = c->m_nextInput;
        c->m_source = nullptr;
        c->m_destination = nullptr;
        c->m_nextInput = nullptr;
        c = next;
    }
    m_inputs = nullptr;
    // Connections out of it lose their source.
    for (VibrationNode* node = GraphHead(); node != nullptr; node = node->m_nextNode)
        for (VibrationNodeConnection* c = node->m_inputs; c != nullptr; c = c->m_nextInput)
            if (c->m_source == this) c->m_source = nullptr;
    if (m_prevNode != nullptr)
        m_prevNode->m_nextNode = m_nextNode;
    else
        GraphHead() = m_nextNode;
    if (m_nextNode != nullptr) m_nextNode->m_prevNode = m_prevNode;
}

void VibrationNode::Update() {
    std::lock_guard lock(GraphMutex());
    const u64 beat = ++GraphBeat();
    for (VibrationNode* node = GraphHead(); node != nullptr; node = node->m_nextNode)
        node->Evaluate(beat);
}

const VibrationValue& VibrationNode::Evaluate(u64 beat) {
    if (m_beat != beat) {
        m_beat = beat; // set first: a loop in the graph reads the previous value
        Compute(beat);
    }
    return m_current;
}

void VibrationNode::Compute(u64 beat) {
    m_current = MixInputs(beat);
}

VibrationValue VibrationNode::MixInputs(u64 beat) {
    // Amplitudes add up; each band keeps the frequency of its loudest input.
    VibrationValue sum{0.0f, 0.0f, 0.0f, 0.0f};
    float loudestLow = -1.0f, loudestHigh = -1.0f;
    bool any = false;
    for (VibrationNodeConnection* c = m_inputs; c != nullptr; c = c->m_nextInput) {
        if (c->m_source == nullptr) continue;
        const VibrationValue& in = c->m_source->Evaluate(beat);
        const VibrationModulation& m = c->m_modulation;
        const float low = in.amplitudeLow * m.gainLow;
        const float high = in.amplitudeHigh * m.gainHigh;
        sum.amplitudeLow += low;
        sum.amplitudeHigh += high;
        if (low > loudestLow) {
            loudestLow = low;
            sum.frequencyLow = in.frequencyLow * m.frequencyLow;
        }
        if (high > loudestHigh) {
            loudestHigh = high;
            sum.frequencyHigh = in.frequencyHigh * m.frequencyHigh;
        }
        any = true;
    }
    if (!any) return VibrationValue::Make();
    sum.amplitudeLow = std::min(sum.amplitudeLow, 1.0f);
    sum.amplitudeHigh = std::min(sum.amplitudeHigh, 1.0f);
    return sum;
}

// Connections.

VibrationNodeConnection::~VibrationNodeConnection() {
    Disconnect();
}

void VibrationNodeConnection::UnlinkLocked() {
    if (m_destination != nullptr) {
        VibrationNodeConnection** link = &m_destination->m_inputs;
        while (*link != nullptr && *link != this)
            link = &(*link)->m_nextInput;
        if (*link == this) *link = m_nextInput;
    }
    m_source = nullptr;
    m_destination = nullptr;
    m_nextInput = nullptr;
}

bool VibrationNodeConnection::Connect(VibrationNode* source, VibrationNode* destination) {
    std::lock_guard lock(GraphMutex());
    UnlinkLocked();
    if (source == nullptr || destination == nullptr || source == destination) return false;
    m_source = source;
    m_destination = destination;
    // Appended, so inputs are mixed in the order they were connected.
    VibrationNodeConnection** link = &destination->m_inputs;
    while (*link != nullptr)
        link = &(*link)->m_nextInput;
    *link = this;
    return true;
}

void VibrationNodeConnection::Disconnect() {
    std::lock_guard lock(GraphMutex());
    UnlinkLocked();
}

void VibrationNodeConnection::SetModulation(const VibrationModulation& modulation) {
    std::lock_guard lock(GraphMutex());
    m_modulation = modulation;
}

VibrationModulation VibrationNodeConnection::GetModulation() const {
    std::lock_guard lock(GraphMutex());
    return m_modulation;
}

// Player.

VibrationPlayer::~VibrationPlayer() {
    Unload();
}

Result VibrationPlayer::Load(const void* data, std::size_t size) {
    constexpr std::size_t RecordSize = 16;
    if (data == nullptr || size == 0 || size % RecordSize != 0 || size / RecordSize > MaxSampleCount)
        return Result(202, 1); // not a vibration recording
    const std::size_t count = size / RecordSize;
    VibrationValue* samples = new (std::nothrow) VibrationValue[count];
    if (samples == nullptr) return Result(202, 2);
    const u8* p = static_cast<const u8*>(data);
    for (std::size_t i = 0; i < count; ++i, p += RecordSize)
        samples[i] = {LoadFloatLE(p), LoadFloatLE(p + 4), LoadFloatLE(p + 8), LoadFloatLE(p + 12)};
    std::lock_guard lock(GraphMutex());
    delete[] m_samples;
    m_samples = samples;
    m_count = int(count);
    m_position = 0;
    m_playing = false;
    return ResultSuccess();
}

void VibrationPlayer::Unload() {
    std::lock_guard lock(GraphMutex());
    delete[] m_samples;
    m_samples = nullptr;
    m_count = 0;
    m_position = 0;
    m_playing = false;
}

void VibrationPlayer::Play() {
    std::lock_guard lock(GraphMutex());
    m_playing = m_samples != nullptr;
}

void VibrationPlayer::Stop() {
    std::lock_guard lock(GraphMutex());
    m_playing = false;
    m_current = VibrationValue::Make();
}

void VibrationPlayer::SetCurrentPosition(int position) {
    std::lock_guard lock(GraphMutex());
    m_position = std::clamp(position, 0, m_count);
}

void VibrationPlayer::Compute(u64) {
    if (!m_playing || m_samples == nullptr) {
        m_current = VibrationValue::Make();
        return;
    }
    if (m_position >= m_count) {
        if (!m_loop) {
            m_playing = false;
            m_current = VibrationValue::Make();
            return;
        }
        m_position = 0;
    }
    m_current = m_samples[m_position++];
}

// Mixer.

VibrationValue VibrationMixer::MixInputs(u64 beat) {
    switch (m_mode) {
    case VibrationMixMode_None:
        return VibrationValue::Make();
    case VibrationMixMode_Sum:
        return VibrationNode::MixInputs(beat);
    default:
        break;
    }
    VibrationValue out = VibrationValue::Make();
    float freqLowSum = 0.0f, freqHighSum = 0.0f;
    int inputs = 0;
    bool any = false;
    for (VibrationNodeConnection* c = m_inputs; c != nullptr; c = c->m_nextInput) {
        if (c->m_source == nullptr) continue;
        const VibrationValue& in = c->m_source->Evaluate(beat);
        const VibrationModulation& m = c->m_modulation;
        const float low = in.amplitudeLow * m.gainLow;
        const float high = in.amplitudeHigh * m.gainHigh;
        ++inputs;
        freqLowSum += in.frequencyLow * m.frequencyLow;
        freqHighSum += in.frequencyHigh * m.frequencyHigh;
        if (m_mode == VibrationMixMode_AmplitudeSum) {
            out.amplitudeLow += low;
            out.amplitudeHigh += high;
            continue;
        }
        if (!any || low > out.amplitudeLow) {
            out.amplitudeLow = low;
            out.frequencyLow = in.frequencyLow * m.frequencyLow;
        }
        if (!any || high > out.amplitudeHigh) {
            out.amplitudeHigh = high;
            out.frequencyHigh = in.frequencyHigh * m.frequencyHigh;
        }
        any = true;
    }
    if (m_mode == VibrationMixMode_AmplitudeSum && inputs > 0) {
        out.frequencyLow = freqLowSum / float(inputs);
        out.frequencyHigh = freqHighSum / float(inputs);
    }
    out.amplitudeLow = std::min(out.amplitudeLow, 1.0f);
    out.amplitudeHigh = std::min(out.amplitudeHigh, 1.0f);
    return out;
}

// Target.

void VibrationTarget::SetVibrationDeviceHandle(VibrationDeviceHandle handle) {
    std::lock_guard lock(GraphMutex());
    m_handle = handle;
    m_bound = true;
}

void VibrationTarget::UnsetVibrationDeviceHandle() {
    std::lock_guard lock(GraphMutex());
    m_bound = false;
}

void VibrationTarget::Compute(u64 beat) {
    const VibrationValue previous = m_current;
    m_current = MixInputs(beat);
    // Only changes are sent, so an idle graph does not overwrite values sent directly.
    if (m_bound && !SameValue(previous, m_current)) SendVibrationValue(m_handle, m_current);
}

} // namespace nn::hid
