#include "kivo/application/battle/BattleSetup.h"
#include "kivo/framework/MenuInputState.h"

namespace Kivo::Application {

// The battle's global input state is the menu input state's button words as the frame built
// them: held in bytes 0-3, pressed in bytes 4-7, so byte 5 bit 6 is the pressed speed button
// (menu bit 0x4000, the pad's left-stick press by default).
void UpdateBattleInput() {
    const Kivo::Framework::MenuInputState& s = Kivo::Framework::g_menuInputState;
    for (int i = 0; i < 4; ++i) {
        g_battleInput.bytes[i] = static_cast<u8>(s.hold >> (8 * i));
        g_battleInput.bytes[4 + i] = static_cast<u8>(s.trigger >> (8 * i));
    }
}

} // namespace Kivo::Application
