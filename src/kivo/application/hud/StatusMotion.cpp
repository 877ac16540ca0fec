#include "kivo/application/hud/StatusMotion.h"

#include <map>

#include "kivo/application/battle/MapSprite.h"
#include "kivo/application/battle/UNIT.h"
#include "kivo/application/battle/UnitStatus.h"
#include "kivo/application/data/BATTLE_DATA_MANAGER.h"
#include "kivo/application/data/GameDataTextures.h"
#include "kivo/application/hud/BattleMenuHelpers.h"
#include "kivo/application/hud/MenuGaugeIcon.h"
#include "kivo/application/texture/MenuDynamicTexture.h"
#include "kivo/application/unit/UNIT_PARAM.h"
#include "ov/graphics/CommandContext.h"

namespace Kivo::Application {

namespace {

constexpr u32 EndsWithBattleByte = 9;
constexpr u32 IconMotionByte = 14;
constexpr u32 DisplayPriorityByte = 114;
constexpr u32 IconNumberByte = 115;
constexpr i32 IconMotion = 4;
// The sprite stands this many sprite pixels higher with a status icon, and less for the
// countdown icons and a sleeper.
constexpr i32 IconRaise = 30;
constexpr i32 CountdownRaise = 20;

// The icon pictures, looked up once and kept: the draw's command list refers to them until the
// frame has been drawn.
const GaugeImage& StatusIconImage(u32 icon) {
    static std::map<u32, GaugeImage> images;
    auto found = images.find(icon);
    if (found != images.end()) return found->second;
    return images.emplace(icon, LayoutTextureImage(MakeStatusIconNameS(icon))).first->second;
}

bool IsSet(const UNIT_STATUS_RECORD& s, i32 status) {
    return ((s.bytes[status >> 3] >> (status & 7)) & 1) != 0;
}

} // namespace

i32 GetStatusMotion(i32 status) {
    switch (status) {
    case 4:
        return 11;
    case 5:
        return 1;
    case 10:
        return 12;
    case 15:
        return 8;
    default:
        break;
    }
    if (status < 0 || status >= StatusCount) return -1;
    return g_battleDataManager.statusTable().Row(status).U8(IconMotionByte) != 0 ? IconMotion : -1;
}

i32 GetTopStatus(const UNIT_STATUS_RECORD& statuses) {
    const DataTable table = g_battleDataManager.statusTable();
    i32 top = -1;
    u8 best = 0;
    for (i32 s = 0; s < StatusCount; ++s) {
        if (!IsSet(statuses, s)) continue;
        const u8 priority = table.Row(s).U8(DisplayPriorityByte);
        if (priority == 0 || GetStatusMotion(s) == -1) continue;
        // Ascending ids: a later status of the same priority never takes over.
        if (top == -1 || priority < best) {
            top = s;
            best = priority;
        }
    }
    return top;
}

u8 ApplyStatusMotion(const UNIT_STATUS_RECORD& statuses, ObjectDisplay& sprite) {
    const i32 top = GetTopStatus(statuses);
    const i32 motion = top < 0 ? -1 : GetStatusMotion(top);
    if (motion < 0) {
        sprite.bits = static_cast<u8>(sprite.bits & ~StatusSpriteShown);
        return NoShownStatus;
    }
    const bool shown = (sprite.bits & StatusSpriteShown) != 0;
    sprite.bits = static_cast<u8>(sprite.bits | StatusSpriteShown);
    if (!shown || sprite.set != static_cast<u8>(motion)) sprite.SetMotion(static_cast<u8>(motion), 0, true);
    sprite.Restart();
    return static_cast<u8>(top);
}

bool GetStatusIconOf(const UNIT& unit, i32 status, u32* icon, i32* raise) {
    if (status < 0 || status >= StatusCount) return false;
    if (status == 0 || status == 2) {
        // The countdown statuses show the turns they have left.
        const int v = GetStatusCounter(unit.param.status, status);
        if (v <= 0) return false;
        *icon = v < 4 ? static_cast<u32>(3 - v) : 0u;
        *raise = CountdownRaise;
        return true;
    }
    *icon = g_battleDataManager.statusTable().Row(status).U8(IconNumberByte);
    *raise = IconRaise;
    return true;
}

u32 DrawStatusIcon3D(UNIT& unit, Ov::Graphics::CommandContext& context, const ObjectDisplay& sprite, i32 status,
                     const Vec4& position) {
    if (status == NoShownStatus) return 0;
    const i32 motion = GetStatusMotion(status);
    if (motion < 0 || (sprite.bits & StatusSpriteShown) == 0) return 0;
    ObjectDisplay raised = sprite;
    raised.offset = Vec4{};
    if (motion == IconMotion) {
        u32 icon = 0;
        i32 raise = 0;
        if (!GetStatusIconOf(unit, status, &icon, &raise)) return 0;
        const GaugeImage& image = StatusIconImage(icon);
        if (!image.Valid()) return 0;
        raised.offsetY -= static_cast<f32>(raise);
        context.PushTextureSlot(0, image.texture);
        return DrawSpriteWithDepth(raised, context, position, static_cast<i32>(image.width),
                                   static_cast<i32>(image.height), 0, 0, 0);
    }
    const MenuDynamicTexture* sheet = GetDynamicTexture(OverlaySpriteTexture);
    if (sheet == nullptr || !sheet->BindBackEnd(context)) return 0;
    (void)sheet->LoadClut(context, 0);
    raised.offsetY -= static_cast<f32>(status == 4 ? CountdownRaise : IconRaise);
    return DrawSpriteWithDepth(raised, context, position, static_cast<i32>(sheet->GetWidth()),
                               static_cast<i32>(sheet->GetHeight()), 0, 0, 0);
}

u32 DrawStatusIcon(UNIT& unit, Ov::Graphics::CommandContext& context, const ObjectDisplay& sprite, i32 status, i32 x,
                   i32 y) {
    if (status == NoShownStatus) return 0;
    const i32 motion = GetStatusMotion(status);
    if (motion < 0 || (sprite.bits & StatusSpriteShown) == 0) return 0;
    i32 raise = status == 4 ? CountdownRaise : IconRaise;
    if (motion == IconMotion) {
        u32 icon = 0;
        if (!GetStatusIconOf(unit, status, &icon, &raise)) return 0;
        const GaugeImage& image = StatusIconImage(icon);
        if (!image.Valid()) return 0;
        context.PushTextureSlot(0, image.texture);
    } else {
        const MenuDynamicTexture* sheet = GetDynamicTexture(OverlaySpriteTexture);
        if (sheet == nullptr || !sheet->BindBackEnd(context)) return 0;
        (void)sheet->LoadClut(context, 0);
    }
    // On screen the raise is in pixels, the frame drawn at scale 1.
    return DrawSpriteScreen(sprite, context, x, y, 0.0f, -static_cast<f32>(raise), 1.0f);
}

int ClearEndOfBattleStatuses(UNIT_STATUS_RECORD& statuses, UNIT* unit) {
    const DataTable table = g_battleDataManager.statusTable();
    int cleared = 0;
    for (i32 s = 0; s < StatusCount; ++s) {
        if (!IsSet(statuses, s) || table.Row(s).U8(EndsWithBattleByte) == 0) continue;
        ClearUnitStatus(statuses, s, unit);
        ++cleared;
    }
    return cleared;
}

} // namespace Kivo::Application
