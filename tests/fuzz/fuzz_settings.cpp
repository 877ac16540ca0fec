// Settings text (config.ini): the scan over any bytes stays inside the value table, keeps every
// value text terminated within its 32 characters and gives a screen mode of 0-2.
#include <cstring>

#include "FuzzSupport.h"
#include "kivo/application/core/SystemInitData.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace Kivo::Application;
    fuzz::memoryAreas();
    SettingsValue values[SettingsEntryCount];
    ResetSettingsValues(values);
    SettingsFile binding;
    binding.keys = GetSettingsKeyTable();
    binding.keyCount = SettingsEntryCount;
    binding.values = values;
    binding.valueCount = SettingsEntryCount;
    ScanSettingsText(binding, reinterpret_cast<const char*>(data), size);
    for (const SettingsValue& v : values)
        if (std::memchr(v.text, 0, sizeof v.text) == nullptr) __builtin_trap();
    const i32 mode = ParseScreenModeText(values[0].text);
    if (mode < 0 || mode > 2) __builtin_trap();
    return 0;
}
