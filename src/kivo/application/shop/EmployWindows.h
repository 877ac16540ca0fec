#pragma once
// The employ screen's class status window: the candidate under the class list's cursor, with
// its hit and magic points, its alignment and element (the choice windows' cursors preview
// them), its level, its group and its eight attributes.
#include "common/Types.h"
#include "kivo/application/shop/EmploySequence.h"
#include "kivo/framework/MenuWindow.h"

namespace Kivo::Application {

class ShopEmployClassStatusWindow : public Framework::MenuWindowWrap {
public:
    static constexpr u32 HpLabelPane = 0x7A08E256u, MpLabelPane = 0x4523801Eu;
    // Each gauge: its bar, the current and the maximum value, its frame.
    static constexpr u32 HpGauge[4] = {0xC531E0E5u, 0x3A6C61ABu, 0x4D6B513Du, 0x2B3F81C9u};
    static constexpr u32 MpGauge[4] = {0xB55B146Au, 0xA3653011u, 0x4A069524u, 0x5B557546u};
    static constexpr u32 AlignmentPane = 0xFA278B0Fu, AlignmentFramePane = 0x0E02A290u;
    static constexpr u32 ElementPane = 0x90663733u, ElementFramePane = 0xE76107A5u;
    static constexpr u32 AttributeListPane = 0xF7078267u, AttributeValuePane = 0xF7E03A4Au;
    // The panes the sample's layout gives the name, class, level, group, trait, equipment sum
    // and the alignment's and element's names (the game's names for them are not known here).
    static constexpr u32 NameSerial = 8041, ClassSerial = 8042, LevelSerial = 8043, GroupSerial = 8044,
                         TraitSerial = 8045, EquipSumSerial = 8046, AlignmentNameSerial = 8047,
                         ElementNameSerial = 8048;
    static constexpr i32 ShopLayout = 8, Entry = 4;

    u64 Procedure(const Framework::WindowMsg& msg) override;
    void SetEmployCandidate(const UNIT_PARAM& param, const STORED_NAME& name, i32 highest);
    void ShowEmployAlignment(bool shown);
    void ShowEmployElement(bool shown);
    void SetEmployAlignPart(i32 value);
    void SetEmployElementIcon(i32 value);

    UNIT_PARAM candidate{};
    STORED_NAME name{};
    i32 highestAttribute = 0;
    bool hasCandidate = false;
    u8 lastGender = 255;

private:
    void SetGauge(const u32 (&panes)[4], i32 value, i32 max);
    Framework::MenuDrawObject* Serial(u32 serial);
};

} // namespace Kivo::Application
