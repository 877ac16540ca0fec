#pragma once
// The item information window beside the organize lists (and in the shop): a page selector, the
// information text of what the list's cursor names, and the army's class list. One resident
// window; it takes input only between its open and its close.
#include <cstddef>
#include <functional>

#include "common/Types.h"
#include "kivo/framework/MenuWindow.h"

namespace Kivo::Framework {
class MenuDrawObject;
class MenuListDrawObject;
class MenuListTable;
} // namespace Kivo::Framework

namespace Kivo::Application {

constexpr int ItemInfoClassCapacity = 79;
constexpr int ArmyRosterSlotsForInfo = 105;
constexpr unsigned ItemRecordBytes = 152;
struct UNIT_PARAM;

struct ItemInfoClassEntry {
    u8 stateA = 0;
    u8 stateB = 0;
    i16 classId = 0;
    u8 order = 0;
    u8 selectable = 0;
};

// The classes 1-79 the progress record lists, each with its look bytes, its order byte (168 of
// the class row) and whether it may be chosen; sorted by order. With a negative `selected` the
// first entry whose class row starts with 2 becomes selected. Answers the count.
u16 BuildItemInfoClassEntries(ItemInfoClassEntry out[ItemInfoClassCapacity], i8* selected);

struct ItemInfoLayout {
    const char* name;
    int index;
    u8 priority;
};
// Mode 0 the organize screens' layout, any other the shop's.
ItemInfoLayout GetItemInfoLayout(i32 mode);

// Page types: 0 an item's main page, 1 details, 2 modifiers, 3 and 4 the classes (first rows,
// the rest), 5 the holders (one page per started group), 6 the materials.
constexpr int ItemInfoMaxPages = 24;
struct ItemInfoPages {
    i8 types[ItemInfoMaxPages] = {};
    int count = 0;
    int firstUnitPage = -1;
};
// The pages an entry of `kind` shows in layout `variant`: the class continuation only when the
// classes overflow their list, and a holders page for each started group of `holdersPerPage`.
ItemInfoPages BuildItemInfoPages(int kind, int variant, int classCount, int classCapacity, int holders,
                                 int holdersPerPage);

// The range figure: each number is -1 while hidden.
struct ItemInfoRange {
    i16 main = -1;
    i16 inner = -1;
    i16 height = -1;
    bool dash = false;
    bool noRange = false;
    bool fourthFrame = true;
};
ItemInfoRange ComputeItemInfoRange(int shape, int reach, int inner, int height);

// One of the up to three bonus rows: type 0 attack type, 1 element, 2 race; a kind below 0 is
// none. A row is lit when it has a value or a kind.
struct ItemInfoBonusRow {
    i16 value = 0;
    i16 kind = -1;
    i8 type = -1;
    bool mark = false; // at the upgrade limit
    bool lit() const { return value != 0 || kind >= 0; }
};
// The item record's attack type, element and race bonus rows.
void ReadItemInfoBonusRows(const u8* record, ItemInfoBonusRow out[3]);

// A value row of the main page: the value, the value it is compared with and its mark.
struct ItemInfoStatRow {
    i16 value = 0;
    i16 compared = 0;
    bool mark = false;
};
// How a value row draws: 0 shows the placeholder alone; another value shows its absolute value
// in colour row 4 when marked, in colour row 3 below its compared value, else in its own colour
// (colour row 0 here).
struct ItemInfoNumberLook {
    bool number = false;
    i32 shown = 0;
    u8 colourRow = 0;
};
ItemInfoNumberLook GetItemInfoStatLook(const ItemInfoStatRow& row);

// The upgrade limit of a record byte for an upgraded item: its base item's value plus the limit
// of its upgrade row; -1 answers no limit (no marks).
using ItemInfoLimit = i32 (*)(u16 baseId, u32 recordByte);
// The limit of the army's upgrade rows (the shop's upgrade rule).
i32 ArmyItemInfoLimit(u16 baseId, u32 recordByte);
// The base item of an upgraded id (3000-3999) in the army's table, 0 for the rest.
u16 GetItemInfoBaseItem(u16 id);

// The main page's rows of an item record: the three bonus rows, the bonuses to parameters 2-9
// (bytes 29-36) and the five values (bytes 25, 26, 27, 28, 37; rows 0 and 1 compared with
// themselves), byte 38's row and the cost (byte 24). Bonus rows are marked at their limit when the
// record is of category 1-20 and `base` is not 0.
struct ItemInfoMainRows {
    ItemInfoBonusRow bonus[3];
    ItemInfoStatRow first[8];
    ItemInfoStatRow second[5];
    ItemInfoStatRow extra;
    u8 cost = 0;
};
ItemInfoMainRows BuildItemInfoMainRows(const u8* record, u16 base, ItemInfoLimit limit);
// What a shown unit makes of the main page's values: the first group takes the unit's bonuses of
// the item (`unitBonus`, bytes 27-37 at +0-10 as the equipment rules give them at the unit's own
// and effective levels); an item above the chapter's item level (`view`, its bytes 25-37 and
// capped flags at +2-10, null otherwise) gives both groups the view's values: the first group and
// row 4 marked where the view capped them, rows 0 and 1 marked when the record has the byte, rows
// 2 and 3 never.
void ApplyItemInfoUnitValues(ItemInfoMainRows& rows, const u8* record, const i8* unitBonus, const u8* viewBytes,
                             const u8* viewCapped);

// A modifier cell of the modifier page (race bytes 48-56, element 59-66, attack type 41-43):
// its icon at alpha 255, or 63 without a value; a value shows in the number (the marked number
// when marked) with the negative marker below 0; no value shows the placeholder.
struct ItemInfoModifierLook {
    u8 iconAlpha = 63;
    bool number = false;
    bool markedNumber = false;
    bool negative = false;
    bool placeholder = true;
    i32 shown = 0;
};
ItemInfoModifierLook GetItemInfoModifierLook(i16 value, bool mark);
// The modifier groups' cells of a record with their marks (race 9, element 8, attack type 3).
struct ItemInfoModifierCell {
    i16 value = 0;
    bool mark = false;
};
struct ItemInfoModifiers {
    ItemInfoModifierCell race[9];
    ItemInfoModifierCell element[8];
    ItemInfoModifierCell attack[3];
};
ItemInfoModifiers BuildItemInfoModifiers(const u8* record, u16 base, ItemInfoLimit limit);

// The name and the text the information shows for an entry ("" where the tables have none).
struct ItemInfoEntryText {
    const char* name = "";
    const char* text = "";
};
ItemInfoEntryText GetItemInfoEntryText(int kind, int id);

// The figures of the action behind a spell (kind 5: an ability id names its action) or a
// finishing move (kind 6: the action itself): cost, the label value with its number (shown only
// when the value is not 0), the four range figures, element + 1, and
// for a spell the copies the army owns of the first ability that teaches it, for a finishing
// move its own number. `valid` is false for other kinds and for an id without an action.
struct ItemInfoActionFigures {
    bool valid = false;
    u16 action = 0;
    u8 cost = 0;
    u8 labelValue = 0;
    u16 labelNumber = 0;
    u8 range[4] = {};
    u8 element = 0;
    u32 teachingStock = 0;
    u16 number = 0;
    // Kind 5: the army members whose spell slots hold an ability naming the action.
    u32 carriers = 0;
    // Kind 6: the skill row the finishing move belongs to (0 none).
    u16 skill = 0;
};
// Kind 4 takes the figures of the skill's action (skill row u16 at 4); a skill without one is
// valid with empty figures.
ItemInfoActionFigures GetItemInfoActionFigures(int kind, int id);

// The skill panel's figures for a unit's skill at `level` with `experience` points: the gauge is
// experience / requirement x 100 (at least 1 with any experience), the whole part experience /
// 100 and the tenths the rest's tens rounded up (at most 9); a level at `cap` fills the gauge and
// clears the tenths. `full` says the numbers are hidden.
struct ItemInfoSkillGauge {
    u8 gauge = 0;
    u32 whole = 0;
    u8 tenths = 0;
    bool full = false;
};
ItemInfoSkillGauge GetItemInfoSkillGauge(i32 level, i32 experience, i32 cap, i32 requirement);

// Whether class row `classRow` may wear an item with the 64-bit class mask `mask`.
bool ItemInfoClassWears(u64 mask, u16 classRow96);
// Whether a class may learn a skill: a unit whose character carries a restriction takes only the
// skills of that restriction (or of none); then the skill row's byte for the class's skill
// column decides (neither 0 nor 255).
bool CanClassLearnSkill(u16 classId, u8 characterRestriction, u16 skillId);
// Whether a class may cast the spell of ability `abilityId`: the class-by-action-group value of
// its action's group is 1 to 254.
bool ItemInfoClassCasts(u16 classId, u16 abilityId);

// Whether an entry has anything to show (the pages and page turns need it).
bool ItemInfoHasDetails(int kind, int id, int variant, int abilityCategory);

// The information kind of an item, ability or category-34 id by its record's category: 1-21 give
// 1, 22-29 2, 32, 33 and 35-37 3, 34 5; the rest 0.
int GetItemInfoType(u16 id);

// What an id is made from: its recipe's materials with their amounts (count 0: none).
struct ItemRequirement;
ItemRequirement GetRequirementRecord(u16 id);
// Whether the open shop offers the id now.
bool IsShopObtainable(u16 id);

// One row of the materials page: the material, the amount needed, the copies free for it and
// those units have in use, whether no shop offers it, whether its own linked id is owned, and
// whether it is drawn dimmed (short of the need and not to be bought).
struct ItemInfoMaterialRow {
    u16 id = 0;
    u16 required = 0;
    i32 owned = 0;
    i32 reserved = 0;
    bool notSold = false;
    bool linkedOwned = false;
    bool dimmed = false;
};
// The rows of a requirement record (at most four, more pairs are cut); `obtainable` answers for
// the shop.
u32 BuildItemInfoMaterialRows(const ItemRequirement& requirement, bool (*obtainable)(u16), ItemInfoMaterialRow out[4]);

class OrganizeItemInfo : public Framework::MenuWindowWrap {
public:
    static constexpr const char* OrganizeLayoutName = "mn_organize_unit_detail_lists";
    static constexpr const char* ShopLayoutName = "mn_shop2";
    static constexpr u32 MarkerAHash = 0xC1ECA8C4u;
    static constexpr u32 MarkerBHash = 0xD8F79985u;
    static constexpr u16 SePageTurn = 25;
    static constexpr int HoldersPerPage = 8;
    // Panes by role; the organize column first, the shop's second.
    enum Role : int {
        InfoPane,
        PageList,
        InfoText,
        MainList,
        DetailListA,
        DetailListB,
        TabPane,
        CloseButton,
        MarkerA,
        MarkerB,
        // The pages' own panes: the main page and its name (its rows by RowPane), the details
        // page (name over InfoText) and the modifier page (its cells by RowPane).
        MainPage,
        MainName,
        DetailsPage,
        DetailsName,
        ModifierPage,
        // The details page's action figures (spells and finishing moves).
        DetailFigures,
        // The details page's skill panel (a unit's skill: level, gauge, experience).
        SkillPanel,
        // The button guide and its pad and pointer variants.
        ButtonGuide,
        GuidePad,
        GuidePointer,
        // The materials page: its group, the header (the linked id's name) and four rows, each a
        // line of text over a plate, with the material's icon.
        MaterialsPage,
        MaterialsHeader,
        MaterialRow0,
        MaterialRow1,
        MaterialRow2,
        MaterialRow3,
        MaterialPlate0,
        MaterialPlate1,
        MaterialPlate2,
        MaterialPlate3,
        MaterialIcon0,
        MaterialIcon1,
        MaterialIcon2,
        MaterialIcon3,
        RoleCount
    };
    static u32 PaneHash(i32 mode, Role role);

