#pragma once
// The game data's shared texture packs: the language-independent texture block (word 4) and the
// block of the text language (word 5 + language) go into the 27 texture-pack slots of the menu
// resources, where the map icons and the battle's item drawing find them.
#include "common/Types.h"
#include "kivo/framework/MenuResourceManager.h"

namespace Ov::Graphics {
class CommandContext;
}

namespace Kivo::Application {

class BATTLE_DATA_MANAGER;
class MenuDynamicTexture;

// Builds the texture(s) of a texture blob into a texture-pack slot: a blob that begins with
// "btx" is one BTX texture, anything else a pack (u32 not read, i32 count, count + 1 offsets, as
// the menu packs) of BTX textures and palette blobs (u32 total length, u32 colour-data length,
// u32 colour-data offset, then the colours). `available` bounds every read. What the slot held
// goes first; false, with the slot empty, when neither a texture nor a palette could be had.
bool LoadTexturePack(Framework::MenuResourceManager::Slot& slot, const u8* data, u64 available, const char* name,
                     i32 index);
// Texture n of a filled slot; null past its textures.
const MenuDynamicTexture* TexturePackTexture(const Framework::MenuResourceManager::Slot& slot, u32 n);
u32 TexturePackTextureCount(const Framework::MenuResourceManager::Slot& slot);
// The palette blobs of a filled slot in pack order (null and 0 without any).
const u8* const* TexturePackPalettes(const Framework::MenuResourceManager::Slot& slot);
u32 TexturePackPaletteCount(const Framework::MenuResourceManager::Slot& slot);
// The first texture of texture-pack slot `slot` of the game's menu resources (the battle's
// dynamic textures: 3 the sprite shadow, 5 the overlay, 16 the ground shadow); null when the
// slot is empty or there are no menu resources.
const MenuDynamicTexture* GetDynamicTexture(int slot);
// Binds dynamic texture `index` (a texture-pack slot, as GetDynamicTexture) to texture slot 0
// and, for a palette other than -1, loads that palette; the holder, or null (nothing recorded)
// for an empty slot or an index outside the 27.
const MenuDynamicTexture* BindMenuDynamicTexture(Ov::Graphics::CommandContext& context, int index, int palette);

// Entry i of the language-independent block into slot i (at most 26 entries), entry 0 of the
// block of `language` into slot 26 (a language of 8 or more takes language 1's block). Every
// slot is emptied first. The number of slots filled.
int LoadGameDataTexturePacks(const BATTLE_DATA_MANAGER& data, Framework::MenuResourceManager& menu, int language);

} // namespace Kivo::Application
