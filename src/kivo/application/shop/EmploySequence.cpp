#include "kivo/application/shop/EmploySequence.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "kivo/application/battle/UnitQueries.h"
#include "kivo/application/data/BATTLE_DATA_MANAGER.h"
#include "kivo/application/menu/MenuCommand.h"
#include "kivo/application/menu/MenuConfirmWindow.h"
#include "kivo/application/menu/MenuHelp.h"
#include "kivo/application/menu/MenuNameInput.h"
#include "kivo/application/menu/MenuSystemButton.h"
#include "kivo/application/menu/MessageWindowRules.h"
#include "kivo/application/menu/MenuTextEntry.h"
#include "kivo/application/shop/EmployWindows.h"
#include "kivo/application/shop/ShopMenu.h"
#include "kivo/application/shop/ShopStock.h"
#include "kivo/application/unit/CharacterStory.h"
#include "kivo/application/text/TextLanguage.h"
#include "kivo/application/unit/UnitParam.h"
#include "kivo/application/unit/UnitStats.h"
#include "kivo/application/army/ArmyOperations.h"
#include "kivo/framework/MenuInputState.h"
#include "kivo/framework/MenuLayer.h"
#include "kivo/framework/MenuListTable.h"
#include "kivo/framework/MenuSe.h"
#include "nn/diag/Log.h"

