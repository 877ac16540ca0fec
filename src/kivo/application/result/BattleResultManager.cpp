#include "kivo/application/result/BattleResultManager.h"
#include "kivo/application/battle/BattleInputLocks.h"

#include <cstdio>

#include "kivo/application/battle/BattleMenuRoot.h"
#include "kivo/application/battlewin/BattleSystemMenu.h"
#include "kivo/application/effect/EffectControl.h"
#include "kivo/application/event/EventSoundSlots.h"
#include "kivo/application/hud/InterventionMenuWindow.h"
#include "kivo/application/menu/MenuBlockFlags.h"
#include "kivo/application/menu/MenuSystemButton.h"
#include "kivo/application/result/BattleReactionEffect.h"
#include "kivo/application/result/ResultWindowParts.h"
#include "kivo/framework/MenuInputState.h"
#include "kivo/framework/MenuLayer.h"
#include "kivo/framework/SoundStream.h"
#include "kivo/graphics/ScreenFade.h"
#include "nn/diag/Log.h"
#include "ov/memory/Memory.h"
#include "qs/QsEffLibrary.h"

namespace Kivo::Application {

u8 g_sceneDisplaySwitches[SceneDisplaySwitchCount] = {};

void SetDisplaySwitches(bool on, u32 mask) {
    for (int n = 0; n < SceneDisplaySwitchCount; ++n)
        if ((mask >> n) & 1) g_sceneDisplaySwitches[n] = on ? 1 : 0;
}

void (*BattleResultManager::createResultWindows)(BattleResultManager&) = nullptr;
void (*BattleResultManager::releaseResultWindows)(BattleResultManager&) = nullptr;

namespace {

using Framework::MenuInputState;
namespace Id = Framework::WindowMsgId;

BattleResultManager* g_manager = nullptr;

i32 DefaultTimingRow(int row) {
    return GameTimingRow(row);
}

} // namespace

// The frame counts of the menu timing rows until the menu data carries the timing table.
i32 GameTimingRow(int row) {
    switch (row) {
    case 11: // total window: before the bonus rolls in
    case 12: // total window: after the totals settle
        return 20;
    case 13: // between two guest shares
        return 10;
    case 14: // stagger of the experience rows
    case 28: // stagger of the skill rows
        return 8;
    case 15: // count steps of a unit row
    case 16: // count steps of the rolling counter with its second number
    case 17: // and without
        return 30;
    case 18: // after the counting
        return 20;
    case 20: // after a row's fade-in
    case 26: // before a skill row's entries appear
        return 10;
    case 27: // skill window page time
        return 60;
    case 21:
        return 60;
    case 22:
        return 90;
    case 23:
        return 60;
    case 24:
        return 30;
    case 25:
        return 120;
    default:
        return 0;
    }
}

namespace {
bool DefaultStreamStopped() {
    return IsStream0Stopped(false);
}
void DefaultStopMusic() {
    Framework::StopStream(0, 1000);
    StopEventMusicRequest();
}
void DefaultPlayMusic(int cue) {
    Framework::PlayStreamSound(0, cue, 0, true);
}
u32 DefaultEffectCreate(u32 id, u32 variant) {
    return EffectCreate(id, variant);
}
int DefaultLoadState(u32 handle) {
    if (handle == 0) return 0;
    // A magic file that failed to load gives its slot back: nothing is left to wait for.
    if (QsEffHandleKind(handle) == QsEffHandleKindMagic && QsEffFindSlot(handle) == nullptr) return 2;
    return EffectLoadedState(handle);
}
void DefaultEffectStart(u32 handle) {
    QsEffStartParams params{};
    InitEffectStartParams(params, handle, 0);
    EffectStart(&params);
}
void DefaultEffectEntry(u32 handle, i32 entry) {
    EffectPlayEntry(handle, entry);
}
void DefaultEffectRelease(u32 handle) {
    // The banner must not outlive the result: the world map drew it on after the battle.
    if (handle != 0) QsEffRelease(handle);
}
void DefaultFade(int channel, u32 colour, u32 frames, u32 priority) {
    Graphics::SetScreenFade(channel, Graphics::ScreenFadeRequest{colour, frames, priority});
}
void DefaultFadeCut(int channel, u32 colour, u32, u32 priority) {
    Graphics::SetScreenFadeAtOnce(channel, colour, priority);
}
bool DefaultFadesFinished() {
    return Graphics::GetScreenFadeState(Graphics::ScreenFadeAllChannels) == 1;
}
bool DefaultOpenUnitScreen(int mode) {
    BattleMenuRoot* root = BattleMenuRoot::Get();
    return root != nullptr && root->OpenUnitScreen(mode, false, false, true, false);
}
bool DefaultBusy() {
    const BattleMenuRoot* root = BattleMenuRoot::Get();
    return root != nullptr && root->unitScreenBusy != 0;
}
void DefaultOnEvent(u32, void (*)(u32, int)) {}
void DefaultReport(const char* line) {
    nn::diag::LogVerbose(1, "kivo: %s", line);
}

const BattleResultStageServices DefaultServices{
    DefaultStreamStopped,  DefaultStopMusic,   DefaultPlayMusic,     DefaultEffectCreate,
    DefaultLoadState,      DefaultEffectStart, DefaultEffectEntry,   DefaultEffectRelease,
    DefaultFade,           DefaultFadeCut,     DefaultFadesFinished, DefaultTimingRow,
    DefaultOpenUnitScreen, DefaultBusy,        DefaultReport,        DefaultOnEvent};
BattleResultStageServices g_stage = DefaultServices;

const BattleResultStageServices& S() {
    return g_stage;
}

struct CreateArgs {
    BattleResultParams params;
    const BattleResultInput* input;
};

// A sequence's common part: the manager, its id, its state and frame counter.
class ResultSequence : public ISequenceProcessObject {
public:
    ResultSequence(BattleResultManager& m, u16 id) : m_(m), id_(id) {}
    void Input(const MenuInputState&) override {}

protected:
    void Enter(i32 s, bool restart) {
        state_ = s;
        if (restart) counter_ = 0;
    }
    bool Cleared() const { return m_.resultKind == 0; }
    void Entry(i32 e) {
        if (m_.clearEffect != 0) S().effectEntry(m_.clearEffect, e);
    }
    static void Pass(IBattleResultWindow* w, const MenuInputState& input) {
        if (w != nullptr) w->PassInput(input);
    }
    static bool Done(const IBattleResultWindow* w) { return w == nullptr || w->IsDone(); }
    static bool Has(const IBattleResultWindow* w) { return w != nullptr && w->HasContent(); }

