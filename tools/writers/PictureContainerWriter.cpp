#include "writers/PictureContainerWriter.h"

namespace kivo::tools {

namespace {
void Put32(Bytes& out, u32 v) {
    for (int i = 0; i < 4; ++i)
        out.push_back(u8(v >> (8 * i)));
}
} // namespace

Bytes pictureContainer(const std::vector<Bytes>& blobs, u32 word) {
    Bytes out;
    Put32(out, word);
    Put32(out, u32(blobs.size()));
    u32 at = u32(8 + 4 * blobs.size());
    for (const Bytes& b : blobs) {
        Put32(out, at);
        at += u32(b.size());
    }
    for (const Bytes& b : blobs)
        out.insert(out.end(), b.begin(), b.end());
    return out;
}

} // namespace kivo::tools
