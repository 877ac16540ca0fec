#pragma once
// Performances: what drives a unit on the map one at a time (idle, move, action, reaction,
// animation, line move, teleport move, find, fade, defeat). One shared instance per kind,
// addressed by kind; a unit switches through UNIT::SetPerform.
#include "common/Types.h"

namespace Kivo::Application {

class UNIT;

enum PerformKind : u32 {
    PerformIdle = 0,
    PerformMove = 1,
    PerformAction = 2,
    PerformReaction = 3,
    PerformAnim = 4,
    PerformLineMove = 5,
    PerformTeleportMove = 6,
    PerformFind = 7,
    PerformFade = 8,
    PerformDead = 9,
};
constexpr u32 PerformKindCount = 10;

// The parameters of the defeat performance, and a defeat parked while the unit is locked.
struct DefeatRequest {
    u32 defeatKind = 0; // the unit state; 0 = none when parked
    u32 a = 0;
    u32 b = 0;
    u16 value = 0;
};

// The base keeps the virtual slots. Idle (which starts a parked defeat), one animation, the fade
// and the defeat play here; the moving, acting, reacting and finding kinds come with the battle
// flow's performances, until then they only hold their kind.
class PERFORM {
public:
    explicit PERFORM(PerformKind k) : kind(k) {}
    virtual ~PERFORM() = default;
    virtual void Begin(UNIT& unit, const void* params);
    virtual void End(UNIT& unit);
    virtual void Update(UNIT& unit);

    const i32 kind;
};

// The window in which a unit speaks its defeat line (the event line or a random given line).
// It comes with the battle HUD's speech windows; until one is installed no line is shown and the
// defeat goes on to its voice and fade.
struct DefeatLineWindow {
    bool (*open)(UNIT& unit) = nullptr; // false: no window
    bool (*closed)(UNIT& unit) = nullptr;
    void (*release)(UNIT& unit) = nullptr;
};
void SetDefeatLineWindow(const DefeatLineWindow& window);

// Instance `kind` (idle for a kind past the table).
PERFORM* GetPerform(u32 kind);

} // namespace Kivo::Application
