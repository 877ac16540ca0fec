#pragma once
// Motion sensors of the controllers. The host has no motion hardware: every sensor reports
// a controller lying still, face up, sampled every 5 ms.
#include "common/Types.h"
#include "nn/hid/Npad.h"
#include "nn/hid/Quaternion.h"

namespace nn::hid {

struct SixAxisSensorHandle {
    u32 value; // 0 is no sensor
};

struct Vector3f {
    float x;
    float y;
    float z;
};

struct DirectionState {
    Vector3f x;
    Vector3f y;
    Vector3f z;
};

constexpr u32 SixAxisSensorAttribute_IsConnected = 0x1;

struct SixAxisSensorState {
    i64 deltaTime; // nanoseconds between two samples
    i64 samplingNumber;
    Vector3f acceleration; // in g
    Vector3f angularVelocity;
    Vector3f angle;
    DirectionState direction; // the sensor's axes as a rotation matrix
    u32 attributes;

    // The orientation of `direction` as a unit quaternion.
    void GetQuaternion(nn::util::Quaternion* quaternion) const;
};

constexpr i64 SixAxisSensorSampleIntervalNs = 5000000;

int GetSixAxisSensorHandles(SixAxisSensorHandle* handles, int count, NpadIdType id, NpadStyleSet style);
void StartSixAxisSensor(SixAxisSensorHandle handle);
void StopSixAxisSensor(SixAxisSensorHandle handle);
bool IsSixAxisSensorStarted(SixAxisSensorHandle handle);
// A stopped or unknown sensor reads all zero.
void GetSixAxisSensorState(SixAxisSensorState* state, SixAxisSensorHandle handle);
bool IsSixAxisSensorAtRest(SixAxisSensorHandle handle);

} // namespace nn::hid
