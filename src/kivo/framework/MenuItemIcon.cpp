// Textures by name on image draw objects, and the item icon parts that show an item's icon over
// the background of its rarity.
#include <cstdio>
#include <cstring>

#include "kivo/application/data/GameDataTextures.h"
#include "kivo/application/data/ITEM_ID.h"
#include "kivo/application/menu/MenuIconNames.h"
#include "kivo/application/texture/MenuDynamicTexture.h"
#include "kivo/framework/MenuDrawObject.h"
#include "kivo/framework/MenuResourceManager.h"
#include "ks/lyt/ImagePane.h"
#include "ks/lyt/PaneParam.h"
#include "ks/lyt/ResourceManager.h"
#include "ks/lyt/RootParam.h"
#include "ks/lyt/TextureUnit.h"
#include "nn/diag/Log.h"
#include "ov/graphics/Texture.h"

namespace Kivo::Framework {

namespace {

// The two look-ups by name: the layout resources' texture map (a use counted, the texture
// registered on first use), then the textures loaded with the parts layouts.
i32 FindNamedTexture(const char* name) {
    ks::lyt::ResourceManager* resources = ks::lyt::ResourceManager::getInstance();
    const i32 id = FindResourceIdByName(resources, name);
    if (id != -1 || resources == nullptr) return id;
    const ks::lyt::ResourceManager::ResourceTextureCache* loaded = resources->findPartsTexture(name);
    return loaded != nullptr ? loaded->textureId : -1;
}

// The texture of the image pane's own texture list with that name; -1 without one.
i32 FindPaneTexture(ks::lyt::ImagePane& image, const char* name) {
    ks::lyt::RootParam* root = image.getParam() != nullptr ? image.getParam()->getRoot() : nullptr;
    if (root == nullptr) return -1;
    for (u32 i = 0; i < root->getAssetCount(0); ++i) {
        ks::lyt::TextureAsset* a = root->getMutableAsset(0, i);
        if (a == nullptr || std::strcmp(a->name, name) != 0) continue;
        if (a->resolved == 0) ks::lyt::resolveTextureAsset(*a, *root);
        return a->textureId;
    }
    return -1;
}

constexpr const char* RarityBacks[7] = {
    "pt_itemicon_back_rare_01",    "pt_itemicon_back_rare_01_01", "pt_itemicon_back_rare_01_02",
    "pt_itemicon_back_rare_02",    "pt_itemicon_back_rare_01_03", "pt_itemicon_back_rare_04_00",
    "pt_itemicon_back_rare_04_01",
};

// Bytes of the item and ability rows an icon reads beside the icon pair and byte 81.
constexpr u32 ItemFlagBByte = 80, ItemRarityByte = 82;
constexpr u32 AbilityFlagBByte = 14, AbilityRarityByte = 15;

void Show(MenuDrawObject* o, bool visible) {
    if (o != nullptr) o->SetVisible(visible, true);
}

} // namespace

bool MenuImageDrawObject::LoadTexture(const char* name) {
    auto* image = dynamic_cast<ks::lyt::ImagePane*>(pane);
    if (image == nullptr || name == nullptr || *name == '\0') return false;
    // No texture holder loads a file by name here: what the two look-ups miss is missing.
    const i32 id = FindNamedTexture(name);
    if (id == -1) return false;
    SetTextureSlot(image, id, 0);
    return true;
}

bool MenuDrawObject::SetTexture(const char* name) {
    auto* image = dynamic_cast<ks::lyt::ImagePane*>(pane);
    if (image == nullptr || name == nullptr || *name == '\0') return false;
    i32 id = FindNamedTexture(name);
    if (id == -1) id = FindPaneTexture(*image, name);
    if (id == -1) return false;
    MenuImageDrawObject::SetTextureSlot(image, id, 0);
    return true;
}

void MenuDrawObject::SetItemIcon(u16 itemId, bool showBack, bool skipOwnDrawing, bool grayOut) {
    if (IsDummy()) return;
    MenuDrawObject* backGroup = FindChild("back_grp");
    MenuDrawObject* back =
        backGroup != nullptr && !backGroup->IsDummy() ? backGroup->FindChild("icon_back_img") : nullptr;
    MenuDrawObject* icon = FindChild("icon");
    // A bare image is its own icon, without the rarity back.
    if (icon == nullptr && dynamic_cast<MenuImageDrawObject*>(this) != nullptr) icon = this;
    Show(back, false);
    Show(FindChild("gray_out_filter"), grayOut);

    using namespace Kivo::Application;
    const bool ability = IsAbilityId(itemId);
    const DataRow row = GetItemRecord(itemId);
    const bool flagA = IsItemFlag81Set(itemId);
    const bool flagB = itemId != 0 && row.U8(ability ? AbilityFlagBByte : ItemFlagBByte) != 0;
    u32 rarity = row.U8(ability ? AbilityRarityByte : ItemRarityByte);
    const bool individual = itemId >= 3000 && itemId <= 3999;
    const bool special = !individual && IsSpecialItem(itemId);
    if (!ability && (individual || special)) rarity = 4;
    if (rarity > 6) rarity = 0;
    if (back != nullptr) (void)back->SetTexture(RarityBacks[rarity]);

    const u32 pair = GetItemIconId(itemId);
    u32 iconNumber = pair & 0xFFFF, variant = pair >> 16;
    if (itemId == 1369 || itemId == 1370 || itemId == 1376) iconNumber = 713, variant = 0;

    Show(backGroup, showBack);
    Show(back, showBack);
    if (back != nullptr) {
        back->SetPatternOff(true);
        const i32 pattern = flagA && flagB ? 112 : flagB ? 110 : flagA ? 111 : special ? 332 : -1;
        if (pattern >= 0) {
            back->SetPatternOff(false);
            back->SetPattern(static_cast<u16>(pattern));
        }
    }
    char name[32];
    std::snprintf(name, sizeof name, "item_icon_%04u_%02u", iconNumber, variant);
    auto* iconImage = icon != nullptr ? dynamic_cast<MenuImageDrawObject*>(icon) : nullptr;
    const bool loaded = iconImage != nullptr && iconImage->LoadTexture(name);
    Show(icon, true);
    for (MenuDrawObject* o : {icon, back})
        if (auto* image = o != nullptr ? dynamic_cast<MenuImageDrawObject*>(o) : nullptr)
            image->imageFlags = skipOwnDrawing ? (image->imageFlags | MenuImageDrawObject::NoSprite)
                                               : (image->imageFlags & ~MenuImageDrawObject::NoSprite);
    nn::diag::LogVerbose(1, "menu: item icon of %u: %s%s on %s (rarity %u%s%s)", unsigned(itemId), name,
                         loaded ? "" : " (not found)", RarityBacks[rarity], rarity, flagA ? ", flag A" : "",
                         flagB ? ", flag B" : "");
}

int MenuResourceManager::GetSlotKind(const Slot* slot) {
    if (slot == nullptr || slot->resource == nullptr) return 0;
    return Kivo::Application::GetSlotKind(Kivo::Application::TexturePackTexture(*slot, 0));
}

void MenuImageDrawObject::SetTextureSlot(MenuResourceManager::Slot* slot) {
    if (IsDummy()) return;
    textureSlot = slot;
    // A slot of palettes alone has no texture to show.
    if (slot != nullptr && slot->resource != nullptr)
        SetTextureResource(Kivo::Application::TexturePackTexture(*slot, 0), slot->reference);
}

void MenuImageDrawObject::SetTextureResource(const Kivo::Application::MenuDynamicTexture* resource,
                                             std::shared_ptr<void> keep) {
    if (IsDummy() || resource == nullptr) return;
    if (textureSlot != nullptr) {
        textureSlot->resource = const_cast<Kivo::Application::MenuDynamicTexture*>(resource);
        textureSlot->reference = keep;
    }
    if (dynamic_cast<ks::lyt::ImagePane*>(pane) == nullptr) return;
    heldResource = std::move(keep);
    const Ov::Graphics::Texture* backEnd = resource->BackEndTexture();
    const i32 id = backEnd != nullptr ? backEnd->GetInstanceId() : -1;
    if (id >= 0 && id != textureId) SetTextureId(id);
}

void MenuImageDrawObject::SetTextureResource(ks::lyt::PaneBase* imagePane,
                                             const Kivo::Application::MenuDynamicTexture* resource) {
    const Ov::Graphics::Texture* backEnd = resource != nullptr ? resource->BackEndTexture() : nullptr;
    if (backEnd != nullptr && backEnd->GetInstanceId() >= 0) SetTextureSlot(imagePane, backEnd->GetInstanceId(), 0);
}

} // namespace Kivo::Framework
