// Menu data files: every menu text entry of the twenty text tables and the default-cursor bytes,
// and every row of the command and icon tables.
#include <cstring>
#include <memory>

#include "FuzzSupport.h"
#include "kivo/application/menu/MenuCommand.h"
#include "kivo/application/menu/MenuIconNames.h"
#include "kivo/application/menu/MenuTextEntry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace Kivo::Application;
    fuzz::memoryAreas();
    // A copy with the terminating zero byte that loaded files carry.
    std::unique_ptr<u8[]> file(new u8[size + 1]);
    if (size != 0) std::memcpy(file.get(), data, size);
    file[size] = 0;
    UseMenuTextFile(file.get(), size);
    u64 sum = 0;
    for (i32 id = 0; id < MenuTextIdLimit; id += 7) {
        for (int which = 0; which < 2; ++which)
            sum += std::strlen(GetMenuText(id, which));
        sum += GetMenuTextOption(id);
    }
    UseMenuCommandData(file.get(), size);
    for (u32 row = 0; row < g_menuCommandTable.count; ++row) {
        MenuCommandRow r;
        if (GetMenuCommandRow(static_cast<i32>(row), r)) sum += r.nameTextId + r.iconRow + r.padSubLabel;
    }
    for (u32 row = 0; row < g_menuIconTable.count; ++row)
        sum += std::strlen(GetIconPartsName(row));
    UseMenuCommandData(nullptr, 0);
    UseMenuTextFile(nullptr, 0);
    return sum == 0xFFFFFFFFFFFFFFFFull ? 1 : 0;
}
