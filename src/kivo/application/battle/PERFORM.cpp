#include "kivo/application/battle/PERFORM.h"

namespace Kivo::Application {

void PERFORM::Begin(UNIT&, const void*) {}
void PERFORM::End(UNIT&) {}
void PERFORM::Update(UNIT&) {}

namespace {
PERFORM g_performs[PerformKindCount] = {PERFORM(PerformIdle),         PERFORM(PerformMove), PERFORM(PerformAction),
                                        PERFORM(PerformReaction),     PERFORM(PerformAnim), PERFORM(PerformLineMove),
                                        PERFORM(PerformTeleportMove), PERFORM(PerformFind), PERFORM(PerformFade),
                                        PERFORM(PerformDead)};
} // namespace

PERFORM* GetPerform(u32 kind) {
    return &g_performs[kind < PerformKindCount ? kind : PerformIdle];
}

} // namespace Kivo::Application