    // The resident window in `mode`, made once; later calls answer it.
    static OrganizeItemInfo* Create(i32 mode);
    static OrganizeItemInfo* Instance();
    ~OrganizeItemInfo() override;

    // The free operations on the resident window; each does nothing without one.
    // Places the window by `preset`, opens it again when it was closed and shows the entry.
    static void ShowItem(int kind, int id, int preset, const UNIT_PARAM* unit);
    // The entry only: no move, no reopening.
    static void Refresh(int kind, int id, const UNIT_PARAM* unit);
    // Soft-closes the window (sound 3 with `playSound`).
    static void Close(bool playSound);
    static void Destroy();
    // Puts the top-left of the anchor pane at (x, y) from the base position.
    static void MoveTo(f32 x, f32 y);
    // Moves the window by a preset locator's offset from the anchor (11 and 12: fixed places).
    static void SetPositionPreset(int preset);
    static bool HitTestWindow(f32 x, f32 y);
    // Inside the button area while the entry has details and the area shows.
    static bool HitTestButton(f32 x, f32 y);
    static void SetSubPanelVisible(bool visible);
    static void SetUnitListScrollable(bool scrollable);
    // Whether the current entry has content to show (the detail flag).
    static bool HasDetails();
    // Where the window stands (its offset from the layout's place).
    static bool GetPosition(f32* x, f32* y);
    u64 Procedure(const Framework::WindowMsg& msg) override;

