#pragma once
// Hiring a unit in the shop: ten candidates (classes 1-5, each male and female) to choose from,
// then an alignment and an element, a confirm, the price of 2000 paid and the unit added to the
// roster.

#include "common/Types.h"
#include "kivo/application/army/ARMY.h"
#include "kivo/application/shop/ShopSequence.h"
#include "kivo/framework/ContextMenuInfo.h"

namespace Kivo::Application {

class MenuCommand;
class ShopMenu;

inline constexpr i32 EmployPrice = 2000;
inline constexpr u32 EmployCandidates = 10;
// Roster units counted as present below which hiring is offered.
inline constexpr u32 EmployPresentLimit = 100;
// The counter a new member's slot starts with and its cap.
inline constexpr u16 EmployCounterRaise = 100;
inline constexpr u32 EmployCounterCap = 99999;

// The shop's random state (one word shared with the world map): state * 214013 + 2531011, the
// draw (state >> 16) & 0x7FFF.
extern u32 g_shopRandomState;
u32 ShopRandomDraw(u32& state);

// Fewer than 100 roster units count as present (in use and not away, or flagged 0x40).
bool HasEmployRoom(const ARMY& army);
// A roster slot no unit uses.
bool HasFreeRosterSlot(const ARMY& army);

// Alignment 1-3 in bits 3-4 of the flags.
u8 GetEmployAlignment(const UNIT_PARAM& p);
void SetEmployAlignment(UNIT_PARAM& p, u8 alignment);
// The element byte takes `element` only when the class's row marks it with 1 (byte 91 +
// element); false when the class does not allow it.
bool SetEmployElement(UNIT_PARAM& p, i32 element);
// Stat 11 from one draw: v = (r mod 20 + 90) * factor / 100; v when at least `base`, else
// base + 1; held to 0..100.
void RollEmployStat(UNIT_PARAM& p, i32 r, i32 factor, i32 base);

struct EmployCandidate {
    UNIT_PARAM param{};
    STORED_NAME name{};
};
// The class list's owned count: in-use roster units of class `classId` whose character row's
// gender byte is `genderRow` (0 male, 1 female).
u32 CountEmployClassOwned(const ARMY& army, u8 classId, u8 genderRow);

// Ten candidates from the shop's random state: slot i has class i mod 5 + 1, slots 5-9 female.
void GenerateEmployCandidates(const ARMY& army, u32& random, EmployCandidate out[EmployCandidates]);

// Makes the hired unit from the candidate: the chosen alignment and (when its class allows)
// element, the stat roll from one draw, the leader's group (19 without a leader), then the
// member joins with its counter raised by 100. Null, with the army unchanged, when every
// roster slot is in use.
ARMY_UNIT_SLOT* MakeEmployedUnit(ARMY& army, EmployCandidate& c, u8 alignment, i32 element, u32& random);

class EmployMenuSequence : public ISequenceProcessObject {
public:
    enum State : i32 {
        OpenWindows = 0,
        ClassSelect = 1,
        AlignmentSelect = 2,
        ElementSelect = 3,
        Confirm = 4,
        ConfirmAnswer = 5,
        Rename = 6,
        Paying = 7,
        Paid = 8,
        Refused = 9,
        Declined = 10,
    };
    // Frames a line is given before the sequence goes on without its end.
    static constexpr i32 LineFrames = 90;

    explicit EmployMenuSequence(ShopMenu* owner) : ISequenceProcessObject(3, 1), owner_(owner) {}
    void Start(const ShopSequenceStartRecord* info) override;
    void Finish() override;
    ShopSequenceId Procedure(const Framework::WindowMsg& msg) override;
    void OnSystemButton() override;
    const char* Name() const override { return "employ"; }

    void OnAlignmentCursor(i32 alignment);
    // Whether the confirm offers the rename: the unit table row of the preview's unit has its
    // rename byte set.
    bool OffersRename() const;
    void OnElementCursor(i32 element);
    // The class status shows candidate `index` (the class list's cursor).
    void ShowCandidate(i32 index);

    i32 state = OpenWindows;
    i32 alignment = 1;
    i32 element = 1;
    i32 confirmResult = -1;
    bool cancelRequest = false;
    i32 counter = 0;
    i32 chosen = -1;
    // The chosen candidate as previewed (alignment and element under the cursors).
    EmployCandidate preview{};
    // What the name entry writes; the preview takes it when the entry closes accepted.
    char renameBuffer[sizeof(STORED_NAME::text)] = {};

private:
    ShopSequenceId Top() const { return ShopSequenceId{0, static_cast<u8>(id.depth - 1), 0, -1}; }
    bool LineOver() const;
    // The class status shows the alignment while its list is up, the element while its is.
    void SetStatusModes(bool alignmentShown, bool elementShown);
    ShopMenu* owner_;
};

} // namespace Kivo::Application
