#pragma once
// The battle result manager: a menu window created when a battle is over. Its create message
// computes every result at once and writes it into the army; it then shows the results as a
// chain of stage sequences (clear banner, evaluation, experience, units joining and leaving)
// and ends in a stage-end sequence that the event flow polls for.
#include <cstddef>

#include "common/Types.h"
#include "kivo/application/result/ResultCompute.h"
#include "kivo/framework/MenuWindow.h"

namespace Kivo::Framework {
struct MenuInputState;
}

namespace Kivo::Application {

// The frames of row `row` of the game's timing table (0 for rows it does not carry).
i32 GameTimingRow(int row);

// A step of a sequence chain; Update answers the id of the sequence that shall run.
class ISequenceProcessObject {
public:
    // Sequences live in the menu area; a full area gives null, which the owner skips.
    static void* operator new(std::size_t size) noexcept;
    static void operator delete(void* p);

    virtual ~ISequenceProcessObject() = default;
    virtual void Start(void* argument) = 0;
    virtual void Hook3() {}
    virtual void Input(const Framework::MenuInputState& input) = 0;
    virtual void Hook5() {}
    virtual u16 Update() = 0;
    virtual void Notify(u64) {}
};

// A result window as the stage sequences drive it (item, boost, bonus, experience, total
// experience and skill windows).
class IBattleResultWindow {
public:
    virtual ~IBattleResultWindow() = default;
    virtual bool HasContent() const = 0;
    virtual bool IsDone() const = 0;
    virtual void OpenResult() = 0;
    virtual void HideResult() = 0;
    virtual void PassInput(const Framework::MenuInputState& input) = 0;
    // The total experience window's own state, which the experience stage watches and sets.
    virtual i32 GetState() const { return 0; }
    virtual void SetState(i32) {}
};

struct BattleResultParams {
    i32 resultKind = 0; // 0 cleared, 1 not cleared
    u8 stopMusic = 0;
    u8 endInBlack = 0;
};

// What the stages call outside the manager. Each entry has a default over the landed effect,
// sound and fade layers; tests and later subsystems replace them.
struct BattleResultStageServices {
    bool (*stream0Stopped)() = nullptr;
    void (*stopMusic)() = nullptr; // stream 0 out over 1000 ms, music pair {60, -1}
    void (*playResultMusic)(int cue) = nullptr;
    u32 (*effectCreate)(u32 id, u32 variant) = nullptr;
    int (*effectLoadState)(u32 handle) = nullptr;
    void (*effectStart)(u32 handle) = nullptr;
    void (*effectEntry)(u32 handle, i32 entry) = nullptr;
    void (*effectRelease)(u32 handle) = nullptr;
    void (*fade)(int channel, u32 colour, u32 frames, u32 priority) = nullptr;
    // Sets the channel's current colour to the target at once (a cut).
    void (*fadeCut)(int channel, u32 colour, u32 frames, u32 priority) = nullptr;
    bool (*fadesFinished)() = nullptr;
    // Menu timing row r (first i32).
    i32 (*timingRow)(int row) = nullptr;
    // Opens the battle menu root's unit screen of a mode; false when no unit was found.
    bool (*openUnitScreen)(int mode) = nullptr;
    bool (*unitScreenBusy)() = nullptr;
    // Log line of the experience stage while its windows do not exist.
    void (*report)(const char* line) = nullptr;
    // Registers the clear effect's event callback.
    void (*effectOnEvent)(u32 handle, void (*callback)(u32 handle, int event)) = nullptr;
};
void SetBattleResultStageServices(const BattleResultStageServices& services);
const BattleResultStageServices& GetBattleResultStageServices();

class BattleResultManager : public Framework::MenuWindowWrap, public BattleResultRecords {
public:
    static constexpr int SequenceSlots = 7;
    static constexpr u16 ClearStageId = 0x0100;
    static constexpr u16 EvaluationStageId = 0x0200;
    static constexpr u16 ExpStageId = 0x0300;
    static constexpr u16 UnitStageId = 0x0400;
    static constexpr u16 StageEndId = 0x0600;

    BattleResultManager();
    ~BattleResultManager() override;

    // Creates the one manager (nothing when it exists) with the parameters; the computation
    // reads `input` (the battle, army and logs).
    static BattleResultManager* Create(const BattleResultParams& params, const BattleResultInput& input);
    static BattleResultManager* Get();
    // True once the current sequence is the stage end.
    static bool IsFinished();
    // Destroys the manager (the event flow's poll, after IsFinished).
    static void DestroyManager();

    u64 Procedure(const Framework::WindowMsg& msg) override;

    void CreateResultMenus();
    void ReleaseResultMenus();
    bool HasEvaluationWindows() const;
    void OpenResultWindow(IBattleResultWindow* window);
    void SaveDisplaySwitches();
    static void OnClearEffectEvent(u32 handle, int event);
    // The stop-music step: only with stop music set.
    void StopMusicStep();
    bool SkipPressed(const Framework::MenuInputState& input) const;
    // The current sequence's Update, the switch to the returned id (hooked so a later flow can
    // interpose), then the navigation update.
    virtual void UpdateSequences();

    ISequenceProcessObject* sequences[SequenceSlots] = {};
    u16 currentId = ClearStageId;
    u32 clearEffect = 0;
    IBattleResultWindow* dropItemWindow = nullptr;
    IBattleResultWindow* boostItemWindow = nullptr;
    IBattleResultWindow* bonusWindow = nullptr;
    IBattleResultWindow* expWindow = nullptr;
    IBattleResultWindow* totalExpWindow = nullptr;
    IBattleResultWindow* skillWindow = nullptr;
    u32 savedSwitchMask = 0;
    f32 openFloat = 0.0f;
    i32 resultKind = 0;
    u8 endInBlack = 0;
    u8 started = 0;
    u8 stopMusic = 0;
    u8 switchesHidden = 0;

    // The result windows' maker: fills the six pointers (absent until the result windows
    // exist; the stages then skip every window).
    static void (*createResultWindows)(BattleResultManager& manager);
    static void (*releaseResultWindows)(BattleResultManager& manager);

private:
    const BattleResultInput* createInput_ = nullptr; // read by the create message only
};

// The scene display switches (22 one-byte switches); SetDisplaySwitches sets every switch whose
// bit is in the mask.
constexpr int SceneDisplaySwitchCount = 22;
extern u8 g_sceneDisplaySwitches[SceneDisplaySwitchCount];
void SetDisplaySwitches(bool on, u32 mask);

} // namespace Kivo::Application
