#pragma once
#include "common/Types.h"

namespace ks::fio {

// One entry of the device table: a device id and the mount prefix its names go behind.
struct FileDevice {
    u8 id;
    const char* mountPrefix;
};

// The content device, the only entry of the table.
constexpr u8 FileDeviceRom = 0;

// The device table's entry for the id, or null: only device 0 ("rom:/") exists. Wrappers
// made for other ids have no prefix, and their streams open nothing.
const FileDevice* findFileDevice(u8 device);

} // namespace ks::fio
