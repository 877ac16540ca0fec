#include "kivo/application/menu/OrganizeEquipSelectDialog.h"

#include "kivo/framework/MenuDrawObject.h"
#include "kivo/framework/MenuListTable.h"

namespace Kivo::Application {

OrganizeEquipSelectDialog* OrganizeEquipSelectDialog::Create() {
    return Framework::NewMenuWindow<OrganizeEquipSelectDialog>();
}

u64 OrganizeEquipSelectDialog::Procedure(const Framework::WindowMsg& msg) {
    return DefaultProcedure(this, msg);
}

void OrganizeEquipSelectDialog::BindLayout(Framework::MenuListTable* table) {
    frame = FindDrawObject(FrameHash);
    listTable = table;
}

void OrganizeEquipSelectDialog::ApplySlotLayout(int slotKind) {
    u32 anchorHash = 0;
    // Taken unsigned, so a negative kind is "any other".
    const u32 kind = static_cast<u32>(slotKind);
    if (kind == 0) {
        anchorHash = FrameHash;
        itemInfoPlacement = 5;
    } else if (kind <= 4) {
        anchorHash = SlotAnchorHash;
        itemInfoPlacement = 6;
    }
    const Framework::MenuDrawObject* anchor = FindDrawObject(anchorHash);
    const i32 ax = anchor->GetPositionX(), ay = anchor->GetPositionY();
    if (frame != nullptr) {
        frame->SetPositionXRaw(static_cast<f32>(ax));
        frame->SetPositionYRaw(static_cast<f32>(ay));
    }
    if (listTable != nullptr) {
        listTable->cursorOffsetX = static_cast<i16>(ax);
        listTable->cursorOffsetY = static_cast<i16>(ay);
    }
}

} // namespace Kivo::Application
