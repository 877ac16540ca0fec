#include "kivo/application/shop/AuctionSequence.h"

#include <algorithm>
#include <cstdio>

#include "kivo/application/army/ARMY.h"
#include "kivo/application/army/ArmyEquipment.h"
#include "kivo/application/army/ArmyMembership.h"
#include "kivo/application/army/ArmyOperations.h"
#include "kivo/application/battle/BattleMenuRoot.h"
#include "kivo/application/battle/ForecastUnitState.h"
#include "kivo/application/data/BATTLE_DATA_MANAGER.h"
#include "kivo/application/data/GameVariable.h"
#include "kivo/application/hud/PictureCache.h"
#include "kivo/application/menu/MessageWindowVariants.h"
#include "kivo/application/menu/MenuBlockFlags.h"
#include "kivo/application/menu/MenuCommand.h"
#include "kivo/application/menu/MenuConfirmWindow.h"
#include "kivo/application/menu/MenuDataManager.h"
#include "kivo/application/menu/MenuSystemButton.h"
#include "kivo/application/menu/MenuTextEntry.h"
#include "kivo/application/menu/MessageWindowRules.h"
#include "kivo/application/menu/OrganizeTop.h"
#include "kivo/application/shop/EmploySequence.h"
#include "kivo/application/shop/ShopMenu.h"
#include "kivo/application/shop/ShopStock.h"
#include "kivo/application/unit/CharacterStory.h"
#include "kivo/application/unit/UnitStatRules.h"
#include "kivo/application/unit/UnitStats.h"
#include "kivo/framework/MenuInputState.h"
#include "kivo/framework/MenuLayer.h"
#include "kivo/framework/MenuSe.h"
#include "kivo/graphics/ScreenFade.h"
#include "nn/diag/Log.h"

