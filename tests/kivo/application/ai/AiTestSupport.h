#pragma once
// The three battle records of the battle manager for the computer side's tests: record 0 the
// live battle, record 1 the scratch battle.
#include <memory>

#include "kivo/application/ai/AiThinkContext.h"
#include "kivo/application/battle/Battle.h"
#include "kivo/application/battle/BattleManager.h"

namespace ai_test {

using namespace Kivo::Application;

class Battles {
public:
    Battles() : records(new Battle[3]) {
        saved = g_battleManager.battles;
        g_battleManager.battles = records.get();
        for (int i = 0; i < 3; ++i) {
            records[i].index = i;
            for (UNIT& u : records[i].units)
                u.Reset(&records[i]);
            for (int s = 0; s < 30; ++s)
                records[i].units[s].slot = static_cast<u8>(s);
            records[i].mapSize = 16 | (16 << 8);
            records[i].grid.size = records[i].mapSize;
        }
        ResetAiThinkContext(g_aiThinkContext);
    }
    ~Battles() {
        g_battleManager.battles = saved;
        ResetAiThinkContext(g_aiThinkContext);
    }
    Battles(const Battles&) = delete;
    Battles& operator=(const Battles&) = delete;

    Battle& Live() { return records[0]; }
    Battle& Scratch() { return records[1]; }
    // Unit `slot` of `battle` in use on `side` at (x, y).
    static UNIT& Field(Battle& battle, int slot, int side, int x = 0, int y = 0) {
        UNIT& u = battle.units[slot];
        u.inUse = 1;
        u.param.withdrawn = 0;
        u.param.side = static_cast<u8>(side);
        u.cell = PackedCell{static_cast<u16>(x), static_cast<u16>(y)};
        return u;
    }

private:
    std::unique_ptr<Battle[]> records;
    Battle* saved = nullptr;
};

inline void SetStatusBit(UNIT& u, int status, bool on = true) {
    u8& b = u.param.status.bytes[status >> 3];
    b = static_cast<u8>(on ? (b | (1u << (status & 7))) : (b & ~(1u << (status & 7))));
}

} // namespace ai_test
