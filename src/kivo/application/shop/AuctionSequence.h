#pragma once
// The shop's auction: for a fee of 100 the player picks one of the army's hired units in the
// organize screens, hears it react, and either lets it go for a price worked out from its
// parameters (its equipment back to the stock, the class points of its class into the limited
// stock) or keeps it and has the fee back.
#include "common/Types.h"
#include "kivo/application/data/GameDataTable.h"
#include "kivo/application/shop/ShopSequence.h"

namespace Kivo::Framework {
class MenuDrawObject;
}

namespace Kivo::Application {

class ShopMenu;
struct ARMY;
struct ARMY_UNIT_SLOT;
struct GAME_PROGRESS;
struct UNIT_PARAM;

inline constexpr i32 AuctionFee = 100;
inline constexpr u32 AuctionCoefficients = 11;
// The menu data's auction price table: one i32 coefficient a row, rows 0-10.
inline constexpr u32 AuctionPriceWord = 56;
inline constexpr u8 FirstAuctionClass = 27, LastAuctionClass = 43;
// The class-points columns of the limited stock table start at this class.
inline constexpr u8 ClassPointsFirstClass = 24;
inline constexpr u32 ClassPointsRows = 64;
inline constexpr u8 ClassPointsCap = 99;
inline constexpr u32 AuctionReactionLines = 14;
inline constexpr i32 AuctionReactionBase = 15000;

// A used roster slot whose unit may go up for auction: a class of 27-43 whose class row has
// kind byte 2, neither flag field with bit 0x20, and its byte after the withdrawn flag set.
bool IsAuctionCandidate(const ARMY_UNIT_SLOT& slot);
// The eleven coefficients of the auction price table (0 for rows it does not hold).
void ReadAuctionCoefficients(const DataTable& table, i32 out[AuctionCoefficients]);
// Coefficients 0-9 times the unit's ten parameters plus coefficient 10 times its equipment
// percentage; 32-bit arithmetic as the price is kept.
i32 CalcAuctionPrice(const UNIT_PARAM& unit, const i32 coefficients[AuctionCoefficients]);
// Each row of the class-points table with an id gives its byte for `classId` to the counter of
// the first row with that id, the counter held at 99.
void AddClassPoints(const DataTable& table, u8 classId, u8* counters, u32 counterCount);
// The fee back after the unit stayed: the funds rise by the fee up to their cap, the funds
// gained by what they rose, then both totals lose the fee (not below 0). Answers the rise.
u32 RefundAuctionFee(ARMY& army, GAME_PROGRESS& progress);
// The face of the unit put up, beside its reaction (a message window's face callback).
bool AuctionUnitFace(Framework::MenuDrawObject* portrait, void* unit, int frameId);
// The unit's reaction: one draw of the shop's random state, line 15000 + (r mod 14).
i32 DrawAuctionReaction(u32& randomState);

class AuctionSequence : public ISequenceProcessObject {
public:
    enum State : i32 {
        Refused = 0,
        FadeOut = 1,
        OpenScreens = 2,
        Choosing = 3,
        FadeIn = 4,
        FeeConfirm = 5,
        Paying = 6,
        LeaveConfirm = 7,
        Receiving = 8,
        LastLine = 9,
        Done = 10,
    };
    static constexpr i32 FadeChannel = 2, FadeFrames = 12;
    static constexpr u32 FadePriority = 128;
    static constexpr i32 NoMoneyLine = 3055, NoCandidateLine = 3061, FeeLine = 3070, SoldLine = 3073,
                         KeptLine = 3076;

    explicit AuctionSequence(ShopMenu* owner) : ISequenceProcessObject(4, 1), owner_(owner) {}
    void Start(const ShopSequenceStartRecord* info) override;
    void Finish() override {}
    ShopSequenceId Procedure(const Framework::WindowMsg& msg) override;
    void OnInput(const Framework::MenuInputState& in) override;
    const char* Name() const override { return "auction"; }

    // Fills the shared unit-candidate list; whether any unit is a candidate.
    static bool CollectCandidates();
    static i32 CalcPrice(const UNIT_PARAM& unit);
    // The unit leaves the army: its class points, its graphic, its story record, its equipment
    // back to the stock and its roster slot.
    static void DismissUnit(UNIT_PARAM* unit);

    i32 state = Refused;
    i32 confirmResult = -1;
    UNIT_PARAM* chosen = nullptr;
    i32 price = 0;
    bool sold = false;
    i32 waited = 0;
    // The chosen unit's name plate while it speaks.
    char speaker[64] = {};

private:
    ShopSequenceId Top() const { return ShopSequenceId{0, static_cast<u8>(id.depth - 1), 0, -1}; }
    void OpenChoice(i32 lineId, i32 first, i32 second);
    ShopMenu* owner_;
};

} // namespace Kivo::Application
