#pragma once
// The framework utilities: eased interpolation and integer formatting by language.
#include "common/Types.h"

namespace Ov::Util {

class Utilities {
public:
    virtual ~Utilities() = default;
    // The easing curve `curve` at the progress of `value` from `from` to `to`, in [0, 1]; 1 when
    // from equals to. The range may run downwards (from > to).
    virtual f32 EaseBetween(int curve, f32 from, f32 value, f32 to) = 0;
    // `value` in decimal with the number format `formatIndex` of the layout module's table:
    // grouped (mode 1) or not (any other mode). `out` receives at most FormatIntegerCapacity
    // bytes with the NUL; answers the length of the text.
    virtual int FormatInteger(char* out, int value, int mode, int formatIndex) = 0;

    static constexpr u32 FormatIntegerCapacity = 32;
};

namespace Kesto {

class KestoUtilities : public Utilities {
public:
    f32 EaseBetween(int curve, f32 from, f32 value, f32 to) override;
    // Without a format record at `formatIndex` (no layout module, an index past the table)
    // the digits are written ungrouped with "." and ",".
    int FormatInteger(char* out, int value, int mode, int formatIndex) override;
};

} // namespace Kesto
} // namespace Ov::Util
