#include "kivo/application/menu/MenuNavigation.h"

namespace Kivo::Application {

void UpdateMenuNavigation(i32 row, i32 value) {
    g_menuNavigation.row = row;
    if (value > 0) g_menuNavigation.value = value;
}

} // namespace Kivo::Application
