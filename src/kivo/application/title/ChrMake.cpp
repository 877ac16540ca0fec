#include "kivo/application/title/ChrMake.h"

#include <cmath>
#include <cstdio>

#include "kivo/application/army/ARMY.h"
#include "kivo/application/effect/EffectControl.h"
#include "kivo/application/event/EventSystem.h"
#include "kivo/application/menu/MenuBlockFlags.h"
#include "kivo/application/newgame/BirthDayInputMenu.h"
#include "kivo/application/newgame/MenuElement.h"
#include "kivo/application/newgame/MenuTarot.h"
#include "kivo/application/newgame/NewGameCommon.h"
#include "kivo/application/newgame/NewGameRecords.h"
#include "kivo/application/text/TextLanguage.h"
#include "kivo/application/title/TitleCommon.h"
#include "kivo/application/unit/UnitFromRow.h"
#include "kivo/application/unit/UnitParam.h"
#include "kivo/framework/MenuLayer.h"
#include "kivo/framework/MenuResourceManager.h"
#include "kivo/framework/SoundStream.h"
#include "nn/diag/Log.h"
#include "nn/os/Tick.h"
#include "qs/QsEffControl.h"
#include "qs/QsEffLoad.h"

namespace Kivo::Application::Title {

using Framework::MenuWindow;
using Framework::WindowMsg;
namespace Id = Framework::WindowMsgId;
namespace Btn = Framework::MenuButton;

namespace {

constexpr const char* LayoutName = "mn_chrmake";
constexpr int BlockWord = 15;
constexpr int BlockBit = 3;
constexpr int IntroBlockBit = 4;
constexpr int StreamCue = 16;
constexpr int AnswerSe = 65;
constexpr f32 SlideOffsets[ChrMake::SlotCount] = {-6.0f, -3.0f, 0.0f, 3.0f, 6.0f};
constexpr f32 FinalRow[ChrMake::SlotCount] = {-4.8f, -2.4f, 0.0f, 2.4f, 4.8f};
constexpr u32 ResidentEffectFile = 2;
constexpr f32 HalfPi = 1.57079632679489661923f;

void PlayTitleSe(int index) {
    if (TitleCommon* common = TitleCommon::Get()) common->PlayBankSe(index);
}

MenuWindow* Layer0() {
    Framework::MenuLayerRoot* root = Framework::GetMenuRootWindow(0);
    return root != nullptr ? root->root : nullptr;
}

// Closes and deletes a child window unless a tree teardown took it already; one never opened
// into a tree is ours alone.
template <class T> void DropWindow(T*& w, const Framework::MenuWindowRef& ref, bool everInTree) {
    if (w == nullptr) return;
    if (!everInTree) {
        if (MenuWindow::DestroyTree(w)) MenuWindow::Delete(w);
    } else if (ref.Get() == w) {
        if ((w->flags & Framework::MenuWindowFlags::Open) != 0) (void)MenuWindow::Close(w);
        if (MenuWindow::DestroyTree(w)) MenuWindow::Delete(w);
    }
    w = nullptr;
}

class LibraryEffects final : public ChrMakeEffects {
public:
    QsEffHandle LoadFile(u32 file) override { return QsEffLoadEffect(file, 0, 0); }
    QsEffHandle LoadLogical(u32 id) override {
        // A resident effect comes from the common file's table, as the game's effect requests do.
        if (MapEffectFileId(id) == ResidentEffectFile) return EffectCreate(id, 0);
        return QsEffLoadEffect(MapEffectFileId(id), 0, 0);
    }
    int LoadState(QsEffHandle h) override {
        // A read queued behind another reads as 0 like a gone effect; it is still loading.
        if (QsEffHandleKind(h) == QsEffHandleKindMagic) {
            const QsEffMagicSlot* s = QsEffFindSlot(h);
            if (s != nullptr && s->state.load(std::memory_order_acquire) == QsSlotWaiting) return 1;
        }
        return EffectLoadedState(h);
    }
    void Start(QsEffHandle h) override {
        QsEffStartParams params;
        InitEffectStartParams(params, h, 0);
        (void)EffectStart(&params);
    }
    void PlayEntry(QsEffHandle h, i32 entry) override { (void)EffectPlayEntry(h, entry); }
    bool IsEntryPlaying(QsEffHandle h, i32 entry) override { return IsEffectEntryPlaying(h, entry); }
    bool IsDone(QsEffHandle h) override { return IsEffectDone(h); }
    void SetUserData(QsEffHandle h, void* data) override { QsEffSetUserData(h, data); }
    void SetCallback(QsEffHandle h, QsEffCallback fn) override { SetEffectCallback(h, fn); }
    void SetActive(QsEffHandle h, bool active) override { QsEffSetActive(h, active); }
    void SetPosition(QsEffHandle h, f32 x, f32 y, f32 z) override { EffectSetPosition(h, x, y, z); }
    void SetIntValue(QsEffHandle h, i32 value) override { QsEffSetIntValue(h, value); }
    void Reset(QsEffHandle h) override { QsEffReset(h); }
    void Release(QsEffHandle h) override { QsEffRelease(h); }
    void ShareTexture(QsEffHandle target, const char* targetName, QsEffHandle source,
                      const char* sourceName) override {
        (void)QsEffShareTexture(target, targetName, source, sourceName);
    }
};

} // namespace

ChrMakeEffects& LibraryChrMakeEffects() {
    static LibraryEffects effects;
    return effects;
}

ChrMake::CardEffects ChrMake::CardEffectRow(i32 code) {
    if (code < 0 || code >= static_cast<i32>(CardRows)) return {0, 0, 0, 0};
    const i16 c = static_cast<i16>(code / 2);
    return {static_cast<i16>(913 + c), static_cast<i16>(935 + c), static_cast<i16>(957 + c),
            static_cast<i16>((code & 1) != 0 ? 2 : 1)};
}

ChrMake* ChrMake::Create(MenuWindow* owner, ChrMakeEffects* effects) {
    auto* w = Framework::NewMenuWindow<ChrMake>();
    if (w == nullptr) return nullptr;
    w->effects_ = effects != nullptr ? effects : &LibraryChrMakeEffects();
    w->ownerWindow_ = owner;
    const Framework::MenuWindowArg create{Id::Create, 0, 0};
    w->Open(reinterpret_cast<u64>(owner), &create);
    w->flags |= Framework::MenuWindowFlags::FromFactory;
    return w;
}

ChrMake::~ChrMake() {
    if (BirthDayInputMenu* birthday = BirthDayInputMenu::Global(); birthday != nullptr && birthday->listener == this)
        birthday->listener = nullptr;
    ReleaseAll();
    DropWindow(tarotWindow, tarotRef, tarotOpened_);
    DropWindow(elementWindow, elementRef, true);
    ClearMenuBlockBit(BlockBit, BlockWord);
}

void ChrMake::Rewind() {
    state = 1;
    deity = 0;
    PrepareScreens();
}

// The layout and the tarot window come with the first new game, so that a title that never
// starts one builds neither.
void ChrMake::PrepareScreens() {
    if (prepared_) return;
    prepared_ = true;
    if (!LoadLayout(Framework::GetLayoutIdByName(LayoutName), 0))
        nn::diag::LogVerbose(1, "menu: no layout %s; the intro phases take no frames", LayoutName);
    firstWait_ = LayoutFrames("FirstWait");
    firstLoop_ = LayoutFrames("FirstLoop");
    firstOut_ = LayoutFrames("FirstOut");
    tarotWindow = MenuTarot::Create();
    tarotRef = tarotWindow;
    if (tarotWindow != nullptr) tarotWindow->listener = this;
}

u64 ChrMake::Procedure(const WindowMsg& msg) {
    switch (msg.id) {
    case Id::Create:
        inputOpen = 0;
        randomState = static_cast<u32>(nn::os::GetSystemTick().GetInt64Value());
        state = 0;
        for (i32& d : draws)
            d = -1;
        break;
    case Id::Update:
        Step();
        if (state == 29) {
            state = 0;
            NotifyOwner(OwnerCommandDone);
        }
        break;
    case Id::OpenStarted:
        SetMenuBlockBit(BlockBit, BlockWord);
        SetActive(true);
        Framework::PushMenuFocus(Framework::CurrentFocusStack(), this);
        break;
    case Id::CloseStarted:
        ClearMenuBlockBit(BlockBit, BlockWord);
        Framework::PopMenuFocus(Framework::CurrentFocusStack(), this);
        break;
    case Id::Input:
        if (inputOpen == 1) inputCopy = WindowInput(this);
        break;
    default:
        break;
    }
    return 0;
}

int ChrMake::LayoutFrames(const char* name) const {
    return PaneAnimFrames(RootObject(this), name);
}

void ChrMake::NotifyOwner(u32 command) {
    if (ownerWindow_ != nullptr) ownerWindow_->Send(Id::Command, command, 0, 0);
}

void ChrMake::Fail(const std::string& why) {
    error = why;
    nn::diag::LogVerbose(0, "new game: %s; back to the title menu", why.c_str());
    ReleaseAll();
    state = 0;
    inputOpen = 0;
    NotifyOwner(OwnerCommandBackToMenu);
}

// Listener ------------------------------------------------------------------------------------

void ChrMake::OnBirthdayMenuOpen() {
    mainSignal = 0;
    Entry(mainEffect, 3);
    state = 12;
    timer = 150;
}

void ChrMake::OnBirthdayDecide() {
    Entry(mainEffect, 5);
    Draw(4);
}

void ChrMake::OnAnswerDecide(int answer) {
    decidedAnswer = answer;
    state = 19;
}

void ChrMake::OnAnswerSelect(int answer) {
    decidedAnswer = answer;
}

void ChrMake::OnMainSignal(QsEffHandle, i32 value, void* userData) {
    if (userData != nullptr) static_cast<ChrMake*>(userData)->mainSignal = value;
}

// Effects -------------------------------------------------------------------------------------

bool ChrMake::Loaded(QsEffHandle& h, bool& stop) {
    if (h == 0) return true; // never loaded: left out
    const int s = effects_->LoadState(h);
    if (s < 0) {
        stop = true;
        return false;
    }
    if (s == 2) return true;
    if (s == 0 || waitFrames_ >= LoadWaitLimit) {
        // A failed read frees its slot; a load that never ends is given up. Either way the
        // sequence goes on without the effect.
        nn::diag::LogVerbose(1, "new game: effect handle 0x%x %s; its effect is left out", h,
                             s == 0 ? "failed to load" : "is still loading");
        if (s != 0) effects_->Release(h);
        h = 0;
        return true;
    }
    return false;
}

void ChrMake::StartEffect(QsEffHandle h) {
    if (h != 0) effects_->Start(h);
}

void ChrMake::Entry(QsEffHandle h, i32 entry) {
    if (h != 0 && entry >= 1 && entry <= 15) effects_->PlayEntry(h, entry);
}

QsEffHandle ChrMake::LoadEffectFile(u32 file) {
    const QsEffHandle h = effects_->LoadFile(file);
    if (h == 0)
        nn::diag::LogVerbose(1, "new game: effect file %u did not load; its effect is left out", file);
    else
        effects_->SetUserData(h, CurrentEffectUserData());
    return h;
}

QsEffHandle ChrMake::LoadEffectId(u32 id) {
    const QsEffHandle h = effects_->LoadLogical(id);
    if (h == 0)
        nn::diag::LogVerbose(1, "new game: effect %u did not load; its effect is left out", id);
    else
        effects_->SetUserData(h, CurrentEffectUserData());
    return h;
}

void ChrMake::LoadSlot(u32 slot) {
    if (slot >= SlotCount) return;
    const CardEffects row = CardEffectRow(draws[slot]);
    SlotEffects& s = slotEffects[slot];
    s.face = LoadEffectId(static_cast<u32>(row.face));
    s.question = LoadEffectId(static_cast<u32>(row.question));
    s.answers = LoadEffectId(static_cast<u32>(row.answers));
}

void ChrMake::Draw(int k) {
    (void)DrawCard(randomState, draws, k);
}

bool ChrMake::SkipPressed() const {
    return inputOpen == 1 && (inputCopy.trigger & (Btn::Decide | Btn::Cancel)) != 0;
}

bool ChrMake::AnyAnswerEntryPlaying() {
    if (cardAnswers == 0) return false;
    for (i32 e = 4; e <= 9; ++e)
        if (effects_->IsEntryPlaying(cardAnswers, e)) return true;
    return false;
}

void ChrMake::ToggleAnswerEntry(u32 on, u32 off, bool flag) {
    if (flag && (answerEntryMask & (1u << on)) == 0) {
        answerEntryMask = (answerEntryMask | (1u << on)) & ~(1u << off);
        Entry(cardAnswers, static_cast<i32>(on));
    } else if (!flag && (answerEntryMask & (1u << off)) == 0) {
        answerEntryMask = (answerEntryMask | (1u << off)) & ~(1u << on);
        Entry(cardAnswers, static_cast<i32>(off));
    }
}

void ChrMake::ReleaseAll() {
    if (effects_ == nullptr) return;
    auto drop = [this](QsEffHandle& h) {
        if (h != 0) effects_->Release(h);
        h = 0;
    };
    drop(frameEffect);
    drop(mainEffect);
    for (SlotEffects& s : slotEffects) {
        // The current card's handles are copies of a slot's; each goes once.
        if (s.face == cardFace) cardFace = 0;
        if (s.question == cardQuestion) cardQuestion = 0;
        if (s.answers == cardAnswers) cardAnswers = 0;
        drop(s.face);
        drop(s.question);
        drop(s.answers);
    }
    drop(cardFace);
    drop(cardQuestion);
    drop(cardAnswers);
    drop(godEffect);
    drop(godImageEffect);
    drop(cardBackEffect);
}

void ChrMake::Commit() {
    RecalcUnitParam(hero);
    hero.graphicId = CalcGraphicIdByClass(hero.unitId, hero.classId, hero.graphicsVariant,
                                          static_cast<u8>(hero.variantFlags & 0x1F), hero.side);
    hero.pool0 = hero.derived[0];
    if (ClassAllowsDeity(hero.classId, deity)) hero.deity = deity;
    u8 entries[CompanionDeityEntries] = {};
    u8* table = CompanionDeities();
    if (table != nullptr)
        for (int i = 0; i < CompanionDeityEntries; ++i)
            entries[i] = table[i];
    FillCompanionDeities(randomState, tables_, draws, answers, entries);
    if (table != nullptr)
        for (int i = 1; i < CompanionDeityEntries; ++i)
            table[i] = entries[i];
    ReleaseAll();
}

// The sequence --------------------------------------------------------------------------------

void ChrMake::Step() {
    (void)NextCreationRandom(randomState);
    bool stop = false;
    switch (state) {
    case 1: {
        StartNewGameFade(Opaque, 60);
        waitFrames_ = 0;
        const u32 language = static_cast<u32>(GetLanguage());
        const u8* data = titleData;
        u64 size = titleSize;
        if (data == nullptr) {
            if (const TitleCommon* common = TitleCommon::Get(); common != nullptr && common->HasData()) {
                data = common->data;
                size = common->size;
            }
        }
        std::string why;
        if (!ReadCreationTables(data, size, tables_, &why)) {
            Fail(why);
            return;
        }
        frameEffect = LoadEffectFile(language + FrameEffectFile);
        mainEffect = LoadEffectFile(language + MainEffectFile);
        cardBackEffect = LoadEffectFile(CardBackFile);
        const u8 level = 1;
        u32 unitRandom = randomState;
        (void)CreateUnitParamFromRow(hero, tables_.hero, tables_.heroBytes, nullptr, &level, &unitRandom,
                                     CompanionDeities());
        inputOpen = 0;
        state = 2;
        break;
    }
    case 2: {
        if (!IsNewGameFadeDone()) break;
        ++waitFrames_;
        const bool ready = Loaded(frameEffect, stop) & Loaded(mainEffect, stop) & Loaded(cardBackEffect, stop);
        if (stop || !ready) break;
        waitFrames_ = 0;
        Framework::PlayStreamSound(0, StreamCue, 0, true);
        state = 3;
        break;
    }
    case 3:
        StartEffect(frameEffect);
        StartEffect(mainEffect);
        if (mainEffect != 0) {
            effects_->SetUserData(mainEffect, this);
            effects_->SetCallback(mainEffect, &ChrMake::OnMainSignal);
        }
        SetCurrentEventNumbers(1, 1);
        g_eventDataManager.LoadChapter(1, true);
        Draw(0);
        cardSlot = 0;
        LoadSlot(0);
        inputOpen = 0;
        timer = firstWait_;
        state = 4;
        break;
    case 4:
        if (timer == firstWait_) SetNewGameFadeNow(ClearWhite);
        if (timer-- == 0) {
            Entry(mainEffect, 2);
            inputOpen = 1;
            inputCopy = {};
            timer = firstLoop_;
            state = 5;
        }
        break;
    case 5: {
        const bool skip = timer < firstLoop_ - 8 && SkipPressed();
        if (timer-- == 0 || skip) {
            Entry(mainEffect, 1);
            inputOpen = 0;
            timer = firstOut_;
            state = 6;
            Draw(1);
        }
        break;
    }
    case 6:
        if (timer-- == 0) {
            inputOpen = 0;
            state = 8;
            timer = 1;
            SetNewGameFadeNow(ClearWhite);
            ClearMenuBlockBit(IntroBlockBit, BlockWord);
            Draw(2);
        }
        break;
    case 8:
        if (--timer <= 0) {
            BirthDayInputMenu* birthday = BirthDayInputMenu::Global();
            if (birthday == nullptr) birthday = BirthDayInputMenu::CreateGlobal(0);
            if (birthday != nullptr) birthday->listener = this;
            state = 12;
            timer = 150;
            Draw(3);
        }
        break;
    case 12:
        // A main effect left out (its load failed or timed out) or already over never signals.
        if (mainEffect != 0 && mainSignal != 1 && !effects_->IsDone(mainEffect)) break;
        inputOpen = 1;
        inputCopy = {};
        timer = 1;
        Entry(mainEffect, 4);
        state = 13;
        break;
    case 13: {
        BirthDayInputMenu* birthday = BirthDayInputMenu::Global();
        if (birthday != nullptr && birthday->done == 0) break;
        if (birthday != nullptr) nn::diag::LogVerbose(1, "new game: birthday %d/%d", birthday->month, birthday->day);
        BirthDayInputMenu::DestroyGlobal();
        if (mainEffect != 0) effects_->Reset(mainEffect);
        state = 15;
        timer = 30;
        break;
    }
    case 15:
        if (--timer <= 0) {
            SetNewGameFadeNow(ClearBlack);
            state = 16;
        }
        break;
    case 16: {
        SlotEffects& s = slotEffects[cardSlot < SlotCount ? cardSlot : 0];
        ++waitFrames_;
        const bool ready = Loaded(s.face, stop) & Loaded(s.question, stop) & Loaded(s.answers, stop);
        if (stop || !ready) break;
        waitFrames_ = 0;
        if (cardSlot < 4) LoadSlot(cardSlot + 1);
        cardFace = s.face;
        cardQuestion = s.question;
        cardAnswers = s.answers;
        StartEffect(cardFace);
        if (cardFace != 0) effects_->ShareTexture(cardFace, "__dummy__card_normal", cardBackEffect, "card_normal");
        Entry(cardFace, CardEffectRow(draws[cardSlot]).faceEntry);
        PlayTitleSe(3);
        nn::diag::LogVerbose(1, "new game: tarot card %u of 5 (card code %d) shown", cardSlot + 1, draws[cardSlot]);
        StartEffect(cardQuestion);
        Entry(cardQuestion, 1);
        Framework::PushMenuFocus(Framework::CurrentFocusStack(), this);
        inputOpen = 1;
        inputCopy = {};
        state = 17;
        timer = 30;
        if (tarotWindow != nullptr) {
            // The window closed itself after the last card's answer but keeps its place in the
            // tree (and its open flag): it is opened again for each card.
            if ((tarotWindow->flags & Framework::MenuWindowFlags::Open) == 0 ||
                tarotWindow->transition.state != Framework::MenuWindowAnim::Opened) {
                tarotWindow->SetActive(true);
                MenuWindow::OpenWithParam(Layer0(), tarotWindow, nullptr);
            }
            tarotOpened_ = true;
            tarotWindow->Enable(false);
        }
        break;
    }
    case 17: {
        const i32 t = ++timer;
        if (t < 140) {
            if (SkipPressed()) {
                Entry(cardQuestion, 2);
                timer = 139;
            }
        } else if (t == 140) {
            Entry(cardQuestion, 3);
        } else if (t < 330) {
            if (SkipPressed()) {
                Entry(cardQuestion, 4);
                timer = 329;
            }
        } else if (t == 330) {
            StartEffect(cardAnswers);
        } else if (t == 450 || t == 460 || t == 470) {
            Entry(cardAnswers, (t - 440) / 10);
        } else if (t == 480) {
            shownAnswer = 1;
            if (inputCopy.source == Framework::InputSourcePointer && tarotWindow != nullptr) {
                const int hit = tarotWindow->HitTest(inputCopy.pointer.x, inputCopy.pointer.y);
                shownAnswer = hit < 0 ? 1 : hit;
            }
            if (tarotWindow != nullptr) tarotWindow->answer = shownAnswer;
            decidedAnswer = shownAnswer;
            Entry(cardAnswers, shownAnswer == 0 ? 15 : shownAnswer == 1 ? 13 : 14);
            PlayTitleSe(1);
        } else if (t == 485) {
            if (shownAnswer == 2) {
                Entry(cardAnswers, 7);
                Entry(cardAnswers, 8);
                answerEntryMask = (1u << 6) | (1u << 7) | (1u << 8);
            } else if (shownAnswer == 1) {
                Entry(cardAnswers, 7);
                Entry(cardAnswers, 9);
                answerEntryMask = (1u << 5) | (1u << 7) | (1u << 9);
            } else {
                Entry(cardAnswers, 8);
                Entry(cardAnswers, 9);
                answerEntryMask = (1u << 4) | (1u << 8) | (1u << 9);
            }
            state = 18;
            timer = 0;
            if (tarotWindow != nullptr) tarotWindow->Enable(true);
        }
        break;
    }
    case 18:
        if (tarotWindow != nullptr) shownAnswer = tarotWindow->answer;
        if (AnyAnswerEntryPlaying()) break;
        ToggleAnswerEntry(4, 7, shownAnswer == 0);
        ToggleAnswerEntry(5, 8, shownAnswer == 1);
        ToggleAnswerEntry(6, 9, shownAnswer == 2);
        break;
    case 19: {
        if (AnyAnswerEntryPlaying()) break;
        const i32 a = decidedAnswer >= 0 && decidedAnswer <= 2 ? decidedAnswer : 1;
        if (cardSlot < SlotCount) ApplyCardStats(hero, tables_.CardRow(draws[cardSlot]), a);
        Entry(cardAnswers, 10 + a);
        Entry(cardFace, 3);
        Entry(cardQuestion, 5);
        if (cardFace != 0) effects_->SetIntValue(cardFace, static_cast<i32>(cardSlot * 100));
        PlayNewGameSe(AnswerSe);
        if (cardSlot < SlotCount) answers[cardSlot] = static_cast<u8>(a);
        nn::diag::LogVerbose(1, "new game: answer %d to tarot card %u", a, cardSlot + 1);
        ++cardSlot;
        state = 20;
        timer = 0;
        break;
    }
    case 20: {
        const i32 t = ++timer;
        if (t <= 150 && cardFace != 0 && cardSlot >= 1)
            effects_->SetPosition(cardFace, SlideOffsets[cardSlot - 1] * std::sin(t / 150.0f * HalfPi), 0, 0);
        if (t == 150) {
            SlotEffects& s = slotEffects[cardSlot - 1];
            if (cardQuestion != 0) effects_->Release(cardQuestion);
            if (cardAnswers != 0) effects_->Release(cardAnswers);
            s.question = s.answers = 0;
            cardQuestion = cardAnswers = 0;
            if (cardSlot < SlotCount) {
                state = 16;
            } else {
                timer = 0;
                StartNewGameFadeFrom(ClearWhite, Opaque, 60);
                state = 21;
            }
        }
        break;
    }
    case 21:
        if (!IsNewGameFadeDone()) break;
        for (const SlotEffects& s : slotEffects)
            if (s.face != 0) effects_->SetActive(s.face, false);
        state = 22;
        break;
    case 22:
        DropWindow(elementWindow, elementRef, true);
        elementWindow = MenuElement::Create(reinterpret_cast<u64>(this));
        elementRef = elementWindow;
        if (elementWindow != nullptr) MenuWindow::OpenWithParam(Layer0(), elementWindow, nullptr);
        StartNewGameFade(ClearWhite, 120);
        state = 23;
        break;
    case 23: {
        if (!IsNewGameFadeDone()) break;
        if (elementWindow != nullptr && elementWindow->state != MenuElement::Done) break;
        const i32 selection = elementWindow != nullptr ? elementWindow->selection : 0;
        deity = selection >= 0 && selection < 6 ? ElementDeity[selection] : 0;
        nn::diag::LogVerbose(1, "new game: element %d chosen (deity %u)", selection, deity);
        if (deity >= 1 && deity <= 6) godIndex = deity - 1;
        godEffect = LoadEffectFile(GodFile);
        godImageEffect = LoadEffectId(GodImageId + static_cast<u32>(godIndex));
        state = 24;
        break;
    }
    case 24:
        if (!IsNewGameFadeDone()) break;
        if (elementWindow != nullptr && elementRef.Get() == elementWindow) MenuWindow::StartClose(elementWindow);
        // The closed window deletes itself: it is not ours to drop again.
        elementWindow = nullptr;
        state = 25;
        break;
    case 25: {
        ++waitFrames_;
        const bool ready = Loaded(godEffect, stop) & Loaded(godImageEffect, stop);
        if (stop || !ready) break;
        waitFrames_ = 0;
        StartEffect(godEffect);
        StartEffect(godImageEffect);
        char target[32];
        char source[40];
        for (int i = 0; i < 3; ++i) {
            std::snprintf(target, sizeof target, "__dummy__god_%.2d", i);
            std::snprintf(source, sizeof source, "chmake_god_%.4d_%.2d", godIndex, i);
            if (godEffect != 0) effects_->ShareTexture(godEffect, target, godImageEffect, source);
        }
        Entry(godEffect, 1);
        state = 26;
        break;
    }
    case 26:
        for (int i = 0; i < SlotCount; ++i) {
            const QsEffHandle face = slotEffects[i].face;
            if (face == 0) continue;
            effects_->SetActive(face, true);
            effects_->SetPosition(face, FinalRow[i], 0, 0);
            Entry(face, 5);
        }
        StartNewGameFade(ClearWhite, 120);
        timer = 0;
        state = 27;
        break;
    case 27: {
        i32 t = ++timer;
        if (t > 330 && t < 450 && SkipPressed()) t = timer = 450;
        if (t == 100) Entry(frameEffect, 2);
        if (t == 330) Entry(frameEffect, 3);
        if (t == 450) {
            Entry(frameEffect, 1);
            for (const SlotEffects& s : slotEffects)
                Entry(s.face, 4);
            PlayTitleSe(4);
            Entry(godEffect, 2);
        } else if (t > 450 && (frameEffect == 0 || effects_->IsDone(frameEffect))) {
            state = 28;
            timer = 0;
        }
        break;
    }
    case 28:
        if (++timer == 4) {
            Commit();
            state = 29;
        }
        break;
    default:
        break;
    }
}

} // namespace Kivo::Application::Title
