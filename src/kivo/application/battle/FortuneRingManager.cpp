#include "kivo/application/battle/FortuneRingManager.h"
#include "kivo/application/battle/BattleMenuRoot.h"

#include <cstring>

#include "kivo/application/battle/Battle.h"
#include "kivo/application/battle/BattleManager.h"
#include "kivo/application/battle/BattleRewind.h"
#include "kivo/application/event/EventRingHold.h"
#include "kivo/application/fortunering/FortuneRingRoot.h"
#include "nn/diag/Log.h"
#include "ov/memory/Memory.h"

namespace Kivo::Application {

u8* g_fortuneRingHeap = nullptr;
FortuneRingState* g_fortuneRingState = nullptr;

namespace {

void DropRoot(FortuneRingState& state) {
    ReleaseFortuneRingRoot(state.root);
    state.root = nullptr;
    state.current = nullptr;
    state.aux = nullptr;
    state.auxValue = 0;
    state.word = 0;
}

} // namespace

void FortuneRingManager::Setup(FortuneRingState& state) {
    if (g_eventRingHoldA != 0) {
        state.deferredA = 1;
        return;
    }
    if (g_eventRingHoldB != 0) {
        state.deferredB = 1;
        return;
    }
    // A ring still set up would lose its heap to the new one.
    if (g_fortuneRingHeap != nullptr && g_fortuneRingState == &state) {
        DropRoot(state);
        Ov::Memory::Free(g_fortuneRingHeap);
        g_fortuneRingHeap = nullptr;
    }
    g_fortuneRingState = &state;
    auto* heap = static_cast<u8*>(Ov::Memory::Allocate(FortuneRingHeapSize, 16, Ov::Memory::MS_RING,
                                                       "Application/Battle/FortuneRingManager", 458));
    g_fortuneRingHeap = heap;
    if (heap != nullptr) {
        std::memset(heap, 0, FortuneRingHeapSize);
        FortuneRingNode* slots = Slots(heap);
        for (int i = 0; i < FortuneRingSlotCount; ++i) {
            FortuneRingNode& s = slots[i];
            s.firstChild = s.lastChild = nullptr;
            s.childCount = 0;
            s.parent = nullptr;
            s.header = nullptr;
            s.id = -1;
            s.inUse = 0;
        }
    }
    DropRoot(state);
    state.root = CreateFortuneRingRoot(heap);
    state.current = state.root;
}

void FortuneRingManager::Release(FortuneRingState& state) {
    if (state.deferredA != 0) {
        state.deferredA = 0;
        return;
    }
    DropRoot(state);
    if (g_fortuneRingHeap != nullptr) Ov::Memory::Free(g_fortuneRingHeap);
    g_fortuneRingHeap = nullptr;
    g_fortuneRingState = nullptr;
}

bool HasChildBattleRecord() {
    const FortuneRingRoot* ring = g_fortuneRingState != nullptr ? g_fortuneRingState->root : nullptr;
    if (ring == nullptr || ring->rootNode == nullptr) return false;
    const FortuneRingNode* first = ring->rootNode;
    return first->header != nullptr && first->header->flags != 0 && first->firstChild != nullptr;
}

bool RestartBattleFromRing() {
    if (!HasChildBattleRecord()) return false;
    Battle* battles = g_battleManager.GetBattles();
    if (battles == nullptr) return false;
    FortuneRingRoot& ring = *g_fortuneRingState->root;
    FortuneRingNode* node = ring.currentNode != nullptr ? ring.currentNode : ring.rootNode;
    RewindLiveBattle(battles[0], ring, node, true);
    // The game over had put the HUD away: the battle is the player's again.
    BringBackBattleHud();
    nn::diag::LogVerbose(1, "kivo: the lost battle goes on from the ring's moment %d", node->id);
    return true;
}

} // namespace Kivo::Application
