#include "kivo/application/menu/OrganizeRowSprite.h"

#include "kivo/application/army/ARMY.h"
#include "kivo/application/army/UnitListEntry.h"
#include "kivo/application/draw/UnitSpriteDraw.h"
#include "kivo/framework/MenuDrawObject.h"
#include "kivo/framework/MenuWindow.h"
#include "ov/graphics/CommandContext.h"

namespace Kivo::Application {

namespace {

// The draw mode of a paletted sprite: textured, none of the menu pass's other mode bits.
constexpr i32 RowSpriteMode = 0x8;

} // namespace

UnitSpriteUnit RowSpriteUnit(const UnitListEntry& entry) {
    UnitSpriteUnit u;
    if (entry.unit == nullptr) return u;
    const UNIT_PARAM& p = *entry.unit;
    u.key = UnitGraphicKey{p.unitId, p.classId, p.graphicsVariant};
    u.paletteSlot = entry.index != 255 ? ListRowPaletteSlot(entry.index) : -1;
    return u;
}

bool DrawRowSprite(Ov::Graphics::CommandContext& context, Framework::MenuDrawState& state,
                   Framework::MenuDrawObject* object, const UnitListEntry& entry, RowSpriteStyle style) {
    if (object == nullptr || entry.unit == nullptr || entry.sprite.data == nullptr) return false;
    UnitSpriteDrawObject o;
    o.sprite.frameData = entry.sprite.data;
    o.sprite.frameDataSize = static_cast<u32>(entry.sprite.dataSize);
    o.sprite.flags = Sprite::Visible | ((entry.sprite.orientation & 1) != 0 ? Sprite::MirrorX : 0u);
    o.sprite.currentFrame = entry.sprite.cell;
    // The row's alpha goes to the colour's alpha only: the window's fades the colour as well.
    o.alpha2 = style.alpha;
    const u32 b = style.brightness;
    o.color = 0xFF000000u | b << 16 | b << 8 | b;
    UnitSpriteWindow window;
    window.alpha = static_cast<u8>(state.alpha > 255 ? 255 : state.alpha);
    // The pane's place on the screen, in the pass's quarter units.
    const Framework::MenuDrawObject::Rect r = object->GetPaneRect(true);
    UnitSpritePart part;
    part.x = r.x * 0.25f + state.shiftX;
    part.y = r.y * 0.25f + state.shiftY;
    part.width = r.w * 0.25f;
    part.height = r.h * 0.25f;
    // The menu's own mode bits come back after the sprite.
    context.PushStateMask(0);
    context.SetMode(RowSpriteMode);
    const bool drew = DrawUnitSprite(context, o, window, part, RowSpriteUnit(entry));
    context.PopStateMask();
    return drew;
}

void StepRowSprites(UnitListEntry* entries, int count) {
    if (entries == nullptr) return;
    for (int i = 0; i < count; ++i)
        if (entries[i].unit != nullptr && entries[i].sprite.data != nullptr) entries[i].sprite.Step(1);
}

} // namespace Kivo::Application
