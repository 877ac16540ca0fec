#pragma once
// The employ screen's windows: the class select grid (five classes by male and female) with its
// background and its class name plates, the class status window (the candidate under the class
// list's cursor, with its hit and magic points, its alignment and element, its level, its group
// and its eight attributes), and the alignment and element select lists.
#include <functional>

#include "common/Types.h"
#include "kivo/application/army/UnitListEntry.h"
#include "kivo/application/shop/EmploySequence.h"
#include "kivo/framework/MenuWindow.h"

namespace Kivo::Framework {
struct MenuInputState;
class MenuListDrawObject;
} // namespace Kivo::Framework

namespace Kivo::Application {

class MenuNameWindow;
class ShopMenu;

// The class select window: the ten candidates in a grid of five classes (columns) by male and
// female (rows), each cell with its class icon and the army's units of that class and gender.
class ShopEmployClassSelectWindow : public Framework::MenuWindowWrap {
public:
    static constexpr u32 ListPane = 0x7E44169Au, ItemButtonPane = 0x5470607Cu, CursorPane = 0x288F0DF1u,
                         BackButtonPane = 0x236B4677u, PlateOffsetPane = 0x80E70ADCu, IconPane = 0x1E839F7Fu,
                         CountPane = 0x5AABE84Eu;
    static constexpr i32 ShopLayout = 8, Entry = 7;
    static constexpr u8 Priority = 78, PlatePriority = 77;
    static constexpr i32 Columns = 5, Rows = 2;
    // The grid fades in and out (transition word 0x8000) over the shop window's own fade time:
    // the word gives no time, and the layout has no open animation to take one from.
    static constexpr u16 FadeMs = 200;
    enum Result : i32 { None = 0, Decided = 1, Cancelled = 2 };

    ~ShopEmployClassSelectWindow() override;
    u64 Procedure(const Framework::WindowMsg& msg) override;
    // New candidates from the shop's random state and the grid filled for them.
    void RebuildClassList();
    void SetEmployClassList();
    // The open start's and the close start's work; each once per opening.
    void Show();
    void Close();
    void MoveCursor(i32 to);
    // 2 cursor moved, 3 decided, 4 cancel.
    void ListEvent(u32 event);
    void TakeInput(const Framework::MenuInputState& in);
    i32 HighestAttribute() const { return highestAttribute; }

    EmployCandidate candidates[EmployCandidates] = {};
    i32 highestAttribute = 0;
    i32 cursor = 0;
    i32 result = None;
    // Told the cell under the cursor when it moves and when the window opens.
    std::function<void(i32)> onCursor;
    MenuNameWindow* plates[2] = {};
    u8 frontPlate = 0;
    i16 plateOffset[2] = {};
    u8 open = 0;
    u8 closed = 0;

private:
    void PlaceCursor();
    void ShowPlate();
    Framework::MenuDrawObject* Cell(i32 index, u32 hash);
    Framework::MenuListDrawObject* list_ = nullptr;
};

// The grid's backdrop; it answers no message.
class ShopEmployClassSelectBGWindow : public Framework::MenuWindowWrap {
public:
    static constexpr i32 ShopLayout = 8, Entry = 14;
    static constexpr u8 Priority = 79;
    u64 Procedure(const Framework::WindowMsg& msg) override;
};

// The alignment (three rows) and the element (six rows) select lists.
class ShopEmployChoiceSelectWindow : public Framework::MenuWindowWrap {
public:
    static constexpr i32 ShopLayout = 8;
    static constexpr u8 Priority = 78;
    // The row's icon and text and the list's cursor in the sample's layout.
    static constexpr u32 RowIconSerial = 8062, RowTextSerial = 8063, CursorSerial = 8064;
    enum Result : i32 { None = 0, Decided = 1, Cancelled = 2 };

    ShopEmployChoiceSelectWindow(i32 entry, u32 listPane, u32 itemButton, u32 backButton, i32 firstRow, u16 rows,
                                 const char* name);
    u64 Procedure(const Framework::WindowMsg& msg) override;
    // The cursor on entry value - 1.
    void SetCursor(i32 value);
    void Show();
    void Close();
    void MoveCursor(i32 to);
    void ListEvent(u32 event);
    void TakeInput(const Framework::MenuInputState& in);

    const i32 entry;
    const u32 listPane, itemButton, backButton;
    const i32 firstRow;
    const u16 rows;
    const char* const name;
    i32 cursor = 0;
    i32 result = None;
    u8 open = 0;
    // The preview: the 1-based value under the cursor.
    std::function<void(i32)> onCursor;

private:
    void PlaceCursor();
    void ShowHelp();
    Framework::MenuListDrawObject* list_ = nullptr;
};

class ShopEmployAlignSelectWindow : public ShopEmployChoiceSelectWindow {
public:
    ShopEmployAlignSelectWindow()
        : ShopEmployChoiceSelectWindow(5, 0xE996CF12u, 0x138D092Du, 0x20EF9219u, 401, 3, "alignment") {}
};

class ShopEmployElementSelectWindow : public ShopEmployChoiceSelectWindow {
public:
    ShopEmployElementSelectWindow()
        : ShopEmployChoiceSelectWindow(6, 0x531DA465u, 0x6D3C7590u, 0x22A92C40u, 404, 6, "element") {}
};

class ShopEmployClassStatusWindow : public Framework::MenuWindowWrap {
public:
    static constexpr u32 HpLabelPane = 0x7A08E256u, MpLabelPane = 0x4523801Eu;
    // Each gauge: its bar, the current and the maximum value, its frame.
    static constexpr u32 HpGauge[4] = {0xC531E0E5u, 0x3A6C61ABu, 0x4D6B513Du, 0x2B3F81C9u};
    static constexpr u32 MpGauge[4] = {0xB55B146Au, 0xA3653011u, 0x4A069524u, 0x5B557546u};
    static constexpr u32 AlignmentPane = 0xFA278B0Fu, AlignmentFramePane = 0x0E02A290u;
    static constexpr u32 ElementPane = 0x90663733u, ElementFramePane = 0xE76107A5u;
    static constexpr u32 AttributeListPane = 0xF7078267u, AttributeValuePane = 0xF7E03A4Au;
    static constexpr u32 UnitPicturePane = 0x6313D317u, UnitModelPane = 0xE3DB0263u;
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
    // The shown candidate's graphic let go.
    void ReleasePicture();
    // The unit model pane back to its layout's state, and the place of its "RenderState" entry
    // among the pane's animations (-1 without one).
    void ResetModelRenderState();
    // The model pane takes its "RenderState" entry again for a new candidate.
    void ApplyModelRenderState();
    // The alignment (element) part shows while its list is up, with the candidate's value.
    void SetAlignmentMode(bool on);
    void SetElementMode(bool on);

    UNIT_PARAM candidate{};
    STORED_NAME name{};
    i32 highestAttribute = 0;
    bool hasCandidate = false;
    u8 lastGender = 255;
    u8 alignmentMode = 0, elementMode = 0;
    // The candidate walking in the unit picture pane; its graphic is held while it is shown.
    UnitListEntry picture{};
    UNIT_PARAM held{};
    bool holding = false;
    i32 renderStateMaterial = -1;

private:
    void SetGauge(const u32 (&panes)[4], i32 value, i32 max);
    Framework::MenuDrawObject* Serial(u32 serial);
};

} // namespace Kivo::Application
