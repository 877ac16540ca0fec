#pragma once
// The equipment selection dialog of the unit detail screen: the least of it that the slot
// placement needs (its frame, the item information placement and its list table).
#include "common/Types.h"
#include "kivo/framework/MenuWindow.h"

namespace Kivo::Framework {
class MenuDrawObject;
class MenuListTable;
} // namespace Kivo::Framework

namespace Kivo::Application {

class OrganizeEquipSelectDialog : public Framework::MenuWindowWrap {
public:
    static constexpr u32 FrameHash = 0xE47FE16Du;
    static constexpr u32 SlotAnchorHash = 0x53B9BE43u;

    static OrganizeEquipSelectDialog* Create();
    u64 Procedure(const Framework::WindowMsg& msg) override;
    // After the layout load: the frame by its pane hash, the list table given by the owner.
    void BindLayout(Framework::MenuListTable* table);

    // Before a slot is stored: slot kind 0 puts the frame back at its own place, kinds 1-4 at
    // the slot anchor (item information placement 5 or 6); other kinds anchor at hash 0 and keep
    // the placement. The list's cursor follows the frame.
    void ApplySlotLayout(int slotKind);

    Framework::MenuDrawObject* frame = nullptr;
    Framework::MenuListTable* listTable = nullptr;
    // The third argument the dialog gives the item information window when it shows an item.
    u8 itemInfoPlacement = 1;
};

} // namespace Kivo::Application
