#include "kivo/application/menu/MenuIcon.h"

#include <algorithm>
#include <cstring>

#include "kivo/application/hud/BattleMenuHelpers.h"
#include "kivo/application/item/ItemInfo.h"
#include "kivo/application/unit/UNIT_PARAM.h"
#include "kivo/framework/MenuChipTexture.h"
#include "kivo/framework/MenuDrawObject.h"
#include "kivo/framework/MenuPartsData.h"
#include "ov/memory/Memory.h"
#include "kivo/framework/MenuWindow.h"
#include "kivo/framework/MenuLayer.h"
#include "kivo/framework/MenuResourceManager.h"
#include "nn/diag/Log.h"

namespace Kivo::Application {

namespace {
MenuIcon* g_menuIcon = nullptr;
} // namespace

i32 g_residentIconPackId = -1;

MenuIcon::MenuIcon() {
    g_menuIcon = this;
}

MenuIcon::~MenuIcon() {
    if (g_menuIcon == this) g_menuIcon = nullptr;
}

MenuIcon* MenuIcon::Current() {
    return g_menuIcon;
}

MenuIcon* MenuIcon::Create() {
    if (g_menuIcon != nullptr) return g_menuIcon;
    auto* w = Framework::NewMenuWindow<MenuIcon>();
    if (w == nullptr) return nullptr;
    Framework::MenuWindowArg message;
    message.head = Framework::WindowMsgId::Create;
    w->Open(0, &message);
    w->flags |= Framework::MenuWindowFlags::FromFactory;
    Framework::MenuWindow::SetInputEnable(w, false);
    if (Framework::MenuLayerRoot* root = Framework::GetMenuRootWindow(0); root != nullptr && root->root != nullptr)
        Framework::MenuWindow::AddChild(root->root, w);
    return w;
}

void DestroyMenuIcon() {
    MenuIcon* w = g_menuIcon;
    g_menuIcon = nullptr;
    if (w != nullptr) Framework::MenuWindow::Destroy(w);
    if (g_residentIconPackId >= 0 && ReleaseResidentMenuFile(static_cast<u32>(g_residentIconPackId)))
        g_residentIconPackId = -1;
}

i32 FindResidentMenuFile(u32 id) {
    for (int i = 0; i < Framework::PartsPackCount; ++i) {
        const Framework::PartsPack& pack = Framework::PartsPackAt(i);
        if (pack.IsUsed() && pack.code == id) return i;
    }
    return -1;
}

bool ReleaseResidentMenuFile(u32 id) {
    const i32 slot = FindResidentMenuFile(id);
    // A missing id would release the shared empty entry, which holds nothing to let go.
    if (slot < 0) return false;
    Framework::PartsPack& pack = Framework::PartsPackAt(slot);
    const bool freed = Framework::ReleasePartsPack(pack);
    nn::diag::LogVerbose(1, "menu: resident pack %u released one user%s", id, freed ? " and was freed" : "");
    return true;
}

u64 MenuIcon::Procedure(const Framework::WindowMsg& msg) {
    if (msg.id == Framework::MenuLoadGroupDoneMsg && partsLayout >= 0) {
        Framework::PartsPack* pack = Framework::FindPartsPack(static_cast<u32>(partsLayout));
        const int found = pack != nullptr && pack->IsUsed() ? TakeParts(&pack->parts, 0) : 0;
        nn::diag::LogVerbose(1, "menu: item icon window: %d of 5 parts from the parts window %s", found,
                             PartsWindowName);
        return 0;
    }
    if (msg.id != Framework::WindowMsgId::Create) return 0;
    const int layout = Framework::GetLayoutIdByName(LayoutName);
    const bool loaded = layout >= 0 && LoadLayout(layout, 0);
    // A holder only: no input reaches it or its panes.
    flags &= ~Framework::MenuWindowFlags::Enabled;
    if (drawObjects != nullptr) drawObjects->SetEnabled(false);
    icon = FindDrawObject(IconPane);
    int found = icon != nullptr && !icon->IsDummy() ? 1 : 0;
    for (int i = 0; i < 4; ++i) {
        parts[i] = FindDrawObject(PartPanes[i]);
        found += parts[i] != nullptr && !parts[i]->IsDummy() ? 1 : 0;
    }
    nn::diag::LogVerbose(1, "menu: item icon window: %s, %d of 5 parts found, no input",
                         loaded ? "layout mn_itemicon" : "no layout mn_itemicon", found);
    if (!loaded) {
        partsLayout = Framework::GetLayoutIdByName(PartsWindowName);
        if (partsLayout >= 0) {
            // The pack stays resident with the window: DestroyMenuIcon lets go of the user
            // this request counts, and only when the request counted one.
            const u32 code = static_cast<u32>(partsLayout);
            const Framework::PartsPack* before = Framework::FindPartsPack(code);
            const i32 usersBefore = before->IsUsed() ? before->refCount : -1;
            partsLoad.Begin(this);
            (void)partsLoad.RequestLayout(partsLayout, true, 0);
            partsLoad.Close();
            const Framework::PartsPack* after = Framework::FindPartsPack(code);
            if (after->IsUsed() && after->refCount > usersBefore) g_residentIconPackId = partsLayout;
        }
    }
    return 0;
}

namespace {
void ShowObject(Framework::MenuDrawObject* o, bool flag) {
    if (o != nullptr) o->SetVisible(flag, true);
}
} // namespace

void MenuIcon::SetStyleBit(bool flag) {
    styleByte = flag ? (styleByte | StyleBit) : (styleByte & ~StyleBit);
}

void MenuIcon::ResetImageParts(u8 state) {
    ShowObject(parts[1], false);
    ShowObject(parts[2], false);
    Framework::MenuDrawObject* first = parts[0];
    if (first == nullptr) return;
    first->SetVisible(true, true);
    first->SetPattern(state);
    if (auto* image = dynamic_cast<Framework::MenuImageDrawObject*>(first)) image->SetTextureId(-1);
}

void MenuIcon::SetImagePartsBit14(bool flag) {
    for (int i = 0; i < 3; ++i) {
        Framework::MenuDrawObject* o = parts[i];
        if (o == nullptr || o->IsDummy()) continue;
        o->flags = flag ? (o->flags | HighlightBit) : (o->flags & ~HighlightBit);
    }
}

void MenuIcon::ShowPart4(bool flag) {
    ShowObject(parts[3], flag);
}

void MenuIcon::ShowPicture(bool flag) {
    ShowObject(icon, flag);
}

Framework::MenuDrawObject* MenuIcon::SelectedPart() const {
    return selector < 4 ? parts[selector] : selector == 4 ? icon : nullptr;
}

void MenuIcon::ShowSelectedPart(bool flag) {
    ShowObject(SelectedPart(), flag);
}

void MenuIcon::SetPictureCell(u8 cell, u8 value) {
    pictureCell = cell;
    pictureValue = value;
    auto* image = dynamic_cast<Framework::MenuImageDrawObject*>(icon);
    if (image == nullptr || image->IsDummy() || image->list == nullptr || image->list->parts == nullptr) return;
    Framework::PartsSprite entry;
    if (!image->list->parts->HasSpriteTables() ||
        !image->list->parts->GetSprites(image->chipId, image->table, cell, 1, &entry))
        return;
    Framework::MenuSpriteRect r;
    r.left = entry.u;
    r.top = entry.v;
    r.right = static_cast<u16>(entry.u + entry.Width());
    r.bottom = static_cast<u16>(entry.v + entry.Height());
    if ((image->imageFlags & Framework::MenuImageDrawObject::MirrorH) != 0) std::swap(r.left, r.right);
    if ((image->imageFlags & Framework::MenuImageDrawObject::MirrorV) != 0) std::swap(r.top, r.bottom);
    image->rect = r;
    image->spritePalette = entry.Palette();
}

void MenuIcon::SetPictureValue(u16 value) {
    if (icon == nullptr) return;
    if (value != 0) {
        icon->SetPattern(value);
        icon->SetPatternOff(false);
    } else {
        icon->SetPatternOff(true);
    }
}

int MenuIcon::TakeParts(const Framework::PartsData* data, int windowIndex) {
    if (data == nullptr || !Framework::BuildDrawObjectsFromParts(this, data, windowIndex)) return 0;
    int found = 0;
    for (int i = 0; i < 5; ++i) {
        Framework::MenuDrawObject* o = Framework::FindDrawObjectById(drawObjects, i + 1);
        if (o->IsDummy()) o = nullptr;
        (i < 4 ? parts[i] : icon) = o;
        found += o != nullptr ? 1 : 0;
    }
    return found;
}

int MenuIcon::PartCount() const {
    int n = icon != nullptr && !icon->IsDummy() ? 1 : 0;
    for (Framework::MenuDrawObject* p : parts)
        n += p != nullptr && !p->IsDummy() ? 1 : 0;
    return n;
}

void MenuIcon::DrawAt(Ov::Graphics::CommandContext& context, Framework::MenuDrawState& state) {
    if (drawObjects != nullptr) Framework::DrawDrawObjects(drawObjects, context, state, false);
}

void DrawItemIconOverlay(Ov::Graphics::CommandContext& context, Framework::MenuDrawState& state,
                         Framework::MenuDrawObject* object, u64 user) {
    MenuIcon* window = MenuIcon::Current();
    if (window == nullptr) return;
    // The icon window's layout lies at the picture's corner, whatever the list's own transform.
    f32 placed[16];
    for (int i = 0; i < 16; ++i)
        placed[i] = i % 5 == 0 ? 1.0f : 0.0f;
    placed[12] = state.x;
    placed[13] = state.y;
    const f32* kept = state.matrix;
    state.matrix = placed;
    // Only an object made from parts data has a record of its own; its byte 6 is the flag byte.
    if (object != nullptr && object->pane == nullptr && object->list != nullptr && object->list->parts != nullptr &&
        object->record != nullptr)
        window->SetStyleBit((object->record[6] & MenuIcon::StyleBit) != 0);
    window->ResetImageParts(0);
    window->SetImagePartsBit14(true);
    window->ShowPart4(false);
    window->SetPictureCell(0, 0);
    window->SetPictureValue(0);
    window->ShowPicture(true);
    window->ShowSelectedPart(user > 0);
    window->DrawAt(context, state);
    state.matrix = kept;
}

bool IsItemAboveChapterLimit(const ItemRecords* records, const UNIT_PARAM* unit, u16 id, u8 limit) {
    if (unit == nullptr || id == 0 || unit->effectFlag == 0) return false;
    if (unit->side != 1 && (unit->flags & 0x40) == 0) return false;
    if (limit == 0) return false;
    return MakeItemInfo(records, id, limit).belowCap;
}

bool IsItemAboveChapterLimit(const UNIT_PARAM* unit, u16 id) {
    return IsItemAboveChapterLimit(GetItemRecords(), unit, id, GetChapterTableByte());
}

PanelBufferHolder g_battlePanelBuffer;

void ReleasePanelBuffer(PanelBufferHolder& holder) {
    if (holder.buffer == nullptr) return;
    Ov::Memory::Free(holder.buffer);
    holder.buffer = nullptr;
    holder.size = 0;
}

void PrepareBattlePanelBuffer() {
    constexpr u32 Size = BattlePanelCells * BattlePanelCellBytes;
    PanelBufferHolder& h = g_battlePanelBuffer;
    if (h.buffer == nullptr) {
        h.buffer = Ov::Memory::Allocate(Size, 16, Ov::Memory::MS_BATTLE, "Application/Battle/PanelMisc", 69);
        h.size = h.buffer != nullptr ? Size : 0;
    }
    if (h.buffer != nullptr) std::memset(h.buffer, 0, h.size);
}

} // namespace Kivo::Application
