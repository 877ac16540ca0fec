#pragma once
// The icon parts of the equipment selection dialog's lists and the image operations they rest
// on. An icon part is a parts pane with the children "back_grp" (holding "icon_back_img"),
// "icon", "gray_out_filter", "text_skill_lv" and "text_skill_lv_max"; other windows that show
// items, skills or spells the same way (the result windows, the drop item window) fill their
// own icon parts through the same owner.
#include "common/Types.h"
#include "kivo/framework/MenuPartsData.h"

namespace ks::lyt {
class PaneBase;
}

namespace Kivo::Framework {
class MenuDrawObject;
class MenuImageDrawObject;

// The image shows `name`: a texture registered in the layout resources, else the entry of
// that name among the textures of the pane's own layout. False when neither has it (the image
// is left alone) or for a pane that is not an image.
bool SelectTextureByName(ks::lyt::PaneBase* imagePane, const char* name);

} // namespace Kivo::Framework

namespace Kivo::Application {

struct UNIT_PARAM;

// Which list an icon part belongs to: the dialog's page.
enum class IconPartKind : int { Item = 0, ItemAlt = 1, Skill = 2, Spell = 3, FinishBlow = 4 };

// The equipment selection dialog keeps one of these; it caches the children of the last icon
// part it filled, so a part filled again is not searched again.
class EquipIconParts {
public:
    void SetIconPart(Framework::MenuDrawObject* part, IconPartKind kind, u32 id, bool flag);

    // The unit whose skill levels a skill part prints; none prints no level.
    const UNIT_PARAM* unit = nullptr;
    // Shown with a spell part when its flag is set, hidden otherwise.
    Framework::MenuDrawObject* spellMarker = nullptr;

private:
    Framework::MenuDrawObject* part_ = nullptr;
    Framework::MenuDrawObject* icon_ = nullptr;
    Framework::MenuDrawObject* back_ = nullptr;
    Framework::MenuDrawObject* level_ = nullptr;
    Framework::MenuDrawObject* levelMax_ = nullptr;
    Framework::MenuDrawObject* grayOut_ = nullptr;
};

// Skills 1-21 have levels.
inline bool IsLeveledSkillId(u32 id) {
    return id >= 1 && id <= 21;
}
// The maximum skill level (constant row 25); 0 when the data gives none, and then no level is
// the maximum.
i32 MaxSkillLevel();
// A skill level at or above that cap (the level shown in its maximum style).
bool IsAtBonusRowLimit(u32 value);

// The equipment body-category image and the marker shown instead of it for some items. The
// image's chip table, when it has one, cuts the category's chip out of its texture.
struct BodyCategoryIcon {
    Framework::MenuDrawObject* image = nullptr;
    Framework::MenuDrawObject* marker = nullptr;
    const u8* chipTable = nullptr;
    u32 chipCount = 0;
    u8 flip = 0;
    // Written by SetBodyCategoryIcon.
    u16 chipNumber = 0;
    u16 markerChip = 0;
};
struct EquipIconRecord {
    u16 category = 0;
    u32 itemId = 0;
};
// Chip category - 1 (0 for category 0) of "body_category_%04d_00"; with an item whose data row
// has byte 13 set the marker shows instead of the image, without an item the marker hides.
void SetBodyCategoryIcon(BodyCategoryIcon& pair, const EquipIconRecord& record);

// A magic (an id of category 34) in an icon part: the part shown as a spell part with the
// magic's icon number, and its category image; false (nothing changed) for any other id.
bool ShowMagicIconPart(EquipIconParts& parts, Framework::MenuDrawObject* iconPart, BodyCategoryIcon& category, u32 id);

} // namespace Kivo::Application
