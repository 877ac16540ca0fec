#include "writers/SoundDataBytes.h"

#include <cstring>

namespace kivo::tools::sounddata {

void putText(Bytes& out, u64 at, std::string_view text) {
    if (out.size() < at + text.size() + 1) out.resize(at + text.size() + 1, 0);
    if (!text.empty()) std::memcpy(out.data() + at, text.data(), text.size());
    out[at + text.size()] = 0;
}

} // namespace kivo::tools::sounddata
