#pragma once
// The unit sprite draw callback of the menu layer: a unit's class graphic drawn as a sprite
// inside a window part (status windows, the battle HUD), with its light, palette and layers.
#include "common/Types.h"
#include "kivo/application/data/GameDataTable.h"
#include "kivo/application/draw/DrawHelpers.h"
#include "kivo/application/unit/UnitGraphic.h"

namespace Ov::Graphics {
class CommandContext;
}
namespace Kivo::Platform {
struct LightTable;
struct TextureTable;
} // namespace Kivo::Platform

namespace Kivo::Application {

struct UnitGraphicTable;

// What the draw reads of the unit it shows.
struct UnitSpriteUnit {
    UnitGraphicKey key;
    u8 kind = 0;      // 3 takes the constant light row; 1 and the others a column of the byte table
    u8 flags = 0;     // the low five bits pick the row of the light byte table
    u8 stateByte = 0; // bit 0 or bit 2: one more HUD pass, higher up
    u8 greyed = 0;
    const u8* palette = nullptr; // the unit's own colours (RGBA8); null: the texture table's
    u32 paletteBytes = 0;
    i16 paletteSlot = -1; // a bound palette slot drawn before the colours above; -1: none
};

// The window part's draw object.
struct UnitSpriteDrawObject {
    u8 mode = 0; // the unit texture bank's mode: 0 the ready picture, 1 decoded into a slot
    u8 alpha = 255;
    u8 alpha2 = 255;
    u32 color = 0xFFFFFFFF;
    u32 paletteIndex = 0; // texture-table index of the palette when the unit has none of its own
    Sprite sprite;
};

struct UnitSpriteWindow {
    u8 alpha = 255;
};

// The part's rectangle; in quarter units its width and height count four to a unit.
struct UnitSpritePart {
    f32 x = 0.0f;
    f32 y = 0.0f;
    f32 width = 0.0f;
    f32 height = 0.0f;
    bool quarterUnits = false;
};

// The unit's outline and shadow passes, drawn by their owner when one is installed.
class UnitSpritePasses {
public:
    virtual ~UnitSpritePasses() = default;
    virtual void DrawOutline(Ov::Graphics::CommandContext& context, const UnitSpriteUnit& unit, f32 x, f32 y) = 0;
    virtual void DrawShadow(Ov::Graphics::CommandContext& context, const UnitSpriteUnit& unit, f32 x, f32 y) = 0;
};
void SetUnitSpritePasses(UnitSpritePasses* passes);

// One pass of a unit's battle HUD at the given place (the HUD decides whether it draws).
using UnitHudPass = void (*)(Ov::Graphics::CommandContext& context, f32 x, f32 y);
void SetUnitHudPass(UnitHudPass pass);

// Where the draw takes its bank and tables from; what is left empty comes from the game: the
// game main's unit texture bank, the game's texture table and the game data's tables.
struct UnitSpriteSources {
    UnitGraphicTable* table = nullptr;
    const Kivo::Platform::LightTable* lights = nullptr; // the frame object's light table
    Kivo::Platform::TextureTable* textures = nullptr;
    DataTable classTable;
    DataTable unitTable;
    DataTable constants; // the game constant table
};

// Constant row of the light of kind-3 units; offset, in the constant table, of the light byte
// table of the others (32 rows of two bytes: column 0 for kind 1, column 1 for the rest).
constexpr i64 UnitSpriteLightConstantRow = 258;
constexpr u32 UnitSpriteLightByteTable = 224;
constexpr f32 UnitSpriteBottomLift = 6.0f;
constexpr f32 UnitSpriteHudLift = 20.0f;

// The light row of a unit.
u32 UnitSpriteLightRow(const UnitSpriteUnit& unit, const DataTable& constants);

// Draws the unit's sprite into the part; false when nothing was drawn (no graphic, the graphic
// not in the bank, or its texture could not be had). The draw object's alpha and colour take
// the window's alpha.
bool DrawUnitSprite(Ov::Graphics::CommandContext& context, UnitSpriteDrawObject& object, const UnitSpriteWindow& window,
                    const UnitSpritePart& part, const UnitSpriteUnit& unit, const UnitSpriteSources& sources = {});

} // namespace Kivo::Application
