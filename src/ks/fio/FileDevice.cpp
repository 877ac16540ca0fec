#include "ks/fio/FileDevice.h"

#include <cstring>

#include "ks/fio/FileIOSys.h"
#include "ks/fio/FileResult.h"

namespace ks::fio {

const FileDevice* findFileDevice(u8 device) {
    // Built on first use; constant afterwards.
    static const FileDevice table[] = {{FileDeviceRom, FileIOSys::RomMountPrefix}};
    for (const FileDevice& d : table) {
        if (d.id == device) return &d;
    }
    return nullptr;
}

bool resolveFilePath(const char* prefix, const char* name, char (&out)[FilePathBufferSize]) {
    std::memset(out, 0, sizeof(out));
    if (name == nullptr) return false;
    std::size_t nameLength = std::strlen(name);
    if (std::strchr(name, ':') != nullptr || prefix == nullptr) {
        if (nameLength >= FilePathLengthLimit) return false;
        std::memcpy(out, name, nameLength);
        return true;
    }
    std::size_t prefixLength = std::strlen(prefix);
    if (prefixLength + nameLength >= FilePathLengthLimit) return false;
    std::memcpy(out, prefix, prefixLength);
    std::memcpy(out + prefixLength, name, nameLength);
    return true;
}

} // namespace ks::fio