namespace Kivo::Application {

namespace {

constexpr int BlockWord = 15, BlockBit = 4;
constexpr u32 ClassKindByte = 0, HiredClassKind = 2;
constexpr u8 AuctionExcludedFlag = 0x20;
constexpr u8 AuctionListMode = 8;
constexpr i32 RefundSound = 9;
constexpr i32 LineFrames = 90;

} // namespace

bool IsAuctionCandidate(const ARMY_UNIT_SLOT& slot) {
    if (slot.inUse == 0) return false;
    const UNIT_PARAM& u = slot.param;
    if (u.classId < FirstAuctionClass || u.classId > LastAuctionClass) return false;
    if (g_battleDataManager.classTable().Row(u.classId).U8(ClassKindByte) != HiredClassKind) return false;
    if ((u.flags & AuctionExcludedFlag) != 0 || (u.variantFlags & AuctionExcludedFlag) != 0) return false;
    return u.templateMarker != 0;
}

void ReadAuctionCoefficients(const DataTable& table, i32 out[AuctionCoefficients]) {
    const i32 rows = table.RowsInside() ? table.Count() : 0;
    for (u32 k = 0; k < AuctionCoefficients; ++k) {
        out[k] = static_cast<i32>(k) < rows ? table.Row(k).I32(0) : 0;
    }
}

i32 CalcAuctionPrice(const UNIT_PARAM& unit, const i32 coefficients[AuctionCoefficients]) {
    StatGrowth g{};
    StatGrowth::Init(g, unit);
    u16 params[UnitStatCount] = {};
    CalcStatSummary(g, params);
    // Wrapping 32-bit sums, as the price is kept; no clamping.
    u32 sum = 0;
    for (u32 k = 0; k < UnitStatCount; ++k) {
        sum += static_cast<u32>(coefficients[k]) * params[k];
    }
    sum += static_cast<u32>(coefficients[10]) * static_cast<u32>(CalcEquipPercentParam(unit));
    return static_cast<i32>(sum);
}

void AddClassPoints(const DataTable& table, u8 classId, u8* counters, u32 counterCount) {
    if (!table.RowsInside() || classId < ClassPointsFirstClass) return;
    const u32 rows = std::max<u32>(1, std::min<u32>(static_cast<u32>(table.Count()), ClassPointsRows));
    const u32 column = 2u + (classId - ClassPointsFirstClass);
    for (u32 i = 0; i < rows; ++i) {
        const u16 id = table.Row(i).U16(0);
        if (id == 0) continue;
        u32 j = 0;
        while (j < i && table.Row(j).U16(0) != id) ++j;
        if (j >= counterCount) continue;
        const u32 points = table.Row(i).U8(column);
        const u32 sum = counters[j] + points;
        counters[j] = static_cast<u8>(sum < ClassPointsCap + 1u ? sum : ClassPointsCap);
    }
}

u32 RefundAuctionFee(ARMY& army, GAME_PROGRESS& progress) {
    const u32 before = army.money;
    army.money = std::min<u32>(ArmyMoneyCap, army.money + static_cast<u32>(AuctionFee));
    const u32 rise = army.money - before;
    progress.lifetimeMoney = progress.lifetimeMoney > 0xFFFFFFFFu - rise ? 0xFFFFFFFFu : progress.lifetimeMoney + rise;
    // The fee was neither spent nor earned.
    progress.lifetimeMoney = progress.lifetimeMoney > static_cast<u32>(AuctionFee) ? progress.lifetimeMoney - AuctionFee : 0;
    progress.fundsSpent = progress.fundsSpent > static_cast<u32>(AuctionFee) ? progress.fundsSpent - AuctionFee : 0;
    return rise;
}

i32 DrawAuctionReaction(u32& randomState) {
    return AuctionReactionBase + static_cast<i32>(ShopRandomDraw(randomState) % AuctionReactionLines);
}

bool AuctionUnitFace(Framework::MenuDrawObject* portrait, void* unit, int frameId) {
    const auto* u = static_cast<const UNIT_PARAM*>(unit);
    if (u != nullptr) {
        (void)ApplyCachedPicture(portrait, static_cast<i16>(GetUnitParamGraphicId(*u)), frameId,
                                 (u->flags & 0x60) != 0, false);
    }
    return true;
}

bool AuctionSequence::CollectCandidates() {
    ClearUnitCandidates();
    bool any = false;
    for (u32 i = 0; i < ArmyRosterSlots; ++i) {
        ARMY_UNIT_SLOT& slot = g_army.roster[i];
        if (!IsAuctionCandidate(slot)) continue;
        any = AddUnitCandidate(UnitMarkerEntry{&slot.param, nullptr, static_cast<i32>(i)}, true) || any;
    }
    return any;
}

i32 AuctionSequence::CalcPrice(const UNIT_PARAM& unit) {
    i32 coefficients[AuctionCoefficients];
    ReadAuctionCoefficients(MenuDataManager::Section(AuctionPriceWord), coefficients);
    return CalcAuctionPrice(unit, coefficients);
}

void AuctionSequence::DismissUnit(UNIT_PARAM* unit) {
    if (unit == nullptr) return;
    const u8 before = g_shopLimitedStock[0];
    AddClassPoints(MenuDataManager::Section(ShopLimitedWord), unit->classId, g_shopLimitedStock, ShopLimitedRows);
    nn::diag::LogVerbose(0, "kivo: shop: class %u's points: limited stock row 0 %u -> %u", unsigned(unit->classId),
                         unsigned(before), unsigned(g_shopLimitedStock[0]));
    ReleaseUnitGraphics(*unit);
    RecordUnitDeparture(GameFlagWorkStore(), *unit);
    // Everything the unit wears or carries stays in the stock, free for the others.
    (void)StripUnit(unit);
    (void)ReleaseRosterSlot(g_army, *unit);
}

void AuctionSequence::Start(const ShopSequenceStartRecord*) {
    if (owner_->money != nullptr) {
        owner_->money->follow = 1;
    }
    const bool any = CollectCandidates();
    chosen = nullptr;
    if (any && g_army.money >= static_cast<u32>(AuctionFee)) {
        state = FadeOut;
    } else {
        owner_->ShowLine(any ? NoMoneyLine : NoCandidateLine, false);
        state = Refused;
    }
    confirmResult = -1;
    sold = false;
    price = 0;
    waited = 0;
    nn::diag::LogVerbose(0, "kivo: shop: the auction starts with %d candidate(s), funds %u%s",
                         static_cast<int>(g_unitMarkerList.count), unsigned(g_army.money),
                         state == Refused ? " (refused)" : "");
}

void AuctionSequence::OnInput(const Framework::MenuInputState& in) {
    // A press finishes the price's count at once.
    if (state == Receiving && owner_->price != nullptr && owner_->price->counting != 0 &&
        (in.decideKind != Framework::DecideNone ||
         (in.trigger & (Framework::MenuButton::Decide | Framework::MenuButton::Cancel)) != 0)) {
        owner_->price->Step1(true);
    }
}

void AuctionSequence::OpenChoice(i32 lineId, i32 first, i32 second) {
    ConfirmParam p = DefaultConfirmDescription();
    SetConfirmTexts(&p, GetMenuText(lineId, 1), 0, 70);
    p.argInt[0] = AuctionFee;
    p.labels[0] = GetMenuText(first);
    p.labels[1] = GetMenuText(second);
    OpenConfirmWindow(&p);
    confirmResult = -1;
}

ShopSequenceId AuctionSequence::Procedure(const Framework::WindowMsg& msg) {
    if (msg.id != Framework::WindowMsgId::Update) {
        return id;
    }
    ++waited;
    switch (state) {
    case Refused:
        if (owner_->MessageDisplayState() == MessageState::Done || waited > LineFrames) {
            state = Done;
        }
        return id;
    case FadeOut:
        owner_->CloseShopMessage();
        // The command list would stand over the unit screen; the top opens it again.
        if (owner_->command != nullptr) {
            owner_->command->CloseCommand(owner_->command->cursorRow, true, true);
        }
        if (owner_->money != nullptr) {
            (void)Framework::MenuWindow::SoftClose(owner_->money, false);
        }
        owner_->SetActive(false);
        Kivo::Graphics::SetScreenFadeColour(true, FadeChannel, {0, FadeFrames, FadePriority});
        state = OpenScreens;
        return id;
    case OpenScreens:
        if (Kivo::Graphics::GetScreenFadeState(Kivo::Graphics::ScreenFadeAllChannels) != 1) {
            return id;
        }
        (void)CollectCandidates();
        SetUnitListMode(AuctionListMode);
        if (OpenOrganizeList(AuctionListMode) == nullptr) {
            nn::diag::LogVerbose(0, "kivo: shop: the auction's unit screen did not open");
        } else {
            nn::diag::LogVerbose(0, "kivo: shop: the auction's unit screen opens on %d candidate(s)",
                                 static_cast<int>(g_unitMarkerList.count));
        }
        state = Choosing;
        return id;
    case Choosing:
        if (!IsOrganizeClosed()) {
            return id;
        }
        MenuBlockFlags[BlockWord] &= ~(1u << BlockBit);
        Kivo::Graphics::SetScreenFadeColour(false, FadeChannel, {0, FadeFrames, FadePriority});
        state = FadeIn;
        return id;
    case FadeIn: {
        if (Kivo::Graphics::GetScreenFadeState(Kivo::Graphics::ScreenFadeAllChannels) != 1) {
            return id;
        }
        MenuSystemButton::SetMode(0);
        chosen = OrganizeLastUnit;
        OrganizeLastUnit = nullptr;
        if (chosen == nullptr) {
            owner_->SetActive(true);
            if (owner_->price != nullptr) {
                (void)Framework::MenuWindow::SoftClose(owner_->price, false);
            }
            nn::diag::LogVerbose(0, "kivo: shop: no unit was put up for auction");
            state = Done;
            return id;
        }
        std::snprintf(speaker, sizeof speaker, "%s", UnitDisplayName(*chosen).c_str());
        if (owner_->money != nullptr) {
            Framework::OpenUnderMenuRoot(owner_->money);
        }
        owner_->SetActive(true);
        if (owner_->price != nullptr) {
            owner_->price->amount = AuctionFee;
            Framework::OpenUnderMenuRoot(owner_->price);
        }
        OpenChoice(FeeLine + ShopTextOffset(ShopVariant), 6001, 6002);
        owner_->ShowLine(FeeLine, true, AuctionFee);
        price = CalcPrice(*chosen);
        nn::diag::LogVerbose(0, "kivo: shop: unit %u (class %u, roster slot %d) is put up for auction at %d",
                             unsigned(chosen->unitId), unsigned(chosen->classId), static_cast<int>(chosen->rosterIndex),
                             static_cast<int>(price));
        state = FeeConfirm;
        return id;
    }
    case FeeConfirm:
        if (ConfirmWindowPending(confirmResult)) return id;
        nn::diag::LogVerbose(0, "kivo: shop: the fee is answered %d", static_cast<int>(confirmResult));
        if (confirmResult == 0 && owner_->price != nullptr) {
            owner_->price->amount = AuctionFee;
            owner_->price->StartPay();
            owner_->CloseShopMessage();
            state = Paying;
            return id;
        }
        if (owner_->price != nullptr) {
            (void)Framework::MenuWindow::SoftClose(owner_->price, false);
        }
        state = Done;
        return id;
    case Paying: {
        if (owner_->price != nullptr && owner_->price->finished == 0) {
            return id;
        }
        const i32 line = DrawAuctionReaction(g_shopRandomState);
        owner_->SayLine(line, false, &AuctionFee, speaker);
        if (owner_->message != nullptr) owner_->message->SetFace(AuctionUnitFace, chosen);
        OpenChoice(line, 6004, 6005);
        if (owner_->price != nullptr) {
            (void)Framework::MenuWindow::SoftClose(owner_->price, false);
        }
        nn::diag::LogVerbose(0, "kivo: shop: the fee is paid (funds %u); the unit reacts with line %d",
                             unsigned(g_army.money), static_cast<int>(line));
        state = LeaveConfirm;
        return id;
    }
    case LeaveConfirm:
        if (ConfirmWindowPending(confirmResult)) return id;
        owner_->CloseShopMessage();
        // The shopkeeper speaks again, without the unit's face.
        if (owner_->message != nullptr) owner_->message->SetFace(nullptr, nullptr);
        nn::diag::LogVerbose(0, "kivo: shop: the sale is answered %d", static_cast<int>(confirmResult));
        if (confirmResult == 0) {
            if (owner_->price != nullptr) {
                owner_->price->amount = price;
                Framework::OpenUnderMenuRoot(owner_->price);
                owner_->price->StartReceive();
            }
            MenuBlockFlags[BlockWord] |= 1u << BlockBit;
            sold = true;
            state = Receiving;
            return id;
        }
        if (owner_->price != nullptr) {
            (void)Framework::MenuWindow::SoftClose(owner_->price, false);
        }
        {
            const u32 rise = RefundAuctionFee(g_army, g_gameProgress);
            (void)Framework::PlayMenuSe(RefundSound);
            nn::diag::LogVerbose(0, "kivo: shop: the unit stays; the fee comes back (+%u): funds %u", unsigned(rise),
                                 unsigned(g_army.money));
        }
        owner_->ShowLine(KeptLine, false);
        sold = false;
        waited = 0;
        state = LastLine;
        return id;
    case Receiving:
        if (owner_->price != nullptr && owner_->price->finished == 0) {
            return id;
        }
        if (owner_->price != nullptr) {
            (void)Framework::MenuWindow::SoftClose(owner_->price, false);
        }
        owner_->ShowLine(SoldLine, true, price);
        nn::diag::LogVerbose(0, "kivo: shop: the unit is sold for %d: funds %u", static_cast<int>(price),
                             unsigned(g_army.money));
        waited = 0;
        state = LastLine;
        return id;
    case LastLine:
        if (owner_->MessageDisplayState() == MessageState::Done || waited > LineFrames) {
            state = Done;
        }
        return id;
    case Done:
    default: {
        MenuBlockFlags[BlockWord] &= ~(1u << BlockBit);
        if (owner_->message != nullptr) owner_->message->SetFace(nullptr, nullptr);
        if (sold && chosen != nullptr) {
            const u32 before = CountArmyUnits(g_army, false);
            const u16 unitId = chosen->unitId;
            DismissUnit(chosen);
            nn::diag::LogVerbose(0, "kivo: shop: unit %u leaves the army: roster %u -> %u", unsigned(unitId),
                                 unsigned(before), unsigned(CountArmyUnits(g_army, false)));
        }
        chosen = nullptr;
        sold = false;
        MenuSystemButton::SetMode(0);
        owner_->CloseShopMessage();
        return Top();
    }
    }
}

} // namespace Kivo::Application
