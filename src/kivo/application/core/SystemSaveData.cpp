#include "kivo/application/core/SystemSaveData.h"

#include <cstring>

namespace Kivo::Application {

namespace {

constexpr u8 DefaultImage[SYSTEM_OPTION_DATA::DefaultedBytes] = {
    0, 0, 1, 1, 0, 1,  1,  70, 100, 100, 100, 1, 1, 0,   0,   0,  0, 1,    1,    0,    1,    1,  1, 1, 1, 1,   50,
    0, 1, 0, 0, 0, 50, 50, 1,  1,   1,   1,   0, 0, 100, 100, 50, 0, 0x38, 0x04, 0x80, 0x07, 50, 1, 1, 0, 100, 0,
};

} // namespace

void SYSTEM_OPTION_DATA::SetDefault(int language, bool confirmBackSwapped) {
    std::memcpy(bytes, DefaultImage, sizeof DefaultImage);
    bytes[VoiceSetting] = language == 0 || language == 5 || language == 6 || language == 7 ? 0 : 1;
    keys.SetDefaultWords(confirmBackSwapped);
    std::memset(bytes + DefaultedBytes, 0, ClearedEnd - DefaultedBytes);
}

} // namespace Kivo::Application
