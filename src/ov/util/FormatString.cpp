#include "ov/util/FormatString.h"

#include <cstdarg>
#include <cstring>

#include "nn/util/FormatString.h"

namespace Ov {

String FormatString(const char* format, ...) {
    std::va_list args;
    va_start(args, format);
    std::va_list measure;
    va_copy(measure, args);
    const int length = nn::util::VSNPrintf(nullptr, 0, format, measure);
    va_end(measure);
    if (length < 0) {
        va_end(args);
        return String();
    }

    // Short texts are formatted on the stack; longer ones in a scratch block of area 0.
    char small[256];
    char* scratch = small;
    const u64 bytes = static_cast<u64>(length) + 1;
    if (bytes > sizeof small) {
        scratch = static_cast<char*>(Memory::Allocate(bytes, 16, StringArea, __FILE__, __LINE__));
        if (scratch == nullptr) {
            va_end(args);
            return String();
        }
    }
    std::memset(scratch, 0, static_cast<size_t>(bytes));
    nn::util::VSNPrintf(scratch, static_cast<size_t>(bytes), format, args);
    va_end(args);

    // Up to the first zero byte: a "%c" of 0 ends the text there.
    String result(scratch, static_cast<u32>(std::strlen(scratch)));
    if (scratch != small) Memory::Free(scratch);
    return result;
}

} // namespace Ov
