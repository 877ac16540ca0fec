#include "ov/util/KestoUtilities.h"

#include <cstdio>
#include <cstring>

#include "ks/fw/LayoutModule.h"
#include "ks/math/Ease.h"
#include "ks/util/StringUtil.h"

namespace Ov::Util::Kesto {

f32 KestoUtilities::EaseBetween(int curve, f32 from, f32 value, f32 to) {
    if (from == to) return 1.0f;
    if (from < to) {
        if (value <= from) return 0.0f;
        if (value >= to) return 1.0f;
    } else {
        if (value >= from) return 0.0f;
        if (value <= to) return 1.0f;
    }
    return ks::math::ease(curve, (value - from) / (to - from));
}

int KestoUtilities::FormatInteger(char* out, int value, int mode, int formatIndex) {
    if (out == nullptr) return 0;
    char digits[16];
    std::snprintf(digits, sizeof digits, "%d", value);

    ks::fw::NumberFormat format{'.', ',', 3, 255};
    const ks::fw::LayoutModule* layout = ks::fw::LayoutModule::getInstance();
    if (layout != nullptr && formatIndex >= 0) {
        if (const ks::fw::NumberFormat* f = layout->getNumberFormat(static_cast<u32>(formatIndex))) format = *f;
    }
    // 255 digits are never reached, so mode 0 never groups.
    const u32 minimum = mode == 1 ? format.groupFromDigits : 255u;
    ks::util::NumberStringOutput output{out, FormatIntegerCapacity};
    if (ks::util::formatNumberString(&output, digits, format.groupSeparator, format.decimalMark,
                                     format.digitsPerGroup, minimum) == 0)
        out[0] = 0;
    return static_cast<int>(std::strlen(out));
}

} // namespace Ov::Util::Kesto
