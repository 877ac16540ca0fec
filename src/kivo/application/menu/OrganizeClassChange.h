#pragma once
// The class-change window of the unit detail screen: the classes the unit may change to, each
// with the stock of its class item, the unit as the selected class would leave it, a message
// for a class that cannot be taken, a confirm, a short animation of the unit and then the
// change itself, one class item used. The window talks to the screen only through the mediator.
#include <vector>

#include "common/Types.h"
#include "kivo/application/army/UnitListEntry.h"
#include "kivo/application/menu/MenuDataManager.h"
#include "kivo/application/menu/OrganizeDialogPlates.h"
#include "kivo/application/unit/UNIT_PARAM.h"
#include "kivo/framework/MenuWindow.h"

namespace Kivo::Framework {
class MenuDrawObject;
class MenuListDrawObject;
class MenuListTable;
} // namespace Kivo::Framework

namespace Kivo::Application {

class IOrganizeUnitDetailMenuMediator;
class MenuNameWindow;
class OrganizeStatusVariousInfo;

inline constexpr u32 ClassChangeClassLimit = 79;

struct ClassChangeEntry {
    enum : u8 { NoStock = 0x1, Current = 0x2, UnitMarked = 0x4, UnitDown = 0x8 };
    u8 classId = 0; // 0: the empty row
    u16 stock = 0;
    u16 itemId = 0;
    u8 picture = 0;
    u8 flags = 0;
};

// The picture a class shows for the unit in the class-change list, -1 when the class is not
// offered to it (its list kind, the unit-type mask, the availability word of the class record).
i32 GetClassChangePictureId(const UNIT_PARAM& unit, u32 classId);
// The offered classes 1-79 with their item, stock and flags, sorted by the class rows' list
// order; answers the count.
u32 BuildClassChangeEntries(const UNIT_PARAM& unit, ClassChangeEntry out[ClassChangeClassLimit]);
// The menu text that refuses a row (5079 the empty row, then 5074, 5029, 5056, 5012); 0 when
// the class may be taken.
u16 GetClassChangeRefusal(const ClassChangeEntry& entry);
// The unit's class-change block (bit 0x20 of its second flag word).
bool IsUnitClassLocked(const UNIT_PARAM& unit);
// The army's stock of an id as the class list counts it: a count below 2000, 0 or 1 for
// 2000-3999, 0 above.
u16 ClassItemStock(u16 id);

// The unit's class and what follows from it: equipment the class cannot wear comes off
// (returned to the stock with `toStock`), set skills the class cannot use are cleared.
void ChangeUnitClass(UNIT_PARAM& unit, u8 classId);
void ValidateEquipment(UNIT_PARAM& unit, bool toStock);
void ClearUnusableAbilitySlots(UNIT_PARAM& unit, u32 classId);

// The class-change animation block of the menu data: u32 offsets at +8, +12 and +16 locate the
// sprite sets, each running to the next set or the block's end. The first set is the +8 one,
// the second the +16 one for classes of list kind below 2, else the +12 one. False (both null)
// when the block is absent or an offset falls outside it.
struct ClassChangeSprites {
    const u8* first = nullptr;
    u64 firstSize = 0;
    const u8* second = nullptr;
    u64 secondSize = 0;
};
bool ReadClassChangeSprites(const u8* block, u64 size, u8 listKind, ClassChangeSprites& out);
inline constexpr u32 ClassChangeAnimationWord = MenuClassChangeAnimationWord;

// The organize top after a class change: the unit's entry in its list takes the new graphic and
// restarts its sprite; its class list is built again from the class records.
void RefreshOrganizeTopUnit(UNIT_PARAM* unit);
void UseClassChangeRows();

class OrganizeClassChange : public Framework::MenuWindowWrap {
public:
    static constexpr int LayoutPart = 14;
    static constexpr u8 Priority = 83;
    static constexpr u32 ListPane = 0x05236F26u, PicturePane = 0x75499BA9u, IconPane = 0xC18AA112u,
                         IconFramePane = 0x5FEE34B1u, StockPane = 0x7D9108FAu, CursorPane = 0x12E228C8u,
                         BackButtonPane = 0x574546DBu, TouchAreaPane = 0xB7A37779u, PlateOffsetXPane = 0x9C2A3E9Cu,
                         PlateOffsetYPane = 0x0BF8E714u, ItemButtonPane = 0xF3BF581Eu,
                         CursorOriginPane = 0x2963F8FCu;
    // The group the class-change sprite is drawn over, placed at the panel's sprite anchor.
    static constexpr u32 SpritePane = 0xA87384D3u;
    enum State : u8 {
        Idle = 0,
        Confirm = 1,
        LockedMessage = 2,
        LockedWait = 3,
        LockedEnd = 4,
        LoadGraphic = 5,
        WaitGraphic = 6,
        Animating = 7,
    };

    u64 Procedure(const Framework::WindowMsg& msg) override;
    void Open(UNIT_PARAM* shown);
    void SetUnit(UNIT_PARAM* shown);
    bool HitTestArea(f32 x, f32 y) const;
    void PreviewClass(int row);
    void Decide(int row);
    void Cancel();
    void Finish();
    void SetInputEnabled(bool on);
    int CursorRow() const;

    Framework::MenuListDrawObject* listObject = nullptr;
    Framework::MenuListTable* listTable = nullptr;
    Framework::MenuDrawObject* cursorObject = nullptr;
    Framework::MenuDrawObject* backButton = nullptr;
    Framework::MenuDrawObject* touchArea = nullptr;
    Framework::MenuDrawObject* spriteObject = nullptr;
    std::vector<ClassChangeEntry> entries;
    UNIT_PARAM* unit = nullptr;
    UNIT_PARAM work{};
    UNIT_PARAM preview{};
    // The sprite of the animation: the unit's list entry with the class-change sets.
    UnitListEntry sprite{};
    u8 spriteActive = 0;
    i16 frame = 0;
    i32 se17 = -1;
    u8 inputEnabled = 1;
    u8 opened = 0; // 0 closed, 1 opened by the screen
    u8 state = Idle;
    i32 confirmChoice = -1;
    u8 confirmSeen = 0;
    IOrganizeUnitDetailMenuMediator* mediator = nullptr;
    OrganizeStatusVariousInfo* variousInfo = nullptr;
    void (*classChanged)(UNIT_PARAM* unit) = nullptr;
    DialogNamePlates namePlates;
    char stockTexts[8][8] = {};

private:
    void OnCreate();
    void Step();
    void StartAnimation();
    void Commit();
    void FillRows();
    void UpdateNamePlate(int row);
    void CloseNamePlates();
    void TakeInput();
    Framework::MenuDrawObject* RowChild(int row, u32 hash) const;
};

} // namespace Kivo::Application
