#pragma once
// One controller style on one npad: reads its console state, converts it to a PadState and
// owns the style's vibration devices and six-axis sensors.
#include "common/Types.h"
#include "ks/fnd/UnCopyable.h"
#include "ks/peripheral/InputTypes.h"
#include "nn/hid/Npad.h"
#include "nn/hid/SixAxisSensor.h"
#include "nn/hid/Vibration.h"
#include "nn/hid/Quaternion.h"

namespace ks::peripheral {

struct NpadRawState {
    u64 buttons; // the console's npad button bits
    i32 leftStickX;
    i32 leftStickY;
    i32 rightStickX;
    i32 rightStickY;
};

struct VibrationDevice {
    nn::hid::VibrationDeviceHandle handle;
    nn::hid::VibrationDeviceInfo info;
    nn::hid::VibrationValue value;
};

struct SixAxisSensor {
    nn::hid::SixAxisSensorHandle handle;
    nn::hid::SixAxisSensorState state;
    nn::util::Quaternion orientation;
    i64 markSamplingNumber;
    f32 lossRatio;
};

class INpadController {
public:
    virtual ~INpadController() = default;
    virtual const char* getName() const = 0;
    virtual void setup() = 0;
    virtual void update() = 0;
    virtual bool isConnected() const = 0;
    virtual const NpadRawState* getRawState() const = 0;
    virtual void readState(PadState* state) = 0;
    virtual i32 getVibrationDeviceCount() const = 0;
    virtual VibrationDevice* getVibrationDevice(i32 index) = 0;
    virtual void vibrate(i32 device, f32 amplitudeLow, f32 frequencyLow, f32 amplitudeHigh, f32 frequencyHigh) = 0;
    virtual void stopVibration() = 0;
    virtual bool loadVibration(const void* data, u64 size) = 0;
    virtual void playVibration() = 0;
    virtual void stopVibrationPlayer() = 0;
    virtual void setVibrationGain(f32 gain) = 0;
    virtual i32 getSixAxisSensorCount() const = 0;
    virtual SixAxisSensor* getSixAxisSensor(i32 index) = 0;
    virtual void updateQuaternion(i32 index) = 0;
    virtual bool isSixAxisSensorAtRest(i32 index) = 0;
    virtual void sendVibrationValue(i32 index, const nn::hid::VibrationValue& value) = 0;

    // The npad id the controller reads.
    virtual nn::hid::NpadIdType getNpadId() const = 0;
    virtual nn::hid::VibrationPlayer& getVibrationPlayer() = 0;
    virtual i32 getFrameCounter() const = 0;
};

// Style tags.
struct NpadFullKey {
    static constexpr const char* name = "FullKey";
    static constexpr nn::hid::NpadStyleSet styleBit = nn::hid::NpadStyleFullKey;
    static constexpr int deviceMax = 2;
    using State = nn::hid::NpadFullKeyState;
};
struct NpadHandheld {
    static constexpr const char* name = "Handheld";
    static constexpr nn::hid::NpadStyleSet styleBit = nn::hid::NpadStyleHandheld;
    static constexpr int deviceMax = 2;
    using State = nn::hid::NpadHandheldState;
};
struct NpadJoyDual {
    static constexpr const char* name = "JoyDual";
    static constexpr nn::hid::NpadStyleSet styleBit = nn::hid::NpadStyleJoyDual;
    static constexpr int deviceMax = 2;
    using State = nn::hid::NpadJoyDualState;
};
struct NpadJoyLeft {
    static constexpr const char* name = "JoyLeft";
    static constexpr nn::hid::NpadStyleSet styleBit = nn::hid::NpadStyleJoyLeft;
    static constexpr int deviceMax = 1;
    using State = nn::hid::NpadJoyLeftState;
};
struct NpadJoyRight {
    static constexpr const char* name = "JoyRight";
    static constexpr nn::hid::NpadStyleSet styleBit = nn::hid::NpadStyleJoyRight;
    static constexpr int deviceMax = 1;
    using State = nn::hid::NpadJoyRightState;
};

template <class Style> class NpadController : public INpadController, private ks::fnd::UnCopyable {
public:
    explicit NpadController(nn::hid::NpadIdType id);
    ~NpadController() override;

    const char* getName() const override { return name; }
    void setup() override;
    void update() override;
    bool isConnected() const override { return connected != 0; }
    const NpadRawState* getRawState() const override { return &raw; }
    void readState(PadState* state) override;
    i32 getVibrationDeviceCount() const override { return vibrationDeviceCount; }
    VibrationDevice* getVibrationDevice(i32 index) override;
    void vibrate(i32 device, f32 amplitudeLow, f32 frequencyLow, f32 amplitudeHigh, f32 frequencyHigh) override;
    void stopVibration() override;
    bool loadVibration(const void* data, u64 size) override;
    void playVibration() override;
    void stopVibrationPlayer() override;
    void setVibrationGain(f32 gain) override;
    i32 getSixAxisSensorCount() const override { return sixAxisSensorCount; }
    SixAxisSensor* getSixAxisSensor(i32 index) override;
    void updateQuaternion(i32 index) override;
    bool isSixAxisSensorAtRest(i32 index) override;
    void sendVibrationValue(i32 index, const nn::hid::VibrationValue& value) override;

    nn::hid::NpadIdType getNpadId() const override { return npadId; }
    nn::hid::VibrationPlayer& getVibrationPlayer() override { return player; }
    i32 getFrameCounter() const override { return frameCounter; }

private:
    static constexpr int N = Style::deviceMax;

    nn::hid::NpadIdType npadId;
    const char* name;
    u8 connected;
    NpadRawState raw;
    i32 vibrationDeviceCount = 0;
    VibrationDevice vibrationDevices[N];
    nn::hid::VibrationPlayer player;
    nn::hid::VibrationMixer mixer;
    nn::hid::VibrationTarget targets[N];
    nn::hid::VibrationNodeConnection connections[N + 1];
    i32 sixAxisSensorCount = 0;
    SixAxisSensor sixAxisSensors[N];
    i32 frameCounter = 0;
    u64 markTick = 0;
};

extern template class NpadController<NpadFullKey>;
extern template class NpadController<NpadHandheld>;
extern template class NpadController<NpadJoyDual>;
extern template class NpadController<NpadJoyLeft>;
extern template class NpadController<NpadJoyRight>;

// The neutral vibration value.
constexpr nn::hid::VibrationValue NeutralVibration{0.0f, 160.0f, 0.0f, 320.0f};

} // namespace ks::peripheral
