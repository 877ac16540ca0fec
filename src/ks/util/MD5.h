#pragma once
#include "common/Types.h"

namespace ks::util {

// One-call MD5 message digest; the digest is the four state words in little-endian order.
void calcMD5(unsigned char digest[16], const void* data, u64 length);

} // namespace ks::util
