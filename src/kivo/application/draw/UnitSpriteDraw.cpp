#include "kivo/application/draw/UnitSpriteDraw.h"

#include <cstring>

#include "kivo/application/core/TextureBanks.h"
#include "kivo/application/data/BATTLE_DATA_MANAGER.h"
#include "kivo/platform/ClutSlot.h"
#include "kivo/platform/GraphicsDeviceFrame.h"
#include "ov/graphics/CommandContext.h"

namespace Kivo::Application {

namespace {

UnitSpritePasses* g_unitSpritePasses = nullptr;
UnitHudPass g_unitHudPass = nullptr;

u32 ScaleByte(u32 value, u32 scale) {
    return value * scale / 255;
}

// The window's alpha on the draw object, as the menu pictures take it.
void ApplyWindowAlpha(UnitSpriteDrawObject& object, u8 windowAlpha) {
    const u32 alpha = (static_cast<u32>(object.alpha) * windowAlpha * 129) >> 15;
    object.alpha = static_cast<u8>(alpha);
    if (object.alpha2 == 255 && alpha == 255) return;
    const u32 c = object.color;
    object.color = ScaleByte(c & 0xFF, alpha) | (ScaleByte((c >> 8) & 0xFF, alpha) << 8) |
                   (ScaleByte((c >> 16) & 0xFF, alpha) << 16) | (ScaleByte(c >> 24, object.alpha2) << 24);
}

} // namespace

void SetUnitSpritePasses(UnitSpritePasses* passes) {
    g_unitSpritePasses = passes;
}
void SetUnitHudPass(UnitHudPass pass) {
    g_unitHudPass = pass;
}

u32 UnitSpriteLightRow(const UnitSpriteUnit& unit, const DataTable& constants) {
    if (unit.kind == 3) return constants.Row(UnitSpriteLightConstantRow).U32(0);
    if (!constants.present()) return 0;
    const u32 at = UnitSpriteLightByteTable + 2u * (unit.flags & 31u) + (unit.kind == 1 ? 0u : 1u);
    return DataRow(constants.base(), constants.end()).U8(at);
}

bool DrawUnitSprite(Ov::Graphics::CommandContext& context, UnitSpriteDrawObject& object, const UnitSpriteWindow& window,
                    const UnitSpritePart& part, const UnitSpriteUnit& unit, const UnitSpriteSources& sources) {
    UnitGraphicTable* table = sources.table != nullptr ? sources.table : g_unitGraphicTable;
    if (table == nullptr) return false;
    const DataTable classTable = sources.classTable.present() ? sources.classTable : g_battleDataManager.classTable();
    const DataTable unitTable = sources.unitTable.present() ? sources.unitTable : g_battleDataManager.unitTable();
    const DataTable constants =
        sources.constants.present() ? sources.constants : g_battleDataManager.gameConstantTable();

    // The texture of the unit's graphic.
    const u16 id = SelectUnitGraphic(unit.key, classTable, unitTable);
    const MenuDynamicTexture* found = table->FindTexture(id, object.mode, &context);
    if (found == nullptr) return false;
    const MenuDynamicTexture& holder = *found;
    if (!holder.BindBackEnd(context)) return false;
    const bool layered = holder.texture->layerKind == Ov::Graphics::TextureLayerLayered;

    if (layered && sources.lights != nullptr)
        RecordLightColors(*sources.lights, context, true, UnitSpriteLightRow(unit, constants));

    // Horizontal centre, a little above the bottom.
    const f32 width = part.quarterUnits ? part.width * 0.25f : part.width;
    const f32 height = part.quarterUnits ? part.height * 0.25f : part.height;
    const f32 x = part.x + width * 0.5f;
    const f32 y = part.y + height - UnitSpriteBottomLift;

    ApplyWindowAlpha(object, window.alpha);
    context.SetColor(object.color);

    if (g_unitSpritePasses != nullptr) {
        g_unitSpritePasses->DrawOutline(context, unit, x, y);
        g_unitSpritePasses->DrawShadow(context, unit, x, y);
    }

    // A bound palette slot's colours, else the unit's own through this frame's memory, else the
    // texture table's.
    bool ownPalette = false;
    if (unit.paletteSlot >= 0 && unit.paletteSlot < Kivo::Platform::ClutSlotCount &&
        Kivo::Platform::g_clutSlots[unit.paletteSlot].blockCount != 0) {
        Kivo::Platform::BindClutSlot(context, unit.paletteSlot);
        ownPalette = true;
    }
    if (!ownPalette && unit.palette != nullptr && unit.paletteBytes >= 4) {
        u8* copy = context.AllocateRaw(unit.paletteBytes);
        if (copy != nullptr) {
            std::memcpy(copy, unit.palette, unit.paletteBytes);
            context.SetUniformData(copy, static_cast<i32>(unit.paletteBytes / 4));
            ownPalette = true;
        }
    }
    // A slot asked for but without colours yet: the graphic's own.
    if (!ownPalette && unit.paletteSlot >= 0) ownPalette = holder.LoadClut(context, 0);
    if (!ownPalette) BindTextureTable(context, object.paletteIndex, unit.greyed != 0, sources.textures);

    if (layered && holder.texture->layers.size() == 2 && holder.texture->layers[1])
        context.PushTextureSlot(1, holder.texture->layers[1].get());

    DrawSpriteFrame(object.sprite, context, 0.0f, 0.0f, x, y, 1.0f, 1.0f);

    if ((unit.stateByte & 0x05) != 0 && g_unitHudPass != nullptr) g_unitHudPass(context, x, y - UnitSpriteHudLift);
    return true;
}

} // namespace Kivo::Application
