// Menu data files: the list-parameter table installed and every row looked up by its names.
#include <cstring>
#include <memory>

#include "FuzzSupport.h"
#include "kivo/application/menu/MenuListParams.h"
#include "kivo/framework/MenuListTable.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace Kivo::Framework;
    fuzz::memoryAreas();
    // A copy at the loader's alignment with its terminating zero byte.
    std::unique_ptr<u8[]> file(new u8[size + 1]);
    if (size != 0) std::memcpy(file.get(), data, size);
    file[size] = 0;
    if (Kivo::Application::InstallMenuListParams(file.get(), size)) {
        for (u32 i = 0; i < g_menuListParams.count; ++i) {
            const MenuListParamRow& r = g_menuListParams.rows[i];
            if (r.packageName != nullptr && r.paneName != nullptr) (void)FindListParams(r.packageName, r.paneName);
        }
    }
    Kivo::Application::ReleaseMenuListParams();
    return 0;
}
