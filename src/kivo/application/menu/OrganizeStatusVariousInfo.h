#pragma once
// The various-info panel of the unit detail screen: the unit's name, class, kind and number, its
// two value pairs, level and experience, four further values and its element, each shown as a
// comparison of a roster entry before a change with one after it.
#include <string>

#include "common/Types.h"
#include "kivo/application/menu/OrganizeStatusParam.h"
#include "kivo/framework/MenuWindow.h"

namespace Kivo::Framework {
class MenuDrawObject;
} // namespace Kivo::Framework

namespace Kivo::Application {

struct UNIT_PARAM;
struct ARMY_UNIT_SLOT;
struct UnitListEntry;

// The experience within a level and the level's span. At the level limit (or the grade that
// game variable 2178 holds) the gauge reads 1 of 1; a span of 0 (a level of 0 or below, a
// table that does not rise) reads full, 100 %, rather than dividing by it.
struct ExperienceShown {
    i32 within = 0;
    i32 span = 0;
    i32 percent = 0;
};
ExperienceShown CalcExperienceShown(i32 level, u32 experience, i32 levelLimit, bool atCap);
// The level threshold of the experience table: 0 below level 2, else row min(level, limit) - 2.
i32 ExperienceThreshold(i32 level, i32 levelLimit);

// The experience count-up in percent of a level (100 a level): from the first record's
// percentage to the second's plus 100 for each level between, after a delay, the step the span
// over `frames` held between the two bounds (per frame, times 100). Each frame says what
// happened in it.
struct ExpCountUp {
    enum : u32 { LevelCrossed = 0x1, Reached = 0x2, Ended = 0x4 };
    void Begin(i32 startPercent, i32 targetPercent, u16 frames, u16 maxStepX100, u16 minStepX100, u16 delayFrames);
    // One frame; `burstFrames` is the wait a crossed level's burst adds before the end.
    u32 Frame(i32 burstFrames);
    // The count at its target at once: every level not yet crossed counts in `crossed`.
    u32 JumpToEnd(i32* crossed);
    bool Running() const { return running != 0; }
    i32 ShownPercent() const { return static_cast<i32>(current) % 100; }
    f32 start = 0, target = 0, step = 0, current = 0;
    i32 delay = 0, burstWait = 0;
    u8 running = 0, done = 0;
};

class OrganizeStatusVariousInfo : public Framework::MenuWindowWrap {
public:
    static constexpr int LayoutPart = 4;
    static constexpr u8 Priority = 89;
    static constexpr int GradeVariable = 2178;
    static constexpr u32 NamePane = 0x7715E29Cu, ClassPane = 0x8000B2F1u, ClassMarkPane = 0x80E70ADCu,
                         KindPane = 0xC4E94DBEu, NumberPane = 0xF09E68CBu, NoNumberPane = 0x3FCD9EF7u;
    static constexpr u32 ExpWithinPane = 0xD6AE3BC2u, ExpSpanPane = 0x46112653u;
    static constexpr u32 TypePane = 0x76CD4FC7u, WordPane = 0x75E52EE6u, EmblemPane = 0xF06A467Eu;
    static constexpr u32 SpritePane = 0x1E642752u, SpriteOffsetPane = 0x6E0ED3DDu;
    static constexpr u32 ExpGaugePanes[2] = {0x4FA76A78u, 0x0C399642u};
    // The level pop-up, the skill pop-up, the third pop-up and the skill pop-up beside a level
    // pop-up.
    static constexpr u32 PopupPanes[4] = {0xE7CF6611u, 0x9553D95Cu, 0x1DB0F80Eu, 0xAA817727u};
    enum Popup { LevelPopup = 0, SkillPopup = 1, ThirdPopup = 2, SkillBesidePopup = 3 };
    enum PopupFlag : u32 { PopupLevel = 0x1, PopupLevelSkill = 0x2, PopupSkill = 0x4, PopupSkillFinish = 0x8 };
    static constexpr u32 PairCurrentPanes[2] = {0x104B81D5u, 0x674CB143u};
    static constexpr u32 ElementIconPanes[8] = {0x9255AC88u, 0xE5529C1Eu, 0xD3CFB27Du, 0xA4C882EBu,
                                                0x3DC1D351u, 0x4AC6E3C7u, 0xD4A27664u, 0xA3A546F2u};
    // The compared values: level, maximum 1, maximum 2, value C, value D. Each {plain, rise,
    // fall} (the level has no fall style) and a rise and a fall difference {group, sign, number}.
    enum Value { Level = 0, Max1 = 1, Max2 = 2, ValueC = 3, ValueD = 4, ValueCount = 5 };
    struct ValuePanes {
        u32 styles[3];
        u32 indicator[2][3];
    };
    static const ValuePanes Values[ValueCount];

    u64 Procedure(const Framework::WindowMsg& msg) override;
    // Finds the panel's draw objects.
    void BindPanes();