    BattleResultManager& m_;
    u16 id_;
    i32 state_ = 0;
    i32 counter_ = 0;
};

class ClearStageSequence final : public ResultSequence {
public:
    explicit ClearStageSequence(BattleResultManager& m) : ResultSequence(m, BattleResultManager::ClearStageId) {}
    void Start(void*) override {
        Enter(0, true);
        m_.SaveDisplaySwitches();
    }
    u16 Update() override {
        switch (state_) {
        case 0:
            if (m_.stopMusic) {
                if (!S().stream0Stopped()) return id_;
                S().playResultMusic(Cleared() ? 4 : 5);
            }
            Enter(1, false);
            break;
        case 1:
            m_.clearEffect = S().effectCreate(788, 0);
            if (m_.clearEffect != 0) S().effectOnEvent(m_.clearEffect, &BattleResultManager::OnClearEffectEvent);
            Enter(3, false);
            break;
        case 3:
            if (m_.clearEffect != 0 && S().effectLoadState(m_.clearEffect) != 2) break;
            if (m_.clearEffect != 0) S().effectStart(m_.clearEffect);
            Enter(4, false);
            break;
        case 4:
            Entry(Cleared() ? 4 : 5);
            g_battleReactionEffect.Request(4, true, 6);
            Enter(5, true);
            break;
        case 5:
            if (counter_ < S().timingRow(21) + S().timingRow(25))
                ++counter_;
            else
                Enter(6, true);
            break;
        case 6:
            Enter(7, true);
            if (m_.HasEvaluationWindows()) {
                Entry(Cleared() ? 1 : 6);
            } else if (!Cleared()) {
                Entry(13);
                Enter(8, false);
            } else {
                Entry(11);
            }
            break;
        case 7:
            if (counter_ >= S().timingRow(22)) Enter(8, false);
            ++counter_;
            break;
        case 8:
            return BattleResultManager::EvaluationStageId;
        }
        return id_;
    }
    void Input(const MenuInputState& input) override {
        if (state_ == 5 && counter_ >= S().timingRow(21) && m_.SkipPressed(input)) Enter(6, true);
    }
};

class EvaluationStageSequence final : public ResultSequence {
public:
    explicit EvaluationStageSequence(BattleResultManager& m)
        : ResultSequence(m, BattleResultManager::EvaluationStageId) {}
    void Start(void*) override { Enter(9, true); }
    u16 Update() override {
        ++counter_;
        switch (state_) {
        case 9:
            Enter(10, false);
            break;
        case 10:
            if (Has(m_.dropItemWindow)) {
                m_.OpenResultWindow(m_.dropItemWindow);
                Enter(11, false);
            } else {
                Enter(12, false);
            }
            break;
        case 11:
            if (Done(m_.dropItemWindow)) Enter(12, false);
            break;
        case 12:
            if (m_.dropItemWindow) m_.dropItemWindow->HideResult();
            if (Has(m_.bonusWindow)) {
                m_.OpenResultWindow(m_.bonusWindow);
                Enter(13, false);
            } else {
                Enter(14, false);
            }
            break;
        case 13:
            if (Done(m_.bonusWindow)) Enter(14, false);
            break;
        case 14:
            if (m_.bonusWindow) m_.bonusWindow->HideResult();
            Enter(15, true);
            counter_ = 1;
            if (!m_.HasEvaluationWindows()) return BattleResultManager::ExpStageId;
            Entry(Cleared() ? 12 : 15);
            break;
        case 15:
            if (counter_ >= S().timingRow(23)) return BattleResultManager::ExpStageId;
            break;
        }
        return id_;
    }
    void Input(const MenuInputState& input) override {
        if (state_ == 13 && Has(m_.bonusWindow)) Pass(m_.bonusWindow, input);
        if (state_ == 11 && Has(m_.dropItemWindow)) Pass(m_.dropItemWindow, input);
    }
};

class ExpStageSequence final : public ResultSequence {
public:
    explicit ExpStageSequence(BattleResultManager& m) : ResultSequence(m, BattleResultManager::ExpStageId) {}
    void Start(void*) override { Enter(16, true); }
    u16 Update() override {
        ++counter_;
        IBattleResultWindow* total = m_.totalExpWindow;
        switch (state_) {
        case 16:
            Enter(17, false);
            break;
        case 17:
            if (total) m_.OpenResultWindow(total);
            Report();
            Enter(18, false);
            break;
        case 18:
            if (!total || total->GetState() == 7) Enter(19, false);
            break;
        case 19:
            Enter(20, false);
            break;
        case 20:
            if (m_.expWindow) m_.OpenResultWindow(m_.expWindow);
            Enter(21, false);
            break;
        case 21:
            if (!Done(m_.expWindow)) break;
            if (Has(m_.boostItemWindow)) {
                if (total) total->SetState(8);
                Enter(22, false);
            } else {
                Enter(m_.learnedSkill ? 27 : 26, false);
            }
            break;
        case 22:
            if (!total || total->GetState() == 14) Enter(24, false);
            break;
        case 24:
            m_.OpenResultWindow(m_.boostItemWindow);
            Enter(25, false);
            break;
        case 25:
            if (Done(m_.boostItemWindow)) Enter(m_.learnedSkill ? 27 : 26, false);
            break;
        case 27:
            if (!total || total->GetState() == 16) Enter(28, false);
            break;
        case 28:
            if (m_.skillWindow) m_.OpenResultWindow(m_.skillWindow);
            Enter(29, false);
            break;
        case 29:
            if (Done(m_.skillWindow)) Enter(30, false);
            break;
        case 26:
        case 30:
            Enter(31, false);
            break;
        case 31:
            S().fade(2, 0xFF000000u, static_cast<u32>(S().timingRow(24)), 128);
            Enter(32, false);
            break;
        case 32:
            if (!S().fadesFinished()) break;
            Entry(14);
            m_.ReleaseResultMenus();
            S().fade(2, 0, 0, 128);
            S().fade(4, 0xFF000000u, 0, 128);
            return BattleResultManager::UnitStageId;
        }
        return id_;
    }
    void Input(const MenuInputState& input) override {
        if (state_ == 18 || state_ == 22) Pass(m_.totalExpWindow, input);
        if (state_ == 21) Pass(m_.expWindow, input);
        if (state_ == 25 && Has(m_.boostItemWindow)) Pass(m_.boostItemWindow, input);
        if (state_ == 29 && m_.learnedSkill) Pass(m_.skillWindow, input);
    }

private:
    // The experience numbers and every unit's levels before and after, in plain lines.
    void Report() const {
        char line[160];
        std::snprintf(line, sizeof line, "battle results: experience %d (without bonuses %d), pool %d, units %d",
                      m_.totals.experienceTotal, m_.totals.experienceWithoutBonuses, m_.totals.poolAfterConversion,
                      m_.unitResultCount);
        S().report(line);
        for (i32 i = 0; i < m_.unitResultCount; ++i) {
            const UnitResultRecord* r = m_.displayOrder[i];
            if (!r) continue;
            std::snprintf(line, sizeof line, "battle results: roster %d gains %d, level %d -> %d", r->rosterIndex,
                          r->experienceGained, r->levelBefore, r->levelAfter);
            S().report(line);
        }
    }
};

class UnitAddExpulsionStageSequence final : public ResultSequence {
public:
    explicit UnitAddExpulsionStageSequence(BattleResultManager& m)
        : ResultSequence(m, BattleResultManager::UnitStageId) {}
    void Start(void*) override { Enter(37, true); }
    u16 Update() override {
        ++counter_;
        switch (state_) {
        case 37:
            OpenScreen(6, false, 38);
            break;
        case 38:
            AfterScreen(35);
            break;
        case 35:
            OpenScreen(7, true, 36);
            break;
        case 36:
            AfterScreen(33);
            break;
        case 33:
            if (!S().fadesFinished()) break;
            ReleaseScreen();
            ClearMenuBlockBit(3, 15);
            S().openUnitScreen(5);
            Enter(34, false);
            m_.StopMusicStep();
            break;
        case 34:
            if (S().unitScreenBusy()) break;
            S().fadeCut(3, 0, 0, 128);
            if (m_.endInBlack)
                S().fadeCut(4, 0xFF000000u, 0, 128);
            else
                S().fade(4, 0, 60, 128);
            m_.StopMusicStep();
            Enter(39, true);
            break;
        case 39: {
            // Counted from entering: the state's first frame is frame 1.
            const bool over = m_.stopMusic ? (S().stream0Stopped() || counter_ > 60) : counter_ >= 60;
            if (!over) break;
            if (m_.clearEffect != 0) S().effectRelease(m_.clearEffect);
            m_.clearEffect = 0;
            SetDisplaySwitches(true, m_.savedSwitchMask);
            return BattleResultManager::StageEndId;
        }
        }
        return id_;
    }

private:
    // The manager leaves the modal stack and gives up layer 0 before a unit screen opens: the
    // root's transition waits until no other window of that layer is open, and a manager still
    // open there would hold the result forever. Disabled, it keeps its frame updates.
    void ReleaseScreen() {
        Framework::RemoveModalWindow(Framework::g_menuSystem.modal, &m_);
        if ((m_.flags & Framework::MenuWindowFlags::Active) == 0) return;
        Framework::MenuWindow::SetEnable(&m_, false);
        nn::diag::LogVerbose(1, "kivo: result gives menu layer 0 to the unit screens");
    }
    void OpenScreen(int mode, bool clearBlock, i32 next) {
        S().fadeCut(3, 0xFF000000u, 0, 128);
        ReleaseScreen();
        if (BattleMenuRoot* root = BattleMenuRoot::Get()) root->pendingWord = 0;
        if (clearBlock) ClearMenuBlockBit(3, 15);
        S().openUnitScreen(mode);
        Enter(next, false);
        m_.StopMusicStep();
    }
    void AfterScreen(i32 next) {
        if (S().unitScreenBusy()) return;
        S().fadeCut(4, 0xFF000000u, 0, 128);
        Enter(next, false);
    }
};

class StageEndSequence final : public ISequenceProcessObject {
public:
    void Start(void*) override {}
    void Input(const MenuInputState&) override {}
    u16 Update() override { return BattleResultManager::StageEndId; }
};

} // namespace

void SetBattleResultStageServices(const BattleResultStageServices& services) {
    g_stage = services;
    // Entries left out keep their defaults.
    auto fill = [](auto& field, auto def) {
        if (!field) field = def;
    };
    fill(g_stage.stream0Stopped, DefaultServices.stream0Stopped);
    fill(g_stage.stopMusic, DefaultServices.stopMusic);
    fill(g_stage.playResultMusic, DefaultServices.playResultMusic);
    fill(g_stage.effectCreate, DefaultServices.effectCreate);
    fill(g_stage.effectLoadState, DefaultServices.effectLoadState);
    fill(g_stage.effectStart, DefaultServices.effectStart);
    fill(g_stage.effectEntry, DefaultServices.effectEntry);
    fill(g_stage.effectRelease, DefaultServices.effectRelease);
    fill(g_stage.fade, DefaultServices.fade);
    fill(g_stage.fadeCut, DefaultServices.fadeCut);
    fill(g_stage.fadesFinished, DefaultServices.fadesFinished);
    fill(g_stage.timingRow, DefaultServices.timingRow);
    fill(g_stage.openUnitScreen, DefaultServices.openUnitScreen);
    fill(g_stage.unitScreenBusy, DefaultServices.unitScreenBusy);
    fill(g_stage.report, DefaultServices.report);
    fill(g_stage.effectOnEvent, DefaultServices.effectOnEvent);
}

const BattleResultStageServices& GetBattleResultStageServices() {
    return g_stage;
}

void* ISequenceProcessObject::operator new(std::size_t size) noexcept {
    return Ov::Memory::Allocate(size, 16, Ov::Memory::MS_MENU, "ISequenceProcessObject", 102);
}

void ISequenceProcessObject::operator delete(void* p) {
    Ov::Memory::Free(p);
}

BattleResultManager::BattleResultManager() = default;

BattleResultManager::~BattleResultManager() {
    for (ISequenceProcessObject*& s : sequences) {
        delete s;
        s = nullptr;
    }
    if (g_manager == this) g_manager = nullptr;
}

BattleResultManager* BattleResultManager::Create(const BattleResultParams& params, const BattleResultInput& input) {
    if (g_manager != nullptr) return nullptr;
    BattleResultManager* w = Framework::NewMenuWindow<BattleResultManager>();
    if (w == nullptr) return nullptr;
    const CreateArgs args{params, &input};
    const Framework::MenuWindowArg create{Id::Create, reinterpret_cast<u64>(&args), 0};
    g_manager = w;
    w->Open(0, &create);
    w->flags |= Framework::MenuWindowFlags::FromFactory;
    return w;
}

BattleResultManager* BattleResultManager::Get() {
    return g_manager;
}

bool BattleResultManager::IsFinished() {
    return g_manager != nullptr && (g_manager->currentId >> 8) == 6;
}

void BattleResultManager::DestroyManager() {
    BattleResultManager* w = g_manager;
    if (w == nullptr) return;
    g_battleReactionEffect.ClearRequest(4, true);
    g_manager = nullptr;
    w->flags |= Framework::MenuWindowFlags::DestroyOnClose;
    Framework::MenuWindow::Destroy(w);
}

u64 BattleResultManager::Procedure(const Framework::WindowMsg& msg) {
    switch (msg.id) {
    case Id::Create: {
        const auto* args = reinterpret_cast<const CreateArgs*>(msg.param1);
        if (args == nullptr) return 0;
        resultKind = args->params.resultKind;
        stopMusic = args->params.stopMusic;
        endInBlack = args->params.endInBlack;
        sequences[1] = new ClearStageSequence(*this);
        sequences[2] = new EvaluationStageSequence(*this);
        sequences[3] = new ExpStageSequence(*this);
        sequences[4] = new UnitAddExpulsionStageSequence(*this);
        sequences[6] = new StageEndSequence();
        started = 0;
        savedSwitchMask = 0;
        switchesHidden = 0;
        const bool interruptShown = LeaveBattleInterruptWindow();
        nn::diag::LogVerbose(1, "kivo: result tells the interrupt window to leave (%s)",
                             interruptShown ? "it plays interrupt_out" : "not shown");
        // The result keeps the screen until the battle ends: no interruption shows again.
        g_battleInputLocks.intervention = 1;
        nn::diag::LogVerbose(1, "kivo: result holds the battle's intervention lock");
        // The battle's HUD and menus give the screen to the result.
        if (BattleMenuRoot* root = BattleMenuRoot::Get()) {
            root->HideWindows(~0u);
            root->reshow = 0;
            nn::diag::LogVerbose(1, "kivo: result hides the battle menus (mask 0x%X)", root->hiddenMask);
        }
        // The rest of the HUD (the help line, the turn-order list, the command menus) goes too.
        PutAwayBattleHud(HudPutAway::Result);
        SetMenuBlockBit(3, 15);
        if (args->input != nullptr) {
            BattleResultInput in = *args->input;
            in.cleared = resultKind == 0;
            ComputeResults(in);
        }
        CreateResultMenus();
        started = 1;
        OpenResultWindow(nullptr);
        CloseSystemCommand(true);
        MenuSystemButton::Close(nullptr, false);
        return 0;
    }
    case Id::Destroy:
        Framework::RemoveModalWindow(Framework::g_menuSystem.modal, this);
        ReleaseResultMenus();
        // Destroyed before the last stage: what the stages would have undone is undone here,
        // so no block bit, hidden switch or effect (whose event callback names the manager)
        // outlives it.
        if (clearEffect != 0) S().effectRelease(clearEffect);
        clearEffect = 0;
        if (switchesHidden) SetDisplaySwitches(true, savedSwitchMask);
        switchesHidden = 0;
        ClearMenuBlockBit(3, 15);
        return 0;
    case Id::Update:
        UpdateSequences();
        return 0;
    case Id::Draw: {
        ISequenceProcessObject* s = sequences[currentId >> 8];
        if (s) s->Notify(msg.param3);
        return 0;
    }
    case Id::OpenStarted: {
        ISequenceProcessObject* s = sequences[currentId >> 8];
        if (!s) return 0;
        if (stopMusic) S().stopMusic();
        Framework::PushModalWindow(Framework::g_menuSystem.modal, this);
        s->Start(nullptr);
        openFloat = 0.0f;
        return 0;
    }
    case Id::CloseStarted:
        Framework::RemoveModalWindow(Framework::g_menuSystem.modal, this);
        return 0;
    case Id::Input: {
        ISequenceProcessObject* s = sequences[currentId >> 8];
        if (!started || !s) return 0;
        const auto* own = static_cast<const Framework::MenuInputState*>(inputContext[0]);
        s->Input(own != nullptr ? *own : *Framework::GetMenuInputState());
        return 0;
    }
    default:
        return 0;
    }
}

void BattleResultManager::UpdateSequences() {
    ISequenceProcessObject* s = sequences[(currentId >> 8) % SequenceSlots];
    if (s == nullptr) return;
    const u16 next = s->Update();
    if (started && next != currentId) {
        currentId = next;
        ISequenceProcessObject* n = sequences[(currentId >> 8) % SequenceSlots];
        if (n) n->Start(nullptr);
    }
}

void BattleResultManager::CreateResultMenus() {
    if (dropItemWindow != nullptr) return;
    if (createResultWindows) createResultWindows(*this);
}

void BattleResultManager::ReleaseResultMenus() {
    Framework::PopMenuFocus(Framework::CurrentFocusStack(), this);
    if (releaseResultWindows) releaseResultWindows(*this);
    dropItemWindow = boostItemWindow = bonusWindow = expWindow = totalExpWindow = skillWindow = nullptr;
}

bool BattleResultManager::HasEvaluationWindows() const {
    if (dropItemWindow != nullptr && dropItemWindow->HasContent()) return true;
    return bonusWindow != nullptr && bonusWindow->HasContent();
}

void BattleResultManager::OpenResultWindow(IBattleResultWindow* window) {
    if (window != nullptr) {
        window->OpenResult();
        return;
    }
    flags |= Framework::MenuWindowFlags::StopWhenClosed;
    SetActive(false);
    Framework::MenuLayerRoot* root = Framework::GetMenuRootWindow(0);
    MenuWindow::OpenWithParam(root != nullptr ? root->root : nullptr, this, nullptr);
}

void BattleResultManager::SaveDisplaySwitches() {
    static constexpr int Saved[] = {0, 1, 2, 3, 4, 5, 6, 7, 11, 12, 15};
    savedSwitchMask = 0;
    for (int n : Saved)
        if (g_sceneDisplaySwitches[n] == 1) savedSwitchMask |= 1u << n;
}

void BattleResultManager::OnClearEffectEvent(u32, int event) {
    if (event != 0 || g_manager == nullptr || g_manager->switchesHidden) return;
    SetDisplaySwitches(false, g_manager->savedSwitchMask);
    g_manager->switchesHidden = 1;
}

void BattleResultManager::StopMusicStep() {
    if (stopMusic) S().stopMusic();
}

bool BattleResultManager::SkipPressed(const Framework::MenuInputState& input) const {
    return BattleResult::IsResultSkipPress(input);
}

} // namespace Kivo::Application
