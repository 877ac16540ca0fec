#include "kivo/application/menu/OrganizeClassChange.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "kivo/application/army/ARMY.h"
#include "kivo/application/army/RosterSkills.h"
#include "kivo/application/army/ArmyEquipment.h"
#include "kivo/application/army/ArmyMembership.h"
#include "kivo/application/army/ArmyOperations.h"
#include "kivo/application/army/ClassListEntry.h"
#include "kivo/application/battle/UNIT.h"
#include "kivo/application/battle/UnitPlacement.h"
#include "kivo/application/core/SystemSaveData.h"
#include "kivo/application/data/BATTLE_DATA_MANAGER.h"
#include "kivo/application/math/QuickSort.h"
#include "kivo/application/menu/MenuBlockFlags.h"
#include "kivo/application/menu/MenuConfirmWindow.h"
#include "kivo/application/menu/MenuDataManager.h"
#include "kivo/application/menu/MenuHelp.h"
#include "kivo/application/menu/MenuNameWindow.h"
#include "kivo/application/menu/OrganizeMenuText.h"
#include "kivo/application/menu/OrganizeRowSprite.h"
#include "kivo/application/menu/OrganizeStatusList.h"
#include "kivo/application/menu/OrganizeStatusVariousInfo.h"
#include "kivo/application/menu/OrganizeTop.h"
#include "kivo/application/menu/OrganizeUnitDetailMediator.h"
#include "kivo/application/menu/OrganizeWindows.h"
#include "kivo/application/menu/SystemMessage.h"
#include "kivo/application/menu/UnitClassTexts.h"
#include "kivo/application/save/GameImage.h"
#include "kivo/application/unit/EquipmentRules.h"
#include "kivo/application/unit/UnitEquipment.h"
#include "kivo/application/unit/CharacterStory.h"
#include "kivo/application/unit/UnitParam.h"
#include "kivo/framework/MenuDrawObject.h"
#include "kivo/framework/MenuDrawObjectText.h"
#include "kivo/framework/MenuInputState.h"
#include "kivo/framework/MenuLayer.h"
#include "kivo/framework/MenuListTable.h"
#include "kivo/framework/MenuSe.h"
#include "kivo/framework/SoundEffects.h"
#include "ks/util/LittleEndian.h"
#include "nn/diag/Log.h"

