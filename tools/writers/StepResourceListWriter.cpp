#include "writers/StepResourceListWriter.h"

namespace kivo::tools {

Bytes stepResourceLists(const std::vector<StepResourceList>& lists) {
    Bytes out(8 + 4 * lists.size(), 0);
    putU16(out, 4, static_cast<u16>(lists.size()));
    for (std::size_t i = 0; i < lists.size(); ++i) {
        putU32(out, 8 + 4 * i, static_cast<u32>(out.size()));
        appendU16(out, static_cast<u16>(lists[i].type));
        appendU16(out, static_cast<u16>(lists[i].elements.size()));
        for (i16 e : lists[i].elements)
            appendU16(out, static_cast<u16>(e));
    }
    return out;
}

} // namespace kivo::tools