    void BindDrawObjects();
    void InitDetailLists();
    void BuildClassList();
    // The tab list's choice; refused for the page shown.
    void OnPageSelect(int page);
    bool PrevPage();
    bool NextPage();
    void InvokeCloseCallback();
    // Re-activates and opens the resident window (true) or only clears its active flag.
    static void SetActive(bool active);
    void ShowMarker(bool a, bool b);
    // Shows the entry (kind 1-7, id, the unit it is shown for or none): its pages, its holders
    // and the remembered page.
    void SetItem(int kind, int id, const UNIT_PARAM* unit);
    // Draws one page type of the current entry.
    void UpdateInfo(i8 pageType);

    struct DetailList {
        Framework::MenuListTable* table = nullptr;
        i32 selection = -1, hover = -1, scroll = -1;
        u8 state[26] = {};
    };

    i32 mode = 0;
    Framework::MenuDrawObject* panes[RoleCount] = {};
    Framework::MenuListDrawObject* pageList = nullptr;
    Framework::MenuListDrawObject* mainList = nullptr;
    DetailList details[2];
    ItemInfoClassEntry classEntries[ItemInfoClassCapacity] = {};
    u16 classCount = 0;
    i8 selectedClass = -1;
    i8 page = 0;
    ItemInfoPages pages;
    u8 pageShown = 0;
    u8 rememberedPage = 0;
    i32 kind = 0;
    i32 id = -1;
    const UNIT_PARAM* unit = nullptr;
    i16 holders[ArmyRosterSlotsForInfo] = {};
    int holderCount = 0;
    u8 selection = 255;
    u8 refreshDelay = 0;
    bool pointerInside = false;
    i32 lastMessage = 0;
    u32 mainItemCount = 0;
    std::function<void()> closeCallback;
    bool detailFlag = false;
    bool inactive = true; // closed (or never opened): the next ShowItem opens it
    bool unitListScrollable = false;
    f32 baseX = 0, baseY = 0;

