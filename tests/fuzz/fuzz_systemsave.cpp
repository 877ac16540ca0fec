// System save forms. Whatever the bytes, the record afterwards holds names that end in NUL, a
// language of 0-7 and option bytes inside their ranges, and an accepted form writes back to the
// same bytes once repaired.
#include <cstdlib>
#include <cstring>
#include <memory>

#include "FuzzSupport.h"
#include "kivo/application/core/SystemSaveData.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using Kivo::Application::SystemSaveData;
    auto record = std::make_unique<SystemSaveData>();
    record->Initialize(1, false);
    const bool accepted = record->ReadSaveForm(data, size, "fuzz.sav", 1, false);
    if (record->playerName[SystemSaveData::NameSize - 1] != 0) std::abort();
    if (record->defaultName[SystemSaveData::NameSize - 1] != 0) std::abort();
    if (record->language > 7) std::abort();
    if (record->options.bytes[7] > 100 || record->options.bytes[13] > 1 || record->options.bytes[27] > 2) std::abort();
    if (record->options.keys.PadMask(0) == 0 || record->options.keys.PadMask(1) == 0) std::abort();
    const std::vector<u8> again = record->WriteSaveForm();
    if (again.size() != SystemSaveData::SaveFormSize) std::abort();
    if (accepted) {
        auto second = std::make_unique<SystemSaveData>();
        if (!second->ReadSaveForm(again.data(), again.size(), "fuzz.sav", 1, false)) std::abort();
        if (second->WriteSaveForm() != again) std::abort();
    }
    return 0;
}
