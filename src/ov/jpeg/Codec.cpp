#include "ov/jpeg/Codec.h"

namespace Ov::Jpeg {

Codec::Codec() {
    s_instance = this;
}

Codec::~Codec() {
    if (s_instance == this) s_instance = nullptr;
}

} // namespace Ov::Jpeg
