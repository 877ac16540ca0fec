#pragma once
// Controller vibration: devices (one motor each) receive values directly or through a graph
// of nodes (players, mixers, targets) that VibrationNode::Update advances on a fixed beat.
#include "common/Types.h"
#include "nn/Result.h"
#include "nn/TimeSpan.h"
#include "nn/hid/Npad.h"

namespace nn::hid {

struct VibrationDeviceHandle {
    u32 value; // 0 is no device; otherwise npad index, style and position
};

enum VibrationDeviceType : u32 {
    VibrationDeviceType_Unknown = 0,
    VibrationDeviceType_LinearResonantActuator = 1,
};

enum VibrationDevicePosition : u32 {
    VibrationDevicePosition_None = 0,
    VibrationDevicePosition_Left = 1,
    VibrationDevicePosition_Right = 2,
};

struct VibrationDeviceInfo {
    u32 deviceType;
    u32 position;
};

struct VibrationValue {
    float amplitudeLow;
    float frequencyLow;
    float amplitudeHigh;
    float frequencyHigh;

    static constexpr VibrationValue Make() { return {0.0f, 160.0f, 0.0f, 320.0f}; }
};

// Gains applied along a connection: amplitudes are multiplied by the gains, frequencies by
// the frequency factors.
struct VibrationModulation {
    float gainLow;
    float frequencyLow;
    float gainHigh;
    float frequencyHigh;

    static constexpr VibrationModulation Make() { return {1.0f, 1.0f, 1.0f, 1.0f}; }
};

// Handles of the devices that the style has on the npad; returns how many were written.
int GetVibrationDeviceHandles(VibrationDeviceHandle* handles, int count, NpadIdType id, NpadStyleSet style);
void InitializeVibrationDevice(VibrationDeviceHandle handle);
void GetVibrationDeviceInfo(VibrationDeviceInfo* info, VibrationDeviceHandle handle);
void SendVibrationValue(VibrationDeviceHandle handle, const VibrationValue& value);
// The value last sent to the device (the neutral value before any).
void GetActualVibrationValue(VibrationValue* value, VibrationDeviceHandle handle);

class VibrationNodeConnection;

// A node of the vibration graph. Nodes and connections must stay where they were constructed
// (the graph holds their addresses) and are unlinked by their destructors.
class VibrationNode {
public:
    static const TimeSpan DefaultVibrationSampleInterval;

    // One beat of the whole graph: players advance one sample, targets send what reaches them.
    static void Update();

    VibrationNode();
    virtual ~VibrationNode();
    VibrationNode(const VibrationNode&) = delete;
    VibrationNode& operator=(const VibrationNode&) = delete;

    const VibrationValue& GetCurrentValue() const { return m_current; }

protected:
    friend class VibrationNodeConnection;
    friend class VibrationMixer;
    // The value of this beat from the node's inputs.
    virtual void Compute(u64 beat);
    // Combines the (modulated) values of every incoming connection; the base adds them.
    virtual VibrationValue MixInputs(u64 beat);
    // Evaluates the node once per beat.
    const VibrationValue& Evaluate(u64 beat);

    VibrationValue m_current;
    u64 m_beat = 0;
    VibrationNodeConnection* m_inputs = nullptr; // connections whose destination is this node
    VibrationNode* m_nextNode = nullptr;
    VibrationNode* m_prevNode = nullptr;
};

class VibrationNodeConnection {
public:
    VibrationNodeConnection() = default;
    VibrationNodeConnection(VibrationNode* source, VibrationNode* destination) { Connect(source, destination); }
    ~VibrationNodeConnection();
    VibrationNodeConnection(const VibrationNodeConnection&) = delete;
    VibrationNodeConnection& operator=(const VibrationNodeConnection&) = delete;

    // Links source to destination (dropping an earlier link); false for a null end or a loop
    // onto the same node.
    bool Connect(VibrationNode* source, VibrationNode* destination);
    void Disconnect();
    bool IsConnected() const { return m_source != nullptr; }
    void SetModulation(const VibrationModulation& modulation);
    VibrationModulation GetModulation() const;
    VibrationNode* GetSource() const { return m_source; }
    VibrationNode* GetDestination() const { return m_destination; }

private:
    friend class VibrationNode;
    friend class VibrationMixer;
    void UnlinkLocked();

    VibrationNode* m_source = nullptr;
    VibrationNode* m_destination = nullptr;
    VibrationModulation m_modulation = VibrationModulation::Make();
    VibrationNodeConnection* m_nextInput = nullptr;
};

// Plays a loaded vibration: little-endian records of four floats (amplitude low, frequency
// low, amplitude high, frequency high), one per beat of DefaultVibrationSampleInterval.
class VibrationPlayer : public VibrationNode {
public:
    VibrationPlayer() = default;
    ~VibrationPlayer() override;

    // Copies the data; fails (keeping nothing) when it is empty, not whole records or too long.
    Result Load(const void* data, std::size_t size);
    void Unload();
    bool IsLoaded() const { return m_samples != nullptr; }
    void Play();
    void Stop();
    bool IsPlaying() const { return m_playing; }
    void SetCurrentPosition(int position);
    int GetCurrentPosition() const { return m_position; }
    int GetSampleCount() const { return m_count; }
    void SetLoop(bool loop) { m_loop = loop; }

    static constexpr std::size_t MaxSampleCount = 1 << 16;

protected:
    void Compute(u64 beat) override;

private:
    VibrationValue* m_samples = nullptr;
    int m_count = 0;
    int m_position = 0;
    bool m_playing = false;
    bool m_loop = false;
};

// How a mixer combines its inputs.
enum VibrationMixMode : i32 {
    VibrationMixMode_None = 0,         // outputs the neutral value
    VibrationMixMode_Sum = 1,          // amplitudes added (clamped to 1), frequencies of the louder
    VibrationMixMode_AmplitudeSum = 2, // amplitudes added, frequencies averaged
    VibrationMixMode_MaxAmplitude = 3, // per band, the louder input wins
};

class VibrationMixer : public VibrationNode {
public:
    void SetMixMode(i32 mode) { m_mode = mode; }
    i32 GetMixMode() const { return m_mode; }

protected:
    VibrationValue MixInputs(u64 beat) override;

private:
    i32 m_mode = VibrationMixMode_MaxAmplitude;
};

// The end of a chain: what reaches it is sent to its device on every beat.
class VibrationTarget : public VibrationNode {
public:
    void SetVibrationDeviceHandle(VibrationDeviceHandle handle);
    void UnsetVibrationDeviceHandle();
    bool HasVibrationDeviceHandle() const { return m_bound; }

protected:
    void Compute(u64 beat) override;

private:
    VibrationDeviceHandle m_handle{0};
    bool m_bound = false;
};

} // namespace nn::hid
