#pragma once
// The pad focus of the unit detail screen moves between its command window (participant 0) and
// its eight status lists (1 arms, 2 items, 3 magic, 4 skills, 5 finishers, 6 conditions, 7 buff
// cards, 8 arms skills) along a fixed table of jumps; a jump back prefers the place the last
// jump started from.
#include "common/Types.h"

namespace Kivo::Application {

struct UNIT_PARAM;

namespace FocusJumpDirection {
enum : i32 { Left = 0, Right = 1, Up = 2, Down = 3 };
}

struct FocusJumpRequest {
    i32 participant = 10; // the requester's panel number; 10 none
    u8 cell = 0;          // the requester's cursor row, 255 none
    i32 direction = 0;
};

struct FocusJumpInfo {
    i32 participant = 0;
    i32 cell = 0;
};

struct FocusJumpRow {
    i32 from;
    u8 fromCell;
    i32 direction;
    i32 to;
    i32 toCell;
};

// A window the focus can jump into and out of.
class IOrganizeFocusJump {
public:
    virtual ~IOrganizeFocusJump() = default;
    virtual void FocusJumpOut() = 0;
    virtual void FocusJumpIn(const FocusJumpInfo& target, UNIT_PARAM* unit) = 0;
    virtual bool CanFocusJump() const = 0;
};

class IFocusJumpObserver {
public:
    virtual ~IFocusJumpObserver() = default;
    virtual void OnFocusJump(const FocusJumpInfo& target, const FocusJumpRequest& request) = 0;
};

class IFocusJumpMediator {
public:
    virtual ~IFocusJumpMediator() = default;
    virtual void RequestJump(const FocusJumpRequest& request) = 0;
};

inline constexpr int FocusJumpParticipants = 9;
inline constexpr int FocusJumpCandidateLimit = 100;

// The screen's jump table, in its order (324 rows).
const FocusJumpRow* FocusJumpTable(int* count);

class OrganizeUnitDetailFocusJumpMediator : public IFocusJumpMediator {
public:
    static constexpr i32 NoParticipant = 10;

    void RequestJump(const FocusJumpRequest& request) override;
    // The rows of the request's participant, cell and direction whose target may take the
    // focus, in table order; at most 100. The count.
    int CollectJumpCandidates(const FocusJumpRequest& request, const FocusJumpRow* out[FocusJumpCandidateLimit]) const;
    // The first candidate, or the one that goes back to where the last jump started; null
    // without candidates.
    const FocusJumpInfo* FindJumpTarget(const FocusJumpRequest& request);
    // A new unit is shown: the next jump has no previous one to go back to.
    void SetUnit(UNIT_PARAM* unit);

    IOrganizeFocusJump* participants[FocusJumpParticipants] = {};
    IFocusJumpObserver* observer = nullptr;
    FocusJumpRequest lastRequest{};
    UNIT_PARAM* unit = nullptr;

private:
    FocusJumpInfo found{};
};

} // namespace Kivo::Application