    // One unit without a comparison; `number` below 106 shows as the unit's list number.
    void SetUnit(const UNIT_PARAM* unit, UnitListEntry* sprite, int number);
    // The unit's type (its affiliation: the army's own name for type 19), the emblem's style and
    // the word of its flags (bit 5 "word_0001_00", else bit 7 "word_0000_00", else none).
    void ShowTypeAndMarks(const UNIT_PARAM& unit);
    // The before and after entries, drawn as a comparison.
    void SetUnitPair(const ARMY_UNIT_SLOT* first, const ARMY_UNIT_SLOT* second);
    void ShowParams(const UNIT_PARAM* first, const UNIT_PARAM* second);
    void ShowClassValue(const UNIT_PARAM* first, const UNIT_PARAM* second);
    void ShowExperience(const ARMY_UNIT_SLOT* first, const ARMY_UNIT_SLOT* second);
    // The unit sprite's motion: restarted with `motion` (stepping each frame unless it is the
    // list's resting motion 113), whether it has ended, the marker its last step met, held on
    // its first frame.
    void PlayUnitMotion(i32 motion);
    bool IsUnitMotionDone() const;
    u8 GetUnitMotionEvent() const;
    void HoldUnitMotion();
    // The experience gauge counts from the first record to the second, level by level: a burst
    // and the observer's OnLevelUp for each level crossed, OnAnimEnd once the last burst is
    // over. The skip jumps to the end, the levels left crossed together.
    void StartExpCountUp(const ARMY_UNIT_SLOT* first, const ARMY_UNIT_SLOT* second);
    void JumpExpToEnd();
    void SetGaugePercent(i32 percent);
    // The level pop-up (bit 0, its skill line with bit 1) and the skill pop-up (bit 2, the
    // finishing-move form with bit 3; beside the level pop-up when both show), each playing its
    // animation; hidden again once their animations have run.
    void ShowPopups(u32 flags);
    void HidePopups();
    void HideFinishedPopups();
    // The two maxima of `after` against `before`: a changed one shows its rise or fall style with
    // the difference. Answers which changed (bit 0 maximum 1, bit 1 maximum 2).
    u32 ShowMaxChanges(const UNIT_PARAM& before, const UNIT_PARAM& after);
    // The two maxima count from `before` to `after` after the delay of timing row 43 by the step of
    // row 45 (per frame, times 100), sound 29 on each whole step with `withSound`; OnAnimEnd once
    // the count reaches its target (maximum 2's change, else maximum 1's), at once when neither
    // changed.
    void StartParamCountUp(const UNIT_PARAM& before, const UNIT_PARAM& after, bool withSound);
    void UpdateParamCountUp();
    // The element change: "flash_effect" on the flash pane with its overlay, the icon of `element`
    // and sound 2146; at frame 30 the new element display replaces the standby one; OnAnimEnd
    // when the animation has run (at once without a flash pane). An element above 9 has no icon
    // slot and starts nothing.
    bool StartElementFlash(u8 element);
    void StopElementFlash(bool stopSound);
    void UpdateElementFlash();
    static constexpr u32 NewElementPane = 0x0950B094u, FlashPane = 0x6029DA33u, ElementHiddenPane = 0xA3E71A64u,
                         StandbyElementPane = 0xFAA45FE7u, FlashOverlayPane = 0x0DB10F8Au;
    u8 elementFlashOn = 0;
    u16 elementFlashFrame = 0;
    i32 elementSound = -1;
    struct MaxCount {
        u8 mode = 0; // 0 idle, 2 counting the maxima
        u8 withSound = 0;
        i32 frame = 0, delay = 0;
        f32 total = 0, step = 0;
        i32 target = 0;
        i32 first[2] = {}, diff[2] = {};
        i32 soundHold = 0;
        i32 soundHandle = -1;
    } maxCount;
    OrganizeAnimObserver* observer = nullptr;
    ExpCountUp expCount;
    i32 burstsShown = 0;

    const ARMY_UNIT_SLOT* firstRecord = nullptr;
    const ARMY_UNIT_SLOT* secondRecord = nullptr;
    UnitListEntry* spriteEntry = nullptr;
    // The entry's sprite steps each frame (the sortie views only).
    bool spriteStepping = false;
    Framework::MenuDrawObject* spriteObject = nullptr;
    Framework::MenuDrawObject* styles[ValueCount][3] = {};
    Framework::MenuDrawObject* indicators[ValueCount][2][3] = {};
    Framework::MenuDrawObject* elementIcons[8] = {};
    Framework::MenuDrawObject* expGauges[2] = {};
    Framework::MenuDrawObject* popups[4] = {};
    // The point the unit sprite is drawn at: the anchor pane's place within its rectangle.
    f32 spriteAnchor[2] = {};
    PanelNumberTexts numbers;
    std::string shownName; // the name text reads it in place

    static i16 signMargin;
    static bool signMarginRead;

private:
    void OnCreate();
    // The comparison of one value: the plain style with the first value, or with a second
    // that differs the rise or fall style with it and the difference.
    void Compare(Value v, i32 first, const i32* second);
};

} // namespace Kivo::Application