    static constexpr u32 AnchorHash = 0x7B74552Bu;
    static constexpr u32 ShopAnchorHash = 0xE9342213u;
    // Locator panes of presets 0-10 in the organize layout (0 where a preset has none).
    static constexpr u32 PresetHashes[11] = {0x7B74552Bu, 0x0CF14FC8u, 0xCBB2F32Du, 0,
                                             0xCFB50A83u, 0x7D9108FAu, 0x742744D1u, 0xFD64D02Cu,
                                             0x8A63E0BAu, 0x136AB100u, 0x646D8196u};
    static constexpr u32 ShopPresetHashes[2] = {0xE9342213u, 0x073A433Fu}; // presets 2 and 3
    // The window's own parts of the free operations above.
    void Place(int preset);
    void UpdateDetailFlag();

private:
    void OnCreate(i32 createMode);
    void TakeInput();
    void RefreshTabs();
    bool TurnTo(int to);
    bool PageTurnsRefused() const;
    void DrawItemMain(const u8* record);
    void DrawModifiers(const u8* record);
    void DrawRangeFigure(int shape, int reach, int inner, int third);
    // A pane of the pages' rows by its offset from the layout's row serials (the main page's, or
    // the modifier page's with `modifier`).
    Framework::MenuDrawObject* RowPane(u32 offset, bool modifier = false);
    void SetPageText(Role role, const char* text);
    // The skill panel of the shown unit's skill `id` (empty without a unit, or for a skill row
    // without a panel): its level and, below the cap, the gauge and the experience.
    const char* SkillPanelText(int id);
    // The button guide shows with more than one page, in the variant of the input device.
    void AdjustButtonGuideWidth();
    void OnInputDeviceChanged(const Framework::WindowMsg& msg) override;
    u8 guideShown = 0;
    char skillPanel[64] = {};
    void DrawClassPage(i8 pageType);
    void ShowMaterials();
    void DrawHolders();
};

} // namespace Kivo::Application
