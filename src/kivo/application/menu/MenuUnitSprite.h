#pragma once
// The animated unit sprite a menu window embeds (the class change screen, the shops, the item
// blend and upgrade sequences), a few small helpers those menus share, and the keyed look-up in
// a loaded table.
#include "common/Types.h"
#include "kivo/application/battle/UnitSpriteAnim.h"

namespace Ov::Graphics {
class CommandContext;
}
namespace Kivo::Framework {
class MenuWindow;
}

namespace Kivo::Application {

class MenuUnitSprite {
public:
    enum : u32 { Initialised = 0x1, NotStarted = 0x8 };

    // Clears the record, binds the animation data (null: none) and starts motion 0 looping.
    void Init(Framework::MenuWindow* owner, const u8* data, u64 size, u8 palette = 0);
    void SetOwner(Framework::MenuWindow* o) { owner = o; }
    // Stored; an active sprite also plays it at once.
    void SetMotion(i32 motion);
    // Plays the stored motion.
    void Start();
    // One frame of the animation while active.
    void Update();
    // The current frame at (x, y), scale 1, while active; the owner has bound the sprite's
    // texture and palette. Answers the parts drawn.
    u32 Draw(Ov::Graphics::CommandContext& context, f32 x, f32 y) const;

    Framework::MenuWindow* owner = nullptr;
    UnitSpriteAnim player;
    u8 palette = 0;
    u8 active = 0;
    i32 motion = 0;
    i16 valueA = 0;
    i16 valueB = -1;
    u32 colours[2] = {0xFF808080u, 0xFF808080u};
    u16 value = 0xFF00;
    u8 alpha[2] = {255, 255};
    u32 flags = 0;
};

// The animation's frame set back to 0 and marked to start over.
void ResetSpriteFrame(UnitSpriteAnim& animation);

struct UnitListEntry;
// A list entry with a sprite starts its motion at a random frame: one draw on the caller's
// state (state x 214013 + 2531011), the roll modulo the motion's frame count (the roll itself
// for a count of 0), so entries sharing a state do not step in unison. Answers the start frame;
// -1 for an entry without a sprite, which draws nothing.
i32 RandomizeSpriteStart(UnitListEntry& entry, u32& state);

// Byte 118 of the class row: 2 false, 1 true, anything else `otherwise`.
bool GetClassFlag118(u32 classId, bool otherwise);

// A loaded table of keyed entries: a word, the count, `count` entry offsets from the table's
// start, a word, then `count` ids. Only a table in load state 2 answers; an offset whose entry
// would start outside the table gives none.
struct LoadedEntryTable {
    const u8* data = nullptr;
    u64 size = 0;
    u8 loadState = 0; // 2: loaded
};
const u8* FindLoadedEntry(const LoadedEntryTable& table, u32 id);

} // namespace Kivo::Application
