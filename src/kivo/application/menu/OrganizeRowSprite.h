#pragma once
// The unit of a list row, walking in place in the row's unit pane: the organize and sortie
// lists draw it from their list table's row callback and step the entries' sprites each frame.
#include "common/Types.h"

namespace Ov::Graphics {
class CommandContext;
}
namespace Kivo::Framework {
class MenuDrawObject;
struct MenuDrawState;
} // namespace Kivo::Framework

namespace Kivo::Application {

struct UnitListEntry;
struct UnitSpriteUnit;

// How a row's unit is drawn: the list's alpha and brightness for the entry.
struct RowSpriteStyle {
    u8 alpha = 255;
    u8 brightness = 255;
};
// What the sprite draw is given for the entry: the unit's graphic key and its position's
// palette slot.
UnitSpriteUnit RowSpriteUnit(const UnitListEntry& entry);
// The entry's sprite at the place of `object` (the row's unit pane); false when nothing was drawn (no unit, no graphic).
bool DrawRowSprite(Ov::Graphics::CommandContext& context, Framework::MenuDrawState& state,
                   Framework::MenuDrawObject* object, const UnitListEntry& entry, RowSpriteStyle style);
// One animation tick of the first `count` entries' sprites.
void StepRowSprites(UnitListEntry* entries, int count);

} // namespace Kivo::Application
