#pragma once
// The new game's character creation: a frame-timed run of effects (the narration, five tarot
// cards, the chosen deity) around the birthday, tarot and element screens, building the hero
// from the answers. The owner is told {28, 7} when the run is over.
#include <string>

#include "common/Types.h"
#include "kivo/application/newgame/ChrMakeListener.h"
#include "kivo/application/newgame/ChrMakeRules.h"
#include "kivo/application/unit/UNIT_PARAM.h"
#include "kivo/framework/MenuInputState.h"
#include "kivo/framework/MenuWindow.h"
#include "qs/QsEffLibrary.h"

namespace Kivo::Application::Title {

class MenuTarot;
class MenuElement;

// The effect calls the sequence makes; the product's go to the effect library.
class ChrMakeEffects {
public:
    virtual ~ChrMakeEffects() = default;
    // An effect file by number, and a logical effect id through the effect-id mapping (a
    // resident effect comes from the resident table). 0 when nothing could be had.
    virtual QsEffHandle LoadFile(u32 file) = 0;
    virtual QsEffHandle LoadLogical(u32 id) = 0;
    // 2 once loaded; -1 for a handle of neither kind.
    virtual int LoadState(QsEffHandle h) = 0;
    virtual void Start(QsEffHandle h) = 0;
    virtual void PlayEntry(QsEffHandle h, i32 entry) = 0;
    virtual bool IsEntryPlaying(QsEffHandle h, i32 entry) = 0;
    virtual bool IsDone(QsEffHandle h) = 0;
    virtual void SetUserData(QsEffHandle h, void* data) = 0;
    virtual void SetCallback(QsEffHandle h, QsEffCallback fn) = 0;
    virtual void SetActive(QsEffHandle h, bool active) = 0;
    virtual void SetPosition(QsEffHandle h, f32 x, f32 y, f32 z) = 0;
    virtual void SetIntValue(QsEffHandle h, i32 value) = 0;
    virtual void Reset(QsEffHandle h) = 0;
    virtual void Release(QsEffHandle h) = 0;
    virtual void ShareTexture(QsEffHandle target, const char* targetName, QsEffHandle source,
                              const char* sourceName) = 0;
};
ChrMakeEffects& LibraryChrMakeEffects();

class ChrMake : public Framework::MenuWindowWrap, public ChrMakeListener {
public:
    static constexpr u32 FrameEffectFile = 1108; // + text language
    static constexpr u32 MainEffectFile = 1116;  // + text language
    static constexpr u32 CardBackFile = 10130;
    static constexpr u32 GodFile = 10133;
    static constexpr u32 GodImageId = 980; // + deity - 1
    static constexpr u32 Opaque = 0xFFFFFFFFu;
    static constexpr u32 ClearWhite = 0x00FFFFFFu;
    static constexpr u32 ClearBlack = 0x00000000u;
    static constexpr int SlotCount = 5;
    static constexpr u32 OwnerCommandDone = 7;
    static constexpr u32 OwnerCommandBackToMenu = 3;
    // Frames an effect load may take before the sequence goes on without it.
    static constexpr i32 LoadWaitLimit = 600;

    // The effects of each card code (row = code): face, question, answers, face entry.
    struct CardEffects {
        i16 face, question, answers, faceEntry;
    };
    static CardEffects CardEffectRow(i32 code);

    // owner: the window told {28, 7} at the end (null: none).
    static ChrMake* Create(Framework::MenuWindow* owner, ChrMakeEffects* effects = nullptr);
    ~ChrMake() override;

    void Rewind();
    u64 Procedure(const Framework::WindowMsg& msg) override;

    void OnBirthdayMenuOpen() override;
    void OnBirthdayDecide() override;
    void OnAnswerDecide(int answer) override;
    void OnAnswerSelect(int answer) override;

    void Step();
    // The title data's card and hero tables (from the title's shared data when null).
    void UseTitleData(const u8* data, u64 size) {
        titleData = data;
        titleSize = size;
    }

    u32 randomState = 0;
    i32 state = 0;
    i32 timer = 0;
    u8 inputOpen = 0;
    Framework::MenuInputState inputCopy{};
    QsEffHandle frameEffect = 0;
    QsEffHandle mainEffect = 0;
    i32 draws[SlotCount] = {-1, -1, -1, -1, -1};
    struct SlotEffects {
        QsEffHandle face = 0, question = 0, answers = 0;
    } slotEffects[SlotCount];
    QsEffHandle cardFace = 0, cardQuestion = 0, cardAnswers = 0;
    QsEffHandle godEffect = 0;
    QsEffHandle godImageEffect = 0;
    i32 godIndex = 0;
    i32 mainSignal = 0;
    QsEffHandle cardBackEffect = 0;
    u8 answers[SlotCount] = {};
    u32 answerEntryMask = 0;
    u32 cardSlot = 0;
    i32 shownAnswer = 1;
    i32 decidedAnswer = 1;
    MenuTarot* tarotWindow = nullptr;
    MenuElement* elementWindow = nullptr;
    Framework::MenuWindowRef tarotRef, elementRef;
    u8 deity = 0;
    UNIT_PARAM hero{};
    // Why the run stopped short (empty while it goes on).
    std::string error;

private:

    // Loaded, or left out (handle cleared) when it never was, failed or took too long; a
    // handle of neither kind sets `stop`.
    bool Loaded(QsEffHandle& h, bool& stop);
    void StartEffect(QsEffHandle h);
    void Entry(QsEffHandle h, i32 entry);
    QsEffHandle LoadEffectFile(u32 file);
    QsEffHandle LoadEffectId(u32 id);
    void LoadSlot(u32 slot);
    void Draw(int k);
    bool SkipPressed() const;
    bool AnyAnswerEntryPlaying();
    void ToggleAnswerEntry(u32 on, u32 off, bool flag);
    void PrepareScreens();
    void ReleaseAll();
    void Commit();
    void Fail(const std::string& why);
    void NotifyOwner(u32 command);
    int LayoutFrames(const char* name) const;
    static void OnMainSignal(QsEffHandle handle, i32 value, void* userData);

    ChrMakeEffects* effects_ = nullptr;
    Framework::MenuWindow* ownerWindow_ = nullptr;
    const u8* titleData = nullptr;
    u64 titleSize = 0;
    CreationTables tables_{};
    i32 firstWait_ = 0, firstLoop_ = 0, firstOut_ = 0;
    bool tarotOpened_ = false;
    bool prepared_ = false;
    i32 waitFrames_ = 0;
};

} // namespace Kivo::Application::Title