namespace Kivo::Application {

namespace {

namespace Id = Framework::WindowMsgId;

constexpr u32 ListKindAt = 85, SpecialAt = 88, TypeMaskAt = 136, PictureAt = 152, PictureAltAt = 153,
              ListOrderAt = 168;
constexpr u32 UnitTypeAt = 56, UnitVariantAt = 57, UnitAltPictureAt = 3;
constexpr u32 CommitFrameRow = 35;
constexpr i32 SeRefused = 4, SeDecide = 2, SeClosed = 3, SeHover = 101, SeChange = 17, SeMotionEvent = 16;
constexpr i32 ConfirmText = 2005;
constexpr i32 ConfirmAnswered = 9, ConfirmClosed = 12;
constexpr int EquipOptionByte = 23; // byte 55 of the system save data
constexpr i32 ChangeMotion = 17;
constexpr int BlockBit = 3, BlockWord = 15;

DataRow ClassRow(u32 classId) {
    return g_battleDataManager.classTable().RowOrFirst(classId);
}

u64 Availability(u32 classId) {
    return classId < ClassRecords ? GetProgressRecord().entries[classId].value : 0;
}

void Show(Framework::MenuDrawObject* o, bool shown) {
    if (o != nullptr && !o->IsDummy()) o->SetVisible(shown, true);
}

int CompareListOrder(const void* a, const void* b) {
    return static_cast<int>(ClassRow(static_cast<const ClassChangeEntry*>(a)->classId).U8(ListOrderAt)) -
           static_cast<int>(ClassRow(static_cast<const ClassChangeEntry*>(b)->classId).U8(ListOrderAt));
}

// The class-change sprite over the panel's sprite anchor: the body, then its second set.
void DrawClassChangeSprite(Ov::Graphics::CommandContext& context, Framework::MenuDrawState& state,
                           Framework::MenuDrawObject* object, u64 user) {
    auto* w = reinterpret_cast<OrganizeClassChange*>(static_cast<uintptr_t>(user));
    if (w == nullptr || w->spriteActive == 0 || w->state < OrganizeClassChange::LoadGraphic) return;
    (void)DrawRowSprite(context, state, object, w->sprite, RowSpriteStyle{});
    if (w->sprite.overlay.data != nullptr) {
        UnitListEntry second = w->sprite;
        second.sprite = w->sprite.overlay;
        (void)DrawRowSprite(context, state, object, second, RowSpriteStyle{});
    }
}

} // namespace

u16 ClassItemStock(u16 id) {
    if (id < 2000) return static_cast<u16>(std::min<u32>(GetStock(g_army.stock, id), 0xFFFF));
    if (id < 4000) return GetStock(g_army.stock, id) != 0 ? 1 : 0;
    return 0;
}

bool IsUnitClassLocked(const UNIT_PARAM& unit) {
    return (unit.variantFlags & 0x20) != 0;
}

i32 GetClassChangePictureId(const UNIT_PARAM& unit, u32 classId) {
    if ((unit.flags & 0x40) != 0) return 0;
    const DataRow row = ClassRow(classId);
    if (classId == 0 || classId > ClassChangeClassLimit || row.U8(ListKindAt) == 0) return -1;
    const DataRow unitRow = GetUnitTableRow(GetUnitId(unit));
    const u64 mask = row.U32(TypeMaskAt) | static_cast<u64>(row.U32(TypeMaskAt + 4)) << 32;
    if (((mask >> (unitRow.U8(UnitTypeAt) & 63)) & 1) == 0) return -1;
    const u64 word = Availability(classId);
    const bool special = row.U8(SpecialAt) != 0 || (word & (u64{1} << 36)) != 0;
    if ((word & (special ? ~u64{0xFFFF} : u64{0xFFFF})) == 0) return -1;
    u32 picture = 0;
    if (word >= 0x10000) {
        picture = row.U8(PictureAt);
    } else {
        const u8 variant = unitRow.U8(UnitVariantAt);
        if (variant == 0) return -1;
        if (variant == 1) {
            picture = row.U8(unitRow.U8(UnitAltPictureAt) == 1 ? PictureAltAt : PictureAt);
        } else {
            picture = row.U8(PictureAt) == 0xFF ? 0xFF : row.U8(PictureAt) + variant;
        }
    }
    return picture >= 0xFF ? 0 : static_cast<i32>(picture);
}

u32 BuildClassChangeEntries(const UNIT_PARAM& unit, ClassChangeEntry out[ClassChangeClassLimit]) {
    u32 n = 0;
    for (u32 c = 1; c <= ClassChangeClassLimit; ++c) {
        const u16 item = GetClassItemId(c);
        const i32 picture = (unit.flags & 0x40) != 0 ? 0 : GetClassChangePictureId(unit, c);
        if (item == 0 || picture < 0) continue;
        ClassChangeEntry& e = out[n++];
        e = ClassChangeEntry{};
        e.classId = static_cast<u8>(c);
        e.picture = static_cast<u8>(picture);
        e.itemId = item;
        e.stock = ClassItemStock(item);
        if (e.stock == 0) e.flags |= ClassChangeEntry::NoStock;
        if (unit.templateMarker == 0) e.flags |= ClassChangeEntry::UnitDown;
        if (unit.classId == c) e.flags |= ClassChangeEntry::Current;
        if ((unit.flags & 0x20) != 0) e.flags |= ClassChangeEntry::UnitMarked;
    }
    if (n > 1) {
        ClassChangeEntry temporary{};
        QuickSortWork work{};
        work.temporary = reinterpret_cast<u8*>(&temporary);
        QuickSort(work, out, sizeof(ClassChangeEntry), n, &CompareListOrder);
    }
    return n;
}

u16 GetClassChangeRefusal(const ClassChangeEntry& e) {
    if (e.classId == 0) return 5079;
    if ((e.flags & ClassChangeEntry::UnitDown) != 0) return 5074;
    if ((e.flags & ClassChangeEntry::UnitMarked) != 0) return 5029;
    if ((e.flags & ClassChangeEntry::Current) != 0) return 5056;
    if ((e.flags & ClassChangeEntry::NoStock) != 0) return 5012;
    return 0;
}

void ValidateEquipment(UNIT_PARAM& unit, bool toStock) {
    for (int slot = 0; slot < 7; ++slot) {
        const u16 id = unit.equipment.itemIds[slot];
        if (id != 0 && !CanClassEquip(id, unit.classId)) (void)UnequipItem(unit, slot, !toStock);
    }
}

void ClearUnusableAbilitySlots(UNIT_PARAM& unit, u32 classId) {
    u16 ids[4];
    for (int i = 0; i < 4; ++i)
        ids[i] = unit.abilities.slots[i].id;
    RemoveClassInvalidAbilities(ids, static_cast<u16>(classId));
    for (int i = 0; i < 4; ++i)
        if (ids[i] == 0 && unit.abilities.slots[i].id != 0) unit.abilities.slots[i] = UNIT_ABILITY_SLOT{};
}

void ChangeUnitClass(UNIT_PARAM& unit, u8 classId) {
    unit.classId = classId;
}

bool ReadClassChangeSprites(const u8* block, u64 size, u8 listKind, ClassChangeSprites& out) {
    out = ClassChangeSprites{};
    if (block == nullptr || size < 20) return false;
    u64 at[3];
    for (int i = 0; i < 3; ++i) {
        at[i] = ks::util::loadLE32(block + 8 + 4 * i);
        // Each set needs room for its own header past the offset table.
        if (at[i] < 20 || at[i] >= size) return false;
    }
    // A set runs to the next set above it or to the block's end.
    const auto extent = [&](u64 from) {
        u64 end = size;
        for (u64 other : at)
            if (other > from && other < end) end = other;
        return end - from;
    };
    const u64 second = listKind < 2 ? at[2] : at[1];
    out.first = block + at[0];
    out.firstSize = extent(at[0]);
    out.second = block + second;
    out.secondSize = extent(second);
    return true;
}

void RefreshOrganizeTopUnit(UNIT_PARAM* unit) {
    if (unit == nullptr) return;
    (void)RefreshUnitGraphic(unit);
    OrganizeTop* top = OrganizeTopInstance;
    if (top == nullptr || top->unitEntries == nullptr) return;
    UnitListEntry* entry = FindOrganizeEntry(top->unitEntries, top->unitCount, unit);
    if (entry == nullptr) return;
    entry->unit = unit;
    entry->Refresh(ArmyListMotion, 0);
}

void UseClassChangeRows() {
    OrganizeTop* top = OrganizeTopInstance;
    if (top == nullptr || top->classEntries == nullptr) return;
    top->classCount = static_cast<u8>(BuildClassListEntries(top->classEntries));
    top->currentClass = top->classCount != 0 ? top->classEntries : nullptr;
}

u64 OrganizeClassChange::Procedure(const Framework::WindowMsg& msg) {
    switch (msg.id) {
    case Id::Create:
        OnCreate();
        break;
    case Id::Update:
        Step();
        break;
    case Id::OpenStarted:
    case Id::CloseStarted:
        break;
    case Id::CloseFinished:
        Framework::PopMenuFocus(Framework::CurrentFocusStack(), this);
        break;
    case Id::InputDeviceChanged:
        CloseNamePlates();
        break;
    case Id::Input:
        if (opened == 1 && inputEnabled != 0 && state == Idle) TakeInput();
        break;
    case Id::ListEvent:
        if (opened != 1 || state != Idle) break;
        switch (msg.param1) {
        case Framework::ListEvent::CursorMoved:
            PreviewClass(CursorRow());
            break;
        case Framework::ListEvent::Decide:
            Decide(CursorRow());
            break;
        case Framework::ListEvent::Cancel:
            Cancel();
            break;
        default:
            break;
        }
        break;
    default:
        break;
    }
    return 0;
}

void OrganizeClassChange::OnCreate() {
    inputEnabled = 1;
    PrepareUnitDetailPart(this, LayoutPart, Priority);
    listObject = dynamic_cast<Framework::MenuListDrawObject*>(FindDrawObject(ListPane));
    listTable = listObject != nullptr ? listObject->table : nullptr;
    cursorObject = FindDrawObject(CursorPane);
    backButton = FindDrawObject(BackButtonPane);
    touchArea = FindDrawObject(TouchAreaPane);
    spriteObject = FindDrawObject(SpritePane);
    if (!SetUpDialogList(this, listTable, cursorObject, FindDrawObject(CursorOriginPane)))
        nn::diag::LogVerbose(1, "kivo: class change: no list pane; the window shows nothing");
    if (Framework::MenuDrawObject* o = FindDrawObject(PlateOffsetXPane); o != nullptr && !o->IsDummy())
        namePlates.offsetX = static_cast<i16>(o->GetLocalPosition().x);
    if (Framework::MenuDrawObject* o = FindDrawObject(PlateOffsetYPane); o != nullptr && !o->IsDummy())
        namePlates.offsetY = static_cast<i16>(o->GetLocalPosition().y);
    if (listObject != nullptr)
        listObject->SetEachItemSelectCallback(
            [this](unsigned long, unsigned long row) {
                if (inputEnabled == 0 || opened != 1 || state != Idle || listTable == nullptr) return;
                if (static_cast<int>(row) >= static_cast<int>(entries.size())) return;
                Framework::PlayMenuSe(SeHover);
                listTable->SetCursor(static_cast<i32>(row), false);
            },
            ItemButtonPane, this, 0);
    if (backButton != nullptr && !backButton->IsDummy())
        backButton->SetDecideCallback(
            [this](unsigned long, unsigned long) {
                if (inputEnabled == 0 || opened != 1 || state != Idle) return;
                Framework::PlayMenuSe(SeClosed);
                nn::diag::LogVerbose(0, "kivo: class change: the back button ends the window");
                Finish();
            },
            this, 0);
    if (auto* g = dynamic_cast<Framework::MenuGroupDrawObject*>(spriteObject)) {
        g->customDraw = &DrawClassChangeSprite;
        g->customUser = static_cast<u64>(reinterpret_cast<uintptr_t>(this));
    }
    namePlates.Create(Priority);
    opened = 0;
    state = Idle;
    unit = nullptr;
    spriteActive = 0;
    SetOpenAnimName("WindowOpen");
    SetCloseAnimName("WindowClose");
    flags &= ~Framework::MenuWindowFlags::Enabled;
    // The back button and the rows' buttons take pointer decides and hovers.
    flags |= Framework::MenuWindowFlags::UpdateEachFrame | Framework::MenuWindowFlags::LayoutPointer;
}

int OrganizeClassChange::CursorRow() const {
    if (listTable == nullptr) return -1;
    const int row = listTable->CurrentIndex();
    return row >= 0 && row < static_cast<int>(entries.size()) ? row : -1;
}

Framework::MenuDrawObject* OrganizeClassChange::RowChild(int row, u32 hash) const {
    if (listObject == nullptr || row < 0 || row >= listObject->GetItemCount()) return nullptr;
    return listObject->FindItemChildObject(drawObjects, static_cast<u32>(row), hash);
}

void OrganizeClassChange::Open(UNIT_PARAM* shown) {
    opened = 1;
    state = Idle;
    inputEnabled = 1;
    SetUnit(shown);
    ShowDialogWindow(this);
    nn::diag::LogVerbose(1, "kivo: class change: the window opens with %u classes", unsigned(entries.size()));
}

void OrganizeClassChange::SetUnit(UNIT_PARAM* shown) {
    unit = shown;
    if (shown == nullptr) return;
    work = *shown;
    RecalcUnitParam(work);
    preview = work;
    ClassChangeEntry built[ClassChangeClassLimit];
    const u32 n = BuildClassChangeEntries(*shown, built);
    entries.assign(built, built + n);
    // No class on offer leaves one empty row.
    if (entries.empty()) entries.push_back(ClassChangeEntry{});
    const int count = static_cast<int>(entries.size());
    if (listTable != nullptr) {
        listTable->SetItemCount(count);
        int current = 0;
        for (int i = 0; i < count; ++i)
            if (entries[i].classId == shown->classId) current = i;
        listTable->SetCursor(current, true);
    }
    if (listObject != nullptr) listObject->SetVisibleItemCount(1, static_cast<u32>(count));
    PreviewClass(CursorRow() < 0 ? 0 : CursorRow());
    FillRows();
}

void OrganizeClassChange::FillRows() {
    const int rows = listObject != nullptr ? listObject->GetItemCount() : 0;
    for (int row = 0; row < rows && row < static_cast<int>(entries.size()); ++row) {
        const ClassChangeEntry& e = entries[row];
        if (e.classId == 0) continue;
        if (Framework::MenuDrawObject* picture = RowChild(row, PicturePane); picture != nullptr && !picture->IsDummy()) {
            char name[40];
            std::snprintf(name, sizeof name, "com_class00_unit%04d_00", unsigned(e.picture));
            // The picture keeps its centre whatever the width of the new texture.
            const f32 before = picture->GetPaneRect(false).w;
            (void)picture->SetTexture(name);
            const f32 after = picture->GetPaneRect(false).w;
            if (after != before) picture->SetPositionXRaw(picture->GetLocalPosition().x - (after - before) / 2.0f);
            picture->SetBrightness(e.flags != 0 ? 127 : 255);
        }
        if (Framework::MenuDrawObject* icon = RowChild(row, IconPane)) {
            icon->SetItemIcon(e.itemId, true, false, false);
            Show(icon, true);
        }
        if (Framework::MenuDrawObject* frame = RowChild(row, IconFramePane))
            frame->SetBrightness((e.flags & ClassChangeEntry::NoStock) != 0 ? 127 : 255);
        if (row < 8) {
            std::snprintf(stockTexts[row], sizeof stockTexts[row], "%u", unsigned(e.stock));
            Framework::SetDrawObjectText(RowChild(row, StockPane), stockTexts[row]);
        }
    }
}

void OrganizeClassChange::PreviewClass(int row) {
    preview = work;
    if (unit == nullptr || row < 0 || row >= static_cast<int>(entries.size()) || entries[row].classId == 0) return;
    const ClassChangeEntry& e = entries[row];
    ChangeUnitClass(preview, e.classId);
    ValidateEquipment(preview, false);
    ClearUnusableAbilitySlots(preview, e.classId);
    RecalcUnitParam(preview);
    preview.pool0 = preview.templateMarker != 0 ? preview.derived[0] : 0;
    if (mediator != nullptr) mediator->PreviewParam2(unit, &preview);
    const char* help = UNIT::GetEquippedAbilityText(g_battleDataManager, e.classId);
    if (help != nullptr && help[0] != '\0') {
        MenuHelp::SetText(this, 0, help, 255, false);
    } else {
        MenuHelp::Release(this);
    }
    UpdateNamePlate(row);
    nn::diag::LogVerbose(1, "kivo: class change: row %d, class %u (refusal %u, stock %u of item %u)", row,
                         unsigned(e.classId), unsigned(GetClassChangeRefusal(e)), unsigned(e.stock),
                         unsigned(e.itemId));
}

void OrganizeClassChange::Decide(int row) {
    if (inputEnabled == 0 || unit == nullptr) return;
    if (IsUnitClassLocked(*unit)) {
        Framework::PlaySeVolume(SeRefused, 0, 1.0f);
        state = LockedMessage;
        CloseNamePlates();
        if (listTable != nullptr) listTable->flags &= ~(Framework::ListFlag::HandlesInput | 0x2u);
        nn::diag::LogVerbose(0, "kivo: class change: the unit's class is held");
        if (mediator != nullptr) mediator->OnClassChangeEnd(false);
        return;
    }
    const ClassChangeEntry e = row >= 0 && row < static_cast<int>(entries.size()) ? entries[row] : ClassChangeEntry{};
    if (const u16 refusal = GetClassChangeRefusal(e); refusal != 0) {
        (void)ShowMenuTextHelp(refusal, nullptr);
        nn::diag::LogVerbose(0, "kivo: class change: class %u refused with %u", unsigned(e.classId), unsigned(refusal));
        return;
    }
    Framework::PlayMenuSe(SeDecide);
    SetInputEnabled(false);
    state = Confirm;
    confirmChoice = -1;
    confirmSeen = 0;
    OpenConfirmMessage(ConfirmText, nullptr, nullptr, nullptr, nullptr);
}

void OrganizeClassChange::SetInputEnabled(bool on) {
    if (!on) {
        if (inputEnabled == 0) return;
        Framework::PushModalWindow(Framework::g_menuSystem.modal, this);
        SetMenuBlockBit(BlockBit, BlockWord);
    } else {
        if (inputEnabled != 0) return;
        Framework::RemoveModalWindow(Framework::g_menuSystem.modal, this);
        ClearMenuBlockBit(BlockBit, BlockWord);
    }
    // The back button's callback is gated by the same flag.
    inputEnabled = on ? 1 : 0;
}

void OrganizeClassChange::Step() {
    switch (state) {
    case Confirm: {
        if (g_confirmWindows.main == nullptr) break;
        const i32 result = GetConfirmWindowState();
        if (result != ConfirmClosed) confirmSeen = 1;
        if (result == ConfirmAnswered) {
            confirmChoice = GetConfirmWindowCursor();
            CloseConfirmWindow();
        } else if (result != ConfirmClosed || confirmSeen == 0) {
            break;
        }
        nn::diag::LogVerbose(1, "kivo: class change: confirm %d answered %d", int(ConfirmText), int(confirmChoice));
        if (confirmChoice == 0) {
            state = LoadGraphic;
        } else {
            SetInputEnabled(true);
            state = Idle;
        }
        break;
    }
    case LockedMessage:
        if (mediator != nullptr)
            mediator->ShowMessage(static_cast<i32>(GetUnitClassChangeTextId(unit)), UnitDisplayName(*unit).c_str());
        state = LockedWait;
        break;
    case LockedWait:
        if (PollSystemMessageClose(0, 0)) state = LockedEnd;
        break;
    case LockedEnd:
        if (!PollSystemMessageClose(1, 0)) break;
        state = Idle;
        Finish();
        break;
    case LoadGraphic:
        CalcUnitGraphicIdSafe(&preview);
        state = WaitGraphic;
        break;
    case WaitGraphic:
        // The menu sprites draw through the unit's graphic key, resident with the organize screens.
        StartAnimation();
        break;
    case Animating:
        Commit();
        break;
    default:
        break;
    }
}

void OrganizeClassChange::StartAnimation() {
    const u8 kind = unit != nullptr ? ClassRow(unit->classId).U8(ListKindAt) : 0;
    u64 size = 0;
    const u8* block = MenuDataManager::Block(ClassChangeAnimationWord, &size);
    ClassChangeSprites sets;
    const bool found = block != nullptr && ReadClassChangeSprites(block, size, kind, sets);
    frame = 0;
    spriteActive = 0;
    const UnitListEntry* shown = variousInfo != nullptr ? variousInfo->spriteEntry : nullptr;
    sprite = shown != nullptr ? *shown : UnitListEntry{};
    sprite.unit = &preview;
    if (found) {
        sprite.sprite = UnitSpriteAnim{};
        sprite.overlay = UnitSpriteAnim{};
        sprite.sprite.SetData(sets.first, sets.firstSize);
        sprite.overlay.SetData(sets.second, sets.secondSize);
        const u8 motion = kind < 2 ? 1 : 0;
        (void)sprite.sprite.SetMotion(motion, 0, true);
        (void)sprite.overlay.SetMotion(motion, 0, true);
        sprite.sprite.Step(1);
        sprite.overlay.Step(1);
        spriteActive = 1;
        if (spriteObject != nullptr && !spriteObject->IsDummy() && mediator != nullptr) {
            if (const f32* anchor = mediator->GetSpriteAnchor())
                spriteObject->SetPosition(anchor[0], anchor[1]);
        }
        nn::diag::LogVerbose(1, "kivo: class change: the animation of list kind %u plays (motion %u)", unsigned(kind),
                             unsigned(motion));
    } else {
        nn::diag::LogVerbose(0, "kivo: class change: no class-change animation in the menu data; the change "
                                "goes on without it");
    }
    se17 = Framework::PlaySe(SeChange, 0, true, 1.0f);
    state = Animating;
}

void OrganizeClassChange::Commit() {
    if (spriteActive != 0) {
        sprite.sprite.Step(1);
        sprite.overlay.Step(1);
    }
    ++frame;
    const i32 commitFrame = static_cast<i32>(MenuDataManager::Constant(CommitFrameRow));
    const int row = CursorRow();
    if (frame == commitFrame || (commitFrame <= 0 && frame == 1)) {
        const u8 classId = preview.classId;
        CalcUnitGraphicIdSafe(unit);
        const int slot = unit->rosterIndex;
        if (slot >= 0 && slot < static_cast<int>(ArmyRosterSlots) && g_army.roster[slot].inUse) {
            UNIT_PARAM changed = g_army.roster[slot].param;
            ChangeUnitClass(changed, classId);
            SetRosterEntry(g_army.roster[slot], changed, changed.nameId, nullptr);
            // The new class's skills up to the unit's level are learned with it.
            ChangeClassAndLearn(slot, classId);
        } else {
            ChangeUnitClass(*unit, classId);
        }
        const bool keepStock = g_systemSaveData != nullptr && g_systemSaveData->options.bytes[EquipOptionByte] != 0;
        if (!keepStock) {
            ValidateEquipment(*unit, true);
        } else {
            (void)AutoEquipUnit(unit);
        }
        ClearUnusableAbilitySlots(*unit, classId);
        RecalcUnitAndSync(unit);
        RefreshOrganizeTopUnit(unit);
        if ((unit->flags & 0x40) == 0)
            ApplySlotDefinition(GetProgressRecord().entries[classId], classId, GetUnitId(*unit), false);
        if (row >= 0 && row < static_cast<int>(entries.size()) && entries[row].stock != 0)
            SetItemCount(g_army, entries[row].itemId, entries[row].stock - 1);
        UseClassChangeRows();
        if (variousInfo != nullptr) variousInfo->PlayUnitMotion(ChangeMotion);
        nn::diag::LogVerbose(1, "kivo: class change: \"%s\" is now class %u (\"%s\") at level %u; item %u: %u left",
                             UnitDisplayName(*unit).c_str(), unsigned(unit->classId), GetUnitClassName(unit),
                             unsigned(unit->level), unsigned(entries[row >= 0 ? row : 0].itemId),
                             unsigned(ClassItemStock(entries[row >= 0 ? row : 0].itemId)));
    }
    if (variousInfo != nullptr && variousInfo->GetUnitMotionEvent() != 0) {
        sonk::StopById(&se17, 0);
        Framework::PlaySe(SeMotionEvent, 0, true, 1.0f);
        nn::diag::LogVerbose(1, "kivo: class change: the unit's motion marks its change (sound %d)", SeMotionEvent);
    }
    if (spriteActive != 0 && (sprite.sprite.flags & UnitSpriteAnim::FlagEnded) != 0) spriteActive = 0;
    const bool past = frame > (commitFrame > 0 ? commitFrame : 1);
    if (past && (variousInfo == nullptr || variousInfo->IsUnitMotionDone())) {
        if (variousInfo != nullptr) variousInfo->PlayUnitMotion(ArmyListMotion);
        spriteActive = 0;
        if (classChanged != nullptr) classChanged(unit);
        if (mediator != nullptr) mediator->SetUnit(unit);
        state = Idle;
        SetUnit(unit);
        SetInputEnabled(true);
        nn::diag::LogVerbose(1, "kivo: class change: the animation ends after %d frames", int(frame));
    }
}

void OrganizeClassChange::UpdateNamePlate(int row) {
    if (row < 0 || row >= static_cast<int>(entries.size()) || entries[row].classId == 0) return;
    const char* name = GetUnitClassName(&preview);
    if (namePlates.Show(listTable, row, name, true, nullptr, nullptr) < 0) return;
    nn::diag::LogVerbose(1, "kivo: class change: plate names row %d \"%s\"", row, name);
}

void OrganizeClassChange::CloseNamePlates() {
    namePlates.Close();
}

void OrganizeClassChange::Cancel() {
    if (unit != nullptr && listTable != nullptr) {
        for (int i = 0; i < static_cast<int>(entries.size()); ++i)
            if (entries[i].classId == unit->classId) listTable->SetCursor(i, true);
        PreviewClass(CursorRow());
    }
    Finish();
}

void OrganizeClassChange::Finish() {
    if (opened != 1) return;
    CloseNamePlates();
    opened = 0;
    state = Idle;
    HideDialogWindow(this);
    nn::diag::LogVerbose(1, "kivo: class change: the window ends");
    if (mediator != nullptr && unit != nullptr) mediator->SetUnit(unit);
    if (mediator != nullptr) {
        mediator->OnClassChangeEnd(false);
        mediator->OnClassChangeEnd(true);
    }
}

bool OrganizeClassChange::HitTestArea(f32 x, f32 y) const {
    return opened == 1 && DialogAreaHit(touchArea, x, y);
}

void OrganizeClassChange::TakeInput() {
    TakeDialogListInput(this, listTable);
}

} // namespace Kivo::Application
