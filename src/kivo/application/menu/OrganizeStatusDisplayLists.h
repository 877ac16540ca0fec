#pragma once
// The three status lists of the unit detail screen that only show what a unit carries: its buff
// cards, the skills that come with its arms and its conditions. Decide and the context-menu press
// do nothing in them; a row tells about itself through its name plate and the help line.
#include "common/Types.h"
#include "kivo/application/battle/ActionRecords.h"
#include "kivo/application/data/BATTLE_DATA_MANAGER.h"
#include "kivo/application/menu/OrganizeStatusList.h"

namespace Kivo::Application {

struct UnitListEntry;
struct UNIT_RING;

inline constexpr int BuffCardCapacity = 4;

// The card ids of a ring from its head up to its tail in ring order, head and tail taken mod 5
// (equal: none), so at most four; the count.
int ReadCardRing(const UNIT_RING& ring, i16 out[BuffCardCapacity]);

// The card's cell in the card atlas: (id + 2) mod 256, eight cells to a line.
struct CardAtlasCell {
    u32 column = 0, line = 0;
};
CardAtlasCell GetCardAtlasCell(i32 card);

// What a unit's arms give: up to 13 rows of an ability id or an arms-skill id, then the count.
struct ArmsSkillRow {
    u16 abilityId = 0;
    u8 armsSkillId = 0;
    u8 spare = 0;
};
inline constexpr int ArmsSkillCapacity = 13;
struct ArmsSkillRecord {
    ArmsSkillRow rows[ArmsSkillCapacity] = {};
    i32 count = 0;
};
// The weapon category abilities of the two hands: the main hand's, then the off hand's when it
// holds a weapon of another category (a shield gives none).
ArmsSkillRecord BuildArmsSkillRecord(const UNIT_PARAM& unit);

namespace ConditionCode {
inline constexpr u32 Special = 250;    // the special condition of the unit's flag byte
inline constexpr u32 FirstTrait = 251; // 251-254: the unit's four trait bytes
} // namespace ConditionCode
inline constexpr int ConditionCapacity = 94;

// The unit's conditions in display order: the special condition, the statuses the status table
// does not hide (status 1 also for a unit whose state byte is 0) by their display order, then one
// code per trait byte set. `traits` gets the unit's trait bytes when any is set (else zeros). The
// count, 0 for none.
int CollectConditionCodes(const UNIT_PARAM& unit, u32 out[ConditionCapacity], u8 traits[4]);
// The name and the description of a condition code; two nulls for a code outside the three kinds.
GameTextPair GetConditionTexts(u32 code, const u8 traits[4]);
// The icon number of a code: the status's small icon, 86 for the special condition, 87 for a trait.
i32 GetConditionIconNumber(u32 code);

// What the three lists share: their panes bound on the create message, no cursor entry, and a
// focus jump only into a list with rows.
class OrganizeStatusDisplayList : public OrganizeStatusListBase {
public:
    struct Panes {
        int part;
        u32 list, listButton, itemButton, highlight;
    };

    i32 GetCursorEntry() const override { return 0; }
    bool CanFocusJump() const override { return HasEntries(); }
    virtual bool HasEntries() const = 0;
    bool IsValidIndex(int row) const override;

protected:
    // The layout part, the list and its offset from the origin pane, the highlight frame; false
    // (the list then shows nothing) without a list pane.
    bool BindDisplayPanes(const Panes& panes, u32 originHash);
    Framework::MenuDrawObject* RowChild(int row, u32 hash) const;
    // The help line shows `text` for this list; without one the list lets the help go.
    void ShowHelp(const char* text);
    // The rows shown: the list pane's first `count` items.
    void ShowRows(int count);
    int layoutRows = 0;
};

class OrganizeStatusBuffCardList final : public OrganizeStatusDisplayList {
public:
    static constexpr u32 CardImagePane = 0x48CAAE61u;
    static constexpr int CardTexture = 26;

    u64 Procedure(const Framework::WindowMsg& msg) override;
    bool HasEntries() const override;
    const char* GetNamePlateText() const override;
    void UpdateHelpText() override;
    void SetUnit(UNIT_PARAM*) override {}
    void Refresh() override { SetCards(entry); }

    void SetCards(UnitListEntry* shown);
    // Row `row`'s picture: its image takes the cell of its card in the card atlas. 0 without a
    // unit, else 1.
    int DrawRow(int row);

    Framework::MenuListDrawObject* cardList = nullptr;
    i16 cards[BuffCardCapacity] = {NoCard, NoCard, NoCard, NoCard};
    u8 cardCount = 0;
    UnitListEntry* entry = nullptr;
};

class OrganizeStatusArmsSkillList final : public OrganizeStatusDisplayList {
public:
    // The scroll record of the list: the table it scrolls, its columns, its position.
    struct ScrollRecord {
        Framework::MenuListTable* table = nullptr;
        i16 columns = 0;
        f32 position = 0;
        u32 index = 255;
    };

    OrganizeStatusArmsSkillList();
    u64 Procedure(const Framework::WindowMsg& msg) override;
    bool HasEntries() const override { return record.count > 0; }
    const char* GetNamePlateText() const override;
    void UpdateHelpText() override;
    void SetUnit(UNIT_PARAM* shown) override { Refresh(shown); }
    using OrganizeStatusListBase::Refresh;
    // The rows again for `shown` (its arms' skills); in pad mode, while the list has the focus,
    // the cursor stays on a row.
    void Refresh(UNIT_PARAM* shown);
    // The cursor row's entry; null without rows or a cursor.
    const ArmsSkillRow* CursorEntry() const;

    ScrollRecord scroll;
    Framework::MenuDrawObject* skillFrame = nullptr;
    ArmsSkillRecord record;
};

class OrganizeStatusCondition final : public OrganizeStatusDisplayList {
public:
    static constexpr u32 IconPane = 0xFD6D81D8u;
    static constexpr u32 AnchorPane = 0x31F8FF1Cu;
    static constexpr i32 EmptyText = 4006;

    u64 Procedure(const Framework::WindowMsg& msg) override;
    bool HasEntries() const override { return empty == 0; }
    const char* GetNamePlateText() const override;
    void UpdateHelpText() override;
    bool IsHighlightFrameHidden() const override { return empty != 0; }
    void OnItemSelect(int row) override;
    void SetUnit(UNIT_PARAM* shown) override;
    // The item count and each row's icon (none on the empty row).
    void RebuildRows();

    u32 codes[ConditionCapacity] = {};
    u32 codeCount = 0;
    u8 traits[4] = {};
    u8 empty = 1;
};

// Makes the three lists for the screen: buff cards (panel 7), arms skills (8), conditions (6).
OrganizeStatusBuffCardList* CreateBuffCardList(IOrganizeUnitDetailMenuMediator* mediator, IFocusJumpMediator* jumps);
OrganizeStatusArmsSkillList* CreateArmsSkillList(IOrganizeUnitDetailMenuMediator* mediator, IFocusJumpMediator* jumps);
OrganizeStatusCondition* CreateConditionList(IOrganizeUnitDetailMenuMediator* mediator, IFocusJumpMediator* jumps);

} // namespace Kivo::Application
