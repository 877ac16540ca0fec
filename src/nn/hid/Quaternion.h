#pragma once
// The platform's quaternion: the orientation the six-axis sensors report.

namespace nn::util {

struct Quaternion {
    float x;
    float y;
    float z;
    float w;

    static const Quaternion ConstantIdentity;
};

inline constexpr Quaternion Quaternion::ConstantIdentity{0.0f, 0.0f, 0.0f, 1.0f};

} // namespace nn::util
