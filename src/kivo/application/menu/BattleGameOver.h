#pragma once
// The screen of a lost battle: the game-over music and banner, a press, then a short list of
// choices (retry, the battle's restart when there is one, back to the title), a question for the
// heavier ones, a fade and the transition the story acts on. At most one exists; the event
// step makes it on demand and polls `IsFinished`.
#include "common/Types.h"
#include "kivo/framework/MenuWindow.h"

namespace Kivo::Application {

class BattleGameOver : public Framework::MenuWindowWrap {
public:
    struct Entry {
        i32 kind = 0;
        i32 helpText = 0;
        i32 labelText = 0;
    };
    static constexpr int MaxEntries = 3;
    static constexpr i32 ConfirmText = 2096;
    static constexpr int EffectSlot = 8;
    static constexpr u32 EffectId = 788;
    static constexpr i32 MusicCue = 6;
    static constexpr u32 MusicFadeMs = 3000; // 180 frames

    // The entries for the game-over mode byte, 16-bit field 148 and whether the battle has a
    // restart record: first the retry (kind 4 or 2), the restart (kind 0) when there is one,
    // last the title (kind 3). Answers the count.
    static int BuildEntries(bool gameOverMode, u16 field148, bool hasRestart, Entry (&out)[MaxEntries]);
    // Kinds 2 and 4 are asked about first.
    static bool AsksFirst(i32 kind) { return kind == 2 || kind == 4; }

    // The window, made when there is none; null without menu memory.
    static BattleGameOver* GetOrCreate();
    // Whether the window has finished (state 11); only while one exists.
    static bool IsFinished();
    // The finished window's choice taken, the window destroyed and forgotten.
    static i32 TakeChoice();

    ~BattleGameOver() override;
    u64 Procedure(const Framework::WindowMsg& msg) override;
    void OnChoice(i32 index);
    void ShowHelpFor(i32 index);

    Framework::MenuDrawObject* menuRoot = nullptr;
    Framework::MenuDrawObject* textFrame = nullptr;
    Framework::MenuDrawObject* list = nullptr;
    Framework::MenuDrawObject* measure = nullptr;
    Entry entries[MaxEntries];
    i32 entryCount = 0;
    u8 state = 0;
    i32 countdown = 0;
    i32 shownHelp = 0;
    i32 chosenKind = 3;
    i32 savedMusic = -1;
    i32 chosenIndex = -1;
    u8 pointerStart = 0;
    // The list cursor of the pad and keyboard (the layout's list has no input of its own here).
    i32 cursor = 0;
    // The list's height in item heights as laid out and after the shrink.
    f32 listHeight = 0;

private:
    void OnCreate();
    void OnUpdate();
    void OnInput();
    void CloseMenu();
    void FillRows();
};

inline BattleGameOver* g_battleGameOver = nullptr;

} // namespace Kivo::Application
