// The action-header record read from its 56-byte stream form: short input and a count above
// four are refused; what is read writes back to the same bytes (flags as 0 or 1).
#include <cstdlib>
#include <cstring>

#include "kivo/application/battle/ActionHeaderRecord.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace Kivo::Application;
    ActionHeaderRecord r;
    if (!ReadActionHeaderRecord(data, size, r)) {
        if (size >= ActionHeaderRecord::StreamSize && data[3] <= 4) std::abort();
        return 0;
    }
    if (r.count > 4) std::abort();
    u8 out[ActionHeaderRecord::StreamSize];
    WriteActionHeaderRecord(r, out);
    ActionHeaderRecord again;
    if (!ReadActionHeaderRecord(out, sizeof out, again)) std::abort();
    if (!ActionHeaderRecordsEqual(r, again, nullptr)) std::abort();
    for (u32 i = 0; i < ActionHeaderRecord::StreamSize; ++i) {
        const bool flagByte = i >= 4 && i < 36 && (i - 4) % 8 == 1;
        if (flagByte ? out[i] != (data[i] != 0 ? 1 : 0) : out[i] != data[i]) std::abort();
    }
    return 0;
}
