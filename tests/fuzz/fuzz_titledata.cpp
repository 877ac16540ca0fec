// The title data file's tables and bank offsets as the title reads them from a loaded file.
#include <cstdlib>
#include <vector>

#include "FuzzSupport.h"
#include "kivo/application/title/TitleCommon.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<u8> bytes(data, data + size);
    Kivo::Application::Title::TitleCommon common;
    common.data = bytes.empty() ? nullptr : bytes.data();
    common.size = bytes.size();
    unsigned sum = 0;
    for (const auto& table : {common.Questions(), common.Templates()})
        for (u32 i = 0; i < table.count; ++i) {
            const u8* row = table.Row(i);
            if (row < bytes.data() || row + table.stride > bytes.data() + bytes.size()) std::abort();
            sum += row[table.stride - 1];
        }
    if (const u8* hero = common.HeroTemplate()) sum += hero[0];
    common.data = nullptr;
    return static_cast<int>(sum & 0);
}
