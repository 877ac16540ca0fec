#pragma once
// The battle's draw callbacks of the battle mode: the battle-map draw pass of the current
// battle record each drawn frame while the battle manager is up.
#include "common/Types.h"
#include "kivo/application/effect/BattleMapDraw.h"

namespace Ov::Graphics {
class CommandContext;
}

namespace Kivo::Application {

// The draw state the battle map starts each frame in, and the one it goes back to.
inline constexpr int BattleFrameDrawMode = 7;

// Records the pass's draw-mode switches into the frame's list and hands the map, its markers,
// the highlight and the overlay to `parts` (the map background, the marker sprites and the
// battle overlay install theirs; without them those draw nothing).
class BattleMapCommandOps final : public BattleMapDrawOps {
public:
    BattleMapCommandOps(Ov::Graphics::CommandContext& context, BattleMapDrawOps* parts)
        : context_(context), parts_(parts) {}

    void SetDrawMode(int mode) override;
    void DrawMap() override;
    void DrawUnitMarker(const UNIT* unit, int style) override;
    void DrawRangeMarker(const UNIT* unit) override;
    void DrawArea(int area) override;
    void DrawCellHighlight(PackedCell cell) override;
    void RestoreDrawState() override;
    void DrawOverlay() override;

private:
    Ov::Graphics::CommandContext& context_;
    BattleMapDrawOps* parts_;
};

// The drawing behind the battle-map pass; null until the battle map's parts exist.
extern BattleMapDrawOps* g_battleMapDrawParts;

// Nothing while the battle manager is not initialised; otherwise the battle-map draw pass of
// the current battle record. Answers whether the pass ran.
bool DrawBattle(Ov::Graphics::CommandContext& context);
// Clears the battle manager's draw-pending byte.
void EndBattleDraw();

} // namespace Kivo::Application