namespace Kivo::Application {

u32 g_shopRandomState = 1;

namespace {

constexpr i32 NoMoneyLine = 3025, RosterFullLine = 3028, ConfirmLine = 3034, HiredLine = 3037, DeclinedLine = 3040;
constexpr u32 ElementMarkColumn = 91;
constexpr u16 FirstMaleCharacter = 159, FirstFemaleCharacter = 163;
// The unit table's byte that lets a unit take a name of its own.
constexpr u32 RenameByte = 21;
constexpr u16 MaleNameBase = 256, FemaleNameBase = 512;
constexpr u8 NoLeaderGroup = 19;
// The stat roll's factor and the alignment's base value: the sample's game data has neither
// table, so the roll keeps the draw as it is.
constexpr i32 EmployStatFactor = 100, EmployStatBase = 0;

} // namespace

namespace {

const ARMY_UNIT_SLOT* Leader(const ARMY& army) {
    for (const ARMY_UNIT_SLOT& s : army.roster) {
        if (s.inUse != 0 && s.param.unitId == 1) {
            return &s;
        }
    }
    return nullptr;
}

void SetName(STORED_NAME& name, const char* text, u16 id) {
    name = STORED_NAME{};
    std::snprintf(name.text, sizeof name.text, "%s", text != nullptr ? text : "");
    name.defaultNameId = id;
    // The text stands for the language it was taken in.
    name.languageTag = text != nullptr && *text != '\0' ? static_cast<u8>(GetLanguage() + 1) : 0;
}

} // namespace

u32 ShopRandomDraw(u32& state) {
    state = state * 214013u + 2531011u;
    return (state >> 16) & 0x7FFFu;
}

bool HasEmployRoom(const ARMY& army) {
    return CountArmyUnits(army, true) < EmployPresentLimit;
}

bool HasFreeRosterSlot(const ARMY& army) {
    for (const ARMY_UNIT_SLOT& s : army.roster) {
        if (s.inUse == 0) {
            return true;
        }
    }
    return false;
}

u8 GetEmployAlignment(const UNIT_PARAM& p) {
    return static_cast<u8>((p.flags >> 3) & 3u);
}

void SetEmployAlignment(UNIT_PARAM& p, u8 alignment) {
    p.flags = static_cast<u8>((p.flags & ~0x18u) | ((alignment & 3u) << 3));
}

bool SetEmployElement(UNIT_PARAM& p, i32 element) {
    if (element < 1 || element > 6) {
        return false;
    }
    const DataRow cls = g_battleDataManager.classTable().RowOrFirst(p.classId);
    if (cls.U8(ElementMarkColumn + static_cast<u32>(element)) != 1) {
        return false;
    }
    p.classAttribute = static_cast<u8>(element);
    return true;
}

void RollEmployStat(UNIT_PARAM& p, i32 r, i32 factor, i32 base) {
    const i32 v = (r % 20 + 90) * factor / 100;
    i32 s = v >= base ? v : base + 1;
    s = s < 0 ? 0 : s > 100 ? 100 : s;
    p.stat11 = static_cast<u8>(s);
}

u32 CountEmployClassOwned(const ARMY& army, u8 classId, u8 genderRow) {
    u32 n = 0;
    for (const ARMY_UNIT_SLOT& s : army.roster) {
        if (s.inUse != 0 && s.param.classId == classId && GetUnitClassValue(s.param) == genderRow) ++n;
    }
    return n;
}

void GenerateEmployCandidates(const ARMY& army, u32& random, EmployCandidate out[EmployCandidates]) {
    const ARMY_UNIT_SLOT* leader = Leader(army);
    for (u32 i = 0; i < EmployCandidates; ++i) {
        EmployCandidate& c = out[i];
        c = EmployCandidate{};
        UNIT_PARAM& p = c.param;
        InitUnitParam(p);
        const u16 group = leader != nullptr ? static_cast<u16>(leader->param.variantFlags & 0x1Fu) : 1;
        p.variantFlags = static_cast<u16>((p.variantFlags & ~0x1Fu) | group);
        // No employ trait table in the game data: one draw, and the first trait.
        (void)ShopRandomDraw(random);
        const bool female = i >= EmployCandidates / 2;
        const u32 rc = ShopRandomDraw(random);
        p.unitId = static_cast<u16>((female ? FirstFemaleCharacter : FirstMaleCharacter) + (rc & 3u));
        const u32 rn = ShopRandomDraw(random);
        const u16 nameId = static_cast<u16>((female ? FemaleNameBase : MaleNameBase) | (rn & 0xFFu));
        // The candidate's stats come from a copy of the state as it is now.
        u32 own = random;
        p.classId = static_cast<u8>(i % 5 + 1);
        p.side = 1;
        p.level = 1;
        p.withdrawn = 0;
        p.flags = static_cast<u8>((p.flags & ~7u) | 1u);
        SetName(c.name, BATTLE_DATA_MANAGER::GetUnitName(nameId), nameId);
        SetEmployAlignment(p, static_cast<u8>(ShopRandomDraw(random) % 3 + 1));
        (void)SetEmployElement(p, static_cast<i32>(ShopRandomDraw(random) % 6 + 1));
        RerollUnitRandomStat(p, own);
        // Alive: a record without its life byte joins with no hit points.
        p.templateMarker = 1;
        BuildUnitStats(p, p.level, &own);
        p.stat11 = static_cast<u8>(ShopRandomDraw(random) % 101);
        p.equipSum = static_cast<u16>(CalcUnitEquipSum(p));
        RecalcUnitParam(p);
        p.pool0 = p.derived[0];
    }
}

ARMY_UNIT_SLOT* MakeEmployedUnit(ARMY& army, EmployCandidate& c, u8 alignment, i32 element, u32& random) {
    UNIT_PARAM& p = c.param;
    SetEmployAlignment(p, alignment);
    (void)SetEmployElement(p, element);
    RollEmployStat(p, static_cast<i32>(ShopRandomDraw(random)), EmployStatFactor, EmployStatBase);
    const ARMY_UNIT_SLOT* leader = Leader(army);
    const u16 group = leader != nullptr ? static_cast<u16>(leader->param.variantFlags & 0x1Fu) : NoLeaderGroup;
    p.variantFlags = static_cast<u16>((p.variantFlags & ~0x1Fu) | group);
    if (!HasFreeRosterSlot(army)) {
        return nullptr;
    }
    ARMY_UNIT_SLOT* slot = AddMember(army, p, &c.name, AddMemberTakeEquipment);
    if (slot == nullptr) {
        return nullptr;
    }
    (void)RefreshUnitGraphic(&slot->param);
    const u32 sum = slot->points + EmployCounterRaise;
    slot->points = sum < EmployCounterCap ? sum : EmployCounterCap;
    return slot;
}

namespace {

template <class W> void OpenEmployWindow(W* w) {
    if (w == nullptr) return;
    Framework::OpenUnderMenuRoot(w);
    w->Show();
}

template <class W> void CloseEmployWindow(W* w) {
    if (w == nullptr) return;
    w->Close();
    (void)Framework::MenuWindow::SoftClose(w, false);
}

void SoftCloseWindow(Framework::MenuWindow* w) {
    if (w != nullptr) (void)Framework::MenuWindow::SoftClose(w, false);
}

} // namespace

void EmployMenuSequence::SetStatusModes(bool alignmentShown, bool elementShown) {
    if (ShopEmployClassStatusWindow* status = owner_->employStatus) {
        status->SetAlignmentMode(alignmentShown);
        status->SetElementMode(elementShown);
    }
}

bool EmployMenuSequence::LineOver() const {
    return counter > LineFrames - 1 || owner_->MessageDisplayState() == MessageState::Done;
}

void EmployMenuSequence::OnAlignmentCursor(i32 value) {
    alignment = value;
    SetEmployAlignment(preview.param, static_cast<u8>(value));
    if (ShopEmployClassStatusWindow* status = owner_->employStatus) {
        SetEmployAlignment(status->candidate, static_cast<u8>(value));
        status->SetEmployAlignPart(value);
    }
    nn::diag::LogVerbose(0, "kivo: shop: the preview shows alignment %d", static_cast<int>(value));
}

void EmployMenuSequence::OnElementCursor(i32 value) {
    element = value;
    const bool allowed = SetEmployElement(preview.param, value);
    if (ShopEmployClassStatusWindow* status = owner_->employStatus) {
        (void)SetEmployElement(status->candidate, value);
        status->SetEmployElementIcon(preview.param.classAttribute);
    }
    nn::diag::LogVerbose(0, "kivo: shop: the preview shows element %d%s", static_cast<int>(value),
                         allowed ? "" : " (the class keeps its own)");
}

void EmployMenuSequence::Start(const ShopSequenceStartRecord*) {
    if (owner_->money != nullptr) {
        owner_->money->follow = 1;
    }
    counter = 0;
    chosen = -1;
    confirmResult = -1;
    cancelRequest = false;
    const bool room = HasEmployRoom(g_army) && HasFreeRosterSlot(g_army);
    if (room && g_army.money >= static_cast<u32>(EmployPrice)) {
        state = OpenWindows;
    } else {
        state = Refused;
        owner_->ShowLine(room ? NoMoneyLine : RosterFullLine, true, EmployPrice);
    }
    if (ShopEmployClassSelectWindow* classes = owner_->employClasses) {
        classes->RebuildClassList();
        classes->cursor = 0;
        classes->onCursor = [this](i32 cell) { ShowCandidate(cell); };
    }
    if (owner_->employAlign != nullptr) owner_->employAlign->onCursor = [this](i32 v) { OnAlignmentCursor(v); };
    if (owner_->employElement != nullptr) owner_->employElement->onCursor = [this](i32 v) { OnElementCursor(v); };
    nn::diag::LogVerbose(0, "kivo: shop: the employ sequence starts (funds %u, roster %u, %u present, %s)",
                         unsigned(g_army.money), unsigned(CountArmyUnits(g_army, false)),
                         unsigned(CountArmyUnits(g_army, true)),
                         state == Refused ? "refused" : "offered");
}

void EmployMenuSequence::ShowCandidate(i32 index) {
    ShopEmployClassSelectWindow* classes = owner_->employClasses;
    if (owner_->employStatus == nullptr || classes == nullptr || index < 0 ||
        index >= static_cast<i32>(EmployCandidates))
        return;
    const EmployCandidate& c = classes->candidates[index];
    owner_->employStatus->SetEmployCandidate(c.param, c.name, classes->HighestAttribute());
}

void EmployMenuSequence::Finish() {
    if (owner_->employStatus != nullptr) (void)Framework::MenuWindow::SoftClose(owner_->employStatus, false);
    cancelRequest = false;
    CloseEmployWindow(owner_->employClasses);
    SoftCloseWindow(owner_->employClassesBg);
    CloseEmployWindow(owner_->employAlign);
    CloseEmployWindow(owner_->employElement);
    // The choice lists' help lines go with them.
    for (Framework::MenuWindow* w : {static_cast<Framework::MenuWindow*>(owner_->employAlign),
                                     static_cast<Framework::MenuWindow*>(owner_->employElement)})
        if (w != nullptr) MenuHelp::Release(w);
    if (owner_->price != nullptr && owner_->price->counting == 0) {
        (void)Framework::MenuWindow::SoftClose(owner_->price, false);
    }
    nn::diag::LogVerbose(0, "kivo: shop: the employ sequence finishes");
}

void EmployMenuSequence::OnSystemButton() {
    // The name entry has its own back button.
    if (state != Rename) {
        cancelRequest = true;
    }
}

bool EmployMenuSequence::OffersRename() const {
    return g_battleDataManager.UnitRow(GetUnitId(preview.param)).U8(RenameByte) != 0;
}

ShopSequenceId EmployMenuSequence::Procedure(const Framework::WindowMsg& msg) {
    if (msg.id != Framework::WindowMsgId::Update) {
        return id;
    }
    ++counter;
    switch (state) {
    case OpenWindows:
        owner_->CloseShopMessage();
        SoftCloseWindow(owner_->employClassesBg);
        Framework::OpenUnderMenuRoot(owner_->employClassesBg);
        if (owner_->price != nullptr) {
            owner_->price->amount = EmployPrice;
            Framework::OpenUnderMenuRoot(owner_->price);
        }
        Framework::OpenUnderMenuRoot(owner_->employStatus);
        OpenEmployWindow(owner_->employClasses);
        state = ClassSelect;
        return id;
    case ClassSelect: {
        ShopEmployClassSelectWindow* classes = owner_->employClasses;
        if (classes == nullptr || classes->result == ShopEmployClassSelectWindow::Cancelled || cancelRequest) {
            cancelRequest = false;
            CloseEmployWindow(classes);
            SoftCloseWindow(owner_->employClassesBg);
            SoftCloseWindow(owner_->employStatus);
            SoftCloseWindow(owner_->price);
            return Top();
        }
        if (classes->result == ShopEmployClassSelectWindow::Decided) {
            chosen = std::clamp<i32>(classes->cursor, 0, static_cast<i32>(EmployCandidates) - 1);
            preview = classes->candidates[chosen];
            alignment = GetEmployAlignment(preview.param);
            element = preview.param.classAttribute;
            nn::diag::LogVerbose(0, "kivo: shop: candidate %d chosen: %s, class %u, alignment %d, element %d",
                                 static_cast<int>(chosen), preview.name.text, unsigned(preview.param.classId),
                                 static_cast<int>(alignment), static_cast<int>(element));
            if (owner_->employStatus != nullptr) {
                owner_->employStatus->SetEmployCandidate(preview.param, preview.name, classes->HighestAttribute());
            }
            if (owner_->employAlign != nullptr) owner_->employAlign->SetCursor(alignment);
            if (owner_->employElement != nullptr) owner_->employElement->SetCursor(element);
            CloseEmployWindow(classes);
            SoftCloseWindow(owner_->employClassesBg);
            OpenEmployWindow(owner_->employAlign);
            SetStatusModes(true, false);
            state = AlignmentSelect;
        }
        return id;
    }
    case AlignmentSelect: {
        ShopEmployAlignSelectWindow* w = owner_->employAlign;
        if (w == nullptr || w->result == ShopEmployChoiceSelectWindow::Cancelled || cancelRequest) {
            cancelRequest = false;
            CloseEmployWindow(w);
            Framework::OpenUnderMenuRoot(owner_->employClassesBg);
            OpenEmployWindow(owner_->employClasses);
            SetStatusModes(false, false);
            state = ClassSelect;
            return id;
        }
        if (w->result == ShopEmployChoiceSelectWindow::Decided) {
            CloseEmployWindow(w);
            if (owner_->employElement != nullptr) owner_->employElement->SetCursor(element);
            OpenEmployWindow(owner_->employElement);
            SetStatusModes(false, true);
            state = ElementSelect;
        }
        return id;
    }
    case ElementSelect: {
        ShopEmployElementSelectWindow* w = owner_->employElement;
        if (w == nullptr || w->result == ShopEmployChoiceSelectWindow::Cancelled || cancelRequest) {
            cancelRequest = false;
            CloseEmployWindow(w);
            if (owner_->employAlign != nullptr) owner_->employAlign->SetCursor(alignment);
            OpenEmployWindow(owner_->employAlign);
            SetStatusModes(true, false);
            state = AlignmentSelect;
            return id;
        }
        if (w->result == ShopEmployChoiceSelectWindow::Decided) {
            state = Confirm;
        }
        return id;
    }
    case Confirm: {
        owner_->ShowLine(ConfirmLine, true, EmployPrice);
        ConfirmParam p = DefaultConfirmDescription();
        p.argInt[0] = EmployPrice;
        SetShopQuestion(p, ConfirmLine);
        if (OffersRename()) {
            p.labels[2] = GetMenuText(6003);
        }
        OpenConfirmWindow(&p);
        CloseEmployWindow(owner_->employElement);
        SetStatusModes(false, false);
        confirmResult = -1;
        state = ConfirmAnswer;
        return id;
    }
    case ConfirmAnswer: {
        if (cancelRequest) {
            cancelRequest = false;
            CloseConfirmWindow();
            owner_->CloseShopMessage();
        }
        if (ConfirmWindowPending(confirmResult)) return id;
        nn::diag::LogVerbose(0, "kivo: shop: the hire is answered %d", static_cast<int>(confirmResult));
        if (confirmResult == 0) {
            // The roster may have filled since the start: nothing is paid for a unit that
            // could not join.
            if (!HasFreeRosterSlot(g_army) || !HasEmployRoom(g_army)) {
                owner_->ShowLine(RosterFullLine, true, EmployPrice);
                counter = 0;
                state = Refused;
                return id;
            }
            if (owner_->price != nullptr) {
                owner_->price->amount = EmployPrice;
                owner_->price->StartPay();
            }
            state = Paying;
            return id;
        }
        if (confirmResult == 1) {
            owner_->ShowLine(DeclinedLine, true);
            counter = 0;
            state = Declined;
            return id;
        }
        if (confirmResult == 2) {
            owner_->CloseShopMessage();
            std::snprintf(renameBuffer, sizeof renameBuffer, "%s", preview.name.text);
            MenuNameInput::OpenParam p;
            p.capacity = static_cast<i32>(sizeof renameBuffer);
            p.mode = MenuNameInput::UnitName;
            p.cancelAllowed = 1;
            p.destination = renameBuffer;
            p.initialText = preview.name.text;
            const bool opened = MenuNameInput::Open(&p);
            if (opened) {
                MenuSystemButton::SetMode(3);
            }
            nn::diag::LogVerbose(0, "kivo: shop: the name entry %s for %s", opened ? "opens" : "is missing",
                                 preview.name.text);
            state = Rename;
            return id;
        }
        owner_->CloseShopMessage();
        if (owner_->employElement != nullptr) owner_->employElement->SetCursor(element);
        OpenEmployWindow(owner_->employElement);
        SetStatusModes(false, true);
        state = ElementSelect;
        return id;
    }
    case Rename:
        if (!MenuNameInput::IsDone()) {
            return id;
        }
        MenuSystemButton::SetMode(0);
        if (!MenuNameInput::IsCancelled() && renameBuffer[0] != 0) {
            std::snprintf(preview.name.text, sizeof preview.name.text, "%s", renameBuffer);
            preview.name.languageTag = static_cast<u8>(GetLanguage() + 1);
        }
        nn::diag::LogVerbose(0, "kivo: shop: the name entry has closed: the unit is named %s", preview.name.text);
        if (owner_->employStatus != nullptr) owner_->employStatus->SetEmployCandidate(preview.param, preview.name, 0);
        // The question again, with the windows as they were.
        state = Confirm;
        return id;
    case Paying:
        if (owner_->price == nullptr || owner_->price->finished != 0) {
            owner_->ShowLine(HiredLine, true);
            counter = 0;
            state = Paid;
        }
        return id;
    case Paid: {
        if (!LineOver()) {
            return id;
        }
        const u32 before = CountArmyUnits(g_army, false);
        EmployCandidate made = preview;
        ARMY_UNIT_SLOT* slot = MakeEmployedUnit(g_army, made, static_cast<u8>(alignment), element, g_shopRandomState);
        if (slot != nullptr) {
            nn::diag::LogVerbose(0,
                                 "kivo: shop: %s joins (class %u, alignment %d, element %u, stat 11 %u, counter %u): "
                                 "funds %u, roster %u -> %u",
                                 slot->name.text, unsigned(slot->param.classId), static_cast<int>(alignment),
                                 unsigned(slot->param.classAttribute), unsigned(slot->param.stat11),
                                 unsigned(slot->points), unsigned(g_army.money), unsigned(before),
                                 unsigned(CountArmyUnits(g_army, false)));
        } else {
            nn::diag::LogVerbose(0, "kivo: shop: the roster is full; no unit joins");
        }
        owner_->CloseShopMessage();
        if (owner_->price != nullptr) {
            (void)Framework::MenuWindow::SoftClose(owner_->price, false);
        }
        return Top();
    }
    case Refused:
        if (LineOver()) {
            if (owner_->price != nullptr) {
                (void)Framework::MenuWindow::SoftClose(owner_->price, false);
            }
            return Top();
        }
        return id;
    case Declined:
        if (LineOver()) {
            owner_->CloseShopMessage();
            if (owner_->price != nullptr) {
                (void)Framework::MenuWindow::SoftClose(owner_->price, false);
            }
            return Top();
        }
        return id;
    default:
        return id;
    }
}

} // namespace Kivo::Application
