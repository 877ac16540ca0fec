#include "kivo/application/menu/MenuUnitSprite.h"

#include "kivo/application/army/UnitListEntry.h"
#include "kivo/application/battle/BattleRandom.h"
#include "kivo/application/data/BATTLE_DATA_MANAGER.h"
#include "kivo/application/draw/DrawHelpers.h"
#include "ks/util/LittleEndian.h"
#include "ov/graphics/CommandContext.h"

namespace Kivo::Application {

namespace {

constexpr u32 ClassFlagByte = 118;
constexpr u16 AnimationRestart = 0x8;

} // namespace

void MenuUnitSprite::Init(Framework::MenuWindow* o, const u8* data, u64 size, u8 paletteByte) {
    *this = MenuUnitSprite{};
    owner = o;
    palette = paletteByte;
    player.SetData(data, size);
    (void)player.SetMotion(0, 0, true);
    active = 1;
    flags |= Initialised;
}

void MenuUnitSprite::SetMotion(i32 m) {
    motion = m;
    if (active != 0) (void)player.SetMotion(static_cast<u8>(m), 0, true);
}

void MenuUnitSprite::Start() {
    active = 1;
    (void)player.SetMotion(static_cast<u8>(motion), 0, true);
    flags &= ~static_cast<u32>(NotStarted);
}

void MenuUnitSprite::Update() {
    if (active != 0) player.Step(1);
}

u32 MenuUnitSprite::Draw(Ov::Graphics::CommandContext& context, f32 x, f32 y) const {
    if (active == 0 || player.data == nullptr) return 0;
    Sprite s;
    s.frameData = player.data;
    s.frameDataSize = static_cast<u32>(player.dataSize);
    s.flags = Sprite::Visible | ((player.orientation & 1) != 0 ? Sprite::MirrorX : 0u);
    s.currentFrame = player.cell;
    context.SetStateFlag(8, true); // the sprite's blend
    return DrawSpriteFrame(s, context, 0.0f, 0.0f, x, y, 1.0f, 1.0f);
}

void ResetSpriteFrame(UnitSpriteAnim& animation) {
    animation.flags |= AnimationRestart;
    animation.cell = 0;
}

i32 RandomizeSpriteStart(UnitListEntry& entry, u32& state) {
    if (entry.unit == nullptr || entry.sprite.data == nullptr) return -1;
    const u32 roll = BattleRandom(&state);
    const i32 count = entry.sprite.MotionLength();
    const u32 frame = count > 0 ? roll % static_cast<u32>(count) : roll;
    (void)entry.sprite.StartAt(static_cast<u16>(frame));
    return static_cast<i32>(frame);
}

bool GetClassFlag118(u32 classId, bool otherwise) {
    const DataTable classes = g_battleDataManager.classTable();
    if (static_cast<i64>(classId) >= classes.Count()) return otherwise;
    switch (classes.Row(classId).U8(ClassFlagByte)) {
    case 2:
        return false;
    case 1:
        return true;
    default:
        return otherwise;
    }
}

const u8* FindLoadedEntry(const LoadedEntryTable& table, u32 id) {
    if (table.loadState != 2 || table.data == nullptr || table.size < 8) return nullptr;
    const u64 count = ks::util::loadLE32(table.data + 4);
    // The offsets, a word, then the ids: all of them inside the table.
    const u64 idsAt = 8 + 4 * count + 4;
    if (count > table.size / 8 || idsAt + 4 * count > table.size) return nullptr;
    for (u64 i = 0; i < count; ++i) {
        if (ks::util::loadLE32(table.data + idsAt + 4 * i) != id) continue;
        const u64 offset = ks::util::loadLE32(table.data + 8 + 4 * i);
        // An offset read from the data, not trusted: it must leave the entry inside the table.
        return offset < table.size ? table.data + offset : nullptr;
    }
    return nullptr;
}

} // namespace Kivo::Application
