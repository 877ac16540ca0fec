#pragma once
#include "common/Types.h"

namespace nn::account {

// A user account id; all zero means no user.
struct Uid {
    u64 _data[2];
};

constexpr Uid InvalidUid = {{0, 0}};
inline bool operator==(const Uid& a, const Uid& b) { return a._data[0] == b._data[0] && a._data[1] == b._data[1]; }
inline bool operator!=(const Uid& a, const Uid& b) { return !(a == b); }

} // namespace nn::account
